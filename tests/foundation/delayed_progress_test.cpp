/*
 * Checks when a long operation shows its progress. Begin notes the start, each update compares the
 * time gone by with two thresholds, and End takes back what was shown. The fake clock sets the
 * time, and ProgressHost records the requests as text in the order they arrive.
 */
#include "foundation/delayed_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/progress_host.h"

namespace delayed_progress_test {

using Events = std::vector<std::string>;

class DelayedProgressTest : public ::testing::Test {
 protected:
  // Advances the clock by the milliseconds, updates with the position and returns what the host was asked
  // since the last call.
  Events UpdateAfter(int64_t milliseconds, int32_t position, int* keepGoing = nullptr) {
    // The clock moves first, so a threshold reached exactly by this step already counts in this
    // update.
    clock_.Advance(milliseconds);
    const int result = UpdateDelayedProgress(&progress_, position);
    if (keepGoing) *keepGoing = result;
    return Take();
  }
  Events Take() {
    Events out = host_.events;
    host_.events.clear();
    return out;
  }

  vmrtest::FakeClock clock_;
  vmrtest::ProgressHost host_;
  DelayedProgress progress_{};
};

TEST_F(DelayedProgressTest, NothingShowsBeforeHalfASecondThenTheCursorAndTextThenTheWindow) {
  BeginDelayedProgress(&progress_, kProgressOpening, 40, 0);
  struct Step {
    int64_t advance;
    int32_t position;
    Events shown;
  };
  // The advances add up: 499 ms shows nothing, 500 brings the cursor and text, 800 adds nothing
  // and 1000 opens the window. The busy cursor goes off for the opening and comes back with the
  // next update.
  const Step steps[] = {
      {0, 1, {}},
      {499, 2, {}},
      {1, 3, {"cursor on", "status Opening…"}},
      {300, 4, {}},
      {200, 5, {"cursor off", "open Opening… 40 0"}},
      {10, 6, {"cursor on", "step 6"}},
      {10, 7, {"step 7"}},
  };
  for (const Step& step : steps) {
    int keepGoing = -1;
    EXPECT_EQ(UpdateAfter(step.advance, step.position, &keepGoing), step.shown) << "position " << step.position;
    EXPECT_EQ(keepGoing, 1);
  }
  EndDelayedProgress(&progress_);
  EXPECT_EQ(Take(), (Events{"prompt", "close", "cursor off"}));
  EXPECT_EQ(host_.openWindows, 0);
  EndDelayedProgress(&progress_);
  EXPECT_TRUE(Take().empty()) << "ending twice shows nothing more";
}

TEST_F(DelayedProgressTest, AQuickOperationShowsNothingAtAll) {
  BeginDelayedProgress(&progress_, kProgressSaving, 0, 0);
  // Five updates of 90 ms reach 450, still under the first threshold.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(UpdateAfter(90, i).empty());
  EndDelayedProgress(&progress_);
  EXPECT_TRUE(Take().empty());
}

TEST_F(DelayedProgressTest, CancelStopsOnlyAnOperationThatMayBeCancelled) {
  for (int canCancel : {0, 1}) {
    host_.cancelled = false;
    BeginDelayedProgress(&progress_, kProgressCopying, 0, canCancel);
    UpdateAfter(1000, 0);  // the window opens
    int keepGoing = -1;
    UpdateAfter(10, 1, &keepGoing);
    EXPECT_EQ(keepGoing, 1);
    host_.cancelled = true;
    UpdateAfter(10, 2, &keepGoing);
    EXPECT_EQ(keepGoing, canCancel ? 0 : 1);
    // The host no longer reports a cancel, so a 0 after this comes from what the progress itself
    // remembers.
    host_.cancelled = false;
    UpdateAfter(10, 3, &keepGoing);
    EXPECT_EQ(keepGoing, canCancel ? 0 : 1) << "a cancelled operation stays cancelled";
    EndDelayedProgress(&progress_);
    EXPECT_EQ(host_.openWindows, 0);
  }
}

TEST_F(DelayedProgressTest, AWindowThatCannotBeMadeIsAskedForOnce) {
  host_.makeWindow = false;
  // The count is 256 ms short of wrapping, so after 1200 ms it reads 944. The elapsed time must
  // still come out as 1200.
  clock_.SetTickCount(0xFFFFFF00u);  // the tick count wraps during the operation
  BeginDelayedProgress(&progress_, kProgressDownloading, 10, 1);
  // A single update passes both thresholds, so the window is tried at once. When that fails, the
  // next update falls back to the cursor and status text.
  EXPECT_EQ(UpdateAfter(1200, 1), (Events{"cursor off", "open Downloading… 10 1"}));
  EXPECT_EQ(UpdateAfter(10, 2), (Events{"cursor on", "status Downloading…"}));
  EXPECT_TRUE(UpdateAfter(10, 3).empty());
  EndDelayedProgress(&progress_);
  // No close is recorded, because no window was opened.
  EXPECT_EQ(Take(), (Events{"prompt", "cursor off"}));
}

}  // namespace delayed_progress_test
