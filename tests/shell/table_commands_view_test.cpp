// The table commands in the running program: a distance between two points measured and tabulated; Number >
// Add Table Data… (its dialog's OK with "Add One Entry Now") gives the table a row more, drawn; Graph > Plot
// Table Data… plots the column against itself as a point on a new coordinate system, which Edit > Undo takes
// away again; Edit > Copy puts the table's rows on the clipboard as text; Number > Remove Table Data… (OK with
// "Remove Last Entry") takes the entry away again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPoint>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calc/table_data.h"
#include "calc/tables.h"
#include "dialogs/commands/plot_dialogs.h"
#include "dialogs/commands/table_data_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "foundation/field_descriptor.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_markup.h"

namespace vmrtest {
namespace table_commands_view_test {

class TableCommandsViewTest : public ProgramTest {
 protected:
  ~TableCommandsViewTest() override { QGuiApplication::clipboard()->clear(); }

  static std::string Cell(GObj* table, int32_t row, int32_t column) {
    const MfsNode* text = TableCellAt(table, row, column).text;
    if (!text) return {};
    MfsWriteOptions plain{nullptr, nullptr, kMfsWritePlainText | kMfsWriteDashAsMinus, kEncodingUtf8};
    std::string out(static_cast<size_t>(std::max(WriteMfs(text, nullptr, &plain), 0)), '\0');
    WriteMfs(text, out.data(), &plain);
    return out;
  }
  static int32_t Rows(const GObj* table) { return TablePartOf(table)->rows; }
  static QPoint Middle(const Rect16& b) { return {(b.left + b.right) / 2, (b.top + b.bottom) / 2}; }
  QPoint Client(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  bool ShowsDotAt(QPoint at) const {
    const QImage shown = Shown();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Inked(shown, at + QPoint(dx, dy))) return true;
    return false;
  }
  QString UndoItemText() {
    QMenu* edit = OpenMenu("Edit");
    QAction* undo = edit ? edit->actions().value(0) : nullptr;
    QString text = undo ? undo->text() : QString();
    const bool enabled = undo && undo->isEnabled();
    CloseMenus();
    text = text.section('\t', 0, 0).remove('&').trimmed();
    return enabled ? text : QString();
  }
  void SelectOnly(GObj* object) {
    ClickSketch(kEmpty);
    ClickSketch(Middle(object->bounds));
    ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == object && !object->nextSelected; }));
  }

  static constexpr QPoint kA{80, 420}, kB{240, 420};
  static constexpr QPoint kEmpty{520, 480};

  // The next dialog of the type is answered with OK after the steps; checked gets the radio button's text when
  // it shows checked at the end.
  template <typename Dialog>
  void PressOkWhenShown(int radio, QString* checked, std::function<void(QWidget*)> steps = nullptr) {
    WhenModalShows("QDialog", [radio, checked, steps](QWidget* widget) {
      auto* button = dynamic_cast<QAbstractButton*>(FindControl(widget, radio));
      auto* ok = dynamic_cast<QAbstractButton*>(FindControl(widget, kIdOk));
      if (!dynamic_cast<Dialog*>(widget) || !button || !ok) {
        widget->close();
        return;
      }
      if (steps) steps(widget);
      if (button->isChecked()) *checked = button->text();
      QTest::mouseClick(ok, Qt::LeftButton);
    });
  }
  static bool Enabled(QWidget* dialog, int id) {
    return FindControl(dialog, id) && FindControl(dialog, id)->isEnabled();
  }
};

TEST_F(TableCommandsViewTest, AnEntryAddedPlottedAndCopiedFromTheMenus) {
  // Two points, their distance measured and tabulated.
  GObj* distance = MeasureDistanceOfNewPoints(kA, kB, kEmpty);
  ASSERT_NE(distance, nullptr);
  SelectOnly(distance);
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Tabulate"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* table = Made(Method::kTable).front();
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 3 && table->bounds.bottom > table->bounds.top; }));
  const std::string value = Cell(table, 2, 1);
  ASSERT_NE(value.find("cm"), std::string::npos) << value;

  // Number > Add Table Data…: one entry now, and the table grows downwards on the screen.
  SelectOnly(table);
  const int16_t bottom = table->bounds.bottom;
  QString checked;
  // The entry count and interval are open only while "Add … Entries as Values Change" is checked.
  std::vector<bool> editsOpen;
  PressOkWhenShown<TableAddDlg>(TableDataControl::kAddOneNow, &checked, [&editsOpen](QWidget* dialog) {
    using namespace TableDataControl;
    editsOpen.push_back(Enabled(dialog, kEntryCount) && Enabled(dialog, kInterval));
    QWidget* collect = FindControl(dialog, kAddAsValuesChange);
    QTest::mouseClick(collect, Qt::LeftButton, Qt::NoModifier, QPoint(8, collect->height() / 2));
    editsOpen.push_back(Enabled(dialog, kEntryCount) && Enabled(dialog, kInterval));
    QWidget* now = FindControl(dialog, kAddOneNow);
    QTest::mouseClick(now, Qt::LeftButton, Qt::NoModifier, QPoint(8, now->height() / 2));
    editsOpen.push_back(Enabled(dialog, kEntryCount) && Enabled(dialog, kInterval));
  });
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Add Table Data…"));
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 4; }));
  EXPECT_EQ(checked, "Add One Entry Now");
  EXPECT_EQ(editsOpen, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Cell(table, 3, 1), value);
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.bottom > bottom; }));
  const QPoint newRow{Middle(table->bounds).x(), (bottom + table->bounds.bottom) / 2};
  EXPECT_TRUE(WaitUntil([&] { return ShowsDotAt(newRow); })) << "the new row's text is drawn";

  // Graph > Plot Table Data…: it opens on the table's one column of numbers for both coordinates, rectangular;
  // Plot gives the point (d, d) on a new coordinate system.
  ASSERT_TRUE(Made(Method::kCoordinateSystem).empty());
  SelectOnly(table);
  int plotted = 0;
  int32_t plotEntry = 0;
  QString plotChecked;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    if (!dynamic_cast<CPlotData*>(dialog)) {
      dialog->close();
      return;
    }
    const auto* record = static_cast<const FieldDescriptor*>(static_cast<CPlotData*>(dialog)->engineData());
    plotEntry = record[PlotTableDataField::kXColumn].value.integer;
    auto* rectangular = dynamic_cast<QAbstractButton*>(FindControl(dialog, PlotControl::kTableRectangular));
    if (rectangular && rectangular->isChecked()) plotChecked = rectangular->text();
    ++plotted;
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Table Data…"));
  // The two entries are equal: they give one point.
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPlottedPoint).size() == 1; }));
  EXPECT_EQ(plotted, 1);
  EXPECT_EQ(plotEntry, PlotEntryOfColumn(1));
  EXPECT_EQ(plotChecked, "Rec&tangular");
  const std::vector<GObj*> points = Made(Method::kPlottedPoint);
  ASSERT_EQ(Made(Method::kCoordinateSystem).size(), 1u);
  std::optional<CurrentSketchScope> lists(page());  // the page's lists, read here
  EXPECT_EQ(ParentObjectAt(points[0], 0), Made(Method::kCoordinateSystem).front()) << "on the new system";
  uint32_t words[4] = {};
  ASSERT_TRUE(ReadDataWords(points[0], 4, words));
  const double d = std::stod(value);
  EXPECT_NEAR(WordsToDouble(words), d, 1e-9);
  EXPECT_NEAR(WordsToDouble(words + 2), d, 1e-9);
  lists.reset();
  ASSERT_TRUE(WaitUntil([&] { return points[0]->defined != 0; }));
  EXPECT_TRUE(WaitUntil([&] { return ShowsDotAt(Client(PointGeometryOf(points[0]).position)); }))
      << "the point is drawn at its place";
  EXPECT_EQ(UndoItemText(), "Undo Construct Plotted Point");
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kPlottedPoint).empty(); }));
  EXPECT_EQ(Made(Method::kCoordinateSystem).size(), 1u) << "the system is a step of its own";

  // Edit > Copy with the table alone selected: its rows as text.
  SelectOnly(table);
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Copy"));
  const std::string number = value.substr(0, value.find(' '));
  const QString expected = QString::fromStdString(Cell(table, 1, 1) + "\r\n" + number + "\r\n" + number + "\r\n");
  EXPECT_TRUE(WaitUntil([&] { return QGuiApplication::clipboard()->text() == expected; }))
      << QGuiApplication::clipboard()->text().toStdString();

  // Number > Remove Table Data…: the last entry goes.
  checked.clear();
  PressOkWhenShown<TableRemoveDlg>(TableDataControl::kRemoveLast, &checked, [](QWidget* dialog) {
    QWidget* last = FindControl(dialog, TableDataControl::kRemoveLast);
    QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, QPoint(8, last->height() / 2));
  });
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Remove Table Data…"));
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 3; }));
  EXPECT_EQ(checked, "Remove Last Entry");
}

}  // namespace table_commands_view_test
}  // namespace vmrtest
