// Angle markers and tick marks in the running program: a document holding a marker on a right angle and a
// tick mark on a segment opens through File > Open and shows the marker's square; the tick mark's context menu
// turns its strokes into arrows, Edit > Undo brings the strokes back, and the document saved and opened again
// draws the same.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/windows/error_dialog.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/tick_marks.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/app/app_shell.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/shell_fixture.h"

namespace vmrtest {
namespace marker_view_test {

// The right angle A-B-C (A to the right of B, C above it) and the segment the tick mark sits on.
constexpr PointD kVertex = {120, 160};
constexpr PointD kFirst = {220, 160};
constexpr PointD kThird = {120, 60};
constexpr PointD kSegmentFrom = {200, 240}, kSegmentTo = {320, 240};

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Answers the next modal file dialog with a path, or the next popup menu with the item of a text.
void AnswerFileDialog(const QString& path) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    // Typed into the name field, as the user does: what the dialog shows at first is replaced. A file the
    // dialog's list still has selected would win over the typed name.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) view->clearSelection();
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();
  });
  timer->start(20);
}
void ChooseFromPopup(const QString& text, bool* found) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, text, found] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    timer->deleteLater();
    for (QAction* action : menu->actions()) {
      if (action->text().section('\t', 0, 0) == text && action->isEnabled()) {
        *found = true;
        action->trigger();
        break;
      }
    }
    menu->close();
  });
  timer->start(20);
}

// Closes what no answer above takes: an alert box at once, any other modal window or popup left open for
// ten seconds (a test that would wait for it fails instead). What it closed is kept.
class ModalWatch {
 public:
  ModalWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    timer_.start(50);
  }
  std::vector<std::string> closed;

 private:
  void Check() {
    QWidget* open = QApplication::activeModalWidget();
    if (!open) open = QApplication::activePopupWidget();
    if (open != seen_) {
      seen_ = open;
      since_.start();
    }
    if (!open) return;
    if (auto* box = qobject_cast<QMessageBox*>(open)) {
      closed.push_back(box->text().toStdString());
      box->done(QMessageBox::Cancel);
    } else if (auto* message = dynamic_cast<ErrorDialog*>(open)) {
      auto* text = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
      closed.push_back(text ? text->text().toStdString() : std::string());
      message->done(ErrorDialog::kCancel);
    } else if (since_.elapsed() > 10000) {
      closed.push_back(open->metaObject()->className());
      if (auto* dialog = qobject_cast<QDialog*>(open))
        dialog->reject();
      else
        open->close();
    }
  }
  QTimer timer_;
  QPointer<QWidget> seen_;
  QElapsedTimer since_;
};

GObj* MakeObject(ConstraintIndex method, std::initializer_list<GObj*> parents, void* context = nullptr) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(kShown, method, list, context, 0, 1, 0, nullptr);
  if (object) RecomputeGObj(object, nullptr, 0);
  return object;
}

GObj* MakePoint(PointD at) {
  GObj* point = MakeObject(Method::kFree, {});
  if (point) SetPointPosition(point, at.x, at.y, 1, nullptr, 0);
  return point;
}

GObj* FirstOfClass(Sketch* page, uint32_t classIndex) {
  for (GObj* o = page->firstObject; o; o = o->next)
    if (o->classIndex == classIndex) return o;
  return nullptr;
}

bool IsBackground(QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240; }

class MarkerViewTest : public ShellTest {
 protected:
  void SetUp() override { ASSERT_TRUE(shell_.InitInstance({})); }
  void TearDown() override {
    EXPECT_TRUE(watch_.closed.empty()) << watch_.closed.front();
    shell_.ExitInstance();
  }

  CMainFrame* frame() { return shell_.mainWindow(); }
  QString PathOf(const char* name) const { return QString::fromStdString(home_.PathOf(name)); }

  // The action of the main window's menu bar whose text starts with the text, in the menu of the title.
  QAction* MenuAction(const QString& title, const QString& text) {
    for (QAction* top : frame()->menuBar()->actions()) {
      if (top->text() != title || !top->menu()) continue;
      Q_EMIT top->menu()->aboutToShow();
      for (QAction* action : top->menu()->actions())
        if (action->text().startsWith(text)) return action;
    }
    return nullptr;
  }

  // File > Close of the active window.
  bool CloseThroughTheMenu() {
    const int before = frame()->children().size();
    QAction* close = nullptr;
    if (!WaitUntil([&] { return (close = MenuAction("&File", "&Close")) && close->isEnabled(); })) return false;
    close->trigger();
    return WaitUntil([&] { return frame()->children().size() == before - 1; });
  }

  // File > Open of a path; the window that shows it.
  CChildFrame* OpenThroughTheMenu(const QString& path) {
    const int before = frame()->children().size();
    QAction* open = MenuAction("&File", "&Open");
    if (!open) return nullptr;
    AnswerFileDialog(path);
    open->trigger();
    if (!WaitUntil([&] { return frame()->children().size() == before + 1; })) return nullptr;
    CChildFrame* window = frame()->activeChild();
    return WaitUntil([&] { return window && window->view() && window->view()->isVisible(); }) ? window : nullptr;
  }

  static QImage Grab(CChildFrame* window) { return window->view()->viewport()->grab().toImage(); }
  static QPoint Pixel(CChildFrame* window, PointD at) {
    return window->view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)});
  }
  // The pixels of a square of the view around a sketch point.
  static QImage Patch(CChildFrame* window, PointD at, int half) {
    const QPoint centre = Pixel(window, at);
    return Grab(window).copy(centre.x() - half, centre.y() - half, 2 * half + 1, 2 * half + 1);
  }

  AppShell shell_;
  ModalWatch watch_;
};

TEST_F(MarkerViewTest, AMarkedRightAngleAndATickMarkOpenChangeUndoAndOpenAgainAlike) {
  // The document: written by the program from a page built here.
  CChildFrame* first = frame()->activeChild();
  ASSERT_NE(first, nullptr);
  Sketch* page = first->appDocument()->frontPage();
  ASSERT_NE(page, nullptr);
  {
    CurrentSketchScope scope(page);
    GObj* a = MakePoint(kFirst);
    GObj* b = MakePoint(kVertex);
    GObj* c = MakePoint(kThird);
    ASSERT_NE(MakeObject(Method::kSimpleAngleMarker, {a, b, c}), nullptr);
    GObj* segment = MakeObject(Method::kSegment, {MakePoint(kSegmentFrom), MakePoint(kSegmentTo)});
    ASSERT_NE(segment, nullptr);
    TickMarkData data = TickMarkDefaults();
    data.position = 0.5;
    data.style = 0;
    ASSERT_NE(MakeObject(Method::kTickMark, {segment}, &data), nullptr);
    DeselectAll();
  }
  ASSERT_TRUE(first->appDocument()->DoSave(PathOf("marked.vmr"), true));
  ASSERT_TRUE(CloseThroughTheMenu());

  CChildFrame* window = OpenThroughTheMenu(PathOf("marked.vmr"));
  ASSERT_NE(window, nullptr);
  Sketch* opened = window->appDocument()->frontPage();
  GObj* marker = FirstOfClass(opened, ObjClass::kAngleMarker);
  GObj* tick = FirstOfClass(opened, ObjClass::kTickMark);
  ASSERT_TRUE(marker && tick);
  ASSERT_TRUE(marker->defined);
  ASSERT_EQ(AngleMarkerOf(marker).rightAngle, 1);

  // The square: its legs meet at the far corner, its inside is tinted, just beyond it is the background.
  const double side = AngleMarkerOf(marker).radius * 0.7071067811865475;
  const PointD corner = {kVertex.x + side, kVertex.y - side};
  const PointD inside = {kVertex.x + side / 2, kVertex.y - side / 2};
  const PointD beyond = {kVertex.x + side + 5, kVertex.y - side - 5};
  ASSERT_TRUE(WaitUntil([&] {
    const QImage shown = Grab(window);
    return !IsBackground(shown.pixel(Pixel(window, corner)));
  })) << "the far corner of the square";
  const QImage shown = Grab(window);
  const QRgb stroke = shown.pixel(Pixel(window, corner));
  const QRgb fill = shown.pixel(Pixel(window, inside));
  EXPECT_FALSE(IsBackground(fill)) << "the square's inside is tinted";
  EXPECT_GT(qGray(fill), qGray(stroke)) << "lighter than the stroke";
  EXPECT_TRUE(IsBackground(shown.pixel(Pixel(window, beyond))));
  EXPECT_TRUE(IsBackground(shown.pixel(Pixel(window, {kVertex.x - side / 2, kVertex.y + side / 2}))))
      << "nothing on the other side of the vertex";

  const PointD tickAt = {(kSegmentFrom.x + kSegmentTo.x) / 2, kSegmentFrom.y};
  const QImage strokes = Patch(window, tickAt, 14);

  // The tick mark's context menu: the solid arrow.
  bool found = false;
  ChooseFromPopup("Solid Arrow", &found);
  const QPoint at = Pixel(window, tickAt);
  QMouseEvent press(QEvent::MouseButtonPress, at, window->view()->viewport()->mapToGlobal(at), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(window->view()->viewport(), &press);
  EXPECT_TRUE(found) << "the marker-end item in the context menu";
  EXPECT_EQ(TickMarkDataOf(tick).style, 3);
  EXPECT_TRUE(WaitUntil([&] { return Patch(window, tickAt, 14) != strokes; })) << "drawn as an arrow";

  // Edit > Undo brings the strokes back.
  QAction* undo = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    undo = MenuAction("&Edit", "&Undo");
    return undo && undo->isEnabled() && undo->text().contains("Change Marker");
  })) << (undo ? undo->text().toStdString() : "no Undo item");
  undo->trigger();
  EXPECT_EQ(TickMarkDataOf(tick).style, 0);
  // Undo selects what it changed: a click on empty space takes the selection away.
  const QPoint empty = Pixel(window, {40, 300});
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, empty, window->view()->viewport()->mapToGlobal(empty), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->view()->viewport(), &click);
  }
  EXPECT_TRUE(WaitUntil([&] { return Patch(window, tickAt, 14) == strokes; })) << "the strokes again";

  // Saved and opened again: both draw as they did.
  const QImage markerPatch = Patch(window, kVertex, 30);
  QAction* saveAs = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (saveAs = MenuAction("&File", "Save &As")) && saveAs->isEnabled(); }));
  AnswerFileDialog(PathOf("again.vmr"));
  saveAs->trigger();
  ASSERT_TRUE(WaitUntil([&] { return window->appDocument()->pathName() == PathOf("again.vmr"); }))
      << "Save As asks for the name even when the document has a file";
  ASSERT_TRUE(QFileInfo::exists(PathOf("again.vmr")));
  ASSERT_TRUE(CloseThroughTheMenu());
  CChildFrame* again = OpenThroughTheMenu(PathOf("again.vmr"));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Patch(again, kVertex, 30) == markerPatch; })) << "the marker";
  EXPECT_TRUE(WaitUntil([&] { return Patch(again, tickAt, 14) == strokes; })) << "the tick mark";
}

}  // namespace marker_view_test
}  // namespace vmrtest
