/*
 * Lets the user scale or turn a selected picture by one of its corner handles. PictureHoverHandler
 * claims the pointer over a handle, notes picture and handle in gTracking and names
 * PictureHandleDrag as the callback for the hover, press and move reports that follow. That
 * callback answers 1 to keep the pointer and 0 once tracking is over. A press turns the hover into
 * a drag, and an idle task keeps the drag's blend moving under a resting pointer. The scope class
 * installs the handler and the recolouring link, and ends tracking before it takes them out.
 */
#include "interact/tools/picture_handle_tracking.h"

#include <cstdlib>
#include <optional>

#include "foundation/idle_tasks.h"
#include "interact/commands/edit_commands.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/kind_support.h"
#include "kinds/pictures/picture_handles.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "platform/time_stamp.h"

namespace {

// Cursors of the handle under the pointer and of the handle being dragged; the hint of a handle.
constexpr int32_t kHoverPictureHandle = 15;
constexpr int32_t kHoverDraggingPictureHandle = 16;
constexpr int32_t kHintPictureHandle = 55;
// The hover stays on a handle while the pointer is this close to its corner.
constexpr int kHoverReach = 5;
// The blend moves on every 40 ms while the pointer rests; otherwise the task waits a minute.
constexpr int32_t kBlendStepMs = 40;
constexpr int32_t kRestingIntervalMs = 60000;

// The one drag of a handle in progress.
struct HandleTracking {
  // Filled by BeginPictureHandleDrag and meaningful only while dragging is set.
  PictureHandleDragState drag;
  // Null when nothing is tracked; handle counts only while this is set.
  GObj* picture;
  int32_t handle;
  bool dragging;
  IdleTask task;
};
HandleTracking gTracking{};

// Forgets the pointer, so that the next report is handled as a move even where the pointer rests.
int BlendStepTask(IdleTask*, int flag) {
  if (flag) return 0;
  ForgetPointerPosition();
  return 1;
}

// Harmless when nothing is tracked. A running drag is closed through its own state, while a mere
// hover has only the picture's active handle to reset and repaint.
void EndHandleTracking() {
  if (gTracking.task.active) RemoveIdleTask(&gTracking.task);
  if (gTracking.dragging) {
    EndPictureHandleDrag(&gTracking.drag);
  } else if (gTracking.picture) {
    PictureHeadOf(gTracking.picture)->activeHandle = kNoPictureHandle;
    InvalidateObject(gTracking.picture);
  }
  gTracking.picture = nullptr;
  gTracking.dragging = false;
}

PointD PointOf(uint32_t packed) {
  const Point16 p = UnpackPoint(packed);
  return {double(p.x), double(p.y)};
}

int PictureHandleDrag(void*, uint32_t* point, uint8_t flags, int code, Sketch*, int32_t* hoverKind) {
  GObj* picture = gTracking.picture;
  if (!picture) return 0;
  switch (code) {
    case TrackingCode::kHover: {
      const Point16 p = UnpackPoint(*point);
      const Point16 c = RoundedPoint(PictureHeadOf(picture)->corners[gTracking.handle]);
      // The reach is inclusive on each axis: with the corner at (100, 50), a pointer at (105, 55)
      // keeps the handle and one at (106, 50) gives it up.
      if (std::abs(p.x - c.x) <= kHoverReach && std::abs(p.y - c.y) <= kHoverReach) return 1;
      EndHandleTracking();
      return 0;
    }
    case TrackingCode::kPress: {
      // On refusal dragging is still false, so EndHandleTracking takes the hover branch and clears
      // the active handle.
      if (!BeginPictureHandleDrag(picture, gTracking.handle, GetArrowDragMode(), PointOf(*point), &gTracking.drag)) {
        EndHandleTracking();
        return 0;
      }
      gTracking.dragging = true;
      AddIdleTask(&gTracking.task, BlendStepTask, 0);
      gTracking.task.interval = kRestingIntervalMs;
      *hoverKind = kHoverDraggingPictureHandle;
      return 1;
    }
    case TrackingCode::kPressedMove: {
      // A move without a position keeps the drag alive and leaves the picture as it is.
      if (*point == kNoPoint) return 1;
      if (TrackPictureHandleDrag(&gTracking.drag, PointOf(*point), (flags & kEventExtend) != 0)) {
        // A true answer asks for another step: the deadline comes in to 40 ms from now,
        // BlendStepTask then forgets the pointer, and the next report arrives here as a move
        // again.
        GetTimeStamp(&gTracking.task.deadline);
        AddMilliseconds(&gTracking.task.deadline, kBlendStepMs);
        gTracking.task.interval = kRestingIntervalMs;
      }
      return 1;
    }
    default:
      EndHandleTracking();
      return 0;
  }
}

}  // namespace

int PictureHoverHandler(GObj* object, void* event) {
  auto* hover = static_cast<HoverEvent*>(event);
  // An unlinked nextSelected means the picture is not selected, and only selected pictures offer
  // handles.
  if (!object || object->classIndex != ObjClass::kPicture || object->nextSelected == kGObjUnlinked) return 0;
  const Point16 p = UnpackPoint(hover->point);
  const int handle = HitPictureHandle(p.x, p.y, PickRadius(), object);
  if (handle < 0) return 0;
  // Must run before the record is overwritten, or a handle hovered earlier would stay marked
  // active on its picture.
  EndHandleTracking();
  gTracking.picture = object;
  gTracking.handle = handle;
  PictureHeadOf(object)->activeHandle = handle;
  InvalidateObject(object);
  ScheduleStatusPrompt(kHintPictureHandle);
  hover->hoverKind = kHoverPictureHandle;
  hover->callback = PictureHandleDrag;
  return 1;
}

namespace {

void RecolourSourcePicture(GObj* object, uint32_t rgb) { ReplacePictureImage(object, rgb); }

EditCommandLinks WithPictureColour() {
  // Starting from the installed links keeps the other entries as they are.
  EditCommandLinks links = InstalledEditCommandLinks();
  links.SetSourcePictureColour = RecolourSourcePicture;
  return links;
}

}  // namespace

struct PictureHandleTrackingScope::Saved {
  Saved(const GObjClass& merged, const EditCommandLinks& edit) : row(ObjClass::kPicture, merged), links(edit) {}
  GObjClassRowInstaller row;
  EditCommandLinksInstaller links;
};

PictureHandleTrackingScope::PictureHandleTrackingScope() {
  GObjClass ops{};
  ops.HoverHandler = PictureHoverHandler;
  saved_ = new Saved(MergeGObjClassOps(GObjClassOf(ObjClass::kPicture), ops), WithPictureColour());
}

PictureHandleTrackingScope::~PictureHandleTrackingScope() {
  // Ends the drag while the installed row is still in place and takes the idle task, which lives
  // in gTracking, off the list.
  EndHandleTracking();
  delete saved_;
}
