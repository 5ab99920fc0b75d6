// The derived-data cache: values kept per tuple of objects and updated when a change stamp moves.
#include "model/derived_cache.h"

#include <gtest/gtest.h>

#include "model/gobj.h"
#include "tests/support/fixture_sketch.h"

namespace derived_cache_test {

// A cache client whose value is a heap integer that counts its own updates. The callbacks get no
// context pointer, so the totals are static and outlive a test.
struct CountingClient {
  static inline int made = 0, updated = 0, freed = 0;
  static void* Make(GObj* const*, int32_t) {
    ++made;
    return new int(0);
  }
  static void Update(GObj* const*, int32_t, void* value) {
    ++updated;
    ++*static_cast<int*>(value);
  }
  static void Free(void* value) {
    ++freed;
    delete static_cast<int*>(value);
  }
};

TEST(DerivedCacheTest, DerivedDataIsUpdatedOnlyWhenAStampMovesAndFreedWithItsObjects) {
  vmrtest::FixtureSketch fx;
  DerivedCacheOpsInstaller client({CountingClient::Make, CountingClient::Update, CountingClient::Free});
  CountingClient::made = CountingClient::updated = CountingClient::freed = 0;
  GObj* a = fx.AddFreePoint();
  GObj* b = fx.AddFreePoint();
  // A stamp other than zero makes the first call below run Update right after Make.
  a->changeStamp = 5;
  GObj* ab[] = {a, b};
  GObj* ba[] = {b, a};
  void* value = GetDerivedDataCached(ab, 2);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(GetDerivedDataCached(ab, 2), value);
  EXPECT_EQ(CountingClient::updated, 1) << "the first call sees stamps that differ from the zeroed ones";
  b->changeStamp = 9;
  EXPECT_EQ(GetDerivedDataCached(ab, 2), value);
  EXPECT_EQ(CountingClient::updated, 2);
  EXPECT_NE(GetDerivedDataCached(ba, 2), value) << "another order is another tuple";
  EXPECT_EQ(CountingClient::made, 2);
  // b belongs to both tuples, so freeing its caches frees both values. They must also be unhooked
  // from a, which would otherwise keep pointers to freed entries.
  FreeObjectCaches(b);
  EXPECT_EQ(CountingClient::freed, 2);
  EXPECT_EQ(a->attachedCaches, nullptr);
  EXPECT_EQ(b->attachedCaches, nullptr);
}

// No installer is in scope here, so there is no Make to call; the lookup must give null and leave
// the object untouched.
TEST(DerivedCacheTest, WithoutAClientNothingIsCachedOrAttached) {
  vmrtest::FixtureSketch fx;
  GObj* a = fx.AddFreePoint();
  GObj* tuple[] = {a};
  EXPECT_EQ(GetDerivedDataCached(tuple, 1), nullptr);
  EXPECT_EQ(a->attachedCaches, nullptr);
}

}  // namespace derived_cache_test
