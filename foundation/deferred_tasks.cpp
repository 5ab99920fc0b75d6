#include "foundation/deferred_tasks.h"

#include <cstdlib>

#include "foundation/engine_memory.h"

namespace {

DeferredTask* gFirstTask = nullptr;
DeferredTask* gLastTask = nullptr;
// The task whose flag-0 call is under way: it stays queued until that call returns, so a nested idle call
// does not run it again and a flush leaves it to its running call.
DeferredTask* gRunningTask = nullptr;

OverlayHandler* gFirstHandler = nullptr;

void UnlinkTask(DeferredTask* task) {
  (task->previous ? task->previous->next : gFirstTask) = task->next;
  (task->next ? task->next->previous : gLastTask) = task->previous;
  task->next = task->previous = nullptr;
}

}  // namespace

int QueueDeferredTask(void* userData, DeferredTaskCallback callback) {
  if (!callback) return 0;
  for (const DeferredTask* t = gFirstTask; t; t = t->next) {
    if (t->callback == callback && t->userData == userData) return 1;
  }
  auto* task = static_cast<DeferredTask*>(EngineAlloc(sizeof(DeferredTask), AllocNoReserve));
  if (!task) return 0;
  task->callback = callback;
  task->userData = userData;
  task->next = nullptr;
  task->previous = gLastTask;
  (gLastTask ? gLastTask->next : gFirstTask) = task;
  gLastTask = task;
  return 1;
}

void RunDeferredTask() {
  DeferredTask* task = gFirstTask;
  if (!task || gRunningTask) return;
  gRunningTask = task;
  const int finished = task->callback(task->userData, 0);
  gRunningTask = nullptr;
  if (finished == 1) {
    UnlinkTask(task);
    std::free(task);
  }
}

void FlushDeferredTasks() {
  for (;;) {
    DeferredTask* task = gFirstTask;
    if (task && task == gRunningTask) task = task->next;
    if (!task) return;
    UnlinkTask(task);
    task->callback(task->userData, 1);
    std::free(task);
  }
}

void PushOverlayHandler(OverlayHandler* handler) {
  handler->next = gFirstHandler;
  gFirstHandler = handler;
}

void RemoveOverlayHandler(OverlayHandler* handler) {
  for (OverlayHandler** link = &gFirstHandler; *link; link = &(*link)->next) {
    if (*link == handler) {
      *link = handler->next;
      handler->next = nullptr;
      return;
    }
  }
}

void RunOverlayHandlers(const Rect16* dirty, DrawPort* port, const Sketch* currentSketch) {
  int count = 0;
  for (const OverlayHandler* h = gFirstHandler; h; h = h->next) ++count;
  // Positions are counted from the current head each time, so a handler that removes itself (or an older
  // one) does not disturb the walk.
  for (int k = 1; k <= count; ++k) {
    OverlayHandler* handler = gFirstHandler;
    for (int i = 0; handler && i < count - k; ++i) handler = handler->next;
    if (!handler) continue;
    if (handler->callback && (!handler->sketch || handler->sketch == currentSketch)) {
      handler->callback(handler, dirty, port);
    }
  }
}
