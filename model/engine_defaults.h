#pragma once
// The engine's defaults: every value the engine takes from the application preferences, with the value it
// has before the preferences are read. One record, read through EngineDefaultsRecord(); the preferences
// code fills it with InstallEngineDefaults, and tests change it for a while with EngineDefaultsInstaller.
#include <cstdint>

#include "foundation/operation_record.h"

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

// The default style words of new objects.
struct DefaultStyleWords {
  int32_t lineWeight;
  int32_t lineStyle;
  int32_t pointStyle;
};

// The colour list of the application (up to 16 colours, 0x00BBGGRR) from which new interiors draw a random
// fill colour.
struct ApplicationColourList {
  uint32_t count;
  uint32_t colours[16];
};

struct EngineDefaults {
  // Copied into every new page; in force on a page while its pending-defaults flag is set.
  DocumentPreferences documentPreferences;
  DefaultStyleWords style;
  ApplicationColourList colours;
  // The application's distance unit (0 pixels) and the pixel length of one of its units.
  int32_t distanceUnit;
  double pixelsPerUnit;
  // Pixels (1 to 9) added to every hit-test tolerance.
  int32_t pickRadius;
  // The sample counts of new point loci and of function plots.
  int32_t pointLocusSampleLimit;
  int32_t functionPlotSampleLimit;
  // The fill opacity of new interiors.
  float newInteriorOpacity;
  // The screen resolution in pixels per inch that a printer's resolution is compared with.
  int32_t screenResolution;
  // The stroke-extent margin of the screen stroke tables, in force where no drawing code answers for them.
  int32_t strokeExtent;
  // Background sketches tick more slowly while ticks run late.
  int32_t slowBackgroundSketches;
};

const EngineDefaults& EngineDefaultsRecord();
// Replaces the whole record; returns the one in force before.
EngineDefaults InstallEngineDefaults(const EngineDefaults& defaults);
using EngineDefaultsInstaller = OperationInstaller<EngineDefaults, InstallEngineDefaults>;

// The pixel length of one unit of a distance unit, from the screen resolution: 1 for pixels (0), the
// resolution / 2.54 for centimetres (1), the resolution for inches (2); any other unit counts as pixels.
double DistanceUnitPixelLength(int unit);
