// An iteration in the running program: a document holding P, Q, the midpoint M of PQ and the rule P -> M at
// depth 3 is opened with File > Open and shows M's images; Increase Iterations from an image's context menu
// adds the next one, and "-" typed with the image selected takes it away again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>

#include "kinds/iterations.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app_document.h"
#include "shell/app_shell.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "shell/sketch_view.h"
#include "storage/document_file.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace {

using vmrtest::ShellTest;

constexpr double kPX = 600, kPY = 300, kQX = 100, kQY = 300;

template <typename Done>
bool WaitUntil(Done done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Acts once on the modal widget or popup menu the test waits for, when it is up.
void WhenUp(QObject* context, std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, context, [timer, find, act] {
    QWidget* widget = find();
    if (!widget || !widget->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(widget);
  });
  timer->start(10);
}

QWidget* PopupMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
QWidget* FileDialog() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }

QString Plain(QString text) { return text.remove('&').section('\t', 0, 0).trimmed(); }

void Choose(QMenu* menu, const QString& text) {
  QAction* found = nullptr;
  for (QAction* action : menu->actions())
    if (!found && Plain(action->text()).startsWith(text)) found = action;
  ASSERT_NE(found, nullptr) << text.toStdString();
  ASSERT_TRUE(found->isEnabled()) << text.toStdString();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(found).center());
}

void WriteMidpointIteration(const std::string& path) {
  SketchDocument* document = nullptr;
  ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
  Sketch* page = nullptr;
  ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
  {
    CurrentSketchScope scope(page);
    const vmrtest::MidpointIteration made = vmrtest::MakeMidpointIteration({kPX, kPY}, {kQX, kQY}, 3);
    ASSERT_NE(made.image, nullptr);
    ASSERT_TRUE(made.image->defined);
  }
  EXPECT_LT(SaveDocumentFile(std::u16string(path.begin(), path.end()), document, 2), kResultFirstFailure);
  DestroySketchDocument(document);
}

class IterationViewTest : public ShellTest {
 protected:
  ~IterationViewTest() override {
    if (started_) shell_.ExitInstance();
  }

  void OpenMenu(const QString& title, std::function<void(QMenu*)> act) {
    QMenuBar* bar = shell_.mainWindow()->menuBar();
    QAction* top = nullptr;
    for (QAction* action : bar->actions())
      if (Plain(action->text()) == title) top = action;
    ASSERT_NE(top, nullptr) << title.toStdString();
    WhenUp(&shell_, PopupMenu, [act](QWidget* menu) { act(static_cast<QMenu*>(menu)); });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
  }

  // The window pixel of the k-th point of M's orbit, Q + (P - Q) / 2^k.
  QPoint Orbit(int k) const {
    const double scale = std::ldexp(1.0, -k);
    return view_->SketchPointToClient(
        {ToSketchCoord(kQX + (kPX - kQX) * scale), ToSketchCoord(kQY + (kPY - kQY) * scale)});
  }
  // Whether the view shows something other than the white page within a pixel of the point.
  bool ShowsDotAt(QPoint at) const {
    const QImage shown = view_->viewport()->grab().toImage();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QPoint p = at + QPoint(dx, dy);
        if (shown.rect().contains(p) && shown.pixelColor(p).lightness() < 200) return true;
      }
    return false;
  }
  int32_t Depth() const { return static_cast<int32_t>(IterationRuleOf(rule_).depth); }

  AppShell shell_;
  bool started_ = false;
  CVMRView* view_ = nullptr;
  GObj* rule_ = nullptr;
  GObj* image_ = nullptr;
};

TEST_F(IterationViewTest, AnOpenedIterationShowsItsImagesAndGoesDeeperAndBack) {
  ASSERT_TRUE(shell_.InitInstance({}));
  started_ = true;
  CMainFrame* frame = shell_.mainWindow();
  frame->resize(1100, 900);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  const std::string path = home_.PathOf("orbit.vmr");
  WriteMidpointIteration(path);

  WhenUp(&shell_, FileDialog, [path](QWidget* dialog) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
  });
  OpenMenu("File", [](QMenu* menu) { Choose(menu, "Open"); });
  CChildFrame* window = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (CChildFrame* child : frame->children())
      if (child->appDocument() && child->appDocument()->pathName() == QString::fromStdString(path)) window = child;
    return window != nullptr;
  }));
  window->showMaximized();
  view_ = window->view();
  Sketch* page = window->appDocument()->frontPage();
  ASSERT_NE(page, nullptr);
  for (GObj* o = page->firstObject; o; o = o->next) {
    if (o->classIndex == ObjClass::kIterationRule) rule_ = o;
    if (o->classIndex == ObjClass::kIteratedImage) image_ = o;
  }
  ASSERT_NE(rule_, nullptr);
  ASSERT_NE(image_, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  ASSERT_TRUE(WaitUntil([&] { return view_->ready() && view_->viewport()->width() > 650; }));
  EXPECT_EQ(Depth(), 3);

  // The images of M stand at k = 2, 3, 4; nothing stands at k = 5 yet.
  for (int k = 2; k <= 4; ++k) EXPECT_TRUE(WaitUntil([&] { return ShowsDotAt(Orbit(k)); })) << k;
  EXPECT_FALSE(ShowsDotAt(Orbit(5)));

  // Increase Iterations from an image's context menu.
  WhenUp(&shell_, PopupMenu, [](QWidget* menu) { Choose(static_cast<QMenu*>(menu), "Increase Iterations"); });
  QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, Orbit(3));
  EXPECT_TRUE(WaitUntil([&] { return Depth() == 4; }));
  EXPECT_TRUE(WaitUntil([&] { return ShowsDotAt(Orbit(5)); }));

  // "-" typed with the image selected.
  {
    CurrentSketchScope scope(page);
    if (image_->nextSelected == kGObjUnlinked) {
      QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, Orbit(2));
      ASSERT_TRUE(WaitUntil([&] { return image_->nextSelected != kGObjUnlinked; }));
    }
  }
  QTest::keyClick(view_, '-');
  EXPECT_TRUE(WaitUntil([&] { return Depth() == 3; }));
  EXPECT_TRUE(WaitUntil([&] { return !ShowsDotAt(Orbit(5)); }));
  EXPECT_TRUE(ShowsDotAt(Orbit(4)));
}

}  // namespace
