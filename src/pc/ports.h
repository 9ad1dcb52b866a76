// I/O ports.
#pragma once
#include <stdint.h>

namespace pc {

uint8_t InPortByte(uint16_t port);
void OutPortByte(uint16_t port, uint8_t value);

constexpr uint16_t kSequencerIndexPort = 0x3C4;  // EGA/VGA sequencer index register

}  // namespace pc
