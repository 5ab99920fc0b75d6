/*
 * Turns the current selection into translated, rotated, dilated or reflected images.
 * TransformCommand sends reflection straight to the build and the other three kinds through a
 * dialog, which edits the sketch's own record while clicks in the sketch change its mark slots.
 * Each build takes the same path: TransformConstraintCode picks the method from the record and the
 * marks, BuildTransformSpec gathers its parents and data, and ConstructTransformedImages makes one
 * image per selected object. The dialog's preview uses that path too, but its undo entries are
 * held aside in the session, and TransformPreviewPause can lift it off while the dialog stays
 * open.
 */
#include "interact/commands/transform_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "interact/commands/command_actions.h"
#include "interact/menus/selection_census.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/drop_targets.h"
#include "kinds/geometry/transformations.h"
#include "kinds/kind_support.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_groups.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"

// The fields are copied byte for byte into the record's other member, so a struct larger than that
// member would overwrite what lies behind it.
static_assert(sizeof(TransformRecordFields) <= sizeof(TransformationParameters::other));

namespace {

using namespace MarkSlotIndex;

// The two factors are reciprocals, so an angle taken to the dialog and back keeps its value up to
// rounding.
constexpr double kDegreesPerRadian = 57.295779513082195;
constexpr double kRadiansPerDegree = 0.017453292519943334;
// Two angle or ratio points closer than this (squared) give no angle or ratio.
constexpr double kCoincidentSquared = 0.0004;

// Alerts.
constexpr ResultCode kAlertNoMirror = 106;
constexpr ResultCode kAlertZeroAngle = 115;
constexpr ResultCode kAlertZeroRatio = 116;
constexpr ResultCode kAlertInfiniteRatio = 117;
constexpr ResultCode kAlertUndefinedAngle = 118;
constexpr ResultCode kAlertUndefinedRatio = 119;
constexpr ResultCode kAlertNoCentre = 120;
constexpr ResultCode kAlertUndefinedDistance = 121;
constexpr ResultCode kAlertUndefinedVector = 122;
constexpr ResultCode kAlertNoMirrorObject = 123;
constexpr ResultCode kAlertCentreOnly = 124;
constexpr ResultCode kAlertMirrorOnly = 125;

// Status prompts of the picks (string group 16).
constexpr int32_t kPromptVectorPoint = 46;
constexpr int32_t kPromptPolarAngle = 47;
constexpr int32_t kPromptDistance = 48;
constexpr int32_t kPromptCentre = 49;
constexpr int32_t kPromptRotationAngle = 50;
constexpr int32_t kPromptDilationCentre = 51;
constexpr int32_t kPromptSegmentRatio = 52;
constexpr int32_t kPromptRatioMeasurement = 53;

// Help topics of the dialogs.
constexpr uint32_t kHelpTopics[3] = {2, 3, 4};

// Looks at the slot's state alone, not at its object pointer.
bool Marked(const Sketch* sketch, int slot) { return sketch->markSlots[slot].state == kMarkSet; }

// Returns a copy of the list, so callers can select and deselect while they loop over it; walking
// nextSelected directly would lose its place as soon as the selection changes.
std::vector<GObj*> SelectedNewestFirst(const Sketch* sketch) {
  std::vector<GObj*> objects;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) objects.push_back(o);
  return objects;
}

// Each double takes two 32-bit words. A stored angle, with three doubles and a unit, therefore
// fills eight words, and a stored offset, with two doubles and a unit, fills six.
void AppendDouble(std::vector<uint32_t>* data, double value) {
  uint32_t words[2];
  DoubleToWords(value, words);
  data->insert(data->end(), words, words + 2);
}

// A unit index as the data list keeps it: one 32-bit word, and a word of padding.
void AppendUnit(std::vector<uint32_t>* data, int unit) {
  data->push_back(static_cast<uint32_t>(unit));
  data->push_back(0);
}

double DistanceUnitSize(int unit) { return DistanceUnitPixelLength(unit); }

// --- one parent of a spec, by need ---

struct Collect {
  TransformSpec* spec;
  bool quiet;
  ResultCode code = 0;  // the alert of a missing or undefined mark (the first one counts)
  void Note(ResultCode c) {
    if (!code) code = c;
  }
  // The slot's object: pushed even when undefined; a missing one notes the code (and pushes nothing).
  bool Push(int slot, ResultCode missing) {
    GObj* o = CurrentSketch()->markSlots[slot].state == kMarkSet ? CurrentSketch()->markSlots[slot].object : nullptr;
    if (!o) {
      Note(missing);
      return false;
    }
    // An undefined object keeps its place among the parents, so the parent count still fits and
    // the code only leads to a question at the end of BuildTransformSpec. A missing one makes the
    // count fail and ends the build.
    if (!o->defined) Note(missing);
    spec->parents.push_back(o);
    return true;
  }
};

// Compares squared distances and so needs no root: points 0.01 apart give 0.0001 and coincide,
// points 0.03 apart give 0.0009 and do not. An undefined object or one without a position counts
// as not coinciding.
bool PositionsCoincide(GObj* a, GObj* b) {
  PointD p, q;
  PositionOp position = GObjClassOf(a->classIndex).Position;
  if (!position || !a->defined || !b->defined || !position(a, &p) || !position(b, &q)) return false;
  return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) < kCoincidentSquared;
}

bool OnlySelected(const Sketch* sketch, const GObj* object) {
  return object && sketch->selectionHead == object && object->nextSelected == nullptr;
}

// --- the preview and the dialog's session ---

struct TransformSession {
  // Kept because the dialog's event loop can leave another sketch current; work on the preview
  // makes this one current again first.
  Sketch* sketch = nullptr;
  int kind = 0;
  // Handles rather than pointers, because a target may be deleted while the dialog is open;
  // Reselect looks each one up again.
  std::vector<GObjHandle> targets;  // the command's targets, newest first
  bool previewBuilt = false;
  // The preview's entries: set aside, out of the log, so that what the user does meanwhile stays the user's
  // log (Undo and Redo there never meet the preview, and the page counts as changed only by the user's steps).
  UndoEntriesAside preview;
  // The labels the dialog hands out, given back on Cancel.
  LabelChangeRecorder* labels = nullptr;
};

// The sessions whose dialog is open, the newest last (a command under a dialog may open another).
std::vector<TransformSession*>& OpenSessions() {
  // The pointers lead to sessions on the stack of RunTransformDialog, which erases its own entry
  // before it returns.
  static std::vector<TransformSession*> sessions;
  return sessions;
}

// Goes through the targets backwards because the selection list keeps its newest member at the
// head. Targets C, B, A are selected as A, B, C, which puts C at the head again and keeps the
// order of the images.
void Reselect(const TransformSession& session) {
  DeselectAll();
  for (auto it = session.targets.rbegin(); it != session.targets.rend(); ++it) {
    // A target taken off the page meanwhile (the dialog then ended) is no longer selectable.
    if (GObj* o = GObjOfHandle(*it); o && o->next != kGObjUnlinked) SelectGObj(o);
  }
}

void RemovePreview(TransformSession* session) {
  if (!session->previewBuilt) return;
  // Cleared before the undo work, so a further call finds nothing left to remove.
  session->previewBuilt = false;
  CurrentSketchScope current(session->sketch);
  if (session->preview.first) {
    // The preview's entries go back on top of the user's done steps and are undone and discarded there; the
    // user's undone steps wait aside meanwhile.
    const UndoEntriesAside undone = SetUndoEntriesAside(UndoDepth());
    // With the undone steps aside, this is the number of the user's done steps, and the loop below
    // stops there. With five such steps and one preview entry it undoes from 6 down to 5. The
    // break keeps an entry that cannot be undone from looping forever.
    const uint32_t depth = UndoDepth();
    PutUndoEntriesBack(session->preview);
    session->preview = {};
    while (UndoDepth() > depth) {
      if (ApplyUndoEntry(1) != kResultOk) break;
    }
    // The entries just undone now stand on the redo side. They are dropped before the user's own
    // undone steps return, so that Redo cannot bring the preview images back.
    DiscardRedoSide(session->sketch);
    PutUndoEntriesBack(undone);
  }
  Reselect(*session);
}

// Removes the old preview before any test, so a call with previewOn at 0 simply clears it.
// Whatever stops the new build, be it values that are not valid, no fitting method or a missing
// mark, leaves the sketch without a preview and shows no alert.
void RefreshPreview(TransformSession* session, TransformationParameters* record) {
  RemovePreview(session);
  const TransformRecordFields fields = TransformFieldsOf(*record);
  if (!fields.previewOn || !fields.valuesValid) return;
  const std::optional<ConstraintIndex> constraint = TransformConstraintCode(*record);
  if (!constraint) return;
  TransformSpec spec;
  spec.constraint = *constraint;
  spec.kind = session->kind;
  if (!BuildTransformSpec(&spec, *record, true)) return;
  CurrentSketchScope current(session->sketch);
  // The images are of the command's targets, whatever the main window selected meanwhile.
  Reselect(*session);
  // Marks the border in the log: everything recorded above this depth belongs to the preview.
  const uint32_t depth = UndoDepth();
  // Recording the preview would discard the user's undone steps: they wait aside.
  const UndoEntriesAside undone = SetUndoEntriesAside(depth);
  session->previewBuilt = ConstructTransformedImages(spec, true);
  // The preview's entries must leave the log before the user's undone steps come back, or the two
  // would be mixed above the same depth.
  session->preview = SetUndoEntriesAside(depth);
  PutUndoEntriesBack(undone);
}

void PreviewChanged(void* owner, TransformationParameters* record) {
  RefreshPreview(static_cast<TransformSession*>(owner), record);
}

// The pick filter: what a click in the sketch would give the dialog, with its prompt.
int32_t PickPrompt(const TransformSession& session, GObj* object) {
  const Sketch* sketch = session.sketch;
  const GenusIndex g = object->genus;
  auto markedIn = [&](int slot) { return Marked(sketch, slot) && sketch->markSlots[slot].object == object; };
  const bool point = GenusIsA(g, Genus::kPoint);
  // A result of 0 refuses the object. An object already in the slot that the click would fill is
  // refused, as marking it again would change nothing.
  switch (session.kind) {
    case 0:
      if (point) {
        if (markedIn(kVectorEnd) || OnlySelected(sketch, object)) return 0;
        return kPromptVectorPoint;
      }
      // A measurement that fills only one of the two distance slots is still accepted, because
      // TakePick alternates between them and this click may fill the other.
      if (GenusIsA(g, Genus::kDistanceMeasurement))
        return markedIn(kFirstDistance) && markedIn(kSecondDistance) ? 0 : kPromptDistance;
      if (GenusIsA(g, Genus::kAngleMeasurement) || GenusIsA(g, Genus::kAngleMarker))
        return markedIn(kAngleMeasurement) || markedIn(kAngleMarker) ? 0 : kPromptPolarAngle;
      return 0;
    case 1:
      if (point) return markedIn(kCentre) ? 0 : kPromptCentre;
      if (GenusIsA(g, Genus::kAngleMeasurement) || GenusIsA(g, Genus::kAngleMarker))
        return markedIn(kAngleMeasurement) || markedIn(kAngleMarker) ? 0 : kPromptRotationAngle;
      return 0;
    default:
      if (point) return markedIn(kCentre) ? 0 : kPromptDilationCentre;
      if (GenusIsA(g, Genus::kSegment)) return markedIn(kRatioSecondStraight) ? 0 : kPromptSegmentRatio;
      if (GenusIsA(g, Genus::kMeasurement)) return markedIn(kRatioMeasurement) ? 0 : kPromptRatioMeasurement;
      return 0;
  }
}

// Accepts exactly the objects that have a prompt, so the status line and the outcome of a click
// rest on the same test.
int AcceptPick(GObj* object, int32_t, void* context) {
  const int32_t prompt = PickPrompt(*static_cast<TransformSession*>(context), object);
  if (prompt) ScheduleStatusPrompt(prompt);
  return prompt ? 1 : 0;
}

int TakePick(GObj* target, GObj*, int32_t, void* context, void*) {
  auto* session = static_cast<TransformSession*>(context);
  Sketch* sketch = session->sketch;
  TransformationParameters* record = &sketch->transformParams;
  // Read before any marking, so its method flags go stale once MarkForTransform reports a change.
  // Only the three notes that this function keeps itself are carried over from it at the end.
  TransformRecordFields fields = TransformFieldsOf(*record);
  const GenusIndex g = target->genus;
  const bool point = GenusIsA(g, Genus::kPoint);
  const bool angle = GenusIsA(g, Genus::kAngleMeasurement);
  const bool marker = GenusIsA(g, Genus::kAngleMarker);
  // The preview goes first: its images are no pick and marking must not be undone with them.
  RemovePreview(session);
  switch (session->kind) {
    case 0:
      if (point) {
        // Vectors are chained: the old end becomes the new start. With a vector from A to B
        // marked, picking C gives the vector from B to C. Without a marked end, or when the end
        // itself is picked, the marks stay as they are.
        GObj* end = Marked(sketch, kVectorEnd) ? sketch->markSlots[kVectorEnd].object : nullptr;
        if (end && end != target) {
          MarkForTransform(kVectorStart, end, nullptr, 1);
          MarkForTransform(kVectorEnd, target, nullptr, 1);
        }
      } else if (GenusIsA(g, Genus::kDistanceMeasurement)) {
        // The toggle sends successive picks to the two slots in turn: at 0 the pick becomes the
        // first distance, and the next one the second.
        MarkForTransform(fields.distanceToggle ? kSecondDistance : kFirstDistance, target, nullptr, 1);
        fields.distanceToggle = !fields.distanceToggle;
      } else if (angle) {
        MarkForTransform(kAngleMeasurement, target, nullptr, 1);
      } else if (marker) {
        MarkForTransform(kAngleMarker, target, nullptr, 1);
      }
      break;
    case 1:
      if (point) {
        MarkForTransform(kCentre, target, nullptr, 1);
      } else if (angle) {
        MarkForTransform(kAngleMeasurement, target, nullptr, 1);
        fields.angleIsMeasurement = 1;
      } else if (marker) {
        MarkForTransform(kAngleMarker, target, nullptr, 1);
      }
      break;
    default:
      if (point) {
        MarkForTransform(kCentre, target, nullptr, 1);
      } else if (GenusIsA(g, Genus::kSegment)) {
        if (Marked(sketch, kRatioFirstStraight)) {
          // The newest segment comes first and the previous first moves to second place. With S1
          // first and S2 second, picking S3 leaves S3 first and S1 second. Picking the first
          // segment again changes nothing, so it cannot fill both places.
          GObj* previous = sketch->markSlots[kRatioFirstStraight].object;
          if (previous != target) {
            MarkForTransform(kRatioSecondStraight, previous, nullptr, 1);
            MarkForTransform(kRatioFirstStraight, target, nullptr, 1);
          }
        } else {
          MarkForTransform(kRatioFirstStraight, target, nullptr, 1);
        }
      } else {
        MarkForTransform(kRatioMeasurement, target, nullptr, 1);
        fields.ratioIsMeasurement = 1;
      }
      break;
  }
  // Marking reported the methods it changed into the record; the picked-measurement notes come on top.
  TransformRecordFields now = TransformFieldsOf(*record);
  now.distanceToggle = fields.distanceToggle;
  now.angleIsMeasurement = fields.angleIsMeasurement;
  now.ratioIsMeasurement = fields.ratioIsMeasurement;
  SetTransformFields(record, now);
  RefreshPreview(session, record);
  return 1;
}

int EndPicking(GObj*, GObj* target, int32_t, void*) {
  if (!target) ScheduleStatusRefresh(nullptr);
  return 0;
}

// --- the command ---

ResultCode RunTransformDialog(Sketch* sketch, int kind) {
  // The dialog works on the sketch's own record, and no copy is kept here to restore after a
  // cancel.
  TransformationParameters* record = &sketch->transformParams;
  TransformSession session;
  session.sketch = sketch;
  session.kind = kind;
  for (GObj* o : SelectedNewestFirst(sketch)) session.targets.push_back(o->handle);
  TransformRecordFields fields = TransformFieldsOf(*record);
  // TransformConstraintCode reads the kind from the record, not from the session, so it has to be
  // stored before the first preview.
  fields.kind = kind;
  SetTransformFields(record, fields);
  // A translation needs no centre. The other two kinds stop here without a reference, before units
  // are converted or picking begins, so there is nothing to put back.
  if (kind != 0 && !FindTransformReference(kind)) return kResultFailed;
  // The centre cannot be rotated or dilated about itself: said before the dialog asks for anything.
  if (kind != 0 && Marked(sketch, kCentre) && OnlySelected(sketch, sketch->markSlots[kCentre].object)) {
    ShowAlert(kAlertCentreOnly, 0);
    return kResultCancelled;
  }
  // The dialog names the objects it transforms and the marked ones, which may hand out labels: they go with
  // the images' step, and back when nothing is made.
  LabelChangeRecorder labels;
  session.labels = &labels;
  // From here to the matching call near the end the record holds the dialog's units.
  // BuildTransformSpec reads angles and distances as entered values, so both the preview and the
  // final build must happen between the two calls.
  ConvertTransformUnits(record, 1, kind);
  fields = TransformFieldsOf(*record);
  fields.previewOn = 1;
  // The record's own values are valid until the dialog reads a number it cannot take.
  fields.valuesValid = 1;
  SetTransformFields(record, fields);
  RefreshPreview(&session, record);
  OpenSessions().push_back(&session);
  BeginDropTargetSession(AcceptPick, TakePick, EndPicking, nullptr, &session);
  const auto callback = reinterpret_cast<void*>(&PreviewChanged);
  // The help table has three entries; kind stays within 0 to 2 because TransformCommand handles
  // parameter 3 without a dialog.
  const bool ok = Host().RunDialogByKind(&session, callback, kind, record, kHelpTopics[kind]);
  // The dialog's loop ran the program's events, which leave another sketch current (or none).
  CurrentSketchScope current(sketch);
  // Once the session is out of this list, a pause that began while the dialog was open skips it.
  std::erase(OpenSessions(), &session);
  CancelDropTargetSession();
  ScheduleStatusRefresh(nullptr);
  fields = TransformFieldsOf(*record);
  // With the preview switched off, the refresh below only removes the images and selects the
  // targets again. This has to come before the final build, which works on the selection and
  // records its own undo step.
  fields.previewOn = 0;
  SetTransformFields(record, fields);
  RefreshPreview(&session, record);
  bool made = false;
  if (ok) {
    // The method is worked out anew, since picks and entries made during the dialog may have
    // changed the flags and marks behind it.
    if (const std::optional<ConstraintIndex> constraint = TransformConstraintCode(*record)) {
      TransformSpec spec;
      spec.constraint = *constraint;
      spec.kind = kind;
      made = BuildTransformSpec(&spec, *record, false) && ConstructTransformedImages(spec, false);
    }
  }
  ConvertTransformUnits(record, 0, kind);
  if (made && labels.MadeStep()) {
    labels.AddToLastUndoEntry();
  } else if (!made) {
    labels.GiveBack();
  }
  return made ? kResultOk : kResultCancelled;
}

}  // namespace

struct TransformPreviewPause::Held {
  TransformSession* session;
  bool previewBuilt;
  // The labels the command hands out are its own, not the dialog's.
  std::unique_ptr<LabelChangeRecorder> labels;
  // The labels the dialog handed out, given back for a save.
  std::vector<uint8_t> dialogLabels;
};

// Brings each open session's sketch to the state it would have without the dialog: no preview and
// the record in page units. The destructor reverses this, so the pause must enclose the whole
// command or save it is meant for.
TransformPreviewPause::TransformPreviewPause(bool forSaving) {
  for (TransformSession* session : OpenSessions()) {
    // Noted first, because RemovePreview clears the flag and the destructor needs to know whether
    // a preview has to be rebuilt.
    const bool built = session->previewBuilt;
    RemovePreview(session);
    CurrentSketchScope current(session->sketch);
    // The record holds the page's units again meanwhile, as the document stores it.
    ConvertTransformUnits(&session->sketch->transformParams, 0, session->kind);
    std::vector<uint8_t> dialogLabels;
    if (forSaving && session->labels) dialogLabels = session->labels->GiveBackForNow();
    held_.push_back({session, built, std::make_unique<LabelChangeRecorder>(), std::move(dialogLabels)});
  }
}

TransformPreviewPause::~TransformPreviewPause() {
  for (Held& held : held_) {
    TransformSession* session = held.session;
    // A dialog that ended meanwhile has its session no more.
    if (std::find(OpenSessions().begin(), OpenSessions().end(), session) == OpenSessions().end()) continue;
    CurrentSketchScope current(session->sketch);
    // Comes before the preview is rebuilt, because BuildTransformSpec expects the record in the
    // dialog's units.
    ConvertTransformUnits(&session->sketch->transformParams, 1, session->kind);
    if (session->labels) {
      session->labels->TakeIn(*held.labels);
      session->labels->PutBackForNow(held.dialogLabels);
    }
    if (!held.previewBuilt) continue;
    // The preview is of the command's targets; the selection stays what the command left.
    std::vector<GObjHandle> selected;
    // RefreshPreview selects the command's targets, so the present selection is noted here and
    // afterwards selected again from oldest to newest, which restores its order.
    for (GObj* o : SelectedNewestFirst(session->sketch)) selected.push_back(o->handle);
    RefreshPreview(session, &session->sketch->transformParams);
    DeselectAll();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
      if (GObj* o = GObjOfHandle(*it); o && o->next != kGObjUnlinked) SelectGObj(o);
    }
  }
}

// Returns a copy: a change reaches the record only through SetTransformFields, and a copy held
// across a marking call can be out of date.
TransformRecordFields TransformFieldsOf(const TransformationParameters& record) {
  TransformRecordFields fields;
  std::memcpy(&fields, record.other, sizeof fields);
  return fields;
}

void SetTransformFields(TransformationParameters* record, const TransformRecordFields& fields) {
  std::memcpy(record->other, &fields, sizeof fields);
}

// Keeps the record's methods in step with the marks, whichever command set them, by way of the
// service operation installed at the end. It writes to the current sketch's record, even while a
// dialog is open on it, so callers that mark must read the fields again afterwards.
void SetTransformMethodForMark(int code, int marked) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  TransformRecordFields f = TransformFieldsOf(sketch->transformParams);
  // Any nonzero argument becomes 1, so the flags hold only 0 or 1.
  const int32_t on = marked ? 1 : 0;
  switch (code) {
    case 0:
      // Marking a vector selects the vector method, and unmarking it falls back to the polar one,
      // which is what TransformConstraintCode takes for 0.
      f.translateMethod = on ? 2 : 0;
      f.translateCompanion = on ? 2 : 1;
      break;
    case 3:
    case 10:
    case 11:
      // One angle mark serves both dialogs, so the polar translation and the rotation switch
      // together.
      f.polarAngleMarked = f.rotationAngleMarked = on;
      break;
    case 12:
    case 13:
    case 16:
      f.ratioMarked = on;
      break;
    case 20:
      f.firstDistanceMarked = on;
      break;
    case 21:
      f.secondDistanceMarked = on;
      break;
    default:
      return;
  }
  SetTransformFields(&sketch->transformParams, f);
}

// The flags in the record decide between a stored and a marked value, and the slots then decide
// which sort of mark it is. A flag that is off gives the stored method even if a slot is still
// marked.
std::optional<ConstraintIndex> TransformConstraintCode(const TransformationParameters& record) {
  const Sketch* sketch = CurrentSketch();
  if (!sketch) return std::nullopt;
  const TransformRecordFields f = TransformFieldsOf(record);
  switch (f.kind) {
    case 0: {
      if (f.translateMethod == 2) return Method::kTranslateByVector;
      if (f.translateMethod == 1) {
        // Each axis chooses on its own between a marked distance and a stored one: with only the
        // second distance marked, x comes from the record and y from the measurement.
        if (f.firstDistanceMarked && f.secondDistanceMarked) return Method::kTranslateByDistances;
        if (f.firstDistanceMarked) return Method::kTranslateByDistanceXAndStoredY;
        if (f.secondDistanceMarked) return Method::kTranslateByStoredXAndDistanceY;
        return Method::kTranslateByStoredOffsets;
      }
      // In the polar method the first distance slot supplies the length; the second one plays no
      // part.
      const bool distance = f.firstDistanceMarked;
      if (!f.polarAngleMarked)
        return distance ? Method::kTranslateByDistanceAtStoredAngle : Method::kTranslateByStoredPolar;
      if (Marked(sketch, kAngleMeasurement))
        return distance ? Method::kTranslateByDistanceAtAngle : Method::kTranslateByStoredDistanceAtAngle;
      if (Marked(sketch, kAngleMarker))
        return distance ? Method::kTranslateByDistanceAtMarker : Method::kTranslateByStoredDistanceAtMarker;
      // The point angle is the fallback and its slots are not tested here; a missing point is
      // caught by the parent count in BuildTransformSpec.
      return distance ? Method::kTranslateByDistanceAtPointAngle : Method::kTranslateByStoredDistanceAtPointAngle;
    }
    case 1:
      if (!f.rotationAngleMarked) return Method::kRotateByStoredAngle;
      if (Marked(sketch, kAngleMeasurement)) return Method::kRotateByAngle;
      if (Marked(sketch, kAngleFirstPoint)) return Method::kRotateByPointAngle;
      if (Marked(sketch, kAngleMarker)) return Method::kRotateByMarker;
      // The flag says an angle is marked but no slot holds one, so there is no method; the preview
      // then stays away and the command ends as cancelled.
      return std::nullopt;
    case 2:
      if (!f.ratioMarked) return Method::kDilateByStoredRatio;
      if (Marked(sketch, kRatioMeasurement) && sketch->markSlots[kRatioMeasurement].object)
        return Method::kDilateByValue;
      if (Marked(sketch, kRatioByStraights)) return Method::kDilateBySegmentRatio;
      if (Marked(sketch, kRatioByPoints)) return Method::kDilateByPointRatio;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Needs spec's constraint and kind set, the right sketch current and the record in the dialog's
// units. Parents are pushed in a fixed order with the centre or mirror first, which FixedImage
// relies on. On false the spec may be partly filled and must not be used. With quiet set, no alert
// appears.
bool BuildTransformSpec(TransformSpec* spec, const TransformationParameters& record, bool quiet) {
  Sketch* sketch = CurrentSketch();
  const ConstraintRecord* method = FindConstraint(spec->constraint);
  // A constraint whose TransformKind lies outside the table has no row to describe its inputs.
  if (!sketch || !method || method->TransformKind >= kTransformRowCount) return false;
  const TransformDescriptor& row = TransformDescriptorTable[method->TransformKind];
  const uint32_t needs = row.inputs;
  spec->parents.clear();
  spec->data.clear();
  Collect c{spec, quiet};
  if (needs & kInputCentre) {
    // Refused because the image of a centre is the centre itself and nothing would be made. A
    // quiet build skips the test and leaves the matter to FixedImage.
    if (!quiet && Marked(sketch, kCentre) && OnlySelected(sketch, sketch->markSlots[kCentre].object)) {
      ShowAlert(kAlertCentreOnly, 0);
      return false;
    }
    c.Push(kCentre, kAlertNoCentre);
  }
  if (needs & kInputMirror) {
    if (!quiet && Marked(sketch, kMirror) && OnlySelected(sketch, sketch->markSlots[kMirror].object)) {
      ShowAlert(kAlertMirrorOnly, 0);
      return false;
    }
    c.Push(kMirror, kAlertNoMirrorObject);
  }
  if (needs & kInputMeasuredAngle) c.Push(kAngleMeasurement, kAlertUndefinedAngle);
  if (needs & kInputMarkerAngle) c.Push(kAngleMarker, kAlertUndefinedAngle);
  if (needs & kInputPointAngle) {
    // Stops at the first missing point, so the positions are compared only when all three slots
    // hold an object.
    const bool all = c.Push(kAngleFirstPoint, kAlertUndefinedAngle) && c.Push(kAngleVertex, kAlertUndefinedAngle) &&
                     c.Push(kAngleLastPoint, kAlertUndefinedAngle);
    if (all && PositionsCoincide(sketch->markSlots[kAngleFirstPoint].object, sketch->markSlots[kAngleVertex].object))
      c.Note(kAlertUndefinedAngle);
  }
  if (needs & kInputMeasuredRatio) c.Push(kRatioMeasurement, kAlertUndefinedRatio);
  if (needs & kInputPointRatio) {
    const bool all = c.Push(kRatioFirstPoint, kAlertUndefinedRatio) &&
                     c.Push(kRatioSecondPoint, kAlertUndefinedRatio) && c.Push(kRatioThirdPoint, kAlertUndefinedRatio);
    if (all &&
        PositionsCoincide(sketch->markSlots[kRatioFirstPoint].object, sketch->markSlots[kRatioSecondPoint].object))
      c.Note(kAlertUndefinedRatio);
  }
  if (needs & kInputStraightRatio) {
    c.Push(kRatioFirstStraight, kAlertUndefinedRatio);
    c.Push(kRatioSecondStraight, kAlertUndefinedRatio);
  }
  if (needs & kInputDistanceX) c.Push(kFirstDistance, kAlertUndefinedDistance);
  if (needs & kInputDistanceY) c.Push(kSecondDistance, kAlertUndefinedDistance);
  if (needs & kInputVector) {
    c.Push(kVectorStart, kAlertUndefinedVector);
    c.Push(kVectorEnd, kAlertUndefinedVector);
  }
  // A missing mark leaves the construction without its parent: it cannot be built at all.
  if (spec->parents.size() + 1 != row.parentCount) return false;

  const int angleUnit = AngleUnitInForce();
  const int distanceUnit = DistanceUnitInForce();
  if (needs & kInputStoredAngle) {
    // Rotation and polar translation keep separate angles, in places 1 and 0. Zero is refused for
    // a rotation only; a translation at angle 0 is an ordinary direction.
    const double entered = record.angle[spec->kind == 1 ? 1 : 0];
    if (spec->kind == 1 && entered == 0) {
      if (!quiet) ShowAlert(kAlertZeroAngle, 0);
      return false;
    }
    const double radians = angleUnit == 0 ? entered : entered * kRadiansPerDegree;
    // The order is minus sine, cosine, the angle as entered, then its unit. An entry of 90 degrees
    // gives -1, a cosine of practically 0, 90 and the unit. The entered number is kept beside the
    // derived ones with the unit it was typed in.
    AppendDouble(&spec->data, -std::sin(radians));
    AppendDouble(&spec->data, std::cos(radians));
    AppendDouble(&spec->data, entered);
    AppendUnit(&spec->data, angleUnit);
  }
  if (needs & kInputStoredRatio) {
    // Both parts must be nonzero: 1 and 2 give 0.5, while a zero second part would divide by zero
    // and is reported as infinite. If both are zero, the zero ratio is reported.
    if (record.ratio[0] == 0 || record.ratio[1] == 0) {
      if (!quiet) ShowAlert(record.ratio[0] == 0 ? kAlertZeroRatio : kAlertInfiniteRatio, 0);
      return false;
    }
    AppendDouble(&spec->data, record.ratio[0] / record.ratio[1]);
  }
  // X goes in before Y when both are needed. Each adds its length in pixels, the number as entered
  // and the unit: an entry of 2 in a unit of 50 pixels adds 100, 2 and the unit.
  for (uint32_t bit : {uint32_t{kInputStoredX}, uint32_t{kInputStoredY}}) {
    if (!(needs & bit)) continue;
    const double value = record.distance[bit == kInputStoredX ? 0 : 1];
    AppendDouble(&spec->data, value * DistanceUnitSize(distanceUnit));
    AppendDouble(&spec->data, value);
    AppendUnit(&spec->data, distanceUnit);
  }
  // Asked last, so the user is not questioned about an undefined mark when the build would fail
  // anyway. Accepting goes on with the undefined parent; a quiet build goes on without asking.
  if (c.code && !quiet && !AskAlert(c.code, 0, 0)) return false;
  return true;
}

namespace {

struct ImagePlan {
  const TransformSpec* spec;
  std::vector<GObj*> targets;
  bool preview;
  // Holds only objects newly created by the batch, not fixed images or equal objects that already
  // existed.
  std::vector<GObj*> made;
};

// The object itself stands for its image: the vector's start translated by its own vector is the vector's
// end, and a centre or mirror is its own image.
GObj* FixedImage(const TransformSpec& spec, GObj* target) {
  const Sketch* sketch = CurrentSketch();
  if (spec.constraint == Method::kTranslateByVector && Marked(sketch, kVectorStart) &&
      sketch->markSlots[kVectorStart].object == target)
    return sketch->markSlots[kVectorEnd].object;
  // The two range tests depend on the numeric order of the Method codes; a code added or moved
  // within them changes which methods keep their first parent in place.
  const uint32_t c = ToU32(spec.constraint);
  const bool aboutCentre = (c >= ToU32(Method::kRotateByStoredAngle) && c <= ToU32(Method::kRotateByAngle)) ||
                           (c >= ToU32(Method::kDilateByStoredRatio) && c <= ToU32(Method::kReflect));
  if (aboutCentre && !spec.parents.empty() && spec.parents.front() == target) return target;
  return nullptr;
}

// Makes the image for one index of the batch, where index 0 is the newest selected object. A null
// result reports that no image could be made.
GObj* MakeImage(int index, void* context, uint16_t* status) {
  auto* plan = static_cast<ImagePlan*>(context);
  GObj* target = plan->targets[static_cast<size_t>(index)];
  if (GObj* fixed = FixedImage(*plan->spec, target)) {
    *status = kReusedEqual;
    return fixed;
  }
  ListOffset parents = 0, data = 0;
  // The target comes first, then the spec's parents in their order; this is the extra parent
  // counted in BuildTransformSpec.
  bool listed = ListHeapAppend(&parents, target->handle);
  for (GObj* parent : plan->spec->parents) listed = listed && ListHeapAppend(&parents, parent->handle);
  for (uint32_t word : plan->spec->data) listed = listed && ListHeapAppend(&data, word);
  // A failed append may leave either list partly filled. Both are freed here because no object has
  // been made from them.
  if (!listed) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    return nullptr;
  }
  GObj* image = NewGObj(kShown, plan->spec->constraint, parents, nullptr, data, 1, 0, status);
  // An equal object that was already there is left out, or a preview would dim it and a final
  // build could relabel it.
  if (image && *status == kCreatedNew) plan->made.push_back(image);
  return image;
}

}  // namespace

// Works on whatever is selected in the current sketch, so callers restore the selection first. It
// returns false for an empty selection or a failed batch, and goes on to the new images only after
// the batch has succeeded.
bool ConstructTransformedImages(const TransformSpec& spec, bool preview) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return false;
  ImagePlan plan{&spec, SelectedNewestFirst(sketch), preview, {}};
  if (plan.targets.empty()) return false;
  if (!CreateGObjBatch(1, 0, static_cast<uint16_t>(plan.targets.size()), MakeImage, RollbackCreatedObject, &plan,
                       kUndoGenusFromSelection))
    return false;
  for (GObj* image : plan.made) {
    if (preview) {
      image->hotFlags |= kHotFlagDimmed;
      InvalidateObject(image);
    } else if (image->classIndex == ObjClass::kPoint) {
      RelabelShownPoint(image);
    }
  }
  return true;
}

// The record keeps radians and pixels; the dialog shows the units in force. With a unit of 50
// pixels, 100 becomes 2 and later 100 again. Nothing in the record tells which form it is in, so
// calls must alternate: converting to the dialog twice would turn 100 into 0.04. Angle unit 0
// leaves angles as they are.
void ConvertTransformUnits(TransformationParameters* record, int toDialog, int) {
  const int angleUnit = AngleUnitInForce();
  const double size = DistanceUnitSize(DistanceUnitInForce());
  if (angleUnit != 0) {
    const double factor = toDialog ? kDegreesPerRadian : kRadiansPerDegree;
    for (double& a : record->angle) a *= factor;
  }
  for (double& d : record->distance) d = toDialog ? d / size : d * size;
}

// Parameters 0 to 2 open the dialog for translation, rotation and dilation, and 3 reflects at
// once. If dropping markers and texts leaves nothing selected, no image is made and the result is
// a cancelled command.
ResultCode TransformCommand(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || parameter > 3) return kResultFailed;
  // Markers and texts are not transformed.
  for (GObj* o : SelectedNewestFirst(sketch)) {
    if (GenusIsA(o->genus, Genus::kMarker) || GenusIsA(o->genus, Genus::kText)) DeselectGObj(o);
  }
  if (parameter == 3) {
    // The mirror is the only input of a reflection, so it needs neither dialog nor unit
    // conversion; the record is passed along but none of its stored values are used.
    if (!IsMarkSet(kMirror)) {
      ShowAlert(kAlertNoMirror, 0);
      return kResultCancelled;
    }
    TransformSpec spec;
    spec.constraint = Method::kReflect;
    spec.kind = 3;
    return BuildTransformSpec(&spec, sketch->transformParams, false) && ConstructTransformedImages(spec, false)
               ? kResultOk
               : kResultCancelled;
  }
  return RunTransformDialog(sketch, static_cast<int>(parameter));
}

struct TransformCommandsScope::Saved {
  CommandActionRegistrar action{CommandActionIndex::kTransform, TransformCommand};
  InteractionServiceOpsInstaller marks{MarkOps()};

  static InteractionServiceOps MarkOps() {
    // Starts from the operations already installed and replaces one of them, so the others keep
    // working.
    InteractionServiceOps ops = InstalledInteractionServiceOps();
    ops.SetObjectMarkFlag = SetTransformMethodForMark;
    return ops;
  }
};

TransformCommandsScope::TransformCommandsScope() : saved_(std::make_unique<Saved>()) {}
// Defined here because Saved is complete only in this file, and destroying the pointer to it needs
// the whole type.
TransformCommandsScope::~TransformCommandsScope() = default;
