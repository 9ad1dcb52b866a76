// Saved screen regions, framed boxes, the status line and the key-help line.
#pragma once
#include <stdint.h>

typedef uint16_t ScreenCell;  // character in the low byte, attribute in the high byte

// Cells a save area needs for SaveRegion(save, top, left, height, width).
constexpr int ScreenSaveCells(int height, int width) {
  return (height + 2) * (width + 2);
}

extern ScreenCell workAreaSave[ScreenSaveCells(22, 78)];

void SaveRegion(ScreenCell* save, int top, int left, int height, int width);
void RestoreRegion(const ScreenCell* save, int top, int left, int height, int width);
void SaveWorkArea();
void RestoreWorkArea();
void DrawBox(int top, int left, int height, int width, int style, const char* title, int shadow);
void ShowStatusLine(const char* text);
void ShowKeyHelp(const char* text);
void ClearKeyHelpLine();
