// The transfer split of one file.
#include "backup/make_backup.h"

TransferSplit SplitTransfer(int32_t size) {
  const uint32_t bytes = size > 0 ? static_cast<uint32_t>(size) : 0;
  TransferSplit split;
  split.itemSize = bytes / 65536 + 1;  // the smallest k with bytes / k below 65536
  split.itemCount = bytes / split.itemSize + (bytes % split.itemSize != 0 ? 1 : 0);
  return split;
}
