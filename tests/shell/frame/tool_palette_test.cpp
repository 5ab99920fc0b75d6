#include "shell/frame/tool_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>

#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/toolbox.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/document_fixture.h"

namespace vmrtest {
namespace tool_palette_test {

constexpr int kToolboxCategoryBit = 1 << 9;

class ToolPaletteTest : public DocumentTest {
 protected:
  ToolPaletteTest()
      : tool_(ToolType::kArrowTranslate),
        hoverKind_(CurrentHoverKind()),
        owned_(std::make_unique<CMainFrame>(&documents_, MainFrameCommands())),
        frame_(*owned_) {
    host_.SetMainWindow(&frame_);
    palette_ = frame_.toolPalette();
  }
  ~ToolPaletteTest() override {
    frame_.hide();
    host_.SetMainWindow(nullptr);
    // The frame takes its toolbox away, which selects the arrow tool again.
    owned_.reset();
    CImageListToolBar::SetHighContrastSwitch(false);
    CancelCommandRefresh();
    SetHoverKind(hoverKind_);
  }

  void ShowFrame() {
    frame_.resize(900, 700);
    frame_.show();
    ASSERT_TRUE(WaitUntil([this] { return frame_.windowHandle() && frame_.windowHandle()->isExposed(); }));
    QApplication::processEvents();
  }

  // Holds palette button index down until the pop-out opens, then lets act close it; the time the pop-out
  // took to open and its frame on the screen.
  struct PopOut {
    qint64 openedAfterMs = -1;
    QRect frame;
    bool letGo = false;  // the palette no longer holds the button
  };
  PopOut HoldButton(int index, const std::function<void(QWidget* popOut)>& act) {
    PopOut seen;
    QElapsedTimer clock;
    std::function<void()> poll = [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (popup && popup->objectName() == QLatin1String("toolMenu")) {
        seen.openedAfterMs = clock.elapsed();
        seen.frame = popup->frameGeometry();
        act(popup);
        return;
      }
      QTimer::singleShot(5, poll);
    };
    QToolButton* button = palette_->buttonWidget(index);
    clock.start();
    QTimer::singleShot(0, poll);
    SendMouse(button, QEvent::MouseButtonPress, button->rect().center(), Qt::LeftButton);
    seen.letGo = WaitUntil([&] { return seen.openedAfterMs >= 0 && palette_->heldButton() < 0; });
    SendMouse(button, QEvent::MouseButtonRelease, button->rect().center(), Qt::LeftButton);
    QApplication::processEvents();
    return seen;
  }

  ToolTypeScope tool_;
  int32_t hoverKind_;
  std::unique_ptr<CMainFrame> owned_;
  CMainFrame& frame_;
  VMRToolBar* palette_ = nullptr;
};

TEST_F(ToolPaletteTest, TheDefaultToolboxLaysOutNineButtons) {
  ASSERT_EQ(frame_.toolboxInstallResult(), kResultOk);
  ASSERT_TRUE(palette_->created());
  const PaletteButton expected[] = {{34008, 1, true},   {34011, 6, false},  {34012, 8, false},
                                    {34013, 11, true},  {34018, 21, true},  {34020, 24, false},
                                    {34024, 32, false}, {34019, 22, false}, {34021, 27, true}};
  ASSERT_EQ(palette_->buttonCount(), 9);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(palette_->button(k), expected[k]) << k;
    EXPECT_EQ(palette_->buttonWidget(k)->size(), QSize(47, 47)) << k;
    EXPECT_EQ(palette_->buttonWidget(k)->icon().cacheKey(), palette_->ShownImage(expected[k].image).cacheKey()) << k;
  }
  EXPECT_EQ(palette_->iconSize(), QSize(40, 40));
  EXPECT_EQ(palette_->imageCount(), 34);
  for (int image = 0; image < 34; ++image) EXPECT_FALSE(palette_->ShownImage(image).isNull()) << image;
  // The arrow group's button is the pressed one.
  EXPECT_TRUE(palette_->buttonWidget(0)->isChecked());
  EXPECT_FALSE(palette_->buttonWidget(1)->isChecked());
}

TEST_F(ToolPaletteTest, EachImageShowsItsOwnPictureWithAHotFormOverIt) {
  const QSize size(40, 40);
  auto rendered = [&](int image) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QSvgRenderer(ToolBarIconPath(ToolBarIcons::kToolPalette + image)).render(&painter);
    return picture;
  };
  auto form = [&](int image, QIcon::Mode mode) {
    return palette_->ShownImage(image)
        .pixmap(size, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  // Asked for in an order unlike the list's, as menus and buttons come to them.
  for (int image : {27, 0, 33, 1, 16, 11, 2, 21, 32, 5}) {
    const QImage plain = form(image, QIcon::Normal);
    EXPECT_EQ(plain, rendered(image)) << image;
    const QImage hot = form(image, QIcon::Active);
    EXPECT_NE(hot, plain) << image;
    // The picture lies over the highlight: wherever it is opaque the hot form shows it unchanged.
    int opaque = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        if (qAlpha(plain.pixel(x, y)) < 255) continue;
        ++opaque;
        EXPECT_EQ(hot.pixel(x, y), plain.pixel(x, y)) << image << " at " << x << "," << y;
      }
    }
    EXPECT_GT(opaque, 20) << image;
  }
  // A tool's image with the drop-down marker is not its plain image.
  EXPECT_NE(form(0, QIcon::Normal), form(1, QIcon::Normal));
  EXPECT_NE(form(20, QIcon::Normal), form(21, QIcon::Normal));
}

TEST_F(ToolPaletteTest, HighContrastShowsTheStripInTheTextColourWithoutHotImages) {
  const QSize size(40, 40);
  auto differs = [&](const QIcon& icon) {
    return icon.pixmap(size, QIcon::Normal).toImage() != icon.pixmap(size, QIcon::Active).toImage();
  };
  EXPECT_FALSE(palette_->highContrast());
  EXPECT_TRUE(differs(palette_->ShownImage(10)));
  CImageListToolBar::SetHighContrastSwitch(true);
  ApplyImageLists(palette_);
  ASSERT_TRUE(palette_->highContrast());
  const QIcon strip = palette_->ShownImage(10);
  EXPECT_FALSE(differs(strip));
  const QImage image = strip.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
  const QRgb ink = palette_->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF;
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) < 255) continue;
      ++drawn;
      EXPECT_EQ(pixel & 0xFFFFFF, ink) << x << "," << y;
    }
  }
  EXPECT_GT(drawn, 20);
  // A change of the desktop's colours applies the lists again.
  CImageListToolBar::SetHighContrastSwitch(false);
  palette_->setPalette(QPalette(Qt::darkBlue));
  EXPECT_FALSE(palette_->highContrast());
  EXPECT_TRUE(differs(palette_->ShownImage(10)));
}

TEST_F(ToolPaletteTest, ThePopOutFrameFollowsItsOrientation) {
  const QSize button(47, 47);
  const QRect screen(0, 0, 1280, 900);
  struct Case {
    QPoint anchor;
    int orientation;
    QRect frame;
  } cases[] = {
      // Three variants and the group's own button: four cells.
      {{100, 200}, 0, {100, 194, 47 * 4 + 12, 59}},
      {{400, 200}, 1, {400 - 47 * 3, 194, 47 * 4 + 12, 59}},
      {{300, 100}, 2, {294, 100, 59, 47 * 4 + 12}},
      {{300, 800}, 2, {294, 900 - (47 * 4 + 12), 59, 47 * 4 + 12}},  // moved up into the work area
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToolPaletteFrame(c.anchor, 3, button, c.orientation, screen), c.frame) << c.orientation;
}

TEST_F(ToolPaletteTest, HoldingAGroupButtonPopsOutItsVariantsAndTheChoiceBecomesItsFace) {
  ShowFrame();
  struct Case {
    const char* what;
    int cell;  // the pop-out cell clicked (0 the group's own button, 1..3 the variants), -1 outside
    int32_t tool;
    PaletteButton face;
  } cases[] = {
      {"outside", -1, ToolType::kSegment, {34013, 11, true}},
      {"the line", 3, ToolType::kLine, {34015, 15, true}},
      {"the group's own button", 0, ToolType::kSegment, {34013, 11, true}},
  };
  for (const Case& c : cases) {
    // The straight-object group shows the segment, the arrow is the tool.
    PressToolboxButton(4, 1, 0);
    PressToolboxButton(1, 1, 0);
    QApplication::processEvents();
    const QRect button(palette_->buttonWidget(3)->mapToGlobal(QPoint(0, 0)), QSize(47, 47));
    const PopOut popOut = HoldButton(3, [&](QWidget* window) {
      // The group's own button, then the variants in a row, each once: 6 pixels of frame, then 47 each.
      EXPECT_EQ(window->width(), 47 * 4 + 12) << c.what;
      const QPoint at = c.cell < 0 ? QPoint(-30, -30) : QPoint(6 + 47 * c.cell + 23, window->height() / 2);
      SendMouse(window, QEvent::MouseMove, at, Qt::NoButton);
      SendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton);
    });
    ASSERT_GE(popOut.openedAfterMs, 0) << c.what;
    EXPECT_TRUE(popOut.letGo) << c.what;
    EXPECT_GE(popOut.openedAfterMs, 380) << c.what;
    EXPECT_GE(popOut.frame.left(), button.right()) << c.what;
    EXPECT_LT(popOut.frame.top(), button.bottom()) << c.what;
    EXPECT_EQ(CurrentToolType(), c.tool) << c.what;
    ASSERT_TRUE(WaitUntil([&] { return palette_->button(3) == c.face; })) << c.what;
    EXPECT_TRUE(palette_->buttonWidget(3)->isChecked()) << c.what;
    EXPECT_FALSE(palette_->buttonWidget(3)->isDown()) << c.what;
  }
}

TEST_F(ToolPaletteTest, AClickSelectsTheButtonsToolAndPaletteCommandsPressTheToolbox) {
  ShowFrame();
  QToolButton* point = palette_->buttonWidget(1);
  SendMouse(point, QEvent::MouseButtonPress, point->rect().center(), Qt::LeftButton);
  SendMouse(point, QEvent::MouseButtonRelease, point->rect().center(), Qt::LeftButton);
  EXPECT_EQ(CurrentToolType(), ToolType::kPoint);
  ASSERT_TRUE(WaitUntil([&] { return point->isChecked() && !palette_->buttonWidget(0)->isChecked(); }));
  // Pressed or not, the buttons keep their images.
  EXPECT_FALSE(point->icon().isNull());
  EXPECT_FALSE(palette_->buttonWidget(0)->icon().isNull());
  // A release away from the button selects nothing.
  QToolButton* compass = palette_->buttonWidget(2);
  SendMouse(compass, QEvent::MouseButtonPress, compass->rect().center(), Qt::LeftButton);
  SendMouse(compass, QEvent::MouseMove, QPoint(-40, -40), Qt::NoButton);
  SendMouse(compass, QEvent::MouseButtonRelease, QPoint(-40, -40), Qt::LeftButton);
  EXPECT_EQ(CurrentToolType(), ToolType::kPoint);
  // A variant's command presses it and its group's button shows it.
  EXPECT_TRUE(frame_.OnCommand(kToolPaletteCommandBase + ToolType::kArrowRotate, 0));
  EXPECT_EQ(CurrentToolType(), ToolType::kArrowRotate);
  EXPECT_EQ(palette_->button(0), (PaletteButton{34009, 3, true}));
  // The custom tool's command does nothing here.
  EXPECT_TRUE(frame_.OnCommand(kToolPaletteCommandBase + ToolType::kCustomTool, 0));
  EXPECT_EQ(CurrentToolType(), ToolType::kArrowRotate);
}

TEST_F(ToolPaletteTest, TheToolboxCommandsShowAndHideThePaletteAndMarkTheirCategory) {
  ShowFrame();
  CancelCommandRefresh();
  EXPECT_EQ(CommandLinks().ToolboxVisible(), 1);
  CommandLinks().ShowToolbox(0);
  EXPECT_TRUE(palette_->isHidden());
  EXPECT_EQ(CommandLinks().ToolboxVisible(), 0);
  EXPECT_TRUE(DirtyCommandMask() & kToolboxCategoryBit);
  CancelCommandRefresh();
  CommandLinks().ShowToolbox(0);  // already hidden: nothing happens
  EXPECT_FALSE(DirtyCommandMask() & kToolboxCategoryBit);
  CommandLinks().ShowToolbox(1);
  EXPECT_TRUE(palette_->isVisible());
  EXPECT_TRUE(DirtyCommandMask() & kToolboxCategoryBit);
}

TEST_F(ToolPaletteTest, TheToolboxsPressesReachThePaletteThroughItsRefreshEvent) {
  PressToolboxButton(5, 2, 0);  // the polygon edges
  EXPECT_EQ(palette_->button(4), (PaletteButton{34018, 21, true}));
  ASSERT_TRUE(WaitUntil([&] { return palette_->button(4) == PaletteButton{34017, 19, true}; }));
  EXPECT_TRUE(palette_->buttonWidget(4)->isChecked());
  // A tool selected outside the toolbox that is another variant of a group shows on the group's button.
  SelectTool(ToolType::kRay);
  QEvent refresh(ToolPaletteRefreshEvent());
  QApplication::sendEvent(palette_, &refresh);
  EXPECT_EQ(palette_->button(3), (PaletteButton{34014, 13, true}));
}

}  // namespace tool_palette_test
}  // namespace vmrtest
