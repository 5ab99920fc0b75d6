// Transform › Iterate… in the running program with the real dialog: P selected, the midpoint M of PQ
// clicked in the sketch while the dialog is open becomes P's image (the table names it and OK becomes
// possible); OK makes the iteration, which Edit › Undo takes back, Cancel leaves the sketch as it was. Ctrl+A in
// the dialog adds a map. The table shows the cursor's slot on light red and the table cursor over the slots.
// However the dialog closes, clicks in the sketch work as before.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/commands/iterate_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/commands/iterate_command.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace iterate_dialog_view_test {

constexpr QPoint kP{500, 300}, kQ{200, 300}, kEmpty{40, 40};

class IterateDialogViewTest : public ProgramTest {
 protected:
  ~IterateDialogViewTest() override { IterateDialogPlace() = place_; }

  int Count(uint32_t classIndex) const {
    int n = 0;
    for (GObj* o : Objects()) n += o->classIndex == classIndex ? 1 : 0;
    return n;
  }
  // P, Q, the segment PQ and its midpoint M, made with the tools and the Construct menu; then P alone
  // selected. M.
  GObj* MakeFigure() {
    ClickPaletteButton(kStraightObjectsButton);
    ClickSketch(kP);
    ClickSketch(kQ);
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    ClickSketch((kP + kQ) / 2 + QPoint(40, 0));
    EXPECT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
    GObj* m = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
      const std::vector<GObj*> made = Made(Method::kMidpoint);
      return (m = made.size() == 1 ? made.front() : nullptr) != nullptr;
    }));
    ClickSketch(kEmpty);
    ClickSketch(kP);
    return m;
  }
  // Runs steps on the Iterate dialog once it is open and watches the sketch.
  void WhenOpen(std::function<void(CIterateDlg*)> steps) {
    auto* timer = new QTimer(frame());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, clock, steps] {
      CIterateDlg* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CIterateDlg*>(w); d && d->isVisible() && SemiModalMode::WatchingWindow() == d)
          dialog = d;
      if (!dialog && clock->elapsed() < 10000) return;
      timer->stop();
      timer->deleteLater();
      if (!dialog) return;
      dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
      steps(dialog);
    });
    timer->start(10);
  }
  static void Click(QWidget* dialog, int id) {
    QWidget* control = FindControl(dialog, id);
    ASSERT_NE(control, nullptr) << id;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
  }
  // M clicked in the sketch: whether the dialog then names it as P's image and allows OK.
  bool AssignByClick(CIterateDlg* dialog, GObj* m, QPoint at) {
    MoveTo(at);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return WaitUntil([&] { return ImageOf(*dialog->mapping(), 0, 0) == m && FindControl(dialog, kIdOk)->isEnabled(); });
  }

  // Once the main window has the sketch's focus back, a click with the point tool makes a point; then the
  // arrow selects P alone again.
  bool ClickMakesAPoint(QPoint at) {
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frame() && view()->hasFocus(); }));
    const size_t before = Made(Method::kFree).size();
    ClickPaletteButton(kPointButton);
    ClickSketch(at);
    const bool made = WaitUntil([&] { return Made(Method::kFree).size() == before + 1; });
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    ClickSketch(kP);
    return made;
  }

  RememberedPlace place_ = IterateDialogPlace();
};

TEST_F(IterateDialogViewTest, AnImageClickedInTheSketchIsIteratedOnOk) {
  GObj* m = MakeFigure();
  ASSERT_NE(m, nullptr);
  const QPoint onM = (kP + kQ) / 2;
  bool assigned = false, okFirstDisabled = false;
  QString secondHeader;
  WhenOpen([&](CIterateDlg* dialog) {
    okFirstDisabled = !FindControl(dialog, kIdOk)->isEnabled();
    assigned = AssignByClick(dialog, m, onM);
    // Ctrl+A adds a second map, whose header carries its number; "Remove This Map" takes it away again.
    QTest::keyClick(dialog, Qt::Key_A, Qt::ControlModifier);
    if (WaitUntil([&] { return dialog->mapping()->mapCount == 2; })) {
      if (MfsNode* header = IterationCellTree(*dialog->mapping(), 0, kIterationMapColumn + 1)) {
        MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
        std::string text(size_t(WriteMfs(header, nullptr, &options)), '\0');
        WriteMfs(header, text.data(), &options);
        secondHeader = QString::fromStdString(text);
        FreeMfsNode(header);
      }
      dialog->ApplyChoice(1);
    }
    Click(dialog, kIdOk);
    // Whatever went wrong, the dialog does not stay open.
    if (dialog->isVisible()) Click(dialog, kIdCancel);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Iterate…"));
  EXPECT_TRUE(okFirstDisabled) << "OK waits for an image";
  EXPECT_TRUE(assigned) << "the click on M makes it P's image";
  EXPECT_EQ(secondHeader, "Map #2") << "Ctrl+A adds a map whose header carries its number";
  EXPECT_TRUE(WaitUntil([&] { return Count(ObjClass::kIterationRule) == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return Count(ObjClass::kIteratedImage) >= 1; }));
  // The preview the dialog's changes rebuilt was taken out of the sketch: Undo leaves the figure alone.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Objects().size() == 4; })) << Objects().size();
  EXPECT_EQ(Count(ObjClass::kIterationRule), 0);
  EXPECT_EQ(Count(ObjClass::kIteratedImage), 0);
  EXPECT_TRUE(ClickMakesAPoint({300, 450}));
}

// The image taken back by Undo in the main window while the dialog is open: the dialog ends as Cancel, no
// rule is made, and Redo gives the image back.
TEST_F(IterateDialogViewTest, AnImageUndoneUnderTheDialogEndsItAndMakesNoRule) {
  GObj* m = MakeFigure();
  ASSERT_NE(m, nullptr);
  const size_t before = Objects().size();
  bool assigned = false, undone = false, pressed = false;
  QObject scope;
  WhenOpen([&](CIterateDlg* dialog) {
    QPointer<QWidget> open = dialog;
    assigned = AssignByClick(dialog, m, (kP + kQ) / 2);
    // The pointer moves on to the main window's title bar, which makes it the active window.
    MoveTo(kEmpty);
    frame()->activateWindow();
    WaitUntil([&] { return QApplication::activeWindow() == frame(); });
    undone = ChooseOnceEnabled("Edit", "Undo");
    // A dialog still up after its image went is pressed OK, as the user would.
    pressed = WaitUntil([&] { return !open || !open->isVisible(); }) ? false : PressOkIfStillShown(&scope, open);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Iterate…"));
  ASSERT_TRUE(WaitUntil([&] { return undone && !SemiModalMode::WatchingWindow(); }));
  EXPECT_TRUE(assigned);
  EXPECT_FALSE(pressed) << "the dialog ended when its image left the page";
  EXPECT_EQ(Count(ObjClass::kIterationRule), 0) << "no rule is built on the undone image";
  EXPECT_EQ(Objects().size(), before - 1);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 1 && Objects().size() == before; }));
}

TEST_F(IterateDialogViewTest, CancelLeavesNoImages) {
  GObj* m = MakeFigure();
  ASSERT_NE(m, nullptr);
  const size_t before = Objects().size();
  bool assigned = false;
  WhenOpen([&](CIterateDlg* dialog) {
    assigned = AssignByClick(dialog, m, (kP + kQ) / 2);
    Click(dialog, kIdCancel);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Iterate…"));
  EXPECT_TRUE(assigned);
  EXPECT_TRUE(WaitUntil([&] { return Objects().size() == before; }));
  EXPECT_EQ(Count(ObjClass::kIterationRule), 0);
  EXPECT_EQ(Count(ObjClass::kIteratedImage), 0);
}

// The table of the open dialog: P's image slot, the cursor's, is raised on light red; the pointer over it shows
// the table cursor, and over P's own cell the arrow.
TEST_F(IterateDialogViewTest, TheCursorsSlotIsLightRedAndTheTableCursorShowsOverIt) {
  GObj* m = MakeFigure();
  ASSERT_NE(m, nullptr);
  int redPixels = 0;
  Qt::CursorShape overSlot = Qt::BlankCursor, overPreimage = Qt::BlankCursor;
  WhenOpen([&](CIterateDlg* dialog) {
    QWidget* table = FindControl(dialog, IterateControl::kTable);
    const IterationMapping& mapping = *dialog->mapping();
    const QColor red = ColorrefToQColor(kRaisedHighlightColour);
    // The slot's column and P's row, once the table is laid out.
    QRect slot;
    WaitUntil([&] {
      if (mapping.rowHeights.size() != 2 || mapping.columnWidths.size() != kIterationCellsPerRow) return false;
      const int left = mapping.columnWidths[0] + 6 + mapping.columnWidths[1] + 6;
      slot = QRect(left, mapping.rowHeights[0], mapping.columnWidths[kIterationMapColumn], mapping.rowHeights[1]);
      const QImage image = table->grab().toImage();
      redPixels = 0;
      for (int y = slot.top(); y <= slot.bottom(); ++y)
        for (int x = slot.left(); x <= slot.right(); ++x) redPixels += image.pixelColor(x, y) == red;
      return redPixels > 0;
    });
    QTest::mouseMove(table, slot.center());
    WaitUntil([&] { return table->cursor().shape() == ProgramCursorShape(kTableCellCursor); }, 3000);
    overSlot = table->cursor().shape();
    QTest::mouseMove(table, QPoint(2, slot.center().y()));
    WaitUntil([&] { return table->cursor().shape() == Qt::ArrowCursor; }, 3000);
    overPreimage = table->cursor().shape();
    Click(dialog, kIdCancel);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Iterate…"));
  EXPECT_GT(redPixels, 20) << "the cursor's image slot";
  EXPECT_EQ(overSlot, Qt::CrossCursor);
  EXPECT_EQ(overPreimage, Qt::ArrowCursor);
  EXPECT_TRUE(WaitUntil([&] { return Count(ObjClass::kIterationRule) + Count(ObjClass::kIteratedImage) == 0; }));
}

// Cancel, Escape and the window's close box each end the dialog without images, and the sketch's clicks are
// the tools' again.
TEST_F(IterateDialogViewTest, HoweverTheDialogClosesTheSketchTakesClicksAgain) {
  GObj* m = MakeFigure();
  ASSERT_NE(m, nullptr);
  const std::vector<std::pair<const char*, std::function<void(CIterateDlg*)>>> ways = {
      {"Cancel", [](CIterateDlg* dialog) { Click(dialog, kIdCancel); }},
      {"Escape", [](CIterateDlg* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
      {"close box", [](CIterateDlg* dialog) { dialog->close(); }},
  };
  int row = 0;
  for (const auto& [way, close] : ways) {
    bool assigned = false, closed = false;
    WhenOpen([&, close = close](CIterateDlg* dialog) {
      assigned = AssignByClick(dialog, m, (kP + kQ) / 2);
      close(dialog);
      closed = WaitUntil([&] { return !dialog->isVisible(); }, 2000);
      if (!closed) Click(dialog, kIdCancel);
    });
    ASSERT_TRUE(ChooseOnceEnabled("Transform", "Iterate…")) << way;
    EXPECT_TRUE(assigned) << way;
    EXPECT_TRUE(closed) << way;
    EXPECT_TRUE(WaitUntil([&] { return Count(ObjClass::kIterationRule) + Count(ObjClass::kIteratedImage) == 0; }))
        << way;
    EXPECT_EQ(SemiModalMode::WatchingWindow(), nullptr) << way;
    EXPECT_TRUE(ClickMakesAPoint({200 + 120 * row++, 450})) << way;
  }
}

}  // namespace iterate_dialog_view_test
}  // namespace vmrtest
