#include "foundation/listener_list.h"

#include <new>

namespace {

struct ListenerRecord {
  ListenerRecord* next;
  ListenerCallback callback;
  void* userData;
  int removed;
};

// What the owner's list pointer points to: the records and the state of the walks over them. A record
// removed during a walk stays linked until the outermost walk ends; a list cleared during a walk is freed
// by that walk.
struct ListenerHead {
  ListenerRecord* first;
  int walkDepth;
  int hasRemoved;    // some record is marked removed
  int freeWhenDone;  // the owner let go of the list during a walk
};

void FreeRemoved(ListenerHead* head) {
  ListenerRecord** link = &head->first;
  while (ListenerRecord* record = *link) {
    if (record->removed) {
      *link = record->next;
      delete record;
    } else {
      link = &record->next;
    }
  }
  head->hasRemoved = 0;
}

void FreeHead(ListenerHead* head) {
  for (ListenerRecord* record = head->first; record;) {
    ListenerRecord* next = record->next;
    delete record;
    record = next;
  }
  delete head;
}

// Tells a record it is removed and marks it.
void RemoveRecord(ListenerHead* head, ListenerRecord* record) {
  record->removed = 1;
  head->hasRemoved = 1;
  record->callback(nullptr, record->userData, kListenerRemovedEvent);
}

// Walks the live records with the walk depth raised; at the end of the outermost walk the removed records
// are freed (or the whole list, when its owner let go of it meanwhile).
template <typename Visit>
void Walk(ListenerHead* head, Visit visit) {
  ++head->walkDepth;
  for (ListenerRecord* record = head->first; record; record = record->next) {
    // The flag is read again for every record: an earlier callback may have removed it.
    if (!record->removed) visit(record);
  }
  if (--head->walkDepth > 0) return;
  if (head->freeWhenDone) {
    FreeHead(head);
  } else if (head->hasRemoved) {
    FreeRemoved(head);
  }
}

}  // namespace

int AddListener(void** list, ListenerCallback callback, void* userData) {
  if (!list || !callback) return 0;
  auto* head = static_cast<ListenerHead*>(*list);
  if (!head) {
    head = new (std::nothrow) ListenerHead{};
    if (!head) return 0;
    *list = head;
  }
  auto* record = new (std::nothrow) ListenerRecord{head->first, callback, userData, 0};
  if (!record) return 0;
  head->first = record;
  return 1;
}

int RemoveListener(void** list, ListenerCallback callback, void* userData) {
  auto* head = list ? static_cast<ListenerHead*>(*list) : nullptr;
  if (!head) return 0;
  for (ListenerRecord* record = head->first; record; record = record->next) {
    if (!record->removed && record->callback == callback && record->userData == userData) {
      RemoveRecord(head, record);
      if (head->walkDepth == 0) FreeRemoved(head);
      return 1;
    }
  }
  return 0;
}

void NotifyListeners(int event, void* list, void* sender) {
  auto* head = static_cast<ListenerHead*>(list);
  if (!head) return;
  Walk(head, [&](ListenerRecord* record) { record->callback(sender, record->userData, event); });
}

void RemoveAllListeners(void** list) {
  auto* head = list ? static_cast<ListenerHead*>(*list) : nullptr;
  if (!head) return;
  // The owner lets go of the list now; a listener added by a callback meanwhile is told it is removed too.
  *list = nullptr;
  int outermost = head->walkDepth == 0;
  head->freeWhenDone = 1;
  if (!outermost) {
    for (ListenerRecord* record = head->first; record; record = record->next) {
      if (!record->removed) RemoveRecord(head, record);
    }
    return;
  }
  Walk(head, [&](ListenerRecord* record) { RemoveRecord(head, record); });
}

int ListenerCount(const void* list) {
  int count = 0;
  for (auto* record = list ? static_cast<const ListenerHead*>(list)->first : nullptr; record; record = record->next)
    count += record->removed ? 0 : 1;
  return count;
}
