// Diskette formats the drives accept, told apart by the size of the image.
#pragma once
#include <stdint.h>

namespace pc::host {

struct DisketteGeometry {
  const char* name;  // as the sizes are usually called
  uint16_t cylinders;
  uint8_t heads;
  uint8_t sectorsPerTrack;

  constexpr uint32_t Sectors() const {
    return static_cast<uint32_t>(cylinders) * heads * sectorsPerTrack;
  }
  constexpr uint64_t Bytes() const { return static_cast<uint64_t>(Sectors()) * 512; }
};

constexpr DisketteGeometry kDisketteGeometries[] = {
    {"160K", 40, 1, 8}, {"180K", 40, 1, 9},  {"320K", 40, 2, 8},   {"360K", 40, 2, 9},
    {"720K", 80, 2, 9}, {"1.2M", 80, 2, 15}, {"1.44M", 80, 2, 18}, {"2.88M", 80, 2, 36},
};

// The format of an image of `bytes` bytes, or null when no diskette has that size.
constexpr const DisketteGeometry* GeometryForSize(uint64_t bytes) {
  for (const auto& geometry : kDisketteGeometries)
    if (geometry.Bytes() == bytes) return &geometry;
  return nullptr;
}

}  // namespace pc::host
