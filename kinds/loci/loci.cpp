#include "kinds/loci/loci.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "model/bounds_join.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/prepared_recompute.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "render/snapshot_kinds.h"

namespace {

// Where the chain of a locus starts in its parent list: after the traced object and the path, or after the
// traced object alone when a number drives it. The elements after the driver are refreshed from here.
constexpr uint32_t kPointDriverIndex = 2;
constexpr uint32_t kNumberDriverIndex = 1;
// Loci along loci are followed this deep at most.
constexpr int kLocusNesting = 64;

bool IsChainMethod(ConstraintIndex c) {
  return c == Method::kLocusAlongPath || c == Method::kLocusOverRange || c == Method::kTransformedPicture ||
         c == Method::kTransformedPoint || c == Method::kTransformedPath;
}
bool IsAlongPath(ConstraintIndex c) { return c == Method::kLocusAlongPath || c == Method::kTransformedPath; }
// The plots that keep samples of their own.
bool IsSampledPlot(ConstraintIndex c) {
  return c == Method::kLocusAlongPath || c == Method::kFunctionPlot || c == Method::kLocusOverRange ||
         c == Method::kTransformedPicture || c == Method::kTransformedPath || c == Method::kParametricPlot ||
         c == Method::kPolarParametricPlot;
}

uint32_t CountOf(ListOffset list) {
  uint32_t count = 0;
  ListCount(list, &count);
  return count;
}
GObj* ElementAt(ListOffset list, uint32_t i) { return GObjOfHandle(ListElementAt(list, i)); }
void SetElementAt(ListOffset list, uint32_t i, GObjHandle handle) {
  uint32_t count = 0;
  uint32_t* elements = ListElements(list, &count);
  if (i < count) elements[i] = handle;
}

bool IsPoint(const GObj* object) { return object && object->classIndex == ObjClass::kPoint; }

// The index of the key's last place in the list at or after start; the count when it has none there.
uint32_t KeyIndex(ListOffset chain, const GObj* key, uint32_t start) {
  const uint32_t count = CountOf(chain);
  for (uint32_t i = count; i-- > start;)
    if (ElementAt(chain, i) == key) return i;
  return count;
}

bool HasParent(const GObj* child, const GObj* parent) { return ListIndexOf(child->parents, parent->handle) >= 0; }

bool AnyParentDefined(const GObj* object) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* parent = GObjOfHandle(parents[i]);
    if (parent && parent->defined) return true;
  }
  return false;
}

// Whether an element after the plot, up to the key, reads the plot's samples.
bool SamplesReadLater(ListOffset chain, uint32_t plotIndex, uint32_t keyIndex, const GObj* plot) {
  for (uint32_t j = plotIndex + 1; j <= keyIndex; ++j) {
    const GObj* o = ElementAt(chain, j);
    if (!o || !HasParent(o, plot)) continue;
    const ConstraintRecord* record = FindConstraint(o->constraintIndex);
    if (record && (record->Flags & kConstraintListensToLoci)) return true;
  }
  return false;
}

// The point an object stands for: a point's position.
int TracedPoint(const GObj* traced, PointD* point) {
  if (!traced->defined) return 0;
  PositionOp position = GObjClassOf(traced->classIndex).Position;
  return position && position(traced, point) ? 1 : 0;
}

// The number a locus over a range gives its driver at a parameter: angles in the page's angle unit
// (directed), distances in its distance unit.
double DriverValueAt(const PlotGeometry& g, double t) {
  const DocumentPreferences& preferences = PreferencesInForce();
  if (g.angleDriven) return RadiansToAngleUnit(preferences.angleUnit, t, true);
  if (g.distanceDriven)
    return ToDistanceUnit(preferences.distanceUnit, DistanceUnitPixelLength(preferences.distanceUnit), t);
  return t;
}

// A point driver's position and exists flag, kept to be put back.
struct SavedPoint {
  GObj* point = nullptr;
  PointD position{};
  int32_t defined = 0;

  void Save(GObj* p) {
    point = p;
    position = PointGeometryOf(p).position;
    defined = p->defined;
  }
  void Restore() const {
    PointGeometryOf(point).position = position;
    point->defined = defined;
  }
};

// The point as it arrived in two registers (a sample's position). Stored as it stands, gcc writes its halves to
// the stack and reads them back as one 16-byte value, a load the processor cannot forward from the two
// 8-byte stores: every sample would wait for those stores to complete before the chain could read the
// driver. Held in registers first, the halves are paired in a register.
[[gnu::always_inline]] inline PointD PairedInRegisters(PointD p) {
  double x = p.x, y = p.y;
#if defined(__x86_64__)
  asm("" : "+x"(x), "+x"(y));
#endif
  return {x, y};
}

void MovePoint(GObj* point, PointD position, int defined) {
  PointGeometryOf(point).position = position;
  point->defined = defined;
}

// A number driver's value words and exists flag, kept to be put back.
struct SavedNumber {
  GObj* number = nullptr;
  ExchangeValueOp exchange = nullptr;
  ValueWords words{};
  int32_t defined = 0;

  // Takes the value, with its words and exists flag set; false when the number's value cannot be set.
  bool SaveAndSet(GObj* n, double value) {
    exchange = n ? GObjClassOf(n->classIndex).ExchangeValue : nullptr;
    if (!exchange) return false;
    number = n;
    defined = n->defined;
    words = {value, 1};
    if (!exchange(n, &words)) return false;
    n->defined = 1;
    return true;
  }
  void Set(double value) const {
    ValueWords next{value, 1};
    exchange(number, &next);
  }
  void Restore() {
    exchange(number, &words);
    number->defined = defined;
  }
};

// One compute of a locus: where the samples go and what they gather.
struct Sampler {
  GObj* locus;
  GObj* traced;
  GObj* driver;        // a point driver; null for a number
  bool replaceDriver;  // the driver's stored parameter follows its position (a looping chain)
  SnapshotFillerOp maker;
  int32_t written;
  bool unbounded;
  BoundsJoin bounds;                // the traced object's bounds at the samples where it exists
  BoundsJoin alternative;           // its visible bounds there, for an unbounded traced object
  const LocusRefreshPlan* refresh;  // the chain from the driver to the traced object, worked out once
  // The locus's samples, which nothing but this compute changes meanwhile, read once.
  uint8_t* samples = nullptr;
  size_t stride = 0;
  int32_t count = 0;
  bool coloured = false;
  const void* context = nullptr;
  // The parameter of the sample being taken, kept here while the chain runs rather than in a register that
  // each compute's call would make wait in memory.
  double parameter = 0;

  void ReadSamples() {
    PlotGeometry& g = PlotGeometryOf(locus);
    samples = g.samples;
    stride = g.sampleStride;
    count = g.sampleCount;
    coloured = g.colouredSamples != 0;
    context = g.snapshotContext;
  }
};

// The maker writes the next sample from the traced object (after its colour word when the samples carry
// colours); a traced object that exists widens the bounds. The caller has found room for it.
inline void WriteNextSample(Sampler& s, double t) {
  uint8_t* at = s.samples + size_t(s.written) * s.stride;
  const GObj* traced = s.traced;
  if (s.coloured) {
    std::memcpy(at, &traced->colour, sizeof traced->colour);
    at += sizeof traced->colour;
  }
  s.maker(traced, at, t, s.context);
  ++s.written;
  if (!traced->defined) return;
  if (!RectIsEmpty(traced->bounds)) s.bounds.Add(traced->bounds);
  if (s.unbounded && !RectIsEmpty(traced->visibleBounds)) s.alternative.Add(traced->visibleBounds);
}

inline void WriteSample(Sampler& s, double t) {
  if (s.written < s.count) WriteNextSample(s, t);
}

void LocusSampleCallback(void* data, double parameter, PointD point, int defined) {
  Sampler& s = *static_cast<Sampler*>(data);
  if (s.written >= s.count) return;
  MovePoint(s.driver, PairedInRegisters(point), defined);
  if (s.replaceDriver) ReplaceDriverParameter(s.driver);
  s.parameter = parameter;
  RunPreparedRecompute(s.refresh->prepared);
  // The chain's computes leave the sampler alone: the room found above is still there.
  WriteNextSample(s, s.parameter);
}

// Point samples the path did not reach stay undefined.
void ClearUnwritten(GObj* locus, int32_t written) {
  PlotGeometry& g = PlotGeometryOf(locus);
  if (g.sampleClass != static_cast<int32_t>(ObjClass::kPoint)) return;
  const size_t offset = (g.colouredSamples ? 4 : 0) + offsetof(PointSample, state);
  const uint32_t undefined = SampleState::kUndefined;
  for (int32_t i = written; i < g.sampleCount; ++i)
    std::memcpy(g.samples + size_t(i) * g.sampleStride + offset, &undefined, sizeof undefined);
}

// A point driver on a path with fewer than two ends lying outside the range widens it.
void WidenRangeToDriver(GObj* locus, GObj* path, const GObj* driver) {
  PlotGeometry& g = PlotGeometryOf(locus);
  if (!driver->defined || driver->constraintIndex != Method::kPointOnPath || ParentObjectAt(driver, 0) != path) return;
  if (g.plotEnds != PathEndCount::kOneEnd && g.plotEnds != PathEndCount::kNoEnd) return;
  const PathInterfaceRecord* record = PathInterfaceOfObject(path);
  if (!record || !record->NearestParameter) return;
  double t = 0;
  record->NearestParameter(path, PointGeometryOf(driver).position, nullptr, &t, nullptr);
  if (t < g.rangeStart) g.rangeStart = t;
  if (t > g.rangeEnd) g.rangeEnd = t;
}

// Marks the object, and every object reached from it through children lists (downwards) or parents lists,
// with the stamp; with among set, the walk goes only through objects that carry that mark.
void MarkReached(GObj* object, bool downwards, uint32_t stamp, uint32_t among) {
  std::vector<GObj*> pending{object};
  object->visitMark = stamp;
  while (!pending.empty()) {
    GObj* o = pending.back();
    pending.pop_back();
    uint32_t count = 0;
    const uint32_t* links = ListElements(downwards ? o->children : o->parents, &count);
    for (uint32_t i = 0; i < count; ++i) {
      GObj* next = GObjOfHandle(links[i]);
      if (!next || next->visitMark == stamp || (among && next->visitMark != among)) continue;
      next->visitMark = stamp;
      pending.push_back(next);
    }
  }
}

}  // namespace

uint32_t MarkLocusDescendants(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return 0;
  const uint32_t stamp = ++sketch->generationCounter;
  MarkReached(object, true, stamp, 0);
  return stamp;
}

LocusChainSpan LocusChainRange(const GObj* object) {
  if (!object) return {0, 0};
  const ConstraintIndex c = object->constraintIndex;
  uint32_t driver = 0;
  if (c == Method::kLocusOverRange) {
    driver = kNumberDriverIndex;
  } else if (IsChainMethod(c)) {
    driver = kPointDriverIndex;
  } else {
    return {0, 0};
  }
  const uint32_t count = CountOf(object->parents);
  if (count <= driver) return {0, 0};
  return {driver, count - 1};
}

namespace {

// Whether the refresh up to the key recomputes the element at i, or only gives it defined.
bool RefreshRecomputes(ListOffset chain, uint32_t i, uint32_t keyIndex, const GObj* o) {
  return i == keyIndex || !IsSampledPlot(o->constraintIndex) || SamplesReadLater(chain, i, keyIndex, o);
}

void RefreshElement(GObj* o, bool recompute) {
  if (recompute) {
    RecomputeGObj(o, nullptr, 0);
  } else {
    o->defined = AnyParentDefined(o) ? 1 : 0;
  }
}

}  // namespace

void LocusRefreshParents(ListOffset chain, const GObj* key, uint32_t start) {
  // A key before start (the locus of its own driver) is the driver itself, which the caller places.
  const uint32_t keyIndex = KeyIndex(chain, key, start);
  if (keyIndex >= CountOf(chain)) return;
  for (uint32_t i = start; i <= keyIndex; ++i) {
    GObj* o = ElementAt(chain, i);
    if (o) RefreshElement(o, RefreshRecomputes(chain, i, keyIndex, o));
  }
}

LocusRefreshPlan PlanLocusRefresh(ListOffset chain, const GObj* key, uint32_t start) {
  LocusRefreshPlan plan;
  const uint32_t keyIndex = KeyIndex(chain, key, start);
  if (keyIndex >= CountOf(chain)) return plan;
  std::vector<GObj*> objects;
  std::vector<uint8_t> recompute;
  for (uint32_t i = start; i <= keyIndex; ++i) {
    GObj* o = ElementAt(chain, i);
    if (!o) continue;
    objects.push_back(o);
    recompute.push_back(RefreshRecomputes(chain, i, keyIndex, o) ? 1 : 0);
  }
  // The caller reads only the key between the runs and puts the chain back in full afterwards.
  PrepareRecompute(objects.data(), static_cast<uint32_t>(objects.size()), recompute.data(), &plan.prepared, true);
  return plan;
}

void RunLocusRefresh(const LocusRefreshPlan& plan) { RunPreparedRecompute(plan.prepared); }

int IsUpstreamOf(GObj* path, GObj* driver, GObj* traced, int pathRule, GObj** chain) {
  *chain = nullptr;
  Sketch* sketch = CurrentSketch();
  if (!sketch || !driver || !traced) return 0;
  const uint32_t descendant = MarkLocusDescendants(driver);
  if (traced->visitMark != descendant) return 0;
  if (pathRule && path && path->visitMark == descendant) return 0;
  const uint32_t upstream = ++sketch->generationCounter;
  MarkReached(traced, false, upstream, descendant);
  GObj* tail = nullptr;
  for (GObj* o = driver; o && o != kGObjUnlinked; o = o->next) {
    if (o->visitMark != upstream) continue;
    o->chainLink = nullptr;
    if (tail) {
      tail->chainLink = o;
    } else {
      *chain = o;
    }
    tail = o;
    if (o == traced) return 1;
  }
  *chain = nullptr;
  return 0;
}

ListOffset BuildLocusParents(GObj* traced, GObj* path, GObj* driver, ConstraintIndex method, int* code) {
  *code = kLocusNotDefined;
  const bool pointDriver = IsPoint(driver);
  if (!traced || !driver || (pointDriver && !path)) return 0;
  GObj* chain = nullptr;
  if (!IsUpstreamOf(path, driver, traced, method == Method::kLocusAlongPath ? 1 : 0, &chain)) return 0;
  uint32_t length = 0;
  for (GObj* o = chain; o; o = o->chainLink) ++length;
  ListOffset list = 0;
  bool made = ListHeapAlloc(1 + (pointDriver ? 1 : 0) + length, &list, 0) && ListHeapAppend(&list, traced->handle) &&
              (!pointDriver || ListHeapAppend(&list, path->handle));
  for (GObj* o = chain; made && o; o = o->chainLink) made = ListHeapAppend(&list, o->handle);
  if (!made) {
    ListHeapFree(&list);
    *code = kLocusOutOfMemory;
    return 0;
  }
  return list;
}

GObj* CreateLocus(GObj* path, int image, GObj* traced, GObj* driver, uint16_t* status) {
  uint16_t local = kCreatedNew;
  if (!status) status = &local;
  *status = kCreatedNew;
  ConstraintIndex method = path ? Method::kLocusAlongPath : Method::kLocusOverRange;
  ListOffset data = 0;
  if (image) {
    if (!path) return nullptr;
    if (path->classIndex == ObjClass::kPicture) {
      method = Method::kTransformedPicture;
      uint32_t words[2];
      DoubleToWords(kPictureMeshTolerance, words);
      if (!ListHeapAppend(&data, words[0]) || !ListHeapAppend(&data, words[1])) {
        ListHeapFree(&data);
        return nullptr;
      }
    } else {
      method = IsPoint(path) ? Method::kTransformedPoint : Method::kTransformedPath;
    }
  }
  int code = kLocusNotDefined;
  ListOffset parents = BuildLocusParents(traced, path, driver, method, &code);
  if (!parents) {
    ListHeapFree(&data);
    return nullptr;
  }
  GObj* object = NewGObj(kShown, method, parents, nullptr, data, 1, 0, status);
  if (object) RecomputeGObj(object, nullptr, 1);
  return object;
}

void ComputeLocus(GObj* locus, const GObjHandle*) {
  PlotGeometry& g = PlotGeometryOf(locus);
  const bool numberDriven = locus->constraintIndex == Method::kLocusOverRange;
  GObj* traced = ParentObjectAt(locus, 0);
  GObj* second = ParentObjectAt(locus, 1);
  GObj* driver = numberDriven ? second : ParentObjectAt(locus, static_cast<int>(kPointDriverIndex));
  const SnapshotKind& kind = SnapshotKindOf(g.sampleKind);
  SnapshotFillerOp maker =
      traced && kind.GetSnapshotMaker ? kind.GetSnapshotMaker(traced, kSnapshotLocusForm, g.snapshotContext) : nullptr;
  if (!traced || !driver || !maker || !g.samples || g.sampleCount <= 0 ||
      (!numberDriven && (!IsPoint(driver) || !second || !second->defined))) {
    locus->defined = 0;
    return;
  }

  Sampler s{locus,
            traced,
            numberDriven ? nullptr : driver,
            false,
            maker,
            0,
            GObjClassOf(traced->classIndex).IsUnbounded != 0,
            BoundsJoin{},
            BoundsJoin{},
            nullptr};
  s.ReadSamples();
  SavedPoint savedPoint;
  SavedNumber savedNumber;
  if (numberDriven) {
    if (!savedNumber.SaveAndSet(driver, DriverValueAt(g, g.rangeStart))) {
      locus->defined = 0;
      return;
    }
    const int32_t n = g.sampleCount;
    const double step = n > 1 ? (g.rangeEnd - g.rangeStart) / (n - 1) : 0;
    const double first = DriverValueAt(g, g.rangeStart), last = DriverValueAt(g, g.rangeEnd);
    const double valueStep = n > 1 ? (last - first) / (n - 1) : 0;
    const LocusRefreshPlan refresh = PlanLocusRefresh(locus->parents, traced, kNumberDriverIndex + 1);
    for (int32_t i = 0; i < n; ++i) {
      const bool end = i == n - 1 && n > 1;
      savedNumber.Set(end ? last : first + i * valueStep);
      RunLocusRefresh(refresh);
      WriteSample(s, end ? g.rangeEnd : g.rangeStart + i * step);
    }
  } else {
    savedPoint.Save(driver);
    WidenRangeToDriver(locus, second, driver);
    s.replaceDriver = LocusLoopGuard(driver, locus->parents, traced) != 0;
    const PathInterfaceRecord* record = PathInterfaceOfObject(second);
    const LocusRefreshPlan refresh = PlanLocusRefresh(locus->parents, traced, kPointDriverIndex + 1);
    s.refresh = &refresh;
    if (record && record->SampleAlongPath) {
      const double range[2] = {g.rangeStart, g.rangeEnd};
      record->SampleAlongPath(second, g.sampleCount, range, LocusSampleCallback, &s);
    }
  }
  ClearUnwritten(locus, s.written);
  Rect16 bounds = kEmptyRect16, alternative = kEmptyRect16;
  s.bounds.WidenRect(&bounds);
  if (g.sampleClass == static_cast<int32_t>(ObjClass::kPoint)) PlotContinuityPass(locus, &bounds);
  if (s.unbounded) {
    s.alternative.WidenRect(&alternative);
  } else {
    alternative = bounds;
  }

  if (numberDriven) {
    savedNumber.Restore();
    LocusRefreshParents(locus->parents, traced, kNumberDriverIndex + 1);
  } else {
    savedPoint.Restore();
    if (s.replaceDriver) ReplaceDriverParameter(driver);
    LocusRefreshParents(locus->parents, traced, kPointDriverIndex + 1);
  }
  locus->bounds = bounds;
  locus->visibleBounds = alternative;
  locus->defined = RectIsEmpty(bounds) ? 0 : 1;
}

void ComputeTransformedPoint(GObj* object, const GObjHandle*) {
  GObj* image = ParentObjectAt(object, 0);
  GObj* preimage = ParentObjectAt(object, 1);
  GObj* driver = ParentObjectAt(object, static_cast<int>(kPointDriverIndex));
  if (!IsPoint(image) || !IsPoint(preimage) || !IsPoint(driver) || !preimage->defined) {
    object->defined = 0;
    return;
  }
  SavedPoint saved;
  saved.Save(driver);
  MovePoint(driver, PointGeometryOf(preimage).position, 1);
  LocusRefreshParents(object->parents, image, kPointDriverIndex + 1);
  object->defined = image->defined;
  if (image->defined) {
    PointGeometryOf(object).position = PointGeometryOf(image).position;
    RefreshPointBounds(object);
  }
  saved.Restore();
  LocusRefreshParents(object->parents, image, kPointDriverIndex + 1);
}

int LocusPointAt(GObj* locus, double t, PointD* point) {
  const ConstraintIndex c = locus->constraintIndex;
  GObj* traced = ParentObjectAt(locus, 0);
  if (!traced) return 0;
  if (c == Method::kLocusOverRange) {
    SavedNumber saved;
    if (!saved.SaveAndSet(ParentObjectAt(locus, static_cast<int>(kNumberDriverIndex)),
                          DriverValueAt(PlotGeometryOf(locus), t)))
      return 0;
    LocusRefreshParents(locus->parents, traced, kNumberDriverIndex + 1);
    const int answer = TracedPoint(traced, point);
    saved.Restore();
    LocusRefreshParents(locus->parents, traced, kNumberDriverIndex + 1);
    return answer;
  }
  if (!IsAlongPath(c)) return 0;
  GObj* path = ParentObjectAt(locus, 1);
  GObj* driver = ParentObjectAt(locus, static_cast<int>(kPointDriverIndex));
  const PathInterfaceRecord* record = path ? PathInterfaceOfObject(path) : nullptr;
  if (!IsPoint(driver) || !record || !record->PointAtParameter) return 0;

  // A path locus that shares this chain is put back as it was afterwards.
  struct SavedInner {
    GObj* locus = nullptr;
    double range[2] = {};
    SavedPoint driver;
  } inner;
  if (path->classIndex == ObjClass::kPlot && LocusSharesChain(locus)) {
    inner.locus = path;
    inner.range[0] = PlotGeometryOf(path).rangeStart;
    inner.range[1] = PlotGeometryOf(path).rangeEnd;
    GObj* innerDriver = ParentObjectAt(path, static_cast<int>(kPointDriverIndex));
    if (IsAlongPath(path->constraintIndex) && IsPoint(innerDriver)) inner.driver.Save(innerDriver);
  }

  PointD at{};
  int defined = 0;
  record->PointAtParameter(path, t, &at, &defined);
  // A driver on the path carries the parameter while it stands there.
  uint32_t stored[kMaxParamWords] = {}, fresh[kMaxParamWords] = {};
  const uint32_t words = std::min<uint32_t>(record->ParamWords, kMaxParamWords);
  const bool onPath = driver->constraintIndex == Method::kPointOnPath && ParentObjectAt(driver, 0) == path &&
                      words > 0 && record->StoredFormOfParameter && ReadDataWords(driver, words, stored);
  if (onPath) {
    record->StoredFormOfParameter(path, t, fresh);
    StoreDataWords(driver, fresh, words);
  }
  int answer = 0;
  if (defined) {
    SavedPoint saved;
    saved.Save(driver);
    MovePoint(driver, at, 1);
    LocusRefreshParents(locus->parents, traced, kPointDriverIndex + 1);
    answer = TracedPoint(traced, point);
    saved.Restore();
    LocusRefreshParents(locus->parents, traced, kPointDriverIndex + 1);
  }
  if (onPath) StoreDataWords(driver, stored, words);
  if (inner.locus) {
    PlotGeometryOf(inner.locus).rangeStart = inner.range[0];
    PlotGeometryOf(inner.locus).rangeEnd = inner.range[1];
    if (inner.driver.point) {
      inner.driver.Restore();
      LocusRefreshParents(inner.locus->parents, ParentObjectAt(inner.locus, 0), kPointDriverIndex + 1);
    }
  }
  return answer;
}

int LocusLoopGuard(const GObj* driver, ListOffset chain, const GObj* key) {
  if (!driver || driver->constraintIndex != Method::kPointOnPath) return 0;
  const uint32_t keyIndex = KeyIndex(chain, key, 1);
  const uint32_t count = CountOf(chain);
  for (uint32_t i = 1; i < count && i <= keyIndex; ++i) {
    const GObj* o = ElementAt(chain, i);
    if (!o || !IsChainMethod(o->constraintIndex)) continue;
    const LocusChainSpan span = LocusChainRange(o);
    for (uint32_t j = span.driver; span.last && j <= span.last; ++j)
      if (ElementAt(o->parents, j) == driver) return 1;
  }
  return 0;
}

int LocusSharesChain(const GObj* locus) {
  const LocusChainSpan own = LocusChainRange(locus);
  if (!own.last) return 0;
  const GObj* path = ParentObjectAt(locus, 1);
  for (int depth = 0; path && IsChainMethod(path->constraintIndex) && depth < kLocusNesting; ++depth) {
    const LocusChainSpan span = LocusChainRange(path);
    for (uint32_t k = own.driver + 1; span.last && k <= own.last; ++k) {
      const GObj* o = ElementAt(locus->parents, k);
      for (uint32_t j = span.driver; o && j <= span.last; ++j)
        if (ElementAt(path->parents, j) == o) return 1;
    }
    if (!IsAlongPath(path->constraintIndex)) break;
    path = ParentObjectAt(path, 1);
  }
  return 0;
}

void ReplaceDriverParameter(GObj* driver) {
  GObj* path = driver ? ParentObjectAt(driver, 0) : nullptr;
  if (!path || !driver->defined || !path->defined) return;
  const PathInterfaceRecord* record = PathInterfaceOfObject(path);
  const uint32_t words = record ? std::min<uint32_t>(record->ParamWords, kMaxParamWords) : 0;
  if (!words || !record->NearestParameter) return;
  uint32_t stored[kMaxParamWords] = {};
  record->NearestParameter(path, PointGeometryOf(driver).position, nullptr, nullptr, stored);
  StoreDataWords(driver, stored, words);
}

ListOffset MakeLocusTwins(GObj* locus) {
  const LocusChainSpan span = LocusChainRange(locus);
  Sketch* sketch = CurrentSketch();
  if (!span.last || !sketch) return 0;
  for (uint32_t i = span.driver; i <= span.last; ++i)
    if (!ElementAt(locus->parents, i)) return 0;
  ListOffset list = 0;
  if (!ListHeapCopyList(locus->parents, &list)) return 0;
  const uint32_t length = span.last - span.driver + 1;
  // The chain's elements carry their place in the chain in their visit marks meanwhile, in a range of marks
  // no walk has handed out.
  const uint32_t base = sketch->generationCounter + 1;
  sketch->generationCounter += length;
  std::vector<uint32_t> marks(length);
  for (uint32_t k = 0; k < length; ++k) marks[k] = ElementAt(locus->parents, span.driver + k)->visitMark;
  for (uint32_t k = 0; k < length; ++k) ElementAt(locus->parents, span.driver + k)->visitMark = base + k;
  uint32_t made = 0;
  for (; made < length; ++made) {
    GObj* original = ElementAt(locus->parents, span.driver + made);
    MakeTwinOp make = GObjClassOf(original->classIndex).MakeTwin;
    GObj* twin = make ? make(nullptr, original) : nullptr;
    if (!twin) break;
    SetElementAt(list, span.driver + made, twin->handle);
  }
  if (made == length) {
    for (uint32_t k = 0; k < length; ++k) {
      GObj* twin = ElementAt(list, span.driver + k);
      const uint32_t parentCount = CountOf(twin->parents);
      for (uint32_t j = 0; j < parentCount; ++j) {
        const GObj* parent = ElementAt(twin->parents, j);
        if (!parent || parent->visitMark < base || parent->visitMark - base >= length) continue;
        const uint32_t place = parent->visitMark - base;
        if (ElementAt(locus->parents, span.driver + place) == parent)
          SetElementAt(twin->parents, j, ListElementAt(list, span.driver + place));
      }
    }
  }
  for (uint32_t k = 0; k < length; ++k) ElementAt(locus->parents, span.driver + k)->visitMark = marks[k];
  if (made == length) return list;
  for (uint32_t k = 0; k < made; ++k) DestroyGObj(ElementAt(list, span.driver + k), 0, 1);
  ListHeapFree(&list);
  return 0;
}

int CanTwinChain(const GObj* locus) {
  const LocusChainSpan span = LocusChainRange(locus);
  if (!span.last) return 0;
  for (uint32_t i = span.driver; i <= span.last; ++i) {
    const GObj* o = ElementAt(locus->parents, i);
    if (!o || !GObjClassOf(o->classIndex).MakeTwin) return 0;
    const ConstraintRecord* record = FindConstraint(o->constraintIndex);
    if (!record || !(record->Flags & kConstraintLocusSampling)) return 0;
  }
  return 1;
}

void FreeLocusTwins(const GObj* locus, ListOffset* twins) {
  const LocusChainSpan span = LocusChainRange(locus);
  for (uint32_t i = span.driver; span.last && i <= span.last; ++i) {
    GObj* twin = ElementAt(*twins, i);
    if (twin && twin != ElementAt(locus->parents, i)) DestroyGObj(twin, 0, 1);
  }
  ListHeapFree(twins);
}

int LocusModeOf(const GObj* locus) {
  return locus && locus->classIndex == ObjClass::kPlot ? PlotGeometryOf(locus).sampleClass : -1;
}

std::vector<MethodOps> LocusMethodOps() {
  return {{Method::kLocusAlongPath, ComputeLocus, nullptr},
          {Method::kLocusOverRange, ComputeLocus, nullptr},
          {Method::kTransformedPath, ComputeLocus, nullptr},
          {Method::kTransformedPoint, ComputeTransformedPoint, nullptr}};
}

std::vector<LocusPointAtRow> LocusPointAtOps() {
  return {{Method::kLocusAlongPath, LocusPointAt},
          {Method::kLocusOverRange, LocusPointAt},
          {Method::kTransformedPath, LocusPointAt}};
}
