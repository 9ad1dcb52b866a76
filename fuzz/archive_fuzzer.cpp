// libFuzzer's entry: an archive decoded and read; anything found wrong aborts.
#include <stdio.h>
#include <stdlib.h>

#include "archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string wrong = fuzz::DecodeArchiveImage(data, size);
  if (!wrong.empty()) {
    fprintf(stderr, "archive fuzzer: %s\n", wrong.c_str());
    abort();
  }
  return 0;
}
