#include "model/object_services.h"

// Stand-ins: each answers as if the owning part held nothing yet.

uint32_t PlotDrawLayer(const GObj*) { return 5; }

int PictureAreaFlag(const GObj*) { return 0; }

SnapshotBudgetRow SnapshotBudgetRowOf(uint32_t) { return {16, 59}; }

int PointLocusSampleLimit() { return 0; }

int FunctionPlotSampleLimit() { return 0; }

float NewInteriorOpacityPreference() { return 1.0f; }

Rect16 CurrentSketchWindowRect() { return {0, 0, -1, -1}; }

int PickRadiusPreference() { return 2; }

int32_t& ShowHiddenSetting() {
  static int32_t setting = 0;
  return setting;
}
