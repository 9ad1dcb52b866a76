// Context help pages.
#pragma once
#include <stdint.h>

#include "screen/keyboard.h"

typedef int16_t HelpTopic;  // 1 to 15

extern const char kHelpKeyHelpText[];

KeyCode ShowHelp(HelpTopic topic);
