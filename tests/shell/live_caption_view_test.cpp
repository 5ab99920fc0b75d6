// A caption that refers live to a measurement, through the real program: a document saved with the caption
// "d = " and a reference to the distance of A (100, 100) and B (200, 100) is opened from the command line, B
// is dragged with the arrow tool to (250, 100) in the document's view, and the caption then reads
// "d = 150.00 pixels". In the program's first document, driven as a user does, the caption follows B while the
// arrow tool drags it, and once picked by a click on its text, Display > Color recolours it through its text
// format.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/text_style.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/app/app_shell.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/document_fixture.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace live_caption_view_test {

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

// A press, move or release of the primary button on the view. The pointer is put where the event says: the
// view reads where the pointer is now when it hears of a move.
void Send(QWidget* viewport, QEvent::Type type, QPoint at) {
  const QPoint global = viewport->mapToGlobal(at);
  QCursor::setPos(global);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, global, button, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

// The arrow tool drags from one point of the view to another in steps of ten pixels; true once the dragged
// point has arrived.
bool DragWith(QWidget* viewport, QPoint from, QPoint to, const std::function<bool()>& arrived) {
  Send(viewport, QEvent::MouseButtonPress, from);
  const int steps = std::max(1, (to - from).manhattanLength() / 10);
  for (int i = 1; i <= steps; ++i) Send(viewport, QEvent::MouseMove, from + (to - from) * i / steps);
  Send(viewport, QEvent::MouseButtonRelease, to);
  return WaitUntil(arrived, kPatience);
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
  EXPECT_TRUE(DragWith(viewport, at(200, 100), at(250, 100), [&] {
    CurrentSketchScope scope(page);
    return std::abs(PointGeometryOf(b).position.x - 250) < 0.5;
  }));
  {
    CurrentSketchScope scope(page);
    EXPECT_NEAR(PointGeometryOf(b).position.y, 100, 0.5);
    EXPECT_EQ(PlainText(TextObjectPartOf(caption)->tree), "d = 150.00 pixels");
  }
  shell.ExitInstance();
}

class LiveCaptionProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_NE(page(), nullptr);
    CurrentSketchScope scope(page());
    page()->preferences.distanceUnit = 0;
    page()->preferences.precisions[0] = 2;
    GObj* a = FreePoint(100, 100);
    b_ = FreePoint(200, 100);
    GObj* distance = Make(Method::kMeasureDistance, {a, b_});
    ASSERT_NE(distance, nullptr);
    MfsNode* tree = nullptr;
    MfsParseOptions options = kMfsParseWide;
    const char16_t markup[] = u"<H<T'd = '><?0x1>>";
    ASSERT_EQ(ParseMfs(&options, &tree, markup, static_cast<int32_t>(std::size(markup) - 1)), kMfsParseOk);
    TextContent content{tree, {}, 100, 200};
    caption_ = Make(Method::kTextWithReferences, {distance}, &content);
    ASSERT_NE(caption_, nullptr);
  }

  std::string CaptionText() const { return PlainText(TextObjectPartOf(caption_)->tree); }

  QPoint At(int x, int y) const { return view()->SketchPointToClient({int16_t(x), int16_t(y)}); }

  std::vector<GObj*> Selection() const {
    std::vector<GObj*> selected;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
    return selected;
  }

  GObj* b_ = nullptr;
  GObj* caption_ = nullptr;
};

TEST_F(LiveCaptionProgramTest, TheCaptionFollowsTheDraggedPointAndDisplayColorRecoloursIt) {
  EXPECT_EQ(CaptionText(), "d = 100.00 pixels");

  // The arrow tool drags B 50 pixels to the right.
  EXPECT_TRUE(DragWith(viewport(), At(200, 100), At(250, 100),
                       [&] { return std::abs(PointGeometryOf(b_).position.x - 250) < 0.5; }));
  EXPECT_NEAR(PointGeometryOf(b_).position.y, 100, 0.5);
  EXPECT_TRUE(WaitUntil([&] { return CaptionText() == "d = 150.00 pixels"; })) << CaptionText();

  // A click on the empty page lets B go; a click on the caption's own text "d = " picks the caption (a press on
  // its reference shows the distance instead).
  ClickSketch(At(400, 300));
  ASSERT_TRUE(WaitUntil([&] { return Selection().empty(); }));
  const Rect16 box = caption_->bounds;
  ClickSketch(At(box.left + 6, (box.top + box.bottom) / 2));
  ASSERT_EQ(Selection(), std::vector<GObj*>{caption_});

  // Display > Color > Other…, and the colour chooser answered with a colour of the user's.
  const QColor chosen(0x12, 0x34, 0x56);
  const uint32_t colour = 0x563412;
  QMenu* display = OpenMenu("Display");
  ASSERT_NE(display, nullptr);
  QAction* colourItem = ItemOf(display, "Color");
  ASSERT_NE(colourItem, nullptr);
  QMenu* colours = colourItem->menu();
  ASSERT_NE(colours, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return colourItem->isEnabled(); }));
  QTest::mouseMove(display, display->actionGeometry(colourItem).center());
  ASSERT_TRUE(WaitUntil([&] { return colours->isVisible(); }));
  QAction* other = ItemOf(colours, "Other");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return other->isEnabled(); }));
  bool answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || answered) return;
    answered = true;
    dialog->setCurrentColor(chosen);
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  answer.start(20);
  QTest::mouseMove(colours, colours->actionGeometry(other).center());
  QTest::mouseClick(colours, Qt::LeftButton, {}, colours->actionGeometry(other).center());
  ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }));
  answer.stop();

  const TextStyle& format = TextObjectPartOf(caption_)->format;
  EXPECT_TRUE(WaitUntil([&] { return format.word[kStyleRed] == int16_t((colour & 0xFF) + 1); }));
  EXPECT_EQ(format.word[kStyleGreen], int16_t(((colour >> 8) & 0xFF) + 1));
  EXPECT_EQ(format.word[kStyleBlue], int16_t(((colour >> 16) & 0xFF) + 1));
  EXPECT_EQ(caption_->colour & 0xFFFFFF, colour);
}

}  // namespace live_caption_view_test
}  // namespace vmrtest
