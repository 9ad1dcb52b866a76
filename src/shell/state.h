// Program-wide state shared by the shell, the menus and the backup engine.
#pragma once
#include <stdint.h>

constexpr uint16_t kNotSelected = 255;

// Media types.
constexpr uint16_t kMedia144 = 0;  // 1.44M 3.5 in.
constexpr uint16_t kMedia720 = 1;  // 720K 3.5 in.
constexpr uint16_t kMedia12 = 2;   // 1.2M 5.25 in.
constexpr uint16_t kMedia360 = 3;  // 360K 5.25 in.

struct SelectionFields {
  uint16_t sourceDrive;       // 0 = A:, 1 = B:
  uint16_t destinationDrive;  // 0 = A:, 1 = B:
  uint16_t mediaType;
};

extern SelectionFields Selection;
extern const char* versionText;
extern uint16_t equipmentWord;
extern int16_t startDisplayKind;
