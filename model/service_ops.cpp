/*
 * Holds one replaceable record of function pointers for each service the model calls, such as
 * text, motion, marks, pictures and rendering. Each record starts with neutral operations, so
 * model code can call a service before its owner has installed anything. Callers fetch the active
 * operations through the accessors at the end and call through them, while owners put theirs in
 * with the matching install function. The records are shared by the whole process, so an
 * installation affects every caller.
 */
#include "model/service_ops.h"

#include <cstdlib>

#include "model/engine_defaults.h"

namespace {

// The neutral operations: what each service answers while its owner provides nothing.

constexpr TextServiceOps kNeutralText = {
    .FreeLabelTextRecord = [](LabelTextRecord*) {},
    .IsLabelShown = [](const GObj*) { return 0; },
    .UpdateLabelPlacement = [](GObj*) {},
    .ResetObjectLabel = [](GObj*) {},
    .GetLabelRect = [](const GObj*, Rect16*) { return 0; },
    .SetClassTextStyle = [](GObj*, const uint16_t*) {},
    .InvalidateLabel = [](GObj*) {},
    .LoadLabelAlphabets = [](Sketch*) {},
    .DrawLabelAtPosition = [](DrawPort*, GObj*) {},
    .TextEditorRect = [](Rect16*) { return 0; },
    .BlinkCaret = [] {},
    .ExpandTemplate =
        [](char16_t* out, const UndoTemplateArgument*, const char16_t* source, int, int size) {
          // With no room even for the terminator nothing is written. Otherwise the text is copied
          // without its placeholders, cut to size - 1 characters; a null source gives an empty
          // string.
          if (!out || size <= 0) return;
          int n = 0;
          for (int i = 0; source && source[i] && n < size - 1; ++i) {
            // A caret and the character after it are dropped, as no arguments are expanded here. A
            // caret that ends the text has nothing to drop and is copied as it stands.
            if (source[i] == u'^' && source[i + 1]) {
              ++i;
              // A bar and one more character after the placeholder belong to it and go as well:
              // "a^1|sb" becomes "ab". Here i moves from the caret to the 1, then to the s, and
              // the loop's own step goes on to the b.
              if (source[i + 1] == u'|' && source[i + 2]) i += 2;
              continue;
            }
            out[n++] = source[i];
          }
          // n is at most size - 1 here, so the terminator fits even when the text was cut.
          out[n] = 0;
        },
    .SetLabelUnlessGiven = [](GObj*, const char16_t*) {},
    .KeepDerivedLabel = [](GObj*) {},
    .CarryLabelOnMerge = [](const GObj*, GObj*) {},
    .ExpectObjectLabels = [](uint32_t) {},
};

// With these, nothing is ever running: the step, the activity word and the motion count all answer
// 0. Explicit return types and typed zeros matter, because a lambda converts only to a function
// pointer with exactly its own return type.
constexpr MotionServiceOps kNeutralMotion = {
    .DetachMotionsFromObject = [](GObj*, int, int) {},
    .StopButton = [](GObj*) {},
    .UpdateToggleButtonsOf = [](GObj*) {},
    .ReleaseSoundButtons = [] {},
    .StopMotions = [](int) {},
    .UpdateMotionActivityBits = [] {},
    .StopOtherActivities = [](uint32_t) {},
    .ClearActivityBits = [](uint32_t) {},
    .SetActivityBits = [](uint32_t) {},
    .StopActivity = [](uint32_t) {},
    .StepMotions = [] { return 0; },
    .ServiceButtonTimers = [] {},
    .BeginDrag =
        [](GObj*, GObj*, uint32_t, TraversalEntry* entries, TraversalPair* pairs, const UndoLabel*) {
          // The call takes over both arrays, so even an operation that starts no drag must release
          // them. They have to come from the malloc family, and a caller must not touch them after
          // the call, whatever it answers.
          std::free(entries);
          std::free(pairs);
          return 0;
        },
    .SetDragPosition = [](uint32_t, int) {},
    .EndDrag = [] {},
    .ActivityWord = []() -> uint32_t { return 0; },
    .RunningMotionCount = []() -> int32_t { return 0; },
    .UpdateMotionStates = [](Sketch*) {},
    .PerformButton = [](GObj*, int) {},
    .PressButton = [](GObj*) {},
    .ButtonKey = [](const GObj*) { return int32_t{0}; },
    .ResetParameterAnimation = [](GObj*, int32_t) {},
};

// Most queries answer 0, but ForgetStepObject answers 1. The two colour operations return 0
// without writing through their last pointer, so a caller may read the colour only after a nonzero
// result.
constexpr InteractionServiceOps kNeutralInteraction = {
    .AbortInteraction = [] { return 0; },
    .CancelTrackingCallback = [](void*) {},
    .EraseTracesCommand = [](int) {},
    .MarkCommandsDirty = [](int) {},
    .MarkCommandMaskDirty = [](uint32_t) {},
    .UpdateScriptViewTitle = [](Sketch*) {},
    .FlushPendingStatusPrompt = [] {},
    .CancelCustomTransformTask = [] {},
    .FreeInfoBalloon = [](void*) {},
    .TickInfoBalloons = [] { return 0; },
    .HitTestOleDragOver = [] { return 0; },
    .ShowHiddenSetting = [] { return int32_t{0}; },
    .ForgetScriptViewTool = [](Sketch*) {},
    .ResyncCustomToolButton = [] {},
    .ShiftVariantsInForce = [] { return 0; },
    .SetObjectMarkFlag = [](int, int) {},
    .ForgetStepObject = [](int, GObj*) { return 1; },
    .ArrangeSelectionForMarking = [] { return 0; },
    .SpectrumColorForValue = [](double, double, double, uint32_t, int, uint32_t*) { return 0; },
    .ColorFromThreeValues = [](uint32_t, double, double, double, double, double, int, uint32_t*) { return 0; },
    .AnimateObjectFade = [](GObj*, int, int) {},
};

// The two queries with output pointers differ: the axes are set to 0 through pointers that must
// not be null, while the origin query returns 0 and leaves its outputs as they were. The casts of
// nullptr give the lambdas the return type GObj*, without which they would not convert.
constexpr MarkServiceOps kNeutralMarks = {
    .WasMarked = [](const GObj*) { return 0; },
    .SetWasMarked = [](GObj*, int) {},
    .GetTrigonometricAxes =
        [](const GObj*, int* first, int* second) {
          *first = 0;
          *second = 0;
        },
    .CoordinateSystemOrigin = [](const GObj*, double*, double*) { return 0; },
    .MakeMarkRecord = [](GObj* const*, int32_t) {},
    .GetMarkerVertex = [](const GObj*) { return static_cast<GObj*>(nullptr); },
    .CreateCoordinateSystem = [](int, int, int, double, double) { return static_cast<GObj*>(nullptr); },
    .SetCoordinateSystemHidden = [](GObj*, int) {},
};

constexpr PictureServiceOps kNeutralPictures = {
    .FindSourcePicture = [](GObj*) { return static_cast<GObj*>(nullptr); },
    .ReleaseAllPictures = [] {},
    .BorderIsSolidRectangle = [](const GObj*) { return 0; },
};

// A designated initialiser that leaves out an operation gives a plain function pointer the value
// null, so an operation added to one of these structures needs a neutral entry here too.
constexpr EngineStartOps kNeutralEngineStart = {
    .LoadGenusNameForms = [] {},
    .QueueToolFolderScan = [] {},
    .FreeCommandSlots = [] {},
    .FreeStatusPrompt = [] {},
};

// The stroke extent is read from the engine defaults at each call, so a later change to that
// record shows in the answer.
constexpr RenderServiceOps kNeutralRender = {
    .LargestStrokeExtent = [] { return EngineDefaultsRecord().strokeExtent; },
    .SnapshotBudgetRowOf =
        [](uint32_t) {
          return SnapshotBudgetRow{16, 59};
        },
    .FlushSketchViews = [](int) {},
    .FadeSketchTraces = [](Sketch*) {},
};

// constinit makes the compiler refuse a record that would need start-up code. Each is therefore
// ready before any dynamic initialiser runs, and an installer in another file's static object
// cannot come too early. Each listing follows the record it refers to.
constinit OperationRecord<TextServiceOps> gText{kNeutralText};
const OperationRecordListing kTextListed{gText};
constinit OperationRecord<MotionServiceOps> gMotion{kNeutralMotion};
const OperationRecordListing kMotionListed{gMotion};
constinit OperationRecord<InteractionServiceOps> gInteraction{kNeutralInteraction};
const OperationRecordListing kInteractionListed{gInteraction};
constinit OperationRecord<MarkServiceOps> gMarks{kNeutralMarks};
const OperationRecordListing kMarksListed{gMarks};
constinit OperationRecord<PictureServiceOps> gPictures{kNeutralPictures};
const OperationRecordListing kPicturesListed{gPictures};
constinit OperationRecord<EngineStartOps> gEngineStart{kNeutralEngineStart};
const OperationRecordListing kEngineStartListed{gEngineStart};
constinit OperationRecord<RenderServiceOps> gRender{kNeutralRender};
const OperationRecordListing kRenderListed{gRender};

// No dialog is run: the answer is 1, and the caller's flag, if it passed one, is cleared so that
// nothing counts as still open.
constexpr PropertiesSheetOps kNeutralPropertiesSheet = {
    .RunPropertiesDialog =
        [](GObj*, int32_t, int32_t, int32_t* stillOpen) {
          if (stillOpen) *stillOpen = 0;
          return 1;
        },
};
constinit OperationRecord<PropertiesSheetOps> gPropertiesSheet{kNeutralPropertiesSheet};
const OperationRecordListing kPropertiesSheetListed{gPropertiesSheet};

}  // namespace

// The accessors return references into the record, while installing returns a structure by value,
// which the caller must keep itself if it needs it later.
const TextServiceOps& TextServices() { return gText.Active(); }
TextServiceOps InstallTextServiceOps(const TextServiceOps& ops) { return gText.Install(ops); }
const TextServiceOps& InstalledTextServiceOps() { return gText.Given(); }

const MotionServiceOps& MotionServices() { return gMotion.Active(); }
MotionServiceOps InstallMotionServiceOps(const MotionServiceOps& ops) { return gMotion.Install(ops); }
const MotionServiceOps& InstalledMotionServiceOps() { return gMotion.Given(); }

const InteractionServiceOps& InteractionServices() { return gInteraction.Active(); }
InteractionServiceOps InstallInteractionServiceOps(const InteractionServiceOps& ops) {
  return gInteraction.Install(ops);
}
const InteractionServiceOps& InstalledInteractionServiceOps() { return gInteraction.Given(); }

const MarkServiceOps& MarkServices() { return gMarks.Active(); }
MarkServiceOps InstallMarkServiceOps(const MarkServiceOps& ops) { return gMarks.Install(ops); }
const MarkServiceOps& InstalledMarkServiceOps() { return gMarks.Given(); }

const PictureServiceOps& PictureServices() { return gPictures.Active(); }
PictureServiceOps InstallPictureServiceOps(const PictureServiceOps& ops) { return gPictures.Install(ops); }
const PictureServiceOps& InstalledPictureServiceOps() { return gPictures.Given(); }

const EngineStartOps& EngineStartServices() { return gEngineStart.Active(); }
EngineStartOps InstallEngineStartOps(const EngineStartOps& ops) { return gEngineStart.Install(ops); }
const EngineStartOps& InstalledEngineStartOps() { return gEngineStart.Given(); }

const RenderServiceOps& RenderServices() { return gRender.Active(); }
RenderServiceOps InstallRenderServiceOps(const RenderServiceOps& ops) { return gRender.Install(ops); }
const RenderServiceOps& InstalledRenderServiceOps() { return gRender.Given(); }

const PropertiesSheetOps& PropertiesSheetServices() { return gPropertiesSheet.Active(); }
PropertiesSheetOps InstallPropertiesSheetOps(const PropertiesSheetOps& ops) { return gPropertiesSheet.Install(ops); }
const PropertiesSheetOps& InstalledPropertiesSheetOps() { return gPropertiesSheet.Given(); }
