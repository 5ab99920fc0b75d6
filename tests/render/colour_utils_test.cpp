/*
 * Checks the colour helpers: the stored form of a colour, conversion to ARGB, blends, contrast
 * colours, and the custom colours with the palette built from them. Tables of inputs are compared
 * with results worked out by hand, down to the truncated fraction. Several helpers also read
 * shared state: the system window colour, the installed host services and the sixteen custom
 * colours with their kept record. WindowColour, CustomColourTest and a closing SetHostServices
 * call put that state back, so later tests do not inherit it.
 */
#include "render/colour_utils.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <cstdlib>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "render/draw_port.h"

namespace colour_utils_test {

// Sets the system window colour for the life of the object.
class WindowColour {
 public:
  // The old palette is saved by the initialiser, before the body replaces it. The new one starts
  // as a copy, so only the Base role differs.
  explicit WindowColour(Colorref colour) : saved_(QGuiApplication::palette()) {
    QPalette palette = saved_;
    palette.setColor(QPalette::Base, ColorrefToQColor(colour));
    QGuiApplication::setPalette(palette);
  }
  ~WindowColour() { QGuiApplication::setPalette(saved_); }

 private:
  QPalette saved_;
};

// Puts the custom colours back as they start.
class CustomColourTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Passing null drops the kept record but leaves the sixteen colours alone, so the loop has to
    // reset them one by one.
    SetCustomColours(nullptr);
    for (int i = 0; i < 16; ++i) SetCustomColour(i, kDefaultCustomColours[size_t(i)]);
  }
};

uint32_t* NewRecord(uint32_t count, Colorref first) {
  // Word 0 holds the count and the colours follow, so 20 colours take 21 words. The memory comes
  // from the engine's allocator because SetCustomColours keeps the record and frees it later.
  auto* record = static_cast<uint32_t*>(EngineAlloc((count + 1) * sizeof(uint32_t), 0));
  record[0] = count;
  // Consecutive values let a test tell which entry it sees: entry 15 of a record that starts at
  // 0x100 is 0x10F.
  for (uint32_t i = 0; i < count; ++i) record[i + 1] = first + i;
  return record;
}

TEST(StoredColour, ChannelsKeepValuePlusOneAndPackBack) {
  struct Case {
    uint8_t rgb[3];
    int16_t words[3];
    uint32_t packed;
  };
  // Adding one keeps black, stored as 1, 1, 1, apart from an empty word of 0, and takes 255 to
  // 256, which needs more than a byte. Packing puts red lowest: 0x12, 0x80, 0xFE become 0xFE8012.
  const Case cases[] = {
      {{0, 0, 0}, {1, 1, 1}, 0x000000},
      {{255, 255, 255}, {256, 256, 256}, 0xFFFFFF},
      {{0x12, 0x80, 0xFE}, {0x13, 0x81, 0xFF}, 0xFE8012},
  };
  for (const Case& c : cases) {
    int16_t words[3] = {};
    StoreColourTriple(words, c.rgb);
    EXPECT_EQ(words[0], c.words[0]);
    EXPECT_EQ(words[1], c.words[1]);
    EXPECT_EQ(words[2], c.words[2]);
    // Black packs to 0, so a start value other than 0 shows that the result was really written.
    uint32_t value = 0xDEAD;
    EXPECT_EQ(PackStoredColour(words, &value), 1);
    EXPECT_EQ(value, c.packed);
    EXPECT_EQ(BytesToColorref(c.rgb), c.packed);
  }
}

TEST(StoredColour, ARedWordOfZeroOrBelowIsNoColour) {
  for (int16_t red : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
    // Green and blue hold valid values, so the red word alone decides.
    const int16_t words[3] = {red, 5, 5};
    uint32_t value = 0;
    EXPECT_EQ(PackStoredColour(words, &value), 0) << red;
    // The output is written on failure too, with the marker for no colour.
    EXPECT_EQ(value, kNoPackedColour);
  }
}

TEST(ColourConversion, ArgbSwapsRedAndBlueAndTakesAlphaFromOpacity) {
  struct Case {
    Colorref colour;
    double opacity;
    Argb argb;
  };
  const Case cases[] = {
      {0x00112233, 1.0, 0xFF332211},  {0x00112233, 0.5, 0x7F332211}, {0x000000FF, 0.0, 0x00FF0000},
      {0xAA0000FF, 2.0, 0xFFFF0000},  // the high byte of the COLORREF is not alpha; opacity is taken to 1
      {0x000000FF, -1.0, 0x00FF0000},
  };
  // Half opacity gives 127.5, cut to 0x7F. Opacities outside 0 to 1 are brought to the nearer end
  // before they become alpha.
  for (const Case& c : cases) EXPECT_EQ(ColourToArgb(c.colour, c.opacity), c.argb) << std::hex << c.colour;
  // The high byte takes no part in the comparison.
  EXPECT_TRUE(SameRgb(0xFF123456, 0x00123456));
  EXPECT_FALSE(SameRgb(0x00123456, 0x00123457));
}

TEST(ColourBlends, ChannelsAreTruncatedNotRounded) {
  const uint8_t a[3] = {255, 100, 0};
  const uint8_t b[3] = {0, 101, 10};
  uint8_t out[3];
  // The factor is the share of a: 100 × 0.5 + 101 × 0.5 = 100.5, which becomes 100. With 1.0 only
  // a remains.
  BlendColours(out, a, b, 0.5);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[1], 100);
  EXPECT_EQ(out[2], 5);
  BlendColours(out, a, b, 1.0);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[2], 0);

  // Every byte is averaged on its own, the fourth one too, with no carry into its neighbour.
  EXPECT_EQ(AverageColours(0xFF01FF03, 0x01000101), 0x80008002u);
  // The top bytes add up to 3 × 255 + 1 = 766, a quarter of which is 191.5, so 0xBF. The lowest
  // add up to 513, which gives 0x80.
  uint32_t four = 0;
  AverageFourColours(0xFF0000FF, 0xFF0000FF, 0xFF000000, 0x01000003, &four);
  EXPECT_EQ(four, 0xBF000080u);
}

TEST(ColourBlends, DarkenedWindowColourStopsAtOne) {
  struct Case {
    Colorref window;
    Colorref darkened;
  };
  // Each channel loses 0x19 but never drops below 1: 0x1B becomes 2, 0x1A becomes 1, and both 0x19
  // and 0 are held at 1.
  const Case cases[] = {{0xFFFFFF, 0xE6E6E6}, {0x101010, 0x010101}, {0x1A1919, 0x010101}, {0x1B1A00, 0x020101}};
  for (const Case& c : cases) {
    WindowColour window(c.window);
    Colorref value = 0;
    DarkenedWindowColour(&value);
    EXPECT_EQ(value, c.darkened) << std::hex << c.window;
  }
}

TEST(ContrastColours, ChannelSumOf288AndAboveGetsBlackText) {
  struct Case {
    Colorref background;
    Colorref text;
    Colorref highlight;
  };
  const Case cases[] = {
      {0x606060, 0x000000, 0x0505FA},                                                                  // 96 × 3 = 288
      {0x5F6060, 0xFFFFFF, 0xFAFA05},                                                                  // 287
      {0xFFFFFF, 0x000000, 0x0505FA}, {0x000000, 0xFFFFFF, 0xFAFA05}, {0x0000FF, 0xFFFFFF, 0xFAFA05},  // pure red: 255
  };
  for (const Case& c : cases) {
    ContrastColours colours{};
    ComputeContrastColours(c.background, 0x00FF8040, &colours);
    EXPECT_EQ(colours.Background, c.background);
    EXPECT_EQ(colours.ContrastText, c.text) << std::hex << c.background;
    EXPECT_EQ(colours.ContrastHighlight, c.highlight) << std::hex << c.background;
    EXPECT_EQ(colours.Selection, 0x00FF8040u);
    // The tint lies halfway between the selection colour and the background, so it changes with
    // either.
    EXPECT_EQ(colours.SelectionTint, AverageColours(0x00FF8040, c.background));
  }
}

TEST(ContrastColours, ApplyingWritesTheCurrentViewsPortForSketchColourChangesOnly) {
  struct ViewHost : HostServices {
    DrawPort* port = nullptr;
    int GetCurrentSketchPort(DrawPort** out) override {
      *out = port;
      return port ? 1 : 0;
    }
  } host;
  DrawPort port{};
  // Kept for the end of the test: the host is a local object and must not stay installed after it.
  HostServices* previous = SetHostServices(&host);

  EXPECT_EQ(ApplyContrastColours(6, 0x000000, 0x0000FF), 0);  // no view
  host.port = &port;
  EXPECT_EQ(ApplyContrastColours(5, 0x000000, 0x0000FF), 0);
  // A black background would have set white text, so the 0 shows that change code 5 wrote nothing
  // although a view exists.
  EXPECT_EQ(port.ContrastTextColour, 0u);
  EXPECT_EQ(ApplyContrastColours(7, 0x000000, 0x0000FF), 1);
  EXPECT_EQ(port.BackgroundColour, 0x000000u);
  EXPECT_EQ(port.ContrastTextColour, 0xFFFFFFu);
  EXPECT_EQ(port.ContrastHighlightColour, 0xFAFA05u);
  EXPECT_EQ(port.SelectionColour, 0x0000FFu);
  // Halfway between red 0xFF and black is 127.5, cut to 0x7F.
  EXPECT_EQ(port.SelectionTintColour, 0x00007Fu);

  SetHostServices(previous);
}

TEST_F(CustomColourTest, ARecordCopiesAtMostSixteenColoursAndIsKept) {
  uint32_t* big = NewRecord(20, 0x100);
  // The return value is the number of colours copied, not the 20 in the record.
  EXPECT_EQ(SetCustomColours(big), 16);
  EXPECT_EQ(CustomColours()[0], 0x100u);
  EXPECT_EQ(CustomColours()[15], 0x10Fu);
  // The record itself is kept, not a copy, so ownership has passed on and the test must not free
  // it.
  EXPECT_EQ(GetKeptCustomColours(), big);

  // A short record replaces the kept one (which is freed) and leaves the other colours as they were.
  uint32_t* small = NewRecord(2, 0x200);
  EXPECT_EQ(SetCustomColours(small), 2);
  EXPECT_EQ(CustomColours()[1], 0x201u);
  // Still the third colour of the first record, since the short one reached entries 0 and 1 only.
  EXPECT_EQ(CustomColours()[2], 0x102u);
  EXPECT_EQ(GetKeptCustomColours(), small);

  EXPECT_EQ(SetCustomColours(nullptr), 0);
  EXPECT_EQ(GetKeptCustomColours(), nullptr);
  // Dropping the record does not undo the colours it brought.
  EXPECT_EQ(CustomColours()[0], 0x200u);
}

TEST_F(CustomColourTest, ACopyHoldsTheCountAndTheSixteenColours) {
  EXPECT_EQ(CustomColours()[8], 0xD9668Au);
  SetCustomColour(15, 0x123456);
  uint32_t* copy = GetCustomColours();
  ASSERT_NE(copy, nullptr);
  // Colour i sits at index i + 1 behind the count, so custom colour 15 is found at 16.
  EXPECT_EQ(copy[0], 16u);
  EXPECT_EQ(copy[1], 0x000000u);
  EXPECT_EQ(copy[2], 0x0000FFu);
  EXPECT_EQ(copy[16], 0x123456u);
  // The copy belongs to the caller and is released with std::free, unlike the records handed to
  // SetCustomColours.
  std::free(copy);
}

TEST_F(CustomColourTest, DefaultPaletteFollowsTheCustomColoursAndTheWindowColour) {
  SetCustomColour(1, 0x010101);
  struct Case {
    Colorref window;
    Colorref text;
  };
  // The last two windows lie on either side of the contrast limit: channel sums of 288 and 287
  // give black and white text.
  for (const Case& c : {Case{0xFFFFFF, 0x000000}, Case{0x606060, 0x000000}, Case{0x5F6060, 0xFFFFFF}}) {
    WindowColour window(c.window);
    Colorref palette[kDefaultPaletteCount];
    InitDefaultPalette(palette);
    // Entries 0 and 14 both follow custom colour 1, entry 7 is the window colour, and entries 9
    // and 11 are the text colour that contrasts with it.
    const Colorref expected[kDefaultPaletteCount] = {0x010101, 0x800000, 0x008000, 0xD9668A, 0x800080,
                                                     0x000080, 0xFF00FF, c.window, 0xC0C0C0, c.text,
                                                     0x0080FF, c.text,   0x606060, 0x404040, 0x010101};
    for (int i = 0; i < kDefaultPaletteCount; ++i) EXPECT_EQ(palette[i], expected[i]) << "entry " << i;
  }
}

}  // namespace colour_utils_test
