#pragma once
// The operation records through which the sketch model (and the drawing code above it) reaches the folders
// above: one record per owner, each installed whole by its owner at start-up (platform/operation_record.h).
// A field the owner leaves null, or a record nobody installed, gives the neutral operation written beside
// each field: the answer of a program in which the owner holds nothing (no labels, no motions, no tools).
//
// Each record comes with:
//   const XxxServiceOps& XxxServices();                        the record in force, every field callable
//   XxxServiceOps InstallXxxServiceOps(const XxxServiceOps&);  replaces the whole record, returns the old one
//   const XxxServiceOps& InstalledXxxServiceOps();             the record as installed (null where not given)
//   XxxServiceOpsInstaller                                     RAII: installs, and restores on destruction
#include <cstdint>

#include "model/rect16.h"
#include "platform/operation_record.h"

struct DrawPort;
struct GObj;
struct LabelTextRecord;
struct Sketch;
struct TraversalEntry;
struct TraversalPair;
struct UndoLabel;
struct UndoTemplateArgument;

// --- text: labels, the in-place caption editor (text/) ---
struct TextServiceOps {
  // Frees the label's text and label tree and leaves the record empty with the label not shown. Neutral:
  // nothing.
  void (*FreeLabelTextRecord)(LabelTextRecord* record);
  // Non-zero when the object's automatic label is displayed. Neutral: 0.
  int (*IsLabelShown)(const GObj* object);
  // Places the label of an object that moved. Neutral: nothing.
  void (*UpdateLabelPlacement)(GObj* object);
  // Builds the automatic label of a new object. Neutral: nothing.
  void (*ResetObjectLabel)(GObj* object);
  // The rectangle of the object's label: 1 and *rect filled when it has one. Neutral: 0.
  int (*GetLabelRect)(const GObj* object, Rect16* rect);
  // Gives a text-like object's own part its text style. Neutral: nothing.
  void (*SetClassTextStyle)(GObj* object, const uint16_t* style);
  // Merges the label's rectangle into the dirty rectangle. Neutral: nothing.
  void (*InvalidateLabel)(GObj* object);
  // Loads the alphabets automatic labels are drawn from into a new sketch. Neutral: nothing.
  void (*LoadLabelAlphabets)(Sketch* sketch);
  // Draws the object's label at its place. Neutral: nothing.
  void (*DrawLabelAtPosition)(DrawPort* port, GObj* object);
  // 1 and the rectangle of the current sketch's open in-place text editor. Neutral: 0 (none open).
  int (*TextEditorRect)(Rect16* rect);
  // Blinks the caret of the current sketch's in-place text editor. Neutral: nothing.
  void (*BlinkCaret)();
  // Expands the ^-escapes of a template with the arguments into out (size characters, terminator
  // included). Neutral: the template with its escapes left out.
  void (*ExpandTemplate)(char16_t* out, const UndoTemplateArgument* arguments, const char16_t* source, int count,
                         int size);
  // Gives the object the text as its user's label unless the user gave it one. Neutral: nothing.
  void (*SetLabelUnlessGiven)(GObj* object, const char16_t* text);
  // A point set free of its construction keeps a label it derived as an automatic one, so that the label
  // is not derived again. Neutral: nothing.
  void (*KeepDerivedLabel)(GObj* object);
  // A merged point hands its label on: when the source's label is more than a number and the target's is
  // a number at most, the target's label is built from its parents. Neutral: nothing.
  void (*CarryLabelOnMerge)(const GObj* source, GObj* target);
  // Makes room now for the labels of count objects about to be made one after another (a page being read), so
  // that building them maps no memory. Neutral: nothing.
  void (*ExpectObjectLabels)(uint32_t count);
};
const TextServiceOps& TextServices();
TextServiceOps InstallTextServiceOps(const TextServiceOps& ops);
const TextServiceOps& InstalledTextServiceOps();
using TextServiceOpsInstaller = OperationInstaller<TextServiceOps, InstallTextServiceOps>;

// --- motions, animation and action buttons (motion/) ---
// Bits of the activity word (what runs in a sketch: StopActivity, SetActivityBits and ClearActivityBits).
constexpr uint32_t kActivityToolAction = 0x1;
constexpr uint32_t kActivityMotionsRunning = 0x2;
constexpr uint32_t kActivityPaused = 0x4;
constexpr uint32_t kActivityCaptionEditing = 0x8;
constexpr uint32_t kActivityInfoBalloon = 0x10;
constexpr uint32_t kActivityInkTracking = 0x20;

struct MotionServiceOps {
  // Ends the motions that involve the object: those that move positions when stopPositions is set, the
  // animations of parameters when stopParameters is set; a button the object is loses its motions' units.
  // Neutral: nothing.
  void (*DetachMotionsFromObject)(GObj* object, int stopPositions, int stopParameters);
  // Stops a running button. Neutral: nothing.
  void (*StopButton)(GObj* object);
  // Updates the hide/show buttons that name the object after it was hidden or shown. Neutral: nothing.
  void (*UpdateToggleButtonsOf)(GObj* object);
  // Stops the players of every sound button. Neutral: nothing.
  void (*ReleaseSoundButtons)();
  // Stops the running motions of the current sketch. Neutral: nothing.
  void (*StopMotions)(int flags);
  // Brings the motion bits of the activity word up to date. Neutral: nothing.
  void (*UpdateMotionActivityBits)();
  // Stops every running activity whose bit is not in the mask. Neutral: nothing.
  void (*StopOtherActivities)(uint32_t keepMask);
  // Clears bits of the activity word. Neutral: nothing.
  void (*ClearActivityBits)(uint32_t bits);
  // Sets bits of the activity word (each bit's owner sets its own). Neutral: nothing.
  void (*SetActivityBits)(uint32_t bits);
  // Ends one running activity (a single bit of the activity word) in the front sketch. Neutral: nothing.
  void (*StopActivity)(uint32_t bit);
  // Steps the running motions and drags of the current sketch; non-zero when something ran. Neutral: 0.
  int (*StepMotions)();
  // Services the timers of the current sketch's running buttons. Neutral: nothing.
  void (*ServiceButtonTimers)();
  // Starts dragging the moving entries of a dependency traversal (entries and pairs, both handed over: the
  // drag frees them, also when it refuses) from the packed press point (x low, y high 16 bits), optionally
  // along an axis or as one text-like object; the undo entry gets the label. 1 when the drag started.
  // Neutral: 0, and the arrays are freed.
  int (*BeginDrag)(GObj* single, GObj* axis, uint32_t packedPoint, TraversalEntry* entries, TraversalPair* pairs,
                   const UndoLabel* label);
  // Stores the newest pointer position of the drag for the next tick, and whether Shift is held. Neutral:
  // nothing.
  void (*SetDragPosition)(uint32_t packedPoint, int constrain);
  // Ends the drag. Neutral: nothing.
  void (*EndDrag)();
  // The global word of running activities (1 tool action, 2 motions running, 4 paused, 8 caption editing,
  // 16 information balloon, 32 ink tracking). Neutral: 0.
  uint32_t (*ActivityWord)();
  // The number of motions running in all sketches. Neutral: 0.
  int32_t (*RunningMotionCount)();
  // Brings the motion states of the sketch's objects up to date when the sketch has running motions or its
  // motion states are older than its last change. Neutral: nothing.
  void (*UpdateMotionStates)(Sketch* sketch);
  // Presses an action button of the current sketch as a click would (flags 0 for a plain press). Neutral:
  // nothing.
  void (*PerformButton)(GObj* button, int flags);
  // A press of an action button by the user (the arrow tool's release, a caption reference's release): carried
  // out with the pressed look, its alert shown. Neutral: nothing.
  void (*PressButton)(GObj* button);
  // The key that presses an action button from a page link (0 for none). Neutral: 0.
  int32_t (*ButtonKey)(const GObj* button);
  // Gives a parameter its default animation settings; the step follows the display precision when it is
  // 0 or more. Neutral: nothing.
  void (*ResetParameterAnimation)(GObj* parameter, int32_t precision);
};
const MotionServiceOps& MotionServices();
MotionServiceOps InstallMotionServiceOps(const MotionServiceOps& ops);
const MotionServiceOps& InstalledMotionServiceOps();
using MotionServiceOpsInstaller = OperationInstaller<MotionServiceOps, InstallMotionServiceOps>;

// --- tools, commands, menus and balloons (interact/) ---
struct InteractionServiceOps {
  // Ends the tool interaction in progress; its result. Neutral: 0.
  int (*AbortInteraction)();
  // Ends the active pointer-tracking callback (every one for null). Neutral: nothing.
  void (*CancelTrackingCallback)(void* callback);
  // The Erase Traces command. Neutral: nothing.
  void (*EraseTracesCommand)(int ignored);
  // Marks a command category (0..16) dirty and queues the command refresh. Neutral: nothing.
  void (*MarkCommandsDirty)(int category);
  // Marks several command categories dirty at once (bit c = category c) and queues the command refresh.
  // Neutral: nothing.
  void (*MarkCommandMaskDirty)(uint32_t mask);
  // Renames the script view of a tool sketch after its page name changed. Neutral: nothing.
  void (*UpdateScriptViewTitle)(Sketch* toolSketch);
  // Shows a pending status prompt on the status line and drops its idle task. Neutral: nothing.
  void (*FlushPendingStatusPrompt)();
  // Drops the queued idle task of the custom-transformation command. Neutral: nothing.
  void (*CancelCustomTransformTask)();
  // Unlinks a balloon from its sketch's balloon list and frees it. Neutral: nothing.
  void (*FreeInfoBalloon)(void* balloon);
  // Advances the current sketch's information balloons; non-zero when one changed. Neutral: 0.
  int (*TickInfoBalloons)();
  // 1 while the interaction is an OLE drag over the view and a drop target is found again. Neutral: 0.
  int (*HitTestOleDragOver)();
  // The tools' show-hidden setting: 0 hidden objects are not drawn; 1 they are drawn as hidden; above 1
  // nothing is drawn. Neutral: 0.
  int32_t (*ShowHiddenSetting)();
  // Empties the script view when it shows the tool sketch (before the tool is destroyed). Neutral: nothing.
  void (*ForgetScriptViewTool)(Sketch* toolSketch);
  // Brings the toolbox's custom-tool button up to date after the selected custom tool changed. Neutral:
  // nothing.
  void (*ResyncCustomToolButton)();
  // 1 while the commands' Shift variants are in force. Neutral: 0.
  int (*ShiftVariantsInForce)();
  // Tells the transformation dialogs of the current sketch whether the group of a mark slot is marked (the
  // index is the group-start slot minus 2: vector 0, angles 3, 10 and 11, ratios 12, 13 and 16, distances 20
  // and 21). Neutral: nothing.
  void (*SetObjectMarkFlag)(int index, int marked);
  // Tells the custom-tool stepping that an object with flag mark 30 leaves (mode as UnmarkGObj's); non-zero
  // when the mark may go. Neutral: 1.
  int (*ForgetStepObject)(int mode, GObj* object);
  // Examines and re-orders the selection for marking an angle by two straight objects; non-zero when there
  // was something to arrange. Neutral: 0.
  int (*ArrangeSelectionForMarking)();
  // The colour (0x00BBGGRR) of a value's place in the range [low, high]: along the visible spectrum with
  // spectrum set, else along the ramp the mode selects; 1 and *rgb set, or 0 when there is none. Neutral: 0.
  int (*SpectrumColorForValue)(double low, double high, double value, uint32_t rampMode, int spectrum, uint32_t* rgb);
  // The colour of three values' places in the range, as red, green and blue or, with hsb set, as hue,
  // saturation and brightness; 1 and *rgb set, or 0 when there is none. Neutral: 0.
  int (*ColorFromThreeValues)(uint32_t rampMode, double first, double second, double third, double low, double high,
                              int hsb, uint32_t* rgb);
  // Fades the objects of the chain (through their chain links) in or out over the fade levels, synchronously
  // (mode 0..4; half halves the step time). Neutral: nothing.
  void (*AnimateObjectFade)(GObj* chain, int mode, int half);
};
const InteractionServiceOps& InteractionServices();
InteractionServiceOps InstallInteractionServiceOps(const InteractionServiceOps& ops);
const InteractionServiceOps& InstalledInteractionServiceOps();
using InteractionServiceOpsInstaller = OperationInstaller<InteractionServiceOps, InstallInteractionServiceOps>;

// --- transformation marks: what they need of the kinds and the drawing code (kinds/ installs it) ---
struct MarkServiceOps {
  // The coordinate system's was-marked flag: set when it left the sketch while marked and another system
  // took its mark. Neutral: 0, and setting does nothing.
  int (*WasMarked)(const GObj* system);
  void (*SetWasMarked)(GObj* system, int marked);
  // The trigonometric flags of the system's first and second axis. Neutral: both 0.
  void (*GetTrigonometricAxes)(const GObj* system, int* first, int* second);
  // The origin of a coordinate system in sketch coordinates; 1 and *x, *y set, 0 when unknown. Neutral: 0.
  int (*CoordinateSystemOrigin)(const GObj* system, double* x, double* y);
  // Shows the feedback of a mark (kind = the slot) on the objects. Neutral: nothing.
  void (*MakeMarkRecord)(GObj* const* objects, int32_t kind);
  // The vertex point of an angle marker, or null. Neutral: null.
  GObj* (*GetMarkerVertex)(const GObj* marker);
  // Creates a coordinate system with the axes' trigonometric flags, the grid form and room for the needed
  // extents, recorded for undo; null when it cannot. Neutral: null.
  GObj* (*CreateCoordinateSystem)(int firstTrigonometric, int secondTrigonometric, int gridForm, double neededXExtent,
                                  double neededYExtent);
  // Shows (hidden 0) or hides a coordinate system together with its axes. Neutral: nothing.
  void (*SetCoordinateSystemHidden)(GObj* system, int hidden);
};
const MarkServiceOps& MarkServices();
MarkServiceOps InstallMarkServiceOps(const MarkServiceOps& ops);
const MarkServiceOps& InstalledMarkServiceOps();
using MarkServiceOpsInstaller = OperationInstaller<MarkServiceOps, InstallMarkServiceOps>;

// --- pictures and their image table (kinds/) ---
struct PictureServiceOps {
  // The picture whose image a paste may replace: the object itself when it is a picture that takes a
  // replacement, else null. Neutral: null.
  GObj* (*FindSourcePicture)(GObj* object);
  // Drops every picture's reference to its shared image. Neutral: nothing.
  void (*ReleaseAllPictures)();
  // Non-zero when the picture's opaque pixels fill its whole rectangle, so that the top of every column is
  // the picture's top edge. Neutral: 0.
  int (*BorderIsSolidRectangle)(const GObj* picture);
};
const PictureServiceOps& PictureServices();
PictureServiceOps InstallPictureServiceOps(const PictureServiceOps& ops);
const PictureServiceOps& InstalledPictureServiceOps();
using PictureServiceOpsInstaller = OperationInstaller<PictureServiceOps, InstallPictureServiceOps>;

// --- engine start and shut-down steps owned by higher folders ---
struct EngineStartOps {
  // Loads the forms of the genus names (text/). Neutral: nothing.
  void (*LoadGenusNameForms)();
  // Queues the scan of the tool folder as an idle task (interact/). Neutral: nothing.
  void (*QueueToolFolderScan)();
  // Frees the command-slot array and clears the command tables (interact/). Neutral: nothing.
  void (*FreeCommandSlots)();
  // Frees the status prompt's text (interact/). Neutral: nothing.
  void (*FreeStatusPrompt)();
};
const EngineStartOps& EngineStartServices();
EngineStartOps InstallEngineStartOps(const EngineStartOps& ops);
const EngineStartOps& InstalledEngineStartOps();
using EngineStartOpsInstaller = OperationInstaller<EngineStartOps, InstallEngineStartOps>;

// --- drawing (render/) ---
// A snapshot kind's budget weight (sixteenths of the limit) and the genus whose descendants get a quarter.
struct SnapshotBudgetRow {
  uint16_t weight;
  uint16_t quarterGenus;
};
struct RenderServiceOps {
  // The margin by which an object's bounds grow for hit tests, invalidation and traces: the rounded-up
  // largest half extent of any point style or line weight in the stroke tables in force. Neutral: the
  // engine defaults' stroke extent.
  int32_t (*LargestStrokeExtent)();
  // The budget row of a snapshot kind. Neutral: weight 16, quarter genus 59.
  SnapshotBudgetRow (*SnapshotBudgetRowOf)(uint32_t snapshotKind);
  // Hands the current sketch's dirty rectangle to every view of its document (painting at once with
  // paintNow). Neutral: nothing.
  void (*FlushSketchViews)(int paintNow);
  // One fading step of the traces in the views of the sketch's document. Neutral: nothing.
  void (*FadeSketchTraces)(Sketch* sketch);
};
const RenderServiceOps& RenderServices();
RenderServiceOps InstallRenderServiceOps(const RenderServiceOps& ops);
const RenderServiceOps& InstalledRenderServiceOps();
using RenderServiceOpsInstaller = OperationInstaller<RenderServiceOps, InstallRenderServiceOps>;

// --- the object Properties sheet (dialogs/) ---
// The Properties sheet's page of a plot: its range and sample count.
constexpr int32_t kPlotPropertiesPage = 4;
struct PropertiesSheetOps {
  // Runs the object Properties sheet modally for the object, open on a page: 1 when it closed with OK, 0
  // when it was cancelled. pinned: the object is one a command is making, which the sheet does not let be
  // hidden. *stillOpen (when given) becomes 1 when the sheet was cancelled while it still showed the object
  // it opened on. Neutral: 1 (OK, with nothing changed) and 0.
  int (*RunPropertiesDialog)(GObj* object, int32_t pageKind, int32_t pinned, int32_t* stillOpen);
};
const PropertiesSheetOps& PropertiesSheetServices();
PropertiesSheetOps InstallPropertiesSheetOps(const PropertiesSheetOps& ops);
const PropertiesSheetOps& InstalledPropertiesSheetOps();
using PropertiesSheetOpsInstaller = OperationInstaller<PropertiesSheetOps, InstallPropertiesSheetOps>;
