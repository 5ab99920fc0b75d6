#include "storage/preferences_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "interact/commands/command_slots.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace {

// A host whose sheet edits the page records as a user would, then ends with OK or Cancel; it counts the
// asks for the current sketch's port (the contrast colours ask for it) and reports one open document.
class SheetHost : public vmrtest::RecordingHost {
 public:
  bool RunDialogByKind(void*, void* callback, int kind, void* data, uint32_t value) override {
    ++sheets;
    lastKind = kind;
    lastTopic = value;
    lastCallback = callback;
    auto* state = static_cast<PreferencesDialogState*>(data);
    if (edit) edit(state);
    return ok;
  }
  int GetCurrentSketchPort(DrawPort** port) override {
    ++portAsks;
    return RecordingHost::GetCurrentSketchPort(port);
  }
  void ForEachOpenDocument(OpenDocumentCallback callback, void* context) override {
    if (openSketch) callback(nullptr, openSketch, context);
  }

  std::function<void(PreferencesDialogState*)> edit;
  bool ok = true;
  int sheets = 0;
  int lastKind = -1;
  uint32_t lastTopic = 0;
  void* lastCallback = nullptr;
  int portAsks = 0;
  Sketch* openSketch = nullptr;
};

class PreferencesDialogTest : public ::testing::Test {
 protected:
  PreferencesDialogTest() : lastPage_(LastPreferencePage()) {}
  ~PreferencesDialogTest() override {
    CancelCommandRefresh();
    SetLastPreferencePage(lastPage_);
  }
  // A state over the live preferences with the basic pages built.
  PreferencesDialogState* Built(int mode = 0) {
    state_ = {};
    state_.working = LivePreferences();
    EXPECT_TRUE(BuildPreferencePanels(&state_, mode));
    return &state_;
  }
  FieldDescriptor* Page(PreferencePageKind kind) { return state_.records[int(kind)]; }
  // Stores every page, frees the records and answers the working copy.
  const PreferencesRecord& Stored() {
    ApplyPreferencePanels(&state_, true);
    FreePreferencePanels(&state_);
    return state_.working;
  }

  EngineDefaultsInstaller defaults_{EngineDefaultsRecord()};
  PreferencesDialogState state_ = {};
  int32_t lastPage_;
};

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
    SetLastPreferencePage(c.last);
    PreferencesDialogState state = {};
    state.working = LivePreferences();
    ASSERT_TRUE(BuildPreferencePanels(&state, c.mode));
    EXPECT_EQ(state.startPage, c.start) << "last " << c.last << " mode " << c.mode;
    // Only the basic pages have records in this program.
    for (int kind = 0; kind < kPreferencePageKindCount; ++kind)
      EXPECT_EQ(state.records[kind] != nullptr, kind < kFirstAdvancedPreferencePage);
    FreePreferencePanels(&state);
  }
}

TEST_F(PreferencesDialogTest, PanelTableAndControlIds) {
  const int32_t counts[] = {5, 13, 8, 7, 3, 4, 8};
  for (int kind = 0; kind < kPreferencePageKindCount; ++kind)
    EXPECT_EQ(PreferencePanelTable(kind).fieldCount, counts[kind]);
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
  const Case cases[] = {{5, 0, 0.1f}, {5, 1, 0.05f}, {250, 0, 1.0f}, {250, 1, 1.0f}, {-20, 1, 0.0f}, {40, 0, 0.4f}};
  for (const Case& c : cases) {
    Built();
    FieldDescriptor* tools = Page(PreferencePageKind::kTools);
    tools[2].value.integer = c.framed;
    tools[3].value.real = c.typed;
    EXPECT_FLOAT_EQ(Stored().newInteriorOpacity, c.stored) << c.typed << " framed " << c.framed;
  }
  PreferencesRecord live = LivePreferences();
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
  const DocumentPreferences sketchBefore = sketch.sketch()->preferences;
  EXPECT_EQ(RunPreferencesDialog(0), kResultOk);
  EXPECT_EQ(host.sheets, 1);
  EXPECT_EQ(host.lastKind, kPreferencesDialogKind);
  EXPECT_EQ(host.lastTopic, kPreferencesHelpTopic);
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
    CurrentSketchScope current(c.sketchOpen ? sketch.sketch() : nullptr);
    SheetHost host;
    int32_t startScope = -1;
    int32_t startOpen = -1;
    host.edit = [&](PreferencesDialogState* state) {
      startScope = state->scope;
      startOpen = state->sketchOpen;
      if (c.scope >= 0) state->scope = c.scope;
      state->records[int(PreferencePageKind::kUnits)][0].value.integer = 2;
      state->records[int(PreferencePageKind::kTools)][0].value.integer = 2;
    };
    PreferencesRecord live = LivePreferences();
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
  for (const int entry : {6, 0}) {
    SheetHost host;
    host.edit = [entry](PreferencesDialogState* state) {
      uint32_t& colour = state->records[int(PreferencePageKind::kColor)][4 + entry].value.colour;
      colour ^= 0x00102030;
    };
    EXPECT_EQ(RunPreferencesDialog(0), kResultOk);
    EXPECT_EQ(host.portAsks, entry == 6 ? 1 : 0) << entry;
    EXPECT_TRUE(sketch.sketch()->document == nullptr || sketch.sketch()->document->modified);
  }
}

TEST_F(PreferencesDialogTest, FadingSwitchedOnInstallsTheTickOfATracedSketch) {
  vmrtest::FixtureSketch sketch;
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
  StopSketchActivity(sketch.sketch());
}

TEST_F(PreferencesDialogTest, FadingAlreadyOnInstallsNoTick) {
  vmrtest::FixtureSketch sketch;
  sketch.sketch()->preferences.traceFading = 5;
  sketch.sketch()->traceRect = Rect16{10, 10, 40, 40};
  SheetHost host;
  host.openSketch = sketch.sketch();
  host.edit = [](PreferencesDialogState* state) {
    state->records[int(PreferencePageKind::kColor)][1].value.integer = 4;
  };
  EXPECT_EQ(RunPreferencesDialog(0), kResultOk);
  EXPECT_EQ(sketch.sketch()->preferences.traceFading, 12);
  EXPECT_FALSE(sketch.sketch()->tick.task.active);
}

}  // namespace
