/*
 * Checks the preferences sheet from the building of its field records, through edits such as a
 * user makes, to what ends up in the live preferences and the current sketch. Page-level tests
 * call Built, change fields through Page and finish with Stored, which applies and frees the
 * records, so a further edit needs a new Built. Tests of the whole command run
 * RunPreferencesDialog under a SheetHost, whose edit function plays the user. The live preferences
 * are shared program state, so tests that vary them in a loop create an EngineDefaultsInstaller
 * per case before installing their own values.
 */
#include "storage/preferences_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "interact/commands/command_slots.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "render/colour_utils.h"
#include "storage/preference_records.h"
#include "storage/tool_folder.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace preferences_dialog_test {

// A host whose sheet edits the page records as a user would, then ends with OK or Cancel; it counts the
// asks for the current sketch's port (the contrast colours ask for it) and reports one open document.
class SheetHost : public vmrtest::RecordingHost {
 public:
  // Stands in for the modal sheet: notes what the command asked for, runs the test's edit on the
  // state passed as data, and answers OK or Cancel at once. The command therefore runs from start
  // to finish inside one call.
  bool RunDialogByKind(void*, void* callback, int kind, void* data, uint32_t value) override {
    ++sheets;
    lastKind = kind;
    lastTopic = value;
    lastCallback = callback;
    auto* state = static_cast<PreferencesDialogState*>(data);
    // Runs before the answer is given, also when it will be Cancel, so that a cancelled sheet has
    // real changes to drop.
    if (edit) edit(state);
    return ok;
  }
  int GetCurrentSketchPort(DrawPort** port) override {
    ++portAsks;
    return RecordingHost::GetCurrentSketchPort(port);
  }
  // Reports nothing until a test sets openSketch; openDocument may still be null when the callback
  // runs.
  void ForEachOpenDocument(OpenDocumentCallback callback, void* context) override {
    if (openSketch) callback(openDocument, openSketch, context);
  }
  void InvalidateWholeDocumentViews(void* hostDocument) override { redrawn.push_back(hostDocument); }

  std::function<void(PreferencesDialogState*)> edit;
  bool ok = true;
  int sheets = 0;
  int lastKind = -1;
  uint32_t lastTopic = 0;
  void* lastCallback = nullptr;
  int portAsks = 0;
  Sketch* openSketch = nullptr;
  SketchDocument* openDocument = nullptr;
  std::vector<void*> redrawn;
};

class PreferencesDialogTest : public ::testing::Test {
 protected:
  // The last page and the custom colours outlive a single test, so they are saved here and put
  // back by the destructor, the colours one by one.
  PreferencesDialogTest() : lastPage_(LastPreferencePage()), keepCustomColours_(CustomColours()) {}
  ~PreferencesDialogTest() override {
    CancelCommandRefresh();
    SetLastPreferencePage(lastPage_);
    SetCustomColours(nullptr);
    for (int i = 0; i < 16; ++i) SetCustomColour(i, keepCustomColours_[size_t(i)]);
  }
  // The live preferences with a distance unit, 96 pixels per inch stored and in use, and a motion speed.
  static void InstallUnit(int32_t unit, double speed = 1.188) {
    // Starts from the live record, so preferences that the test does not name keep their present
    // values.
    PreferencesRecord live = LivePreferences();
    live.documentPreferences.distanceUnit = unit;
    live.resolutionBase = 96;
    live.screenResolution = 96;
    live.motionSpeed = speed;
    InstallLivePreferences(live);
  }
  // A state over the live preferences with the basic pages built.
  PreferencesDialogState* Built(int mode = 0) {
    // Forgets the record pointers of an earlier build without freeing them, so that build must
    // already have ended in Stored or FreePreferencePanels.
    state_ = {};
    state_.working = LivePreferences();
    EXPECT_TRUE(BuildPreferencePanels(&state_, mode));
    return &state_;
  }
  // Points into the records of the current build, and is dangling once Stored or
  // FreePreferencePanels has run.
  FieldDescriptor* Page(PreferencePageKind kind) { return state_.records[int(kind)]; }
  // Stores every page, frees the records and answers the working copy.
  const PreferencesRecord& Stored() {
    // Applying with true can reach beyond the working copy, for example to the custom colours. The
    // reference returned is to state_.working, which the next Built overwrites.
    ApplyPreferencePanels(&state_, true);
    FreePreferencePanels(&state_);
    return state_.working;
  }

  EngineDefaultsInstaller defaults_{EngineDefaultsRecord()};
  PreferencesDialogState state_ = {};
  int32_t lastPage_;
  std::array<Colorref, 16> keepCustomColours_;
};

// Treats a missing text as empty, so that fields are compared by content and a null pointer is
// never read.
std::u16string TextOf(const FieldDescriptor& field) { return field.value.text ? field.value.text : u""; }

TEST_F(PreferencesDialogTest, StartPageFollowsTheLastPageAndTheSheet) {
  struct Case {
    int32_t last;
    int mode;
    int32_t start;
  };
  const Case cases[] = {
      {5, 0, 0},  // basic after advanced: Units
      {2, 0, 2},  // basic after basic: the page shown last
      {1, 1, 4},  // advanced after basic: Export
      {6, 1, 6},  // advanced after advanced
      {1, 2, 6},  // rebuilt after a reset: System
  };
  for (const Case& c : cases) {
    // A last page that belongs to the sheet being opened is shown again; otherwise the sheet
    // starts at its own first page. So 5 gives 0 on the basic sheet, and 1 gives 4 on the advanced
    // one.
    SetLastPreferencePage(c.last);
    PreferencesDialogState state = {};
    state.working = LivePreferences();
    ASSERT_TRUE(BuildPreferencePanels(&state, c.mode));
    EXPECT_EQ(state.startPage, c.start) << "last " << c.last << " mode " << c.mode;
    // The basic sheet builds the basic pages only; the advanced one builds them all.
    for (int kind = 0; kind < kPreferencePageKindCount; ++kind)
      EXPECT_EQ(state.records[kind] != nullptr, c.mode > 0 || kind < kFirstAdvancedPreferencePage);
    FreePreferencePanels(&state);
  }
}

TEST_F(PreferencesDialogTest, PanelTableAndControlIds) {
  // One field count per page, in page order. The tests address many fields by position, so a field
  // added in the middle of a page shifts the indexes used below.
  const int32_t counts[] = {5, 13, 8, 7, 3, 4, 8};
  for (int kind = 0; kind < kPreferencePageKindCount; ++kind)
    EXPECT_EQ(PreferencePanelTable(kind).fieldCount, counts[kind]);
  // Zero is the answer for a field without a control, and also for a position that does not exist:
  // there is no page 7, and page 0 has five fields, so no field 12.
  EXPECT_EQ(PreferenceControlId(0, 0), 1110u);
  EXPECT_EQ(PreferenceControlId(1, 1), 1166u);
  EXPECT_EQ(PreferenceControlId(1, 4), 0u);  // the colours are data only
  EXPECT_EQ(PreferenceControlId(2, 6), 1713u);
  EXPECT_EQ(PreferenceControlId(3, 6), 1557u);
  EXPECT_EQ(PreferenceControlId(6, 4), 0u);
  EXPECT_EQ(PreferenceControlId(7, 0), 0u);
  EXPECT_EQ(PreferenceControlId(0, 12), 0u);
}

TEST_F(PreferencesDialogTest, FadeRoundTrips) {
  struct Case {
    int32_t stored;
    int32_t shownChecked;
    int32_t shownSlider;
    int32_t check;   // -1: left as shown
    int32_t slider;  // -1: left as shown
    int32_t result;
  };
  // The sign of the stored number says whether fading is on and its size is the speed, which the
  // slider shows as 16 minus it: 3 shows as 13, and slider 12 stores 4. Zero means unset: it shows
  // 9, as a speed of 7 would, and stays 0 unless the box is checked.
  const Case cases[] = {
      {-7, 0, 9, -1, -1, -7},  // off keeps its speed
      {-7, 0, 9, 1, -1, 7},    // checked again: the speed comes back
      {3, 1, 13, -1, 12, 4},   // the slider sets the speed
      {7, 1, 9, 0, -1, -7},    // unchecking keeps the speed
      {0, 0, 9, -1, -1, 0},    // unset shows the middle speed
      {0, 0, 9, 1, -1, 7},
  };
  for (const Case& c : cases) {
    EngineDefaultsInstaller fade{EngineDefaultsRecord()};
    PreferencesRecord live = LivePreferences();
    live.documentPreferences.traceFading = c.stored;
    InstallLivePreferences(live);
    FieldDescriptor* colour = Built() ? Page(PreferencePageKind::kColor) : nullptr;
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour[0].value.integer, c.shownChecked) << c.stored;
    EXPECT_EQ(colour[1].value.integer, c.shownSlider) << c.stored;
    if (c.check >= 0) colour[0].value.integer = c.check;
    if (c.slider >= 0) colour[1].value.integer = c.slider;
    EXPECT_EQ(Stored().documentPreferences.traceFading, c.result) << c.stored;
  }
}

TEST_F(PreferencesDialogTest, MagnetismShowsTheItemAndStoresItsValue) {
  // Several stored values share an item: 1 and 2 show item 0, while 3, 5 and 8 show item 1 and 9
  // and 12 show item 2. Storing goes the other way with one value per item: 2, 5 or 9.
  const std::pair<int32_t, int32_t> shown[] = {{1, 0}, {2, 0}, {3, 1}, {5, 1}, {8, 1}, {9, 2}, {12, 2}};
  for (const auto& [stored, item] : shown) {
    EngineDefaultsInstaller magnetism{EngineDefaultsRecord()};
    PreferencesRecord live = LivePreferences();
    live.selectionMagnetism = stored;
    InstallLivePreferences(live);
    Built();
    EXPECT_EQ(Page(PreferencePageKind::kTools)[0].value.integer, item) << stored;
    FreePreferencePanels(&state_);
  }
  const int32_t values[] = {2, 5, 9};
  for (int32_t item = 0; item < 3; ++item) {
    Built();
    Page(PreferencePageKind::kTools)[0].value.integer = item;
    EXPECT_EQ(Stored().selectionMagnetism, values[item]);
  }
}

TEST_F(PreferencesDialogTest, OpacityIsKeptWithinItsRange) {
  struct Case {
    double typed;
    int32_t framed;
    float stored;
  };
  // Opacity is typed in percent and stored as a fraction. Without a frame it cannot fall below 10
  // percent, so 5 becomes 0.1; with a frame 5 is kept as 0.05 and the floor is 0. The ceiling is 1
  // in both cases, so 250 becomes 1.
  const Case cases[] = {{5, 0, 0.1f}, {5, 1, 0.05f}, {250, 0, 1.0f}, {250, 1, 1.0f}, {-20, 1, 0.0f}, {40, 0, 0.4f}};
  for (const Case& c : cases) {
    Built();
    FieldDescriptor* tools = Page(PreferencePageKind::kTools);
    tools[2].value.integer = c.framed;
    tools[3].value.real = c.typed;
    EXPECT_FLOAT_EQ(Stored().newInteriorOpacity, c.stored) << c.typed << " framed " << c.framed;
  }
  PreferencesRecord live = LivePreferences();
  // A float cannot hold 0.123 exactly, and multiplying by 100 alone would miss 12.3 by far more
  // than EXPECT_DOUBLE_EQ allows. The number shown must therefore be rounded.
  live.newInteriorOpacity = 0.123f;
  InstallLivePreferences(live);
  Built();
  EXPECT_DOUBLE_EQ(Page(PreferencePageKind::kTools)[3].value.real, 12.3);
  FreePreferencePanels(&state_);
}

TEST_F(PreferencesDialogTest, TextPageCarriesTheStylesAndTheChecks) {
  PreferencesRecord live = LivePreferences();
  live.documentPreferences.textStyles[3][4] = 77;
  live.documentPreferences.italicLabels = 1;
  InstallLivePreferences(live);
  Built();
  FieldDescriptor* text = Page(PreferencePageKind::kText);
  EXPECT_EQ(text[3].value.integer, 1);
  ASSERT_NE(text[7].value.data, nullptr);
  // The styles lie end to end, 11 words each, so word 4 of style 3 is at 3 * 11 + 4 = 37. This is
  // the word set to 77 above, and the change has to come back through Stored.
  static_cast<uint16_t*>(text[7].value.data)[3 * 11 + 4] = 78;
  text[3].value.integer = 0;
  const PreferencesRecord& stored = Stored();
  EXPECT_EQ(stored.documentPreferences.italicLabels, 0);
  EXPECT_EQ(stored.documentPreferences.textStyles[3][4], 78);
}

TEST_F(PreferencesDialogTest, CancelChangesNeitherTheDefaultsNorTheSketch) {
  vmrtest::FixtureSketch sketch;
  SheetHost host;
  host.ok = false;
  host.edit = [](PreferencesDialogState* state) {
    state->records[int(PreferencePageKind::kUnits)][0].value.integer = 2;
    state->records[int(PreferencePageKind::kText)][3].value.integer = 0;
  };
  const PreferencesRecord before = LivePreferences();
  // Copied by value before the command runs, because a pointer or reference would show any change
  // on both sides of the comparison.
  const DocumentPreferences sketchBefore = sketch.sketch()->preferences;
  EXPECT_EQ(RunPreferencesDialog(0), kResultOk);
  EXPECT_EQ(host.sheets, 1);
  EXPECT_EQ(host.lastKind, kPreferencesDialogKind);
  EXPECT_EQ(host.lastTopic, kPreferencesHelpTopic);
  // The command hands its live-apply function to the host, so that a real sheet can call it while
  // it is still open.
  EXPECT_EQ(host.lastCallback, reinterpret_cast<void*>(&PreferencesLiveApply));
  EXPECT_EQ(LivePreferences().documentPreferences.distanceUnit, before.documentPreferences.distanceUnit);
  EXPECT_EQ(sketch.sketch()->preferences.distanceUnit, sketchBefore.distanceUnit);
  EXPECT_EQ(sketch.sketch()->preferences.italicLabels, sketchBefore.italicLabels);
}

TEST_F(PreferencesDialogTest, ScopeDecidesWhereTheChangesGo) {
  struct Case {
    bool sketchOpen;
    int32_t scope;  // -1: as the command starts
    bool liveChanges;
    bool sketchChanges;
  };
  const Case cases[] = {
      {false, -1, true, false},
      {true, -1, false, true},
      {true, kScopeNewSketches, true, false},
      {true, kScopeBoth, true, true},
  };
  for (const Case& c : cases) {
    EngineDefaultsInstaller keep{EngineDefaultsRecord()};
    vmrtest::FixtureSketch sketch;
    // A null scope makes the command see no open sketch, while the fixture's sketch still exists
    // and can be checked for unwanted changes.
    CurrentSketchScope current(c.sketchOpen ? sketch.sketch() : nullptr);
    SheetHost host;
    // Starts at a value that no case expects, so the checks below fail if the edit function was
    // never run.
    int32_t startScope = -1;
    int32_t startOpen = -1;
    host.edit = [&](PreferencesDialogState* state) {
      startScope = state->scope;
      startOpen = state->sketchOpen;
      if (c.scope >= 0) state->scope = c.scope;
      state->records[int(PreferencePageKind::kUnits)][0].value.integer = 2;
      // Item 2 is stored as 9, which the last check expects for each scope.
      state->records[int(PreferencePageKind::kTools)][0].value.integer = 2;
    };
    PreferencesRecord live = LivePreferences();
    // The live unit starts at 1 and the sketch's at 0, and the edit picks 2. Each record thus
    // shows by its own number whether it was written or left alone.
    live.documentPreferences.distanceUnit = 1;
    InstallLivePreferences(live);
    sketch.sketch()->preferences.distanceUnit = 0;
    EXPECT_EQ(RunPreferencesDialog(0), kResultOk);
    EXPECT_EQ(startScope, c.sketchOpen ? kScopeThisSketch : kScopeNewSketches);
    EXPECT_EQ(startOpen, c.sketchOpen ? 1 : 0);
    EXPECT_EQ(LivePreferences().documentPreferences.distanceUnit, c.liveChanges ? 2 : 1) << c.scope;
    EXPECT_EQ(sketch.sketch()->preferences.distanceUnit, c.sketchChanges ? 2 : 0) << c.scope;
    // The Tools page's preferences belong to the program whatever the scope.
    EXPECT_EQ(LivePreferences().selectionMagnetism, 9);
  }
}

TEST_F(PreferencesDialogTest, ChangedSelectionColourRecomputesTheContrastColoursOnce) {
  vmrtest::FixtureSketch sketch;
  // Entry 6 is the selection colour and entry 0 another one. Changing 6 must ask for the port
  // exactly once, and changing 0 not at all.
  for (const int entry : {6, 0}) {
    SheetHost host;
    host.edit = [entry](PreferencesDialogState* state) {
      uint32_t& colour = state->records[int(PreferencePageKind::kColor)][4 + entry].value.colour;
      // Flipping bits changes the colour whatever it was before, so the edit can never be a change
      // to the same value.
      colour ^= 0x00102030;
    };
    EXPECT_EQ(RunPreferencesDialog(0), kResultOk);
    EXPECT_EQ(host.portAsks, entry == 6 ? 1 : 0) << entry;
    EXPECT_TRUE(sketch.sketch()->document == nullptr || sketch.sketch()->document->modified);
  }
}

TEST_F(PreferencesDialogTest, FadingSwitchedOnInstallsTheTickOfATracedSketch) {
  vmrtest::FixtureSketch sketch;
  // Minus 5 is fading switched off with speed 5 kept. Together with a trace rectangle that is not
  // empty, checking the box should give 5 and start the tick.
  sketch.sketch()->preferences.traceFading = -5;
  sketch.sketch()->traceRect = Rect16{10, 10, 40, 40};
  ASSERT_FALSE(sketch.sketch()->tick.task.active);
  SheetHost host;
  host.openSketch = sketch.sketch();
  host.edit = [](PreferencesDialogState* state) {
    state->records[int(PreferencePageKind::kColor)][0].value.integer = 1;
  };
  EXPECT_EQ(RunPreferencesDialog(0), kResultOk);
  EXPECT_EQ(sketch.sketch()->preferences.traceFading, 5);
  EXPECT_TRUE(sketch.sketch()->tick.task.active);
  // Stops the tick that the command has just installed, before the sketch it belongs to is
  // destroyed at the end of the test.
  StopSketchActivity(sketch.sketch());
}

TEST_F(PreferencesDialogTest, FadingAlreadyOnInstallsNoTick) {
  vmrtest::FixtureSketch sketch;
  sketch.sketch()->preferences.traceFading = 5;
  sketch.sketch()->traceRect = Rect16{10, 10, 40, 40};
  SheetHost host;
  host.openSketch = sketch.sketch();
  host.edit = [](PreferencesDialogState* state) {
    // Slider 4 stores 16 - 4 = 12. The speed changes but fading was on before, and the tick
    // follows the change from off to on, not a new speed.
    state->records[int(PreferencePageKind::kColor)][1].value.integer = 4;
  };
  EXPECT_EQ(RunPreferencesDialog(0), kResultOk);
  EXPECT_EQ(sketch.sketch()->preferences.traceFading, 12);
  EXPECT_FALSE(sketch.sketch()->tick.task.active);
}

TEST_F(PreferencesDialogTest, SystemNumbersAreShownInTheDistanceUnit) {
  struct Case {
    int32_t unit;
    double speed;       // shown for a stored 1.188
    double resolution;  // shown for 96 stored
    const char16_t* speedUnit;
    const char16_t* resolutionUnit;
    double typed;   // a speed typed
    double stored;  // what it stores
  };
  // A stored 1.188 is 108 pixels per second, so one pixel per second is 0.011: typing 50 stores
  // 0.55. At 96 pixels per inch, 108 is 1.125 inches, and typing twice that stores 2.376. In
  // pixels the resolution is still shown per inch.
  const Case cases[] = {
      {2, 1.125, 96, u"inches/sec", u"pix/inch", 2.25, 2.376},
      {1, 108 * 2.54 / 96, 96 / 2.54, u"cm/sec", u"pix/cm", 108 * 2.54 / 96, 1.188},
      {0, 108, 96, u"pix/sec", u"pix/inch", 50, 0.55},
  };
  for (const Case& c : cases) {
    EngineDefaultsInstaller keep{EngineDefaultsRecord()};
    InstallUnit(c.unit);
    // Mode 1 is needed, because the basic sheet does not build the System page.
    Built(1);
    FieldDescriptor* system = Page(PreferencePageKind::kSystem);
    EXPECT_NEAR(system[kSystemSpeedField].value.real, c.speed, 1e-9) << c.unit;
    EXPECT_NEAR(system[kSystemResolutionField].value.real, c.resolution, 1e-9) << c.unit;
    EXPECT_EQ(TextOf(system[kSystemSpeedUnitField]), c.speedUnit);
    EXPECT_EQ(TextOf(system[kSystemResolutionUnitField]), c.resolutionUnit);
    system[kSystemSpeedField].value.real = c.typed;
    const PreferencesRecord& stored = Stored();
    EXPECT_NEAR(stored.motionSpeed, c.stored, 1e-9) << c.unit;
    // Shown per centimetre, the resolution is 96 / 2.54, about 37.8, yet storing it unedited must
    // give 96 again and not 95.
    EXPECT_EQ(stored.resolutionBase, 96) << c.unit;
  }
}

TEST_F(PreferencesDialogTest, ResolutionIsStoredRoundedWithTheRestartMessageOnlyWhenItChanges) {
  struct Case {
    int32_t unit;
    double typed;
    int32_t stored;
    size_t messages;
  };
  // The fraction is dropped: 96.6 stores 96, which equals the old value and so brings no message.
  // In centimetres 50 is multiplied by 2.54 and stores 127. The values 0, 4.9 and 501 are refused
  // and leave 96.
  const Case cases[] = {
      {2, 96, 96, 0},  {2, 96.6, 96, 0}, {2, 120.4, 120, 1},
      {1, 50, 127, 1}, {2, 0, 96, 0},  // out of its range: nothing stored
      {2, 4.9, 96, 0}, {2, 501, 96, 0},
  };
  for (const Case& c : cases) {
    EngineDefaultsInstaller keep{EngineDefaultsRecord()};
    InstallUnit(c.unit);
    // A new host for each case starts with an empty dialog list, so its size is the number of
    // messages from this case alone.
    vmrtest::RecordingHost host;
    Built(1);
    Page(PreferencePageKind::kSystem)[kSystemResolutionField].value.real = c.typed;
    EXPECT_EQ(Stored().resolutionBase, c.stored) << c.typed;
    ASSERT_EQ(host.dialogs.size(), c.messages) << c.typed;
    if (c.messages) {
      EXPECT_EQ(host.dialogs[0].text,
                u"You must quit and restart Velmorand for your changed screen resolution to take effect.");
    }
  }
  // A speed outside its range keeps the stored one.
  InstallUnit(0);
  Built(1);
  Page(PreferencePageKind::kSystem)[kSystemSpeedField].value.real = 0;
  EXPECT_DOUBLE_EQ(Stored().motionSpeed, 1.188);
}

TEST_F(PreferencesDialogTest, TheDistanceUnitChosenConvertsTheSystemNumbersAtOnce) {
  InstallUnit(1);
  Built(1);
  FieldDescriptor* system = Page(PreferencePageKind::kSystem);
  FieldDescriptor* units = Page(PreferencePageKind::kUnits);
  EXPECT_EQ(PreferencesLiveApply(&state_), 0);  // the same unit: nothing changes
  EXPECT_NEAR(system[kSystemResolutionField].value.real, 96 / 2.54, 1e-9);
  units[0].value.integer = 2;  // inches
  // Applies the new unit to the open records: 108 * 2.54 / 96 = 2.8575 cm/sec turns into 1.125
  // inches/sec, and the unit texts change with the numbers.
  EXPECT_EQ(PreferencesLiveApply(&state_), 0);
  EXPECT_NEAR(system[kSystemSpeedField].value.real, 1.125, 1e-9);
  EXPECT_NEAR(system[kSystemResolutionField].value.real, 96, 1e-9);
  EXPECT_EQ(TextOf(system[kSystemSpeedUnitField]), u"inches/sec");
  EXPECT_EQ(TextOf(system[kSystemResolutionUnitField]), u"pix/inch");
  units[0].value.integer = 0;  // pixels: the resolution stays per inch
  PreferencesLiveApply(&state_);
  EXPECT_NEAR(system[kSystemSpeedField].value.real, 108, 1e-9);
  EXPECT_NEAR(system[kSystemResolutionField].value.real, 96, 1e-9);
  EXPECT_EQ(TextOf(system[kSystemSpeedUnitField]), u"pix/sec");
  // Stored in the unit the numbers are in now.
  EXPECT_NEAR(Stored().motionSpeed, 1.188, 1e-9);
}

TEST_F(PreferencesDialogTest, SampleCountsFollowTheMaximumWithinTheirLimits) {
  PreferencesRecord live = LivePreferences();
  live.pointLocusSamples = 500;
  live.functionPlotSamples = 750;
  live.maxPlotSamples = 250000;
  live.maxIterationSamples = 100000;
  InstallLivePreferences(live);
  Built(1);
  FieldDescriptor* sampling = Page(PreferencePageKind::kSampling);
  // The upper limit of the two counts is the maximum now in the sheet, whereas the maximum and the
  // iteration count have fixed limits.
  EXPECT_EQ(sampling[kSamplingLocusField].maximum, 250000);
  EXPECT_EQ(sampling[kSamplingPlotField].maximum, 250000);
  EXPECT_EQ(sampling[kSamplingMaximumField].maximum, 500000);
  EXPECT_EQ(sampling[kSamplingIterationField].minimum, 5);
  EXPECT_EQ(sampling[kSamplingIterationField].maximum, 400000);
  sampling[kSamplingMaximumField].value.integer = 300000;
  // Moves both upper limits to the new maximum while the sheet is open, without touching the
  // stored preferences.
  EXPECT_EQ(PreferencesLiveApply(&state_), 0);
  EXPECT_EQ(sampling[kSamplingLocusField].maximum, 300000);
  EXPECT_EQ(sampling[kSamplingPlotField].maximum, 300000);
  // Values past the limits are stored clamped: the counts to the maximum as stored.
  sampling[kSamplingMaximumField].value.integer = 600000;
  sampling[kSamplingLocusField].value.integer = 550000;
  sampling[kSamplingPlotField].value.integer = 3;
  sampling[kSamplingIterationField].value.integer = 400001;
  const PreferencesRecord& stored = Stored();
  EXPECT_EQ(stored.maxPlotSamples, 500000);
  // The maximum is clamped first, 600000 to 500000, and the locus count is then held to that
  // result and not to the number typed.
  EXPECT_EQ(stored.pointLocusSamples, 500000);
  // The sheet's lower limit for a count is 20, a little under the 22 that DerivePreferenceValues
  // enforces.
  EXPECT_EQ(stored.functionPlotSamples, 20);
  EXPECT_EQ(stored.maxIterationSamples, 400000);
}

TEST_F(PreferencesDialogTest, ExportScaleShowsItsItem) {
  // Items 0 to 3 stand for scales 1, 2, 4 and 8. A scale that is not in the list, such as 3, 16 or
  // 0, shows item 0.
  const std::pair<int32_t, int32_t> shown[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {3, 0}, {16, 0}, {0, 0}};
  for (const auto& [scale, item] : shown) {
    EngineDefaultsInstaller keep{EngineDefaultsRecord()};
    PreferencesRecord live = LivePreferences();
    live.clipboardBitmapScale = scale;
    live.clipboardBitmapOnly = 1;
    live.exportArrowheads = 0;
    InstallLivePreferences(live);
    Built(1);
    FieldDescriptor* exported = Page(PreferencePageKind::kExport);
    EXPECT_EQ(exported[kExportBitmapScaleField].value.integer, item) << scale;
    EXPECT_EQ(exported[kExportBitmapOnlyField].value.integer, 1);
    EXPECT_EQ(exported[kExportArrowheadsField].value.integer, 0);
    // Item 2 is stored as the scale it stands for, 4, and not as the item's number.
    exported[kExportBitmapScaleField].value.integer = 2;
    exported[kExportBitmapOnlyField].value.integer = 0;
    const PreferencesRecord& stored = Stored();
    EXPECT_EQ(stored.clipboardBitmapScale, 4);
    EXPECT_EQ(stored.clipboardBitmapOnly, 0);
  }
}

TEST_F(PreferencesDialogTest, CodePagesAreOfferedInNaturalOrderAndTheOverrideEnablesTheList) {
  const std::vector<OfferedCodePage>& offered = OfferedCodePages();
  // The second half of the test uses the first two entries, so it stops here if fewer are offered.
  ASSERT_GE(offered.size(), 2u);
  uint32_t previous = 0;
  for (const OfferedCodePage& page : offered) {
    EXPECT_TRUE(IsEncodingOffered(page.encoding)) << page.encoding;
    // Every name starts with its code page's number; natural order puts 437 before 1250.
    const uint32_t number = uint32_t(std::stoul(std::string(page.name.begin(), page.name.end())));
    EXPECT_EQ(number, kCodePageTable[size_t(page.encoding)].codePage);
    // Strictly rising numbers also rule out a code page that is offered twice.
    EXPECT_LT(previous, number);
    previous = number;
  }
  for (const int32_t override : {0, 1}) {
    EngineDefaultsInstaller keep{EngineDefaultsRecord()};
    PreferencesRecord live = LivePreferences();
    live.olderDocumentEncoding = offered[1].encoding;
    live.useOlderDocumentEncoding = override;
    InstallLivePreferences(live);
    Built(1);
    FieldDescriptor* system = Page(PreferencePageKind::kSystem);
    EXPECT_EQ(system[kSystemCodePageField].value.integer, 1);
    // The lowest flag bit follows the override and makes the list usable; the other bit is set in
    // both cases.
    EXPECT_EQ(system[kSystemCodePageField].flags, override ? 0x3u : 0x2u);
    EXPECT_EQ(system[kSystemOverrideField].value.integer, override);
    // The field holds a position in the offered list, not an encoding, so 0 must be stored as the
    // encoding of the first entry.
    system[kSystemCodePageField].value.integer = 0;
    system[kSystemOverrideField].value.integer = 1 - override;
    const PreferencesRecord& stored = Stored();
    EXPECT_EQ(stored.olderDocumentEncoding, offered[0].encoding);
    EXPECT_EQ(stored.useOlderDocumentEncoding, 1 - override);
  }
}

TEST_F(PreferencesDialogTest, TheColourMenuListCopyBecomesTheCustomColours) {
  Built(1);
  auto* list = static_cast<uint32_t*>(Page(PreferencePageKind::kSystem)[kSystemColourListField].value.data);
  ASSERT_NE(list, nullptr);
  // Element 0 is the number of colours and the colours start at element 1, so list[1] is custom
  // colour 0.
  ASSERT_EQ(list[0], 16u);
  EXPECT_EQ(list[1], CustomColours()[0]);
  list[1] = 0x00123456;
  Stored();
  EXPECT_EQ(CustomColours()[0], 0x00123456u);
  // Applying the page updates two places, the custom colours in use and the copy in the engine
  // defaults.
  EXPECT_EQ(EngineDefaultsRecord().colours.count, 16u);
  EXPECT_EQ(EngineDefaultsRecord().colours.colours[0], 0x00123456u);
  // Cancel keeps the colours.
  Built(1);
  list = static_cast<uint32_t*>(Page(PreferencePageKind::kSystem)[kSystemColourListField].value.data);
  list[1] = 0x00654321;
  // False drops the sheet: the edited list is freed with its records and never copied out.
  ApplyPreferencePanels(&state_, false);
  FreePreferencePanels(&state_);
  EXPECT_EQ(CustomColours()[0], 0x00123456u);
}

TEST_F(PreferencesDialogTest, ResetAllPreferencesShowsTheDefaultsEverywhere) {
  PreferencesRecord defaults;
  InitPreferenceDefaults(&defaults);
  // A second sheet, built from untouched defaults, serves as the pattern and lives until the end
  // so that both rounds can be compared with it.
  PreferencesDialogState expected = {};
  expected.working = defaults;
  ASSERT_TRUE(BuildPreferencePanels(&expected, 1));

  for (const int32_t open : {0, 1}) {
    Built(1);
    state_.sketchOpen = open;
    state_.scope = open ? kScopeThisSketch : kScopeNewSketches;
    // Spoils the working copy and fields on four pages, so that a page the reset skips is noticed
    // in the comparison.
    state_.working.documentPreferences.distanceUnit = 0;
    Page(PreferencePageKind::kExport)[kExportArrowheadsField].value.integer ^= 1;
    Page(PreferencePageKind::kSampling)[kSamplingMaximumField].value.integer = 1234;
    Page(PreferencePageKind::kSystem)[kSystemSpeedField].value.real = 42;
    Page(PreferencePageKind::kUnits)[0].value.integer = 0;
    ResetAllPreferences(&state_);
    // With a sketch open, the reset widens the scope from this sketch to both; without one it
    // stays on new sketches.
    EXPECT_EQ(state_.scope, open ? kScopeBoth : kScopeNewSketches);
    for (int kind = 0; kind < kPreferencePageKindCount; ++kind) {
      for (int i = 0; i < PreferencePanelTable(kind).fieldCount; ++i) {
        const FieldDescriptor& field = state_.records[kind][i];
        const FieldDescriptor& want = expected.records[kind][i];
        EXPECT_EQ(field.flags, want.flags) << kind << "." << i;
        // The field's type decides which member of its value is meaningful. Blocks are passed
        // over, because each sheet has its own allocations and the addresses differ; two of them
        // are checked for null below.
        if (field.type == kFieldReal) {
          EXPECT_DOUBLE_EQ(field.value.real, want.value.real) << kind << "." << i;
        } else if (field.type == kFieldStaticText) {
          EXPECT_EQ(TextOf(field), TextOf(want)) << kind << "." << i;
        } else if (field.type != kFieldBlock && field.type != kFieldData10) {
          EXPECT_EQ(field.value.integer, want.value.integer) << kind << "." << i;
        }
      }
    }
    EXPECT_NE(Page(PreferencePageKind::kSystem)[kSystemColourListField].value.data, nullptr);
    EXPECT_NE(Page(PreferencePageKind::kText)[kTextPageStylesField].value.data, nullptr);
    // The edits above chose pixels, so the state's own unit has to return to the default together
    // with the numbers shown in it.
    EXPECT_EQ(state_.systemUnit, defaults.documentPreferences.distanceUnit);
    FreePreferencePanels(&state_);
  }
  FreePreferencePanels(&expected);
}

TEST_F(PreferencesDialogTest, AChangedBackEndRedrawsEveryOpenDocument) {
  vmrtest::FixtureSketch sketch;
  SketchDocument document{};
  // Serves just as an address: the host notes the pointer it is asked to redraw, and the test
  // compares it.
  int hostDocument = 0;
  document.hostDocument = &hostDocument;
  // The live back end is 0, so choosing 0 changes nothing and must redraw nothing, while 2 must
  // redraw the one open document once.
  for (const int32_t backEnd : {0, 2}) {
    EngineDefaultsInstaller keep{EngineDefaultsRecord()};
    SheetHost host;
    host.openSketch = sketch.sketch();
    host.openDocument = &document;
    host.edit = [backEnd](PreferencesDialogState* state) {
      state->records[int(PreferencePageKind::kSystem)][kSystemBackEndField].value.integer = backEnd;
    };
    PreferencesRecord live = LivePreferences();
    live.meshBackEnd = 0;
    InstallLivePreferences(live);
    EXPECT_EQ(RunPreferencesDialog(1), kResultOk);
    EXPECT_EQ(host.lastKind, kAdvancedPreferencesDialogKind);
    EXPECT_EQ(LivePreferences().meshBackEnd, backEnd);
    EXPECT_EQ(host.redrawn, backEnd ? std::vector<void*>{&hostDocument} : std::vector<void*>{}) << backEnd;
  }
}

TEST_F(PreferencesDialogTest, AChangedToolFolderQueuesItsScan) {
  ToolFolderScope folder;
  // The unchanged case comes first, so that a scan queued by the changed one cannot be taken for
  // its result.
  for (const bool change : {false, true}) {
    EngineDefaultsInstaller keep{EngineDefaultsRecord()};
    SheetHost host;
    host.edit = [change](PreferencesDialogState* state) {
      // Writes the folder straight into the working copy, not into a field of a page, and the size
      // given to snprintf keeps it within the array.
      if (change) std::snprintf(state->working.toolFolder, sizeof state->working.toolFolder, "/nowhere/tools");
    };
    EXPECT_EQ(RunPreferencesDialog(1), kResultOk);
    EXPECT_EQ(ToolFolderScanPending(), change ? 1 : 0);
  }
}

}  // namespace preferences_dialog_test
