#pragma once
// The geometric object kinds' registrations: their class rows, construction-method operations, path
// interface records, snapshot kinds and the services they give the factory and the undo log. Start-up
// installs them once; tests install them for a while.
#include <cstdint>
#include <memory>

#include "model/constraint_table.h"

// The operations a kind installs for a construction method.
struct MethodOps {
  ConstraintIndex method;
  ConstraintComputeOp compute;
  ConstraintFlattenOp flattenExtra;
  ConstraintResolvedComputeOp resolvedCompute = nullptr;  // the compute's resolved form, where it has one
};

// Installs every kind of this folder: the classes of points, straight objects, circles and their interiors,
// polygons, arcs and arc interiors, the methods they compute, their path interface records and snapshot
// kinds, the intersection test, the transformations' data comparison and the after-construction pass of the
// factory services, the geometry exchange and point re-binding of the undo services, the records of split
// points, and what the transformation marks need.
void InstallGeometricKinds();

// Installs the same for the scope's lifetime and puts back every row, record and service it replaced.
class GeometricKindsScope {
 public:
  GeometricKindsScope();
  ~GeometricKindsScope();
  GeometricKindsScope(const GeometricKindsScope&) = delete;
  GeometricKindsScope& operator=(const GeometricKindsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
