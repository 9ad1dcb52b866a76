// The tests' own compressor for TeleDisk's advanced compression (LZHUF): no tool here writes
// it, so the tests make such files from plain ones and have outside readers judge them.
#pragma once
#include <string>

namespace lzhuf_pack {

// LZHUF-compresses `bytes` (greedy matches of 3 to 60 bytes within the window).
std::string Compress(const std::string& bytes);

// A plain TeleDisk file ("TD") made into one with advanced compression ("td"): the header's
// signature and CRC changed, everything after it compressed.
std::string CompressTeleDisk(const std::string& plain);

}  // namespace lzhuf_pack
