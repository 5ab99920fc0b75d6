/*
 * Gathers the operations of the geometric kinds into lists and writes them into the program's
 * tables, either to stay or for the lifetime of a scope. InstallGeometricKinds and
 * GeometricKindsScope walk the same lists, so an entry added to a list is both installed and put
 * back. The scope saves what a table held before writing to it, and its destructor undoes the
 * writes largely in reverse. The factory and undo services are copies of those installed at that
 * moment with a few members replaced, so other services they should keep have to be installed
 * first.
 */
#include "kinds/geometric_kinds.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/arcs.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/merge_plan.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/path_intersections.h"
#include "kinds/geometry/point_merge.h"
#include "kinds/geometry/point_split.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/polygons.h"
#include "kinds/geometry/related_objects.h"
#include "kinds/geometry/straights.h"
#include "kinds/geometry/tick_marks.h"
#include "kinds/geometry/transformations.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_points.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/graph_building.h"
#include "kinds/graphs/grid_forms.h"
#include "kinds/graphs/plot_paths.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/iterations.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/transformed_pictures.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/derived_cache.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/service_ops.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "render/snapshot_kinds.h"

namespace {

// The undo records of grid form and axis changes.
constexpr uint32_t kGridFormRecordTypes[] = {kUndoPolarGrid, kUndoSquareGrid, kUndoRectangularGrid, kUndoChangeAxis};

// The path kinds of straight objects.
constexpr uint32_t kStraightPathKinds[] = {PathKind::kSegment, PathKind::kRay, PathKind::kLine};

// The undo log exchanges an object's geometry with a saved block as the class's geometry flatten does in
// exchange mode; a class without one exchanges its class part byte for byte.
int ExchangeGeometryByFlatten(GObj* object, uint8_t* block, uint32_t available, uint32_t* used) {
  *used = 0;
  const GObjClass& row = GObjClassOf(object->classIndex);
  if (!row.FlattenGeometry) {
    // The swap covers what follows the GObj head, so a class no larger than the head exchanges
    // zero bytes and still succeeds.
    uint32_t size = row.ObjectSize > sizeof(GObj) ? row.ObjectSize - static_cast<uint32_t>(sizeof(GObj)) : 0;
    if (size > available) return 0;
    std::swap_ranges(static_cast<uint8_t*>(ClassPartOf(object)), static_cast<uint8_t*>(ClassPartOf(object)) + size,
                     block);
    *used = size;
    return 1;
  }
  FlattenContext size{};
  size.mode = kFlattenSize;
  size.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
  size.target = {kFlattenSideMemoryRecord, 0, nullptr, nullptr, nullptr};
  // The first pass only measures, so a block that is too small is refused before the exchange
  // starts.
  if (IsFailure(row.FlattenGeometry(&size)) || size.target.size > available) return 0;
  // The second pass gets the block at the measured size, and *used is set only after it succeeds;
  // a failure leaves *used at 0.
  FlattenContext exchange{};
  exchange.mode = kFlattenExchange;
  exchange.advance = 1;
  exchange.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
  exchange.target = {kFlattenSideMemoryRecord, size.target.size, block, block, nullptr};
  if (IsFailure(row.FlattenGeometry(&exchange))) return 0;
  *used = size.target.size;
  return 1;
}

// Joins the kinds' method lists in a fixed order. If a method occurred twice, both entries would
// be registered in turn, and the scope's reversed restore would still end with the operations that
// were there first.
std::vector<MethodOps> AllMethodOps() {
  std::vector<MethodOps> all;
  for (const MethodOps& ops : PointMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : StraightMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : CircleMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : ArcMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : AngleMarkerMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : TickMarkMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : PolygonMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : AxisMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : CoordinateSystemMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : AxisPointMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : TransformationMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : IterationMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : LocusMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : TransformedPictureMethodOps()) all.push_back(ops);
  all.push_back({Method::kPathIntersection, ComputePathIntersection, nullptr});
  return all;
}

// A class row's operations with the index they go to. ops holds what the kind supplies; the scope
// merges it with the row already in the table.
struct ClassOps {
  uint32_t classIndex;
  GObjClass ops;
};
std::vector<ClassOps> AllClassOps() {
  return {{ObjClass::kPoint, PointClassOps()},
          {ObjClass::kStraight, StraightClassOps()},
          {ObjClass::kCircle, CircleClassOps()},
          {ObjClass::kCircleInterior, CircleInteriorClassOps()},
          {ObjClass::kPolygon, PolygonClassOps()},
          {ObjClass::kArc, ArcClassOps()},
          {ObjClass::kArcInterior, ArcInteriorClassOps()},
          {ObjClass::kAxis, AxisClassOps()},
          {ObjClass::kCoordinateSystem, CoordinateSystemClassOps()},
          {ObjClass::kPlot, PlotClassOps()},
          {ObjClass::kAngleMarker, AngleMarkerClassOps()},
          {ObjClass::kTickMark, TickMarkClassOps()},
          {ObjClass::kIterationRule, IterationRuleClassOps()},
          {ObjClass::kIteratedImage, IteratedImageClassOps()}};
}

struct PathOps {
  uint32_t pathKind;
  PathInterfaceRecord ops;
};
std::vector<PathOps> AllPathOps() {
  std::vector<PathOps> all;
  for (uint32_t kind : kStraightPathKinds) all.push_back({kind, StraightPathInterface(kind)});
  all.push_back({PathKind::kPolygon, PolygonPathInterface()});
  all.push_back({PathKind::kCircle, CirclePathInterface()});
  all.push_back({PathKind::kArc, ArcPathInterface()});
  all.push_back({PathKind::kAxis, AxisPathInterface()});
  all.push_back({PathKind::kPlot, PlotPathInterface()});
  return all;
}

struct CopyOps {
  uint32_t snapshotKind;
  SnapshotKind ops;
};
std::vector<CopyOps> AllCopyOps() {
  return {{SnapshotKindIndex::kPoints, PointSnapshotOps()},
          {SnapshotKindIndex::kStraights, StraightSnapshotOps()},
          {SnapshotKindIndex::kCircles, CircleSnapshotOps()},
          {SnapshotKindIndex::kPolygons, PolygonSnapshotOps()},
          {SnapshotKindIndex::kArcs, ArcSnapshotOps()},
          {SnapshotKindIndex::kPlots, PlotSnapshotKindOps()},
          {SnapshotKindIndex::kColourMeshes, ColourMeshSnapshotOps()}};
}

// Starts from a copy of the installed services, so the members not assigned here keep their
// functions. The copy is taken at the call, and services installed later are not in it.
FactoryServices FactoryServicesWithKinds() {
  FactoryServices services = InstalledFactoryServices();
  services.MatchesIntersection = MatchesIntersection;
  services.CompareConstraintData = CompareConstraintData;
  services.UpdateRelatedAfterConstruction = UpdateRelatedAfterConstruction;
  services.TickMarkMatchesRecord = TickMarkMatchesRecord;
  return services;
}

// The undo records the kinds own.
struct RecordOps {
  uint32_t type;
  UndoRecordOps ops;
};
std::vector<RecordOps> AllRecordOps() {
  std::vector<RecordOps> records = {{kUndoSplitPoint, SplitPointRecordOps()},
                                    {kUndoSplitFrom, SplitFromRecordOps()},
                                    {kUndoMergeTo, MergeToRecordOps()},
                                    {kUndoMergePoints, MergePointsRecordOps()},
                                    {kUndoSavedParentLists, SavedParentListsRecordOps()},
                                    {kUndoMergeFlips, MergeFlipsRecordOps()},
                                    {kUndoResizePlot, PlotRangeUndoOps()}};
  // Changes to a polar, square or rectangular grid and changes of an axis share one set of
  // operations under their separate record types.
  for (uint32_t type : kGridFormRecordTypes) records.push_back({type, GridFormUndoOps()});
  records.push_back({kUndoEditCoordinates, PlottedPointUndoOps()});
  return records;
}

// Like the factory services this is a changed copy: the undo log gets the geometry exchange above
// and the point re-binding, and its other services stay.
UndoServices UndoServicesWithKinds() {
  UndoServices services = InstalledUndoServices();
  services.ExchangeGeometry = ExchangeGeometryByFlatten;
  services.RebindPoint = RebindPoint;
  return services;
}

}  // namespace

// Keeps nothing of what it replaces, so it cannot be undone; GeometricKindsScope is the form that
// restores. A whole set of factory or undo services installed after this call would drop the
// functions added here, unless it is built from the installed set in the same way.
void InstallGeometricKinds() {
  for (const ClassOps& c : AllClassOps()) RegisterGObjClass(c.classIndex, c.ops);
  for (const MethodOps& ops : AllMethodOps())
    RegisterConstraintOperations(ops.method, ops.compute, ops.flattenExtra, ops.resolvedCompute);
  for (const PathOps& p : AllPathOps()) RegisterPathInterface(p.pathKind, p.ops);
  for (const CopyOps& c : AllCopyOps()) RegisterSnapshotKind(c.snapshotKind, c.ops);
  for (const RecordOps& r : AllRecordOps()) RegisterUndoRecordOps(r.type, r.ops);
  InstallFactoryServices(FactoryServicesWithKinds());
  InstallUndoServices(UndoServicesWithKinds());
  InstallMarkServiceOps(GraphMarkServices(KindMarkServices()));
  RegisterTextKindHandler(TextKind::kAxis, AxisLabelStyleChanged);
  InstallPlotSnapshotOps(PlotLookOps());
  InstallDerivedCacheOps(PathPairCacheOps());
  for (const LocusPointAtRow& row : LocusPointAtOps()) RegisterPlotPointAt(row.method, row.pointAt);
}

// What the scope needs to undo its work: plain copies for the tables written through register
// functions, and installer objects for the others, which put back the old contents when they are
// destroyed.
struct GeometricKindsScope::Saved {
  struct SavedMethod {
    ConstraintIndex method;
    ConstraintComputeOp compute;
    ConstraintFlattenOp flattenExtra;
    ConstraintResolvedComputeOp resolvedCompute;
  };
  std::vector<SavedMethod> methods;
  // The installers are held by pointer, so a growing vector moves pointers and never destroys or
  // copies an installer before its turn.
  std::vector<std::unique_ptr<GObjClassRowInstaller>> classes;
  std::vector<std::unique_ptr<PathInterfaceRowInstaller>> paths;
  std::vector<std::unique_ptr<SnapshotKindRowInstaller>> copies;
  std::vector<RecordOps> records;
  // Optional, because an installer can be made only once its services have been built, and reset()
  // ends it at a chosen point of the destructor.
  std::optional<FactoryServicesInstaller> factory;
  std::optional<UndoServicesInstaller> undo;
  std::optional<MarkServiceOpsInstaller> marks;
  std::optional<PlotSnapshotOpsInstaller> plotLook;
  std::optional<DerivedCacheOpsInstaller> pathPairs;
  std::vector<std::unique_ptr<PlotPointAtRegistrar>> plotPoints;
  TextKindHandlerOp axisText = nullptr;
};

GeometricKindsScope::GeometricKindsScope() : saved_(std::make_unique<Saved>()) {
  Saved& s = *saved_;
  // The installer takes a whole row, so the kind's operations are first merged with the row now in
  // the table.
  for (const ClassOps& c : AllClassOps())
    s.classes.push_back(
        std::make_unique<GObjClassRowInstaller>(c.classIndex, MergeGObjClassOps(GObjClassOf(c.classIndex), c.ops)));
  for (const MethodOps& ops : AllMethodOps()) {
    const ConstraintRecord& record = ConstraintAt(ops.method);
    // The functions in place are copied before the registration overwrites them.
    s.methods.push_back({ops.method, record.Compute, record.FlattenExtra, record.ResolvedCompute});
    RegisterConstraintOperations(ops.method, ops.compute, ops.flattenExtra, ops.resolvedCompute);
  }
  for (const PathOps& p : AllPathOps())
    s.paths.push_back(std::make_unique<PathInterfaceRowInstaller>(
        p.pathKind, MergePathInterfaceOps(PathInterfaceOf(p.pathKind), p.ops)));
  for (const CopyOps& c : AllCopyOps())
    s.copies.push_back(std::make_unique<SnapshotKindRowInstaller>(
        c.snapshotKind, MergeSnapshotKindOps(SnapshotKindOf(c.snapshotKind), c.ops)));
  for (const RecordOps& r : AllRecordOps()) {
    s.records.push_back({r.type, UndoRecordOpsOf(r.type)});
    RegisterUndoRecordOps(r.type, r.ops);
  }
  s.factory.emplace(FactoryServicesWithKinds());
  s.pathPairs.emplace(PathPairCacheOps());
  s.undo.emplace(UndoServicesWithKinds());
  s.marks.emplace(GraphMarkServices(KindMarkServices()));
  s.plotLook.emplace(PlotLookOps());
  for (const LocusPointAtRow& row : LocusPointAtOps())
    s.plotPoints.push_back(std::make_unique<PlotPointAtRegistrar>(row.method, row.pointAt));
  // The old handler has to be read before the next statement replaces it.
  s.axisText = TextKindHandlerOf(TextKind::kAxis);
  RegisterTextKindHandler(TextKind::kAxis, AxisLabelStyleChanged);
}

// Works through each table from its last entry to its first, so if a row was written twice, the
// earliest saved contents are what remains. The path-pair cache installer is not ended in this
// body; it goes with saved_ afterwards.
GeometricKindsScope::~GeometricKindsScope() {
  // The vectors are emptied with pop_back because the standard does not fix the order in which a
  // vector destroys its elements.
  Saved& s = *saved_;
  while (!s.plotPoints.empty()) s.plotPoints.pop_back();
  s.plotLook.reset();
  s.marks.reset();
  RegisterTextKindHandler(TextKind::kAxis, s.axisText);
  s.undo.reset();
  s.factory.reset();
  for (auto it = s.records.rbegin(); it != s.records.rend(); ++it) RegisterUndoRecordOps(it->type, it->ops);
  while (!s.copies.empty()) s.copies.pop_back();
  while (!s.paths.empty()) s.paths.pop_back();
  for (auto it = s.methods.rbegin(); it != s.methods.rend(); ++it)
    RestoreConstraintOperations(it->method, it->compute, it->flattenExtra, it->resolvedCompute);
  while (!s.classes.empty()) s.classes.pop_back();
}
