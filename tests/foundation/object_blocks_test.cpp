#include "foundation/object_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace object_blocks_test {

uintptr_t Address(const void* block) { return reinterpret_cast<uintptr_t>(block); }

struct Taken {
  unsigned char* block;
  size_t size;
};

// Fills each block with its own byte, then checks that every block still holds it: blocks that overlap, or
// a pool that writes into blocks that are out, fail.
void Fill(const std::vector<Taken>& taken) {
  for (size_t i = 0; i < taken.size(); ++i) std::memset(taken[i].block, static_cast<int>(i % 251) + 1, taken[i].size);
}
bool Intact(const std::vector<Taken>& taken) {
  for (size_t i = 0; i < taken.size(); ++i) {
    const auto expected = static_cast<unsigned char>(i % 251 + 1);
    for (size_t k = 0; k < taken[i].size; ++k) {
      if (taken[i].block[k] != expected) return false;
    }
  }
  return true;
}

TEST(ObjectBlocks, BlocksOfAnySizeStartOnALineAndAGivenBackBlockServesItsLengthNext) {
  const ObjectBlocksPooledScope pooled(true);
  std::vector<Taken> taken;
  constexpr size_t kSizes[] = {1, 64, 65, 288, 320, 700, 3000, kLargestPooledBlock};
  for (int round = 0; round < 300; ++round) {
    for (size_t size : kSizes) {
      auto* block = static_cast<unsigned char*>(TakeObjectBlock(size));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(Address(block) % kObjectBlockAlignment, 0u) << size;
      taken.push_back({block, size});
    }
  }
  Fill(taken);
  EXPECT_TRUE(Intact(taken));

  // A block of 700 bytes (11 lines) given back is the next block of 641 to 704 bytes.
  ReleaseObjectBlock(taken[5].block);
  EXPECT_EQ(TakeObjectBlock(650), taken[5].block);
  Fill(taken);
  EXPECT_TRUE(Intact(taken));
  for (const Taken& t : taken) ReleaseObjectBlock(t.block);
}

TEST(ObjectBlocks, EmptiedSlabsServeNewBlocksAndOnlyTheirCapIsKept) {
  const ObjectBlocksPooledScope pooled(true);
  constexpr size_t kBlocks = (kEmptyObjectSlabsKept + 20) * 21;  // 3,008-byte blocks, 21 to a slab
  std::vector<void*> blocks;
  for (size_t i = 0; i < kBlocks; ++i) blocks.push_back(TakeObjectBlock(3000));
  for (void* block : blocks) ReleaseObjectBlock(block);
  ReleaseObjectBlock(TakeObjectBlock(100));  // the next request collects the emptied slabs
  EXPECT_EQ(EmptyObjectSlabsKept(), kEmptyObjectSlabsKept) << "the rest went back to the C heap";

  // Blocks of another size are cut from the kept slabs before new ones are asked for.
  const size_t held = ObjectSlabsHeld();
  std::vector<Taken> taken;
  for (size_t i = 0; i < kBlocks / 2; ++i) taken.push_back({static_cast<unsigned char*>(TakeObjectBlock(2000)), 2000});
  EXPECT_LE(ObjectSlabsHeld(), held + 1);
  EXPECT_LT(EmptyObjectSlabsKept(), kEmptyObjectSlabsKept);
  Fill(taken);
  EXPECT_TRUE(Intact(taken));
  for (const Taken& t : taken) ReleaseObjectBlock(t.block);
}

// Past the first slabs, a large document's blocks come from chunks the size and alignment of a large page;
// the chunks' slabs, given back, serve the same blocks again rather than asking the system for more.
TEST(ObjectBlocks, ALargeDocumentsBlocksComeFromWholeChunksThatServeAgainOnceGivenBack) {
  const ObjectBlocksPooledScope pooled(true);
  constexpr size_t kSlabs = kEmptyObjectSlabsKept + kObjectSlabsBeforeChunks + 3 * kObjectChunkBytes / kObjectSlabBytes;
  constexpr size_t kBlocks = kSlabs * 21;  // 3,008-byte blocks, 21 to a slab
  const auto slabOf = [](const void* block) { return Address(block) & ~uintptr_t{kObjectSlabBytes - 1}; };
  const auto takeAll = [&](std::set<uintptr_t>* slabs) {
    std::vector<Taken> taken;
    for (size_t i = 0; i < kBlocks; ++i) {
      taken.push_back({static_cast<unsigned char*>(TakeObjectBlock(3000)), 3000});
      slabs->insert(slabOf(taken.back().block));
    }
    return taken;
  };
  std::set<uintptr_t> firstSlabs;
  std::vector<Taken> taken = takeAll(&firstSlabs);
  Fill(taken);
  EXPECT_TRUE(Intact(taken));
  // Some large page's length is taken whole by slabs, one after the other.
  std::map<uintptr_t, size_t> slabsInPage;
  for (uintptr_t slab : firstSlabs) ++slabsInPage[slab & ~uintptr_t{kObjectChunkBytes - 1}];
  size_t wholePages = 0;
  for (const auto& [page, count] : slabsInPage) wholePages += count == kObjectChunkBytes / kObjectSlabBytes;
  EXPECT_GE(wholePages, 2u);

  for (const Taken& t : taken) ReleaseObjectBlock(t.block);
  ReleaseObjectBlock(TakeObjectBlock(100));  // the next request collects the emptied slabs
  EXPECT_EQ(EmptyObjectSlabsKept(), kEmptyObjectSlabsKept);
  const size_t held = ObjectSlabsHeld();
  std::set<uintptr_t> secondSlabs;
  taken = takeAll(&secondSlabs);
  Fill(taken);
  EXPECT_TRUE(Intact(taken));
  EXPECT_TRUE(std::includes(firstSlabs.begin(), firstSlabs.end(), secondSlabs.begin(), secondSlabs.end()))
      << "the second document's blocks lie where the first one's did";
  EXPECT_GE(ObjectSlabsHeld(), held);
  for (const Taken& t : taken) ReleaseObjectBlock(t.block);
}

// A document's blocks expected before they are taken: chunks for them are mapped and faulted in on another
// thread while the blocks are taken and written, and every block keeps what was written into it, in chunks
// taken whole as without the expectation. Expectations the pool does not act on change nothing.
TEST(ObjectBlocks, ExpectedBlocksKeepWhatIsWrittenWhileTheirChunksAreFaultedIn) {
  const ObjectBlocksPooledScope pooled(true);
  constexpr size_t kSlabs = kEmptyObjectSlabsKept + kObjectSlabsBeforeChunks + 6 * kObjectChunkBytes / kObjectSlabBytes;
  constexpr size_t kBlocks = kSlabs * 200;  // 320-byte blocks, 204 to a slab
  ExpectObjectBlocks(0, 300);
  ExpectObjectBlocks(kBlocks, kLargestPooledBlock + 1);
  ExpectObjectBlocks(kBlocks, 300);
  std::vector<Taken> taken;
  std::map<uintptr_t, std::set<uintptr_t>> slabsInPage;
  for (size_t i = 0; i < kBlocks; ++i) {
    taken.push_back({static_cast<unsigned char*>(TakeObjectBlock(300)), 300});
    ASSERT_NE(taken.back().block, nullptr);
    const uintptr_t at = Address(taken.back().block);
    slabsInPage[at & ~uintptr_t{kObjectChunkBytes - 1}].insert(at & ~uintptr_t{kObjectSlabBytes - 1});
  }
  Fill(taken);
  EXPECT_TRUE(Intact(taken));
  size_t wholePages = 0;
  for (const auto& [page, slabs] : slabsInPage) wholePages += slabs.size() == kObjectChunkBytes / kObjectSlabBytes;
  EXPECT_GE(wholePages, 5u);
  {
    const ObjectBlocksPooledScope unpooled(false);
    ExpectObjectBlocks(kBlocks, 300);
    void* block = TakeObjectBlock(300);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 300);
    ReleaseObjectBlock(block);
  }
  for (const Taken& t : taken) ReleaseObjectBlock(t.block);
}

// Blocks taken after an expectation of another length: while the expected blocks are being taken, no
// chunk is mapped only when a slab is wanted (its memory would be faulted in by the taker), also when the
// blocks are longer than expected and fill the slabs sooner; every block keeps what was written into it.
TEST(ObjectBlocks, ExpectedBlocksOfAnyLengthFindTheirChunksMappedAhead) {
  const ObjectBlocksPooledScope pooled(true);
  struct Case {
    size_t expected;
    size_t taken;
  };
  const Case cases[] = {{300, 300}, {300, 420}, {300, 700}, {700, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "expected " << c.expected << ", taken " << c.taken);
    // The slabs the pool holds are used up first, so that the expected blocks need chunks of their own.
    std::vector<Taken> taken;
    const size_t mappedFirst = ObjectChunksMappedWhenWanted();
    while (ObjectChunksMappedWhenWanted() == mappedFirst) {
      taken.push_back({static_cast<unsigned char*>(TakeObjectBlock(c.expected)), c.expected});
      ASSERT_NE(taken.back().block, nullptr);
      ASSERT_LT(taken.size(), size_t{1} << 24);
    }
    const size_t blocks = 10 * kObjectChunkBytes / c.expected;
    ExpectObjectBlocks(blocks, c.expected);
    const size_t mappedBefore = ObjectChunksMappedWhenWanted();
    for (size_t i = 0; i < blocks; ++i) {
      taken.push_back({static_cast<unsigned char*>(TakeObjectBlock(c.taken)), c.taken});
      ASSERT_NE(taken.back().block, nullptr);
    }
    EXPECT_EQ(ObjectChunksMappedWhenWanted(), mappedBefore);
    Fill(taken);
    EXPECT_TRUE(Intact(taken));
    for (const Taken& t : taken) ReleaseObjectBlock(t.block);
  }
}

TEST(ObjectBlocks, AnyBlockGoesBackWhateverTheModeItWasTakenIn) {
  const ObjectBlocksPooledScope pooled(true);
  void* slabBlock = TakeObjectBlock(3000);
  void* large = TakeObjectBlock(kLargestPooledBlock + 1);
  void* heap = std::malloc(3000);
  ASSERT_TRUE(slabBlock && large && heap);
  std::memset(large, 1, kLargestPooledBlock + 1);
  {
    const ObjectBlocksPooledScope unpooled(false);
    EXPECT_FALSE(ObjectBlocksPooled());
    void* unpooledBlock = TakeObjectBlock(3000);
    ASSERT_NE(unpooledBlock, nullptr);
    std::memset(unpooledBlock, 2, 3000);
    // A pooled block goes back to its slab with pooling off.
    ReleaseObjectBlock(slabBlock);
    ReleaseObjectBlock(unpooledBlock);
  }
  EXPECT_TRUE(ObjectBlocksPooled());
  EXPECT_EQ(TakeObjectBlock(3000), slabBlock);
  for (void* block : {slabBlock, large, heap}) ReleaseObjectBlock(block);
  ReleaseObjectBlock(nullptr);
}

TEST(ObjectBlocks, ThreadsTakingAndGivingBackShareNoBlock) {
  const ObjectBlocksPooledScope pooled(true);
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<int> faults(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults] {
      constexpr size_t kSizes[] = {300, 320, 700, 3000};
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

}  // namespace object_blocks_test
