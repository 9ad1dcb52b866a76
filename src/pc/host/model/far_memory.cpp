// Far buffers on the host are the program's own arrays.
#include "pc/far_memory.h"

#include <cstring>

namespace pc {

void FarMove(void* to, const void* from, uint16_t bytes) {
  std::memcpy(to, from, bytes);
}

void FarSet(void* to, uint8_t value, uint16_t bytes) {
  std::memset(to, value, bytes);
}

bool FarEqual(const void* left, const void* right, uint16_t bytes) {
  return std::memcmp(left, right, bytes) == 0;
}

}  // namespace pc
