#pragma once
// Listener lists: the callbacks an engine record (an object, a sketch, a program-wide service) tells of
// events such as its destruction. A list is one pointer held by its owner; the records are linked from it,
// newest first.
//
// A record removed while the list is being walked is only marked; it is freed when the outermost walk of
// that list ends, so a callback may remove its own record or any other, or notify the same list again.

// Called with the sender (null when the listener is being removed), the listener's user data and the event.
using ListenerCallback = void (*)(void* sender, void* userData, int event);

// Events: 0 the listener is removed; 1 the record is destroyed; 2 an object leaves its object list; 3 it
// enters it.
constexpr int kListenerRemovedEvent = 0;

// Adds a listener at the head of the list; 0 when the record cannot be allocated, else 1.
int AddListener(void** list, ListenerCallback callback, void* userData);
// Calls the first live record with this callback and user data with (null, user data, 0) and marks it
// removed; 1 when one was found.
int RemoveListener(void** list, ListenerCallback callback, void* userData);
// Calls every live record with (sender, its user data, event).
void NotifyListeners(int event, void* list, void* sender);
// Calls every live record with (null, its user data, 0), marks it removed and purges the list.
void RemoveAllListeners(void** list);
// The number of live records.
int ListenerCount(const void* list);
