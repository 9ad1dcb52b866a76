// I/O ports.
#include "pc/ports.h"

namespace pc {

uint8_t InPortByte(uint16_t port) {
  uint8_t value;
  // A constant port below 256 can go into the instruction itself, any other through DX.
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void OutPortByte(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

}  // namespace pc
