/*
 * Drags a picture's corners with the pointer and makes the result undoable in one record. A drag
 * finds a handle and saves the picture's state, goes on through track steps that change the live
 * picture relative to its current frame, and ends by clearing the active handle. What is changed
 * depends on the construction: a centred picture keeps scales and a turn in its data list, a
 * picture at a point's corner keeps a display size, and the rest keep the frame itself. The undo
 * functions save and swap that same state, and a scope object installs the swap.
 */
#include "kinds/pictures/picture_handles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kinds/kind_support.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/undo_records.h"
#include "render/box_renderers.h"

namespace {

constexpr double kNearlyZero = 0.0004;
constexpr double kTurnStep = 0.26179938779915;  // 15 degrees
constexpr int32_t kHandleBox = 4;
// Three doubles of two words each: the horizontal scale, the vertical scale and the turn in
// radians, in the order ComputeCentred reads them.
constexpr int32_t kCentredDataWords = 6;

PictureHead& HeadOf(GObj* picture) { return *PictureHeadOf(picture); }

PointD Apply(const AffineMap& m, PointD p) { return {m.a * p.x + m.b * p.y + m.tx, m.c * p.x + m.d * p.y + m.ty}; }

bool SameFrame(const AffineMap& a, const AffineMap& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double Distance2(PointD a, PointD b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The point of a parent point of the picture.
bool AnchorOf(GObj* picture, PointD* p) {
  const GObj* point = ParentObjectAt(picture, 0);
  return point && point->defined && GObjClassOf(point->classIndex).Position &&
         GObjClassOf(point->classIndex).Position(point, p);
}

void ReadCentredData(GObj* picture, double data[3]) {
  uint32_t words[kCentredDataWords] = {};
  ReadDataWords(picture, kCentredDataWords, words);
  for (int i = 0; i < 3; ++i) data[i] = WordsToDouble(words + 2 * i);
}

void StoreCentredData(GObj* picture, const double data[3]) {
  uint32_t words[kCentredDataWords];
  for (int i = 0; i < 3; ++i) DoubleToWords(data[i], words + 2 * i);
  StoreDataWords(picture, words, kCentredDataWords);
}

// The frame record of the undo payload: the frame, or for a centred picture its data, or for a picture at a
// point's corner its display size.
struct FrameRecord {
  uint32_t object;
  uint8_t state[48];
  uint32_t spare;
};
static_assert(sizeof(FrameRecord) == kResizePictureRecordBytes);

// The state is cleared first because two of the three cases fill just its beginning: 24 bytes of
// centred data or 4 bytes of display size. The size is copied as one block, which needs
// displayHeight to follow displayWidth directly in PictureHead.
void SaveState(GObj* picture, uint8_t state[48]) {
  std::memset(state, 0, 48);
  PictureHead& head = HeadOf(picture);
  if (picture->constraintIndex == Method::kPictureCentred) {
    double data[3];
    ReadCentredData(picture, data);
    std::memcpy(state, data, sizeof data);
  } else if (picture->constraintIndex == Method::kPictureAtCorner) {
    std::memcpy(state, &head.displayWidth, 2 * sizeof(int16_t));
  } else {
    std::memcpy(state, &head.frame, sizeof head.frame);
  }
}

// Reads the layout SaveState writes for the same construction. For a centred picture or one at a
// corner the frame is left alone here, since their computes derive it from the data or the size.
void RestoreState(GObj* picture, const uint8_t state[48]) {
  PictureHead& head = HeadOf(picture);
  if (picture->constraintIndex == Method::kPictureCentred) {
    double data[3];
    std::memcpy(data, state, sizeof data);
    StoreCentredData(picture, data);
  } else if (picture->constraintIndex == Method::kPictureAtCorner) {
    std::memcpy(&head.displayWidth, state, 2 * sizeof(int16_t));
    if (!head.displayWidth || !head.displayHeight) picture->defined = 0;
  } else {
    std::memcpy(&head.frame, state, sizeof head.frame);
    UpdatePictureGeometry(picture);
  }
}

ResultCode SwapPictureFrameUndo(int, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < kResizePictureRecordBytes) return kResultOk;
  FrameRecord record;
  std::memcpy(&record, payload, sizeof record);
  GObj* picture = GObjOfHandle(record.object);
  if (!picture || picture->classIndex != ObjClass::kPicture) return kResultOk;
  InvalidateObject(picture);
  // The present state is read before the record's is put in, and then replaces it in the payload,
  // so one record serves undo and redo in turn.
  FrameRecord mine{record.object, {}, 0};
  SaveState(picture, mine.state);
  RestoreState(picture, record.state);
  std::memcpy(payload, &mine, sizeof mine);
  ++picture->changeStamp;
  ShowSwappedPicture(picture);
  return kResultOk;
}

// Runs after the first step that changed the picture, so the record is filled from what
// BeginPictureHandleDrag saved and not from the picture itself. Without an entry undoWritten stays
// false, and the next changing step tries again.
void WriteFrameUndo(PictureHandleDragState* drag) {
  GObj* picture = drag->picture;
  uint8_t* cursor = nullptr;
  UndoEntry* entry =
      NewUndoEntry({kUndoResizePicture, UndoGenusCode(picture->genus, false)}, 1, kResizePictureRecordBytes, &cursor);
  if (!entry) return;
  WriteUndoRecordHeader(kUndoResizePicture, kResizePictureRecordBytes, &cursor);
  FrameRecord record{picture->handle, {}, 0};
  if (picture->constraintIndex == Method::kPictureCentred) {
    std::memcpy(record.state, drag->savedData, sizeof drag->savedData);
  } else if (picture->constraintIndex == Method::kPictureAtCorner) {
    std::memcpy(record.state, &drag->savedWidth, sizeof(int16_t));
    std::memcpy(record.state + sizeof(int16_t), &drag->savedHeight, sizeof(int16_t));
  } else {
    std::memcpy(record.state, &drag->savedFrame, sizeof drag->savedFrame);
  }
  std::memcpy(cursor, &record, sizeof record);
  CommitUndoEntry(entry, 0);
  drag->undoWritten = true;
}

// The factors that keep the image's proportions for a frame scaled by (sx, sy).
void ProportionalFactors(const PictureHead& head, const AffineMap& scaled, double* sx, double* sy) {
  const PointD c0 = Apply(scaled, {0, 0}), c1 = Apply(scaled, {double(head.pixelWidth), 0}),
               c3 = Apply(scaled, {0, double(head.pixelHeight)});
  const double w = std::sqrt(Distance2(c0, c1)), h = std::sqrt(Distance2(c0, c3));
  if (w == 0 || h == 0 || head.pixelHeight == 0) return;
  const double aspect = double(head.pixelWidth) / head.pixelHeight;
  // The side that is too short grows and the other stays. For an image of 200 by 100 (aspect 2)
  // scaled to 300 by 200, 200 * 2 / 300 is above 1, so sx grows by 4/3 and the frame becomes 400
  // by 200.
  if (h * aspect / w > 1) {
    *sx *= h * aspect / w;
  } else {
    *sy *= w / (aspect * h);
  }
}

// The new frame of a scaling or turning step; false when the step changes nothing.
bool StepFrame(PictureHandleDragState* drag, PointD mouse, bool shift, double* factors, double* angle) {
  GObj* picture = drag->picture;
  PictureHead& head = HeadOf(picture);
  AffineMap inverse{};
  if (!InvertAffine(&head.frame, &inverse)) return false;
  const int32_t k = drag->handle;
  const PointD c = head.corners[k], opposite = head.corners[(k + 2) % 4];
  // A centred picture keeps its centre on its parent point, so the middle of the diagonal stays
  // fixed; otherwise the opposite corner does.
  const PointD f = picture->constraintIndex == Method::kPictureCentred
                       ? PointD{(c.x + opposite.x) / 2, (c.y + opposite.y) / 2}
                       : opposite;
  AffineMap frame = head.frame;
  if (drag->mode == 1) {
    const double vx = c.x - f.x, vy = c.y - f.y, mx = mouse.x - f.x, my = mouse.y - f.y;
    const double cross = vx * my - vy * mx, dot = vx * mx + vy * my;
    if (vx * vx + vy * vy < kNearlyZero || (std::fabs(cross) <= kNearlyZero && std::fabs(dot) <= kNearlyZero))
      return false;
    // The signed angle from the corner to the pointer, both seen from the fixed point. The test
    // above refuses a corner or pointer that lies on that point, where no angle exists.
    double turn = std::atan2(cross, dot);
    if (shift) {
      // Snaps the top edge and not the turn: with the edge at 10 degrees and a turn of 12, the
      // edge would stand at 22, goes to 15, and the turn becomes 5.
      const PointD c0 = head.corners[0], c1 = head.corners[1];
      const double top = std::atan2(c1.y - c0.y, c1.x - c0.x) + turn;
      turn += std::round(top / kTurnStep) * kTurnStep - top;
    }
    if (turn == 0) return false;
    RotateAboutPoint(turn, f, &frame);
    *angle = turn;
  } else {
    // Scaling is worked out in image coordinates, where the sides lie along the axes even when the
    // picture is turned. With the fixed point at 0 and the corner at 100, a pointer at 150 gives
    // 1.5; a pointer beyond the fixed point gives a negative factor, which mirrors the picture.
    const PointD fi = Apply(inverse, f), ci = Apply(inverse, c), mi = Apply(inverse, mouse);
    if (ci.x == fi.x || ci.y == fi.y) return false;
    double sx = (mi.x - fi.x) / (ci.x - fi.x), sy = (mi.y - fi.y) / (ci.y - fi.y);
    if (drag->mode == 2) sx = sy = (sx + sy) / 2;
    ScaleAboutPoint(sx, sy, fi, &frame);
    if (drag->blend > 0) {
      const double beta = double(drag->blend) / kAspectBlendSteps;
      double px = sx, py = sy;
      ProportionalFactors(head, frame, &px, &py);
      sx = (1 - beta) * sx + beta * px;
      sy = (1 - beta) * sy + beta * py;
      // Starts again from the current frame, because the trial frame already holds the unblended
      // factors. At blend 1 of 3 the result is two thirds free and one third proportional.
      frame = head.frame;
      ScaleAboutPoint(sx, sy, fi, &frame);
    }
    factors[0] = sx;
    factors[1] = sy;
  }
  if (SameFrame(frame, head.frame)) return false;
  // The dragged corner keeps its distance from both neighbours.
  const double w = head.pixelWidth, h = head.pixelHeight;
  const PointD image[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const PointD moved = Apply(frame, image[k]);
  const double limit = kMinimumCornerDistance * kMinimumCornerDistance;
  if (Distance2(moved, Apply(frame, image[(k + 1) % 4])) < limit ||
      Distance2(moved, Apply(frame, image[(k + 3) % 4])) < limit)
    return false;
  const AffineMap old = head.frame;
  head.frame = frame;
  UpdatePictureGeometry(picture);
  // UpdatePictureGeometry clears defined when a corner leaves the coordinate range or the box
  // rounds to nothing. The old frame is then put back and its geometry rebuilt, so a refused step
  // leaves the picture usable.
  if (!picture->defined) {
    head.frame = old;
    UpdatePictureGeometry(picture);
    return false;
  }
  return true;
}

// A step of a picture at a point's corner: the display size follows the pointer.
bool StepDisplaySize(PictureHandleDragState* drag, PointD mouse) {
  GObj* picture = drag->picture;
  PictureHead& head = HeadOf(picture);
  PointD anchor{};
  if (!picture->defined || !AnchorOf(picture, &anchor)) return false;
  const Point16 a = RoundedPoint(anchor);
  // The offset taken at the start cancels where in the handle the pointer went down. With the
  // point at 50, a width of 100 and a press at 152, the offset is 2, and a pointer at 172 gives a
  // width of 120.
  double width = mouse.x - drag->offset.x - a.x, height = mouse.y - drag->offset.y - a.y;
  if (drag->blend > 0 && head.pixelHeight) {
    const double beta = double(drag->blend) / kAspectBlendSteps, aspect = double(head.pixelWidth) / head.pixelHeight;
    const double pw = height * aspect > width ? height * aspect : width;
    const double ph = height * aspect > width ? height : width / aspect;
    width = std::trunc((1 - beta) * width + beta * pw + 0.5);
    height = std::trunc((1 - beta) * height + beta * ph + 0.5);
  }
  // The lower limit also stops the size from turning negative when the pointer passes the point,
  // and the upper one keeps it within int16_t.
  const auto w = static_cast<int16_t>(std::clamp(width, kMinimumCornerDistance, 30000.0));
  const auto h = static_cast<int16_t>(std::clamp(height, kMinimumCornerDistance, 30000.0));
  if (w == head.displayWidth && h == head.displayHeight) return false;
  head.displayWidth = w;
  head.displayHeight = h;
  return true;
}

}  // namespace

int HitPictureHandle(int16_t x, int16_t y, int32_t pickHalf, const GObj* picture) {
  int first = 0;
  const int count = PictureHandleRange(picture, &first);
  const PointD* corners = PictureHeadOf(picture)->corners;
  for (int k = first; k < first + count; ++k) {
    const Point16 c = RoundedPoint(corners[k]);
    if (std::abs(c.x - x) <= kHandleBox + pickHalf && std::abs(c.y - y) <= kHandleBox + pickHalf) return k;
  }
  return -1;
}

bool BeginPictureHandleDrag(GObj* picture, int32_t handle, int32_t mode, PointD mouse, PictureHandleDragState* drag) {
  int first = 0;
  const int count = PictureHandleRange(picture, &first);
  if (handle < first || handle >= first + count) return false;
  *drag = {};
  drag->picture = picture;
  drag->handle = handle;
  drag->mode = mode;
  PictureHead& head = HeadOf(picture);
  drag->savedFrame = head.frame;
  drag->savedWidth = head.displayWidth;
  drag->savedHeight = head.displayHeight;
  if (picture->constraintIndex == Method::kPictureCentred) ReadCentredData(picture, drag->savedData);
  if (picture->constraintIndex == Method::kPictureAtCorner) {
    PointD anchor{};
    if (!AnchorOf(picture, &anchor)) return false;
    const Point16 a = RoundedPoint(anchor);
    drag->offset = {mouse.x - a.x - head.displayWidth, mouse.y - a.y - head.displayHeight};
  }
  // Set last, so a drag refused for want of an anchor point does not mark a handle as active.
  head.activeHandle = handle;
  return true;
}

bool TrackPictureHandleDrag(PictureHandleDragState* drag, PointD mouse, bool shift) {
  GObj* picture = drag->picture;
  bool blendMoved = false;
  if (drag->mode == 0) {
    const int32_t before = drag->blend;
    // Shift moves the counter up by one a step and its absence moves it down, so proportions come
    // and go over three steps. A step from 1 to 0 answers false because it has already been drawn
    // without any blend.
    drag->blend = std::clamp(drag->blend + (shift ? 1 : -1), 0, kAspectBlendSteps);
    blendMoved = drag->blend != before && drag->blend != 0;
  }
  bool changed = false;
  if (picture->constraintIndex == Method::kPictureAtCorner) {
    changed = StepDisplaySize(drag, mouse);
  } else {
    double factors[2] = {1, 1}, angle = 0;
    InvalidateObject(picture);
    changed = StepFrame(drag, mouse, shift, factors, &angle);
    if (changed && picture->constraintIndex == Method::kPictureCentred) {
      double data[3];
      ReadCentredData(picture, data);
      // The factors and angle belong to this step alone, so they are multiplied or added into the
      // stored values. The data must follow the frame, as ComputeCentred rebuilds the frame from
      // it.
      if (drag->mode == 1) {
        data[2] += angle;
      } else {
        data[0] *= factors[0];
        data[1] *= factors[1];
      }
      StoreCentredData(picture, data);
    }
  }
  if (!changed) return blendMoved;
  if (!drag->undoWritten) WriteFrameUndo(drag);
  // The stamp steps before dependents are recomputed, so that a crop of this picture does not use
  // the cached inverse of the earlier frame.
  ++picture->changeStamp;
  RecomputeDependents(picture);
  InvalidateObject(picture);
  return blendMoved;
}

void EndPictureHandleDrag(PictureHandleDragState* drag) {
  if (!drag->picture) return;
  HeadOf(drag->picture).activeHandle = kNoPictureHandle;
  InvalidateObject(drag->picture);
  drag->picture = nullptr;
}

// The operations in force are read before they are replaced, so the destructor can put them back.
PictureHandlesScope::PictureHandlesScope() : saved_(UndoRecordOpsOf(kUndoResizePicture)) {
  RegisterUndoRecordOps(kUndoResizePicture, {SwapPictureFrameUndo, nullptr});
}

PictureHandlesScope::~PictureHandlesScope() { RegisterUndoRecordOps(kUndoResizePicture, saved_); }
