/*
 * Checks the preferences a program starts with: fixed defaults, values taken from the desktop, and
 * sample counts derived from the maximum. Records are first initialised or derived, then examined
 * directly; two tests also install them as the live preferences, because DistanceUnitPixelLength
 * takes no record and answers from the installed state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/default_text_styles.h"
#include "foundation/host_services.h"
#include "render/colour_utils.h"
#include "storage/preference_records.h"
#include "tests/storage/preferences_fixture.h"

namespace preference_defaults_test {

// Installs itself on construction and puts the previous host back on destruction, so nested hosts
// must end in reverse order.
class DesktopHost : public HostServices {
 public:
  explicit DesktopHost(int pixelsPerInch) : pixelsPerInch_(pixelsPerInch), previous_(SetHostServices(this)) {}
  ~DesktopHost() override { SetHostServices(previous_); }
  int ScreenPixelsPerInch() override { return pixelsPerInch_; }
  int GetLanguageIndex() override { return 17; }

 private:
  // Declared ahead of previous_, whose initialiser installs this host, so the resolution is
  // already set when the host can first be asked.
  int pixelsPerInch_;
  HostServices* previous_;
};

TEST(PreferenceDefaultsTest, DefaultsAtNinetySixPixelsPerInch) {
  PreferencesRecord r;
  // Fills the record with a pattern first, so a field the initialiser forgot does not pass as
  // zero.
  std::memset(&r, 0xA5, sizeof r);
  InitPreferenceDefaults(&r);
  const DocumentPreferences& d = r.documentPreferences;

  EXPECT_EQ(r.selectionMagnetism, 2);
  EXPECT_EQ(r.pointLocusSamples, 500);
  EXPECT_EQ(r.functionPlotSamples, 750);
  EXPECT_EQ(r.maxPlotSamples, 250000);
  EXPECT_EQ(r.maxIterationSamples, 100000);
  EXPECT_DOUBLE_EQ(r.motionSpeed, 1.188);
  EXPECT_FLOAT_EQ(r.newInteriorOpacity, 0.5f);
  EXPECT_FLOAT_EQ(r.olderInteriorOpacity, 0.75f);
  EXPECT_EQ(d.distanceUnit, 1) << "cm";
  EXPECT_EQ(d.angleUnit, 1) << "degrees";
  for (int32_t precision : d.precisions) EXPECT_EQ(precision, 2);
  EXPECT_EQ(r.resolutionBase, 96);
  EXPECT_EQ(r.screenResolution, 96);
  EngineDefaultsInstaller keep(EngineDefaultsRecord());
  InstallLivePreferences(r);
  // Unit 1 is the centimetre, about 37.8 pixels at 96 per inch; unit 2 is the inch and unit 0 the
  // pixel itself.
  EXPECT_DOUBLE_EQ(DistanceUnitPixelLength(1), 96 / 2.54);
  EXPECT_DOUBLE_EQ(DistanceUnitPixelLength(2), 96.0);
  EXPECT_DOUBLE_EQ(DistanceUnitPixelLength(0), 1.0);
  EXPECT_EQ(r.toolFolder[0], '\0');
  EXPECT_EQ(r.pictureTransparentColour, 0xFFFFFFu);

  // The desktop-dependent parts: default styles, default palette, the system's encoding.
  for (int n = 0; n < kTextKindStyleCount; ++n) {
    TextStyle style;
    GetDefaultTextStyle(n, &style);
    EXPECT_EQ(std::memcmp(d.textStyles[n], style.word, sizeof style.word), 0) << "style " << n;
  }
  Colorref palette[kDefaultPaletteCount];
  InitDefaultPalette(palette);
  EXPECT_EQ(std::memcmp(d.colourSlots, palette, sizeof palette), 0);
  EXPECT_EQ(r.olderDocumentEncoding, Host().GetLanguageIndex());
}

TEST(PreferenceDefaultsTest, ResolutionIsTheDesktopsOrAHundred) {
  struct Case {
    int desktop;
    int32_t resolution;
  };
  // Zero and negative answers from the desktop both fall back to 100; 120 is kept.
  for (Case c : {Case{120, 120}, Case{0, 100}, Case{-5, 100}}) {
    SCOPED_TRACE(c.desktop);
    DesktopHost host(c.desktop);
    PreferencesRecord r;
    InitPreferenceDefaults(&r);
    EXPECT_EQ(r.resolutionBase, c.resolution);
    EXPECT_EQ(r.screenResolution, c.resolution);
    EngineDefaultsInstaller keep(EngineDefaultsRecord());
    InstallLivePreferences(r);
    EXPECT_DOUBLE_EQ(DistanceUnitPixelLength(1), c.resolution / 2.54);
    EXPECT_EQ(r.olderDocumentEncoding, 17);
  }
}

TEST(PreferenceDefaultsTest, DerivedSampleCountsStayBetweenTwentyTwoAndTheMaximum) {
  struct Case {
    int32_t maximum, locus, plot;
    int32_t wantMaximum, wantLocus, wantPlot;
  };
  // The maximum is raised to 22 before it limits the counts: with 10 stored, 500 and 750 both
  // become 22, not 10. In the second case 5 rises to 22 and 2000 drops to 1000.
  const Case cases[] = {
      {10, 500, 750, 22, 22, 22},
      {1000, 5, 2000, 1000, 22, 1000},
      {250000, 500, 750, 250000, 500, 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    PreferencesRecord r = kBuiltInPreferences;
    r.maxPlotSamples = c.maximum;
    r.pointLocusSamples = c.locus;
    r.functionPlotSamples = c.plot;
    r.resolutionBase = 144;
    DerivePreferenceValues(&r);
    EXPECT_EQ(r.maxPlotSamples, c.wantMaximum);
    EXPECT_EQ(r.pointLocusSamples, c.wantLocus);
    EXPECT_EQ(r.functionPlotSamples, c.wantPlot);
    EXPECT_EQ(r.screenResolution, 144);
  }
}

}  // namespace preference_defaults_test
