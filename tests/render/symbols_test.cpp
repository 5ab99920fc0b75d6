/*
 * Measures and draws symbol glyphs, overmarks and delimiter pairs on a fake text port, then checks
 * the returned sizes and the recorded text and lines. Program symbols are sized by arithmetic and
 * the parallel sign is drawn with lines, while palette codes map to characters and fall back to
 * the symbol face when the style's font lacks them. Drawing is bracketed by a begin and an end
 * call on the context, and the recorded output is read after the end.
 */
#include "render/symbols.h"

#include <gtest/gtest.h>

#include "model/rect16.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "render/text_pens.h"
#include "tests/support/fake_text_port.h"

namespace symbols_test {

using vmrtest::FakeTextPort;
using vmrtest::RecordedCall;

// Fills every word with 1 so that no setting is left at zero by accident, then sets the size under
// test and level 0.
TextStyle Style(int16_t size) {
  TextStyle style = {};
  for (int16_t& word : style.word) word = 1;
  style.word[kStyleSize] = size;
  style.word[kStyleLevel] = 0;
  return style;
}

TEST(SymbolGlyph, ProgramSymbolsTakeTheirWidthFromTheAscent) {
  struct Case {
    int code, width, expected;
  } cases[] = {{257, 16, 14}, {259, 64, 36}, {256, 20, 20}, {258, 13, 13}, {259, 15, 8}, {257, 0, 0}};
  // Code 257 takes 7/8 of the given width, 16 to 14, and 259 takes 9/16, cut down: 15 gives 8.4,
  // so 8. Codes 256 and 258 keep it. The null context shows that these need no font.
  for (const Case& c : cases) EXPECT_EQ(MeasureSymbolGlyph(nullptr, c.code, c.width), c.expected) << c.code;
}

TEST(SymbolGlyph, PaletteCodes) {
  EXPECT_EQ(GetSymbolCode(258), U'\u25B3');
  EXPECT_EQ(GetSymbolCode(259), U'\u2013');
  EXPECT_EQ(GetSymbolCode(0x61), U'\u03B1');
  EXPECT_EQ(GetSymbolCode(0), U'\0');
  for (int code : {256, 257, 0x41, 260, -1}) EXPECT_EQ(GetSymbolCode(code), char32_t(0xFFFF)) << code;
}

TEST(SymbolGlyph, ACharacterTheStyleFontLacksIsDrawnFromTheSymbolFace) {
  FakeTextPort fake;
  // Only alpha is missing, so code 0x61 goes out as the letter a in the symbol face, while pi is
  // drawn as itself.
  fake.missing.assign(1, u'\u03B1');
  TextDrawContext context = {fake.port(), Style(18), 40, 30, 1.0f};
  BeginTextDrawing(&context);
  SelectTextStyleFont(&context);
  EXPECT_EQ(MeasureSymbolGlyph(&context, 0x61, 12), 10);
  DrawSymbolGlyph(&context, 0x61, 12, 3);
  DrawSymbolGlyph(&context, 0x70, 12, 3);  // π: the style font shows it
  EndTextDrawing(&context);
  ASSERT_EQ(fake.drawn.size(), 2u);
  EXPECT_EQ(fake.drawn[0].Text, u"a");
  EXPECT_TRUE(fake.drawn[0].SymbolFace);
  EXPECT_EQ(fake.drawn[0].Top, 18);
  EXPECT_EQ(fake.drawn[1].Text, u"\u03C0");
  EXPECT_FALSE(fake.drawn[1].SymbolFace);
}

TEST(SymbolGlyph, ParallelSignStrokes) {
  FakeTextPort fake;
  TextDrawContext context = {fake.port(), Style(18), 40, 30, 1.0f};  // pen width 18 / 9 = 2
  BeginTextDrawing(&context);
  DrawSymbolGlyph(&context, kSymbolParallel, 16, 4);
  EndTextDrawing(&context);
  std::vector<QPointF> ends;
  for (const RecordedCall& call : fake.recording().calls())
    if (call.kind == RecordedCall::kLines) ends.insert(ends.end(), call.points.begin(), call.points.end());
  ASSERT_EQ(ends.size(), 4u);
  // x0 + w + width * 7 / 32 and x0 + width * 7 / 8 - w - width * 7 / 32, from y0 = Y - 1 to y0 + 3w - width.
  EXPECT_EQ(ends[0].toPoint(), QPoint(45, 29));
  EXPECT_EQ(ends[1].toPoint(), QPoint(45, 19));
  EXPECT_EQ(ends[2].toPoint(), QPoint(49, 29));
  EXPECT_EQ(ends[3].toPoint(), QPoint(49, 19));
}

TEST(Overmark, ArrowBarSitsBelowTheTopByTheArrowHeads) {
  FakeTextPort fake;
  TextDrawContext context = {fake.port(), Style(12), 0, 0, 1.0f};
  BeginTextDrawing(&context);
  PolylineGdi(&context, Rect16{10, 20, 50, 30}, 2.0f, 0, 1);
  PolylineGdi(&context, Rect16{10, 20, 50, 30}, 2.0f, 0, 0);
  EndTextDrawing(&context);
  std::vector<std::vector<QPointF>> strokes;
  for (const RecordedCall& call : fake.recording().calls())
    if (call.kind == RecordedCall::kPolygon || call.kind == RecordedCall::kLines) strokes.push_back(call.points);
  // Three strokes come from the call with arrows, the bar and two heads, and one from the call
  // without.
  ASSERT_EQ(strokes.size(), 4u);
  // c = 2: the bar at top + 3c - c / 2 = 25, the head strokes from 2c back and 2c up and down.
  EXPECT_EQ(strokes[0].front().toPoint(), QPoint(10, 25));
  EXPECT_EQ(strokes[0].back().toPoint(), QPoint(50, 25));
  EXPECT_EQ(strokes[1].front().toPoint(), QPoint(46, 21));
  EXPECT_EQ(strokes[2].front().toPoint(), QPoint(46, 29));
  EXPECT_EQ(strokes[3].front().toPoint(), QPoint(10, 20));  // without arrows the bar is at the top
}

TEST(Delimiters, PairIsMeasuredInTheSymbolFace) {
  FakeTextPort fake;
  TextDrawContext context = {fake.port(), Style(12), 0, 0, 1.0f};
  int w1 = 0, w2 = 0, ascent = 0, descent = 0;
  MeasureSymbolPair(&w1, &w2, &context, '(', ')', 40, &ascent, &descent);
  EXPECT_EQ(w1, 10);
  EXPECT_EQ(w2, 10);
  EXPECT_EQ(ascent, 12 - 2);
  EXPECT_EQ(descent, 3);
}

}  // namespace symbols_test
