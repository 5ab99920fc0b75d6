/*
 * Refuses an action after an alert when the memory reserve cannot be restored; exempt kinds skip
 * the attempt altogether.
 */
#include "foundation/command_gate.h"

#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "platform/result_codes.h"

int EnsureMemoryReserve() {
  if (!RestoreMemoryReserve()) return 0;
  ShowAlert(kResultOutOfMemory, 0);
  return 1;
}

bool CommandMayRun(bool runsWhenMemoryShort) { return runsWhenMemoryShort || !EnsureMemoryReserve(); }
