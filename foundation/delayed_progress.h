#pragma once
// The delayed progress of a long operation (reading or writing a document, copying pages, preparing custom
// tools, ...). Nothing is shown during the first 500 ms; after that the wait cursor and the operation's
// status text appear, and after 1000 ms a progress window with a bar and, when the operation may be
// cancelled, a Cancel button. Everything shown goes through the host services; the operation owns the
// record from begin to end and reads the continue flag from each update.
#include <cstdint>

// The operation's status text: an index in string group 19.
enum ProgressText : int32_t {
  kProgressDifferentiating = 0,
  kProgressOpening = 1,
  kProgressSaving = 2,
  kProgressCopying = 3,
  kProgressPreparingTools = 4,
  kProgressDownloading = 5,
};

// Milliseconds after which the wait cursor and the status text show, and after which the window opens.
constexpr uint32_t kProgressCursorDelay = 500;
constexpr uint32_t kProgressWindowDelay = 1000;

struct DelayedProgress {
  uint32_t startTick;   // the clock's tick count at begin
  int32_t statusText;   // ProgressText
  int32_t range;        // the bar's upper end; 0 or less: no bar
  int32_t canCancel;    // the window has a Cancel button
  int32_t active;       // the 500 ms stage was reached: the status text is shown
  int32_t waitCursor;   // the wait cursor is shown
  int32_t windowAsked;  // the window was asked for (it may not have been made)
  int32_t keepGoing;    // the continue flag: cleared when the user cancels
  void* window;         // the progress window, once open
};

// Starts the record now; nothing is shown.
void BeginDelayedProgress(DelayedProgress* progress, int32_t statusText, int32_t range, int canCancel);
// Called often by the operation with its position (on the bar's scale). Returns the continue flag: 0 once the
// user has cancelled an operation that may be cancelled.
int UpdateDelayedProgress(DelayedProgress* progress, int32_t position);
// Ends the record: the normal status prompt comes back, the window closes and the cursor is normal again.
// Ending twice does nothing more.
void EndDelayedProgress(DelayedProgress* progress);

// A delayed progress that ends when the scope does.
class DelayedProgressScope {
 public:
  DelayedProgressScope(int32_t statusText, int32_t range, int canCancel) {
    BeginDelayedProgress(&record_, statusText, range, canCancel);
  }
  ~DelayedProgressScope() { EndDelayedProgress(&record_); }
  DelayedProgressScope(const DelayedProgressScope&) = delete;
  DelayedProgressScope& operator=(const DelayedProgressScope&) = delete;

  int Update(int32_t position) { return UpdateDelayedProgress(&record_, position); }
  DelayedProgress* record() { return &record_; }

 private:
  DelayedProgress record_{};
};
