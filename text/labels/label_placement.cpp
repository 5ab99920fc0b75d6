/*
 * Measures, places, draws and drags the text labels of sketch objects. A label hangs from an
 * anchor on its object: a parameter along the object's path or, without a path, a point's position
 * or the bounds centre. An offset leads from the anchor to the label's top-left corner, and that
 * corner is stored relative to the object's bounds. UpdateLabelPlacement goes from the kept anchor
 * and offset to the corner, while SetLabelPositionFromPoint goes from a wanted corner back to
 * both. Each needs the label's size first, and a negative width means that the size is stale.
 */
#include "text/labels/label_placement.h"
#include "model/bounds_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/text_style.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "render/object_opacity.h"
#include "render/print_layout.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_layout.h"

namespace {

constexpr int kLabelCommandCategory = 4;
constexpr double kProbeRadius = 2.0;
// Lines and circles add at most two crossings, so with this cap three places per object are enough
// in ChooseDirection's list.
constexpr int kMaxPolygonCrossings = 3;
// Stays 2767 short of the 16-bit limit, which leaves room to add an offset to an anchor.
constexpr int32_t kAnchorLimit = 30000;
constexpr int kLargestNamedPolygon = 6;
// Share of the visible parameter range at which a path's label is first anchored.
constexpr double kPathAnchorShare = 0.25;
constexpr double kCircleAnchorShare = 0.875;
constexpr double kAxisAnchorShare = 0.05;
// A label keeps this far from a shown point's position.
constexpr int kPointClearance = 4;
// Gaps at least this wide (radians) also offer directions a quarter of their width beside their middle.
constexpr double kWideGap = std::numbers::pi / 3;
// The directions a label of an object that nothing crosses tries after its default place, lower right first.
constexpr double kFreeDirections[] = {std::numbers::pi / 4,     std::numbers::pi / 2,     0,
                                      3 * std::numbers::pi / 4, -std::numbers::pi / 4,    std::numbers::pi,
                                      -std::numbers::pi / 2,    -3 * std::numbers::pi / 4};

bool InSketch(const GObj* object) { return object->next != kGObjUnlinked; }
bool Visible(const GObj* object) { return InSketch(object) && object->hiddenState == kShown; }

// Rounds halves upwards (2.5 gives 3, -2.5 gives -2). A NaN becomes 0, and infinities end at the
// limit, so the cast stays in range.
int16_t ToAnchor(double v) {
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(std::floor(v + 0.5), -double(kAnchorLimit), double(kAnchorLimit)));
}
int16_t Saturate16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// A class without the predicate counts as one whose label does not follow.
bool LabelFollows(const GObj* object) {
  ObjectPredicateOp follows = GObjClassOf(object->classIndex).LabelFollowsObject;
  return follows && follows(object);
}

// True only when the class has a PathPoint operation, so callers that got true may call it without
// a null check.
bool IsOnPath(const GObj* object) {
  if (!IsGenusInTable(object->genus)) return false;
  if (GenusTable[ToU32(object->genus)].PathKind == 9) return false;
  return GObjClassOf(object->classIndex).PathPoint != nullptr;
}

bool AnchorUnset(const GObj* object) { return LabelOf(object)->anchor == kLabelAnchorUnset; }

// Marks the document modified when the current sketch is one of its pages, and queues a command
// refresh only while the current sketch is active.
void MarkLabelMoved() {
  // Only a page of the document counts: the sketches a copy or a tool definition builds beside it do not.
  Sketch* sketch = CurrentSketch();
  SketchDocument* document = CurrentDocument();
  bool page = false;
  for (int32_t i = 0; document && i < DocumentPageCount(document) && !page; ++i)
    page = DocumentPage(document, i) == sketch;
  if (page) SetDocumentModified(document, 1);
  if (CurrentIsActive()) InteractionServices().MarkCommandsDirty(kLabelCommandCategory);
}

// Measures the label when its size is stale.
void EnsureMeasured(GObj* object) {
  // With no port and measureOnly set, this lays the label out and stores its size without drawing.
  if (object->labelWidth < 0) DrawObjectLabel(object, nullptr, 0, 0, 1, 1.0f);
}

// The anchor of an object without a path: a point's own position, any other object's bounds centre.
PointD AnchorWithoutPath(const GObj* object) {
  PositionOp position = GObjClassOf(object->classIndex).Position;
  PointD p{};
  if (object->classIndex == ObjClass::kPoint && position && position(object, &p)) return p;
  const Rect16& b = object->bounds;
  return {(b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0};
}

// The share of the visible parameter range at which the object's label is first anchored.
double AnchorShare(const GObj* object) {
  if (object->classIndex == ObjClass::kCircle) return kCircleAnchorShare;
  if (object->classIndex == ObjClass::kAxis) return kAxisAnchorShare;
  return kPathAnchorShare;
}

// The label's top-left corner in sketch coordinates.
Point16 LabelTopLeft(const GObj* object) {
  // Because the stored corner is relative to the bounds, a label moves along when only the bounds
  // shift.
  return {Saturate16(object->bounds.left + object->labelLeft), Saturate16(object->bounds.top + object->labelTop)};
}

// Stores the label's position from an anchor point; 1 when it changed.
int StorePosition(GObj* object, Point16 anchor) {
  // With the anchor at x 100, an offset of 5 and bounds starting at 80, labelLeft becomes 25, and
  // LabelTopLeft gets back 80 + 25 = 105.
  int16_t left = Saturate16(anchor.x + object->labelOffsetX - object->bounds.left);
  int16_t top = Saturate16(anchor.y + object->labelOffsetY - object->bounds.top);
  if (left == object->labelLeft && top == object->labelTop) return 0;
  // Announced before the fields change, the order kept wherever this code changes a label's size,
  // position or shown state.
  NoteBoundsChanged(object);
  object->labelLeft = left;
  object->labelTop = top;
  return 1;
}

// Whether the object's class part is large enough to begin with a head of the given size (a class that
// keeps other geometry is not read as one).
bool HoldsHead(const GObj* object, size_t headSize) {
  return GObjClassOf(object->classIndex).ObjectSize >= sizeof(GObj) + headSize;
}

// Appends the angles at which an object crosses the probe circle, while there is room.
void CollectCrossings(const GObj* object, const CircleShape& probe, std::vector<double>* angles, size_t room) {
  // Angles come from atan2 and lie between -pi and pi; as y grows downwards, pi/2 points down.
  // Crossings beyond the room are dropped.
  auto add = [&](PointD p) {
    if (angles->size() < room) angles->push_back(std::atan2(p.y - probe.centre.y, p.x - probe.centre.x));
  };
  if (!object->defined) return;
  LineRecord line{};
  PointD p{};
  double params[2];
  uint32_t cls = object->classIndex;
  bool straight = cls == ObjClass::kStraight || cls == ObjClass::kAxis;
  // Straight and arc classes must be large enough for their heads before GetStraightLine may read
  // them. Anything that yields a line contributes up to two crossings, one for each sign.
  if ((!straight || HoldsHead(object, sizeof(LineRecord))) &&
      (cls != ObjClass::kArc || HoldsHead(object, sizeof(ArcHead))) &&
      GetStraightLine(object, &line, nullptr, nullptr)) {
    if (IntersectLineCircle(line, probe, kLineKind, 1, &p, params)) add(p);
    if (IntersectLineCircle(line, probe, kLineKind, 0, &p, params)) add(p);
    return;
  }
  // Circles, arcs and their interiors are reduced to a centre and radius, so an arc counts as its
  // full circle here. Other curves, or parts too small for the head, add nothing.
  if (GenusIsA(object->genus, Genus::kCurve)) {
    CircleShape shape{};
    shape.objectClass = ObjClass::kCircle;
    if ((cls == ObjClass::kCircle || cls == ObjClass::kCircleInterior) && HoldsHead(object, sizeof(CircleHead))) {
      shape.centre = CircleHeadOf(object)->centre;
      shape.radius = CircleHeadOf(object)->radius;
    } else if ((cls == ObjClass::kArc || cls == ObjClass::kArcInterior) && HoldsHead(object, sizeof(ArcHead))) {
      shape.centre = ArcHeadOf(object)->centre;
      shape.radius = ArcHeadOf(object)->radius;
    } else {
      return;
    }
    if (IntersectCircles(probe, shape, 1, &p)) add(p);
    if (IntersectCircles(probe, shape, 0, &p)) add(p);
    return;
  }
  if (cls != ObjClass::kPolygon || !HoldsHead(object, sizeof(PolygonHead))) return;
  const PolygonHead* polygon = PolygonHeadOf(object);
  if (!polygon->vertices) return;
  int found = 0;
  for (int i = 0; i < polygon->count && found < kMaxPolygonCrossings; ++i) {
    // The modulo closes the outline: with four vertices, edge 3 runs from vertex 3 back to vertex
    // 0.
    MakeLine(polygon->vertices[i], polygon->vertices[(i + 1) % polygon->count], &line);
    for (int sign : {1, 0}) {
      if (found < kMaxPolygonCrossings && IntersectLineCircle(line, probe, kSegmentKind, sign, &p, params)) {
        add(p);
        ++found;
      }
    }
  }
}

template <typename Visit>
void ForEachListed(uint32_t list, Visit visit) {
  // The handle array and its count are read once before the loop, so visit must leave this list
  // unchanged. Handles without an object are skipped.
  uint32_t count = 0;
  const uint32_t* handles = ListElements(list, &count);
  for (uint32_t i = 0; handles && i < count; ++i)
    if (GObj* other = GObjOfHandle(handles[i])) visit(other);
}

// Counts handles, including those for which ForEachListed finds no object.
uint32_t CountListed(uint32_t list) {
  uint32_t count = 0;
  ListElements(list, &count);
  return count;
}

bool IsAngleMarker(const GObj* object) { return object->classIndex == ObjClass::kAngleMarker; }

// A polygon named by its vertices: made by the vertex-label method, with few enough vertices.
bool IsSmallPolygon(const GObj* object) {
  return MethodHasTrait(object->constraintIndex, kMethodVertexLabel) &&
         CountListed(object->parents) <= static_cast<uint32_t>(kLargestNamedPolygon);
}

// A vertex label that names the polygon well: automatic, or given as one character, or a letter below
// code 128 followed by a digit or an apostrophe.
bool NamesPolygonWell(GObj* vertex) {
  const LabelBlock* label = LabelOf(vertex);
  if (label->level != kLabelGiven) return true;
  int length = 0;
  const char16_t* text = LabelText(label, &length);
  if (length == 1) return true;
  return length == 2 && text[0] < 128 &&
         ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z')) &&
         ((text[1] >= u'0' && text[1] <= u'9') || text[1] == u'\'');
}

// Decides whether a request to show a polygon's label goes to its vertices instead: a triangle
// whose shown points are named A, B and C is named by those three. A polygon that already shows a
// label, or has one at kLabelRequest or above, keeps the request.
bool HandsLabelToVertices(GObj* object) {
  if (!IsSmallPolygon(object) || LabelOf(object)->level >= kLabelRequest || LabelOf(object)->shown) return false;
  // Starts false for an empty parent list; otherwise a polygon without vertices would pass the
  // test and nothing would get a label.
  bool all = CountListed(object->parents) > 0;
  ForEachListed(object->parents, [&](GObj* vertex) {
    if (vertex->hiddenState != kShown || !NamesPolygonWell(vertex)) all = false;
  });
  return all;
}

// The label's text style as a text style record.
TextStyle LabelStyle(const GObj* object) {
  TextStyle style{};
  static_assert(sizeof style.word == sizeof object->textStyle);
  // The object keeps its style as raw words of the same size, which the assertion above
  // guarantees, so a byte copy carries it over.
  std::memcpy(style.word, object->textStyle, sizeof style.word);
  return style;
}

// Raises a label that is about to be shown: measurements take a letter, images, plots, derivatives,
// buttons and angle markers a derived label, others their letter (BuildObjectLabel's rule for level 4).
int RaiseShownLabel(GObj* object) {
  // A label already at kLabelRequest or above is left as it is, which counts as success.
  if (LabelOf(object)->level >= kLabelRequest) return 0;
  return BuildObjectLabel(object, kLabelDerived, nullptr, 1, 0);
}

// The range of parents a derived label is made of (as the label code reads it).
bool DerivedFromParents(const GObj* object) {
  const ConstraintRecord* method = FindConstraint(object->constraintIndex);
  if (method && (method->Flags & kConstraintLabelFromParents)) return true;
  return MethodHasTrait(object->constraintIndex, kMethodVertexLabel) &&
         CountListed(object->parents) <= static_cast<uint32_t>(kLargestNamedPolygon);
}

// When true, the walks over label sources start at parent 1 instead of 0. An object without a
// method record starts at 0.
bool SkipsFirstParent(const GObj* object) {
  const ConstraintRecord* method = FindConstraint(object->constraintIndex);
  return method && (method->Flags & kConstraintLabelRangeFromSecondParent);
}

// The offset that puts the label's centre on the ellipse around the anchor in direction m.
Point16 OffsetTowards(const GObj* object, double m) {
  // For m = 0 and a width of 40, x is (20 + kLabelReachX) - 20, so the left edge lies kLabelReachX
  // to the right of the anchor, and y = -b centres the label vertically. For m = pi, x is -(40 +
  // kLabelReachX), the lower limit in ClampLabelOffset.
  const double a = std::max<int>(object->labelWidth, 0) / 2.0, b = std::max<int>(object->labelHeight, 0) / 2.0;
  return {ToAnchor(std::cos(m) * (a + kLabelReachX) - a), ToAnchor(std::sin(m) * (b + kLabelReachY) - b)};
}

// What a new label should not cover: the shown labels of the other objects and the dots of the shown
// points.
std::vector<Rect16> LabelObstacles(const GObj* object) {
  std::vector<Rect16> obstacles;
  const Sketch* sketch = CurrentSketch();
  for (GObj* other = sketch ? sketch->firstObject : nullptr; other; other = other->next) {
    if (other == object || !Visible(other) || !other->defined) continue;
    Rect16 rect{};
    // Measures the other label first if its size is stale; a hidden label gives no rectangle,
    // though a point's dot still counts below.
    if (GetLabelRect(other, &rect)) obstacles.push_back(rect);
    PointD p{};
    PositionOp position = GObjClassOf(other->classIndex).Position;
    if (other->classIndex == ObjClass::kPoint && position && position(other, &p)) {
      const int16_t x = ToAnchor(p.x), y = ToAnchor(p.y);
      obstacles.push_back({Saturate16(x - kPointClearance), Saturate16(y - kPointClearance),
                           Saturate16(x + kPointClearance), Saturate16(y + kPointClearance)});
    }
  }
  return obstacles;
}

bool Covers(const Rect16& a, const Rect16& b) {
  // The comparisons are strict, so rectangles that merely share an edge do not cover each other.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The widest free gap around the anchor between the directions in which the object, its shown children and
// its shown parents leave it; ties go towards the lower right. Among the directions the gaps offer (their
// middles first, widest first, then their quarters), the first whose label covers no other shown label
// and no shown point wins; when every one does, the widest gap's middle. 1 when the offset changed.
int ChooseDirection(GObj* object, PointD anchor) {
  CircleShape probe{};
  probe.centre = anchor;
  probe.radius = kProbeRadius;
  probe.objectClass = ObjClass::kCircle;
  // Three angles for each child and parent and three for the object itself.
  size_t room = 3 * (size_t{CountListed(object->children)} + CountListed(object->parents) + 1);
  std::vector<double> angles;
  angles.reserve(room);
  CollectCrossings(object, probe, &angles, room);
  auto shown = [](const GObj* other) { return Visible(other) && other->defined; };
  ForEachListed(object->children, [&](GObj* child) {
    if (shown(child)) CollectCrossings(child, probe, &angles, room);
  });
  ForEachListed(object->parents, [&](GObj* parent) {
    if (shown(parent)) CollectCrossings(parent, probe, &angles, room);
  });
  std::vector<Point16> candidates;
  // Nothing leaves the anchor, so there are no gaps to compare: the default offset is tried first,
  // then the eight fixed directions.
  if (angles.empty()) {
    candidates.push_back({kDefaultLabelOffsetX, kDefaultLabelOffsetY});
    for (double m : kFreeDirections) candidates.push_back(OffsetTowards(object, m));
  } else {
    std::sort(angles.begin(), angles.end());
    // Repeating the first angle one turn later closes the circle, so the gap across the wrap is
    // counted. Angles 0 and pi/2 give gaps of pi/2 and 3pi/2, and a single angle gives one gap of
    // a full turn.
    angles.push_back(angles.front() + 2 * std::numbers::pi);
    struct Gap {
      double score, middle, width;
    };
    std::vector<Gap> gaps;
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
      double width = angles[i + 1] - angles[i];
      double m = (angles[i] + angles[i + 1]) / 2;
      // Distance from the upper left: ties go towards the lower right (y grows downwards).
      double g = std::fmod(m + 3 * std::numbers::pi / 4, 2 * std::numbers::pi);
      // fmod keeps the sign of its operand, so a middle below -3pi/4 comes out negative and is
      // moved up a turn.
      if (g < 0) g += 2 * std::numbers::pi;
      // The bonus is at most 0.001 * pi, so it decides only between nearly equal widths. A
      // horizontal line leaves two gaps of pi: the lower middle, pi/2, is 3pi/4 from the upper
      // left and the upper middle only pi/4, so the label goes below.
      gaps.push_back({width + 0.001 * std::min(std::fabs(g), std::fabs(2 * std::numbers::pi - g)), m, width});
    }
    // The first gap with the highest score leads.
    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& x, const Gap& y) { return x.score > y.score; });
    for (const Gap& gap : gaps) candidates.push_back(OffsetTowards(object, gap.middle));
    for (const Gap& gap : gaps) {
      if (gap.width < kWideGap) continue;
      candidates.push_back(OffsetTowards(object, gap.middle + gap.width / 4));
      candidates.push_back(OffsetTowards(object, gap.middle - gap.width / 4));
    }
  }
  // There is at least one candidate on either path above, so front() is defined, and it stays the
  // choice when each candidate covers something.
  Point16 chosen = candidates.front();
  const std::vector<Rect16> obstacles = LabelObstacles(object);
  // Rounded just as UpdateLabelPlacement rounds it, so the rectangles tested lie where the label
  // will be stored.
  const Point16 at{ToAnchor(anchor.x), ToAnchor(anchor.y)};
  for (const Point16& offset : candidates) {
    const Rect16 rect{Saturate16(at.x + offset.x), Saturate16(at.y + offset.y),
                      Saturate16(at.x + offset.x + std::max<int>(object->labelWidth, 0)),
                      Saturate16(at.y + offset.y + std::max<int>(object->labelHeight, 0))};
    if (std::none_of(obstacles.begin(), obstacles.end(), [&](const Rect16& o) { return Covers(rect, o); })) {
      chosen = offset;
      break;
    }
  }
  // Returning 0 for an unchanged offset also lets the caller skip clamping it.
  if (chosen.x == object->labelOffsetX && chosen.y == object->labelOffsetY) return 0;
  object->labelOffsetX = chosen.x;
  object->labelOffsetY = chosen.y;
  return 1;
}

}  // namespace

// Works in two modes. With a port and measureOnly 0 it draws the label with its top-left corner at
// x, y; otherwise it only stores the label's size on the object, and while printing not even that.
void DrawObjectLabel(GObj* object, DrawPort* port, int x, int y, int measureOnly, float opacity) {
  if (!object) return;
  MfsNode* tree = LabelOf(object)->tree ? LabelOf(object)->tree : GetObjectLabelTree(object);
  if (!tree) {
    // A label without a tree gets size 0 rather than a negative one, so it counts as measured and
    // is not tried again on each use.
    NoteBoundsChanged(object);
    object->labelWidth = 0;
    object->labelHeight = 0;
    return;
  }
  TextStyle style = LabelStyle(object);
  bool printing = PrintLayoutActive() != 0;
  MfsDrawContext context = MakeMfsDrawContext(port, &style, x, y);
  context.text.Opacity = opacity;
  // On paper the tree is laid out at the print scale.
  if (printing) context.zoom = static_cast<float>(PrintScale());
  // A pure measurement must not reuse an earlier layout, so the tree is made dirty and laid out
  // again.
  if (!port && measureOnly) MarkMfsSubtreeDirty(tree);
  if (tree->layoutState != kMfsClean) LayoutMfsTree(tree, &context);
  if (port && !measureOnly) {
    // Callers give the label's top but the tree is drawn from its baseline: top 50 and ascent 12
    // give 62. The sum is taken in 64 bits so that it cannot overflow before it is saturated.
    context.text.Y = SaturateMfsPosition(int64_t{y} + tree->ascent);
    DrawMfsTree(tree, &context, nullptr);
  } else if (!printing) {
    // Not reached while printing: a size at print scale would upset offsets and hit tests, which
    // work in sketch units.
    NoteBoundsChanged(object);
    object->labelWidth = Saturate16(tree->width + tree->overhang);
    object->labelHeight = Saturate16(tree->ascent + tree->descent);
  }
  // The next screen layout starts afresh after a scaled one.
  if (printing) MarkMfsSubtreeDirty(tree);
}

// Keeps the label within reach of its anchor on either side. With a width of 40, an offset far to
// the left stops at -(40 + kLabelReachX), which puts the right edge kLabelReachX left of the
// anchor. The limits depend on the size, so the label has to be measured first.
void ClampLabelOffset(GObj* object) {
  int w = std::max<int>(object->labelWidth, 0), h = std::max<int>(object->labelHeight, 0);
  if (IsAngleMarker(object)) {
    // The centre keeps within the reach; the offset stays that of the top-left corner.
    int cx = std::clamp(object->labelOffsetX + w / 2, -(w + kLabelReachX), kLabelReachX);
    int cy = std::clamp(object->labelOffsetY + h / 2, -(h + kLabelReachY), kLabelReachY);
    object->labelOffsetX = Saturate16(cx - w / 2);
    object->labelOffsetY = Saturate16(cy - h / 2);
    return;
  }
  object->labelOffsetX = Saturate16(std::clamp<int>(object->labelOffsetX, -(w + kLabelReachX), kLabelReachX));
  object->labelOffsetY = Saturate16(std::clamp<int>(object->labelOffsetY, -(h + kLabelReachY), kLabelReachY));
}

// Brings a shown label back to its object after either changed. The first placement picks an
// anchor and a direction; later ones keep both and only recompute the position. Hidden objects,
// hidden labels and labels that do not follow are left untouched.
void UpdateLabelPlacement(GObj* object) {
  if (!object || !InSketch(object) || object->hiddenState != kShown || !LabelOf(object)->shown || !LabelFollows(object))
    return;
  EnsureMeasured(object);
  LabelBlock* label = LabelOf(object);
  // Read before the branches below store an anchor, because the choice of a direction at the end
  // depends on it.
  bool wasUnset = AnchorUnset(object);
  const GObjClass& cls = GObjClassOf(object->classIndex);
  PointD anchor{};
  if (IsAngleMarker(object)) {
    // A marker's label starts centred on the marker.
    if (wasUnset) {
      // Half the size to the left and above puts the label's centre on the anchor. This happens
      // only once; afterwards the offset is kept, so a dragged label stays where it was put.
      object->labelOffsetX = Saturate16(-std::max<int>(object->labelWidth, 0) / 2);
      object->labelOffsetY = Saturate16(-std::max<int>(object->labelHeight, 0) / 2);
      label->anchor = 0;
    }
    anchor = AnchorWithoutPath(object);
  } else if (!IsOnPath(object)) {
    anchor = AnchorWithoutPath(object);
    // The value has no use without a path, but it marks the label as placed, so the next update
    // does not choose a direction again.
    label->anchor = 0;
  } else {
    Sketch* sketch = CurrentSketch();
    Rect16 window = sketch ? sketch->windowRect : kEmptyRect16;
    if (wasUnset) {
      double t = 0, from = 0, to = 0;
      PointD random{};
      // A plot takes a random point within the window. If that fails it is treated like the other
      // paths: the part of the domain inside the window, then the whole domain, then 0.
      if (object->classIndex == ObjClass::kPlot && cls.PathRandomPoint &&
          cls.PathRandomPoint(object, &window, &t, &random)) {
        label->anchor = t;
      } else if ((cls.PathDomainInRect && cls.PathDomainInRect(object, &window, &from, &to)) ||
                 (cls.PathDomain && cls.PathDomain(object, &from, &to))) {
        // With a range from 2 to 10 and a share of 0.25, the anchor is 2 + 0.25 * 8 = 4.
        label->anchor = from + AnchorShare(object) * (to - from);
      } else {
        label->anchor = 0;
      }
    }
    // The path may have no finite point at the kept parameter any more. The anchor then moves to
    // the path point nearest the label's present corner, so the label stays near where it was.
    if (!cls.PathPoint(object, label->anchor, &anchor) || !std::isfinite(anchor.x) || !std::isfinite(anchor.y)) {
      Point16 corner = LabelTopLeft(object);
      double t = label->anchor;
      PointD foot{};
      if (cls.PathNearest && cls.PathNearest(object, {double(corner.x), double(corner.y)}, &t, &foot)) {
        label->anchor = t;
        anchor = foot;
      } else {
        // The kept parameter is not changed here, so a later update tries it again.
        anchor = AnchorWithoutPath(object);
      }
    }
  }
  Point16 at{ToAnchor(anchor.x), ToAnchor(anchor.y)};
  // The free directions are read around the anchor as it lies on its object, before rounding.
  if (wasUnset && !IsAngleMarker(object) && ChooseDirection(object, anchor)) ClampLabelOffset(object);
  // The result is ignored: unlike SetLabelPositionFromPoint, following the object does not go
  // through MarkLabelMoved.
  StorePosition(object, at);
}

// Moves the label so that its top-left corner comes as near the given point as the reach allows.
// The anchor slides to the path point nearest that corner, and what remains becomes the offset.
void SetLabelPositionFromPoint(GObj* object, Point16 topLeft) {
  if (!object) return;
  EnsureMeasured(object);
  LabelBlock* label = LabelOf(object);
  const GObjClass& cls = GObjClassOf(object->classIndex);
  PointD anchor{};
  PointD p{double(topLeft.x), double(topLeft.y)};
  if (IsAngleMarker(object) || !IsOnPath(object)) {
    anchor = AnchorWithoutPath(object);
    label->anchor = 0;
  } else {
    double t = label->anchor;
    // If no nearest point is found, the anchor stays at its old parameter, or falls back to the
    // bounds centre when the path has no point there.
    if (!cls.PathNearest || !cls.PathNearest(object, p, &t, &anchor)) {
      if (!cls.PathPoint(object, t, &anchor)) anchor = AnchorWithoutPath(object);
    }
    label->anchor = t;
  }
  Point16 at{ToAnchor(anchor.x), ToAnchor(anchor.y)};
  // A wanted left of 130 with the anchor at 100 gives an offset of 30. The clamp below may shorten
  // it, in which case the label stops short of the point asked for.
  object->labelOffsetX = Saturate16(topLeft.x - at.x);
  object->labelOffsetY = Saturate16(topLeft.y - at.y);
  ClampLabelOffset(object);
  // Only a real change of position marks the document modified.
  if (StorePosition(object, at)) MarkLabelMoved();
}

void RelayoutLabel(GObj* object) {
  if (!object) return;
  // A hidden label is only marked stale; EnsureMeasured lays it out when its size is next needed.
  if (!LabelOf(object)->shown) {
    NoteBoundsChanged(object);
    object->labelWidth = -1;
    return;
  }
  DrawObjectLabel(object, nullptr, 0, 0, 1, 1.0f);
  // A label that changed size has new limits, so its old offset may be out of reach. The position
  // itself is not stored here; UpdateLabelPlacement does that.
  ClampLabelOffset(object);
}

int GetLabelRect(GObj* object, Rect16* out) {
  // A hidden label has no rectangle, so hit tests and invalidation pass it by. With a null out the
  // result still tells whether it is shown.
  if (!object || !LabelOf(object)->shown) return 0;
  EnsureMeasured(object);
  Point16 topLeft = LabelTopLeft(object);
  if (out) {
    out->left = topLeft.x;
    out->top = topLeft.y;
    out->right = Saturate16(topLeft.x + object->labelWidth);
    out->bottom = Saturate16(topLeft.y + object->labelHeight);
  }
  return 1;
}

void InvalidateLabel(GObj* object) {
  NoteBoundsChanged(object);
  Rect16 rect;
  // Covers only the label's present place, so a move needs one call before it and one after.
  if (GetLabelRect(object, &rect)) InvalidateRectArea(&rect);
}

int HitObjectLabel(GObj* object, Point16 point) {
  Rect16 rect;
  if (!GetLabelRect(object, &rect)) return 0;
  // All four edges count as hits: a label from 20 to 30 accepts x 20 and x 30, unlike the strict
  // test in Covers.
  return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom ? 1 : 0;
}

void DrawLabelInPaintPass(DrawPort* port, GObj* object) {
  if (!object) return;
  EnsureMeasured(object);
  Point16 topLeft = LabelTopLeft(object);
  int x = topLeft.x, y = topLeft.y;
  // The stored corner is in sketch coordinates, so while printing it is mapped to the page before
  // drawing.
  if (PrintLayoutActive()) {
    x = PrintMapX16(x);
    y = PrintMapY16(y);
  }
  DrawObjectLabel(object, port, x, y, 0, ObjectOpacity(object->genus, object->hotFlags));
}

void BeginLabelDrag(LabelDrag* drag, GObj* object, Point16 point) {
  if (!drag || !object) return;
  EnsureMeasured(object);
  Point16 topLeft = LabelTopLeft(object);
  drag->object = object;
  drag->press = point;
  // The distance from the corner to the press is kept so that the label does not jump: pressed at
  // 130 with its left at 120 it keeps 10, and a pointer at 150 then asks for a left of 140.
  drag->grabX = Saturate16(point.x - topLeft.x);
  drag->grabY = Saturate16(point.y - topLeft.y);
  object->hotFlags |= kHotFlagLabelDragged;
  InvalidateObject(object);
}

void TrackLabelDrag(LabelDrag* drag, Point16 point) {
  if (!drag || !drag->object) return;
  // Invalidated before and after the move, so that both the old and the new place are repainted.
  InvalidateLabel(drag->object);
  SetLabelPositionFromPoint(drag->object, {Saturate16(point.x - drag->grabX), Saturate16(point.y - drag->grabY)});
  InvalidateLabel(drag->object);
}

void EndLabelDrag(LabelDrag* drag, Point16 point) {
  if (!drag || !drag->object) return;
  // The release point counts as a last move, made before the drag is closed. Clearing the record
  // afterwards makes further track or end calls on it do nothing.
  TrackLabelDrag(drag, point);
  drag->object->hotFlags &= static_cast<uint8_t>(~kHotFlagLabelDragged);
  InvalidateObject(drag->object);
  *drag = {};
}

// Shows or hides a label. Showing first makes sure there is a text, then measures and places the
// label. With nearPoint the label goes beside that point instead of to a chosen place. Returns 0
// or the error from building the text.
int UpdateObjectLabel(GObj* object, int show, const Point16* nearPoint, int invalidate) {
  if (!object) return 0;
  if (show && HandsLabelToVertices(object)) {
    int result = 0;
    ForEachListed(object->parents, [&](GObj* vertex) {
      int error = UpdateObjectLabel(vertex, show, nearPoint, invalidate);
      // The remaining vertices are still handled after an error; the first one is reported.
      if (!result) result = error;
    });
    return result;
  }
  LabelBlock* label = LabelOf(object);
  bool visible = Visible(object) && object->defined;
  // This and anchorWasSet are read up front, because the steps below may reset the label's state.
  bool wasShown = label->shown != 0;
  // Repaints the old place while the label is still shown there.
  if (visible && invalidate && wasShown) InvalidateLabel(object);
  int result = 0;
  bool anchorWasSet = !AnchorUnset(object);
  if (show) {
    if (object->classIndex == ObjClass::kPoint) {
      // A point's label that is shown again forgets its old place, so UpdateLabelPlacement chooses
      // a free direction anew.
      if (!wasShown && anchorWasSet) label->anchor = kLabelAnchorUnset;
    } else if (GObjClassOf(object->classIndex).TextKind == TextKind::kGeometric &&
               (label->level < kLabelRequest || AnchorUnset(object))) {
      InitLabelBlock(object);
    }
    result = RaiseShownLabel(object);
    if (visible) {
      EnsureMeasured(object);
      // A point whose label had a place before ignores nearPoint.
      bool placedPoint = object->classIndex == ObjClass::kPoint && anchorWasSet;
      if (nearPoint && !placedPoint) {
        // Asks for the label's lower right corner one unit above and left of the point: at x 100
        // with a width of 30 the left is 69 and the right 99. This sets an anchor as well, so the
        // placement below does not choose another direction.
        SetLabelPositionFromPoint(object, {Saturate16(nearPoint->x - (object->labelWidth + 1)),
                                           Saturate16(nearPoint->y - (object->labelHeight + 1))});
      }
    }
  }
  // Showing a label that is already shown does not mark the document modified.
  if ((show != 0) != wasShown) {
    NoteBoundsChanged(object);
    label->shown = show ? 1 : 0;
    MarkLabelMoved();
  }
  // Must come after shown is set, since a hidden label is neither placed nor invalidated.
  if (show && visible) UpdateLabelPlacement(object);
  if (show && !wasShown && visible && invalidate) InvalidateLabel(object);
  return result;
}

// A small polygon without a label of its own also counts as labelled when its vertices all show
// theirs, the state that UpdateObjectLabel leaves after handing a request on to them.
int LabelShowsByDefault(const GObj* object) {
  if (!object) return 0;
  const LabelBlock* label = LabelOf(object);
  if (label->shown) return 1;
  if (!IsSmallPolygon(object) || label->level >= kLabelRequest) return 0;
  bool all = CountListed(object->parents) > 0;
  ForEachListed(object->parents, [&](GObj* vertex) {
    if (vertex->hiddenState != kShown || !LabelOf(vertex)->shown) all = false;
  });
  return all ? 1 : 0;
}

// Does nothing unless the preferences label points automatically and the object is a visible
// point.
void RelabelShownPoint(GObj* object) {
  const DocumentPreferences* preferences = ActivePreferences();
  if (!object || !preferences || !preferences->autoLabelPoints) return;
  if (object->classIndex != ObjClass::kPoint || !Visible(object)) return;
  UpdateObjectLabel(object, 1, nullptr, 1);
}

// Shows an object's label or, if the label is made from its parents' names, the labels it is made
// of. It descends through parents that are themselves derived until it meets objects with a label
// of their own.
void ShowLabelOrSources(GObj* object) {
  if (!object) return;
  const LabelBlock* label = LabelOf(object);
  if (label->level == kLabelFromParents && DerivedFromParents(object)) {
    uint32_t first = SkipsFirstParent(object) ? 1 : 0;
    uint32_t count = CountListed(object->parents);
    for (uint32_t slot = first; slot < count; ++slot)
      if (GObj* parent = ParentObjectAt(object, static_cast<int>(slot))) ShowLabelOrSources(parent);
    return;
  }
  // Labels at kLabelNumbered or below, and those that do not follow their object, are not shown.
  if (label->level > kLabelNumbered && LabelFollows(object)) UpdateObjectLabel(object, 1, nullptr, 1);
}

// Unlike ShowLabelOrSources this never shows the object's own label. A parent with a derived label
// below kLabelRequest passes the request on to its own parents.
void ShowParentLabels(GObj* object) {
  if (!object) return;
  uint32_t first = SkipsFirstParent(object) ? 1 : 0;
  uint32_t count = CountListed(object->parents);
  for (uint32_t slot = first; slot < count; ++slot) {
    GObj* parent = ParentObjectAt(object, static_cast<int>(slot));
    if (!parent) continue;
    if (DerivedFromParents(parent) && LabelOf(parent)->level < kLabelRequest) {
      ShowParentLabels(parent);
    } else if (LabelFollows(parent)) {
      UpdateObjectLabel(parent, 1, nullptr, 1);
    }
  }
}

void RefreshReinsertedLabel(GObj* object) {
  if (!object) return;
  // The order matters: the size is measured from the tree, and the placement reads the size.
  DropObjectLabelTree(object);
  RelayoutLabel(object);
  UpdateLabelPlacement(object);
}
