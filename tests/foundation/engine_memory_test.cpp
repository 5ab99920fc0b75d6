/*
 * Exercises the engine allocator's two reserve blocks, a large and a small one, which are given up
 * one at a time when the heap refuses a request. SetEngineHeapFailures injects a number of
 * refusals, and the tests then check which blocks are still held and whether the request
 * succeeded. The fixture rebuilds the reserve around each test, and the table tests call Reset
 * again per case because the reserve is shared state. The last test follows the shortage up to the
 * command gate, which refuses commands while the reserve cannot be restored.
 */
#include "foundation/engine_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/command_gate.h"
#include "foundation/object_blocks.h"
#include "tests/support/recording_host.h"

namespace engine_memory_test {

// Every test starts with both reserve blocks held and a well-behaved heap.
class EngineMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    // Refusals are switched off before the reserve is rebuilt, so none left over from a previous
    // case can get in its way.
    SetEngineHeapFailures(0, 0);
    FreeMemoryReserve();
    AllocateMemoryReserve();
  }
  // Spends reserve blocks by failing allocations, as a real shortage would.
  static void SpendReserve(int blocks) {
    // With 1 refusal the large block is given up and the retry succeeds; with 2 the small one
    // follows. 0 leaves the reserve untouched.
    SetEngineHeapFailures(0, blocks);
    std::free(EngineAlloc(16, 0));
    SetEngineHeapFailures(0, 0);
  }
};

struct AllocCase {
  const char* name;
  int failingRequests;  // -1: the heap refuses everything
  EngineAllocFlags flags;
  bool succeeds;
  bool smallHeld;
  bool largeHeld;
};

TEST_F(EngineMemoryTest, FailingAllocationGivesUpOneReserveBlockPerRetryLargeFirst) {
  // A request is tried up to three times: first as it is, then after giving up the large block,
  // then after the small one. Two refusals therefore still succeed on the third try, while three
  // exhaust the reserve and return null. With AllocNoReserve the first refusal is final and both
  // blocks stay held.
  const AllocCase cases[] = {
      {"heap fine", 0, 0, true, true, true},
      {"ignored flag bits", 0, 0x2b, true, true, true},
      {"one refusal spends the large block", 1, 0, true, true, false},
      {"two refusals spend both", 2, 0x0a, true, false, false},
      {"three refusals fail", 3, 0, false, false, false},
      {"no-reserve fails at once", 1, AllocNoReserve, false, true, true},
      {"no-reserve with other bits", -1, 0x8e, false, true, true},
  };
  // Object blocks follow the same rules, pooled or not.
  const ObjectBlocksPooledScope pooled(true);
  for (const AllocCase& c : cases) {
    for (bool object : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (object ? ", object block" : ""));
      Reset();
      SetEngineHeapFailures(0, c.failingRequests);
      void* block = object ? EngineAllocObject(1000, c.flags) : EngineAlloc(1000, c.flags);
      SetEngineHeapFailures(0, 0);
      EXPECT_EQ(block != nullptr, c.succeeds);
      EXPECT_EQ(SmallReserveHeld(), c.smallHeld);
      EXPECT_EQ(LargeReserveHeld(), c.largeHeld);
      if (object) {
        // Object blocks have to go back through their own function; the failing cases pass null
        // here and to free.
        EngineFreeObject(block);
      } else {
        std::free(block);
      }
    }
  }
}

TEST_F(EngineMemoryTest, ZeroFillHoldsForABlockObtainedAfterGivingUpTheReserve) {
  constexpr size_t kSize = 4000;
  // Leaves a freed block full of 0xAB behind, so that the heap may hand the same memory out again
  // and a missing zero fill would show.
  void* dirty = std::malloc(kSize);
  std::memset(dirty, 0xAB, kSize);
  std::free(dirty);
  // Two refusals make the third request the successful one, so the retry path has to clear the
  // memory as well.
  SetEngineHeapFailures(0, 2);
  auto* block = static_cast<unsigned char*>(EngineAlloc(kSize, AllocZeroFill | 0x0a));
  SetEngineHeapFailures(0, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(SmallReserveHeld());
  for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
  std::free(block);
}

struct ReallocCase {
  const char* name;
  int failingRequests;
  int allowReserve;
  size_t newSize;
  int result;
  bool smallHeld;
  bool largeHeld;
};

TEST_F(EngineMemoryTest, ReallocGivesUpTheReserveOnlyWhenAllowedAndKeepsTheBlockOnFailure) {
  const ReallocCase cases[] = {
      {"grows", 0, 1, 5000, 1, true, true},
      {"one refusal spends the large block", 1, 1, 5000, 1, true, false},
      {"reserve not allowed", 1, 0, 5000, 0, true, true},
      {"three refusals fail", 3, 1, 5000, 0, false, false},
      {"zero size is refused", 0, 1, 0, 0, true, true},
  };
  for (const ReallocCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    void* block = EngineAlloc(64, 0);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5C, 64);
    void* before = block;
    SetEngineHeapFailures(0, c.failingRequests);
    EXPECT_EQ(EngineRealloc(c.allowReserve, &block, c.newSize), c.result);
    SetEngineHeapFailures(0, 0);
    // After a successful call the old address may no longer be valid, so it is compared just for
    // failures, where the caller must keep its original block.
    if (!c.result) {
      EXPECT_EQ(block, before);
    }
    // The first 64 bytes must survive growth and failure alike. A new size of 0 also counts as a
    // failure, so the block is still there to read and free.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<unsigned char*>(block)[i], 0x5C);
    EXPECT_EQ(SmallReserveHeld(), c.smallHeld);
    EXPECT_EQ(LargeReserveHeld(), c.largeHeld);
    std::free(block);
  }
}

struct RestoreCase {
  const char* name;
  int spentBlocks;
  int failingRequests;  // during the restore
  int missing;
  bool largeHeld;
};

TEST_F(EngineMemoryTest, RestoreRecreatesTheLargeBlockOnlyWhileTheSmallOneIsHeld) {
  // The short case can recover because the small block is still held. In the critical case the
  // heap refuses nothing, yet the large block is not recreated.
  const RestoreCase cases[] = {
      {"normal", 0, 0, 0, true},
      {"short", 1, 0, 0, true},
      {"short and the heap still refuses", 1, 1, 1, false},
      {"critical", 2, 0, 1, false},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SpendReserve(c.spentBlocks);
    SetEngineHeapFailures(0, c.failingRequests);
    EXPECT_EQ(RestoreMemoryReserve() != 0, c.missing != 0);
    SetEngineHeapFailures(0, 0);
    EXPECT_EQ(LargeReserveHeld(), c.largeHeld);
    EXPECT_EQ(SmallReserveHeld(), c.spentBlocks < 2);
  }
}

TEST_F(EngineMemoryTest, NothingLeavesTheCriticalState) {
  SpendReserve(2);
  // The heap works normally during these calls, so it is the lost small block that keeps the
  // restore from succeeding.
  for (int i = 0; i < 3; ++i) EXPECT_NE(RestoreMemoryReserve(), 0);
  EXPECT_FALSE(LargeReserveHeld());
  EXPECT_FALSE(SmallReserveHeld());
}

TEST_F(EngineMemoryTest, FreeMemoryReserveReleasesBothBlocks) {
  EXPECT_EQ(FreeMemoryReserve(), 1);
  EXPECT_FALSE(LargeReserveHeld());
  EXPECT_FALSE(SmallReserveHeld());
  // Releasing an already empty reserve still answers 1.
  EXPECT_EQ(FreeMemoryReserve(), 1);
}

// Threads failing at the same moment must each take a different block (or none): a block freed twice
// would be caught by the address sanitizer.
TEST_F(EngineMemoryTest, ConcurrentFailuresNeverGiveUpTheSameBlockTwice) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 50; ++round) {
    Reset();
    // With the heap refusing everything, eight threads compete for two reserve blocks and none can
    // end up with memory.
    SetEngineHeapFailures(0, -1);
    std::atomic<int> ready{0};
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        ready.fetch_add(1);
        // Spins until all eight threads have arrived, so that their allocations overlap as closely
        // as possible.
        while (ready.load() < kThreads) {
        }
        void* block = EngineAlloc(32, 0);
        if (block) succeeded.fetch_add(1);
        std::free(block);
      });
    }
    for (std::thread& t : threads) t.join();
    SetEngineHeapFailures(0, 0);
    EXPECT_EQ(succeeded.load(), 0);
    EXPECT_FALSE(LargeReserveHeld());
    EXPECT_FALSE(SmallReserveHeld());
  }
}

struct GateCase {
  const char* name;
  int spentBlocks;
  bool runsWhenMemoryShort;
  bool mayRun;
};

TEST_F(EngineMemoryTest, CommandsAreRefusedWhileTheReserveCannotBeRestored) {
  const GateCase cases[] = {
      {"normal", 0, false, true},
      {"short: the large block comes back", 1, false, true},
      {"critical", 2, false, false},
      {"critical, kind that runs when memory is short", 2, true, true},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SpendReserve(c.spentBlocks);
    // Created after the reserve is spent, so the dialogs it records come from the gate check
    // alone.
    vmrtest::RecordingHost host;
    EXPECT_EQ(CommandMayRun(c.runsWhenMemoryShort), c.mayRun);
    // A refused command says why: the out-of-memory alert.
    ASSERT_EQ(host.dialogs.size(), c.mayRun ? 0u : 1u);
    if (!c.mayRun) {
      EXPECT_EQ(host.dialogs[0].title, u"Memory");
    }
    // A kind that runs when memory is short passes the gate without a dialog, but the reserve
    // itself remains unrestorable.
    EXPECT_EQ(EnsureMemoryReserve() != 0, c.spentBlocks == 2);
    EXPECT_EQ(LargeReserveHeld(), c.spentBlocks < 2);
  }
}

}  // namespace engine_memory_test
