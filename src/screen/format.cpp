// The screen's own printf-style formatter: every character goes to the screen as it is made.
#include "screen/format.h"

#include <stdint.h>

#include "screen/text.h"

namespace {

constexpr int kNumberAreaSize = 512;  // digits, leading zeros and prefix of one number
constexpr int kMaximumWidth = 32767;
constexpr int kSignSize = 1;  // room in front of the work area for the sign
constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

struct Conversion {
  bool leftJustify = false;
  bool plusSign = false;
  bool blankSign = false;
  bool alternate = false;
  char fill = ' ';
  int32_t width = 0;  // "*" with -32768 gives 32768, one more than a 16-bit int holds
  bool hasPrecision = false;
  int precision = 0;
  bool longSize = false;
};

// Output of one FormatText call: every character written is counted once. The count can pass
// 32767 (several wide fields), so it is kept in 32 bits; "%ln" stores it whole.
struct Output {
  int32_t count = 0;
  void Put(int ch) {
    PutTextChar(ch);
    ++count;
  }
  void Repeat(int ch, int32_t times) {
    for (int32_t i = 0; i < times; ++i) Put(ch);
  }
};

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Reads decimal digits, saturating at the largest width (worked out in 32 bits: ten times the
// largest width does not fit a 16-bit int).
int ReadNumber(const char*& p) {
  int32_t value = 0;
  while (IsDigit(*p)) {
    value = value * 10 + (*p - '0');
    if (value > kMaximumWidth) value = kMaximumWidth;
    ++p;
  }
  return static_cast<int>(value);
}

int SignedWordArgument(va_list* arguments) {
  return static_cast<int16_t>(va_arg(*arguments, int));
}

// Writes `text` (with `length` characters) into its field of `flags.width`.
void WriteField(Output& out, const Conversion& flags, const char* text, int32_t length,
                bool signFirst) {
  int32_t padding = flags.width > length ? flags.width - length : 0;
  if (flags.leftJustify) {
    for (int32_t i = 0; i < length; ++i) out.Put(static_cast<uint8_t>(text[i]));
    out.Repeat(' ', padding);
    return;
  }
  int32_t i = 0;
  if (signFirst) out.Put(static_cast<uint8_t>(text[i++]));
  out.Repeat(flags.fill, padding);
  for (; i < length; ++i) out.Put(static_cast<uint8_t>(text[i]));
}

void WriteNumber(Output& out, Conversion flags, char conversion, va_list* arguments) {
  bool isSigned = conversion == 'd' || conversion == 'i';
  bool negative = false;
  uint32_t value = 0;
  if (conversion == 'p') {
    value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(va_arg(*arguments, void*)));
    flags.longSize = true;
    flags.alternate = true;
    conversion = 'x';
  } else if (isSigned) {
    int32_t number = flags.longSize ? static_cast<int32_t>(va_arg(*arguments, long))
                                    : static_cast<int16_t>(va_arg(*arguments, int));
    negative = number < 0;
    value = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  } else {
    value = flags.longSize ? static_cast<uint32_t>(va_arg(*arguments, unsigned long))
                           : static_cast<uint16_t>(va_arg(*arguments, unsigned int));
  }

  unsigned base = 10;
  if (conversion == 'o') base = 8;
  if (conversion == 'x' || conversion == 'X') base = 16;
  const char* digitSet = conversion == 'X' ? kUpperDigits : kLowerDigits;
  int precision = flags.hasPrecision ? flags.precision : 1;

  // The digits, least significant first, from the end of the work area backwards; the sign,
  // if any, goes in the slot in front of it, so that one buffer holds the whole text.
  char area[kSignSize + kNumberAreaSize];
  const int end = kSignSize + kNumberAreaSize;
  int start = end;
  if (!(value == 0 && precision == 0)) {
    do {
      area[--start] = digitSet[value % base];
      value /= base;
    } while (value != 0);
  }
  int digits = end - start;
  auto zerosUpTo = [&](int32_t length, int room) {
    int32_t limit = length < room ? length : room;
    while (end - start < limit) area[--start] = '0';
  };

  if (flags.alternate && conversion == 'o') {
    if (digits == 0 || (area[start] != '0' && digits >= precision)) precision = digits + 1;
  }
  if (flags.alternate && (conversion == 'x' || conversion == 'X') && digits > 0 &&
      area[start] != '0') {
    zerosUpTo(precision, kNumberAreaSize - 2);
    if (!flags.leftJustify && flags.fill == '0' && digits + 2 < flags.width)
      zerosUpTo(flags.width - 2, kNumberAreaSize - 2);
    area[--start] = conversion;
    area[--start] = '0';
  }
  zerosUpTo(precision, kNumberAreaSize);

  char sign = '\0';
  if (isSigned) {
    if (negative)
      sign = '-';
    else if (flags.plusSign)
      sign = '+';
    else if (flags.blankSign)
      sign = ' ';
  }
  if (sign != '\0') area[--start] = sign;
  WriteField(out, flags, area + start, end - start, sign != '\0' && flags.fill == '0');
}

void WriteString(Output& out, const Conversion& flags, const char* text) {
  if (text == nullptr) text = "(null)";
  int32_t length = 0;
  while (text[length] != '\0' && (!flags.hasPrecision || length < flags.precision)) ++length;
  WriteField(out, flags, text, length, false);
}

}  // namespace

void PutTextChar(int ch) {
  PutChar(ch);
  if ((ch & 0xFF) == '\n') PutChar('\r');
}

int FormatText(const char* format, va_list arguments) {
  va_list args;
  va_copy(args, arguments);
  Output out;
  const char* p = format;
  int result = 0;
  for (;;) {
    if (*p == '\0') {
      result = static_cast<int>(out.count);  // a 16-bit int keeps the low bits past 32767
      break;
    }
    if (*p != '%') {
      out.Put(static_cast<uint8_t>(*p++));
      continue;
    }
    ++p;
    Conversion flags;

    // Flags; "*" ends both the flags and the width, "0" ends the flags as a width digit.
    bool widthDone = false;
    for (bool more = true; more;) {
      switch (*p) {
        case '-':
          flags.leftJustify = true;
          ++p;
          break;
        case '+':
          flags.plusSign = true;
          ++p;
          break;
        case ' ':
          flags.blankSign = true;
          ++p;
          break;
        case '#':
          flags.alternate = true;
          ++p;
          break;
        case '*': {
          int32_t width = SignedWordArgument(&args);
          if (width < 0) {
            flags.leftJustify = true;
            width = -width;
          }
          flags.width = width;
          widthDone = true;
          more = false;
          ++p;
          break;
        }
        case '0':
          flags.fill = '0';
          more = false;
          break;
        default:
          more = false;
          break;
      }
    }
    if (!widthDone) flags.width = ReadNumber(p);

    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int precision = SignedWordArgument(&args);
        if (precision >= 0) {
          flags.hasPrecision = true;
          flags.precision = precision;
        }
      } else {
        flags.hasPrecision = true;
        flags.precision = ReadNumber(p);
      }
      if (flags.hasPrecision) flags.fill = ' ';
    }

    if (*p == 'h' || *p == 'L') {
      ++p;
    } else if (*p == 'l') {
      flags.longSize = true;
      ++p;
    }

    char conversion = *p;
    bool known = true;
    switch (conversion) {
      case 'c': {
        char ch = static_cast<char>(va_arg(args, int));
        WriteField(out, flags, &ch, 1, false);
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p':
        WriteNumber(out, flags, conversion, &args);
        break;
      case 's':
        WriteString(out, flags, va_arg(args, const char*));
        break;
      case 'n':
        if (flags.longSize) {
          int32_t* target = va_arg(args, int32_t*);
          if (target != nullptr) *target = out.count;
        } else {
          int16_t* target = va_arg(args, int16_t*);
          if (target != nullptr) *target = static_cast<int16_t>(out.count);
        }
        break;
      case '%': {
        char percent = '%';
        WriteField(out, flags, &percent, 1, false);
        break;
      }
      default:
        known = false;
        break;
    }
    if (!known) {
      result = -1;
      break;
    }
    ++p;
  }
  va_end(args);
  return result;
}

int PrintText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = FormatText(format, arguments);
  va_end(arguments);
  return result;
}

int PrintAt(int row, int column, const char* format, ...) {
  SetCursor(row, column);
  va_list arguments;
  va_start(arguments, format);
  int result = FormatText(format, arguments);
  va_end(arguments);
  return result;
}
