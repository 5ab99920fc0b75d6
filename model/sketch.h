#pragma once
// A sketch is one page of a document: its own list heap, its objects, selection, drawing-layer rings,
// dirty rectangle, mark slots, undo log, tick task and a copy of the document preferences.
//
// The engine always works on one current sketch: every list of every object is an offset into the current
// sketch's list heap, so the heap follows the current sketch (SetCurrentSketch swaps it). Every entry from
// the user interface selects its sketch first and restores the previous one afterwards. Separately, the
// active sketch is the front page of the document the user works in.
#include <cstdint>

#include "foundation/idle_tasks.h"
#include "foundation/list_heap.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/gobj_handle.h"
#include "model/rect16.h"
#include "platform/time_stamp.h"

struct GObj;
struct Sketch;
struct SketchDocument;
struct UndoEntry;

constexpr int kDrawLayerCount = 12;
constexpr int kMarkSlotCount = 25;
// The state of a mark slot that holds its object.
constexpr int32_t kMarkSlotMarked = 3;
constexpr int kFlagMarkCount = 6;

// The rectangle a new sketch starts dirty with, so that its first paint draws everything.
inline constexpr Rect16 kWholeSketchRect16 = {-32640, -32640, 32639, 32639};
// A packed point (x | y << 16) that names no place: 0x7FFF in both halves.
constexpr uint32_t kNoPastePosition = 0x7FFF7FFF;

// A transformation mark: the marked object and the slot's state (0 empty, 3 marked, 1 and 2 the object is
// out of the sketch for a while).
struct MarkSlot {
  GObj* object;
  int32_t state;
};

// The last-used parameters of the transformation commands.
struct TransformationParameters {
  double distance[2];
  double angle[2];
  double ratio[2];
  uint8_t other[288];
};
static_assert(sizeof(TransformationParameters) == 336);

// The sketch's periodic task; removed when the sketch's activity stops.
struct SketchTickRecord {
  IdleTask task;
  int32_t fadeCounter;  // ticks left until the next trace-fading step
  Sketch* sketch;
  TimeStamp lateStamp;
  uint32_t tickCounter;
};

// A given of a tool sketch: the object standing for what the user supplies and the most general genus it
// accepts.
struct ToolGiven {
  GObj* object;
  GenusIndex genus;
};

// A pending object of a custom-tool replay or an undo replay and the genus it counts as meanwhile.
struct PendingPair {
  GObj* object;
  GenusIndex genus;
};

// The automatic-label state of one label class: the next letter of its alphabet, the bracketed number
// appended to the letters (0: none yet) and the next numbered-label value.
struct LabelCounter {
  int32_t letterIndex;
  int32_t number;
  int32_t numberedCounter;
};
constexpr int kLabelClassCount = 21;
using LabelCounterTable = LabelCounter[kLabelClassCount];

// The label code's state in a sketch: the counters, and the guards of label propagation (the outer call's
// mark, the count of objects marked as having changed text) and the depth of nested label building.
struct SketchLabelState {
  LabelCounterTable counters;
  int32_t propagating;
  int32_t buildDepth;
  int32_t changedTextCount;
};

struct MotionRecord;

// The motion fields of a sketch (the motion engine owns them): the list of running motions, newest first, and
// the state of the motion-state pass that decides what a motion or drag step recomputes.
struct SketchMotionFields {
  MotionRecord* head;       // running motions, newest first, linked through their next field
  int32_t paused;           // the sketch's motions are paused as a whole
  int32_t stopNesting;      // walks of the list in progress: stops only mark records meanwhile
  int32_t pendingRemoval;   // a record was marked stopped and waits to be reaped
  uint32_t frameCounter;    // raised whenever a step moved or stopped something
  int32_t statesInvalid;    // the objects' motion states must be worked out again
  uint32_t structureStamp;  // the sketch's change counter when the states were last worked out
  GObj* recomputeChain;     // objects with a motion state, parent-first, linked through motionChainLink
  int32_t snapToGrid;       // the drag snaps dragged points to the grid
  uint32_t visitCounter;    // visit mark of the collection of motions that drive the selection
};

// How a page prints: at a percentage of its screen size (a percentage fitted to the page is kept whole),
// fitted to the page or not, and with which layout option (0 prints large plots whole, 1 keeps the page to
// the other content). The print preview edits them; they last as long as the page and are not written to
// documents.
struct SketchPrintSettings {
  double percent;  // 100 for a new page
  int32_t fitToPage;
  int32_t layoutOption;  // 1 for a new page
};

struct Sketch {
  uint32_t reserved0;
  Rect16 windowRect;  // the visible part of the page, kept by the view
  DocumentPreferences preferences;
  uint16_t pageId;
  uint32_t reserved1;
  GObj* firstObject;  // the object list, parents before children
  GObj* lastObject;
  GObj* selectionHead;
  GObj* ringHeads[kDrawLayerCount];
  uint32_t ringObjects;  // the objects in the rings, counted as they join and leave
  GObj* lastSelected[kDrawLayerCount];
  // Per ring, where its late points or straight objects began when last looked for (null: not known): an
  // early one joins before them without walking past them all. Checked before it is used.
  GObj* ringLateStart[kDrawLayerCount];
  Rect16 dirtyRect;
  Rect16 contentBounds;
  ListHeap* savedListHeap;  // this sketch's heap while another one is current
  MarkSlot markSlots[kMarkSlotCount];
  uint64_t flagMarkCounts[kFlagMarkCount];
  uint32_t reserved2;
  uint32_t changeCounter;      // raised by changes of the object list (its order too), parent links and the selection
  uint32_t generationCounter;  // visit mark of collectors; the object count after renumbering
  UndoEntry* undoPosition;
  UndoEntry* redoPosition;
  UndoEntry* savedPosition;
  int32_t hiddenCount;  // objects in the list whose hidden state is 1
  void* hostView;
  Rect16 traceRect;
  // Where the last paste into the page was placed (packed x | y << 16), kNoPastePosition for none.
  uint32_t lastPastePosition;
  TransformationParameters transformParams;
  // How the mark command fills the distance slots (0, 1 or 2); the transformation commands read and set it.
  int32_t distanceMarkMode;
  int32_t snapPoints;  // the Snap Points command is on: drags and new points snap to the marked grid
  SketchTickRecord tick;
  int32_t operationCode;  // 0 interactive; 5 custom-tool replay, 6 paste, 7 tool rebuild, others reading
  int32_t buttonsRunning;
  SketchDocument* document;
  void* hostDocument;  // the application's document object that shows this page
  char16_t* pageName;  // owned; null for none (a tool sketch's name)
  // A tool sketch's objects in construction order (each object's toolIndex is its position) and its givens,
  // the first objects; every array and the comment are owned. Empty in every other sketch.
  GObj** toolObjects;
  int32_t toolObjectCount;
  ToolGiven* toolGivens;
  int32_t givenCount;
  char16_t* toolComment;
  void* textEditor;
  PendingPair* pendingPairs;
  void* pendingArrays[2];
  int32_t pendingCount;
  int32_t pendingDefaults;  // while positive ActivePreferences answers the application defaults
  // Raised while a construction chain is moved and recomputed for a moment (and put back before the call
  // returns): texts that would only show that moment defer their refresh meanwhile.
  int32_t recomputeDepth;
  void* listeners;
  void* balloons;
  uint32_t customTransforms[2];
  Rect16 paintRect;
  SketchPrintSettings printSettings;
  SketchLabelState labels;
  SketchMotionFields motion;
  // Set when an object was linked where the list-order keys left no room: the keys are dealt again before
  // they are next read (EnsureListOrder).
  int32_t listOrderStale;
  // The objects the last dependents recompute went through, in its order, the object it started from and the
  // change counter it ended with: the next such recompute from that object starts loading each of them a few
  // objects ahead of need, and while the change counter still reads the same (no object joined, left or moved
  // in the list, no parent link changed) it goes through them without walking the children lists again. With
  // another change counter the order is only prefetched, never read: it may name objects that have gone since.
  GObj** recomputeOrder;
  uint32_t recomputeOrderCount;
  uint32_t recomputeOrderCapacity;
  GObjHandle recomputeOrderFrom;
  uint32_t recomputeOrderStamp;
};

// The engine-wide selections.
Sketch* CurrentSketch();
SketchDocument* CurrentDocument();
Sketch* ActiveSketch();
SketchDocument* ActiveDocument();
// 1 when the current sketch is the active sketch (and not none).
int CurrentIsActive();

// Makes a sketch (or none) current and swaps the list heap with it; the previous one goes to *previous.
void SetCurrentSketch(Sketch* sketch, Sketch** previous);

// Makes a sketch (or none) current for the scope's lifetime, then the sketch that was current before.
class CurrentSketchScope {
 public:
  explicit CurrentSketchScope(Sketch* sketch) { SetCurrentSketch(sketch, &previous_); }
  ~CurrentSketchScope() { SetCurrentSketch(previous_, nullptr); }
  CurrentSketchScope(const CurrentSketchScope&) = delete;
  CurrentSketchScope& operator=(const CurrentSketchScope&) = delete;

 private:
  Sketch* previous_ = nullptr;
};
// Makes the current sketch the active one.
void ActivateCurrentSketch();
// A new sketch of a document, not current and without a tick; null when memory is short.
Sketch* NewSketch(SketchDocument* document);
// Ends the sketch's activity, undo log and objects (last to first), then frees it.
void DestroySketch(Sketch* sketch);
// Stops everything running in a sketch.
void StopSketchActivity(Sketch* sketch);
// Copies the name (or none); 100 when the copy cannot be made (the page is left without a name), else 0.
int SetSketchName(const char16_t* name, Sketch* sketch);
// The genus an object counts as, which a pending-object table may override.
GenusIndex EffectiveGenus(const GObj* object);
// The preferences in force: null without a current sketch.
const DocumentPreferences* ActivePreferences();
// The document preferences in force: the current sketch's, the application's defaults without one.
const DocumentPreferences& PreferencesInForce();
// 1 when the current sketch has an object that is defined and shown.
int HasVisibleObjects();
