#include "platform/memory_ahead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace memory_ahead_test {

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

// A fresh private mapping of pages, kept in small pages so that residence is counted page by page.
struct Mapping {
  explicit Mapping(size_t pages) : bytes(pages * kPage) {
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base = mapped == MAP_FAILED ? nullptr : static_cast<unsigned char*>(mapped);
#ifdef MADV_NOHUGEPAGE
    if (base) madvise(base, bytes, MADV_NOHUGEPAGE);
#endif
  }
  ~Mapping() {
    if (base) munmap(base, bytes);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // The pages from first to end (exclusive) that are resident.
  size_t Resident(size_t first, size_t end) const {
    std::vector<unsigned char> in(bytes / kPage);
    if (mincore(base, bytes, in.data()) != 0) return 0;
    size_t count = 0;
    for (size_t i = first; i < end; ++i) count += in[i] & 1;
    return count;
  }

  size_t bytes;
  unsigned char* base;
};

// Whether done holds within a generous while, checked as it goes.
template <typename Done>
bool Eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// The whole pages of a range given from inside its first page to inside its last are faulted in, in pieces
// of any size, and none outside it; what the caller writes meanwhile stays.
TEST(MemoryAhead, TheWholePagesOfARangeAreFaultedInAndKeepWhatIsWrittenMeanwhile) {
  struct Case {
    size_t pieceBytes;
  };
  for (const Case c : {Case{1}, Case{3 * 4096 + 5}, Case{64 * 4096}, Case{1 << 30}}) {
    SCOPED_TRACE(c.pieceBytes);
    constexpr size_t kPages = 96;
    Mapping mapping(kPages);
    ASSERT_NE(mapping.base, nullptr);
    // From the middle of page 1 to the middle of page 90: the whole pages 2 to 89.
    FaultInAhead(mapping.base + kPage + 100, 89 * kPage, c.pieceBytes);
    for (size_t i = 2 * kPage; i < 89 * kPage; i += 997) mapping.base[i] = static_cast<unsigned char>(i % 251 + 1);
#ifdef MADV_POPULATE_WRITE
    EXPECT_TRUE(Eventually([&] { return mapping.Resident(2, 90) == 88; }));
#endif
    for (size_t i = 2 * kPage; i < 89 * kPage; i += 997)
      ASSERT_EQ(mapping.base[i], static_cast<unsigned char>(i % 251 + 1)) << i;
    EXPECT_EQ(mapping.Resident(0, 1) + mapping.Resident(91, kPages), 0u);
  }
}

// Faulted in now, a range given from inside its first page to inside its last has its whole pages resident
// when the call returns, none outside them, and what they held is kept.
TEST(MemoryAhead, TheWholePagesOfARangeAreFaultedInNowAndKeepWhatTheyHeld) {
  constexpr size_t kPages = 96;
  Mapping mapping(kPages);
  ASSERT_NE(mapping.base, nullptr);
  for (size_t i = 20 * kPage; i < 30 * kPage; i += 997) mapping.base[i] = static_cast<unsigned char>(i % 251 + 1);
  // From the middle of page 1 to the middle of page 90: the whole pages 2 to 89.
  FaultInNow(mapping.base + kPage + 100, 89 * kPage);
#ifdef MADV_POPULATE_WRITE
  EXPECT_EQ(mapping.Resident(2, 90), 88u);
#endif
  for (size_t i = 20 * kPage; i < 30 * kPage; i += 997)
    ASSERT_EQ(mapping.base[i], static_cast<unsigned char>(i % 251 + 1)) << i;
  EXPECT_EQ(mapping.Resident(0, 2) + mapping.Resident(90, kPages), 0u);
}

// Ranges too small to hold a whole page, and no ranges, fault nothing in.
TEST(MemoryAhead, RangesWithoutAWholePageFaultNothingIn) {
  Mapping mapping(4);
  ASSERT_NE(mapping.base, nullptr);
  FaultInAhead(mapping.base + 10, kPage, kPage);
  FaultInAhead(mapping.base + kPage, 0, kPage);
  FaultInAhead({});
  FaultInAhead({{mapping.base + 2 * kPage, kPage}});
#ifdef MADV_POPULATE_WRITE
  EXPECT_TRUE(Eventually([&] { return mapping.Resident(2, 3) == 1; }));
#endif
  EXPECT_EQ(mapping.Resident(0, 2) + mapping.Resident(3, 4), 0u);
}

// Requests that come while earlier ones are still being faulted in, more of them than threads fault in at
// once, are all faulted in.
TEST(MemoryAhead, RequestsMadeWhileOthersAreUnderWayAreAllFaultedIn) {
  constexpr size_t kRequests = 12, kPages = 48;
  std::vector<std::unique_ptr<Mapping>> mappings;
  for (size_t i = 0; i < kRequests; ++i) {
    mappings.push_back(std::make_unique<Mapping>(kPages));
    ASSERT_NE(mappings.back()->base, nullptr);
    FaultInAhead(mappings.back()->base, kPages * kPage, kPage);
  }
#ifdef MADV_POPULATE_WRITE
  for (size_t i = 0; i < kRequests; ++i)
    EXPECT_TRUE(Eventually([&] { return mappings[i]->Resident(0, kPages) == kPages; })) << i;
#endif
}

}  // namespace memory_ahead_test
