// Keyboard input.
#pragma once
#include <stdint.h>

typedef int16_t KeyCode;

constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyEscape = 27;
constexpr KeyCode KeyF1 = 187;
constexpr KeyCode KeyHome = 199;
constexpr KeyCode KeyUp = 200;
constexpr KeyCode KeyPgUp = 201;
constexpr KeyCode KeyLeft = 203;
constexpr KeyCode KeyRight = 205;
constexpr KeyCode KeyEnd = 207;
constexpr KeyCode KeyDown = 208;
constexpr KeyCode KeyPgDn = 209;
constexpr KeyCode KeyNone = -2;  // a keystroke with neither character nor scan code

KeyCode ReadKey();
