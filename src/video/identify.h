// Display adapter identification.
#pragma once
#include <stdint.h>

struct VideoInfoFields {
  uint8_t displayCode;  // bit 0 set: monochrome display; 0: nothing identified
};

extern VideoInfoFields VideoInfo;

void IdentifyVideo();
