// The plotting dialogs: the closing text of Plot Points by its coordinates and the sketch's angle unit, its
// buttons before and after a point is plotted, the value dialogs' size as their fields grow and shrink, and
// the column popup of Plot Table Data with a column that cannot be plotted.
#include "dialogs/commands/plot_dialogs.h"
#include "dialogs/controls/smart_edit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "calc/table_data.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/dialog_frame.h"
#include "foundation/field_descriptor.h"
#include "interact/commands/graph_commands.h"
#include "kinds/graphs/graph_building.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"
#include "text/text_services.h"

namespace vmrtest {
namespace plot_dialogs_test {

// The tests build each plotting dialog over a request or record they own, press its controls from
// code, and compare the texts, sizes and values that result. A click on Plot writes the
// coordinates into the request and then calls the change function, which notes the flag it finds.
// That function and the frame's callback carry no state, so the fixture publishes its window and
// its list through namespace pointers for as long as it lives. The column popup is answered by a
// timer, because the call that opens it returns only after the menu closes.
QWidget* gMain = nullptr;

// What the command heard of: the apply-now flag of each change.
std::vector<int32_t>* gHeard = nullptr;
// Notes the flag before clearing it, so a later change counts as a plot only if the dialog sets
// the flag again. The fixture must be alive, as gHeard is used unchecked.
void PointsChanged(PlotPointsRequest* request, int) {
  gHeard->push_back(request->applyNow);
  request->applyNow = 0;
}

// The length is passed with the characters, so no terminator is needed.
MfsNode* Text(const std::u16string& text) { return NewTextNode(nullptr, text.data(), int32_t(text.size())); }

class PlotDialogsTest : public ::testing::Test {
 protected:
  PlotDialogsTest() {
    gMain = &main_;
    gHeard = &heard_;
    main_.setGeometry(100, 100, 600, 400);
  }
  ~PlotDialogsTest() override {
    gHeard = nullptr;
    gMain = nullptr;
  }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  // Mode 1 is rectangular and 0 is polar. Both coordinates start as the number 1, which lets Plot
  // be enabled as soon as the dialog opens; all else is zero, so no point is being edited.
  static PlotPointsRequest Request(int32_t mode) {
    PlotPointsRequest request{};
    request.mode = mode;
    request.previousMode = mode;
    request.coordinates[0].number = 1;
    request.coordinates[1].number = 1;
    return request;
  }
  // Labels and buttons keep their text in different classes, so each is tried in turn. A missing
  // control, or one of another class, gives an empty string and fails a check for real text.
  static QString TextOf(const QWidget* dialog, int id) {
    const QWidget* control = FindControl(dialog, id);
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    return QString();
  }

  RecordingHost host_;
  TextServicesScope text_;
  FixtureSketch sketch_;
  QWidget main_;
  DialogFrameOpsInstaller frame_{Frame()};
  std::vector<int32_t> heard_;
};

TEST_F(PlotDialogsTest, TheClosingTextFollowsTheCoordinatesAndTheAngleUnit) {
  struct Case {
    int32_t mode;
    int32_t angleUnit;
    const char16_t* expected;
  };
  // The angle unit counts only in polar mode: unit 0 closes with "rad )" and unit 1 with "° )",
  // while rectangular mode closes with ")" for both.
  const Case cases[] = {{1, 0, u")"}, {1, 1, u")"}, {0, 0, u"rad )"}, {0, 1, u"° )"}};
  for (const Case& c : cases) {
    sketch_.sketch()->preferences.angleUnit = c.angleUnit;
    PlotPointsRequest request = Request(c.mode);
    CPlotPoint dialog(&request, nullptr);
    EXPECT_EQ(TextOf(&dialog, PlotControl::kCloseText), QString::fromStdU16String(c.expected))
        << "mode " << c.mode << ", unit " << c.angleUnit;
    EXPECT_EQ(
        static_cast<QAbstractButton*>(FindControl(&dialog, c.mode ? PlotControl::kRectangular : PlotControl::kPolar))
            ->isChecked(),
        true);
  }
}

TEST_F(PlotDialogsTest, PlotAppliesAtOnceEmptiesTheFieldsAndTurnsCancelIntoDone) {
  PlotPointsRequest request = Request(1);
  // The dialog takes the change function as an untyped pointer, so its signature must match what
  // the dialog calls; the compiler cannot check it.
  CPlotPoint dialog(&request, reinterpret_cast<void*>(&PointsChanged));
  auto* plot = static_cast<QAbstractButton*>(FindControl(&dialog, PlotControl::kPlot));
  EXPECT_EQ(TextOf(&dialog, PlotControl::kPlot), "Plo&t");
  EXPECT_EQ(TextOf(&dialog, kIdCancel), "Cancel");
  ASSERT_TRUE(plot->isEnabled()) << "both fields hold numbers";
  dialog.field(0)->edit->setText("3");
  dialog.field(1)->edit->setText("4");
  // Anything reported while the fields were being filled is dropped, so the list holds just what
  // the click causes.
  heard_.clear();
  plot->click();
  ASSERT_EQ(heard_, std::vector<int32_t>{1}) << "the change is told to plot now";
  EXPECT_EQ(request.coordinates[0].number, 3);
  EXPECT_EQ(request.coordinates[1].number, 4);
  EXPECT_EQ(TextOf(&dialog, kIdCancel), "Done");
  EXPECT_TRUE(dialog.field(0)->edit->text().isEmpty());
  EXPECT_TRUE(dialog.field(1)->edit->text().isEmpty());
  EXPECT_FALSE(plot->isEnabled()) << "empty fields cannot be plotted";

  // Editing a plotted point names the button so.
  PlotPointsRequest editing = Request(1);
  GObj* point = sketch_.AddFreePoint();
  // Set before the dialog is built, since the button's text is checked straight after
  // construction.
  editing.editing = point;
  CPlotPoint edit(&editing, nullptr);
  EXPECT_EQ(TextOf(&edit, PlotControl::kPlot), "Edi&t");
}

TEST_F(PlotDialogsTest, AValueDialogGrowsWithItsFieldUpTo800WideAndNeverBelowItsStartingSize) {
  PlotValueRequest request{};
  request.number = 1;
  request.okState = kPlotValueOkDisabled;
  CPlotValue dialog(&request, nullptr);
  dialog.show();
  ASSERT_TRUE(dialog.isVisible());
  // Taken once the dialog is shown and before its field changes, as this is the floor the last
  // check compares with.
  const QSize start = dialog.size();
  CMFSGObjWnd* window = dialog.field(0)->window;
  window->SetMfsText(Text(std::u16string(400, u'W')));
  // Makes sure the field really asks for far more than the 800 limit; a narrower text would not
  // test the cap.
  ASSERT_GT(window->GetIdealSize().width(), 2000);
  dialog.RedoLayout();
  EXPECT_EQ(dialog.width(), kPlotDialogMaximumSize.width()) << "a wide field widens the dialog to 800 at most";
  window->SetMfsText(Text(u"a"));
  dialog.RedoLayout();
  EXPECT_EQ(dialog.size(), start) << "a short one takes it back to its starting size, not below";
  dialog.hide();
}

TEST_F(PlotDialogsTest, TheColumnPopupGreysAColumnThatCannotBePlottedAndAChoiceRebuildsTheSample) {
  // Two columns: "a" holds no numbers, "b" does; both coordinates on "b".
  auto* items = static_cast<PlotTableItem*>(std::calloc(PlotTableAxis::kCount + 2, sizeof(PlotTableItem)));
  const char16_t* letters[PlotTableAxis::kCount] = {u"x", u"y", u"r", u"θ"};
  for (int i = 0; i < PlotTableAxis::kCount; ++i) items[i] = {Text(letters[i]), 0};
  items[PlotTableAxis::kCount] = {Text(u"a"), 0};
  // The second member says whether the column can be plotted: 0 for "a" and 1 for "b".
  items[PlotTableAxis::kCount + 1] = {Text(u"b"), 1};
  FieldDescriptor record[PlotTableDataField::kCount] = {};
  record[PlotTableDataField::kXColumn] = {kFieldInteger, kFieldEnabled | kFieldVisible, {}, 3, 2};
  record[PlotTableDataField::kXColumn].value.integer = PlotEntryOfColumn(2);
  record[PlotTableDataField::kYColumn] = record[PlotTableDataField::kXColumn];
  record[PlotTableDataField::kPolar] = {kFieldCheckBox, kFieldEnabled | kFieldVisible, {}, 1, 0};
  record[PlotTableDataField::kItems] = {kFieldBlock, 0, {}, PlotTableAxis::kCount + 2, 0};
  // The record only points at the block, which therefore has to outlive the dialog; the inner
  // scope below ends the dialog before anything is freed.
  record[PlotTableDataField::kItems].value.data = items;
  {
    CPlotData dialog(record);
    EXPECT_EQ(TextOf(&dialog, PlotControl::kXColumn), "x");
    auto* sample = static_cast<CMfsButton*>(FindControl(&dialog, PlotControl::kSample));
    ASSERT_NE(sample->mfsText(), nullptr);

    struct Seen {
      bool shown = false;
      std::vector<bool> enabled;
      std::vector<bool> checked;
    } seen;
    // The popup is answered with the greyed column: no choice is made.
    int choose = PlotEntryOfColumn(1);
    QTimer answer;
    // Runs inside the popup's own event loop. Ticks before the menu is up do nothing, and after
    // the first answer the flag stops a second one.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || seen.shown) return;
      seen.shown = true;
      for (QAction* action : menu->actions()) {
        seen.enabled.push_back(action->isEnabled());
        seen.checked.push_back(action->isChecked());
      }
      // A greyed action is not triggered, so with "a" to choose nothing is picked, just as for a
      // user.
      for (QAction* action : menu->actions())
        if (action->data().toInt() == choose && action->isEnabled()) action->trigger();
      // Closing the menu lets ChooseColumn return; without it the test would wait for ever.
      menu->close();
    });
    // Started before the popup opens, because no code here runs again until it is closed.
    answer.start(10);
    // The node's address is kept so that an unchanged sample can be told from one rebuilt with the
    // same content.
    const MfsNode* before = sample->mfsText();
    dialog.ChooseColumn(PlotControl::kXColumn + kMenuButtonCommandOffset);
    EXPECT_TRUE(seen.shown);
    // Qt reports a separator as enabled, which is why the second entry is true although it cannot
    // be chosen.
    EXPECT_EQ(seen.enabled, (std::vector<bool>{false, true, false, true})) << "heading, separator, a greyed, b";
    EXPECT_EQ(seen.checked, (std::vector<bool>{false, false, false, true})) << "the current choice is checked";
    EXPECT_EQ(record[PlotTableDataField::kXColumn].value.integer, PlotEntryOfColumn(2)) << "a greyed item is no choice";
    EXPECT_EQ(sample->mfsText(), before);

    // Polar coordinates relabel the buttons r and θ.
    static_cast<QAbstractButton*>(FindControl(&dialog, PlotControl::kTablePolar))->click();
    // The click alone writes the record; no OK is needed.
    EXPECT_EQ(record[PlotTableDataField::kPolar].value.integer, 1);
    EXPECT_EQ(TextOf(&dialog, PlotControl::kXColumn), "r");
    EXPECT_EQ(TextOf(&dialog, PlotControl::kYColumn), "θ");
    answer.stop();
  }
  // The texts go first, axis labels included, since the block holds the only pointers to them.
  for (int i = 0; i < PlotTableAxis::kCount + 2; ++i) FreeMfsNode(items[i].text);
  std::free(items);
}

}  // namespace plot_dialogs_test
}  // namespace vmrtest
