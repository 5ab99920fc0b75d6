/*
 * Gives the service functions neutral behaviour: the actions do nothing and leave their arguments
 * untouched, and the queries answer zero or a fixed value. Only the preferences and the colour
 * list have storage, each created on first call.
 */
#include "model/sketch_services.h"

#include "model/gobj.h"

// Stand-ins: each answers as if the owning part held nothing yet.

void NotifyListeners(int, void*, void*) {}

void RemoveAllListeners(void**) {}

void FreeLabelTextRecord(LabelTextRecord*) {}

int IsLabelShown(const GObj*) { return 0; }

void UpdateLabelPlacement(GObj*) {}

void ResetObjectLabel(GObj*) {}

// With the answer 0 the rectangle is not written, so callers must test the result before reading
// it.
int GetLabelRect(const GObj*, Rect16*) { return 0; }

void SetClassTextStyle(GObj*, const uint16_t*) {}

void InvalidateLabel(GObj*) {}

void LoadLabelAlphabets(Sketch*) {}

void UnmarkGObj(GObj*, int) {}

void DetachMotionsFromObject(GObj*, int, int) {}

void StopButton(GObj*) {}

void UpdateToggleButtonsOf(GObj*) {}

void ReleaseSoundButtons() {}

void StopMotions(int) {}

void UpdateMotionActivityBits() {}

void StopOtherActivities(uint32_t) {}

void ClearActivityBits(uint32_t) {}

int AbortInteraction() { return 0; }

void CancelTrackingCallback(void*) {}

void EraseTracesCommand(int) {}

void MarkCommandsDirty(int) {}

void RaiseCommandRefresh(uint32_t) {}

void UpdateScriptViewTitle(Sketch*) {}

void FlushPendingStatusPrompt() {}

void CancelCustomTransformTask() {}

void FreeInfoBalloon(void*) {}


// The static object starts zeroed and lives until the program ends, so the reference can be kept.
const DocumentPreferences& ApplicationDefaultPreferences() {
  static const DocumentPreferences defaults{};
  return defaults;
}

DefaultStyleWords ApplicationDefaultStyle() { return {1, 2, 1}; }

// Callers share one list through a writable reference: colours stored by one are seen by the rest.
// It starts with count 0.
ApplicationColourList& ApplicationColours() {
  static ApplicationColourList colours{};
  return colours;
}

int ApplicationDistanceUnit() { return 0; }

double DistanceUnitPixelLength(int) { return 100.0; }
