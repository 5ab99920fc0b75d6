// Buttons and pictures in a document window of the main window, drawn by the program's paint pass into the
// view: the button's grey face beside its coloured strip, a picture without an image as its placeholder
// crossed in red, and an arrow-tool click on the button's strip that selects it and frames it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include "foundation/engine_memory.h"
#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/view_paint.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "shell/view/view_tool_entries.h"
#include "tests/shell/document_fixture.h"
#include "tests/support/fixture_boxes.h"

namespace vmrtest {
namespace box_view_test {

constexpr Colorref kStripColour = 0x0000FF;  // red
// How long a wait for the window system may take on a loaded machine, in milliseconds.
constexpr int kPatience = 10000;

class BoxViewTest : public DocumentTest {
 protected:
  // Pointer presses are refused while the memory reserve cannot be restored.
  BoxViewTest() : frame_(&documents_, MainFrameCommands()), reserveHeld_(SmallReserveHeld() && LargeReserveHeld()) {
    AllocateMemoryReserve();
    host_.SetMainWindow(&frame_);
  }
  ~BoxViewTest() override {
    frame_.hide();
    for (CChildFrame* child : frame_.children()) delete child;
    host_.SetMainWindow(nullptr);
    if (!reserveHeld_) FreeMemoryReserve();
  }

  // A shown main window holding one document window, active.
  CChildFrame* ShowDocument() {
    frame_.resize(900, 700);
    frame_.show();
    EXPECT_TRUE(WaitUntil([this] { return frame_.windowHandle() && frame_.windowHandle()->isExposed(); }, kPatience));
    CChildFrame* child = CChildFrame::NewDocument(&documents_);
    frame_.AddDocumentWindow(child);
    EXPECT_TRUE(WaitUntil([&] { return frame_.activeChild() == child && child->view()->isVisible(); }, kPatience));
    return child;
  }
  static QRgb Shown(CChildFrame* child, int x, int y) {
    const QPoint at = child->view()->SketchPointToClient({int16_t(x), int16_t(y)});
    return child->view()->viewport()->grab().toImage().pixel(at);
  }
  static void Click(CChildFrame* child, int x, int y) {
    QWidget* viewport = child->view()->viewport();
    const QPoint at = child->view()->SketchPointToClient({int16_t(x), int16_t(y)});
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
    }
  }
  static bool Reddish(QRgb c) { return qRed(c) > 180 && qGreen(c) < 150 && qBlue(c) < 150; }

  FixtureBoxes boxes_;
  ViewToolEntriesInstaller entries_{PointerToolEntries()};
  ToolTypeScope arrow_{ToolType::kArrowTranslate};
  CMainFrame frame_;
  bool reserveHeld_;
};

TEST_F(BoxViewTest, AButtonAndAPictureShowInTheViewAndAClickOnTheButtonsStripFramesIt) {
  CChildFrame* child = ShowDocument();
  Sketch* page = child->appDocument()->frontPage();
  ASSERT_NE(page, nullptr);
  GObj* button = nullptr;
  {
    CurrentSketchScope scope(page);
    button = MakeFixtureButton({60, 40, 160, 70}, kStripColour);
    // A picture of 120 × 80 pixels without an image: its diagonals cross at (260, 100).
    MakeFixturePicture(Method::kPictureCentred, 200, 60, 320, 140, 120, 80);
    InvalidateRectArea(nullptr);
  }
  const QRgb face = ColorrefToQColor(0xC0C0C0).rgb();
  ASSERT_TRUE(WaitUntil([&] { return Shown(child, 110, 55) == face; }, kPatience)) << std::hex << Shown(child, 110, 55);
  EXPECT_EQ(Shown(child, 63, 55), ColorrefToQColor(kStripColour).rgb());
  EXPECT_TRUE(Reddish(Shown(child, 260, 100))) << std::hex << Shown(child, 260, 100);
  EXPECT_EQ(Shown(child, 260, 70), qRgb(255, 255, 255)) << "the placeholder shows the background through";
  EXPECT_TRUE(Reddish(Shown(child, 200, 100))) << "its outline";

  const QRgb selection = ColorrefToQColor(child->view()->port()->SelectionColour).rgb();
  EXPECT_NE(Shown(child, 57, 55), selection);
  Click(child, 62, 55);
  {
    CurrentSketchScope scope(page);
    EXPECT_EQ(page->selectionHead, button) << "a click beside the face selects the button";
  }
  // The 2-pixel selection frame lies 3 pixels outside the button.
  EXPECT_TRUE(WaitUntil([&] { return Shown(child, 57, 55) == selection; }, kPatience))
      << std::hex << Shown(child, 57, 55);
  EXPECT_EQ(Shown(child, 56, 55), selection);
  EXPECT_EQ(Shown(child, 110, 55), face) << "selected, the button is not pressed";
  CurrentSketchScope scope(page);
  DeselectAll();
}

}  // namespace box_view_test
}  // namespace vmrtest
