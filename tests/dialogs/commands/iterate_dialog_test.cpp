// The Iterate dialog over a mapping with recording operations: the keys and their choices, the popups'
// grey and check states, the dialog growing to fit a table larger than its control, and the command's
// sketch current in every operation the dialog calls.
#include "dialogs/commands/iterate_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_frame.h"
#include "interact/commands/iterate_command.h"
#include "kinds/loci/iterations.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace iterate_dialog_test {

// Runs CIterateDlg on a bare IterationMapping with a table of operations that record their calls
// instead of iterating anything. The operations capture nothing, so they share state with the
// tests through these globals: the choices made, the number of changes, the table size to report,
// and optionally a log of calls with the current sketch. The fixture points the globals at its own
// members and clears them afterwards. One test swaps in the command's real layout, drawing and hit
// testing to examine the painted table.
QWidget* gMain = nullptr;
std::vector<int>* gChoices = nullptr;
int gChanged = 0;
int32_t gTableWidth = 100, gTableHeight = 50;
// Each operation called, with the sketch current in it.
std::vector<std::pair<std::string, Sketch*>>* gCalls = nullptr;

// Logging is off while gCalls is null, so a test notes only the calls made between setting and
// clearing it.
void Note(const char* op) {
  if (gCalls) gCalls->emplace_back(op, CurrentSketch());
}

// The entries are matched to the members of IterateDialogOps by position, so their order must
// follow that struct. The third one logs nothing and returns 0.
const IterateDialogOps kOps = {
    [](IterationMapping*, int choice) {
      Note("ApplyMenuChoice");
      gChoices->push_back(choice);
    },
    [](IterationMapping*) {
      Note("DialogChanged");
      ++gChanged;
    },
    [](IterationMapping*, GObj*) { return 0; },
    [](IterationMapping* m, DrawPort*, const IterationCellStyle&) {
      Note("LayoutMapRows");
      // A test sets the size the layout claims, which lets it pretend the table has outgrown its
      // control. The height is shared by two rows, so 50 gives 25 each.
      m->tableWidth = gTableWidth;
      m->tableHeight = gTableHeight;
      m->rowHeights.assign(2, int16_t(gTableHeight / 2));
    },
    [](IterationMapping*, DrawPort*, int, int, int, IterationCellPainter) { Note("DrawMapRow"); },
    [](IterationMapping*, int, int, int, int, int) {
      Note("HitMapRow");
      // Every point counts as a hit, wherever the pointer is.
      return 1;
    },
};

class IterateDialogTest : public ::testing::Test {
 protected:
  // The globals keep their values from one test to the next, so they are set again here. A depth
  // of 3 between 1 and 10 leaves room to go both up and down.
  IterateDialogTest() {
    gMain = &main_;
    gChoices = &choices_;
    gChanged = 0;
    gTableWidth = 100;
    gTableHeight = 50;
    mapping_.depth = 3;
    mapping_.minimumDepth = 1;
    mapping_.maximumDepth = 10;
  }
  // The pointers are cleared before the members they point at are destroyed, and the dialog's
  // remembered place is put back for the next test.
  ~IterateDialogTest() override {
    IterateDialogPlace() = place_;
    gCalls = nullptr;
    gChoices = nullptr;
    gMain = nullptr;
  }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  // The popup's items by text (no "&"), with their enabled and checked states.
  struct Item {
    bool enabled, checkable, checked;
  };
  // Matching only the start of the text lets an item carry more after its name. If none matches,
  // the failure is recorded and all three states come back false.
  static Item ItemOf(QMenu* menu, const QString& start) {
    for (QAction* a : menu->actions())
      if (QString(a->text()).remove('&').startsWith(start)) return {a->isEnabled(), a->isCheckable(), a->isChecked()};
    ADD_FAILURE() << start.toStdString();
    return {};
  }

  RecordingHost host_;
  QWidget main_;
  DialogFrameOpsInstaller frame_{Frame()};
  RememberedPlace place_ = IterateDialogPlace();
  std::vector<int> choices_;
  IterationMapping mapping_;
};

TEST_F(IterateDialogTest, KeysGiveTheirChoices) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    int choice;
  };
  // Plus and minus give 7 and 8 with or without the keypad. Control+A arrives as the character 1
  // and gives choice 0, while a plain letter or Return gives -1, which means no choice.
  const Case cases[] = {
      {Qt::Key_Backspace, {}, "", 17},
      {Qt::Key_Delete, {}, "", 17},
      {Qt::Key_Left, {}, "", 13},
      {Qt::Key_Up, {}, "", 11},
      {Qt::Key_Right, {}, "", 14},
      {Qt::Key_Down, {}, "", 12},
      {Qt::Key_Plus, Qt::KeypadModifier, "+", 7},
      {Qt::Key_Minus, Qt::KeypadModifier, "-", 8},
      {Qt::Key_Plus, Qt::ShiftModifier, "+", 7},
      {Qt::Key_Minus, {}, "-", 8},
      {Qt::Key_A, Qt::ControlModifier, "\x01", 0},
      {Qt::Key_A, {}, "a", -1},
      {Qt::Key_Return, {}, "\r", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IterateChoiceForKey(c.key, c.modifiers, QString::fromLatin1(c.text)), c.choice) << c.key;
  // A key pressed on a control of the dialog is the dialog's: the choice, then the change.
  CIterateDlg dialog(&mapping_, &kOps);
  // The key goes to the Cancel button, not to the dialog, to show that a focused control does not
  // keep it.
  QTest::keyClick(FindControl(&dialog, kIdCancel), Qt::Key_Plus);
  EXPECT_EQ(choices_, std::vector<int>{7});
  EXPECT_EQ(gChanged, 1);
}

TEST_F(IterateDialogTest, PopupsGreyWhatCannotBeDoneAndCheckTheChoicesInForce) {
  CIterateDlg dialog(&mapping_, &kOps);
  // The depth changes after the dialog is built, so the popup has to read the mapping when it is
  // made. At 10 of 10 only the way down stays open.
  mapping_.depth = mapping_.maximumDepth;
  std::unique_ptr<QMenu> display(dialog.BuildPopup(3300));
  EXPECT_FALSE(ItemOf(display.get(), "Increase Iterations").enabled) << "at the maximum";
  EXPECT_TRUE(ItemOf(display.get(), "Decrease Iterations").enabled);
  EXPECT_TRUE(ItemOf(display.get(), "Full Orbit").checked);
  EXPECT_FALSE(ItemOf(display.get(), "Final Iteration Only").checked);
  // This item is a heading within the menu, so it cannot be chosen.
  EXPECT_FALSE(ItemOf(display.get(), "-- Iterations --").enabled);

  // Only these two bits are set, so adding a map and tabulating are offered, while the other
  // structure items checked below are grey.
  mapping_.enabled = IterationDialogOption::kAddMap | IterationDialogOption::kTabulate;
  mapping_.options = kIterateTabulate | kIterateNonPointImagesOnly;
  std::unique_ptr<QMenu> structure(dialog.BuildPopup(3299));
  EXPECT_TRUE(ItemOf(structure.get(), "Add New Map").enabled);
  EXPECT_FALSE(ItemOf(structure.get(), "Remove This Map").enabled);
  EXPECT_FALSE(ItemOf(structure.get(), "All Object Images").enabled);
  EXPECT_TRUE(ItemOf(structure.get(), "Non-Point Images Only").checked);
  EXPECT_TRUE(ItemOf(structure.get(), "Tabulate Iterated Values").enabled);
  EXPECT_TRUE(ItemOf(structure.get(), "Tabulate Iterated Values").checked);
  // The options hold only the two bits set above, and this item is still checked.
  EXPECT_TRUE(ItemOf(structure.get(), "To Same Relative Location").checked);
}

TEST_F(IterateDialogTest, ATableLargerThanItsControlGrowsTheDialog) {
  CIterateDlg dialog(&mapping_, &kOps);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QWidget* table = FindControl(&dialog, IterateControl::kTable);
  // The table reported is 100 by 50, so the first call has nothing to do and says so by returning
  // false.
  EXPECT_FALSE(dialog.FitTable()) << "the table fits";
  const QSize before = dialog.size();
  // The table now exceeds its control by exactly 300 across and 200 down, which is the least the
  // dialog must grow.
  gTableWidth = table->width() + 300;
  gTableHeight = table->height() + 200;
  EXPECT_TRUE(dialog.FitTable());
  // Activating the layout gives the controls their new geometry at once, so the table's size can
  // be read without waiting for events.
  dialog.layout()->activate();
  EXPECT_GE(dialog.width(), before.width() + 300);
  EXPECT_GE(dialog.height(), before.height() + 200);
  EXPECT_GE(table->width(), gTableWidth);
  EXPECT_GE(table->height(), gTableHeight);
  EXPECT_FALSE(dialog.FitTable()) << "and now it fits";
}

// The command's own table over two empty image slots, the first the cursor's: the cursor's cell is raised on
// light red, the other on the button face; the pointer over an image slot shows the table cursor.
TEST_F(IterateDialogTest, TheCursorsCellIsRaisedOnLightRedAndImageSlotsShowTheTableCursor) {
  FixtureSketch command;
  const IterateDialogOps& engine = IterateDialogOperations();
  // Choices and changes still go to the recorders; only layout, drawing and hit testing are the
  // command's own.
  IterateDialogOps ops = kOps;
  ops.LayoutMapRows = engine.LayoutMapRows;
  ops.DrawMapRow = engine.DrawMapRow;
  ops.HitMapRow = engine.HitMapRow;
  // Two pre-images and one map give two image slots, and the zero handles leave them empty. The
  // maps entry must be as long as the list of pre-images.
  mapping_.preimageCount = 2;
  mapping_.preimages.assign(2, 0);
  mapping_.mapCount = 1;
  mapping_.maps.assign(1, std::vector<GObjHandle>(2, 0));
  CIterateDlg dialog(&mapping_, &ops);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QWidget* table = FindControl(&dialog, IterateControl::kTable);
  ASSERT_NE(table, nullptr);
  // One heading row and one row for each of the two pre-images.
  ASSERT_EQ(mapping_.rowHeights.size(), 3u);
  const QImage image = table->grab().toImage();
  const QColor red = ColorrefToQColor(kRaisedHighlightColour);
  ASSERT_EQ(red, QColor(255, 208, 208));
  // The map's column follows two others, each with a gap of 6 after it. With widths of 40 and 30,
  // for example, it would start at 40 + 6 + 30 + 6 = 82.
  const int mapLeft = mapping_.columnWidths[0] + 6 + mapping_.columnWidths[1] + 6;
  const int mapRight = mapLeft + mapping_.columnWidths[kIterationMapColumn];
  // Light red pixels in a row's image slot, and whether its border (the button text colour) is there.
  auto look = [&](int row, int* redPixels, int* borderPixels) {
    // A row starts below the heights of all the rows before it. The loops also stop at the
    // picture's edge, since the table may be larger than its control.
    int top = 0;
    for (int r = 0; r < row; ++r) top += mapping_.rowHeights[size_t(r)];
    *redPixels = *borderPixels = 0;
    const QColor border = QGuiApplication::palette().color(QPalette::ButtonText);
    for (int y = top; y < top + mapping_.rowHeights[size_t(row)] && y < image.height(); ++y)
      for (int x = mapLeft; x < mapRight && x < image.width(); ++x) {
        const QColor at = image.pixelColor(x, y);
        *redPixels += at == red;
        *borderPixels += at == border;
      }
  };
  int red1 = 0, border1 = 0, red2 = 0, border2 = 0;
  // Row 0 is the heading, so row 1 is the first image slot and row 2 the second.
  look(1, &red1, &border1);
  look(2, &red2, &border2);
  EXPECT_GT(red1, 20) << "the cursor's cell";
  EXPECT_EQ(red2, 0) << "another image slot";
  EXPECT_GT(border2, 4) << "raised too";

  // Two full rows and half of the third lead to the middle of the second image slot.
  const int row2Middle = mapping_.rowHeights[0] + mapping_.rowHeights[1] + mapping_.rowHeights[2] / 2;
  QTest::mouseMove(table, QPoint((mapLeft + mapRight) / 2, row2Middle));
  QTRY_COMPARE(table->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(table->cursor().shape(), ProgramCursorShape(kTableCellCursor));
  // The same row but near the left edge, in the first column, so only the column decides the
  // cursor's shape.
  QTest::mouseMove(table, QPoint(2, row2Middle));
  QTRY_COMPARE(table->cursor().shape(), Qt::ArrowCursor);  // over a pre-image
  dialog.reject();
}

// The program's loop runs while the dialog is open and leaves no sketch current between its events: the
// keys, the table's pointer, its drawing and OK still reach the command's operations in the command's sketch.
TEST_F(IterateDialogTest, TheCommandsOperationsRunInTheCommandsSketch) {
  FixtureSketch command;
  CIterateDlg dialog(&mapping_, &kOps);
  std::vector<std::pair<std::string, Sketch*>> calls;
  // Logging starts after the dialog is built, so calls made during construction are not judged.
  gCalls = &calls;
  // The dialog was built while the command's sketch was current. From here none is, so an
  // operation that sees the sketch got it from the dialog.
  CurrentSketchScope loop(nullptr);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QWidget* table = FindControl(&dialog, IterateControl::kTable);
  ASSERT_NE(table, nullptr);
  // repaint() draws at once, so the row drawing is logged before the next step.
  table->repaint();
  QTest::mouseMove(table, table->rect().center());
  QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, table->rect().center());
  QTest::keyClick(FindControl(&dialog, kIdCancel), Qt::Key_Plus);
  // Making the table too wide forces FitTable to measure it and grow the dialog.
  gTableWidth = table->width() + 50;
  EXPECT_TRUE(dialog.FitTable());
  dialog.accept();
  // The log is closed before its entries are read, so nothing can be added to the vector while the
  // loop walks it.
  gCalls = nullptr;

  std::vector<std::string> seen;
  for (const auto& [op, sketch] : calls) {
    // An operation may run many times: its name is kept once, but the sketch is checked for each
    // call.
    if (std::find(seen.begin(), seen.end(), op) == seen.end()) seen.push_back(op);
    EXPECT_EQ(sketch, command.sketch()) << op;
  }
  // Sorting makes the comparison independent of the order in which the operations first ran.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen,
            (std::vector<std::string>{"ApplyMenuChoice", "DialogChanged", "DrawMapRow", "HitMapRow", "LayoutMapRows"}));
  EXPECT_EQ(CurrentSketch(), nullptr) << "the loop's own state comes back after each call";
}

}  // namespace iterate_dialog_test
}  // namespace vmrtest
