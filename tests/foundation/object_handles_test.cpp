#include "foundation/object_handles.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace object_handles_test {

TEST(ObjectHandlesTest, AHandleNamesItsRecordUntilReleased) {
  int first = 1, second = 2;
  ObjectHandle a = NewObjectHandle(&first);
  ObjectHandle b = NewObjectHandle(&second);
  ASSERT_NE(a, kNoHandle);
  ASSERT_NE(b, kNoHandle);
  EXPECT_NE(a, b);
  EXPECT_EQ(HandleTarget(a), &first);
  EXPECT_EQ(HandleTarget(b), &second);
  ReleaseObjectHandle(a);
  EXPECT_EQ(HandleTarget(a), nullptr);
  EXPECT_EQ(HandleTarget(b), &second);
  ReleaseObjectHandle(b);
}

TEST(ObjectHandlesTest, StaleHandlesNeverFindALaterRecord) {
  int kept = 0, record = 0;
  ObjectHandle keptHandle = NewObjectHandle(&kept);
  std::set<ObjectHandle> issued;
  // Far more cycles than one slot has generations: the slot is retired, never wrapped.
  for (int i = 0; i < 5000; ++i) {
    ObjectHandle h = NewObjectHandle(&record);
    ASSERT_NE(h, kNoHandle);
    ASSERT_TRUE(issued.insert(h).second) << "handle issued twice: " << h;
    ReleaseObjectHandle(h);
    ReleaseObjectHandle(h);  // a second release changes nothing
  }
  ObjectHandle live = NewObjectHandle(&record);
  for (ObjectHandle stale : issued) ASSERT_EQ(HandleTarget(stale), nullptr) << stale;
  EXPECT_EQ(HandleTarget(live), &record);
  EXPECT_EQ(HandleTarget(keptHandle), &kept);
  ReleaseObjectHandle(live);
  ReleaseObjectHandle(keptHandle);
}

TEST(ObjectHandlesTest, ValuesThatAreNoLiveHandleFindNothing) {
  int record = 0;
  ObjectHandle live = NewObjectHandle(&record);
  // Among them: the live slot's index with generation 0, and a first generation of a slot far past those used.
  for (ObjectHandle bad : {kNoHandle, ObjectHandle{0xFFFFFFFF}, ObjectHandle{0x003FFFFF}, live ^ 0x80000000u, live + 1,
                           live & 0x003FFFFFu, ObjectHandle{0x007FFFF0}}) {
    EXPECT_EQ(HandleTarget(bad), nullptr) << bad;
    ReleaseObjectHandle(bad);
  }
  EXPECT_EQ(HandleTarget(live), &record);
  EXPECT_EQ(NewObjectHandle(nullptr), kNoHandle);
  ReleaseObjectHandle(live);
}

// Handles made after the table was told to expect them, some in slots freed before and the rest in the
// expected pages and past them: each names its record, and only its own.
TEST(ObjectHandlesTest, HandlesMadeAfterExpectingThemNameTheirRecords) {
  std::vector<int> records(6000);
  std::vector<ObjectHandle> handles(records.size(), kNoHandle);
  for (size_t i = 0; i < 10; ++i) handles[i] = NewObjectHandle(&records[i]);
  for (size_t i = 0; i < 10; i += 2) ReleaseObjectHandle(handles[i]);
  ExpectObjectHandles(5000);
  for (size_t i = 0; i < records.size(); ++i)
    if (i >= 10 || i % 2 == 0) handles[i] = NewObjectHandle(&records[i]);
  std::set<ObjectHandle> distinct;
  for (size_t i = 0; i < handles.size(); ++i) {
    ASSERT_NE(handles[i], kNoHandle);
    EXPECT_TRUE(distinct.insert(handles[i] & 0x3FFFFF).second) << "slot used twice: " << i;
    EXPECT_EQ(HandleTarget(handles[i]), &records[i]) << i;
  }
  for (ObjectHandle h : handles) ReleaseObjectHandle(h);
}

}  // namespace object_handles_test
