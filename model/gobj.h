#pragma once
// One sketch object. The common part below is read and written everywhere in the engine; the geometry of the
// object's class follows it (GObjClass::ObjectSize covers both). Kind-specific behaviour goes through three
// small numbers: the class (GObjClassTable), the construction method (ConstraintTable) and the genus
// (GenusTable).
#include <cstddef>
#include <cstdint>

#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj_handle.h"
#include "model/rect16.h"

// The label text record, laid out by the label code: text, text length, label tree, caption state and the
// label-shown flag, then words of its own.
struct LabelTextRecord {
  alignas(8) uint8_t raw[48];
};

// Value of the link fields while an object is in no list or ring (all bits set).
inline GObj* const kGObjUnlinked = reinterpret_cast<GObj*>(~uintptr_t{0});
// Layer order key of an object not yet placed in the ordered layer.
constexpr int32_t kLayerOrderUnassigned = -999999;

// Hidden states.
constexpr int32_t kShown = 0;
constexpr int32_t kHiddenByUser = 1;
constexpr int32_t kHiddenByConstruction = 4;

// Bit of GObj::styleFlags: the area may fade to zero opacity, and a polygon interior draws its outline.
constexpr uint32_t kStyleFlagZeroOpacityFloor = 0x1;

// Bits of GObj::hotFlags.
enum HotFlag : uint8_t {
  kHotFlagHot = 0x01,                 // the highlighted object under the pointer
  kHotFlagInverted = 0x02,            // a button's pressed and raised looks swapped
  kHotFlagDimmed = 0x04,              // shown as a preview
  kHotFlagFading = 0x08,              // a timed fade of a caption
  kHotFlagLabelDragged = 0x10,        // the object's label is being dragged
  kHotFlagPickOnlyWhenMarked = 0x20,  // picked only while the object carries flag mark 30
  kHotFlagFramed = 0x40,              // a button drawn with its selection frame
  kHotFlagTracing = 0x80,             // being drawn into a trace layer
};

// Bits of GObj::markBits: the object sits in at least one transformation mark slot; bits 0 to 5 are the
// flag marks 25 to 30 (model/transform_marks.h).
constexpr uint32_t kMarkBitInSlot = 0x8000;
constexpr uint32_t kFlagMarkBits = 0x3F;

struct GObj {
  int32_t traced;
  GenusIndex genus;
  int32_t layerOrderKey;
  float fillOpacity;
  int32_t lineWeight;
  int32_t lineStyle;
  int32_t pointStyle;
  uint32_t styleFlags;  // kStyleFlagZeroOpacityFloor; other bits belong to the style code
  uint32_t colour;      // RGB in the low 24 bits, red lowest; the high byte is carried
  LabelTextRecord label;
  uint16_t textStyle[11];  // word 1 the text size, words 7..9 a colour as channel + 1
  int16_t labelOffsetX, labelOffsetY;
  int16_t labelWidth, labelHeight;  // a negative width: not measured yet
  int16_t labelLeft, labelTop;      // the label's top-left corner relative to the bounds' top-left corner
  uint8_t hotFlags;                 // HotFlag bits
  uint32_t traversalScratch;
  GObj* previous;
  GObj* nextSelected;  // kGObjUnlinked when not selected, null at the end of the selection
  GObj* ringPrevious;
  GObj* ringNext;
  GObj* motionChainLink;
  void* attachedCaches;  // derived-data cache entries that name this object
  void* listeners;       // records told when the object is destroyed or re-linked
  Rect16 visibleBounds;  // the finite part of an unbounded object
  uint32_t data;         // list-heap list (offset; 0 none) of the construction's 32-bit data words
  uint32_t markBits;     // kMarkBitInSlot and the flag marks
  int32_t provisional;
  int32_t selectable;
  int32_t sharesData;
  int32_t motionState;

  // What a recompute pass reads and writes for every object it reaches comes last, right before the class
  // part. Objects start on a cache line (foundation/object_blocks.h), and the common part is packed (the two
  // small fields above sit in the padding after the label's 16-bit words), so that these fields and a class
  // part of up to 32 bytes lie in two lines of each object (checked below).
  GObj* chainLink;  // scratch link of temporary chains
  Rect16 bounds;
  ConstraintIndex constraintIndex;
  uint32_t classIndex;  // row of the class table, 0..19
  int32_t hiddenState;
  int32_t defined;
  int32_t pendingGroup;  // -1 normally
  int32_t toolIndex;     // position among a tool sketch's objects; -1 elsewhere (any other value: not recomputed)
  uint32_t changeStamp;
  uint32_t parents;  // list-heap lists (offsets; 0 none) of object handles
  uint32_t children;
  GObjHandle handle;  // the object's own handle, by which lists name it
  GObj* next;
  uint32_t visitMark;
  // Increases along the sketch's object list while the sketch's listOrderStale is clear (model/object_list.h):
  // sorting objects by it puts them in list order without walking the list.
  uint32_t listOrder;
};
static_assert(sizeof(GObj) - offsetof(GObj, chainLink) <= 72, "the fields a recompute reads stay together");
static_assert(offsetof(GObj, chainLink) % 64 + (sizeof(GObj) - offsetof(GObj, chainLink)) + 32 <= 128,
              "the fields a recompute reads and a 32-byte class part share two cache lines");

// The class's own part, right after the common part.
inline void* ClassPartOf(GObj* object) { return reinterpret_cast<unsigned char*>(object) + sizeof(GObj); }
inline const void* ClassPartOf(const GObj* object) {
  return reinterpret_cast<const unsigned char*>(object) + sizeof(GObj);
}

// Drawing layer 0..11 of the object.
uint32_t DrawLayerOf(const GObj* object);
// 1 when the object is in the ordered drawing layer (layer 1).
int IsOrderedLayerObject(const GObj* object);
int IsCurveObject(const GObj* object);
// Sets the fill opacity within its floor and 1.0; 1 (and the object invalidated) when it changed.
int SetFillOpacity(GObj* object, float opacity);
float MinimumFillOpacity(const GObj* object);
float StoredFillOpacity(const GObj* object);
// The class number for 0..19, 21 for anything larger.
uint32_t ClassCodeOf(uint32_t classIndex);
// Text objects and text attached to a point.
int IsTextOnPointConstraint(ConstraintIndex constraint);
// The next font size up (direction > 0) or down in the list of offered sizes.
int StepFontSize(int size, int direction);
// The number of snapshots an object of a snapshot kind and genus may keep.
int SnapshotBudget(uint32_t snapshotKind, GenusIndex genus);
// 1 when the object's class keeps snapshots in the given mode.
int HasSnapshotKind(const GObj* object, int mode);
// Reverses a chain built through the chain link.
void ReverseChain(GObj** head);
// 1 for the objects the selection counts as geometric.
int IsGeometricObject(const GObj* object);

// 1 when the object is defined and its hidden state is 0: only such objects are drawn and hit.
inline int IsShownObject(const GObj* object) { return object->defined && object->hiddenState == kShown ? 1 : 0; }
// 1 when a child keeps the object visible: a table always does; a text object (or an iterated image of a
// text attached to a point) does when it is shown or, in turn, has such a child.
int HasVisibleChildren(const GObj* object);
// 1 when the object is not drawn now, with *mode 1 when it is hidden and nothing shown needs it (its text is
// rebuilt when it is shown again) and 0 when all drawing is suppressed; 0 when it is drawn normally.
int QueryHiddenDrawing(const GObj* object, int* mode);

// Re-lays out an object's text presentation; one handler per text kind (0..8), installed by the text code.
using TextKindHandlerOp = void (*)(GObj* object);
constexpr uint32_t kTextKindCount = 9;
// Installs the handler of a text kind (null removes it); the handler it replaced.
TextKindHandlerOp RegisterTextKindHandler(uint32_t textKind, TextKindHandlerOp handler);
// The installed handler of a text kind (null for none).
TextKindHandlerOp TextKindHandlerOf(uint32_t textKind);
// Runs the handler of the object's text kind unless the object belongs to a pending group; with invalidate
// set, the object's bounds (text kinds other than 0) and its label (text kinds 0 and 5) are invalidated
// before and after.
void RefreshObjectPresentation(int invalidate, GObj* object);
