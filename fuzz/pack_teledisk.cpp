// Makes a TeleDisk file with advanced compression of a plain one, with the tests' compressor,
// as a seed for the archive fuzz target:  pack_teledisk PLAIN.TD0 PACKED.TD0
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "support/lzhuf_pack.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pack_teledisk PLAIN.TD0 PACKED.TD0\n";
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || plain.size() < 12 || plain.compare(0, 2, "TD") != 0) {
    std::cerr << "pack_teledisk: can't read " << argv[1] << "\n";
    return 66;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << lzhuf_pack::CompressTeleDisk(plain);
  return out.good() ? 0 : 73;
}
