// Far buffers on the host are the program's own arrays.
#include "pc/far_memory.h"

#include <cstring>

namespace pc {

uint8_t FarByte(const void* at) {
  return *static_cast<const uint8_t*>(at);
}

void SetFarByte(void* at, uint8_t value) {
  *static_cast<uint8_t*>(at) = value;
}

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
