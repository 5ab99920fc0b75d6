#pragma once
// What the per-object operations need from code that other parts of the engine own (selection and
// invalidation, the list heap, plots, pictures, snapshot kinds, preferences, the current sketch). The
// definitions in object_services.cpp are stand-ins until those parts land; their owners replace them.
#include <cstdint>

#include "model/rect16.h"
#include "model/selection.h"

struct GObj;

// The drawing layer a plot keeps in its class part.
uint32_t PlotDrawLayer(const GObj* plot);
// A picture's area flag.
int PictureAreaFlag(const GObj* picture);

// A snapshot kind's budget weight (sixteenths of the limit) and the genus whose descendants get a quarter.
struct SnapshotBudgetRow {
  uint16_t weight;
  uint16_t quarterGenus;
};
SnapshotBudgetRow SnapshotBudgetRowOf(uint32_t snapshotKind);
// The sample-count preferences: for new point loci and for function plots.
int PointLocusSampleLimit();
int FunctionPlotSampleLimit();

// The fill-opacity preference for new interiors.
float NewInteriorOpacityPreference();
// The current sketch's window rectangle.
Rect16 CurrentSketchWindowRect();
// The pick radius preference: pixels (1 to 9) added to every hit-test tolerance.
int PickRadiusPreference();
// The global show-hidden setting of the tools: 0 hidden objects are not drawn; above 1 no drawing at all.
int32_t& ShowHiddenSetting();
