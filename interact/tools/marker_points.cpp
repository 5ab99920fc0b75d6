#include "interact/tools/marker_points.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "interact/tools/provisional_objects.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/geometry_math.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/stroke_tables.h"
#include "text/labels/labels.h"

namespace {

// A point counts as lying on a line within this squared distance.
constexpr double kOnLineSquaredDistance = 0.01;
// Images reached through their pre-images, at most this deep (a chain of transformations of a line).
constexpr int kImageDepthLimit = 32;

// A ray leaving the vertex along a straight object.
struct MarkerRay {
  GObj* object;
  PointD vertex;
  PointD direction;  // from the vertex towards the object's far end
};

// The coordinate of p along the ray's dominant axis (y when the ray is vertical or steeper than 45 degrees),
// counted in the ray's direction from its vertex.
double AlongDominantAxis(const MarkerRay& ray, PointD p) {
  const bool alongY = std::fabs(ray.direction.y) > std::fabs(ray.direction.x);
  const double d = alongY ? ray.direction.y : ray.direction.x;
  const double v = alongY ? p.y - ray.vertex.y : p.x - ray.vertex.x;
  return d < 0 ? -v : v;
}

bool LiesOnLine(const MarkerRay& ray, PointD p) {
  const double dx = ray.direction.x, dy = ray.direction.y;
  const double squared = dx * dx + dy * dy;
  if (!(squared > 0)) return false;
  const double cross = (p.x - ray.vertex.x) * dy - (p.y - ray.vertex.y) * dx;
  return cross * cross / squared <= kOnLineSquaredDistance;
}

bool HasParent(const GObj* object, const GObj* parent) {
  for (int slot = 0; GObj* p = ParentObjectAt(object, slot); ++slot)
    if (p == parent) return true;
  return false;
}

// The transformation an object is the image of: its method's record when it is one, else null.
const ConstraintRecord* TransformOf(const GObj* object) {
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  return record && record->TransformKind != kNotATransform ? record : nullptr;
}

// The ray of the pre-image of an image of a straight object: the same end of the pre-image towards its
// other end (a transformation keeps which defining point is which).
bool PreImageRay(const MarkerRay& ray, MarkerRay* out) {
  if (!TransformOf(ray.object)) return false;
  GObj* pre = ParentObjectAt(ray.object, 0);
  LineRecord image{}, line{};
  if (!pre || !GetStraightLine(ray.object, &image, nullptr, nullptr) || !GetStraightLine(pre, &line, nullptr, nullptr))
    return false;
  const bool fromStart = (ray.vertex.x - image.start.x) * (ray.vertex.x - image.start.x) +
                             (ray.vertex.y - image.start.y) * (ray.vertex.y - image.start.y) <=
                         (ray.vertex.x - image.end.x) * (ray.vertex.x - image.end.x) +
                             (ray.vertex.y - image.end.y) * (ray.vertex.y - image.end.y);
  out->object = pre;
  out->vertex = fromStart ? line.start : line.end;
  out->direction = fromStart ? PointD{line.dx, line.dy} : PointD{-line.dx, -line.dy};
  return true;
}

// The best existing point on the ray beyond the limit, other than skip: points built on the object first,
// then shown ones, then those whose label shows; among equals the one nearest the limit that is not built
// from the best so far.
GObj* BestPointOnRay(const MarkerRay& ray, const GObj* skip) {
  GObj* best = nullptr;
  int bestRank = -1;
  double bestDistance = 0;
  auto consider = [&](GObj* candidate, bool builtOn) {
    if (!candidate || candidate == skip || candidate->classIndex != ObjClass::kPoint || !candidate->defined) return;
    const PointD p = PointGeometryOf(candidate).position;
    const double beyond = AlongDominantAxis(ray, p) - kMarkerRayLimit;
    if (!(beyond > 0) || !LiesOnLine(ray, p)) return;
    const int rank = (builtOn ? 4 : 0) + (candidate->hiddenState == kShown ? 2 : 0) + (IsLabelShown(candidate) ? 1 : 0);
    if (rank > bestRank || (rank == bestRank && beyond < bestDistance && !HasParent(candidate, best))) {
      best = candidate;
      bestRank = rank;
      bestDistance = beyond;
    }
  };
  uint32_t count = 0;
  ListCount(ray.object->children, &count);
  for (uint32_t i = 0; i < count; ++i) consider(GObjOfHandle(ListElementAt(ray.object->children, i)), true);
  for (int slot = 0; GObj* parent = ParentObjectAt(ray.object, slot); ++slot) consider(parent, false);
  return best;
}

// The parents list of an image of the object with the pre-image replaced, and a copy of its data; false
// when memory is short (nothing is left allocated).
bool ImageLists(const GObj* image, GObj* preImage, ListOffset* parents, ListOffset* data) {
  *parents = *data = 0;
  bool listed = ListHeapAppend(parents, preImage->handle);
  uint32_t count = 0;
  ListCount(image->parents, &count);
  for (uint32_t i = 1; listed && i < count; ++i) listed = ListHeapAppend(parents, ListElementAt(image->parents, i));
  if (listed && image->data) listed = ListHeapCopyList(image->data, data);
  if (!listed) {
    ListHeapFree(parents);
    ListHeapFree(data);
  }
  return listed;
}

// Makes (or finds equal) the image of a point under the transformation that made `image`, and lists it.
GObj* MakeImageOfPoint(const GObj* image, GObj* point, ListOffset* list) {
  ListOffset parents = 0, data = 0;
  if (!ImageLists(image, point, &parents, &data)) return nullptr;
  uint16_t status = kCreatedNew;
  GObj* made = NewGObj(kShown, image->constraintIndex, parents, nullptr, data, 1, 0, &status);
  if (!made || !AddProvisionalObject(list, &made, status)) return nullptr;
  return made;
}

// An existing point on the ray, or the image of one on the pre-image's ray for an image object.
GObj* ExistingPointOnRay(const MarkerRay& ray, const GObj* skip, ListOffset* list, int depth) {
  if (GObj* best = BestPointOnRay(ray, skip)) {
    if (best->hiddenState != kShown) {
      HideShowGObj(best, kShown, 0);
      if (!AddProvisionalObject(list, &best, kReusedEqual | kReusedShownFlag)) return nullptr;
    }
    return best;
  }
  MarkerRay pre{};
  if (depth >= kImageDepthLimit || !PreImageRay(ray, &pre)) return nullptr;
  GObj* prePoint = ExistingPointOnRay(pre, nullptr, list, depth + 1);
  return prePoint ? MakeImageOfPoint(ray.object, prePoint, list) : nullptr;
}

// A new point on the ray's object at kNewRayPointFactor marker sizes from the vertex along the dominant axis,
// kept on the object; null when that is not beyond the limit or it cannot be made.
GObj* NewPointOnRay(const MarkerRay& ray, ListOffset* list) {
  LineRecord line{};
  int kind = 0;
  if (!GetStraightLine(ray.object, &line, &kind, nullptr)) return nullptr;
  const bool alongY = std::fabs(ray.direction.y) > std::fabs(ray.direction.x);
  const double step = kNewRayPointFactor * MarkerSize();
  const double sign = (alongY ? ray.direction.y : ray.direction.x) < 0 ? -1.0 : 1.0;
  const double lineSpan = alongY ? line.dy : line.dx;
  if (lineSpan == 0) return nullptr;
  const double target = (alongY ? ray.vertex.y : ray.vertex.x) + sign * step;
  double t = (target - (alongY ? line.start.y : line.start.x)) / lineSpan;
  if (kind == kSegmentKind) t = std::clamp(t, 0.0, 1.0);
  if (kind == kRayKind) t = std::max(t, 0.0);
  const PointD at{line.start.x + t * line.dx, line.start.y + t * line.dy};
  if (!(AlongDominantAxis(ray, at) > kMarkerRayLimit)) return nullptr;
  const PathInterfaceRecord* path = PathInterfaceOfObject(ray.object);
  if (!path || !path->StoredFormOfParameter || path->ParamWords == 0 || path->ParamWords > kMaxParamWords)
    return nullptr;
  uint32_t stored[kMaxParamWords] = {};
  path->StoredFormOfParameter(ray.object, t, stored);
  ListOffset parents = 0, data = 0;
  bool listed = ListHeapAppend(&parents, ray.object->handle);
  for (uint32_t i = 0; listed && i < path->ParamWords; ++i) listed = ListHeapAppend(&data, stored[i]);
  if (!listed) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    return nullptr;
  }
  uint16_t status = kCreatedNew;
  GObj* point = NewGObj(kShown, Method::kPointOnPath, parents, nullptr, data, 1, 0, &status);
  if (!point || !AddProvisionalObject(list, &point, status)) return nullptr;
  return point;
}

GObj* PointOnRay(const MarkerRay& ray, const GObj* skip, ListOffset* list) {
  if (GObj* existing = ExistingPointOnRay(ray, skip, list, 0)) return existing;
  return NewPointOnRay(ray, list);
}

bool IsStraightObject(const GObj* object) { return GetStraightLine(object, nullptr, nullptr, nullptr) != 0; }

// The intersection point of two straight objects, reusing an equal one; for images of two straight objects
// under one transformation, the image of their pre-images' intersection.
GObj* VertexOf(GObj* a, GObj* b, ListOffset* list, int depth) {
  GObj* preA = ParentObjectAt(a, 0);
  GObj* preB = ParentObjectAt(b, 0);
  if (depth < kImageDepthLimit && a != b && TransformOf(a) && IsDuplicateConstruction(a, b) && preA && preB &&
      IsStraightObject(preA) && IsStraightObject(preB)) {
    GObj* preVertex = VertexOf(preA, preB, list, depth + 1);
    return preVertex ? MakeImageOfPoint(a, preVertex, list) : nullptr;
  }
  ListOffset parents = 0;
  if (!ListHeapAppend(&parents, a->handle) || !ListHeapAppend(&parents, b->handle)) {
    ListHeapFree(&parents);
    return nullptr;
  }
  uint16_t status = kCreatedNew;
  GObj* vertex = NewGObj(kShown, Method::kStraightIntersection, parents, nullptr, 0, 1, 0, &status);
  if (!vertex || !AddProvisionalObject(list, &vertex, status)) return nullptr;
  return vertex;
}

}  // namespace

double MarkerSize() { return PointStyleOf(EngineDefaultsRecord().style.pointStyle).Value5; }

GObj* MarkerVertexOf(GObj* a, GObj* b, ListOffset* list) { return a && b ? VertexOf(a, b, list, 0) : nullptr; }

GObj* PointOnMarkerRay(GObj* object, PointD vertex, PointD direction, const GObj* skip, ListOffset* list) {
  if (!object) return nullptr;
  return PointOnRay(MarkerRay{object, vertex, direction}, skip, list);
}

int MatchSharedEndpointMarker(GObj* a, GObj* b, ListOffset* list, GObj** first, GObj** vertex, GObj** second) {
  *first = *vertex = *second = nullptr;
  LineRecord lineA{}, lineB{};
  int kindA = 0, kindB = 0;
  if (!a || !b || !GetStraightLine(a, &lineA, &kindA, nullptr) || !GetStraightLine(b, &lineB, &kindB, nullptr))
    return 0;
  PointD farA{}, farB{}, shared{};
  if (!MatchSharedEndpoint(lineA, kindA, lineB, kindB, &farB, &shared, &farA)) return 0;
  const uint32_t start = ProvisionalListCount(*list);
  const MarkerRay rayA{a, shared, {farA.x - shared.x, farA.y - shared.y}};
  const MarkerRay rayB{b, shared, {farB.x - shared.x, farB.y - shared.y}};
  GObj* v = VertexOf(a, b, list, 0);
  GObj* p = v ? PointOnRay(rayA, v, list) : nullptr;
  GObj* q = p ? PointOnRay(rayB, p, list) : nullptr;
  if (!q) {
    DiscardProvisionalObjects(start, list);
    return 0;
  }
  *first = p;
  *vertex = v;
  *second = q;
  return 1;
}

int ArrangeSelectionForMarking() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  GObj* straights[2] = {};
  int found = 0;
  GObj* other = nullptr;
  // The straight object selected first gives the first point.
  for (GObj* o : SelectionInOrderMade()) {
    const GenusIndex genus = EffectiveGenus(o);
    if (GenusIsA(genus, Genus::kRay) || GenusIsA(genus, Genus::kSegment)) {
      if (found < 2) straights[found++] = o;
    } else {
      other = o;
    }
  }
  if (found < 2) return 0;
  ListOffset list = 0;
  GObj* points[3] = {};
  if (!MatchSharedEndpointMarker(straights[0], straights[1], &list, &points[0], &points[1], &points[2])) return 0;
  // The creation step selects what it made; only the three points stay selected.
  std::vector<GObj*> listed;
  for (uint32_t i = 0; i < ProvisionalListCount(list); i += 2) listed.push_back(GObjOfHandle(ListElementAt(list, i)));
  if (!CommitProvisionalObjects(&list)) return 0;
  listed.insert(listed.end(), {straights[0], straights[1], other});
  for (GObj* o : listed)
    if (o) DeselectGObj(o);
  for (GObj* point : points) {
    DeselectGObj(point);
    SelectGObj(point);
  }
  return 1;
}
