#pragma once
// Simple object kinds for tests of creation and recompute: a free point that keeps its position, a segment
// between two points and the midpoint of a segment. Their compute operations
// log the objects they compute, in order. Also a recording undo log for the factory.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/list_heap.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/undo_log.h"
#include "tests/support/scoped_tables.h"

struct UndoEntry;

namespace vmrtest {

// The class part of the fixture points and straight objects (one size for both).
struct FixtureGeometry {
  double x1, y1;  // a point's position; a segment's first end
  double x2, y2;  // a segment's second end
};

// While it lives, the fixture kinds are installed: their compute operations, class sizes, style slots
// (points 0, straight objects 1) and selection highlight. The rows and methods it replaced come back when it
// ends. Benchmarks leave the compute log out.
class FixtureKinds {
 public:
  enum class ComputeLog { kKept, kNotKept };
  explicit FixtureKinds(ComputeLog log = ComputeLog::kKept);
  ~FixtureKinds();
  FixtureKinds(const FixtureKinds&) = delete;
  FixtureKinds& operator=(const FixtureKinds&) = delete;

 private:
  ScopedClassRows rows_{ObjClass::kPoint, ObjClass::kStraight};
  ScopedMethodOps methods_{Method::kFree, Method::kMidpoint, Method::kSegment};
  bool previousLogging_;
};

FixtureGeometry& GeometryOf(GObj* object);
void SetPointPosition(GObj* point, double x, double y);

// The objects the fixture compute operations ran on since the last clear.
std::vector<const GObj*>& FixtureComputeLog();

// While it lives, the fixture kinds are installed with drawing for the fixture points, straight objects,
// polygon interiors and coordinate systems: each draws an anti-aliased rectangle filled over its bounds,
// black (Draw and DrawScaled) or in the port's selection colour (DrawSelected).
class FixtureDrawing {
 public:
  FixtureDrawing();

 private:
  FixtureKinds kinds_;
  ScopedClassRows rows_{ObjClass::kPoint, ObjClass::kStraight, ObjClass::kPolygon, ObjClass::kCoordinateSystem};
};
// While it lives, the fixture kinds are installed and have the geometry the mark feedback asks of them: a
// point's position, and a straight object as a path from its first end (parameter 0) to its second (1).
class FixtureMarkGeometry {
 public:
  FixtureMarkGeometry();

 private:
  FixtureKinds kinds_;
  GObjClassRowInstaller points_;
  GObjClassRowInstaller straights_;
};

// A new list-heap list naming the objects.
ListOffset HandleList(std::initializer_list<GObj*> objects);
// A data list holding doubles (two words each).
ListOffset DoubleList(std::initializer_list<double> values);

// While it lives, the factory's undo entries are recorded here instead of in an undo log.
class RecordingUndoLog {
 public:
  struct Record {
    uint16_t type;
    std::vector<GObj*> objects;
  };
  struct Entry {
    UndoLabel label;
    std::vector<Record> records;
  };

  RecordingUndoLog();
  ~RecordingUndoLog();
  RecordingUndoLog(const RecordingUndoLog&) = delete;
  RecordingUndoLog& operator=(const RecordingUndoLog&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  // While set, no entry can be made (as when memory is short).
  void set_refuse(bool refuse) { refuse_ = refuse; }

 private:
  static UndoEntry* NewEntry(UndoLabel label, int recordCount, uint32_t payloadBytes, uint8_t** cursor);
  static void WriteObjects(GObj* chain, uint16_t type, uint8_t** cursor, uint32_t count);
  static void Commit(UndoEntry* entry, int apply);

  std::vector<Entry> entries_;
  Entry pending_;
  bool refuse_ = false;
  UndoLogOpsInstaller installed_{{NewEntry, WriteObjects, Commit}};
};

}  // namespace vmrtest
