/*
 * Checks how a printer page is scaled, split into a page grid, painted and clipped, and how
 * drawing metrics return to screen values afterwards. The layout code reaches its sketch through a
 * table of callbacks that read bounds and colour from a fake world and log what was asked of it. A
 * test sets the world's bounds and the record's page data first, then calls SetPrintScale, which
 * fills in the derived fields that page counting, painting and clipping go on to use. The print
 * scale, origin and active flag are shared state outside the record, so the fixture ends the
 * layout after each test.
 */
#include "render/print_layout.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <vector>

#include "foundation/host_services.h"
#include "model/engine_defaults.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/stroke_tables.h"
#include "tests/support/fixture_sketch.h"

namespace print_layout_test {

// A sketch as far as print layout sees it: printable bounds, a background, and what the layout asked.
struct FakeSketchWorld {
  // Starts empty, so a test that sets no bounds has nothing printable.
  Rect16 bounds = kEmptyRect16;
  Colorref background = 0xFFFFFF;
  std::vector<Rect16> paintedPages;
  std::vector<Point16> paintedOrigins;
  // The layout flag is sampled inside the callbacks because it is back to 0 once the call under
  // test returns.
  std::vector<int32_t> activeWhilePainting;
  std::vector<int32_t> activeWhileMeasuring;
  int remeasured = 0, recomputed = 0, stopped = 0;
};
// The callbacks capture nothing and reach the current test's world through this pointer. They
// don't check it for null, so it must be set before any layout call.
FakeSketchWorld* gWorld = nullptr;

// Callbacks not assigned here keep their value-initialised state from the braces.
const SketchRenderLinks kLinks = [] {
  SketchRenderLinks l{};
  l.ComputeContentBounds = [](int) {
    gWorld->activeWhileMeasuring.push_back(PrintLayoutActive());
    return gWorld->bounds;
  };
  // Gives the same rectangle as ComputeContentBounds but logs nothing, so activeWhileMeasuring
  // counts only the content measurements.
  l.PrintableBounds = [](const Sketch*) { return gWorld->bounds; };
  l.BackgroundColour = [](Colorref* colour) {
    *colour = gWorld->background;
    return 1;
  };
  l.StopActivities = [] { ++gWorld->stopped; };
  // The port is ignored, so tests of page geometry can pass a null port to PrintSketchPage.
  l.PaintPass = [](DrawPort*, const Rect16& page, const PrintScaleRecord*) {
    gWorld->paintedPages.push_back(page);
    gWorld->paintedOrigins.push_back(PrintOrigin());
    gWorld->activeWhilePainting.push_back(PrintLayoutActive());
  };
  l.RemeasureObjects = [] { ++gWorld->remeasured; };
  l.RecomputeObjects = [] { ++gWorld->recomputed; };
  return l;
}();

class PrintLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gWorld = &world;
    InitPrintScaleRecord(&record);
    // With the screen fixed at 96 below, 600 gives a ratio of 600 / 96 = 6.25 device units per
    // sketch pixel at 100 percent.
    record.Resolution = 600;
    record.PageWidth = 5000;
    record.PageHeight = 6000;
  }
  void TearDown() override {
    // Ending the layout can call the remeasure and recompute callbacks, which use gWorld, so the
    // pointer is cleared only afterwards.
    EndPrintLayout(fx_.sketch());
    gWorld = nullptr;
  }
  FakeSketchWorld world;
  PrintScaleRecord record{};
  vmrtest::FixtureSketch fx_;
  SketchRenderLinksInstaller links_{kLinks};
  // Pins the screen resolution, since the expected scales depend on it and would otherwise follow
  // the engine's defaults.
  EngineDefaultsInstaller screen_{[] {
    EngineDefaults defaults = EngineDefaultsRecord();
    defaults.preferences.screenResolution = 96;
    return defaults;
  }()};
};

TEST_F(PrintLayoutTest, PrinterResolutionGivesScaleMarginAndPageSize) {
  world.bounds = {0, 0, 100, 100};
  SetPrintScale(&record, fx_.sketch());
  EXPECT_DOUBLE_EQ(PrintScale(), 6.25);
  // 150 device units over 6.25 is 24 sketch pixels; the record holds the margin in sketch pixels,
  // while PrintDeviceMargin gives device units.
  EXPECT_EQ(record.Margin, 24) << "a quarter inch, 150 device units";
  EXPECT_EQ(PrintDeviceMargin(&record), 150);
  EXPECT_EQ(record.PageWidthSketch, 752) << "5000 less two margins of 150, over 6.25";
  // (6000 - 300) / 6.25 = 912.
  EXPECT_EQ(record.PageHeightSketch, 912);

  record.NoMargin = 1;
  record.Percent = 50;
  SetPrintScale(&record, fx_.sketch());
  // Half of 6.25. Without margins the whole width counts, so a page holds 5000 / 3.125 = 1600
  // sketch pixels.
  EXPECT_DOUBLE_EQ(PrintScale(), 3.125);
  EXPECT_EQ(record.Margin, 0);
  EXPECT_EQ(PrintDeviceMargin(&record), 0);
  EXPECT_EQ(record.PageWidthSketch, 1600);
}

TEST_F(PrintLayoutTest, WideContentTilesAndCentresOnThePageGrid) {
  world.bounds = {100, 50, 1100, 150};  // 1000 wide, on pages 752 wide inside their margins
  SetPrintScale(&record, fx_.sketch());
  int16_t across = 0, down = 0;
  CountPrintPages(fx_.sketch(), &record, &across, &down);
  EXPECT_EQ(across, 2);
  EXPECT_EQ(down, 1);
  // The offset centres the content on the whole grid, two pages or 1504 wide, not on one page: 504
  // / 2 = 252. It also takes up the content's own left edge of 100.
  EXPECT_EQ(record.OffsetX, (1504 + 100 - 1100) / 2);
  EXPECT_EQ(record.OffsetY, (912 + 50 - 150) / 2);
  EXPECT_EQ(CountPrintPagesTotal(fx_.sketch(), &record), 2);
}

TEST_F(PrintLayoutTest, FitToPageTakesTheSmallerRatio) {
  struct Case {
    Rect16 bounds;
    double percent;
  };
  // Page 5000 × 6000 less two 150-unit margins, at 6.25 device units per pixel.
  const Case cases[] = {
      {{0, 0, 1000, 100}, 4700.0 * 100 / (6.25 * 1000)},
      {{0, 0, 100, 1000}, 5700.0 * 100 / (6.25 * 1000)},
      {{-500, -500, 500, 500}, 4700.0 * 100 / (6.25 * 1000)},
  };
  for (const Case& c : cases) {
    world.bounds = c.bounds;
    // SetPrintScale writes the fitted percentage back into the record, so it is reset before each
    // case.
    record.Percent = 100;
    record.FitToPage = 1;
    SetPrintScale(&record, fx_.sketch());
    EXPECT_DOUBLE_EQ(record.Percent, c.percent);
    EXPECT_EQ(CountPrintPagesTotal(fx_.sketch(), &record), 1);
  }
}

TEST_F(PrintLayoutTest, BoundsWithoutExtentOrDeviceWithoutResolutionKeepAFiniteScale) {
  struct Case {
    Rect16 bounds;
    int32_t resolution;
  };
  // Zero width, zero width and height, the empty rectangle, and a resolution of 0: each could put
  // a zero into a division of the fitting or scaling.
  const Case cases[] = {{{10, 0, 10, 300}, 600}, {{10, 20, 10, 20}, 600}, {kEmptyRect16, 600}, {{0, 0, 100, 100}, 0}};
  for (const Case& c : cases) {
    world.bounds = c.bounds;
    record.Percent = 100;
    record.FitToPage = 1;
    record.Resolution = c.resolution;
    SetPrintScale(&record, fx_.sketch());
    EXPECT_TRUE(std::isfinite(PrintScale()) && PrintScale() > 0);
    EXPECT_TRUE(std::isfinite(record.Percent));
    EXPECT_GE(CountPrintPagesTotal(fx_.sketch(), &record), 0);
    record.PageNumber = 1;
    // Has no expectation of its own; it shows that painting a page with such a record returns
    // normally.
    PrintSketchPage(fx_.sketch(), nullptr, &record);
  }
  world.bounds = kEmptyRect16;
  EXPECT_EQ(CountPrintPagesTotal(fx_.sketch(), &record), 0);
}

TEST_F(PrintLayoutTest, MetricsRescaleWhilePrintingAndComeBackAtTheEnd) {
  const double defaults[kDrawingMetricCount] = {1, 2, 3, 5, 5, 2, 3.5, 35, 500, 15, 2, 5, 5, 5,
                                                1, 1, 1, 3, 0, 1, 4,   2,  4,   2,  1, 6, 2};
  world.bounds = {0, 0, 100, 100};
  record.Percent = 50;  // print scale 3.125; resolution ratio 6.25
  SetPrintScale(&record, fx_.sketch());
  EXPECT_EQ(DrawingMetricValue(0), 3) << "1 × 3.125, rounded";
  // This metric follows the resolution ratio alone and ignores the 50 percent: 31.25 rounds to 31,
  // where the print scale would give 16.
  EXPECT_EQ(DrawingMetricValue(4), 31) << "5 × 6.25, rounded";
  EXPECT_DOUBLE_EQ(DrawingMetricValue(6), 3.5 * 3.125);
  // Scaled by the square of the print scale, and left unrounded like metric 6 above.
  EXPECT_DOUBLE_EQ(DrawingMetricValue(8), 500 * 3.125 * 3.125);
  EXPECT_EQ(DrawingMetricValue(25), 19) << "6 × 3.125, rounded";
  EXPECT_FLOAT_EQ(PointStyleTable[0].Radius, 1.5f * 3.125f) << "the stroke tables follow the print scale";

  // Moves the origin off zero first, so the origin checks below prove that ending the layout
  // resets it.
  PrintState shifted = CurrentPrintState();
  shifted.origin = {-5, -7};
  InstallPrintState(shifted);
  EndPrintLayout(fx_.sketch());
  for (int i = 0; i < kDrawingMetricCount; ++i) EXPECT_EQ(DrawingMetricValue(i), defaults[i]) << "metric " << i + 1;
  EXPECT_EQ(PrintScale(), 1.0);
  EXPECT_EQ(PrintOrigin().x, 0);
  EXPECT_EQ(PrintOrigin().y, 0);
  EXPECT_EQ(PrintLayoutActive(), 0);
  EXPECT_EQ(PointStyleTable[0].Radius, 1.5f) << "and come back to their screen values";
  EXPECT_EQ(world.remeasured, 1);
  EXPECT_EQ(world.recomputed, 1);
}

TEST_F(PrintLayoutTest, PagesAreWalkedRowByRowFromTheTopLeft) {
  // The grid is 1504 by 1824, so the offsets are 2 and 12 and page 1 starts at (-2, -12). Page 4
  // then starts at (750, 900).
  world.bounds = {0, 0, 1500, 1800};  // on pages of 752 × 912: 2 across, 2 down
  SetPrintScale(&record, fx_.sketch());
  ASSERT_EQ(CountPrintPagesTotal(fx_.sketch(), &record), 4);
  int32_t left = -record.OffsetX, top = -record.OffsetY;
  struct Case {
    int page;
    int32_t x, y;
  };
  const Case cases[] = {{1, left, top}, {2, left + 752, top}, {3, left, top + 912}, {4, left + 752, top + 912}};
  for (const Case& c : cases) {
    record.PageNumber = c.page;
    PrintSketchPage(fx_.sketch(), nullptr, &record);
    ASSERT_EQ(world.paintedPages.size(), size_t(c.page));
    const Rect16& page = world.paintedPages.back();
    EXPECT_EQ(page.left, c.x);
    EXPECT_EQ(page.top, c.y);
    EXPECT_EQ(page.right, c.x + 752);
    EXPECT_EQ(page.bottom, c.y + 912);
    // The origin is the negated page corner, so adding it moves that corner to (0, 0).
    EXPECT_EQ(world.paintedOrigins.back().x, -c.x);
    EXPECT_EQ(world.paintedOrigins.back().y, -c.y);
    EXPECT_EQ(world.activeWhilePainting.back(), 1);
  }
  EXPECT_EQ(PrintLayoutActive(), 0);
  EXPECT_EQ(world.stopped, 4);

  record.PageNumber = 5;
  PrintSketchPage(fx_.sketch(), nullptr, &record);
  EXPECT_EQ(world.paintedPages.size(), 4u) << "no page beyond the grid";
}

TEST_F(PrintLayoutTest, BeginReportsPrintableContentMeasuredInLayout) {
  // The world's bounds are still empty here, so there is nothing printable to report.
  EXPECT_EQ(BeginPrintLayout(0), 0);
  world.bounds = {0, 0, 10, 10};
  EXPECT_EQ(BeginPrintLayout(1), 1);
  // Both measurements ran with the layout active, though the flag is 0 again afterwards.
  EXPECT_EQ(world.activeWhileMeasuring, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(PrintLayoutActive(), 0);
}

TEST_F(PrintLayoutTest, PrintsAPageOnAPdfDevice) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(600);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  DeviceContext* dc = CreateDeviceContext(&writer);
  ASSERT_NE(dc, nullptr);
  SetPrintRecordFromDevice(&record, dc);
  EXPECT_EQ(record.Resolution, 600);
  EXPECT_EQ(record.PageWidth, writer.width());

  world.bounds = {0, 0, 400, 300};
  world.background = 0x00FFFF;
  DrawPort port;
  InitDrawPort(&port, dc);
  SetPrintScale(&record, fx_.sketch());
  record.PageNumber = 1;
  PrintSketchPage(fx_.sketch(), &port, &record);
  EXPECT_EQ(world.paintedPages.size(), 1u);
  // The page inside its quarter-inch margins.
  EXPECT_EQ(port.PaintRect.right,
            std::min<long>(std::lround(record.PageWidthSketch * PrintScale()), record.PageWidth - 2 * 150));
  EXPECT_EQ(port.LineClipRect.bottom,
            std::min<long>(std::lround(record.PageHeightSketch * PrintScale()), record.PageHeight - 2 * 150));
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);
  EXPECT_TRUE(buffer.data().startsWith("%PDF"));
}

TEST_F(PrintLayoutTest, ClipFillsThePageWithTheSketchBackground) {
  QImage page(200, 200, QImage::Format_ARGB32_Premultiplied);
  page.fill(0xFFFFFFFF);
  page.setDotsPerMeterX(3780 * 2);  // 192 dots per inch: scale 2
  page.setDotsPerMeterY(3780 * 2);
  DeviceContext* dc = CreateDeviceContext(&page);
  SetPrintRecordFromDevice(&record, dc);
  record.NoMargin = 1;
  // Set after reading the device, which would otherwise overwrite the page size.
  record.PageWidth = 100;  // a page smaller than the image
  record.PageHeight = 60;
  world.bounds = {0, 0, 10, 10};
  world.background = 0x0000FF;
  DrawPort port;
  InitDrawPort(&port, dc);
  SetPrintScale(&record, fx_.sketch());
  ASSERT_DOUBLE_EQ(PrintScale(), 2.0);
  SetPrintClip(&port, &record);
  // 0x0000FF is a COLORREF with red in the low byte, hence opaque red in the image. With 100 by 60
  // units, (99, 59) is the last pixel inside.
  EXPECT_EQ(page.pixel(99, 59), 0xFFFF0000u);
  EXPECT_EQ(page.pixel(100, 59), 0xFFFFFFFFu);
  EXPECT_EQ(page.pixel(99, 60), 0xFFFFFFFFu);
  // Fills the whole image in black, so a white pixel at (150, 150) shows the clip is still in
  // force on the device context.
  FillRect(dc, 0, 0, 200, 200, GetStockObject(kBlackBrush));
  EXPECT_EQ(page.pixel(150, 150), 0xFFFFFFFFu) << "later drawing stays inside the page";
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);
}

TEST_F(PrintLayoutTest, APageIsClippedInsideItsMarginsAndFittedContentFillsOnePage) {
  QImage page(200, 200, QImage::Format_ARGB32_Premultiplied);
  page.fill(0xFFFFFFFF);
  page.setDotsPerMeterX(3780 * 2);  // 192 dots per inch: scale 2, a margin of 48
  page.setDotsPerMeterY(3780 * 2);
  DeviceContext* dc = CreateDeviceContext(&page);
  SetPrintRecordFromDevice(&record, dc);
  record.PageWidth = 200;
  record.PageHeight = 160;
  world.bounds = {0, 0, 10, 10};
  world.background = 0x0000FF;
  DrawPort port;
  InitDrawPort(&port, dc);
  SetPrintScale(&record, fx_.sketch());
  ASSERT_DOUBLE_EQ(PrintScale(), 2.0);
  ASSERT_EQ(PrintDeviceMargin(&record), 48);
  EXPECT_EQ(record.PageWidthSketch, 52) << "(200 - 96) / 2";
  EXPECT_EQ(record.PageHeightSketch, 32) << "(160 - 96) / 2";
  SetPrintClip(&port, &record);
  // The printable area is 104 by 64 device pixels, so (103, 63) is its last pixel.
  EXPECT_EQ(page.pixel(103, 63), 0xFFFF0000u);
  EXPECT_EQ(page.pixel(104, 10), 0xFFFFFFFFu) << "the right margin stays clear";
  EXPECT_EQ(page.pixel(10, 64), 0xFFFFFFFFu) << "the bottom margin stays clear";
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);

  // Fitted to the page, content much larger than a page takes exactly one.
  world.bounds = {-700, -300, 1900, 1300};
  record.FitToPage = 1;
  SetPrintScale(&record, fx_.sketch());
  EXPECT_EQ(CountPrintPagesTotal(fx_.sketch(), &record), 1);
  EXPECT_LE(2600 * PrintScale(), 200 - 2 * 48 + 1e-9);
}

class CommandHost : public HostServices {
 public:
  // Keeps the host that was installed before, so the destructor can put it back for later tests.
  CommandHost() { previous_ = SetHostServices(this); }
  ~CommandHost() override { SetHostServices(previous_); }
  void SendMainWindowCommand(uint32_t command) override { commands.push_back(command); }
  std::vector<uint32_t> commands;

 private:
  HostServices* previous_;
};

TEST(PrintCommands, GoToTheMainWindow) {
  CommandHost host;
  PrintCommandAction();
  PrintPreviewCommandAction();
  PrintSetupCommandAction();
  // Comparing the whole vector checks that each action sends exactly one command, in call order.
  EXPECT_EQ(host.commands, (std::vector<uint32_t>{57607, 57609, 57606}));
}

}  // namespace print_layout_test
