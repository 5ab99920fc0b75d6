#include "foundation/object_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

uintptr_t Address(const void* block) { return reinterpret_cast<uintptr_t>(block); }

// A size no engine object has, so that the test's slabs are its own: 3,008 bytes a block, 21 to a slab.
constexpr size_t kSize = 3000;
constexpr size_t kStride = 3008;
constexpr size_t kPerSlab = (kObjectSlabBytes - kObjectBlockAlignment) / kStride;

TEST(ObjectBlocks, BlocksOfOneSizeFillSlabsAtAWholeLineStrideAndEmptySlabsGoBack) {
  const ObjectBlocksPooledScope pooled(true);
  // One slab of the size is kept once it has been used; start from there.
  ReleaseObjectBlock(TakeObjectBlock(kSize));
  const size_t held = ObjectSlabsHeld();

  std::vector<void*> blocks;
  for (size_t i = 0; i < 2 * kPerSlab + 1; ++i) {
    void* block = TakeObjectBlock(kSize);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block) % kObjectBlockAlignment, 0u) << i;
    std::memset(block, static_cast<int>(i), kSize);
    blocks.push_back(block);
  }
  EXPECT_EQ(ObjectSlabsHeld(), held + 2);
  for (size_t i = 1; i < kPerSlab; ++i) EXPECT_EQ(Address(blocks[i]) - Address(blocks[i - 1]), kStride) << i;
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[kSize - 1], static_cast<unsigned char>(i)) << "overlap at " << i;
  }

  // A block given back is the next one handed out.
  ReleaseObjectBlock(blocks[5]);
  EXPECT_EQ(TakeObjectBlock(kSize), blocks[5]);

  for (void* block : blocks) ReleaseObjectBlock(block);
  EXPECT_EQ(ObjectSlabsHeld(), held) << "empty slabs go back but the last one";
}

TEST(ObjectBlocks, AnyBlockGoesBackWhateverTheModeItWasTakenIn) {
  const ObjectBlocksPooledScope pooled(true);
  void* slabBlock = TakeObjectBlock(kSize);
  void* large = TakeObjectBlock(kLargestPooledBlock + 1);
  void* zero = TakeObjectBlock(0);
  void* heap = std::malloc(kSize);
  ASSERT_TRUE(slabBlock && large && zero && heap);
  std::memset(large, 1, kLargestPooledBlock + 1);
  {
    const ObjectBlocksPooledScope unpooled(false);
    EXPECT_FALSE(ObjectBlocksPooled());
    void* unpooledBlock = TakeObjectBlock(kSize);
    ASSERT_NE(unpooledBlock, nullptr);
    std::memset(unpooledBlock, 2, kSize);
    // A pooled block goes back to its slab with pooling off.
    ReleaseObjectBlock(slabBlock);
    ReleaseObjectBlock(unpooledBlock);
  }
  EXPECT_TRUE(ObjectBlocksPooled());
  EXPECT_EQ(TakeObjectBlock(kSize), slabBlock);
  for (void* block : {slabBlock, large, zero, heap}) ReleaseObjectBlock(block);
  ReleaseObjectBlock(nullptr);
}

TEST(ObjectBlocks, ThreadsTakingAndGivingBackShareNoBlock) {
  const ObjectBlocksPooledScope pooled(true);
  constexpr int kThreads = 4;
  constexpr size_t kSizes[] = {300, 320, 700, kSize};
  std::vector<std::thread> threads;
  std::vector<int> faults(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults, &kSizes] {
      std::vector<std::pair<unsigned char*, size_t>> held;
      for (int round = 0; round < 4000; ++round) {
        const size_t size = kSizes[(round + t) % 4];
        auto* block = static_cast<unsigned char*>(TakeObjectBlock(size));
        std::memset(block, t + 1, size);
        held.emplace_back(block, size);
        if (round % 3 != 2) continue;
        // Give back the oldest two after checking that nobody else wrote into them.
        for (int k = 0; k < 2; ++k) {
          auto [old, oldSize] = held.front();
          held.erase(held.begin());
          if (old[0] != t + 1 || old[oldSize - 1] != t + 1) ++faults[t];
          ReleaseObjectBlock(old);
        }
      }
      for (auto [block, size] : held) {
        if (block[0] != t + 1 || block[size - 1] != t + 1) ++faults[t];
        ReleaseObjectBlock(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
}

}  // namespace
