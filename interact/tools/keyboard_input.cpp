/*
 * Turns key presses and typed characters into actions on the active sketch: nudging, stacking and
 * deleting what is selected, walking it in tab order, or stepping its parameters, plots, tables
 * and iterations. HandleKeyCommand takes key codes and TypeCharacter takes characters; both give a
 * caption being edited precedence, except for Escape. Nudging and stacking outlast the key press:
 * each keeps its state in one global run, takes its first step at once and leaves the rest to an
 * idle task, until its End function finishes the drag or commits the undo entry. A stack still
 * running uses up the next key or character, which just completes it.
 */
#include "interact/tools/keyboard_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/census_services.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/arrow_tool.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/toolbox.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/traversal.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "platform/time_stamp.h"
#include "text/typed_letters.h"

namespace {

// The command kinds whose enabled state lets Backspace and Delete delete.
constexpr int kDeleteKind = 31;
constexpr int kClearKind = 113;

// The wait after each of the first kRepeatPauses steps of a nudge; later steps wait for the sketch
// tick alone.
constexpr int32_t kRepeatDelayMs = 300;
// How often a nudge looks for the tick that moved the objects and for the keys held.
constexpr int32_t kNudgeTurnMs = 5;
constexpr int kRepeatPauses = 2;
constexpr int kStackSteps = 10;
// Spread over kStackSteps this gives an idle interval of 500 / 10 = 50 ms.
constexpr int32_t kStackMilliseconds = 500;
constexpr int kStackGap = 2;
// A column whose first gap is this large or larger does not count as stacked, so it is closed up
// instead of widened.
constexpr int kWidenLimit = 200;
// Stays inside the 16-bit range of rectangle coordinates, so a clamped value can be narrowed
// without wrapping.
constexpr int kCoordinateLimit = 30000;
// The traversal rules of a method whose object moves independently of its first parent.
constexpr uint32_t kRuleMovesFreely = 5;
constexpr uint32_t kRuleMovesFreelyToo = 7;
// The rule code sits in the low five bits; the bits above are masked off before the comparison.
constexpr uint32_t kRuleCodeMask = 0x1f;

// The answers of 0 mean "nothing done", so a key that depends on one of these services is reported
// as not handled.
constexpr KeyboardLinkOps kNeutralKeyboardLinks = {
    .EditorEditsValue = [](Sketch*) { return 0; },
    .RouteEditorKey = [](Sketch*, int, int) {},
    .InsertEditorCharacter = [](Sketch*, char16_t) {},
    .EditSelectedText = [] { return 0; },
    .PressButtonByKey = [](char16_t) { return 0; },
    .AdjustSelectedIterations = [](int, int) { return 0; },
    .NudgeSelectedParameters = [](int) { return 0; },
    .ScalePlotSamples = [](GObj*, double) { return 0; },
    .ChangeTableRows = [](GObj*, int) { return 0; },
};
constinit OperationRecord<KeyboardLinkOps> gKeyboardLinks{kNeutralKeyboardLinks};
const OperationRecordListing kKeyboardLinksListed{gKeyboardLinks};

// The last object of the selection list has a null nextSelected and is still selected;
// kGObjUnlinked marks an object that is not on the list.
bool IsSelected(const GObj* object) { return object->nextSelected != kGObjUnlinked; }

// A null sketch gives false; HandleKeyCommand relies on this when no sketch is active.
bool CaptionBeingEdited(const Sketch* sketch) {
  return sketch && (CensusTextServices().CaptionEditState(sketch) & kCaptionBeingEdited);
}

void ForgetLastPoint() { MutableInteraction().lastPoint = kNoPoint; }

// --- nudging ---

// The nudge in progress: one drag, stepped once per sketch tick while arrow keys are held.
struct NudgeRun {
  IdleTask task;
  Sketch* sketch;
  int dx, dy;
  int x, y;  // the drag position
  // Counted from the latest key press, not from the start of the drag; it decides whether the next
  // wait is a pause.
  int steps;
  TimeStamp pauseEnd;
  bool pausing;
  uint32_t tickAtStep;  // the sketch's tick counter when the position was last set
  bool running;
};
// The idle task is registered by its address inside this object, so the run may be reset only
// while its task is not registered.
NudgeRun gNudge{};

// Sketch y grows downwards, so Up is -1. A single key code moves along one axis; diagonals can
// come only from the polled keys in NudgeTask.
void SetNudgeDirection(int code) {
  gNudge.dx = code == KeyCode::kLeft ? -1 : code == KeyCode::kRight ? 1 : 0;
  gNudge.dy = code == KeyCode::kUp ? -1 : code == KeyCode::kDown ? 1 : 0;
}

// Moves the drag position, not the objects: those follow on a later sketch tick, which NudgeTask
// recognises by the counter stored here.
void NudgeStep() {
  gNudge.x += gNudge.dx;
  gNudge.y += gNudge.dy;
  MotionServices().SetDragPosition(PackPoint(static_cast<int16_t>(gNudge.x), static_cast<int16_t>(gNudge.y)), 0);
  gNudge.tickAtStep = gNudge.sketch->tick.tickCounter;
  ++gNudge.steps;
  // With two pauses, steps 1 and 2 are each followed by a 300 ms wait; step 3 makes the count 3
  // and the run goes on at tick speed.
  gNudge.pausing = gNudge.steps <= kRepeatPauses;
  if (gNudge.pausing) {
    GetTimeStamp(&gNudge.pauseEnd);
    AddMilliseconds(&gNudge.pauseEnd, kRepeatDelayMs);
  }
  RenderServices().FlushSketchViews(0);
}

// Does nothing when no nudge runs. The flag is cleared first, so a call arriving while the drag is
// being ended returns at once.
void EndNudge() {
  if (!gNudge.running) return;
  gNudge.running = false;
  if (gNudge.task.active) RemoveIdleTask(&gNudge.task);
  // The drag belongs to the sketch it began on, which may no longer be the active one.
  CurrentSketchScope scope(gNudge.sketch);
  MotionServices().EndDrag();
  RenderServices().FlushSketchViews(0);
  gNudge.sketch = nullptr;
}

// Returns 1 while the nudge goes on and 0 once it is over. A nonzero flag or a change of active
// sketch ends it.
int NudgeTask(IdleTask*, int flag) {
  if (!gNudge.running) return 0;
  if (flag || gNudge.sketch != ActiveSketch()) {
    EndNudge();
    return 0;
  }
  CurrentSketchScope scope(gNudge.sketch);
  // The keys are not polled before the pause is over, so a tap shorter than 300 ms moves the
  // selection by a single step.
  if (gNudge.pausing && !TimeStampReached(gNudge.pauseEnd)) return 1;
  // The tick has not yet moved the objects to the last position.
  if (gNudge.sketch->tick.tickCounter == gNudge.tickAtStep) return 1;
  int horizontal = 0, vertical = 0;
  if (!Host().PollArrowKeys(&horizontal, &vertical)) {
    EndNudge();
    return 0;
  }
  // The keys held now replace the direction of the first press, so a run can turn without a new
  // key press.
  gNudge.dx = horizontal;
  gNudge.dy = vertical;
  NudgeStep();
  return 1;
}

// --- stacking ---

struct StackRun {
  IdleTask task;
  Sketch* sketch;
  std::vector<GObj*> objects;  // oldest selected first; the first is the anchor
  // Top-left corners of the objects' bounds, index for index with objects; target uses the same
  // layout.
  std::vector<Point16> start;
  std::vector<Point16> target;
  int steps;
  int step;
  // Open from the start of the run until EndStack commits it.
  UndoEntry* entry;
  bool running;
};
StackRun gStack{};

// Rounds and clamps before narrowing: 12.6 becomes 13 and 40000 becomes 30000.
int16_t ClampedCoordinate(double v) {
  const double r = std::round(v);
  return static_cast<int16_t>(std::clamp(r, double(-kCoordinateLimit), double(kCoordinateLimit)));
}

// The callback given to MapGeometry: context is a pair of doubles (dx, dy), and values holds count
// points as x, y pairs.
void TranslateBy(const void* context, double* values, int count) {
  const auto* d = static_cast<const double*>(context);
  for (int i = 0; i < count; ++i) {
    values[2 * i] += d[0];
    values[2 * i + 1] += d[1];
  }
}

// Moves every object after the anchor k/n of the way from its start to its target.
void StackStep() {
  const double t = double(gStack.step) / gStack.steps;
  for (size_t i = 1; i < gStack.objects.size(); ++i) {
    GObj* o = gStack.objects[i];
    const MapGeometryOp map = GObjClassOf(o->classIndex).MapGeometry;
    // An object whose class has no MapGeometry stays where it is.
    if (!map) continue;
    // With start 100, target 40 and step 3 of 10, t is 0.3 and x becomes 40 * 0.3 + 100 * 0.7 =
    // 82.
    const int16_t x = ClampedCoordinate(gStack.target[i].x * t + gStack.start[i].x * (1 - t));
    const int16_t y = ClampedCoordinate(gStack.target[i].y * t + gStack.start[i].y * (1 - t));
    // The shift is taken from where the object lies now, not from the previous step, so rounding
    // does not add up over the steps.
    const double d[2] = {double(x - o->bounds.left), double(y - o->bounds.top)};
    // Invalidated before and after the move, so that both the area left and the area entered are
    // redrawn.
    InvalidateObject(o);
    map(o, o, d, TranslateBy);
    ++o->changeStamp;
    InvalidateObject(o);
  }
  RenderServices().FlushSketchViews(0);
}

// Brings the objects to their targets even when steps are still due, then commits the undo entry.
// Does nothing when no stack runs, so callers need not check.
void EndStack() {
  if (!gStack.running) return;
  gStack.running = false;
  if (gStack.task.active) RemoveIdleTask(&gStack.task);
  CurrentSketchScope scope(gStack.sketch);
  if (gStack.step < gStack.steps) {
    // Setting step to steps makes t exactly 1, which puts the objects straight on their targets.
    gStack.step = gStack.steps;
    StackStep();
  }
  // One entry covers the whole animation, however many steps it took.
  CommitUndoEntry(gStack.entry, 0);
  gStack.entry = nullptr;
  gStack.sketch = nullptr;
  gStack.objects.clear();
}

// A nonzero flag completes the stack at once; otherwise a call takes at most one step.
int StackTask(IdleTask*, int flag) {
  if (!gStack.running) return 0;
  if (flag) {
    EndStack();
    return 0;
  }
  {
    CurrentSketchScope scope(gStack.sketch);
    // Input waiting (a click, a key, Escape) brings the stack to its end at once.
    if (gStack.step < gStack.steps && !Host().CheckUserInterrupt(7)) {
      ++gStack.step;
      StackStep();
    }
    if (gStack.running && gStack.step < gStack.steps) return 1;
  }
  EndStack();
  return 0;
}

// Accepts captions, measurements, calculations and buttons that are free or whose method lets them
// move by themselves; an object with an unknown constraint is refused.
bool Stackable(const GObj* o) {
  const uint32_t c = o->classIndex;
  if (c != ObjClass::kCaption && c != ObjClass::kMeasurement && c != ObjClass::kCalculation && c != ObjClass::kButton)
    return false;
  if (o->constraintIndex == Method::kFree) return true;
  const ConstraintRecord* method = FindConstraint(o->constraintIndex);
  if (!method) return false;
  const uint32_t rule = TraversalRule(*method, 0, 0) & kRuleCodeMask;
  return rule == kRuleMovesFreely || rule == kRuleMovesFreelyToo;
}

// The undo entry of a stack: the objects, their geometry before the move and the selection, in the form of
// a drag's entry. Null when memory is short.
UndoEntry* OpenStackUndo(const std::vector<GObj*>& objects) {
  // The sizes are gathered before the entry is made, because its payload has a fixed length. An
  // object that cannot be measured counts as 0 bytes and writes no geometry.
  std::vector<uint32_t> sizes;
  uint64_t geometry = 0;
  for (GObj* o : objects) {
    uint32_t size = 0;
    if (!MeasureGeometry(o, &size)) size = 0;
    sizes.push_back(size);
    geometry += size;
  }
  // Two lists of 4-byte handles plus the geometry: three objects of 40 bytes each need 4 * 3 * 2 +
  // 120 = 144 bytes.
  const uint64_t payload = 4 * uint64_t{objects.size()} * 2 + geometry;
  if (payload >= 0xFFFFFF) return nullptr;
  uint8_t* cursor = nullptr;
  // The Edit menu names the step "Align" and the stacked texts.
  const UndoLabel label = {kUndoAlign, kUndoGenusFromSelection, 0, nullptr};
  // The 3 is the number of records written below; it has to change together with them.
  UndoEntry* entry = NewUndoEntry(label, 3, static_cast<uint32_t>(payload), &cursor);
  if (!entry) return nullptr;
  auto put32 = [&cursor](uint32_t v) {
    std::memcpy(cursor, &v, 4);
    cursor += 4;
  };
  WriteUndoRecordHeader(kUndoAnimate, static_cast<uint32_t>(4 * objects.size()), &cursor);
  for (GObj* o : objects) put32(o->handle);
  WriteUndoRecordHeader(kUndoGeometryBlock, static_cast<uint32_t>(geometry), &cursor);
  for (size_t i = 0; i < objects.size(); ++i) {
    // The cursor advances by the measured size even when the transfer fails, so the record after
    // it still starts where the header's length says; the bytes are then zero.
    if (sizes[i] && !TransferGeometry(objects[i], cursor, sizes[i], true)) std::memset(cursor, 0, sizes[i]);
    cursor += sizes[i];
  }
  WriteUndoRecordHeader(kUndoAddSelection, static_cast<uint32_t>(4 * objects.size()), &cursor);
  for (GObj* o : objects) put32(o->handle);
  return entry;
}

// --- tab order ---

struct TabGroup {
  GenusIndex genera[3];  // ended by Genus::kNone
  const CandidateOps* ops;
};

int64_t Square(int64_t v) { return v * v; }

int64_t DistanceScore(const GObj* previous, const GObj* object, int);
// At equal distance the later candidate replaces the best so far, so the one further on in the
// sketch's object list wins.
int DistanceTieBreak(const GObj*, const GObj*, const GObj*, int) { return 1; }
int64_t ReadingScore(const GObj* previous, const GObj* object, int);
// At equal scores the object further left wins, then the higher one; with both equal the later
// candidate wins.
int ReadingTieBreak(const GObj*, const GObj* object, const GObj* best, int) {
  if (object->bounds.left != best->bounds.left) return object->bounds.left < best->bounds.left;
  return object->bounds.top <= best->bounds.top;
}
int TabFilter(const GObj* object, int group);

constexpr CandidateOps kDistanceOps = {TabFilter, DistanceScore, DistanceTieBreak};
constexpr CandidateOps kReadingOps = {TabFilter, ReadingScore, ReadingTieBreak};

// Group numbers are positions in this table plus one. The order matters: an object belongs to the
// first group that matches, and Tab with nothing selected searches the groups from the top.
const TabGroup kTabGroups[] = {
    {{Genus::kPoint, Genus::kNone, Genus::kNone}, &kDistanceOps},
    {{Genus::kText, Genus::kActionButton, Genus::kNone}, &kReadingOps},
    {{Genus::kStraight, Genus::kNone, Genus::kNone}, &kDistanceOps},
    {{Genus::kCurve, Genus::kNone, Genus::kNone}, &kDistanceOps},
    {{Genus::kPicture, Genus::kTransformedPicture, Genus::kNone}, &kReadingOps},
    {{Genus::kPolygon, Genus::kNone, Genus::kNone}, &kDistanceOps},
    {{Genus::kObject, Genus::kNone, Genus::kNone}, &kDistanceOps},
};
constexpr int kTabGroupCount = static_cast<int>(std::size(kTabGroups));

// The group is 1-based; 0, which GroupOf uses for "none", must not be passed here.
bool InGroup(const GObj* object, int group) {
  const GenusIndex genus = EffectiveGenus(object);
  for (GenusIndex g : kTabGroups[group - 1].genera) {
    if (g == Genus::kNone) break;
    if (GenusIsA(genus, g)) return true;
  }
  return false;
}

// The first group (1..7) whose genera the object belongs to; 0 for none.
int GroupOf(const GObj* object) {
  for (int g = 1; g <= kTabGroupCount; ++g) {
    if (InGroup(object, g)) return g;
  }
  return 0;
}

Rect16 WindowOfCurrentSketch() {
  const Sketch* sketch = CurrentSketch();
  return sketch ? sketch->windowRect : kEmptyRect16;
}

// Tab candidates are objects linked into the sketch, shown, not selected and touching the window.
// Membership is tested with GroupOf, not InGroup, so an object that fits several groups is offered
// in its first one alone.
int TabFilter(const GObj* object, int group) {
  if (!object || object->previous == kGObjUnlinked || !IsShownObject(object) || IsSelected(object)) return 0;
  const Rect16 window = WindowOfCurrentSketch();
  // The bounds are widened by the largest stroke extent, so an object whose bounds lie just
  // outside the window can still pass this first test.
  const int margin = RenderServices().LargestStrokeExtent();
  const Rect16 grown = {
      static_cast<int16_t>(object->bounds.left - margin), static_cast<int16_t>(object->bounds.top - margin),
      static_cast<int16_t>(object->bounds.right + margin), static_cast<int16_t>(object->bounds.bottom + margin)};
  if (!RectsOverlap(grown, window)) return 0;
  // The class's own test follows the cheap one on bounds; a class without such a test is accepted
  // on its bounds.
  if (IntersectsRectOp test = GObjClassOf(object->classIndex).IntersectsRect; test && !test(&window, object)) {
    return 0;
  }
  return GroupOf(object) == group ? 1 : 0;
}

int64_t DistanceScore(const GObj* previous, const GObj* object, int) {
  // Without a previous object the distance is measured from the centre of the window. For x from
  // 10 to 30 against 0 to 10 the sum is 10 + 30 - 0 - 10 = 30, twice the 15 between the centres.
  const Rect16 from = previous ? previous->bounds : WindowOfCurrentSketch();
  const Rect16& b = object->bounds;
  // Twice the centres: the comparison is the same.
  return Square(int64_t{b.left} + b.right - from.left - from.right) +
         Square(int64_t{b.top} + b.bottom - from.top - from.bottom);
}

int64_t ReadingScore(const GObj* previous, const GObj* object, int) {
  const Rect16& c = object->bounds;
  if (!previous) {
    const Rect16 window = WindowOfCurrentSketch();
    // The first object in reading order is the one nearest the window's top-left corner, across
    // and down added together.
    return int64_t{c.top} - window.top + c.left - window.left;
  }
  const Rect16& p = previous->bounds;
  // An object wholly to the right is measured from the previous one's right edge, any other from
  // its left edge; likewise downwards. With the previous at (0, 0, 50, 20), a corner at (60, 0)
  // and one at (0, 30) both score 10, and the tie-break takes the second, which is further left.
  const int x = p.right < c.left ? p.right : p.left;
  const int y = p.bottom < c.top ? p.bottom : p.top;
  return std::max(std::abs(int64_t{c.left} - x), std::abs(int64_t{c.top} - y));
}

void SelectAndShow(GObj* object) {
  SelectGObj(object);
  InvalidateObject(object);
}

void DeselectAndShow(GObj* object) {
  // The area is invalidated while the object still counts as selected, the reverse of the order in
  // SelectAndShow.
  InvalidateObject(object);
  DeselectGObj(object);
}

// --- typed characters ---

bool TypeStep(char16_t character) {
  // The caller must have made a sketch current; TypeCharacter does so with its scope.
  Sketch* sketch = CurrentSketch();
  const bool up = character == u'+';
  bool applied = false;
  bool parameters = false;
  bool iterations = false;
  const KeyboardLinkOps& links = KeyboardLinks();
  // Plots and tables are stepped one by one here. Parameters and iterations are just noted,
  // because their services take the whole selection in one call and would otherwise run once per
  // object.
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
    const GenusIndex genus = EffectiveGenus(o);
    if (GenusIsA(genus, Genus::kParameter) || GenusIsA(genus, Genus::kDistanceParameter) ||
        GenusIsA(genus, Genus::kAngleParameter)) {
      parameters = true;
    } else if (o->classIndex == ObjClass::kPlot) {
      // The factors nearly cancel: a plus followed by a minus gives 1.33 * 0.75 = 0.9975 of the
      // former value.
      if (links.ScalePlotSamples(o, up ? 1.33 : 0.75)) applied = true;
    } else if (o->classIndex == ObjClass::kIteratedImage || o->constraintIndex == Method::kIterationTable) {
      iterations = true;
    } else if (o->constraintIndex == Method::kTable) {
      if (links.ChangeTableRows(o, up ? 1 : -1)) {
        applied = true;
      } else {
        // A table that refuses the change beeps and does not by itself make the character count as
        // handled.
        CommandLinks().Beep();
      }
    }
  }
  if (parameters && links.NudgeSelectedParameters(up ? 1 : -1)) applied = true;
  if (iterations && links.AdjustSelectedIterations(0, up ? 1 : -1)) applied = true;
  return applied;
}

}  // namespace

const KeyboardLinkOps& KeyboardLinks() { return gKeyboardLinks.Active(); }
KeyboardLinkOps InstallKeyboardLinkOps(const KeyboardLinkOps& ops) { return gKeyboardLinks.Install(ops); }
const KeyboardLinkOps& InstalledKeyboardLinkOps() { return gKeyboardLinks.Given(); }

bool NudgeRunning() { return gNudge.running; }
bool StackingRunning() { return gStack.running; }

void FinishKeyboardRuns() {
  EndStack();
  EndNudge();
}

// True only when the pointer ends up idle. A hover or a construction with the button up is ended
// first; a press or drag in progress is left alone and makes the answer false.
bool EndInteractionForKey() {
  if (!ActiveSketch()) return false;
  if (CurrentInteractionState() == InteractionState::kTrackingHover) CancelTrackingCallback(nullptr);
  if (CurrentInteractionState() == InteractionState::kConstructionTracking && !CurrentInteraction().buttonDown) {
    MotionServices().StopActivity(kActivityToolAction);
  }
  // Asked a second time in case stopping the construction has left the pointer in hover tracking.
  if (CurrentInteractionState() == InteractionState::kTrackingHover) CancelTrackingCallback(nullptr);
  return CurrentInteractionState() == InteractionState::kIdle;
}

bool IsCommandKindEnabled(int kind) {
  // A pending refresh is carried out first, since the slot states read below could be out of date.
  if (DirtyCommandMask() && CommandRefreshPending()) FlushCommandRefresh();
  const int slot = FindSlotOfKind(kind);
  SlotState state{};
  if (slot == kNoSlot || !GetSlotState(slot, &state)) return false;
  return state.enabled && IsKindAllowedNow(kind);
}

bool NudgeSelection(int code) {
  if (gNudge.running) {
    // Every press counts one step and waits the repeat delay afresh; a held key repeats in the run itself.
    if (gNudge.sketch != ActiveSketch()) return true;
    // The drag already under way is kept; just its direction and its pauses start anew.
    CurrentSketchScope scope(gNudge.sketch);
    SetNudgeDirection(code);
    gNudge.steps = 0;
    NudgeStep();
    return true;
  }
  if (RestoreMemoryReserve()) return false;
  Sketch* sketch = ActiveSketch();
  if (!sketch || !sketch->selectionHead) return false;
  CurrentSketchScope scope(sketch);
  // The selection is passed on as a chain, and the traversal finds what must move with it. If the
  // traversal fails, an alert is shown and nothing has been changed.
  GObj* chain = SelectionToChain();
  TraversalEntry* entries = nullptr;
  TraversalPair* pairs = nullptr;
  if (!TraverseDependencies(0, chain, &entries, &pairs)) {
    ShowAlert(kAlertCannotDrag, 0);
    return false;
  }
  // A nudge is a translation of what is selected.
  const UndoLabel label = {kUndoTranslate, kUndoGenusFromSelection, 0, nullptr};
  // The drag starts at (0, 0), matching the zeroed x and y of a new run, so the position is the
  // total shift: three steps right give (3, 0).
  if (!MotionServices().BeginDrag(nullptr, nullptr, PackPoint(0, 0), entries, pairs, &label)) return false;
  ResetStatusPrompt(0);
  // The sketch tick moves the dragged objects and advances the counter NudgeTask waits on; without
  // it the run would stay at its first step.
  InstallSketchTick(sketch);
  gNudge = NudgeRun{};
  gNudge.sketch = sketch;
  SetNudgeDirection(code);
  gNudge.running = true;
  AddIdleTask(&gNudge.task, NudgeTask, 0);
  gNudge.task.interval = kNudgeTurnMs;
  NudgeStep();
  return true;
}

bool StackSelectedTexts() {
  if (gStack.running) return true;
  Sketch* sketch = ActiveSketch();
  if (!sketch) return false;
  CurrentSketchScope scope(sketch);
  std::vector<GObj*> objects;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
    if (Stackable(o)) objects.push_back(o);
  }
  // Selection order decides the column: after the reversal the first object is the anchor and the
  // others go below it in turn.
  std::reverse(objects.begin(), objects.end());
  if (objects.size() < 2) return false;

  const Rect16 anchor = objects[0]->bounds;
  const int gap = objects[1]->bounds.top - anchor.bottom;
  // The texts already form a column when their left edges agree and all gaps equal the first one,
  // which may also be negative.
  bool stacked = gap < kWidenLimit;
  for (size_t i = 1; i < objects.size() && stacked; ++i) {
    const Rect16& b = objects[i]->bounds;
    stacked = b.left == anchor.left && b.top - objects[i - 1]->bounds.bottom == gap;
  }
  // Stacking again widens the column by one. With an anchor bottom of 100 and texts at 102 to 120
  // and from 122 on, the gap of 2 becomes 3 and the new tops are 103 and 103 + 18 + 3 = 124. Texts
  // not yet in a column get a gap of 2.
  const int newGap = stacked ? gap + 1 : kStackGap;
  const int steps = stacked ? 1 : kStackSteps;

  // Must come before the first step, as it records the geometry the objects have now. When it
  // fails, neither selection nor objects have been touched.
  UndoEntry* entry = OpenStackUndo(objects);
  if (!entry) return false;

  DeselectAll();
  // Objects that cannot be stacked drop out of the selection. The rest are selected again from the
  // anchor on, so another press finds the same order.
  for (GObj* o : objects) SelectAndShow(o);

  gStack = StackRun{};
  gStack.sketch = sketch;
  gStack.objects = objects;
  gStack.steps = steps;
  gStack.entry = entry;
  gStack.start.resize(objects.size());
  gStack.target.resize(objects.size());
  int top = anchor.bottom + newGap;
  for (size_t i = 0; i < objects.size(); ++i) {
    const Rect16& b = objects[i]->bounds;
    gStack.start[i] = {b.left, b.top};
    if (i == 0) {
      gStack.target[i] = gStack.start[i];
      continue;
    }
    gStack.target[i] = {anchor.left, ClampedCoordinate(top)};
    // The running top uses the heights of the bounds and is not clamped itself; just the stored
    // target is.
    top += b.bottom - b.top + newGap;
  }
  gStack.running = true;
  gStack.step = 1;
  StackStep();
  // Widening takes one step, so it is finished here and needs no idle task.
  if (gStack.step >= gStack.steps) {
    EndStack();
    return true;
  }
  AddIdleTask(&gStack.task, StackTask, 0);
  gStack.task.interval = kStackMilliseconds / steps;
  // The first step has just been made, so the next is put off by a full interval.
  GetTimeStamp(&gStack.task.deadline);
  AddMilliseconds(&gStack.task.deadline, gStack.task.interval);
  return true;
}

// Mode 0 gives the best candidate measured from no predecessor. Mode 1 gives the one following
// *object in the order that starts there and goes on to the best remaining each time. Other modes
// link that whole order through chainLink and give its head. *object is null when there is no
// sketch or no candidate.
void PickBestCandidate(const CandidateOps& ops, int group, int mode, GObj** object) {
  Sketch* sketch = CurrentSketch();
  // The parameter is both input and output, so its value is saved before it is cleared.
  GObj* given = *object;
  *object = nullptr;
  if (!sketch) return;
  std::vector<GObj*> candidates;
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (ops.filter(o, group)) candidates.push_back(o);
  }
  if (candidates.empty()) return;
  // The best from none.
  size_t best = 0;
  int64_t bestScore = ops.score(nullptr, candidates[0], group);
  for (size_t i = 1; i < candidates.size(); ++i) {
    const int64_t s = ops.score(nullptr, candidates[i], group);
    if (s < bestScore || (s == bestScore && ops.tieBreak(nullptr, candidates[i], candidates[best], group))) {
      best = i;
      bestScore = s;
    }
  }
  if (mode == 0) {
    *object = candidates[best];
    return;
  }
  std::vector<bool> done(candidates.size(), false);
  done[best] = true;
  GObj* previous = candidates[best];
  GObj* head = previous;
  previous->chainLink = nullptr;
  for (size_t placed = 1; placed < candidates.size(); ++placed) {
    size_t chosen = candidates.size();
    int64_t chosenScore = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (done[i]) continue;
      const int64_t s = ops.score(previous, candidates[i], group);
      // An index equal to the number of candidates means none is chosen yet, so the first one left
      // is taken whatever its score.
      if (chosen == candidates.size() || s < chosenScore ||
          (s == chosenScore && ops.tieBreak(previous, candidates[i], candidates[chosen], group))) {
        chosen = i;
        chosenScore = s;
      }
    }
    done[chosen] = true;
    // When the given object is placed last, or is not a candidate, the loop runs out and the head
    // is returned. In the order A, B, C the successor of C is thus A, which makes Tab wrap round.
    if (mode == 1 && previous == given) {
      *object = candidates[chosen];
      return;
    }
    previous->chainLink = candidates[chosen];
    candidates[chosen]->chainLink = nullptr;
    previous = candidates[chosen];
  }
  *object = head;
}

// Returns true whenever there is a sketch, even if the selection does not change. With keep, the
// next object joins the selection instead of replacing it.
bool SelectNextInTabOrder(int keep) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return false;
  const uint32_t activities = MotionServices().ActivityWord();
  if (activities & kActivityToolAction) MotionServices().StopActivity(kActivityToolAction);
  if (activities & kActivityInkTracking) {
    InteractionServices().CancelTrackingCallback(nullptr);
    CommandLinks().FinishInkStroke();
    MotionServices().ClearActivityBits(kActivityInkTracking);
  }
  if (!sketch->selectionHead) {
    // With nothing selected, the first group that has a candidate in the window supplies the
    // object.
    for (int g = 1; g <= kTabGroupCount; ++g) {
      GObj* found = nullptr;
      PickBestCandidate(*kTabGroups[g - 1].ops, g, 0, &found);
      if (found) {
        SelectAndShow(found);
        break;
      }
    }
    RenderServices().FlushSketchViews(0);
    return true;
  }
  GObj* old = sketch->selectionHead;
  const int group = GroupOf(old);
  // Deselected before the search because TabFilter rejects selected objects, and the old one has
  // to be a candidate for its successor to be found.
  DeselectAndShow(old);
  // An object in no group, or one that is hidden or outside the window, is just dropped from the
  // selection; nothing takes its place on this press.
  if (!group || !kTabGroups[group - 1].ops->filter(old, group)) {
    RenderServices().FlushSketchViews(0);
    return true;
  }
  GObj* next = old;
  PickBestCandidate(*kTabGroups[group - 1].ops, group, 1, &next);
  if (next && next != old) {
    if (keep) {
      SelectAndShow(old);
    } else {
      for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) InvalidateObject(o);
      DeselectAll();
    }
    SelectAndShow(next);
  } else {
    // The object has no successor but itself, so its selection is put back.
    SelectAndShow(old);
  }
  RenderServices().FlushSketchViews(0);
  return true;
}

bool HandleKeyCommand(int modifiers, int code) {
  Sketch* front = ActiveSketch();
  CurrentSketchScope scope(front);
  const bool shift = modifiers & kKeyShift;
  bool handled = false;
  if (gStack.running) {
    // A key while texts are being stacked only brings them to their places.
    EndStack();
    ForgetLastPoint();
    return true;
  }
  // Tested before the caption editor, so Escape is not routed to the editor as a key.
  if (code == KeyCode::kEscape) {
    EscapeKeyCommand();
    handled = true;
  } else if (CaptionBeingEdited(front)) {
    KeyboardLinks().RouteEditorKey(front, code, shift ? 1 : 0);
    handled = true;
  } else {
    switch (code) {
      case KeyCode::kLeft:
      case KeyCode::kRight:
      case KeyCode::kUp:
      case KeyCode::kDown:
        // While a press or drag is in progress the arrow key is left unhandled.
        if (!EndInteractionForKey()) break;
        if (shift) {
          // The first argument tells the horizontal keys from the vertical ones, the second Right
          // and Down from Left and Up.
          handled = CycleToolboxButton(code == KeyCode::kLeft || code == KeyCode::kRight,
                                       code == KeyCode::kRight || code == KeyCode::kDown) != 0;
        } else {
          handled = NudgeSelection(code);
        }
        break;
      case KeyCode::kBackspace:
      case KeyCode::kDelete:
        if (EndInteractionForKey() && (IsCommandKindEnabled(kDeleteKind) || IsCommandKindEnabled(kClearKind))) {
          if (CommandAction action = CommandActionAt(CommandActionIndex::kDelete)) action(0);
          RenderServices().FlushSketchViews(0);
          handled = true;
        }
        break;
      case KeyCode::kEnter:
        // Enter alone does not end the interaction, as the test stops at the missing Shift.
        // Shift+Enter acts like Enter when the pointer cannot be made idle.
        if (!shift || !EndInteractionForKey()) {
          handled = KeyboardLinks().EditSelectedText() != 0;
          GObj* only = front ? front->selectionHead : nullptr;
          // When there was no text to edit, a button that is the sole selected object is pressed.
          if (!handled && only && !only->nextSelected && only->classIndex == ObjClass::kButton) {
            MotionServices().PerformButton(only, 0);
            handled = true;
          }
        } else {
          handled = StackSelectedTexts();
        }
        break;
      case KeyCode::kTab:
        handled = SelectNextInTabOrder(shift ? 1 : 0);
        break;
      case KeyCode::kHome:
        PageKeyCommand(3);
        handled = true;
        break;
      case KeyCode::kEnd:
        PageKeyCommand(2);
        handled = true;
        break;
      case KeyCode::kPageUp:
        PageKeyCommand(1);
        handled = true;
        break;
      case KeyCode::kPageDown:
        PageKeyCommand(0);
        handled = true;
        break;
      default:
        break;
    }
  }
  // Done whether or not the key was handled, unlike in TypeCharacter.
  ForgetLastPoint();
  return handled;
}

bool TypeCharacter(char16_t character) {
  Sketch* front = ActiveSketch();
  if (!front) return false;
  CurrentSketchScope scope(front);
  if (gStack.running) {
    EndStack();
    ForgetLastPoint();
    return true;
  }
  bool handled = false;
  const KeyboardLinkOps& links = KeyboardLinks();
  // The editor comes first, so characters such as plus or an exclamation mark are inserted as text
  // here instead of acting on the selection.
  if (CaptionBeingEdited(front)) {
    // Greek letters are substituted only while a value is being edited; in other captions the
    // character goes in as typed.
    if (links.EditorEditsValue(front)) SubstituteGreekLetter(&character);
    links.InsertEditorCharacter(front, character);
    handled = true;
  } else if (character == u'!') {
    handled = links.AdjustSelectedIterations(2, 0) != 0;
  } else if (character == u'+' || character == u'-') {
    handled = TypeStep(character);
  } else {
    // Any other character is offered to the sketch's buttons and stays unhandled when none takes
    // it.
    handled = links.PressButtonByKey(character) != 0;
  }
  if (handled) ForgetLastPoint();
  return handled;
}
