/*
 * Checks how style colours become pens: a colour is blended with the background, a pen is kept
 * until another colour or width is needed, and pushed pens nest. The pen tests draw on a recording
 * port, whose device context shows the selected pen and whose call list shows the colours used.
 * Pens are selected or pushed inside a text drawing section.
 */
#include "render/text_pens.h"

#include <gtest/gtest.h>

#include "model/rect16.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "tests/support/recording_port.h"

namespace text_pens_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

TextStyle Coloured(int red, int green, int blue) {
  TextStyle style = {};
  for (int16_t& word : style.word) word = 1;
  style.word[kStyleRed] = int16_t(red + 1);
  style.word[kStyleGreen] = int16_t(green + 1);
  style.word[kStyleBlue] = int16_t(blue + 1);
  return style;
}

TEST(StyleColour, Blending) {
  const int16_t red[3] = {256, 1, 1};
  const int16_t none[3] = {0, 5, 5};
  EXPECT_EQ(BlendStyleColor(red, 0xFFFFFF, 1.0f), 0x0000FFu);
  // At a quarter opacity green and blue go from 255 to 191.25, cut to 0xBF, while red is 255 on
  // both sides and stays.
  EXPECT_EQ(BlendStyleColor(red, 0xFFFFFF, 0.25f), 0xBFBFFFu);
  EXPECT_EQ(BlendStyleColor(none, 0xFFFFFF, 0.5f), 0x10000u);
}

TEST(StylePen, KeptWhileColourWidthAndDeviceContextStay) {
  RecordingPort recording;
  TextDrawContext context = {recording.port(), Coloured(255, 0, 0), 0, 0, 1.0f};
  BeginTextDrawing(&context);
  SelectStylePen(&context, 2);
  GdiHandle first = GetCurrentObject(recording.dc(), kObjPen);
  // A width of 2.4 comes to the 2 already selected, so no new pen is made.
  SelectStylePenWidth(&context, 2.4f);
  EXPECT_EQ(GetCurrentObject(recording.dc(), kObjPen), first);
  SelectStylePenWidth(&context, 0.2f);  // at least 1
  EXPECT_NE(GetCurrentObject(recording.dc(), kObjPen), first);
  EXPECT_EQ(LastStylePen.Width, 1);
  GdiHandle thin = GetCurrentObject(recording.dc(), kObjPen);
  EndTextDrawing(&context);
  EXPECT_EQ(GetObjectType(first), 0);  // deleted with the section
  EXPECT_EQ(GetObjectType(thin), 0);
}

TEST(PenStack, PushedColourFillsAndPopRestores) {
  RecordingPort recording;
  TextDrawContext outer = {recording.port(), Coloured(255, 0, 0), 0, 0, 1.0f};
  TextDrawContext inner = {recording.port(), Coloured(0, 0, 255), 0, 0, 1.0f};
  BeginTextDrawing(&outer);
  GdiHandle before = GetCurrentObject(recording.dc(), kObjPen);
  PushStylePen(&outer);
  // Shares the port and open section of outer, so it has no section of its own; pops must run in
  // reverse order.
  PushStylePen(&inner);
  EXPECT_EQ(StylePenDepth(), 2);
  EXPECT_EQ(PushedPenColour(), 0xFF0000u);
  FillRectPenColour(recording.port(), Rect16{0, 0, 10, 10});
  PopStylePen(&inner);
  EXPECT_EQ(PushedPenColour(), 0x0000FFu);
  FrameRectPenColour(recording.port(), Rect16{0, 0, 10, 10});
  PopStylePen(&outer);
  EXPECT_EQ(StylePenDepth(), 0);
  EXPECT_EQ(GetCurrentObject(recording.dc(), kObjPen), before);
  EndTextDrawing(&outer);
  std::vector<QColor> colours;
  for (const RecordedCall& call : recording.calls()) colours.push_back(call.brush ? call.brushColour : call.penColour);
  // Only the first and last colours are compared, so the number of calls behind a fill or frame
  // does not matter.
  ASSERT_GE(colours.size(), 2u);
  EXPECT_EQ(colours.front(), QColor(0, 0, 255));
  EXPECT_EQ(colours.back(), QColor(255, 0, 0));
}

}  // namespace text_pens_test
