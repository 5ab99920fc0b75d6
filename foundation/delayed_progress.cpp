/*
 * Raises the signs of a long operation in stages, judged only by the time elapsed when an update
 * is called; no timer runs here. Flags in the record remember what is showing, so updates do not
 * raise it again and the end takes back only what is up. Begin must come first, because it resets
 * the record and sets the start tick.
 */
#include "foundation/delayed_progress.h"

#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "platform/time_stamp.h"

namespace {

constexpr int kProgressTextGroup = 19;

std::u16string ProgressStatusText(const DelayedProgress& progress) {
  return GroupString(kProgressTextGroup, progress.statusText);
}

}  // namespace

void BeginDelayedProgress(DelayedProgress* progress, int32_t statusText, int32_t range, int canCancel) {
  *progress = DelayedProgress{};
  progress->startTick = GetTickCount();
  progress->statusText = statusText;
  progress->range = range;
  progress->canCancel = canCancel ? 1 : 0;
  progress->keepGoing = 1;
}

int UpdateDelayedProgress(DelayedProgress* progress, int32_t position) {
  // The tick count wraps at 2^32: the difference still counts the milliseconds since begin.
  const uint32_t elapsed = GetTickCount() - progress->startTick;
  // Tested before the 500 ms stage: a first update at 1200 ms opens the window at once, and the
  // cursor and status text follow at the next update.
  if (!progress->windowAsked && elapsed >= kProgressWindowDelay) {
    // The window shows its own wait cursor over the main window.
    progress->windowAsked = 1;
    progress->waitCursor = 0;
    Host().ShowWaitCursor(false);
    // A null window is not asked for again, since windowAsked is already set; the operation then
    // runs on without one.
    progress->window =
        Host().OpenProgressDialog(ProgressStatusText(*progress), progress->range, progress->canCancel != 0);
    return progress->keepGoing;
  }
  if (elapsed < kProgressCursorDelay) return progress->keepGoing;
  if (!progress->waitCursor) {
    progress->waitCursor = 1;
    Host().ShowWaitCursor(true);
  }
  if (!progress->active) {
    progress->active = 1;
    Host().SetStatusText(ProgressStatusText(*progress));
  }
  // A zero from the step counts only when cancelling is allowed.
  if (progress->window && !Host().StepProgressDialog(progress->window, position) && progress->canCancel)
    progress->keepGoing = 0;
  return progress->keepGoing;
}

void EndDelayedProgress(DelayedProgress* progress) {
  if (progress->active) {
    progress->active = 0;
    // The normal prompt comes back at the next idle turn.
    Host().ShowStatusMessage(false);
  }
  if (progress->window) {
    Host().CloseProgressDialog(progress->window);
    progress->window = nullptr;
  }
  if (progress->waitCursor) {
    progress->waitCursor = 0;
    Host().ShowWaitCursor(false);
  }
}
