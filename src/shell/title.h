// Title screen.
#pragma once
#include "screen/keyboard.h"

KeyCode ShowTitleScreen();
