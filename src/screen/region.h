// Saved screen regions, framed boxes, the status line and the key-help line.
#pragma once
#include <stdint.h>

#include "pc/far_memory.h"

typedef uint16_t ScreenCell;  // character in the low byte, attribute in the high byte

// Cells a save area needs for SaveRegion(save, top, left, height, width).
constexpr int ScreenSaveCells(int height, int width) {
  return (height + 2) * (width + 2);
}

// Save areas are far buffers (pc/far_memory.h): only SaveRegion and RestoreRegion touch them.
extern ScreenCell workAreaSave[ScreenSaveCells(22, 78)];

// A box with a double frame, no title and a shadow, the kind every pull-down and every
// prompt or message box is: its top-left frame corner and its inside size, as DrawBox takes
// them. What it covers with its shadow is saved as one row and one column more than the inside.
struct ShadowBox {
  int top;
  int left;
  int height;
  int width;
};

constexpr int ShadowBoxSaveCells(const ShadowBox& box) {
  return ScreenSaveCells(box.height + 1, box.width + 1);
}

void SaveRegion(ScreenCell* save, int top, int left, int height, int width);
void RestoreRegion(const ScreenCell* save, int top, int left, int height, int width);
void SaveWorkArea();
void RestoreWorkArea();
void DrawBox(int top, int left, int height, int width, int style, const char* title, int shadow);
void ShowStatusLine(const char* text);
void ShowKeyHelp(const char* text);
void ClearKeyHelpLine();
void SaveShadowBox(ScreenCell* save, const ShadowBox& box);
void RestoreShadowBox(const ScreenCell* save, const ShadowBox& box);
void DrawShadowBox(const ShadowBox& box);
