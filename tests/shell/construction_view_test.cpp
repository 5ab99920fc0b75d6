// The construction tools reached through a real sketch view: two clicks over the view with the segment tool
// selected make a segment in the view's page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "foundation/engine_memory.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/toolbox.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/view/sketch_view.h"
#include "shell/view/view_tool_entries.h"
#include "tests/shell/document_fixture.h"

namespace construction_view_test {

class ConstructionViewTest : public vmrtest::DocumentTest {
 protected:
  // Pointer presses are refused while the memory reserve cannot be restored.
  ConstructionViewTest() : reserveHeld_(SmallReserveHeld() && LargeReserveHeld()) { AllocateMemoryReserve(); }
  ~ConstructionViewTest() override {
    EndToolTracking(1, 1, 0);
    ResetConstructionPointerState();
    FreeStatusPrompt();
    StoreToolType(savedTool_);
    if (!reserveHeld_) FreeMemoryReserve();
    // The windows' pages hold objects of the geometric kinds: they close while the kinds are installed.
    windows_.clear();
  }

  static void Send(CVMRView* view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
  }

  GeometricKindsScope kinds_;
  ViewToolEntriesInstaller entries_{PointerToolEntries()};
  int32_t savedTool_ = CurrentToolType();
  bool reserveHeld_;
};

TEST_F(ConstructionViewTest, TwoClicksWithTheSegmentToolMakeASegment) {
  CChildFrame* window = NewWindow();
  Show(window);
  window->appDocument()->Activate(false);
  Sketch* page = window->appDocument()->frontPage();
  ASSERT_NE(page, nullptr);
  {
    CurrentSketchScope scope(page);
    SelectTool(ToolType::kSegment);
  }
  CVMRView* view = window->view();
  // The view reads moves from the real pointer, which a test leaves alone; each press carries its own move.
  for (QPoint at : {QPoint(60, 50), QPoint(100, 50)}) {
    Send(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Send(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
  }

  CurrentSketchScope scope(page);
  std::vector<GObj*> segments;
  for (GObj* o = page->firstObject; o; o = o->next)
    if (!o->provisional && EffectiveGenus(o) == Genus::kSegment) segments.push_back(o);
  ASSERT_EQ(segments.size(), 1u);
  GObj* a = ParentObjectAt(segments[0], 0);
  GObj* b = ParentObjectAt(segments[0], 1);
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(PointGeometryOf(b).position.x - PointGeometryOf(a).position.x, 40, 1);
  EXPECT_NEAR(PointGeometryOf(b).position.y - PointGeometryOf(a).position.y, 0, 1);
  SelectTool(ToolType::kArrowTranslate);
}

int gPaletteShown = 0;

TEST_F(ConstructionViewTest, TheMiddleButtonStepsTheToolboxOnlyWhileThePaletteShows) {
  CChildFrame* window = NewWindow();
  Show(window);
  window->appDocument()->Activate(false);
  Sketch* page = window->appDocument()->frontPage();
  ASSERT_NE(page, nullptr);
  std::unique_ptr<ToolboxLayout> previous;
  ASSERT_EQ(InstallToolboxLayout(NewDefaultToolboxLayout(), &previous), kResultOk);
  CommandLinkOps links = InstalledCommandLinkOps();
  links.ToolboxVisible = [] { return gPaletteShown; };
  {
    CommandLinkOpsInstaller installed(links);
    CurrentSketchScope scope(page);
    PressToolboxButton(0, 6, 0);  // the text tool, a button of no group that tracks nothing
    const int32_t text = CurrentToolType();
    gPaletteShown = 0;
    EXPECT_EQ(ToolEntries().MiddleButtonStep(), 0) << "a hidden palette leaves the press to the window";
    EXPECT_EQ(CurrentToolType(), text);
    gPaletteShown = 1;
    MutableInteraction().lastPoint = 0;
    EXPECT_EQ(ToolEntries().MiddleButtonStep(), 1);
    EXPECT_EQ(CurrentToolType(), ToolType::kMarker) << "the next root button";
    EXPECT_EQ(CurrentInteraction().lastPoint, kNoPoint);
    EndToolTracking(1, 1, 0);
  }
  std::unique_ptr<ToolboxLayout> ours;
  InstallToolboxLayout(std::move(previous), &ours);
  CancelCommandRefresh();
}

}  // namespace construction_view_test
