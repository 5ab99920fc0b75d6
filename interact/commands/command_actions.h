#pragma once
// The two tables that connect command kinds to behaviour. The update table holds the 22 update handlers a
// kind's row names: given the slot and the kind's word, each fills the slot's text, style, action and
// parameter and answers whether the command is enabled. The action table holds the 80 command actions a
// slot runs with its cached parameter; the folder that does an action's work registers it by index, and a
// slot whose action is not registered refreshes disabled.
#include <cstdint>

#include "model/engine_state.h"
#include "model/methods.h"
#include "platform/result_codes.h"

constexpr int kUpdateHandlerCount = 22;
constexpr int kCommandActionCount = 80;

// (slot, kind word, state) -> enabled; state holds the slot's cached values on entry, and the handler
// replaces those it computes (enabled included).
using CommandUpdateHandler = int (*)(int32_t slot, uint16_t word, CommandUpdateState* state);
// The update handler at an index of the table; null outside it.
CommandUpdateHandler UpdateHandlerAt(int index);

using CommandAction = ResultCode (*)(uint32_t parameter);
// The action at an index; null when none is registered or outside the table.
CommandAction CommandActionAt(int index);
// Registers an action at an index (null empties it); the action registered before. Indexes outside the
// table are ignored.
CommandAction RegisterCommandAction(int index, CommandAction action);
// Registers an action for the registrar's lifetime, then puts back the one it replaced.
class CommandActionRegistrar {
 public:
  CommandActionRegistrar(int index, CommandAction action)
      : index_(index), previous_(RegisterCommandAction(index, action)) {}
  ~CommandActionRegistrar() { RegisterCommandAction(index_, previous_); }
  CommandActionRegistrar(const CommandActionRegistrar&) = delete;
  CommandActionRegistrar& operator=(const CommandActionRegistrar&) = delete;

 private:
  int index_;
  CommandAction previous_;
};

// The command actions by index (those named here are the command layer's own or those it registers).
namespace CommandActionIndex {
enum : int {
  kRecipe = 0,
  kStraightObjects = 1,
  kIntersections = 2,
  kPointOnPath = 3,
  kTransform = 4,
  kMark = 5,
  kQuit = 6,
  kOpen = 7,
  kOnlineLibrary = 8,
  kSave = 9,
  kLocus = 10,
  kHide = 11,
  kShowAllHidden = 12,
  kNewSketch = 13,
  kUndoRedo = 14,
  kSplit = 15,
  kMerge = 16,
  kMergeTextToPoint = 17,
  kAnimate = 18,
  kTrace = 19,
  kChangeSpeed = 20,
  kDelete = 21,
  kAbout = 22,
  kSelectAll = 23,
  kSelectRelatives = 24,
  kActionButtons = 25,
  kDefineCoordinateSystem = 26,
  kGrid = 27,
  kSnap = 28,
  kPlotPoints = 29,
  kPlotValue = 30,
  kGridForm = 31,
  kEraseTraces = 32,
  kStopMotions = 33,
  kPauseMotions = 34,
  kLabels = 35,
  kPreferences = 36,
  kProperties = 37,
  kToolbox = 38,
  kStyle = 39,
  kCalculate = 40,
  kEquations = 41,
  kDocumentOptions = 42,
  kTextStyle = 43,
  kTextPalette = 44,
  kStopAllSketches = 45,
  kClose = 46,
  kParametricColor = 47,
  kOtherColor = 48,
  kMotionController = 49,
  kPlotFunction = 50,
  kDefineDerivative = 51,
  kArcInterior = 52,
  kCut = 53,
  kCopy = 54,
  kPaste = 55,
  kClear = 56,
  kPrint = 57,
  kPrintPreview = 58,
  kPageSetup = 59,
  kNewParameter = 60,
  kIterate = 61,
  kAddTableData = 62,
  kRemoveTableData = 63,
  kPlotTableData = 64,
  kLabel = 65,
  kCoordinates = 66,
  kValueOfPoint = 67,
  kPathIntersections = 68,
  kOrder = 69,
  kNudgeParameters = 70,
  kChangeResolution = 71,
  kIterationDepth = 72,
  kDefineCustomTransform = 73,
  kEditCustomTransforms = 74,
  kCropPicture = 75,
  kMarkerEnds = 76,
  kFunctionFromDrawing = 77,
  kDottedGrid = 78,
  kPlotParametricCurve = 79,
};
}  // namespace CommandActionIndex

// The parameter of kStraightObjects is the record index of the method that makes each object (segment, line
// or ray), never its stable id: the rule programs write it with StraightObjectsParameter and the action reads
// it back with StraightObjectsMethod.
constexpr uint32_t StraightObjectsParameter(ConstraintIndex method) { return ToU32(method); }
constexpr ConstraintIndex StraightObjectsMethod(uint32_t parameter) { return ConstraintIndex{parameter & 0xffffu}; }
