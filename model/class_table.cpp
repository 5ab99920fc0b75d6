/*
 * Keeps one row of constants and operations per object class, together with the small operations
 * that several classes share. The table fills itself on first use from the constants and the class
 * lists in MakeRow. RegisterGObjClass then lays further operations over a row by way of
 * MergeGObjClassOps, where a non-null operation wins over what the row held. GObjClassOf hands out
 * the live row by reference, so a later registration or replacement shows through references
 * already held. ReplaceGObjClassRow and the installer built on it swap a whole row instead of
 * merging, and the installer puts the earlier row back when it is destroyed.
 */
#include "model/class_table.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

// The constants of one class row; the operations start empty.
struct ClassConstants {
  uint32_t snapshotKind, drawLayer, textLike, unbounded, textKind;
  int32_t isCurve;  // 0 no, -1 yes, 1 asked per object
  uint32_t placement, imageClass, classFlags;
};

// By class (in ObjClass order): snapshot kind, layer, text-like, unbounded, text kind, is curve, placement, image
// class, class flags.
// clang-format off
constexpr ClassConstants kClassConstants[kGObjClassCount] = {
    {8, DrawLayer::kTexts, 1, 0, TextKind::kCaption, 0, 0, ObjClass::kCaption, kClassReferableInText},  // kCaption
    {0, DrawLayer::kPoints, 0, 0, TextKind::kGeometric, 0, 3, ObjClass::kPoint, kClassReferableInText},  // kPoint
    {1, DrawLayer::kPaths, 0, 1, TextKind::kGeometric, -1, 3, ObjClass::kStraight, kClassReferableInText},  // kStraight
    {2, DrawLayer::kPaths, 0, 0, TextKind::kGeometric, -1, 3, ObjClass::kCircle, kClassReferableInText},  // kCircle
    {3, DrawLayer::kOrdered, 0, 0, TextKind::kGeometric, -1, 3, ObjClass::kPolygon, kClassReferableInText},  // kPolygon
    {2, DrawLayer::kOrdered, 0, 0, TextKind::kGeometric, 0, 3, ObjClass::kCircleInterior,
     kClassReferableInText},  // kCircleInterior
    {5, DrawLayer::kDerived, 0, 1, TextKind::kGeometric, 1, 3, ObjClass::kPlot, kClassReferableInText},  // kPlot
    {10, DrawLayer::kTexts, 1, 0, TextKind::kValue, 0, 0, ObjClass::kMeasurement,
     kClassReferableInText},  // kMeasurement
    {10, DrawLayer::kCoordinateSystems, 0, 1, TextKind::kGeometric, 0, 3, ObjClass::kCoordinateSystem,
     kClassFixedStyle},  // kCoordinateSystem
    {10, DrawLayer::kAxes, 0, 1, TextKind::kAxis, -1, 3, ObjClass::kStraight,
     kClassFixedStyle | kClassReferableInText},  // kAxis
    {10, DrawLayer::kButtons, 1, 0, TextKind::kButton, 0, 1, ObjClass::kButton, kClassReferableInText},  // kButton
    {10, DrawLayer::kTexts, 1, 0, TextKind::kValue, 0, 0, ObjClass::kCalculation,
     kClassReferableInText},  // kCalculation
    {4, DrawLayer::kPaths, 0, 0, TextKind::kGeometric, -1, 3, ObjClass::kArc, kClassReferableInText},  // kArc
    {4, DrawLayer::kOrdered, 0, 0, TextKind::kGeometric, 0, 3, ObjClass::kArcInterior,
     kClassReferableInText},  // kArcInterior
    {10, DrawLayer::kIterationRules, 0, 0, TextKind::kNone, 0, 3, ObjClass::kIterationRule, 0},  // kIterationRule
    {10, DrawLayer::kDerived, 0, 1, TextKind::kNone, 0, 3, ObjClass::kIteratedImage, 0},  // kIteratedImage
    {6, DrawLayer::kOrdered, 0, 0, TextKind::kNone, 0, 1, ObjClass::kPicture, 0},  // kPicture
    {10, DrawLayer::kTables, 1, 0, TextKind::kTable, 0, 0, ObjClass::kTable, 0},  // kTable
    {10, DrawLayer::kAngleMarkers, 0, 0, TextKind::kGeometric, 0, 3, ObjClass::kAngleMarker,
     kClassStyleShapesGeometry},  // kAngleMarker
    {10, DrawLayer::kTickMarks, 0, 0, TextKind::kGeometric, 0, 3, ObjClass::kTickMark,
     kClassStyleShapesGeometry | kClassNoLiveReference},  // kTickMark
};
// clang-format on

bool In(uint32_t c, std::initializer_list<uint32_t> classes) {
  return std::find(classes.begin(), classes.end(), c) != classes.end();
}

// The layer of plots whose class has no layer operation of its own: that of the straight objects.
uint32_t PlotLayerWithoutKind(const GObj*) { return DrawLayer::kPaths; }

// Images of points draw one layer below the points themselves; other images in their first parent's layer.
uint32_t IteratedImageDrawLayer(const GObj* object) {
  const GObj* first = ParentObjectAt(object, 0);
  // An image without a first parent has no layer to inherit, so it falls back to the layer of the
  // iteration rules.
  if (!first) return DrawLayer::kIterationRules;
  uint32_t parentLayer = DrawLayerOf(first);
  return parentLayer == DrawLayer::kPoints ? DrawLayer::kPointImages : parentLayer;
}

// Builds the starting row of class c, which doubles as the index into kClassConstants, so the
// order there must match ObjClass. There is no range check; the ClassTable constructor passes
// valid indices only. A slot that no list below names stays null until a registration fills it.
GObjClass MakeRow(uint32_t c) {
  using namespace ObjClass;
  const ClassConstants& k = kClassConstants[c];
  GObjClass row{};
  row.ClassId = c;
  // A starting size only: a registration with a non-zero ObjectSize replaces it in the merge.
  row.ObjectSize = sizeof(GObj);
  row.SnapshotKind = k.snapshotKind;
  row.ImageClass = k.imageClass;
  row.DrawLayer = k.drawLayer;
  row.IsTextLike = k.textLike;
  row.IsUnbounded = k.unbounded;
  row.TextKind = k.textKind;
  // A constant of 1 means the answer differs per object, so the row starts at 0 with no predicate
  // and waits for a registration to supply one. Only kPlot does this; 0 and -1 are stored as they
  // are.
  row.IsCurve = {k.isCurve == 1 ? 0 : k.isCurve, nullptr};
  row.PlacementKind = k.placement;
  row.ClassFlags = k.classFlags;

  // The rows that share the common operations.
  bool boundsText = In(c, {kCaption, kMeasurement, kButton, kCalculation, kTable});
  // Captions are missing here although they share the other bounds operations below: their HitTest
  // stays empty until registered.
  if (In(c, {kMeasurement, kButton, kCalculation, kTable})) row.HitTest = PointInObjectBounds;
  if (c == kIterationRule) row.HitTest = AlwaysFalse;
  if (boundsText) {
    row.IntersectsRect = BoundsOverlapHitTest;
    row.MapGeometry = MapBoundsThroughTransform;
    row.FlattenGeometry = FlattenClassDataDefault;
  }
  if (c == kIterationRule) row.Draw = DoNothing;
  if (In(c, {kPoint, kStraight, kCircle, kAngleMarker, kTickMark})) row.MakeTwin = CloneGObjSharingData;
  // The three branches leave kPlot with a null slot, while every class outside the first list and
  // other than kPlot answers false.
  if (In(c, {kPoint, kStraight, kCircle, kPolygon, kCircleInterior, kAxis, kArc, kArcInterior, kAngleMarker}))
    row.LabelFollowsObject = AlwaysTrue;
  else if (c != kPlot)
    row.LabelFollowsObject = AlwaysFalse;
  // Plots, iterated images and angle markers fall through both branches and keep a null Opacity.
  if (In(c, {kPolygon, kCircleInterior, kArcInterior}))
    row.Opacity = LayerOpacity;
  else if (!In(c, {kPlot, kIteratedImage, kAngleMarker}))
    row.Opacity = DefaultOpacity;
  if (In(c, {kCaption, kMeasurement, kCoordinateSystem, kButton, kCalculation, kPicture, kTable, kTickMark}))
    row.LabelAnchor = LabelAnchorPoint;
  // These classes also anchor at the middle of their bounds, but through the variant that ignores
  // the requested position and answers 0. Classes in neither anchor list start without the
  // operation.
  if (In(c, {kPoint, kIterationRule, kIteratedImage})) row.LabelAnchor = DefaultLabelAnchor;
  if (In(c, {kStraight, kCircle, kAxis, kArc})) row.StyleCaps = StraightStyleFlags;
  if (In(c, {kPolygon, kCircleInterior, kArcInterior})) row.StyleCaps = AreaStyleFlags;
  if (c == kPoint) row.StyleCaps = PointStyleFlags;
  if (In(c, {kCircle, kArc})) row.DefaultStyleSlot = StyleSlotLines;
  if (In(c, {kPolygon, kCircleInterior, kArcInterior})) row.DefaultStyleSlot = StyleSlotAreas;
  if (c == kIterationRule) row.DefaultStyleSlot = StyleSlotNone;
  if (c == kPlot) row.ObjectDrawLayer = PlotLayerWithoutKind;
  if (c == kIteratedImage) row.ObjectDrawLayer = IteratedImageDrawLayer;
  return row;
}

struct ClassTable {
  GObjClass rows[kGObjClassCount];
  ClassTable() {
    for (uint32_t c = 0; c < static_cast<uint32_t>(kGObjClassCount); ++c) rows[c] = MakeRow(c);
  }
};

// The function-local static is built at the first call, so registrations made while other files
// initialise their statics find a complete table whatever the initialisation order.
ClassTable& Table() {
  static ClassTable table;
  return table;
}

// A null op leaves the slot alone, so a merge can add or override an operation but cannot clear
// one.
template <typename T>
void Take(T& slot, T op) {
  if (op) slot = op;
}

// Rounds to the nearest integer with halves going up (2.5 gives 3, -2.5 gives -2). The clamp comes
// first because converting a double outside the range of int16_t is undefined.
int16_t ToCoordinate(double v) {
  v = std::clamp(v, -30000.0, 30000.0);
  return static_cast<int16_t>(std::floor(v + 0.5));
}

// The sum is formed in int and saturates at the ends of the 16-bit range instead of wrapping:
// 32000 shifted by 1000 gives 32767.
int16_t Shifted(int16_t v, int offset) { return static_cast<int16_t>(std::clamp(v + offset, -0x8000, 0x7FFF)); }

}  // namespace

// An index past the table gives a shared row whose fields are all zero or null, so the reference
// is valid for any input, but callers must still test an operation before calling it.
const GObjClass& GObjClassOf(uint32_t classIndex) {
  static const GObjClass kNoClass{};
  return classIndex < static_cast<uint32_t>(kGObjClassCount) ? Table().rows[classIndex] : kNoClass;
}

// Every field of GObjClass is either a constant of the row or carried here. A field added to GObjClass must
// be added to this merge (or be a constant) and the size below updated; class_table_test checks that every
// field but the constants is carried.
static_assert(sizeof(GObjClass) == 432, "GObjClass changed: update MergeGObjClassOps");

// Starts from a copy of row, so the constants always come from row; a constant set in ops is
// ignored, apart from a non-zero ObjectSize.
GObjClass MergeGObjClassOps(const GObjClass& row, const GObjClass& ops) {
  GObjClass merged = row;
  if (ops.ObjectSize) merged.ObjectSize = ops.ObjectSize;
  Take(merged.Draw, ops.Draw);
  Take(merged.DrawSelected, ops.DrawSelected);
  Take(merged.DrawScaled, ops.DrawScaled);
  Take(merged.RemeasureText, ops.RemeasureText);
  Take(merged.HitTest, ops.HitTest);
  Take(merged.IntersectsRect, ops.IntersectsRect);
  Take(merged.InitData, ops.InitData);
  Take(merged.FreeData, ops.FreeData);
  Take(merged.FlattenGeometry, ops.FlattenGeometry);
  Take(merged.WriteExtraRecords, ops.WriteExtraRecords);
  Take(merged.MakeTwin, ops.MakeTwin);
  Take(merged.CopyState, ops.CopyState);
  Take(merged.MapGeometry, ops.MapGeometry);
  Take(merged.FlattenData, ops.FlattenData);
  Take(merged.LabelFollowsObject, ops.LabelFollowsObject);
  Take(merged.Opacity, ops.Opacity);
  Take(merged.StyleCaps, ops.StyleCaps);
  // Only the predicate is carried; the constant beside it stays the row's own.
  Take(merged.IsCurve.predicate, ops.IsCurve.predicate);
  Take(merged.GetTextRefInterface, ops.GetTextRefInterface);
  Take(merged.TextFormatInterface, ops.TextFormatInterface);
  Take(merged.DefaultStyleSlot, ops.DefaultStyleSlot);
  Take(merged.HoverHandler, ops.HoverHandler);
  Take(merged.LabelAnchor, ops.LabelAnchor);
  Take(merged.ObjectDrawLayer, ops.ObjectDrawLayer);
  Take(merged.AreaFlag, ops.AreaFlag);
  Take(merged.Position, ops.Position);
  Take(merged.PathDomain, ops.PathDomain);
  Take(merged.PathPoint, ops.PathPoint);
  Take(merged.PathDomainInRect, ops.PathDomainInRect);
  Take(merged.PathNearest, ops.PathNearest);
  Take(merged.PathRandomPoint, ops.PathRandomPoint);
  Take(merged.CountWords, ops.CountWords);
  Take(merged.MarkedAngle, ops.MarkedAngle);
  Take(merged.SampleCount, ops.SampleCount);
  Take(merged.CopiesCarryColours, ops.CopiesCarryColours);
  Take(merged.ObjectValue, ops.ObjectValue);
  Take(merged.Definition, ops.Definition);
  Take(merged.DefaultCaption, ops.DefaultCaption);
  Take(merged.SetShortcutKey, ops.SetShortcutKey);
  Take(merged.PlotForm, ops.PlotForm);
  Take(merged.EndHandleAt, ops.EndHandleAt);
  Take(merged.BeginEndHandleDrag, ops.BeginEndHandleDrag);
  Take(merged.ExchangeValue, ops.ExchangeValue);
  Take(merged.WhyUndefined, ops.WhyUndefined);
  Take(merged.ParameterRange, ops.ParameterRange);
  return merged;
}

// Registrations for one class add up: each may supply some of the operations, and for the same
// slot the last one wins. An index past the table is ignored.
void RegisterGObjClass(uint32_t classIndex, const GObjClass& ops) {
  if (classIndex >= static_cast<uint32_t>(kGObjClassCount)) return;
  GObjClass& row = Table().rows[classIndex];
  row = MergeGObjClassOps(row, ops);
}

// Copies the old row out before overwriting it. Null slots in the new row do replace operations
// here, unlike in a merge. An index past the table changes nothing and returns the empty row.
GObjClass ReplaceGObjClassRow(uint32_t classIndex, const GObjClass& row) {
  GObjClass previous = GObjClassOf(classIndex);
  if (classIndex < static_cast<uint32_t>(kGObjClassCount)) Table().rows[classIndex] = row;
  return previous;
}

// The swap happens while previous_ is initialised. Installers for the same class must end in
// reverse order of creation, since each restores the row it found.
GObjClassRowInstaller::GObjClassRowInstaller(uint32_t classIndex, const GObjClass& row)
    : classIndex_(classIndex), previous_(ReplaceGObjClassRow(classIndex, row)) {}

GObjClassRowInstaller::~GObjClassRowInstaller() { ReplaceGObjClassRow(classIndex_, previous_); }

int PointInObjectBounds(int16_t x, int16_t y, const GObj* object) {
  const Rect16& r = object->bounds;
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom ? 1 : 0;
}

// Closed rectangles: sharing just an edge or a corner counts as overlap.
int BoundsOverlapHitTest(const Rect16* rect, const GObj* object) {
  const Rect16& r = object->bounds;
  // Inverted rectangles must be rejected first, because the interval test alone can accept them:
  // left 5, right 3 against 0 to 10 passes both 5 <= 10 and 0 <= 3.
  if (rect->right < rect->left || rect->bottom < rect->top || r.right < r.left || r.bottom < r.top) return 0;
  return rect->left <= r.right && r.left <= rect->right && rect->top <= r.bottom && r.top <= rect->bottom ? 1 : 0;
}

int CopyRect16(Rect16* target, const Rect16* source) {
  *target = *source;
  return 0;
}

// Maps only the centre of the source bounds and moves the target so that its centre lands there;
// the target keeps its own size, so text is neither scaled nor turned. With source x from 0 to 10
// the centre is 5; if the map sends it to 105 and the target runs from 0 to 30, dx is 105 - 15 =
// 90 and the target becomes 90 to 120.
void MapBoundsThroughTransform(const GObj* source, GObj* target, const void* context, PointMapOp pointMap) {
  const Rect16& s = source->bounds;
  double centre[2] = {(s.left + s.right) / 2.0, (s.top + s.bottom) / 2.0};
  pointMap(context, centre, 1);
  Rect16& t = target->bounds;
  int dx = ToCoordinate(centre[0] - (t.left + t.right) / 2.0);
  int dy = ToCoordinate(centre[1] - (t.top + t.bottom) / 2.0);
  // Both edges of an axis take the same shift, which keeps the size unless an edge saturates. The
  // braced value is complete before the assignment, so each edge is read before it changes.
  t = {Shifted(t.left, dx), Shifted(t.top, dy), Shifted(t.right, dx), Shifted(t.bottom, dy)};
}

int AlwaysTrue(const GObj*) { return 1; }
int AlwaysFalse(const GObj*) { return 0; }
// The overload with the hit-test signature; the type of the slot being assigned selects between
// the two.
int AlwaysFalse(int16_t, int16_t, const GObj*) { return 0; }
void DoNothing(DrawPort*, GObj*) {}
float DefaultOpacity(const GObj*) { return 1.0f; }

// Objects outside the ordered layer are opaque. For the others the preference is read at each
// call, so the answer follows a change of it.
float LayerOpacity(const GObj* object) {
  return IsOrderedLayerObject(object) ? LivePreferences().newInteriorOpacity : 1.0f;
}

// Picks a point at mid-height of the bounds: one third across for position 1, two thirds for
// position 2, the middle otherwise. Bounds from 10 to 40 give x 20, 30 and 25. If that point is
// outside the window, a visible one replaces it. The result is 1 only when the point was inside
// the window and position is not 2.
int LabelAnchorPoint(const GObj* object, int position, int16_t* outX, int16_t* outY) {
  const Rect16& b = object->bounds;
  int width = b.right - b.left;
  int x = position == 1 ? b.left + width / 3 : position == 2 ? b.left + 2 * width / 3 : (b.left + b.right) / 2;
  int y = (b.top + b.bottom) / 2;
  // Without a current sketch there is no window: the anchor goes to (0, 0).
  const Sketch* sketch = CurrentSketch();
  Rect16 w = sketch ? sketch->windowRect : kEmptyRect16;
  int result = 0;
  if (x >= w.left && x <= w.right && y >= w.top && y <= w.bottom) {
    result = position == 2 ? 0 : 1;
  } else {
    // The overlap of bounds and window: its centre keeps the label on the visible part of the
    // object. Bounds 10 to 40 in a window starting at 30 give x (30 + 40) / 2 = 35.
    int left = std::max(b.left, w.left), right = std::min(b.right, w.right);
    int top = std::max(b.top, w.top), bottom = std::min(b.bottom, w.bottom);
    if (left <= right && top <= bottom) {
      x = (left + right) / 2;
      y = (top + bottom) / 2;
    } else {
      // No part of the bounds is in the window, so the window's own centre serves.
      x = (w.left + w.right) / 2;
      y = (w.top + w.bottom) / 2;
    }
  }
  *outX = static_cast<int16_t>(x);
  *outY = static_cast<int16_t>(y);
  return result;
}

// Always asks for position 0, the middle, and drops the result, so callers get 0 even when the
// point was inside the window.
int DefaultLabelAnchor(const GObj* object, int, int16_t* outX, int16_t* outY) {
  LabelAnchorPoint(object, 0, outX, outY);
  return 0;
}

namespace {
// Constructions that compute the object's colour leave it no colour of its own.
bool ComputesColour(const GObj* object) { return MethodHasTrait(object->constraintIndex, kMethodComputesColour); }
}  // namespace

uint32_t StraightStyleFlags(const GObj* object) {
  uint32_t caps = kStyleStroked | kStyleLineStyle | kStyleLineWeight;
  return ComputesColour(object) ? caps : caps | kStyleColour;
}

// Starts from the flags common to areas, then adds line weight, colour and the fill rule by three
// independent tests on the object.
uint32_t AreaStyleFlags(const GObj* object) {
  uint32_t caps = kStyleStroked | kStyleOpacityFromParent;
  if (object->styleFlags & kStyleFlagZeroOpacityFloor) caps |= kStyleLineWeight;
  if (!ComputesColour(object)) caps |= kStyleColour;
  // Descends from Polygon: climb parent links while above it (compound genera climb their first alternative).
  GenusIndex g = object->genus;
  while (g > Genus::kPolygon && IsGenusInTable(g)) g = GenusTable[ToU32(g)].Parent;
  // Equality matters: a climb that passes below kPolygon without meeting it, or leaves the table,
  // ends on another index and earns no fill rule.
  if (g == Genus::kPolygon) caps |= kStyleFillOpacityRule;
  return caps;
}

uint32_t PointStyleFlags(const GObj* object) {
  uint32_t caps = kStyleStroked | kStylePointStyle;
  return ComputesColour(object) ? caps : caps | kStyleColour;
}

uint32_t StyleSlotLines(const GObj*) { return 2; }
uint32_t StyleSlotAreas(const GObj*) { return 3; }
uint32_t StyleSlotNone(const GObj*) { return 6; }
