#pragma once
// What the sketch record and the object list need from code that other parts of the engine own (labels and
// listeners, marks, motions and buttons, tools and commands, recompute, derived-data caches,
// the application preferences). The definitions in sketch_services.cpp are stand-ins until those parts
// land; their owners replace them.
#include <cstdint>

#include "model/recompute.h"
#include "model/rect16.h"
#include "model/undo_log.h"  // the undo log the sketch and the object list record into

struct GObj;
struct Sketch;
struct LabelTextRecord;

// --- labels and listeners ---
// Calls every listener of a list with the subject and the event (1 destroyed, 2 leaves the object list,
// 3 enters it).
void NotifyListeners(int event, void* listeners, void* subject);
// Tells each listener of the list that it is removed, frees the records and empties the list.
void RemoveAllListeners(void** listeners);
// Frees the label's text and label tree and leaves the record empty with the label not shown.
void FreeLabelTextRecord(LabelTextRecord* record);
// Non-zero when the object's automatic label is displayed.
int IsLabelShown(const GObj* object);
void UpdateLabelPlacement(GObj* object);
// Builds the automatic label of a new object.
void ResetObjectLabel(GObj* object);
// The rectangle of the object's label: 1 and *rect filled when it has one, else 0.
int GetLabelRect(const GObj* object, Rect16* rect);
// Gives a text-like object's own part its text style.
void SetClassTextStyle(GObj* object, const uint16_t* style);
void InvalidateLabel(GObj* object);
void LoadLabelAlphabets(Sketch* sketch);

// --- transformation marks ---
// Takes the object out of its mark slots (mode 0 for good, 3 as it enters the object list).
void UnmarkGObj(GObj* object, int mode);

// --- motions and buttons ---
void DetachMotionsFromObject(GObj* object, int flags, int notifyButton);
void StopButton(GObj* object);
void UpdateToggleButtonsOf(GObj* object);
void ReleaseSoundButtons();
void StopMotions(int flags);
void UpdateMotionActivityBits();
// Stops every running activity whose bit is not in the mask.
void StopOtherActivities(uint32_t keepMask);
void ClearActivityBits(uint32_t bits);

// --- tools and commands ---
int AbortInteraction();
// Ends the active pointer-tracking callback (every one for null).
void CancelTrackingCallback(void* callback);
void EraseTracesCommand(int ignored);
// Sets a category's bit in the command-refresh dirty word and queues the refresh task.
void MarkCommandsDirty(int category);
// Raises flags of the global command-refresh word and queues the refresh task.
void RaiseCommandRefresh(uint32_t flags);
void UpdateScriptViewTitle(Sketch* toolSketch);
// Shows a pending status prompt on the status line and drops its idle task.
void FlushPendingStatusPrompt();
// Drops the queued idle task of the custom-transformation command.
void CancelCustomTransformTask();
// Unlinks a balloon from its sketch's balloon list and frees it.
void FreeInfoBalloon(void* balloon);

// --- caches ---
// Frees every derived-data cache attached to the object.
void FreeObjectCaches(GObj* object);

// --- application preferences ---
constexpr int kTextKindStyleCount = 6;
constexpr int kColourSlotCount = 15;
// The colour slot of the fill colour of new areas.
constexpr uint32_t kFillColourSlot = 3;

// The document preferences every page carries, in record order.
struct DocumentPreferences {
  int32_t autoLabelMeasured;
  int32_t autoLabelPoints;
  int32_t textPaletteWhenEditing;
  int32_t italicLabels;
  int32_t functionNotation;
  int32_t parameterEditBoxes;
  int32_t updateWhenRestyling;
  uint16_t textStyles[kTextKindStyleCount][11];  // the default text style of text kinds 0..5
  uint32_t colourSlots[kColourSlotCount];        // 0x00BBGGRR
  int32_t traceFading;
  int32_t updateColours;
  int32_t randomFillColours;  // new interiors take a colour drawn from the colour list
  int32_t precisions[3];
  int32_t distanceUnit;
  int32_t angleUnit;
};
static_assert(sizeof(DocumentPreferences) == 252);
const DocumentPreferences& ApplicationDefaultPreferences();

// The default style words of new objects.
struct DefaultStyleWords {
  int32_t lineWeight;
  int32_t lineStyle;
  int32_t pointStyle;
};
DefaultStyleWords ApplicationDefaultStyle();

// The colour list of the application (up to 16 colours, 0x00BBGGRR) from which new interiors draw a random
// fill colour; the preferences reader fills it.
struct ApplicationColourList {
  uint32_t count;
  uint32_t colours[16];
};
ApplicationColourList& ApplicationColours();
// The application's distance unit (0 pixels) and the pixel length of one unit.
int ApplicationDistanceUnit();
double DistanceUnitPixelLength(int unit);
