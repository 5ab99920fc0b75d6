/*
 * Threads the listeners into a singly linked list through their own next fields, so no call here
 * allocates.
 */
#include "foundation/shutdown_list.h"

namespace {

ShutdownListener* gHead = nullptr;

}  // namespace

void AddShutdownListener(ShutdownListener* listener) {
  // Adding the head again would point its next at itself, and list walks would never end.
  if (!listener || IsShutdownListener(listener)) return;
  listener->next = gHead;
  gHead = listener;
}

void RemoveShutdownListener(ShutdownListener* listener) {
  for (ShutdownListener** link = &gHead; *link; link = &(*link)->next) {
    if (*link == listener) {
      *link = listener->next;
      listener->next = nullptr;
      return;
    }
  }
}

void RunShutdownListeners() {
  while (ShutdownListener* listener = gHead) {
    // Unlinked before its callback runs, so the callback may add the record again or free it.
    gHead = listener->next;
    listener->next = nullptr;
    if (listener->callback) listener->callback(listener->userData, 0);
  }
}

int IsShutdownListener(const ShutdownListener* listener) {
  for (const ShutdownListener* l = gHead; l; l = l->next) {
    if (l == listener) return 1;
  }
  return 0;
}
