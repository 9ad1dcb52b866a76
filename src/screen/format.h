// Formatted text output.
#pragma once
#include <stdarg.h>

// Arguments: int for the default 16-bit size (only its low 16 bits count), long for "l"
// (low 32 bits), pointers for "s", "p" and "n" ("n" stores into int16_t, or int32_t with "l").
void PutTextChar(int ch);
int FormatText(const char* format, va_list arguments);
int PrintText(const char* format, ...);
int PrintAt(int row, int column, const char* format, ...);
