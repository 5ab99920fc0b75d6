// The box renderers: buttons raised, pressed, hot and framed on a back buffer; the live-reference highlight;
// pictures (placeholder, image, frame and handles) and tables as a recording port receives them; and the
// state every call puts back.
#include "render/box_renderers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/affine_map.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/selection.h"
#include "platform/device_context.h"
#include "render/box_content_ops.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/object_opacity.h"
#include "tests/support/fixture_boxes.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_port.h"

namespace box_renderers_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// A Colorref keeps red in its low byte and blue in its high one, the reverse of the QRgb values
// read from images. Rgb converts before the two are compared.
constexpr Colorref kRed = 0x0000FF;
constexpr Colorref kHighlight = 0x00C000;  // green
constexpr Colorref kSelection = 0xC00000;  // blue
constexpr Colorref kBackground = 0xFFFFFF;

// What the box contents saw while they were drawn.
struct ContentLog {
  std::vector<QPoint> labels;
  std::vector<int32_t> labelFades;
  std::vector<Colorref> labelTextColours;
  std::vector<int32_t> tableFades;
  std::vector<uint32_t> tableColours;
  std::vector<float> tableOpacities;
  std::vector<Rect16> tableClips;
  std::vector<float> imageOpacities;
  std::vector<AffineMap> imageFrames;
};
// The recording operations are plain function pointers and cannot capture anything, so they find
// the running test's log here. The fixture sets it and clears it; they use it without a null check
// and must run only while a fixture exists.
ContentLog* gLog = nullptr;
// A made-up address that stands for a loaded image. The recording operations only compare it and
// must not follow it.
PictureImage* const kLoadedImage = reinterpret_cast<PictureImage*>(0x1000);
PictureHolder gHolder = kLoadedImage;

BoxContentOps RecordingContents() {
  BoxContentOps ops{};
  ops.DrawObjectLabel = [](GObj*, DrawPort* port, int32_t x, int32_t y, float) {
    gLog->labels.push_back({x, y});
    gLog->labelFades.push_back(GetFadeAmount());
    // The colour has to be read during the call, while the renderer's choice is still selected.
    // 0xFFFFFFFF marks a port without a device context, as a 24-bit colour cannot have that value.
    gLog->labelTextColours.push_back(port->Hdc ? GetTextColor(port->Hdc) : 0xFFFFFFFF);
  };
  ops.DrawTable = [](const Rect16* clip, GObj* table, DrawPort*, float opacity) {
    gLog->tableFades.push_back(GetFadeAmount());
    // Copied during the call because the renderer changes the table's colour only while it draws
    // and puts it back afterwards.
    gLog->tableColours.push_back(table->colour);
    gLog->tableOpacities.push_back(opacity);
    gLog->tableClips.push_back(*clip);
  };
  // Entry 3 is the one loaded.
  ops.LookUpPicture = [](int32_t entry) -> PictureHolder* { return entry == 3 ? &gHolder : nullptr; };
  // A missing holder or another image leaves the log empty, which is how the placeholder test sees
  // that no image was drawn.
  ops.DrawImageTransformed = [](const AffineMap* frame, float opacity, PictureHolder* holder, DrawPort*) {
    if (holder && *holder == kLoadedImage) {
      gLog->imageOpacities.push_back(opacity);
      gLog->imageFrames.push_back(*frame);
    }
  };
  return ops;
}

// The highlight, selection, background and text colours all differ, so a pixel or pen tells which
// one the renderer took. PaintRect's right and bottom are inclusive: 299 and 199 for a surface of
// 300 by 200.
void SetColours(DrawPort* port) {
  port->BackgroundColour = kBackground;
  port->ContrastTextColour = 0x000000;
  port->ContrastHighlightColour = kHighlight;
  port->SelectionColour = kSelection;
  port->SelectionTintColour = 0xF0F0F0;
  port->PaintRect = {0, 0, 299, 199};
}

class BoxRenderersTest : public ::testing::Test {
 protected:
  BoxRenderersTest() { gLog = &log_; }
  ~BoxRenderersTest() override { gLog = nullptr; }

  vmrtest::FixtureBoxes boxes_;
  vmrtest::FixtureSketch sketch_;
  ContentLog log_;
};

// A white back buffer with a port over it in anti-aliased mode.
class BackBuffer {
 public:
  // The context paints into image_ and the port paints through the context, so they are set up in
  // that order. Both refer to members of this object, which is why it cannot be copied.
  BackBuffer() : image_(300, 200, QImage::Format_ARGB32_Premultiplied) {
    image_.fill(0xFFFFFFFF);
    dc_ = CreateDeviceContext(&image_);
    InitDrawPort(&port_, dc_);
    SetColours(&port_);
    SetPortMode(kPortModeGraphics, &port_);
  }
  ~BackBuffer() { Finish(); }
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  DrawPort* port() { return &port_; }
  // Ends painting so that the image can be read.
  const QImage& Finished() {
    // After this call the port has no device context left and must not be drawn through again. The
    // reference returned lives only as long as the buffer.
    Finish();
    return image_;
  }

 private:
  // The graphics holder goes before the device context it was made over. This runs twice when
  // Finished was called, the second time from the destructor with dc_ already null.
  void Finish() {
    FreeGraphicsHolder(&port_);
    DeleteDeviceContext(dc_);
    dc_ = nullptr;
  }
  QImage image_;
  DeviceContext* dc_ = nullptr;
  DrawPort port_{};
};

// QColor::rgb gives alpha 255, so the result can be compared directly with a pixel of the opaque
// buffer.
QRgb Rgb(Colorref c) { return ColorrefToQColor(c).rgb(); }

// Compares each channel by itself and ignores alpha, so that blended colours may differ by a
// rounding step.
bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The pressed look is the running state, reversed by kHotFlagInverted. It darkens the face and
// moves the label one pixel right and down, from (110, 51) to (111, 52).
TEST_F(BoxRenderersTest, AButtonShowsItsStripAndItsFaceRaisedOrPressedWithItsLabelInPlace) {
  BoxContentOpsInstaller contents(RecordingContents());
  const struct {
    int32_t running;
    uint8_t hotFlags;
    QRgb face;
    QPoint label;
  } cases[] = {
      {0, 0, Rgb(0xC0C0C0), {110, 51}},
      {1, 0, Rgb(0x808080), {111, 52}},
      {1, kHotFlagInverted, Rgb(0xC0C0C0), {110, 51}},  // the pressed look inverted: raised
      {0, kHotFlagInverted, Rgb(0x808080), {111, 52}},  // an idle button held down
  };
  for (const auto& c : cases) {
    GObj* button = vmrtest::MakeFixtureButton({100, 50, 180, 80}, kRed);
    ButtonHeadOf(button)->runningCount = c.running;
    button->hotFlags = c.hotFlags;
    // The log belongs to the fixture and would otherwise keep the labels of earlier cases.
    log_.labels.clear();
    BackBuffer buffer;
    DrawActionButtonObject(buffer.port(), button);
    const QImage& image = buffer.Finished();
    // Column 103 lies in the coloured strip at the button's left and column 140 in its face; row
    // 65 is halfway between top and bottom, clear of the edges.
    EXPECT_EQ(image.pixel(103, 65), Rgb(kRed)) << c.running << " " << int(c.hotFlags);
    EXPECT_EQ(image.pixel(140, 65), c.face) << c.running << " " << int(c.hotFlags);
    EXPECT_EQ(log_.labels, std::vector<QPoint>{c.label});
    EXPECT_EQ(button->hotFlags, c.hotFlags);
  }
}

TEST_F(BoxRenderersTest, AHotButtonIsFramedInTheHighlightAndASelectedOneInTheSelectionColour) {
  GObj* button = vmrtest::MakeFixtureButton({100, 50, 180, 80}, kRed);
  {
    button->hotFlags = kHotFlagHot;
    BackBuffer buffer;
    DrawActionButtonObjectSelected(buffer.port(), button);
    const QImage& image = buffer.Finished();
    // Hot wins over the framed look: 3 pixels wide, 2 outside.
    for (int x : {97, 98}) EXPECT_EQ(image.pixel(x, 65), Rgb(kHighlight)) << x;
    EXPECT_EQ(image.pixel(95, 65), Rgb(kBackground));
    EXPECT_EQ(image.pixel(103, 65), Rgb(kHighlight)) << "the strip of a hot button";
  }
  {
    button->hotFlags = 0;
    BackBuffer buffer;
    DrawActionButtonObjectSelected(buffer.port(), button);
    const QImage& image = buffer.Finished();
    // The selection frame covers columns 96 and 97. Column 98 stays background, so a gap separates
    // the frame from the button, which begins at 100.
    for (int x : {96, 97}) EXPECT_EQ(image.pixel(x, 65), Rgb(kSelection)) << x;
    EXPECT_EQ(image.pixel(95, 65), Rgb(kBackground));
    EXPECT_EQ(image.pixel(98, 65), Rgb(kBackground));
    EXPECT_EQ(button->hotFlags, 0) << "the framed look lasts one call";
  }
  {
    BackBuffer buffer;
    DrawActionButtonObject(buffer.port(), button);
    EXPECT_EQ(buffer.Finished().pixel(96, 65), Rgb(kBackground)) << "no frame when neither hot nor selected";
  }
}

TEST_F(BoxRenderersTest, ADimmedButtonDrawsItsLabelFadedAndPutsTheFadeAmountBack) {
  BoxContentOpsInstaller contents(RecordingContents());
  GObj* button = vmrtest::MakeFixtureButton({100, 50, 180, 80}, kRed);
  const uint8_t stored[3] = {0, 0, 200};
  StoreColourTriple(reinterpret_cast<int16_t*>(button->textStyle + 7), stored);
  button->hotFlags = kHotFlagDimmed;
  // A value other than 0 lets the test tell an amount that was put back from one that was merely
  // reset.
  SetFadeAmount(2);
  BackBuffer buffer;
  DrawActionButtonObject(buffer.port(), button);
  EXPECT_EQ(GetFadeAmount(), 2);
  // The fade amount is global. It is cleared before the ASSERT below, which can leave the test
  // early and would carry the 2 into later tests.
  SetFadeAmount(0);
  ASSERT_EQ(log_.labelFades.size(), 1u);
  EXPECT_EQ(log_.labelFades[0], kDimmedFadeAmount);
  // Blue 200 three quarters of the way to white: 200 + (255 - 200) × 15 / 20 = 241; red and green go to 255 × 15 / 20.
  EXPECT_EQ(log_.labelTextColours[0], Colorref(0xF1BFBF));
}

TEST_F(BoxRenderersTest, TheLiveReferenceHighlightTintsOrOutlinesItsRoundedRectangle) {
  // The highlight is laid over white at alpha 0x4C, which is 76 of 255. Red and blue fall to 255 -
  // 76 = 179 and green to 255 - 63 × 76 / 255 = 237. The check allows one step for rounding in the
  // blend.
  const QRgb tint = qRgb(255 - (255 - 0) * 0x4C / 255, 255 - (255 - 0xC0) * 0x4C / 255, 255 - (255 - 0) * 0x4C / 255);
  {
    BackBuffer buffer;
    // The last argument picks the look: 0 tints the inside and outlines it in the highlight
    // colour, 1 draws only an outline in the selection colour, and 2 draws nothing.
    DrawTextBoxHighlight({20, 20, 40, 30}, buffer.port(), 0);
    const QImage& image = buffer.Finished();
    EXPECT_TRUE(Near(image.pixel(30, 25), tint, 1)) << std::hex << image.pixel(30, 25);
    // The opaque 1-pixel outline covers row 19 whole, and nothing of row 18.
    EXPECT_EQ(image.pixel(30, 19), Rgb(kHighlight)) << std::hex << image.pixel(30, 19);
    EXPECT_EQ(image.pixel(30, 18), Rgb(kBackground)) << std::hex << image.pixel(30, 18);
  }
  {
    BackBuffer buffer;
    DrawTextBoxHighlight({20, 20, 40, 30}, buffer.port(), 1);
    const QImage& image = buffer.Finished();
    EXPECT_EQ(image.pixel(30, 25), Rgb(kBackground));
    // One opaque row and column of the selection colour on each side: rows 19 and 30, columns 19 and 41.
    EXPECT_EQ(image.pixel(30, 19), Rgb(kSelection));
    EXPECT_EQ(image.pixel(30, 30), Rgb(kSelection));
    EXPECT_EQ(image.pixel(19, 25), Rgb(kSelection));
    EXPECT_EQ(image.pixel(41, 25), Rgb(kSelection));
    for (const QPoint& p : {QPoint(30, 18), QPoint(30, 20), QPoint(30, 29), QPoint(30, 31), QPoint(18, 25),
                            QPoint(20, 25), QPoint(40, 25), QPoint(42, 25)})
      EXPECT_EQ(image.pixel(p), Rgb(kBackground)) << "one pixel wide, at " << p.x() << "," << p.y();
  }
  {
    BackBuffer buffer;
    DrawTextBoxHighlight({20, 20, 40, 30}, buffer.port(), 2);
    // The area searched below, columns 15 to 44 and rows 15 to 34, reaches past the outline of the
    // other two looks on each side, so a stray outline would be found as well as a tint.
    const QImage& image = buffer.Finished();
    for (int y = 15; y < 35; ++y)
      for (int x = 15; x < 45; ++x) ASSERT_EQ(image.pixel(x, y), Rgb(kBackground)) << x << "," << y;
  }
}

// Draws into a port that records its calls instead of a buffer, so that points, pen widths and
// colours can be compared without the effects of anti-aliasing.
class RecordedBoxesTest : public BoxRenderersTest {
 protected:
  RecordedBoxesTest() {
    SetColours(recorder_.port());
    SetPortMode(kPortModeGraphics, recorder_.port());
  }
  // The recording is emptied first, so the result holds the calls of this one drawing. It is
  // returned by value and outlives the next Draw. log_ is not emptied and keeps growing within a
  // test.
  std::vector<RecordedCall> Draw(void (*draw)(DrawPort*, GObj*), GObj* object) {
    recorder_.clear();
    draw(recorder_.port(), object);
    return recorder_.calls();
  }
  static QColor WithAlpha(Colorref colour, int alpha) {
    QColor c = ColorrefToQColor(colour);
    c.setAlpha(alpha);
    return c;
  }

  RecordingPort recorder_{300, 200};
};

// The drawing metrics as they are, put back when the scope ends.
class KeptDrawingMetrics {
 public:
  KeptDrawingMetrics() : kept_(DrawingMetrics) {}
  // Runs however the scope is left, so a changed edge width cannot reach later tests, whose
  // expected pixels depend on the usual metrics.
  ~KeptDrawingMetrics() { DrawingMetrics = kept_; }
  KeptDrawingMetrics(const KeptDrawingMetrics&) = delete;
  KeptDrawingMetrics& operator=(const KeptDrawingMetrics&) = delete;

 private:
  DrawingMetricsRecord kept_;
};

TEST_F(RecordedBoxesTest, TheLitBevelMovesOutwardsByAPixelOnlyForEdgesOfTwoPixelsAndMore) {
  GObj* button = vmrtest::MakeFixtureButton({100, 50, 180, 80}, kRed);
  // The lit polyline is the one drawn in white.
  const auto lit = [&] {
    for (const RecordedCall& call : Draw(DrawActionButtonObject, button))
      if (call.pen && call.penColour == WithAlpha(0xFFFFFF, 255)) return call.points;
    return std::vector<QPointF>{};
  };
  KeptDrawingMetrics kept;
  const struct {
    int32_t edge, running;
    std::vector<QPointF> points;
  } cases[] = {
      {1, 0, {{107, 79}, {107, 52}, {179, 52}}},  // raised: the upper-left polyline from the divider at 106
      {1, 1, {{106, 79}, {179, 79}, {179, 51}}},  // pressed: the lower-right one
      {2, 0, {{108, 78}, {108, 53}, {178, 53}}},  // divider 107: one pixel left and up of (109, 78)-(178, 54)
      {2, 1, {{107, 79}, {179, 79}, {179, 52}}},  // one pixel down and right of (107, 78)-(178, 52)
  };
  for (const auto& c : cases) {
    // The edge width is read from the global metrics during drawing, so it has to be set before
    // lit is called.
    DrawingMetrics.TextRuleWidths[0] = c.edge;
    ButtonHeadOf(button)->runningCount = c.running;
    EXPECT_EQ(lit(), c.points) << c.edge << " " << c.running;
  }
}

TEST_F(RecordedBoxesTest, APictureWithoutAnImageIsAHalfTransparentQuadrilateralCrossedInRed) {
  GObj* picture = vmrtest::MakeFixturePicture(Method::kFree, 40, 30, 120, 70);
  // The recording look-up knows entry 3 alone, so 1 and 4 both get a null holder. All three values
  // must lead to the same placeholder.
  for (int32_t entry : {0, 1, 4}) {  // none, an entry not loaded, one past the table
    PictureHeadOf(picture)->imageId = entry;
    BoxContentOpsInstaller contents(RecordingContents());
    std::vector<RecordedCall> calls = Draw(DrawPictureObject, picture);
    // One fill, then three strokes: the outline and the two diagonals.
    ASSERT_EQ(calls.size(), 4u) << entry;
    EXPECT_TRUE(calls[0].brush && !calls[0].pen);
    // 127 of 255 is the half transparency. The bounds below follow from the corners: 120 - 40 = 80
    // wide and 70 - 30 = 40 high.
    EXPECT_EQ(calls[0].brushColour, WithAlpha(kBackground, 127));
    EXPECT_EQ(calls[0].bounds, QRectF(40, 30, 80, 40));
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_TRUE(calls[i].pen && !calls[i].brush);
      EXPECT_EQ(calls[i].penColour, WithAlpha(kRed, 255));
      EXPECT_EQ(calls[i].penWidth, 1);
    }
    EXPECT_EQ(calls[2].points, (std::vector<QPointF>{{40, 30}, {120, 70}})) << "corner 0 to corner 2";
    EXPECT_EQ(calls[3].points, (std::vector<QPointF>{{120, 30}, {40, 70}})) << "corner 1 to corner 3";
    EXPECT_TRUE(log_.imageOpacities.empty());
  }
}

TEST_F(RecordedBoxesTest, APictureWithAnImageDrawsItThroughItsFrameAtItsOpacity) {
  BoxContentOpsInstaller contents(RecordingContents());
  GObj* picture = vmrtest::MakeFixturePicture(Method::kFree, 40, 30, 120, 70);
  PictureHeadOf(picture)->imageId = 3;
  picture->fillOpacity = 0.5f;
  // The image goes to the DrawImageTransformed operation and not through the port, so the
  // recording stays empty even though the picture was drawn.
  EXPECT_TRUE(Draw(DrawPictureObject, picture).empty()) << "no frame while the picture is not hot";
  ASSERT_EQ(log_.imageOpacities.size(), 1u);
  EXPECT_FLOAT_EQ(log_.imageOpacities[0], 0.5f);
  EXPECT_EQ(log_.imageFrames[0].a, 2);
  // The frame's translation is where corner 0 lies, at x = 40, so the image is placed by the
  // picture's own corners.
  EXPECT_EQ(log_.imageFrames[0].tx, 40);
  // A hot picture is framed 5.5 pixels wide in the highlight colour.
  picture->hotFlags = kHotFlagHot;
  std::vector<RecordedCall> calls = Draw(DrawPictureObject, picture);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].penWidth, 5.5);
  EXPECT_EQ(calls[0].penColour, WithAlpha(kHighlight, 255));
}

// The handles drawn: their count and the diameter of each (the fills, which come before their outlines).
std::vector<double> HandleDiameters(const std::vector<RecordedCall>& calls) {
  std::vector<double> diameters;
  // Call 0 is the picture's outline, and then each handle adds a fill and an outline. Nine calls
  // therefore give four diameters, from calls 1, 3, 5 and 7; the outline alone gives none.
  for (size_t i = 1; i < calls.size(); i += 2) diameters.push_back(calls[i].bounds.width());
  return diameters;
}

// Handles need three things at once: a construction that offers them, a place in the selection
// list and a selectable picture. The test varies the construction first and then takes the other
// two away one at a time.
TEST_F(RecordedBoxesTest, ASelectedPictureShowsTheHandlesItsConstructionOffers) {
  GObj* picture = vmrtest::MakeFixturePicture(Method::kPictureAtCorner, 40, 30, 120, 70);
  SelectGObj(picture);
  std::vector<RecordedCall> calls = Draw(DrawPictureObjectSelected, picture);
  ASSERT_EQ(calls.size(), 3u) << "the outline and one handle";
  EXPECT_EQ(calls[0].penWidth, 3.5);
  EXPECT_EQ(calls[0].penColour, WithAlpha(kSelection, 255));
  EXPECT_TRUE(calls[1].brush);
  EXPECT_EQ(calls[1].brushColour, WithAlpha(kBackground, 255));
  // An ordinary handle is 7 across, twice the 3.5 of the outline's pen. The fill is measured,
  // without the stroke around it.
  EXPECT_NEAR(calls[1].bounds.width(), 7, 0.01);
  EXPECT_NEAR(calls[1].bounds.center().x(), 120, 0.01) << "at corner 2";
  EXPECT_NEAR(calls[1].bounds.center().y(), 70, 0.01);

  const struct {
    ConstraintIndex method;
    int32_t active;
    std::vector<double> diameters;
  } cases[] = {
      {Method::kFree, kNoPictureHandle, {7, 7, 7, 7}},
      {Method::kPictureCentred, 1, {7, 10.75, 7, 7}},  // the handle under the pointer: 3.5 × 0.5 + 9
      {Method::kPictureInRectangle, kNoPictureHandle, {}},
  };
  for (const auto& c : cases) {
    // The same picture is reused with only its construction changed, so a different set of handles
    // can come from nothing else but the active handle.
    picture->constraintIndex = c.method;
    PictureHeadOf(picture)->activeHandle = c.active;
    calls = Draw(DrawPictureObjectSelected, picture);
    std::vector<double> diameters = HandleDiameters(calls);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(diameters.size(), c.diameters.size()) << ToU32(c.method);
    for (size_t i = 0; i < diameters.size(); ++i) EXPECT_NEAR(diameters[i], c.diameters[i], 0.01) << i;
  }
  // Not in the selection list, or not selectable: the outline alone.
  picture->constraintIndex = Method::kFree;
  // The picture is still in the selection list here, so this flag alone takes the handles away.
  // Below it is selectable again but deselected, which tests the other condition.
  picture->selectable = 0;
  EXPECT_EQ(Draw(DrawPictureObjectSelected, picture).size(), 1u);
  picture->selectable = 1;
  DeselectGObj(picture);
  EXPECT_EQ(Draw(DrawPictureObjectSelected, picture).size(), 1u);
}

// The third argument asks for the selected look. A result of 0 means there is no frame to draw, as
// for a picture neither hot nor selected; with 1 the colour has been written to argb.
TEST_F(RecordedBoxesTest, PictureFrameColoursFollowTheLookAndTheObjectsOpacity) {
  GObj* picture = vmrtest::MakeFixturePicture(Method::kFree, 40, 30, 120, 70);
  DrawPort* port = recorder_.port();
  Argb argb = 0;
  EXPECT_EQ(PictureFrameColour(picture, port, 0, &argb), 0);
  EXPECT_EQ(DrawPictureFrame(port, picture, 0), 0);
  EXPECT_EQ(PictureFrameColour(picture, port, 1, &argb), 1);
  EXPECT_EQ(argb, ColourWithAlpha(kSelection, 1.0f));
  // The two flags act separately: hot picks the highlight colour and dimmed halves its alpha. The
  // look passed next is 0, so being hot is enough to get a frame.
  picture->hotFlags = kHotFlagHot | kHotFlagDimmed;  // dimmed: opacity 10 / 20
  EXPECT_EQ(PictureFrameColour(picture, port, 0, &argb), 1);
  EXPECT_EQ(argb, ColourWithAlpha(kHighlight, 0.5f));
}

// No content operations are installed here, so the table itself draws nothing and the recording
// holds the selection marks alone.
TEST_F(RecordedBoxesTest, WithoutTableDrawingASelectedTableShowsOnlyItsTwoSelectionRectangles) {
  GObj* table = vmrtest::MakeFixtureTable({50, 40, 150, 100});
  std::vector<RecordedCall> calls = Draw(DrawTableObjectSelected, table);
  ASSERT_EQ(calls.size(), 2u);
  for (const RecordedCall& call : calls) {
    EXPECT_EQ(call.kind, RecordedCall::kRects);
    EXPECT_TRUE(call.pen && !call.brush);
    EXPECT_EQ(call.penColour, ColorrefToQColor(kSelection));
    // These rectangles come from the device context and not from the port's graphics mode, so they
    // are neither anti-aliased nor blended.
    EXPECT_FALSE(call.antialiased);
  }
  // The device context's rectangles cover left..right - 1: (48, 38) - (153, 103) and (52, 42) - (148, 98).
  EXPECT_EQ(calls[0].bounds.topLeft(), QPointF(48, 38));
  // The outer rectangle is given as 150 + 3 = 153 and 100 + 3 = 103, and its last column and row
  // are one less, 152 and 102. The inner one ends at 148 and 98 in the same way, giving 147 and
  // 97.
  EXPECT_EQ(calls[0].bounds.bottomRight(), QPointF(152, 102));
  EXPECT_EQ(calls[1].bounds.topLeft(), QPointF(52, 42));
  EXPECT_EQ(calls[1].bounds.bottomRight(), QPointF(147, 97));
  EXPECT_TRUE(Draw(DrawTableObject, table).empty());
  // Drawing the rectangles needs device context mode, so this checks that the port was switched
  // back.
  EXPECT_EQ(recorder_.port()->Mode, kPortModeGraphics);
}

TEST_F(RecordedBoxesTest, AHotDimmedTableIsDrawnInTheHighlightColourAndGetsItsColourBack) {
  BoxContentOpsInstaller contents(RecordingContents());
  GObj* table = vmrtest::MakeFixtureTable({50, 40, 150, 100});
  // The top byte is set and the colour differs from the highlight, so the check at the end shows
  // that all 32 bits were put back and not just the colour part.
  table->colour = 0x01123456;
  table->fillOpacity = 0.5f;
  table->hotFlags = kHotFlagHot | kHotFlagDimmed;
  Draw(DrawTableObject, table);
  ASSERT_EQ(log_.tableColours.size(), 1u);
  EXPECT_EQ(log_.tableColours[0], kHighlight);
  EXPECT_EQ(log_.tableFades[0], kDimmedFadeAmount);
  EXPECT_FLOAT_EQ(log_.tableOpacities[0], 0.25f) << "dimmed opacity 0.5 times the fill opacity";
  // The table is clipped to the port's PaintRect, whose right and bottom edges are 299 and 199.
  EXPECT_EQ(log_.tableClips[0].right, 299);
  EXPECT_EQ(log_.tableClips[0].bottom, 199);
  EXPECT_EQ(table->colour, 0x01123456u);
  EXPECT_EQ(GetFadeAmount(), 0);
}

TEST_F(RecordedBoxesTest, SavingAndRestoringThePortsDeviceContextDropsWhatWasSelectedBetween) {
  DrawPort* port = recorder_.port();
  // 1 saves the device context's state and 0 restores it. Calls must come in such pairs, and each
  // leaves the port in the mode it was in.
  SaveRestorePortDC(port, 1);
  EXPECT_EQ(port->Mode, kPortModeGraphics);
  // The current pen is read and changed on the device context itself, so the port has to be in
  // that mode first. It goes back to graphics mode before the restore, which must cope with being
  // called from there.
  SetPortMode(kPortModeDc, port);
  const GdiHandle before = GetCurrentObject(port->Hdc, kObjPen);
  const GdiHandle pen = CreatePen(kPenSolid, 3, kRed);
  SelectObject(port->Hdc, pen);
  SetPortMode(kPortModeGraphics, port);
  SaveRestorePortDC(port, 0);
  EXPECT_EQ(port->Mode, kPortModeGraphics);
  SetPortMode(kPortModeDc, port);
  EXPECT_EQ(GetCurrentObject(port->Hdc, kObjPen), before);
  SetPortMode(kPortModeGraphics, port);
  // A GDI object must not be deleted while it is selected. The restore has put the earlier pen
  // back, so this one is free by now.
  DeleteObject(pen);
}

}  // namespace box_renderers_test
