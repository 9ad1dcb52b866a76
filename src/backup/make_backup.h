// Make Backup.
#pragma once
#include "screen/keyboard.h"

KeyCode MakeBackup();
