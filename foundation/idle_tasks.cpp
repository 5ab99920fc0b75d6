#include "foundation/idle_tasks.h"

namespace {

IdleTask* gHead = nullptr;
IdleTask* gRunning = nullptr;  // the task whose callback is executing
uint64_t gLinkChanges = 0;     // raised whenever a task is linked or unlinked
uint32_t gTurn = 0;

bool IsLinked(const IdleTask* task) {
  for (const IdleTask* t = gHead; t; t = t->next) {
    if (t == task) return true;
  }
  return false;
}

bool Unlink(IdleTask* task) {
  for (IdleTask** link = &gHead; *link; link = &(*link)->next) {
    if (*link == task) {
      *link = task->next;
      task->next = nullptr;
      ++gLinkChanges;
      return true;
    }
  }
  return false;
}

int Call(IdleTask* task, int flag) { return task->callback ? task->callback(task, flag) : 0; }

}  // namespace

void AddIdleTask(IdleTask* task, IdleTaskCallback callback, int32_t priority) {
  Unlink(task);  // an active task added again moves instead of looping the list
  task->active = 1;
  task->callback = callback;
  task->priority = priority;
  task->interval = 0;
  task->deadline = 0;
  IdleTask** link = &gHead;
  if (priority != 0) {
    while (*link && ((*link)->priority == 0 || (*link)->priority > priority)) link = &(*link)->next;
  }
  task->next = *link;
  *link = task;
  ++gLinkChanges;
}

void RemoveIdleTask(IdleTask* task) {
  task->active = 0;
  Unlink(task);
  if (gRunning == task) gRunning = nullptr;
}

int RunIdleTasks() {
  if (++gTurn == 0) ++gTurn;  // zeroed records count as never visited
  const uint32_t turn = gTurn;
  int32_t group = 0;
  IdleTask* task = gHead;
  while (task) {
    IdleTask* next = task->next;
    if (task->turn == turn || !task->active) {
      task->turn = turn;
      task = next;
      continue;
    }
    task->turn = turn;
    if (task->priority != 0) {
      if (group == 0) {
        group = task->priority;
      } else if (task->priority != group) {
        break;
      }
    } else {
      if (!TimeStampReached(task->deadline)) {
        task = next;
        continue;
      }
      if (task->interval != 0) {
        GetTimeStamp(&task->deadline);
        AddMilliseconds(&task->deadline, task->interval);
      } else {
        task->deadline = 0;
      }
    }
    const uint64_t changesBefore = gLinkChanges;
    gRunning = task;
    const int keep = Call(task, 0);
    const bool listChanged = gLinkChanges != changesBefore;
    if (!keep && gRunning == task && task->active) RemoveIdleTask(task);
    gRunning = nullptr;
    // The callback may have unlinked (and freed) the successor taken above: when the list changed, go on
    // from the successor only while it is still linked, else from the head, past the tasks of this turn.
    if (listChanged && next && !IsLinked(next)) next = gHead;
    task = next;
  }
  return gHead ? 1 : 0;
}

void RunIdleTaskToCompletion(IdleTask* task) {
  gRunning = task;
  // Whether the task is still linked is asked of the list, since a callback may unlink and free its record.
  while (Call(task, 1) != 0 && IsLinked(task) && task->active) {
  }
  if (gRunning && IsLinked(task) && task->active) RemoveIdleTask(task);
  gRunning = nullptr;
}

int GetEarliestIdleDeadline(TimeStamp* out) {
  if (!gHead || gHead->priority != 0) return 0;
  TimeStamp earliest = gHead->deadline;
  for (const IdleTask* t = gHead->next; t && t->priority == 0; t = t->next) {
    if (t->deadline < earliest) earliest = t->deadline;
  }
  if (out) *out = earliest;
  return 1;
}

int HasUntimedIdleTask() {
  for (const IdleTask* t = gHead; t; t = t->next) {
    if (t->priority != 0 && t->active) return 1;
  }
  return 0;
}
