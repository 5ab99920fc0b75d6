#pragma once
// The gate in front of user actions (commands, tool presses, key commands, custom-tool steps): an action
// starts only while the large memory reserve block is held or can be allocated again; otherwise the
// out-of-memory alert is shown and the action is refused. The command layer adds its own checks here.

// Restores the large reserve block when it was given up and the small one is still held. Returns non-zero
// on failure, after showing alert 100.
int EnsureMemoryReserve();

// The may-run check of a command kind: kinds marked to run when memory is short always pass; the others
// pass only through EnsureMemoryReserve.
bool CommandMayRun(bool runsWhenMemoryShort);
