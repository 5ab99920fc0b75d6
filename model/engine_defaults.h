#pragma once
// The engine's defaults: the live preferences record and the few values beside it that the engine takes
// from the application or remembers from one use of a command to the next. One record, read through
// EngineDefaultsRecord() (the preferences themselves through LivePreferences()); the preferences code
// installs the record whole, and tests change it for a while with EngineDefaultsInstaller.
#include <cstdint>

#include "foundation/text_encodings.h"
#include "platform/operation_record.h"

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
  int32_t angleUnit;  // kAngleUnitRadians, or degrees
};
static_assert(sizeof(DocumentPreferences) == 252);
// The document angle unit that measures in radians; the others measure in degrees.
inline constexpr int32_t kAngleUnitRadians = 0;

// The default style words of new objects.
struct DefaultStyleWords {
  int32_t lineWeight;
  int32_t lineStyle;
  int32_t pointStyle;
};

// The colour list of the colour menu (up to 16 colours, 0x00BBGGRR), from which new interiors also draw a
// random fill colour.
struct ApplicationColourList {
  uint32_t count;
  uint32_t colours[16];
};

// Every preference of the program in one record. The document part is copied into each new page and travels
// in documents; the rest is the application's own and is kept in the preferences file.
struct PreferencesRecord {
  DocumentPreferences documentPreferences;
  // Background sketches tick more slowly while ticks run late.
  int32_t slowBackgroundSketches;
  // The medium motion speed.
  double motionSpeed;
  // Screen pixels per inch as the user sets it.
  int32_t resolutionBase;
  // The sample counts of new point loci and of new function plots, and the largest sample counts of loci and
  // plots and of iterations.
  int32_t pointLocusSamples;
  int32_t functionPlotSamples;
  int32_t maxPlotSamples;
  int32_t maxIterationSamples;
  // The scale (1, 2, 4 or 8) of the bitmap put on the clipboard, and whether it goes without a vector picture.
  int32_t clipboardBitmapScale;
  int32_t clipboardBitmapOnly;
  // Pixels (1 to 9) added to every hit-test tolerance.
  int32_t selectionMagnetism;
  int32_t doubleClickDeselects;
  int32_t exportArrowheads;
  // The encoding of documents of format versions below 5, and whether it overrides theirs.
  int32_t olderDocumentEncoding;
  int32_t useOlderDocumentEncoding;
  int32_t frameNewInteriors;
  // What new information balloons describe: 0 parents, 1 children, 2 both.
  int32_t balloonsDescribe;
  // Marker ink: 0 smooth curves, 1 brush strokes, 2 automatic; marker width: 0 narrow, 1 wide.
  int32_t markerInk;
  int32_t markerWidth;
  // The option bits of new action buttons (the last choice on the button property page).
  int32_t newButtonOptions;
  // The user's tool folder, 8-bit, zero-terminated.
  char toolFolder[2048];
  // The colour made transparent in pictures taken from images (0x00BBGGRR).
  uint32_t pictureTransparentColour;
  // The fill opacity of new interiors, and the one given to interiors of older documents.
  float newInteriorOpacity;
  float olderInteriorOpacity;
  // The drawing back end of colour meshes: 0 none, 1 the software rasteriser, 2 OpenGL.
  int32_t meshBackEnd;

  // Derived when the record is initialised or loaded, never stored: the screen resolution in use (pixels per
  // inch), which printer resolutions are compared with.
  int32_t screenResolution;
};

// The preferences that hold before the desktop is asked: every default that does not depend on it. The text
// styles and colours are empty and the resolution is the headless desktop's; InitPreferenceDefaults fills them.
constexpr PreferencesRecord kBuiltInPreferences = {
    .documentPreferences = {.autoLabelMeasured = 1,
                            .autoLabelPoints = 0,
                            .textPaletteWhenEditing = 1,
                            .italicLabels = 1,
                            .functionNotation = 0,
                            .parameterEditBoxes = 1,
                            .updateWhenRestyling = 1,
                            .textStyles = {},
                            .colourSlots = {},
                            .traceFading = 0,
                            .updateColours = 1,
                            .randomFillColours = 1,
                            .precisions = {2, 2, 2},
                            .distanceUnit = 1,
                            .angleUnit = 1},
    .slowBackgroundSketches = 1,
    .motionSpeed = 1.188,
    .resolutionBase = 96,
    .pointLocusSamples = 500,
    .functionPlotSamples = 750,
    .maxPlotSamples = 250000,
    .maxIterationSamples = 100000,
    .clipboardBitmapScale = 1,
    .clipboardBitmapOnly = 0,
    .selectionMagnetism = 2,
    .doubleClickDeselects = 0,
    .exportArrowheads = 1,
    .olderDocumentEncoding = kEncodingWindowsLatin,
    .useOlderDocumentEncoding = 0,
    .frameNewInteriors = 0,
    .balloonsDescribe = 0,
    .markerInk = 2,
    .markerWidth = 1,
    .newButtonOptions = 3,
    .toolFolder = {},
    .pictureTransparentColour = 0xFFFFFF,
    .newInteriorOpacity = 0.5f,
    .olderInteriorOpacity = 0.75f,
    .meshBackEnd = 1,
    .screenResolution = 96,
};

struct EngineDefaults {
  // The live preferences: the application's own record, whose document part every new page copies (and which
  // is in force on a page while its pending-defaults flag is set).
  PreferencesRecord preferences;
  DefaultStyleWords style;
  // The colour list of the colour menu, kept beside the preferences and stored with them.
  ApplicationColourList colours;
  // The stroke-extent margin of the screen stroke tables, in force where no drawing code answers for them.
  int32_t strokeExtent;
  // The parameter range Plot Parametric Curve offers: the last one plotted, [0, 1] until then.
  double parametricCurveRange[2];
};

const EngineDefaults& EngineDefaultsRecord();
// Replaces the whole record; returns the one in force before.
EngineDefaults InstallEngineDefaults(const EngineDefaults& defaults);
using EngineDefaultsInstaller = OperationInstaller<EngineDefaults, InstallEngineDefaults>;

// The pixel length of one unit of a distance unit, from the live preferences' resolution in use: 1 for pixels
// (0), the resolution / 2.54 for centimetres (1), the resolution for inches (2); any other unit counts as
// pixels.
double DistanceUnitPixelLength(int unit);

inline const PreferencesRecord& LivePreferences() { return EngineDefaultsRecord().preferences; }
// Replaces the live preferences, the rest of the engine defaults staying; returns the previous preferences.
PreferencesRecord InstallLivePreferences(const PreferencesRecord& preferences);
