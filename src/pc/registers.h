// Register set handed to and returned from the BIOS services.
#pragma once
#include <stdint.h>

namespace pc {

struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
  bool carry;  // carry flag after the call
};

inline uint8_t HighByte(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
inline uint8_t LowByte(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
inline uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>((static_cast<unsigned>(high) << 8) | low);
}

}  // namespace pc
