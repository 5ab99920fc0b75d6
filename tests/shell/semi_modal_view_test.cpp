// Semi-modal dialogs and sheets over the running program: while one is open the user points at objects of
// the front sketch for it (the cursor and the highlight follow the pointer, a click hands the object's value
// to the dialog), and the program's other windows are out of reach: a press there beeps and does nothing.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_sheet.h"
#include "dialogs/vmr_dialog.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/drop_targets.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace semi_modal_view_test {

// Where the points are and where the sketch is empty (view pixels).
constexpr QPoint kA{120, 120}, kB{300, 200}, kEmpty{220, 60};

// What the dialogs, their values and the session's callbacks saw, in order.
struct Record {
  std::vector<std::string> log;
  std::vector<DialogApplyCallback> delivered;
  std::vector<GObj*> dropped;
  int emptyDrops = 0;
};

int AnswerChanged(void* data) {
  static_cast<Record*>(data)->log.push_back("changed value");
  return 1;
}
int AnswerUnchanged(void* data) {
  static_cast<Record*>(data)->log.push_back("unchanged value");
  return 0;
}

// The session of an engine command that takes points: a point's value answers that it changed the data;
// a click on empty space gives a value that changes nothing.
int AcceptPoints(GObj* object, int32_t, void*) { return object->classIndex == ObjClass::kPoint ? 1 : 0; }
int DropPoint(GObj* target, GObj*, int32_t, void* context, void* out) {
  static_cast<Record*>(context)->dropped.push_back(target);
  *static_cast<DialogApplyCallback*>(out) = AnswerChanged;
  return 1;
}
int DropOnEmpty(GObj*, GObj*, int32_t, void* context, void* out) {
  ++static_cast<Record*>(context)->emptyDrops;
  *static_cast<DialogApplyCallback*>(out) = AnswerUnchanged;
  return 1;
}

constexpr int kPickLayout = 9501;

class PickDialog : public CVMRDialog {
 public:
  explicit PickDialog(Record* record, QWidget* parent = nullptr)
      : CVMRDialog(nullptr, kPickLayout, record, true, parent), record_(record), combo_(new QComboBox(this)) {
    combo_->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(combo_);
    layout->addSpacing(80);
    resize(240, 140);
  }
  void DeliverSketchClick(DialogApplyCallback value) override {
    record_->delivered.push_back(value);
    record_->log.push_back(cancelling() ? "deliver (cancelling)" : "deliver");
    CVMRDialog::DeliverSketchClick(value);
  }
  QComboBox* combo() const { return combo_; }

 protected:
  bool UpdateData(bool save) override {
    record_->log.push_back(save ? "save" : "load");
    return true;
  }

 private:
  Record* record_;
  QComboBox* combo_;
};

class PickSheet : public CVMRPropSheet {
 public:
  explicit PickSheet(Record* record)
      : CVMRPropSheet(QStringLiteral("Pick"), nullptr, 0, true, record, nullptr), record_(record) {
    AddPage(new VMRPropPage(9502, 0, nullptr, nullptr, nullptr, 1, 0), QStringLiteral("Page"));
  }
  void RebuildPages(bool tearDown) override { record_->log.push_back(tearDown ? "tear down" : "build"); }

 private:
  Record* record_;
};

class SemiModalViewTest : public ProgramTest {
 protected:
  SemiModalViewTest() {
    if (!shell()) return;
    if (!ChooseTool(ToolType::kPoint)) return;
    ClickSketch(kA);
    ClickSketch(kB);
    ClickPaletteButton(kArrowButton);
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kPoint) points_.push_back(o);
  }
  ~SemiModalViewTest() override {
    SharedDialogPlace() = dialogPlace_;
    SharedSheetPlace() = sheetPlace_;
    if (!page()) return;
    CurrentSketchScope current(page());
    CancelDropTargetSession();
    SetHotObject(nullptr);
  }

  // The engine command's part: the session begins before its dialog opens.
  void BeginSession(bool withEmptyDrop) {
    CurrentSketchScope current(page());
    BeginDropTargetSession(AcceptPoints, DropPoint, nullptr, withEmptyDrop ? DropOnEmpty : nullptr, &record_);
  }
  GObj* Target() const {
    CurrentSketchScope current(page());
    return DropTarget();
  }
  int Beeps() const { return shell()->host().beeps(); }

  // Whether the window is shown, the active one, and watches the pointer.
  static bool Holds(QWidget* window) {
    return window->isVisible() && QApplication::activeWindow() == window && SemiModalMode::WatchingWindow() == window;
  }
  // Opens the dialog or sheet through its modal road and runs the steps once it watches the pointer; the
  // dialog is closed afterwards. Answers what it ended with.
  template <typename Window>
  static int RunOpen(Window& window, const std::function<void()>& steps) {
    QTimer::singleShot(0, &window, [&window, &steps] {
      // The window stands clear of the points, wherever its class opened last.
      QWidget* main = window.parentWidget()->window();
      window.move(main->geometry().bottomRight() - QPoint(window.width() + 40, window.height() + 40));
      const bool watching = WaitUntil([&] { return Holds(&window); });
      EXPECT_TRUE(watching) << "the open dialog watches the pointer";
      if (watching) steps();
      window.done(kIdOk);
    });
    return window.DoModal();
  }

  // The places the dialogs and sheets remember are put back afterwards.
  RememberedPlace dialogPlace_ = SharedDialogPlace();
  RememberedPlace sheetPlace_ = SharedSheetPlace();
  Record record_;
  std::vector<GObj*> points_;
};

TEST_F(SemiModalViewTest, PointingAtAnObjectHighlightsItAndAClickDeliversItsValue) {
  ASSERT_EQ(points_.size(), 2u);
  BeginSession(true);
  PickDialog dialog(&record_);
  RunOpen(dialog, [&] {
    EXPECT_EQ(frame()->openDialog(), &dialog);
    EXPECT_TRUE(frame()->openDialogRunsModally());
    MoveTo(kA);
    EXPECT_TRUE(WaitUntil([&] { return Target() == points_[0]; }));
    EXPECT_EQ(viewport()->cursor().shape(), ProgramCursorShape(kSketchClickTargetCursor));
    EXPECT_TRUE(points_[0]->hotFlags & kHotFlagHot) << "the target is highlighted";
    MoveTo(kEmpty);
    EXPECT_TRUE(WaitUntil([&] { return Target() == nullptr; }));
    EXPECT_EQ(viewport()->cursor().shape(), ProgramCursorShape(kSketchClickNoTargetCursor));

    // A press on A: the drop's value is delivered once, and the dialog loads again since it changed.
    MoveTo(kA);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kA);
    EXPECT_TRUE(WaitUntil([&] { return !record_.delivered.empty(); }));
    EXPECT_EQ(record_.dropped, std::vector<GObj*>{points_[0]});
    EXPECT_EQ(record_.delivered, std::vector<DialogApplyCallback>{AnswerChanged});
    EXPECT_EQ(record_.log, (std::vector<std::string>{"deliver (cancelling)", "save", "changed value", "load"}));
    EXPECT_FALSE(dialog.cancelling());

    // A press on empty space: the empty-space callback gives the value; it changed nothing, so no load.
    record_.log.clear();
    MoveTo(kEmpty);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kEmpty);
    EXPECT_TRUE(WaitUntil([&] { return record_.delivered.size() == 2; }));
    EXPECT_EQ(record_.emptyDrops, 1);
    EXPECT_EQ(record_.log, (std::vector<std::string>{"deliver (cancelling)", "save", "unchanged value"}));
  });
  EXPECT_EQ(frame()->openDialog(), nullptr) << "the closed dialog hands the open dialog back";
  EXPECT_FALSE(frame()->openDialogRunsModally());
  EXPECT_EQ(SemiModalMode::WatchingWindow(), nullptr);
  EXPECT_TRUE(frame()->isEnabled());
}

TEST_F(SemiModalViewTest, APressOnEmptySpaceWithoutAnEmptySpaceCallbackBeepsAndDeliversNothing) {
  ASSERT_EQ(points_.size(), 2u);
  BeginSession(false);
  PickDialog dialog(&record_);
  RunOpen(dialog, [&] {
    const int beeps = Beeps();
    MoveTo(kEmpty);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kEmpty);
    EXPECT_TRUE(WaitUntil([&] { return Beeps() == beeps + 1; }));
    // A left press on the dialog's own background beeps as well.
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(dialog.width() / 2, dialog.height() - 10));
    EXPECT_TRUE(WaitUntil([&] { return Beeps() == beeps + 2; }));
  });
  EXPECT_TRUE(record_.delivered.empty());
  EXPECT_TRUE(record_.log.empty());
}

TEST_F(SemiModalViewTest, ThePaletteAndTheMenuBarAreOutOfReachWhileAnOpenComboListTakesItsClosingClick) {
  ASSERT_EQ(points_.size(), 2u);
  BeginSession(true);
  PickDialog dialog(&record_);
  RunOpen(dialog, [&] {
    const int beeps = Beeps();
    const int32_t tool = CurrentToolType();
    QToolButton* pointButton = frame()->toolPalette()->buttonWidget(kPointButton);
    ASSERT_NE(pointButton, nullptr);
    QTest::mouseClick(pointButton, Qt::LeftButton, Qt::NoModifier, pointButton->rect().center());
    EXPECT_TRUE(WaitUntil([&] { return Beeps() == beeps + 1; }));
    EXPECT_EQ(CurrentToolType(), tool) << "no tool was chosen";

    QMenuBar* bar = frame()->menuBar();
    QAction* first = bar->actions().value(0);
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(first).center());
    EXPECT_TRUE(WaitUntil([&] { return Beeps() == beeps + 2; }));
    Pause(50);
    EXPECT_FALSE(first->menu() && first->menu()->isVisible()) << "no menu opened";

    // The dialog's own combo box opens its list; a press outside closes it and beeps not.
    QTest::mouseClick(dialog.combo(), Qt::LeftButton, Qt::NoModifier, dialog.combo()->rect().center());
    ASSERT_TRUE(WaitUntil([&] { return dialog.combo()->view()->isVisible(); }));
    EXPECT_TRUE(CVMRDialog::ComboDropped());
    // The press comes from the window system, which hands it to the open list.
    const QPoint outside = frame()->mapFromGlobal(viewport()->mapToGlobal(kA));
    QTest::mouseClick(frame()->windowHandle(), Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_TRUE(WaitUntil([&] { return !dialog.combo()->view()->isVisible(); }));
    EXPECT_TRUE(WaitUntil([&] { return !CVMRDialog::ComboDropped(); }));
    Pause(100);
    EXPECT_EQ(Beeps(), beeps + 2);
    EXPECT_TRUE(record_.delivered.empty()) << "the closing click is the list's";
    EXPECT_EQ(SemiModalMode::WatchingWindow(), &dialog) << "the dialog stays the active window";
  });
}

TEST_F(SemiModalViewTest, ASheetTearsItsPagesDownForTheClickAndBuildsThemAgainWhenTheValueChangedTheData) {
  ASSERT_EQ(points_.size(), 2u);
  BeginSession(true);
  PickSheet sheet(&record_);
  RunOpen(sheet, [&] {
    EXPECT_EQ(frame()->openDialog(), &sheet);
    MoveTo(kB);
    EXPECT_TRUE(WaitUntil([&] { return Target() == points_[1]; }));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kB);
    EXPECT_TRUE(WaitUntil([&] { return record_.log.size() >= 3; }));
  });
  EXPECT_EQ(record_.dropped, std::vector<GObj*>{points_[1]});
  EXPECT_EQ(record_.log, (std::vector<std::string>{"tear down", "changed value", "build"}));
}

TEST_F(SemiModalViewTest, ADialogWithItsPickModeOffSwallowsTheClickAndDeliversNothing) {
  ASSERT_EQ(points_.size(), 2u);
  BeginSession(true);
  PickDialog dialog(&record_);
  dialog.SetPickMode(false);
  RunOpen(dialog, [&] {
    const int beeps = Beeps();
    const size_t objects = Objects().size();
    MoveTo(kA);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kA);
    Pause(100);
    EXPECT_EQ(Target(), nullptr);
    EXPECT_EQ(Beeps(), beeps);
    EXPECT_EQ(Objects().size(), objects) << "the click reached no tool either";
  });
  EXPECT_TRUE(record_.dropped.empty());
  EXPECT_TRUE(record_.delivered.empty());
}

TEST_F(SemiModalViewTest, ClosingASecondDialogMakesTheFirstTheOpenDialogAgainAndItsClicksReachIt) {
  ASSERT_EQ(points_.size(), 2u);
  BeginSession(true);
  Record firstRecord, secondRecord;
  PickDialog first(&firstRecord);
  RunOpen(first, [&] {
    {
      PickDialog second(&secondRecord, &first);
      RunOpen(second, [&] {
        EXPECT_EQ(frame()->openDialog(), &second);
        EXPECT_EQ(second.nextDialog(), &first);
        MoveTo(kA);
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kA);
        EXPECT_TRUE(WaitUntil([&] { return secondRecord.delivered.size() == 1; }));
      });
    }
    EXPECT_EQ(frame()->openDialog(), &first);
    ASSERT_TRUE(WaitUntil([&] { return Holds(&first); }));
    MoveTo(kB);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kB);
    EXPECT_TRUE(WaitUntil([&] { return firstRecord.delivered.size() == 1; }));
  });
  EXPECT_EQ(secondRecord.delivered.size(), 1u);
  EXPECT_EQ(record_.dropped, (std::vector<GObj*>{points_[0], points_[1]}));
  EXPECT_EQ(frame()->openDialog(), nullptr);
}

}  // namespace semi_modal_view_test
}  // namespace vmrtest
