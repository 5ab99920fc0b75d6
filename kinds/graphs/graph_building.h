#pragma once
// What the Graph menu builds: a coordinate system from the selection (or from nothing, fitted to what must
// show), showing and hiding one with the axes and points that serve only it, plotted points and the undo
// record that edits their coordinates, and a value plotted on a path.
#include <cstdint>

#include "model/gobj.h"
#include "model/service_ops.h"
#include "model/undo_log.h"
#include "platform/result_codes.h"

// Bits of the selection flags a coordinate system is built from.
enum CoordinateSelectionFlag : uint32_t {
  kCoordinateFromOrigin = 0x1,      // the first selected point is the origin
  kCoordinateFromDistance = 0x2,    // a selected non-point gives the x unit distance
  kCoordinateFromSecondUnit = 0x4,  // the first selected non-point gives the y unit
  kCoordinateFromCircle = 0x8,      // the selected circle is the unit circle
  kCoordinateFromUnitPoint = 0x10,  // the second selected point is the x unit point
};

// The shared state of one creation batch, in the order the steps fill it.
struct CoordinateSystemPlan {
  GObj* circle;
  GObj* origin;
  GObj* firstUnit;
  GObj* firstAxis;
  GObj* secondUnit;
  GObj* secondAxis;
  GObj* system;
  int32_t fromPoints;
  int32_t firstUnitIsDistance;
  uint32_t form;
  int32_t firstTrigonometric, secondTrigonometric;
  double unitX, unitY;
};

// The undo label of a coordinate system's construction.
constexpr int32_t kCoordinateSystemUndoLabel = 66;

// The n-th (from 0) point of the selection list (points set) or n-th object that is not a point; null when
// there are fewer.
GObj* NthSelectedOfKind(int n, int points);

// The create callback of the creation batch: makes the first object the plan still lacks.
GObj* CreateCoordinateSystemStep(int step, void* plan, uint16_t* status);

// Builds a coordinate system: from the selection as the flags say, else from new origin and unit points at
// the sketch's default unit, which a ready view fits to the needed extents (negative: none) when no flags are
// given. selectNew selects the new objects; with recordUndo one undo entry holds them. The system (marked
// current, line style 2, weight 0), or null with nothing made.
GObj* CreateCoordinateSystem(int firstTrigonometric, uint32_t form, int secondTrigonometric, uint32_t flags,
                             int selectNew, int recordUndo, double neededX, double neededY);

// 1 when every child of the point is an axis, a hidden object or a unit point.
int CoordinateSystemPointIsExclusive(const GObj* point);
// 1 when the system is shown or both its axes are.
int CoordinateSystemAxesShown(const GObj* system);
// Shows (show 1) or hides the system with its axes and the points that serve only them, as one undo entry;
// the selection outside them stays. 0, or 100 when the undo entry cannot be made.
ResultCode SetCoordinateSystemHidden(GObj* system, int show);

// The mark record with the coordinate-system creation and hiding fields filled in.
MarkServiceOps GraphMarkServices(MarkServiceOps ops);

// --- plotted points ---
struct PlotCoordinateSlot {
  double number;
  GObj* measurement;  // or null
};
struct PlotPointsRequest {
  int32_t mode;  // 1 rectangular (x, y), 0 polar (r, theta)
  int32_t previousMode;
  PlotCoordinateSlot coordinates[2];
  GObj* editing;  // the plotted point being edited, or null
  int32_t applyNow;
};
// The defaults of a new request: rectangular unless the current system is polar; (1, 1), polar (1, 45
// degrees or pi/4).
void InitPlotPointsRequest(PlotPointsRequest* request, int polarSystem, int angleUnit);
// The dialog's change: numbers not given by measurements follow a change of mode; then with apply-now the
// point is made and the flag and measurement slots are cleared.
void PlotPointsDialogChanged(PlotPointsRequest* request, int angleUnit);
// Creates (or, when editing, changes through an undo entry) the plotted point; the point or null.
GObj* CreatePlottedPoint(const PlotPointsRequest& request, int angleUnit);

// The payload of a coordinates change: the point, its construction and the two coordinates.
struct PlottedPointRecord {
  uint32_t point;
  uint32_t constraint;
  double coordinates[2];
};
static_assert(sizeof(PlottedPointRecord) == 24);
// Exchanges the record with the point's construction and first coordinates, so one record undoes and redoes.
ResultCode SwapConstraintAndDataUndo(int undo, uint32_t type, uint32_t size, uint8_t* payload);
UndoRecordOps PlottedPointUndoOps();

// 1 when the value (that of the value object when given) lies in the path's parameter domain.
int ValueInPathDomain(double value, const GObj* path, const GObj* valueObject);
