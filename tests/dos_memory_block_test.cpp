// Large zero-filled blocks: zeroed, counted, given back once, refused on request.
#include <gtest/gtest.h>

#include "pc/host/memory_blocks.h"
#include "pc/memory_block.h"

namespace {

TEST(MemoryBlocks, AreZeroedAndCounted) {
  pc::host::ClearBlockCounters();
  // Size 0 must still return a non-null block, which counts like the others, hence five
  // allocations. 65536 is one more than 16 bits can hold.
  const uint32_t sizes[] = {0, 1, 65536, 70002, 1457671};
  std::vector<void*> blocks;
  for (uint32_t size : sizes) {
    auto* block = static_cast<uint8_t*>(pc::AllocateZeroedBlock(size));
    ASSERT_NE(block, nullptr) << size;
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << size << " at " << i;
    // Size 0 is left out because size - 1 would wrap to 4294967295.
    if (size > 0) block[size - 1] = 0xFF;  // the whole block is usable
    blocks.push_back(block);
  }
  auto counters = pc::host::GetBlockCounters();
  EXPECT_EQ(counters.allocations, 5u);
  EXPECT_EQ(counters.outstanding, 5u);
  for (void* block : blocks) pc::FreeBlock(block);
  counters = pc::host::GetBlockCounters();
  EXPECT_EQ(counters.frees, 5u);
  EXPECT_EQ(counters.outstanding, 0u);
  EXPECT_EQ(counters.badFrees, 0u);

  // Nothing is allocated between the loop that frees the blocks and this call, so the address
  // can't have become a live block again.
  pc::FreeBlock(blocks[2]);  // twice
  int local = 0;
  pc::FreeBlock(&local);   // never handed out
  pc::FreeBlock(nullptr);  // nothing
  counters = pc::host::GetBlockCounters();
  // The repeated free and the local's address make two; null adds to neither counter, so frees
  // stays at 5.
  EXPECT_EQ(counters.badFrees, 2u);
  EXPECT_EQ(counters.frees, 5u);
}

TEST(MemoryBlocks, TheChosenRequestIsRefused) {
  pc::host::ClearBlockCounters();
  // Requests count from 1 after this call, and the refusal is spent once used: the second fails,
  // the third succeeds.
  pc::host::FailAllocation(2);
  void* first = pc::AllocateZeroedBlock(100);
  void* second = pc::AllocateZeroedBlock(100);
  void* third = pc::AllocateZeroedBlock(100);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  auto counters = pc::host::GetBlockCounters();
  EXPECT_EQ(counters.refused, 1u);
  // A refused request is not an allocation: three requests, one refused, two counted.
  EXPECT_EQ(counters.allocations, 2u);
  pc::FreeBlock(first);
  pc::FreeBlock(third);
  EXPECT_EQ(pc::host::GetBlockCounters().outstanding, 0u);
}

}  // namespace
