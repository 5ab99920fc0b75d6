#pragma once
// The Graph menu's commands: Define Coordinate System (its origin, unit distances or unit circle from the
// selection), Show and Hide Grid or Coordinate System, Snap Points, the grid forms and trigonometric axes,
// Dotted Grid, Plot Points, Plot Value and Plot Parametric Curve. The plotting commands run their dialogs
// while a drop-target pick offers the objects clicked in the sketch to them.
#include <cstdint>
#include <memory>

#include "kinds/graphs/graph_building.h"
#include "model/property_page_table.h"
#include "model/undo_log.h"
#include "platform/result_codes.h"

struct GObj;
struct MfsNode;

// Alerts of the Graph commands.
constexpr ResultCode kAlertCoordinateSystemShown = 129;
constexpr ResultCode kAlertCoordinateSystemHidden = 130;
constexpr ResultCode kAlertSwitchToRadians = 143;
constexpr ResultCode kAlertValueOutsideDomain = 152;
constexpr ResultCode kAlertMissingFunction = 155;

// The dialogs the plotting commands run (host dialog kinds). Each gets its request record as data; Plot Points
// gets PlotPointsChanged as its change callback and Plot Value UpdatePlotValuePreview. While one runs, a
// drop-target session offers sketch objects to it; the dialog sets the session's mode (SetDropTargetMode) to
// the field that has the focus, and a click fills that field (any other mode: the first empty one).
constexpr int kPlotPointsDialog = 7;
constexpr int kPlotValueDialog = 8;
constexpr int kPlotCurveDialog = 9;
// The help topics of the plotting dialogs.
constexpr uint32_t kPlotPointsHelp = 34;
constexpr uint32_t kPlotValueHelp = 36;
constexpr uint32_t kPlotCurveHelp = 37;
// The session's modes the plotting dialogs set: the field with the focus.
namespace PlotDropMode {
enum : int32_t {
  kCurveFirst = 1,  // Plot Parametric Curve: the first function, the second
  kCurveSecond = 2,
  kFirstValue = 2,  // Plot Points: the first coordinate, the second; Plot Value: the value, the target
  kSecondValue = 4,
  kNoField = 255,
};
}  // namespace PlotDropMode

// The OK states of the Plot Value dialog.
constexpr int32_t kPlotValueOkDisabled = 2;
constexpr int32_t kPlotValueOkEnabled = 3;

// The Axis page of the object Properties sheet: whether an axis numbers in decimals or in fractions and
// multiples of pi. Turning to pi in a sketch that measures degrees offers radians.
PropertyPageRow AxisPageRow();

ResultCode DefineCoordinateSystemCommand(uint32_t flags);
ResultCode ShowGridCommand(uint32_t flags);
ResultCode SnapPointsCommand(uint32_t parameter);
ResultCode GridFormCommand(uint32_t parameter);
ResultCode DottedGridCommand(uint32_t parameter);
ResultCode PlotPointsCommand(uint32_t parameter);
ResultCode PlotValueCommand(uint32_t parameter);
ResultCode PlotParametricCurveCommand(uint32_t parameter);

// The Plot Points dialog's change: the coordinates follow a change of mode (PlotPointsDialogChanged); with
// apply-now the point is made at once, labelled when the sketch labels new points, and the measurement slots
// are emptied for the next one. Plot Points and Plot Value label their new points the same way.
void PlotPointsChanged(PlotPointsRequest* request, int angleUnit);

// The Dotted Grid undo: user data {system handle, dotted value, hidden state} exchanged with the system's.
struct DottedGridChange {
  uint32_t system;
  uint32_t dotted;
  int32_t hidden;
};
void ToggleDottedGridUndo(void* userData, int operation, UndoTemplateArgument* out);

// What the Plot Value dialog reads and fills.
struct PlotValueRequest {
  double number;
  GObj* valueObject;  // or null
  GObj* path;         // the target, or null
  double lastValue;
  GObj* lastPath;
  char16_t* previewText;  // owned (EngineAlloc), or null
  int32_t okState;        // kPlotValueOkDisabled or kPlotValueOkEnabled
};
// Refreshes the preview text and the OK state when the value or the path changed since the last preview.
void UpdatePlotValuePreview(PlotValueRequest* request);
// The new plotted value (labelled when the sketch labels new points), or null.
GObj* CreatePlottedValue(const PlotValueRequest& request);

// What the Plot Parametric Curve dialog reads and fills.
struct PlotCurveRequest {
  GObj* first;
  GObj* second;
  int32_t polar;
  double range[2];
};
// The heading of a function of t ("f(t)") that the dialog's prompts show; null when it cannot be made.
MfsNode* BuildEquationCaption(GObj* function);
// Runs the dialog with a pick that offers functions; 1 on OK.
int RunPlotCurveDialog(PlotCurveRequest* request);

// Registers the Graph menu's actions and installs the census's coordinate-system questions for the scope's
// lifetime, putting back what they replaced.
class GraphCommandsScope {
 public:
  GraphCommandsScope();
  ~GraphCommandsScope();
  GraphCommandsScope(const GraphCommandsScope&) = delete;
  GraphCommandsScope& operator=(const GraphCommandsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
