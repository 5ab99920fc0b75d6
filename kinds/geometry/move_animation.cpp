/*
 * Moves a point or picture along a straight line in timed steps, recomputing its dependents and
 * repainting after each placement. Every step has a deadline: an early step waits for it while
 * watching for a click or key, and a late one slows the pace and makes later steps skip ahead.
 * Skipping works by changing the loop counter inside the loop, held below the last step so that
 * the exact final placement still runs.
 */
#include "kinds/geometry/move_animation.h"

#include <algorithm>

#include "foundation/host_services.h"
#include "kinds/geometry/points.h"
#include "kinds/pictures/pictures.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "model/rect16.h"
#include "model/selection.h"
#include "model/sketch_tick.h"
#include "platform/time_stamp.h"
#include "render/view_paint.h"

namespace {

// What ends the animation early: a pending left click or key press.
constexpr uint32_t kClickOrKey = 2 | 1;

bool IsPicture(const GObj* object) { return object->classIndex == ObjClass::kPicture; }

// A picture moves by its corner, the top-left of its bounds.
PointD PositionOf(const GObj* object) {
  if (IsPicture(object)) return {double(object->bounds.left), double(object->bounds.top)};
  return PointGeometryOf(object).position;
}

void MoveTo(GObj* object, double x, double y) {
  if (IsPicture(object)) {
    // Invalidating before and after the move covers both the area the picture leaves and the one
    // it enters.
    InvalidateObject(object);
    MovePictureTo(ToSketchCoord(x), ToSketchCoord(y), object);
    InvalidateObject(object);
  } else {
    SetPointPosition(object, x, y, 1, nullptr, 0);
  }
  RecomputeDependents(object);
}

}  // namespace

void AnimateMoveToPoint(GObj* object, double x, double y) {
  if (!object) return;
  const PointD start = PositionOf(object);
  // Steps are measured from the start, so rounding does not build up: going from 0 to 50, dx is 2
  // and step 10 lands on 20.
  const double dx = (x - start.x) / kMoveAnimationSteps;
  const double dy = (y - start.y) / kMoveAnimationSteps;
  int32_t interval = kMoveStepMilliseconds;
  int late = 0;
  for (int step = 1; step <= kMoveAnimationSteps; ++step) {
    TimeStamp deadline = 0;
    GetTimeStamp(&deadline);
    AddMilliseconds(&deadline, interval);
    if (step == kMoveAnimationSteps) {
      MoveTo(object, x, y);
    } else {
      MoveTo(object, start.x + step * dx, start.y + step * dy);
    }
    Host().RunIdleStep(0);
    // Lateness is read before the views are flushed, so this repaint does not count towards it.
    const bool ranLate = TimeStampReached(deadline) != 0;
    AdaptBackgroundTickDelay(ranLate ? 1 : 0);
    FlushSketchViews(1);
    if (step == kMoveAnimationSteps) break;
    if (ranLate) {
      ++late;
      interval += kMoveStepMilliseconds;
      // The loop's own increment turns this into the last step, which goes straight to the target.
      if (Host().CheckUserInterrupt(kClickOrKey)) step = kMoveAnimationSteps - 1;
      continue;
    }
    bool interrupted = false;
    while (!TimeStampReached(deadline)) {
      if (Host().CheckUserInterrupt(kClickOrKey)) {
        interrupted = true;
        break;
      }
    }
    if (interrupted) {
      step = kMoveAnimationSteps - 1;
    } else if (late > 0) {
      // The late count is not reset: after two late steps, an on-time step 5 becomes 7 and the
      // increment makes it 8.
      step = std::min(step + late, kMoveAnimationSteps - 1);
    }
  }
}
