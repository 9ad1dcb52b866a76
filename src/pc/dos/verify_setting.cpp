// DISKTWIN.COM takes no options: a backup is always read back.
#include "pc/verify_setting.h"

namespace pc {

bool VerifySetting() {
  return true;
}

}  // namespace pc
