// The splash and about window: its layout values, the band the texts fade through, what input does to it,
// and the about box's texts standing and rising on the clock.
#include "dialogs/windows/splash_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "tests/support/fake_clock.h"

namespace vmrtest {
namespace splash_window_test {

// The eight numbers stand for the top, left, bottom and right of the text column, the scroll
// limit, the fade depth and two right edges for the band. The about box takes the seventh and the
// splash the eighth, so one text gives 540 or 580.
TEST(SplashLayoutTest, TheLayoutTextGivesTheBandOrTheClientRectangleFallsIn) {
  // When the text is too short, this area gives a column of 10 to 550 and a band of 10 to 330. The
  // scroll limit then falls on the band's bottom, and the right edge keeps the full 560.
  const QRect client(0, 0, 560, 340);
  struct Case {
    const char16_t* text;
    bool about;
    SplashLayout want;
  } cases[] = {
      {u"140 30 310 265 130 20 540 580", true, {30, 265, 140, 310, 130, 20, 540}},
      {u"140 30 310 265 130 20 540 580", false, {30, 265, 140, 310, 130, 20, 580}},
      // Fewer than eight numbers: the client rectangle less ten pixels, no fading.
      {u"1 2 3", true, {10, 550, 10, 330, 330, 0, 560}},
      {u"", false, {10, 550, 10, 330, 330, 0, 560}},
  };
  for (const Case& c : cases) {
    const SplashLayout got = ParseSplashLayout(c.text, c.about, client);
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + (c.about ? " about" : " splash"));
    EXPECT_EQ(got.columnLeft, c.want.columnLeft);
    EXPECT_EQ(got.columnRight, c.want.columnRight);
    EXPECT_EQ(got.bandTop, c.want.bandTop);
    EXPECT_EQ(got.bandBottom, c.want.bandBottom);
    EXPECT_EQ(got.scrollTop, c.want.scrollTop);
    EXPECT_EQ(got.fadeDepth, c.want.fadeDepth);
    EXPECT_EQ(got.bandRight, c.want.bandRight);
  }
}

// The order is top, left, bottom, right, as at the start of the layout text. Three numbers are
// refused as a whole.
TEST(SplashLayoutTest, TheLinkTextGivesTopLeftBottomRight) {
  SplashLinkArea area{};
  ASSERT_TRUE(ParseSplashLink(u"316 30 338 208", &area));
  EXPECT_EQ(area.left, 30);
  EXPECT_EQ(area.right, 208);
  EXPECT_EQ(area.top, 316);
  EXPECT_EQ(area.bottom, 338);
  EXPECT_FALSE(ParseSplashLink(u"316 30 338", &area));
}

// Each band pixel is black with the darkness of the text times 0.72 and its row's fade weight.
TEST(SplashBandTest, ThePixelsOfTheBandTakeTheTextsDarknessFadedAtTheEdges) {
  const SplashLayout layout{30, 265, 140, 310, 130, 20, 540};
  // Grey 5 has a darkness of 250, and 250 * 0.72 is 180. Row 144 is 4 rows into a fade of 20, so
  // its weight is 255 * 4 / 20 = 51, and 180 * 51 / 255 leaves 36. At the bottom the count starts
  // from row 309: row 307 has a weight of 25 after truncation, which gives 17.
  struct Case {
    int grey;
    int y;
    int alpha;
  } cases[] = {
      {5, 225, 180},  // mid-band
      {5, 144, 36},   // fade row 4 of 20 at the top
      {5, 140, 0},    // the band's first row
      {5, 307, 17},   // the third row from the bottom: weight 255 * 2 / 20
      {255, 225, 0},  // white
      {131, 225, 89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "grey " << c.grey << " row " << c.y);
    QImage canvas(560, 340, QImage::Format_ARGB32_Premultiplied);
    // On a transparent canvas the alpha read back is the band's own; on an opaque one it would
    // stay 255 whatever was drawn.
    canvas.fill(Qt::transparent);
    QImage text(560, 340, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::white);
    text.setPixel(100, c.y, qRgb(c.grey, c.grey, c.grey));
    FadeSplashBand(&canvas, text, layout);
    EXPECT_EQ(qAlpha(canvas.pixel(100, c.y)), c.alpha);
    EXPECT_EQ(qRed(canvas.pixel(100, c.y)), 0);
  }
}

// Rows of different fade weights in one text each take their own row's weight.
TEST(SplashBandTest, EachRowOfOneTextTakesItsOwnWeight) {
  const SplashLayout layout{30, 265, 140, 310, 130, 20, 540};
  struct Row {
    // Row 145 shows that the weight is cut to a whole number: 255 * 5 / 20 becomes 63 and gives
    // 44, where 63.75 would give 45.
    int y;
    int alpha;
  } rows[] = {{140, 0}, {144, 36}, {225, 180}, {226, 180}, {307, 17}, {145, 44}};
  QImage canvas(560, 340, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QImage text(560, 340, QImage::Format_ARGB32_Premultiplied);
  text.fill(Qt::white);
  for (const Row& row : rows) text.setPixel(100, row.y, qRgb(5, 5, 5));
  FadeSplashBand(&canvas, text, layout);
  for (const Row& row : rows) {
    EXPECT_EQ(qAlpha(canvas.pixel(100, row.y)), row.alpha) << "row " << row.y;
    EXPECT_EQ(qAlpha(canvas.pixel(101, row.y)), 0) << "row " << row.y;
  }
}

// The band is half open: columns 30 to 539 and rows 140 to 309 belong to it, column 540 and row
// 310 do not. The column's right edge, 265, does not limit the fading, since column 539 must still
// darken.
TEST(SplashBandTest, OutsideTheBandThePictureStaysAsItIs) {
  const SplashLayout layout{30, 265, 140, 310, 130, 20, 540};
  QImage picture(560, 340, QImage::Format_ARGB32_Premultiplied);
  picture.fill(qRgb(40, 120, 200));
  QImage text(560, 340, QImage::Format_ARGB32_Premultiplied);
  text.fill(qRgb(5, 5, 5));
  QImage canvas = picture;
  FadeSplashBand(&canvas, text, layout);
  for (const QPoint at : {QPoint(29, 200), QPoint(540, 200), QPoint(100, 139), QPoint(100, 310), QPoint(0, 0)})
    EXPECT_EQ(canvas.pixel(at), picture.pixel(at)) << at.x() << "," << at.y();
  EXPECT_NE(canvas.pixel(100, 200), picture.pixel(100, 200));
  EXPECT_NE(canvas.pixel(539, 200), picture.pixel(539, 200));
}

// A text faded where it stands in the canvas gives the canvas a text surface of the canvas's size (white
// around the text) gives: over the band's middle, across its edges and fading rows, and partly or wholly off
// the canvas.
TEST(SplashBandTest, APlacedTextFadesAsTheWholeWhiteSurfaceWithItDrawnThere) {
  const SplashLayout layout{30, 265, 140, 310, 130, 20, 540};
  QImage picture(560, 340, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
  QImage text(83, 37, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < text.height(); ++y)
    for (int x = 0; x < text.width(); ++x) {
      // The three channels differ, so both ways of fading must derive the same darkness from
      // coloured pixels too.
      const int grey = (x * 37 + y * 91) % 256;
      text.setPixel(x, y, qRgb(grey, (grey + 40) % 256, (grey * 3) % 256));
    }
  // The text is 83 by 37 pixels. At (100, 100) its last row is 136, just above the band; at (500,
  // 290) it passes the band's right and bottom edges and the canvas's right edge; at (-100, 200)
  // it ends at column -18, off the canvas.
  const QPoint origins[] = {QPoint(200, 200), QPoint(30, 140),  QPoint(-10, 125), QPoint(500, 290),
                            QPoint(520, 320), QPoint(100, 100), QPoint(600, 400), QPoint(-100, 200)};
  for (const QPoint origin : origins) {
    SCOPED_TRACE(testing::Message() << "text at " << origin.x() << "," << origin.y());
    QImage surface(picture.size(), QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the surface is read.
    QPainter(&surface).drawImage(origin, text);
    QImage whole = picture;
    FadeSplashBand(&whole, surface, layout);
    QImage placed = picture;
    FadeSplashBand(&placed, text, layout, origin);
    EXPECT_EQ(placed, whole);
  }
}

// The open window and the link request outlive a test, so the destructor clears both. Its body
// runs while other_ and splashOn_ still exist.
class SplashWindowTest : public ::testing::Test {
 protected:
  ~SplashWindowTest() override {
    if (CSplashWnd* window = SplashWindow()) window->Close();
    Flush();
    // Taking the request also clears it, so a link asked for in one test is not found by the next.
    TakeSplashLinkRequest();
  }
  // Deletes the windows that closed.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // Hands the press straight to CloseSplashOnInput instead of through Qt's delivery and keeps the
  // answer: true means the press is used up, false that it goes on to the widget.
  static void Press(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    pressConsumed_ = CloseSplashOnInput(widget, &press);
  }

  static inline bool pressConsumed_ = false;
  SplashWindowSetting splashOn_{true};
  QWidget other_;
};

TEST_F(SplashWindowTest, APressElsewhereClosesTheSplashAndGoesOn) {
  ShowSplashWindow(nullptr, kSplashStartMode);
  // A QPointer turns null when its object is destroyed, which lets the test tell closing from
  // deleting.
  QPointer<CSplashWnd> splash = SplashWindow();
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->timer()->interval(), CSplashWnd::kStartTimerMs);
  Press(&other_, QPoint(5, 5));
  EXPECT_FALSE(pressConsumed_);
  EXPECT_EQ(SplashWindow(), nullptr);
  Flush();
  EXPECT_TRUE(splash.isNull());
  EXPECT_FALSE(TakeSplashLinkRequest());
}

TEST_F(SplashWindowTest, APressOnTheSplashIsTakenAndItsLinkAreaAsksForTheLink) {
  struct Case {
    QPoint at;
    // The left and top edges, 30 and 316, belong to the link area, while column 208 is already
    // outside. A press off the link still closes the splash and is taken.
    bool link;
  } cases[] = {{QPoint(100, 320), true}, {QPoint(30, 316), true}, {QPoint(208, 320), false}, {QPoint(100, 300), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
    ShowSplashWindow(nullptr, kSplashStartMode);
    CSplashWnd* splash = SplashWindow();
    ASSERT_NE(splash, nullptr);
    Press(splash, c.at);
    EXPECT_TRUE(pressConsumed_);
    EXPECT_EQ(SplashWindow(), nullptr);
    EXPECT_EQ(TakeSplashLinkRequest(), c.link);
    EXPECT_FALSE(TakeSplashLinkRequest());
    Flush();
  }
}

TEST_F(SplashWindowTest, AKeyPressClosesTheWindowAndTheSplashTimerClosesItToo) {
  ShowSplashWindow(nullptr, kSplashAboutMode);
  ASSERT_NE(SplashWindow(), nullptr);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  // The key is meant for another widget and is passed on, yet the window closes.
  EXPECT_FALSE(CloseSplashOnInput(&other_, &key));
  EXPECT_EQ(SplashWindow(), nullptr);
  Flush();
  ShowSplashWindow(nullptr, kSplashStartMode);
  ASSERT_NE(SplashWindow(), nullptr);
  // Called directly instead of waiting out the interval. In start mode this closes the window; in
  // the about box the same call sets the texts moving.
  SplashWindow()->OnTimer();
  EXPECT_EQ(SplashWindow(), nullptr);
}

TEST_F(SplashWindowTest, AboutOpensOnceAndEvenWithTheSplashSwitchedOff) {
  // Takes the place of the fixture's setting for this test. The start mode heeds it, the about
  // mode does not.
  SplashWindowSetting off(false);
  ShowSplashWindow(nullptr, kSplashStartMode);
  EXPECT_EQ(SplashWindow(), nullptr);
  ShowSplashWindow(nullptr, kSplashAboutMode);
  CSplashWnd* about = SplashWindow();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->about());
  EXPECT_EQ(about->timer()->interval(), CSplashWnd::kAboutTimerMs);
  EXPECT_FALSE(about->hasLink());
  ShowSplashWindow(nullptr, kSplashAboutMode);
  EXPECT_EQ(SplashWindow(), about);
  EXPECT_EQ(QApplication::topLevelWidgets().count(about), 1);
}

TEST_F(SplashWindowTest, TheFirstTextStandsStillUntilTheTimerThenRisesAPixelEvery30Ms) {
  FakeClock clock;
  ShowSplashWindow(nullptr, kSplashAboutMode);
  CSplashWnd* about = SplashWindow();
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(about->showsText());
  const SplashLayout& layout = about->layout();
  const int32_t top = about->textTop();
  // Centred between the scroll limit and the band's bottom.
  EXPECT_NEAR(top + about->textHeight() / 2, (layout.scrollTop + layout.bandBottom) / 2, 1);
  const QImage standing = about->content();
  // Time for five steps passes without effect, because nothing is animating before the timer
  // fires.
  for (int i = 0; i < 5; ++i) {
    clock.Advance(CSplashWnd::kScrollStepMs);
    RunIdleTasks();
  }
  EXPECT_EQ(about->textTop(), top);
  EXPECT_FALSE(about->animating());
  // The 6 s timer runs out: the text rises a pixel on every step of 30 ms, and only then.
  about->OnTimer();
  EXPECT_TRUE(about->animating());
  // Idle work with no time gone by must not move the text: the first pixel is due a full step
  // after the timer.
  RunIdleTasks();
  EXPECT_EQ(about->textTop(), top);
  for (int i = 1; i <= 4; ++i) {
    clock.Advance(CSplashWnd::kScrollStepMs);
    RunIdleTasks();
    EXPECT_EQ(about->textTop(), top - i);
  }
  EXPECT_NE(about->content(), standing);
}

TEST_F(SplashWindowTest, EachTextThatLeavesTheBandMakesWayForTheNextFromBelowAndTheSixthForTheFirst) {
  FakeClock clock;
  ShowSplashWindow(nullptr, kSplashAboutMode);
  CSplashWnd* about = SplashWindow();
  ASSERT_NE(about, nullptr);
  about->OnTimer();
  const int bandBottom = about->layout().bandBottom;
  std::vector<int> shown;
  // The limit ends the loop if a text never leaves the band; the list is then too short and the
  // comparison below fails. Seven arrivals show both the wrap from 5 to 0 and the order going on
  // after it.
  for (int step = 0; step < 20000 && shown.size() < 7; ++step) {
    // nextText() changes when a text comes in, so the value read before the step is the number of
    // the text that has just arrived. Text 0 shows from the start, so the first arrival is 1.
    const int next = about->nextText();
    clock.Advance(CSplashWnd::kScrollStepMs);
    RunIdleTasks();
    if (about->nextText() == next) continue;
    // The text that came in is whole and starts just below the band.
    shown.push_back(next);
    EXPECT_TRUE(about->showsText()) << "text " << next;
    EXPECT_EQ(about->textTop(), bandBottom + 1);
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
}

TEST_F(SplashWindowTest, EveryTextOfTheSplashAndTheAboutBoxStandsWhollyInsideItsBand) {
  FakeClock clock;
  ShowSplashWindow(nullptr, kSplashStartMode);
  ASSERT_NE(SplashWindow(), nullptr);
  // Only what fits between the column's left and the band's right edge shows.
  const auto expectInside = [](const CSplashWnd* window, int text) {
    // The right limit is the band's edge and not the column's, so a text may be wider than its
    // column.
    const SplashLayout& layout = window->layout();
    EXPECT_GE(window->textLeft(), layout.columnLeft) << (window->about() ? "about" : "splash") << " text " << text;
    EXPECT_LE(window->textLeft() + window->textWidth(), layout.bandRight)
        << (window->about() ? "about" : "splash") << " text " << text;
  };
  expectInside(SplashWindow(), 0);
  SplashWindow()->Close();
  Flush();
  ShowSplashWindow(nullptr, kSplashAboutMode);
  CSplashWnd* about = SplashWindow();
  ASSERT_NE(about, nullptr);
  expectInside(about, 0);
  about->OnTimer();
  // Text 0 was checked above, before the timer set it moving.
  int seen = 1;
  for (int step = 0; step < 20000 && seen < CSplashWnd::kTextCount; ++step) {
    const int next = about->nextText();
    clock.Advance(CSplashWnd::kScrollStepMs);
    RunIdleTasks();
    if (about->nextText() == next) continue;
    // The text that came in is drawn once more to be placed.
    clock.Advance(CSplashWnd::kScrollStepMs);
    RunIdleTasks();
    expectInside(about, next);
    ++seen;
  }
  EXPECT_EQ(seen, CSplashWnd::kTextCount);
}

}  // namespace splash_window_test
}  // namespace vmrtest
