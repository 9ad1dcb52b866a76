// The menu tree and the selection handlers.
#pragma once
#include "menu/engine.h"

// Declares the null-ended bar table, its hot keys in the same order, and handlers that return a
// leaving key, a menu position or the stored value.
extern const MenuBarEntry menuBarTable[];
extern const char kMenuBarHotKeys[];  // "SMQ"

int16_t SelectionsMenu();
int16_t QuitMenu();

int16_t ChooseSourceDrive();
int16_t ChooseDestinationDrive();
int16_t ChooseMediaType();

int16_t SelectSourceA();
int16_t SelectSourceB();
int16_t SelectDestinationA();
int16_t SelectDestinationB();
int16_t SelectMedia144();
int16_t SelectMedia720();
int16_t SelectMedia12();
int16_t SelectMedia360();
