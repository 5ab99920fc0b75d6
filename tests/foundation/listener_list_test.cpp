#include "foundation/listener_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace listener_list_test {

struct Call {
  void* sender;
  int event;
};

// A listener's user data: the calls it received and what it does when called.
struct Probe {
  std::vector<Call> calls;
  void** list = nullptr;
  int removeSelfOnEvent = -1;
  Probe* removeOther = nullptr;
  int renotifyEvent = -1;  // notify the same list again with this event
};

void Record(void* sender, void* userData, int event) {
  auto* probe = static_cast<Probe*>(userData);
  probe->calls.push_back({sender, event});
  if (event == probe->removeSelfOnEvent) RemoveListener(probe->list, Record, probe);
  if (event != kListenerRemovedEvent && probe->removeOther) {
    RemoveListener(probe->list, Record, probe->removeOther);
    probe->removeOther = nullptr;
  }
  if (event != kListenerRemovedEvent && event == probe->renotifyEvent) {
    probe->renotifyEvent = -1;
    NotifyListeners(event + 1, *probe->list, sender);
  }
}

TEST(ListenerList, NotifiesNewestFirstAndClearsOnceWithEventZero) {
  void* list = nullptr;
  Probe a, b;
  ASSERT_EQ(AddListener(&list, Record, &a), 1);
  ASSERT_EQ(AddListener(&list, Record, &b), 1);
  int sender = 0;
  NotifyListeners(1, list, &sender);
  ASSERT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(a.calls[0].sender, &sender);
  EXPECT_EQ(a.calls[0].event, 1);
  RemoveAllListeners(&list);
  EXPECT_EQ(list, nullptr);
  for (Probe* p : {&a, &b}) {
    ASSERT_EQ(p->calls.size(), 2u);
    EXPECT_EQ(p->calls[1].sender, nullptr);
    EXPECT_EQ(p->calls[1].event, kListenerRemovedEvent);
  }
}

TEST(ListenerList, ListenerRemovingItselfIsNotCalledAgainAndFreedAfterTheWalk) {
  void* list = nullptr;
  Probe self, other;
  self.list = &list;
  self.removeSelfOnEvent = 2;
  AddListener(&list, Record, &other);
  AddListener(&list, Record, &self);
  NotifyListeners(2, list, &self);
  EXPECT_EQ(ListenerCount(list), 1);
  NotifyListeners(3, list, &self);
  // The event, then its own removal notice; nothing after.
  ASSERT_EQ(self.calls.size(), 2u);
  EXPECT_EQ(self.calls[1].event, kListenerRemovedEvent);
  EXPECT_EQ(other.calls.size(), 2u);
  RemoveAllListeners(&list);
}

TEST(ListenerList, NestedNotifyThatRemovesRecordsKeepsThemUntilTheOuterWalkEnds) {
  void* list = nullptr;
  Probe last, middle, first;
  for (Probe* p : {&last, &middle, &first}) p->list = &list;
  // first is walked first: it notifies again, and the inner walk removes middle and last.
  first.renotifyEvent = 5;
  middle.removeOther = &last;
  middle.removeSelfOnEvent = 6;
  AddListener(&list, Record, &last);
  AddListener(&list, Record, &middle);
  AddListener(&list, Record, &first);
  NotifyListeners(5, list, nullptr);
  // The outer walk goes on over records the inner walk removed; they are skipped, never freed under it.
  EXPECT_EQ(ListenerCount(list), 1);
  EXPECT_EQ(last.calls.back().event, kListenerRemovedEvent);
  RemoveAllListeners(&list);
  EXPECT_EQ(first.calls.back().event, kListenerRemovedEvent);
}

TEST(ListenerList, ClearingDuringAWalkFreesTheListWhenTheWalkEnds) {
  void* list = nullptr;
  struct Clearer {
    static void Call(void* sender, void* userData, int event) {
      if (sender && event == 1) RemoveAllListeners(static_cast<void**>(userData));
    }
  };
  Probe probe;
  AddListener(&list, Record, &probe);
  AddListener(&list, Clearer::Call, &list);
  NotifyListeners(1, list, &probe);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(probe.calls.size(), 1u);
  EXPECT_EQ(probe.calls[0].event, kListenerRemovedEvent);
}

}  // namespace listener_list_test
