#include "kinds/geometric_kinds.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kinds/path_interface.h"
#include "kinds/points.h"
#include "kinds/straights.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/undo_log.h"
#include "render/snapshot_kinds.h"

namespace {

// The classes' own path kinds: straight objects and the line operations of axes.
constexpr uint32_t kStraightPathKinds[] = {PathKind::kSegment, PathKind::kRay, PathKind::kLine, PathKind::kAxis};

// The undo log exchanges an object's geometry with a saved block as the class's geometry flatten does in
// exchange mode; a class without one exchanges its class part byte for byte.
int ExchangeGeometryByFlatten(GObj* object, uint8_t* block, uint32_t available, uint32_t* used) {
  *used = 0;
  const GObjClass& row = GObjClassOf(object->classIndex);
  if (!row.FlattenGeometry) {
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
  if (IsFailure(row.FlattenGeometry(&size)) || size.target.size > available) return 0;
  FlattenContext exchange{};
  exchange.mode = kFlattenExchange;
  exchange.advance = 1;
  exchange.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
  exchange.target = {kFlattenSideMemoryRecord, size.target.size, block, block, nullptr};
  if (IsFailure(row.FlattenGeometry(&exchange))) return 0;
  *used = size.target.size;
  return 1;
}

std::vector<MethodOps> AllMethodOps() {
  std::vector<MethodOps> all;
  for (const MethodOps& ops : PointMethodOps()) all.push_back(ops);
  for (const MethodOps& ops : StraightMethodOps()) all.push_back(ops);
  return all;
}

FactoryServices FactoryServicesWithKinds() {
  FactoryServices services = InstalledFactoryServices();
  services.MatchesIntersection = MatchesIntersection;
  return services;
}

UndoServices UndoServicesWithKinds() {
  UndoServices services = InstalledUndoServices();
  services.ExchangeGeometry = ExchangeGeometryByFlatten;
  services.RebindPoint = RebindPoint;
  return services;
}

}  // namespace

void InstallGeometricKinds() {
  RegisterGObjClass(ObjClass::kPoint, PointClassOps());
  RegisterGObjClass(ObjClass::kStraight, StraightClassOps());
  for (const MethodOps& ops : AllMethodOps()) RegisterConstraintOperations(ops.method, ops.compute, ops.flattenExtra);
  for (uint32_t kind : kStraightPathKinds) RegisterPathInterface(kind, StraightPathInterface(kind));
  RegisterSnapshotKind(SnapshotKindIndex::kPoints, PointSnapshotOps());
  RegisterSnapshotKind(SnapshotKindIndex::kStraights, StraightSnapshotOps());
  InstallFactoryServices(FactoryServicesWithKinds());
  InstallUndoServices(UndoServicesWithKinds());
}

struct GeometricKindsScope::Saved {
  struct SavedMethod {
    ConstraintIndex method;
    ConstraintComputeOp compute;
    ConstraintFlattenOp flattenExtra;
  };
  std::vector<SavedMethod> methods;
  std::optional<GObjClassRowInstaller> points, straights;
  std::optional<PathInterfaceRowInstaller> paths[std::size(kStraightPathKinds)];
  std::optional<SnapshotKindRowInstaller> pointCopies, straightCopies;
  std::optional<FactoryServicesInstaller> factory;
  std::optional<UndoServicesInstaller> undo;
};

GeometricKindsScope::GeometricKindsScope() : saved_(std::make_unique<Saved>()) {
  Saved& s = *saved_;
  s.points.emplace(ObjClass::kPoint, MergeGObjClassOps(GObjClassOf(ObjClass::kPoint), PointClassOps()));
  s.straights.emplace(ObjClass::kStraight, MergeGObjClassOps(GObjClassOf(ObjClass::kStraight), StraightClassOps()));
  for (const MethodOps& ops : AllMethodOps()) {
    const ConstraintRecord& record = ConstraintAt(ops.method);
    s.methods.push_back({ops.method, record.Compute, record.FlattenExtra});
    RegisterConstraintOperations(ops.method, ops.compute, ops.flattenExtra);
  }
  for (size_t i = 0; i < std::size(kStraightPathKinds); ++i) {
    uint32_t kind = kStraightPathKinds[i];
    s.paths[i].emplace(kind, MergePathInterfaceOps(PathInterfaceOf(kind), StraightPathInterface(kind)));
  }
  s.pointCopies.emplace(SnapshotKindIndex::kPoints,
                        MergeSnapshotKindOps(SnapshotKindOf(SnapshotKindIndex::kPoints), PointSnapshotOps()));
  s.straightCopies.emplace(SnapshotKindIndex::kStraights,
                           MergeSnapshotKindOps(SnapshotKindOf(SnapshotKindIndex::kStraights), StraightSnapshotOps()));
  s.factory.emplace(FactoryServicesWithKinds());
  s.undo.emplace(UndoServicesWithKinds());
}

GeometricKindsScope::~GeometricKindsScope() {
  Saved& s = *saved_;
  s.undo.reset();
  s.factory.reset();
  s.straightCopies.reset();
  s.pointCopies.reset();
  for (auto it = std::rbegin(s.paths); it != std::rend(s.paths); ++it) it->reset();
  for (auto it = s.methods.rbegin(); it != s.methods.rend(); ++it)
    RestoreConstraintOperations(it->method, it->compute, it->flattenExtra);
  s.straights.reset();
  s.points.reset();
}
