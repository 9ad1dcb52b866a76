// The DOS program's string formatting: the conversions %c, %s (with a precision) and %%.
#pragma once
#include <stdarg.h>
#include <stddef.h>

extern "C" {

// Formats into `buffer`, at most size - 1 characters and a terminating zero; returns the length
// the whole text has, or -1 at a conversion it doesn't know.
int snprintf(char* buffer, size_t size, const char* format, ...);
int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);

}  // extern "C"
