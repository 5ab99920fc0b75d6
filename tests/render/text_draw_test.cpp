/*
 * Checks styled text on a port: font and colour selection, run caching, measuring, fitting, hit
 * testing, drawing, carets and set-up. A typical test on the fake port places a TextDrawContext at
 * (100, 50), opens a section, selects the style's font and then calls the routine under test. Fake
 * characters are 10 units wide, so expected widths and positions can be worked out by hand. The
 * RealFont tests use a real face instead, and put back the global host services, and in one case
 * the remembered font, which they replace.
 */
#include "render/text_draw.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "foundation/host_services.h"
#include "platform/text_device.h"
#include "render/draw_port.h"
#include "render/pens.h"
#include "tests/support/fake_text_port.h"

namespace text_draw_test {

using vmrtest::FakeTextMetrics;
using vmrtest::FakeTextPort;

TextStyle Style(int16_t font = 1, int16_t size = 12) {
  TextStyle style = {};
  for (int16_t& word : style.word) word = 1;
  style.word[kStyleFont] = font;
  style.word[kStyleSize] = size;
  style.word[kStyleLevel] = 0;
  // A colour word is one more than its component: 1 means 0, and the 200 set in the first test
  // reads back as 199.
  style.word[kStyleRed] = 1;  // black
  return style;
}

TextDrawContext Context(DrawPort* port, TextStyle style = Style()) { return {port, style, 100, 50, 1.0f}; }

// A text section around each test, as drawing code has it.
struct Section {
  // Held by reference, so a Section must be declared after its context and fake port: it is then
  // destroyed first and closes while both still exist.
  TextDrawContext& context;
  explicit Section(TextDrawContext& c) : context(c) { BeginTextDrawing(&context); }
  ~Section() { EndTextDrawing(&context); }
};

TEST(StyleFont, OnlyTheFontWordsOfTheStyleMakeANewFont) {
  struct Case {
    TextStyleWord word;
    int16_t value;
    bool newFont;
  } cases[] = {{kStyleRed, 200, false}, {kStyleBlue, 9, false}, {kStyleSize, 20, true},
               {kStyleLevel, 1, true},  {kStyleSlant, 2, true}, {kStyleOvermark, 3, true}};
  for (const Case& c : cases) {
    FakeTextPort fake;
    TextDrawContext context = Context(fake.port());
    Section section(context);
    SelectTextStyleFont(&context);
    GdiHandle first = GetCurrentObject(fake.dc(), kObjFont);
    Colorref firstColour = GetTextColor(fake.dc());
    // The style is changed in place, so the second select can notice it only by the words
    // themselves, not by a different context.
    context.Style.word[c.word] = c.value;
    SelectTextStyleFont(&context);
    GdiHandle second = GetCurrentObject(fake.dc(), kObjFont);
    EXPECT_EQ(second != first, c.newFont) << "word " << c.word;
    // The first font outlives its replacement until the section ends, which keeps its handle from
    // being reused and the comparison above meaningful.
    EXPECT_EQ(GetObjectType(first), kObjFont) << "word " << c.word;
    // Keeping the font must not keep the old colour. Red sits in the low byte, so 200 - 1 gives
    // 199 with green and blue at 0.
    if (c.word == kStyleRed) {
      EXPECT_EQ(firstColour, 0u);
      EXPECT_EQ(GetTextColor(fake.dc()), 199u);
    }
  }
}

TEST(StyleFont, FontsOfASectionAreDeletedWhenItEnds) {
  FakeTextPort fake;
  TextDrawContext context = Context(fake.port());
  // Taken before the section opens: the end must select this font again, so that no deleted font
  // stays selected.
  GdiHandle before = GetCurrentObject(fake.dc(), kObjFont);
  BeginTextDrawing(&context);
  SelectTextStyleFont(&context);
  GdiHandle font = GetCurrentObject(fake.dc(), kObjFont);
  EndTextDrawing(&context);
  EXPECT_EQ(GetObjectType(font), 0);
  EXPECT_EQ(GetCurrentObject(fake.dc(), kObjFont), before);
  EXPECT_EQ(fake.port()->Mode, kPortModeDc);
}

TEST(StyleFont, ColourIsFadedTowardTheBackground) {
  FakeTextPort fake;
  // With white behind black text each channel becomes 255 + (0 - 255) * 0.5 = 127.5, cut to 127,
  // which is 0x7F.
  fake.port()->BackgroundColour = 0xFFFFFF;
  TextDrawContext context = Context(fake.port());
  context.Opacity = 0.5f;
  Section section(context);
  SelectTextStyleFont(&context);
  EXPECT_EQ(GetTextColor(fake.dc()), 0x7F7F7Fu);  // half-way from white to black, truncated
  // The pen keeps the plain colour and the opacity apart, whereas the device context's text colour
  // already has the blend worked in.
  EXPECT_EQ(CurrentPen().Colour, 0u);
  EXPECT_FLOAT_EQ(CurrentPen().Opacity, 0.5f);
}

TEST(RunCache, ADirectWordMeasuresWithoutScanningAndAFontChangeResetsIt) {
  FakeTextPort fake;
  fake.missing.assign(1, u'\u2264');  // ≤ only in the Symbol face
  TextDrawContext context = Context(fake.port(), Style(4));
  Section section(context);
  SelectTextStyleFont(&context);
  const std::u16string text = u"a\u2264b";
  int width = 0;

  // The word joins a font number with what is known of the run. It says direct for font 4 and is
  // taken at its word, even though this text holds a character the font lacks, so a wrong word is
  // not noticed here.
  uint32_t cache = RunCacheWord(4, kRunDirect);
  ASSERT_TRUE(MeasureTextRun(&context, &cache, text.data(), 3, &width));
  EXPECT_EQ(width, 30);
  EXPECT_EQ(fake.glyphQueries, 0);
  EXPECT_EQ(cache, RunCacheWord(4, kRunDirect));

  // No select call follows the change. The word still names font 4, so measuring finds the
  // mismatch, scans the run for font 5 and adds the fallback flag for the missing character.
  context.Style.word[kStyleFont] = 5;
  ASSERT_TRUE(MeasureTextRun(&context, &cache, text.data(), 3, &width));
  EXPECT_EQ(width, 30);
  EXPECT_GT(fake.glyphQueries, 0);
  EXPECT_EQ(cache, RunCacheWord(5, kRunDirect | kRunFallback));

  uint32_t plain = RunCacheWord(5, kRunNotKnown);
  ASSERT_TRUE(MeasureTextRun(&context, &plain, u"ab", 2, &width));
  EXPECT_EQ(plain, RunCacheWord(5, kRunDirect));
}

TEST(DrawRun, ASymbolInTheMiddleIsDrawnInTheSymbolFaceOnTheSameBaseline) {
  FakeTextMetrics metrics;
  // Y is the baseline and a piece's top is Y less its ascent: 50 - 12 = 38 in the style's face, 50
  // - 15 = 35 in the Symbol face.
  metrics.SymbolFaceAscent = 15;
  FakeTextPort fake(metrics);
  fake.missing.assign(1, u'\u2264');
  TextDrawContext context = Context(fake.port());
  Section section(context);
  SelectTextStyleFont(&context);
  uint32_t cache = 0;
  const std::u16string text = u"ab\u2264c";
  DrawTextInStyleFont(4, &cache, &context, text.data(), 12, 3);

  // The run splits where the face changes, and each piece starts where the last ended: 100, then
  // 100 + 2 * 10 = 120, then 130.
  ASSERT_EQ(fake.drawn.size(), 3u);
  EXPECT_EQ(fake.drawn[0].Text, u"ab");
  EXPECT_EQ(fake.drawn[0].X, 100);
  EXPECT_EQ(fake.drawn[0].Top, 38);
  EXPECT_FALSE(fake.drawn[0].SymbolFace);
  EXPECT_EQ(fake.drawn[1].Text, std::u16string(1, char16_t(0xA3)));  // ≤ as a Symbol-face byte
  EXPECT_EQ(fake.drawn[1].X, 120);
  EXPECT_EQ(fake.drawn[1].Top, 35);  // its larger ascent sits on the same baseline
  EXPECT_TRUE(fake.drawn[1].SymbolFace);
  EXPECT_EQ(fake.drawn[2].Text, u"c");
  EXPECT_EQ(fake.drawn[2].X, 130);
  EXPECT_FALSE(fake.drawn[2].SymbolFace);
  // The context moves to the end of the run, 100 + 4 * 10, so that following text can carry on
  // from there.
  EXPECT_EQ(context.X, 140);
  EXPECT_EQ(cache & 0xFF, kRunDirect | kRunFallback);
}

TEST(FitRun, HalfACharacterDecides) {
  struct Case {
    const char16_t* text;
    uint32_t cache;
    // The third character spans 20 to 30 with its middle at 25: a limit of 26 takes it, 25 and 24
    // do not. For the plain text broke is 1 when fewer than three characters fit, and a zero or
    // negative limit takes none.
    int maxWidth, count, broke;
  } cases[] = {
      {u"abc", 0, 26, 3, 0},
      {u"abc", 0, 24, 2, 1},
      {u"abc", 0, 25, 2, 1},
      {u"abc", 0, 30, 3, 0},
      {u"abc", 0, 0, 0, 1},
      {u"abc", 0, -5, 0, 1},
      {u"abc", RunCacheWord(1, kRunDirect), 26, 3, 0},
      {u"a\u2264c", 0, 26, 3, 0},
      {u"a\u2264c", 0, 14, 1, 1},
      {u"a\u2264c", 0, 16, 2, 0},
  };
  for (const Case& c : cases) {
    FakeTextPort fake;
    fake.missing.assign(1, u'\u2264');
    TextDrawContext context = Context(fake.port());
    Section section(context);
    SelectTextStyleFont(&context);
    uint32_t cache = c.cache;
    // Neither -1 is a valid answer, so an output that was never written shows up as a failure.
    int count = -1, broke = -1;
    FitTextRun(c.maxWidth, &cache, c.text, 3, &context, &count, &broke);
    EXPECT_EQ(count, c.count) << c.maxWidth;
    EXPECT_EQ(broke, c.broke) << c.maxWidth;
  }
}

TEST(FitRun, NeverLooksPastTheEndOfTheRun) {
  FakeTextPort fake;
  TextDrawContext context = Context(fake.port());
  Section section(context);
  SelectTextStyleFont(&context);
  const char16_t buffer[] = u"abcX";  // the run is the first three characters
  // The run ends at 30 and X would span 30 to 40. The limits are the exact end, the middle of X,
  // and far beyond, each of which could tempt the fitting to count a fourth character.
  for (int maxWidth : {30, 35, 1000}) {
    int count = -1, broke = -1;
    FitTextRun(maxWidth, nullptr, buffer, 3, &context, &count, &broke);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(broke, 0);
  }
  // A right count alone would not show that X was left unread; the texts the fake was asked to
  // measure do.
  for (const std::u16string& text : fake.measured) EXPECT_EQ(text.find(u'X'), std::u16string::npos);
}

TEST(Caret, SlantedCaretsLeanRight) {
  struct Case {
    int16_t slant;
    // Only slant 2 leans the line: the top moves right by 2 and the bottom left by 2, from 10 to
    // 12 and 8. The other values keep it upright, one unit to the left, and y does not change.
    int topX, bottomX;
  } cases[] = {{2, 12, 8}, {1, 9, 9}, {0, 9, 9}, {3, 9, 9}};
  for (const Case& c : cases) {
    TextStyle style = Style();
    style.word[kStyleSlant] = c.slant;
    QPoint top(10, 0), bottom(10, 20);
    SlantCaretLine(style, &top, &bottom);
    EXPECT_EQ(top, QPoint(c.topX, 0)) << c.slant;
    EXPECT_EQ(bottom, QPoint(c.bottomX, 20)) << c.slant;
  }
}

TEST(SetUp, WithoutAStyleTheDeviceContextsFontGivesFaceAndSize) {
  FakeTextPort fake;
  DrawPort port;
  TextDrawContext context;
  InitPortForTextStyle(&port, nullptr, &context, fake.dc(), 1);
  EXPECT_EQ(context.Port, &port);
  EXPECT_EQ(context.Style.word[kStyleFont], 1);  // the headless font table knows no face
  EXPECT_EQ(context.Style.word[kStyleSize], 12 + 3 - 2 + 2);
  EXPECT_EQ(context.Style.word[kStyleWeight], 2);
  EXPECT_EQ(context.Style.word[kStyleLevel], 0);
  EXPECT_FLOAT_EQ(context.Opacity, 1.0f);
  FreeGraphicsHolder(&port);
}

// Real fonts: DejaVu Sans for every face.
class DejaVuHost : public HostServices {
 public:
  std::u16string FontTableFace(int) override { return u"DejaVu Sans"; }
};

TEST(RealFont, HittingARunFindsItsEnds) {
  DejaVuHost host;
  // The host is a local of this test, so the previous one is remembered and put back at the end.
  HostServices* previous = SetHostServices(&host);
  QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFFFFFFFF);
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port;
  TextDrawContext context;
  TextStyle style = Style(1, 20);
  InitPortForTextStyle(&port, &style, &context, dc, 0);
  context.X = 5;
  context.Y = 40;
  BeginTextDrawing(&context);
  SelectTextStyleFont(&context);
  int width = 0;
  ASSERT_TRUE(MeasureTextRun(&context, nullptr, u"abc", 3, &width));
  // The range is loose because the width comes from a real font, not from fixed advances.
  EXPECT_GT(width, 15);
  EXPECT_LT(width, 60);
  int index = -1;
  // The index is a place between characters, from 0 before the first to 3 after the last, not the
  // number of a character.
  EXPECT_TRUE(HitTextRun(0, nullptr, u"abc", 3, &context, &index, 1));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(HitTextRun(width, nullptr, u"abc", 3, &context, &index, 1));
  EXPECT_EQ(index, 3);
  DrawTextInStyleFont(3, nullptr, &context, u"abc", 15, 5);
  EXPECT_EQ(context.X, 5 + width);
  // Released from the inside out: the section uses the port, and the port draws through the device
  // context.
  EndTextDrawing(&context);
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != 0xFFFFFFFF;
  EXPECT_GT(inked, 20);
  SetHostServices(previous);
}

// Text measured without a port (a label's box for a hit test) is measured in its own style's font: a larger
// font that other text left selected outside any drawing section does not stand in for it, while a font
// made for the same style still serves.
TEST(RealFont, MeasuredOffScreenInTheStylesOwnFontWhateverWasSelectedLast) {
  DejaVuHost host;
  HostServices* previous = SetHostServices(&host);
  // The remembered font is global state, so it is saved here and restored for whatever runs next.
  const SelectedFontMemory keep = LastSelectedFont;
  TextDrawContext small = Context(nullptr, Style(1, 10));
  // Cleared so that the reference measurement cannot borrow a font selected earlier.
  LastSelectedFont = {};
  int alone = 0, aloneDescent = 0;
  GetStyleTextMetrics(&small, &alone, &aloneDescent, nullptr);
  ASSERT_GT(alone, 0);
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  DeviceContext* dc = CreateDeviceContext(&image);
  for (int16_t lastSize : {30, 10}) {
    DrawPort port;
    TextDrawContext other;
    TextStyle style = Style(1, lastSize);
    InitPortForTextStyle(&port, &style, &other, dc, 0);
    SelectTextStyleFont(&other);  // outside a section: the font stays the last selected one
    // Makes sure the other font really is the remembered one; otherwise the comparison below would
    // prove nothing.
    ASSERT_EQ(GetCurrentObject(dc, kObjFont), LastSelectedFont.Font);
    int ascent = 0, descent = 0;
    GetStyleTextMetrics(&small, &ascent, &descent, nullptr);
    EXPECT_EQ(ascent, alone) << "after a font of size " << lastSize;
    EXPECT_EQ(descent, aloneDescent) << "after a font of size " << lastSize;
    FreeGraphicsHolder(&port);
  }
  DeleteDeviceContext(dc);
  LastSelectedFont = keep;
  SetHostServices(previous);
}

}  // namespace text_draw_test
