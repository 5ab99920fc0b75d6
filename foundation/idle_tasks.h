#pragma once
// Idle tasks: background work run a turn at a time by the application's idle step, on the user-interface
// thread. Each task is a record owned (usually embedded) by its user; the list only links it.
//
// List order: timed tasks (priority 0) first, each new one in front; then the others by descending priority,
// a new task joining in front of the tasks of its own priority. One turn runs every due timed task and every
// active task of the highest priority present.
//
// A timed task is added with AddIdleTask(task, callback, 0), after which its user sets the interval and the
// deadline (now plus a delay, or 0 for at once).
#include <cstdint>

#include "platform/time_stamp.h"

struct IdleTask;

// Flag 0: an idle turn; flag 1: run to completion. Returns non-zero to stay in the list, 0 when finished.
using IdleTaskCallback = int (*)(IdleTask* task, int flag);

struct IdleTask {
  IdleTask* next;
  IdleTaskCallback callback;
  int32_t priority;    // 0 marks a timed task; otherwise larger runs earlier
  int32_t interval;    // timed tasks: milliseconds to the next deadline, set just before the callback runs
  TimeStamp deadline;  // timed tasks: runs on turns at or after it; 0 means at once
  int32_t active;      // 1 while the task is in the list
  uint32_t turn;       // kept by the list (start it at 0): the last turn that visited the task
};

// Sets active, callback and priority, interval 0 and deadline 0, and links the task.
void AddIdleTask(IdleTask* task, IdleTaskCallback callback, int32_t priority);
// Clears active and unlinks the task.
void RemoveIdleTask(IdleTask* task);
// One idle turn. Returns 1 when the list is not empty afterwards, else 0.
int RunIdleTasks();
// Calls the task's callback with flag 1 until it returns 0 or the task leaves the list, then removes it.
void RunIdleTaskToCompletion(IdleTask* task);
// 0 when the list is empty or starts with an untimed task; else 1, and the earliest deadline of the leading
// timed tasks is stored when out is given.
int GetEarliestIdleDeadline(TimeStamp* out);
// 1 when an active untimed task is in the list (one turn would run it), else 0.
int HasUntimedIdleTask();
