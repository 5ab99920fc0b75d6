// A caption that refers live to a measurement, through the real program: a document saved with the caption
// "d = " and a reference to the distance of A (100, 100) and B (200, 100) is opened from the command line, B
// is dragged with the arrow tool to (250, 100) in the document's view, and the caption then reads
// "d = 150.00 pixels".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWindow>
#include <string>

#include "foundation/list_heap.h"
#include "kinds/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "shell/app_document.h"
#include "shell/app_shell.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "shell/sketch_view.h"
#include "tests/shell/document_fixture.h"
#include "text/mfs_markup.h"
#include "text/text_objects.h"

namespace vmrtest {
namespace {

// How long a wait for the window system may take on a loaded machine, in milliseconds.
constexpr int kPatience = 10000;

std::string PlainText(const MfsNode* tree) {
  if (!tree) return {};
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(std::max(count, 0)), '\0');
  if (count > 0) WriteMfs(tree, text.data(), &options);
  return text;
}

GObj* FreePoint(double x, double y) {
  GObj* point = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
  EXPECT_NE(point, nullptr);
  PointGeometryOf(point).position = {x, y};
  RecomputeAndInvalidate(point);
  return point;
}

GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents, void* context = nullptr) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(kShown, method, list, context, 0, 1, 0, nullptr);
  EXPECT_NE(object, nullptr);
  if (object) RecomputeAndInvalidate(object);
  return object;
}

// The page's caption of the live-reference construction, or null.
GObj* FindCaption(Sketch* page) {
  for (GObj* o = page->firstObject; o; o = o->next)
    if (o->classIndex == ObjClass::kCaption && o->constraintIndex == Method::kTextWithReferences) return o;
  return nullptr;
}

class LiveCaptionViewTest : public ShellTest {
 protected:
  QString PathOf(const std::string& name) const { return QString::fromStdString(home_.PathOf(name)); }

  // Writes the document of the caption with a first run of the program.
  void SaveCaptionDocument(const QString& path) {
    AppShell shell;
    ASSERT_TRUE(shell.InitInstance({}));
    CChildFrame* child = shell.mainWindow()->activeChild();
    ASSERT_NE(child, nullptr);
    Sketch* page = child->appDocument()->frontPage();
    ASSERT_NE(page, nullptr);
    {
      CurrentSketchScope scope(page);
      page->preferences.distanceUnit = 0;
      page->preferences.precisions[0] = 2;
      GObj* a = FreePoint(100, 100);
      GObj* b = FreePoint(200, 100);
      GObj* distance = Make(Method::kMeasureDistance, {a, b});
      MfsNode* tree = nullptr;
      MfsParseOptions options = kMfsParseWide;
      const char16_t markup[] = u"<H<T'd = '><?0x1>>";
      ASSERT_EQ(ParseMfs(&options, &tree, markup, static_cast<int32_t>(std::size(markup) - 1)), kMfsParseOk);
      TextContent content{tree, {}, 100, 200};
      GObj* caption = Make(Method::kTextWithReferences, {distance}, &content);
      ASSERT_NE(caption, nullptr);
      EXPECT_EQ(PlainText(TextObjectPartOf(caption)->tree), "d = 100.00 pixels");
    }
    ASSERT_TRUE(child->appDocument()->DoSave(path, true));
    shell.ExitInstance();
  }

  static void Send(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const QPoint global = viewport->mapToGlobal(at);
    // The view reads where the pointer is now when it moves.
    QCursor::setPos(global);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
};

TEST_F(LiveCaptionViewTest, DraggingAPointOfTheMeasuredDistanceRewritesTheCaption) {
  const QString path = PathOf("caption.vmr");
  SaveCaptionDocument(path);
  if (HasFatalFailure()) return;

  AppShell shell;
  ASSERT_TRUE(shell.InitInstance({path}));
  CMainFrame* frame = shell.mainWindow();
  ASSERT_TRUE(WaitUntil(
      [&] {
        CChildFrame* child = frame->activeChild();
        return child && child->appDocument()->frontPage() && FindCaption(child->appDocument()->frontPage()) &&
               child->view()->isVisible();
      },
      kPatience));
  CChildFrame* child = frame->activeChild();
  Sketch* page = child->appDocument()->frontPage();
  GObj* caption = FindCaption(page);
  GObj* b = nullptr;
  {
    CurrentSketchScope scope(page);
    EXPECT_EQ(PlainText(TextObjectPartOf(caption)->tree), "d = 100.00 pixels");
    GObj* distance = ParentObjectAt(caption, 0);
    ASSERT_NE(distance, nullptr);
    b = ParentObjectAt(distance, 1);
    ASSERT_NE(b, nullptr);
  }
  frame->activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frame && frame->windowHandle()->isExposed(); },
                        kPatience));

  CVMRView* view = child->view();
  QWidget* viewport = view->viewport();
  auto at = [&](int x, int y) { return view->SketchPointToClient({int16_t(x), int16_t(y)}); };
  Send(viewport, QEvent::MouseButtonPress, at(200, 100), Qt::LeftButton);
  for (int x = 210; x <= 250; x += 10) Send(viewport, QEvent::MouseMove, at(x, 100), Qt::LeftButton);
  // The sketch tick moves the point where the pointer is.
  EXPECT_TRUE(WaitUntil(
      [&] {
        CurrentSketchScope scope(page);
        return std::abs(PointGeometryOf(b).position.x - 250) < 0.5;
      },
      kPatience));
  Send(viewport, QEvent::MouseButtonRelease, at(250, 100), Qt::NoButton);
  {
    CurrentSketchScope scope(page);
    EXPECT_NEAR(PointGeometryOf(b).position.y, 100, 0.5);
    EXPECT_EQ(PlainText(TextObjectPartOf(caption)->tree), "d = 150.00 pixels");
  }
  shell.ExitInstance();
}

}  // namespace
}  // namespace vmrtest
