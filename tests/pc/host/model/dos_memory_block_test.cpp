// Large zero-filled blocks: zeroed, counted, given back once, refused on request.
#include <gtest/gtest.h>

#include "pc/host/model/memory_blocks.h"
#include "pc/memory_block.h"

namespace {

// Checks zeroed blocks and the counters the host model keeps for them. The counters are shared by
// the tests, so each clears them before its first request. One test holds blocks of five sizes at
// once, frees them and then tries bad frees; the other has a chosen request refused.
TEST(MemoryBlocks, AreZeroedAndCounted) {
  pc::host::ClearBlockCounters();
  const uint32_t sizes[] = {0, 1, 65536, 70002, 1457671};
  std::vector<pc::MemoryBlock*> blocks;
  for (uint32_t size : sizes) {
    pc::MemoryBlock* block = pc::AllocateZeroedBlock(size);
    ASSERT_NE(block, nullptr) << size;
    // Filled with AAh first, so the zeros found below can only have come from the block.
    std::vector<uint8_t> bytes(size, 0xAA);
    pc::CopyFromBlock(bytes.data(), block, 0, size);
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << size << " at " << i;
    // With size 0 there is no last byte, and size - 1 would wrap to 4294967295.
    if (size > 0) {
      // The whole block is usable: its last byte holds what is put there.
      const uint8_t last = 0xFF;
      pc::CopyToBlock(block, size - 1, &last, 1);
      uint8_t back = 0;
      pc::CopyFromBlock(&back, block, size - 1, 1);
      EXPECT_EQ(back, 0xFF) << size;
    }
    blocks.push_back(block);
  }
  auto counters = pc::host::GetBlockCounters();
  EXPECT_EQ(counters.allocations, 5u);
  EXPECT_EQ(counters.outstanding, 5u);
  for (pc::MemoryBlock* block : blocks) pc::FreeBlock(block);
  counters = pc::host::GetBlockCounters();
  EXPECT_EQ(counters.frees, 5u);
  EXPECT_EQ(counters.outstanding, 0u);
  EXPECT_EQ(counters.badFrees, 0u);

  pc::FreeBlock(blocks[2]);  // twice
  int local = 0;
  pc::FreeBlock(reinterpret_cast<pc::MemoryBlock*>(&local));  // never handed out
  pc::FreeBlock(nullptr);                                     // nothing
  counters = pc::host::GetBlockCounters();
  // The repeat and the stray address count as bad, the null does not, and frees stays at five.
  EXPECT_EQ(counters.badFrees, 2u);
  EXPECT_EQ(counters.frees, 5u);
}

TEST(MemoryBlocks, TheChosenRequestIsRefused) {
  pc::host::ClearBlockCounters();
  pc::host::FailAllocation(2);
  pc::MemoryBlock* first = pc::AllocateZeroedBlock(100);
  pc::MemoryBlock* second = pc::AllocateZeroedBlock(100);
  pc::MemoryBlock* third = pc::AllocateZeroedBlock(100);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  auto counters = pc::host::GetBlockCounters();
  EXPECT_EQ(counters.refused, 1u);
  // Of three requests two were granted; the refused one is not counted in allocations.
  EXPECT_EQ(counters.allocations, 2u);
  pc::FreeBlock(first);
  pc::FreeBlock(third);
  EXPECT_EQ(pc::host::GetBlockCounters().outstanding, 0u);
}

}  // namespace
