#pragma once
// Deferred tasks: work that must not run where it was requested (a message box asked for inside a timer or
// a drag) waits in a queue and runs later, one task per idle call of the application, or finally when the
// engine shuts down.
//
// Overlay handlers: temporary feedback (tool tracking, ink, mark and motion feedback) drawn on top of a
// sketch at the end of every paint pass, oldest handler first.

// Flag 0: run now, return 1 when finished (else the task is called again at the next idle call).
// Flag 1: last call; release the user data and show nothing.
using DeferredTaskCallback = int (*)(void* userData, int flag);

struct DeferredTask {
  DeferredTask* next;
  DeferredTask* previous;
  DeferredTaskCallback callback;
  void* userData;
};

// 1 when the pair (callback, user data) is queued (a pair already queued is not queued again), 0 when memory
// is short.
int QueueDeferredTask(void* userData, DeferredTaskCallback callback);
// Calls the first task with flag 0 and drops it when it returns 1; nothing when the queue is empty or a task
// is already running.
void RunDeferredTask();
// Removes and calls every task with flag 1 in queue order until the queue is empty (tasks queued meanwhile
// included).
void FlushDeferredTasks();

struct DrawPort;
struct Rect16;
struct Sketch;
struct OverlayHandler;

// The result is not used.
using OverlayCallback = int (*)(OverlayHandler* handler, const Rect16* dirty, DrawPort* port);

// Owned by its user, who fills callback and sketch and removes the record before freeing it.
struct OverlayHandler {
  OverlayCallback callback;
  OverlayHandler* next;
  Sketch* sketch;  // the sketch it draws on; null for every sketch
};

// Links the handler in front of the list.
void PushOverlayHandler(OverlayHandler* handler);
void RemoveOverlayHandler(OverlayHandler* handler);
// Called by the paint pass after the layers are drawn, with a dirty rectangle that is not empty. Runs the
// handlers present at the start, oldest first, skipping those of other sketches than the current one.
void RunOverlayHandlers(const Rect16* dirty, DrawPort* port, const Sketch* currentSketch);
