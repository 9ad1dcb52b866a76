// The small C library of the DOS program: memory and string functions within its own segment
// and the string formatting that the system uses for paths, titles and box lines.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

extern "C" {

// The string instructions work on DS:ESI and ES:EDI; DS = ES is the program's segment.
void* memset(void* destination, int value, size_t count) {
  void* to = destination;
  asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
  void* to = destination;
  asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  if (destination <= source || static_cast<const char*>(source) + count <= destination)
    return memcpy(destination, source, count);
  // Overlapping with the source first: copy from the end backwards.
  void* to = static_cast<char*>(destination) + count - 1;
  const void* from = static_cast<const char*>(source) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
  const unsigned char* a = static_cast<const unsigned char*>(left);
  const unsigned char* b = static_cast<const unsigned char*>(right);
  for (size_t i = 0; i < count; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return 0;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

int strcmp(const char* left, const char* right) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(left);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(right);
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

}  // extern "C"

namespace {

// The text so far: what fits the buffer is stored, everything is counted.
struct Sink {
  char* buffer;
  size_t room;  // characters that still fit before the terminating zero
  int count;
  void Put(char ch) {
    if (room > 0) {
      *buffer++ = ch;
      --room;
    }
    ++count;
  }
};

void PutField(Sink& out, const char* text, int length, int width, bool left) {
  if (!left)
    for (int i = length; i < width; ++i) out.Put(' ');
  for (int i = 0; i < length; ++i) out.Put(text[i]);
  if (left)
    for (int i = length; i < width; ++i) out.Put(' ');
}

int ReadDecimal(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9' && value < 10000) value = value * 10 + (*p++ - '0');
  return value;
}

}  // namespace

extern "C" {

// Conversions: c, s and %, with "-", a width and (for s) a precision.
int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
  Sink out = {buffer, size > 0 ? size - 1 : 0, 0};
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    ++p;
    const bool left = *p == '-';
    if (left) ++p;
    const int width = ReadDecimal(p);
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = ReadDecimal(p);
    }
    if (*p == 'c') {
      const char ch = static_cast<char>(va_arg(arguments, int));
      PutField(out, &ch, 1, width, left);
    } else if (*p == 's') {
      const char* text = va_arg(arguments, const char*);
      if (text == nullptr) text = "(null)";
      int length = 0;
      while (text[length] != '\0' && (precision < 0 || length < precision)) ++length;
      PutField(out, text, length, width, left);
    } else if (*p == '%') {
      out.Put('%');
    } else {
      out.count = -1;
      break;
    }
  }
  if (size > 0) *out.buffer = '\0';
  return out.count;
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

}  // extern "C"
