// libFuzzer's entry: a source diskette image backed up; anything found wrong aborts.
#include <stdio.h>
#include <stdlib.h>

#include "source_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string wrong = fuzz::BackUpSourceImage(data, size);
  if (!wrong.empty()) {
    fprintf(stderr, "source image fuzzer: %s\n", wrong.c_str());
    abort();
  }
  return 0;
}
