// Placeholder until the backup engine lands: returns at once.
#include "backup/make_backup.h"

KeyCode MakeBackup() {
  return KeyEscape;
}
