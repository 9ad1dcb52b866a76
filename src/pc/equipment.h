// Interrupt 11h: the equipment word.
#pragma once
#include <stdint.h>

namespace pc {

uint16_t ReadEquipmentWord();

constexpr uint16_t kEquipmentVideoMask = 0x0030;  // bits 4-5: initial video mode
constexpr int kEquipmentVideoShift = 4;

}  // namespace pc
