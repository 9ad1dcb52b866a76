// The DOS program's memory and string functions: within the program's own segment.
#pragma once
#include <stddef.h>

extern "C" {

void* memset(void* destination, int value, size_t count);
void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
int memcmp(const void* left, const void* right, size_t count);
size_t strlen(const char* text);
int strcmp(const char* left, const char* right);

}  // extern "C"
