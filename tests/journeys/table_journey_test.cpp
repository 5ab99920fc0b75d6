// A table of two measurements, as a teacher collects data: a segment AB's length and the distance from B to a
// point C, tabulated together from the Number menu; an entry added for the first position from Number › Add
// Table Data… and one for each of two drags of B by a double click on the table; Graph › Plot Table Data…
// plots the lengths against the distances as points on a new coordinate system; all of it is kept through
// Save As, Close and Open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/table_data.h"
#include "calc/tables.h"
#include "dialogs/commands/plot_dialogs.h"
#include "dialogs/commands/table_data_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "foundation/field_descriptor.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"

namespace vmrtest {
namespace table_journey_test {

class TableJourney : public JourneyTest {
 protected:
  static std::string Cell(GObj* table, int32_t row, int32_t column) {
    std::string text;
    return TableCellPlainText(table, row, column, &text) ? text : std::string();
  }
  static double Number(GObj* table, int32_t row, int32_t column) { return std::atof(Cell(table, row, column).c_str()); }
  static int32_t Rows(const GObj* table) { return TablePartOf(table)->rows; }
  void SelectOnly(GObj* object) {
    ClickSketch(kEmpty);
    ClickSketch(Middle(object->bounds));
    ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == object && !object->nextSelected; }));
  }
  // The stored coordinates of the plotted points, in their order.
  std::vector<std::pair<double, double>> PlottedData() const {
    std::vector<std::pair<double, double>> data;
    CurrentSketchScope scope(page());
    for (GObj* point : Made(Method::kPlottedPoint)) {
      uint32_t words[4] = {};
      if (!ReadDataWords(point, 4, words)) return {};
      data.emplace_back(WordsToDouble(words), WordsToDouble(words + 2));
    }
    return data;
  }
  // The table's entries (the value rows the user kept), as numbers of its two columns.
  static std::vector<std::pair<double, double>> Entries(GObj* table) {
    std::vector<std::pair<double, double>> entries;
    for (int32_t row = 2; row < Rows(table) - 1; ++row)
      entries.emplace_back(Number(table, row, 1), Number(table, row, 2));
    return entries;
  }

  static constexpr QPoint kA{200, 420}, kB{360, 420}, kC{360, 580};
  static constexpr QPoint kEmpty{720, 620};
};

TEST_F(TableJourney, TwoMeasurementsTabulatedAnEntryPerDragStepAndTheirPointsPlotted) {
  // A segment AB and a point C; AB's length and the distance from B to C measured.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kPointButton);
  ClickSketch(kC);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1 && Made(Method::kFree).size() == 3; }));
  GObj* segment = Made(Method::kSegment).front();
  GObj* b = nullptr;
  {
    CurrentSketchScope scope(page());
    b = ParentObjectAt(segment, 1);
  }
  ASSERT_NE(b, nullptr);
  ClickPaletteButton(kArrowButton);
  SelectOnly(segment);
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
  GObj* length = Made(Method::kMeasureLength).front();
  ClickSketch(kEmpty);
  ClickSketch(kB);
  ClickSketch(kC, Qt::ShiftModifier);
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 1; }));
  GObj* distance = Made(Method::kMeasureDistance).front();
  ASSERT_TRUE(WaitUntil(
      [&] { return length->bounds.right > length->bounds.left && distance->bounds.right > distance->bounds.left; }));

  // Both selected, the length first: Number › Tabulate makes one table of two columns in that order.
  SelectOnly(length);
  ClickSketch(Middle(distance->bounds), Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return distance->nextSelected != kGObjUnlinked; }));
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Tabulate"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* table = Made(Method::kTable).front();
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 3 && table->bounds.bottom > table->bounds.top; }));
  ASSERT_EQ(TablePartOf(table)->columns, 3);
  EXPECT_EQ(Cell(table, 1, 1), "m AB");
  EXPECT_EQ(Cell(table, 1, 2), "BC");

  // The first entry from Number › Add Table Data…, "Add One Entry Now".
  SelectOnly(table);
  bool added = false;
  WhenModalShows("QDialog", [&added](QWidget* widget) {
    auto* now = dynamic_cast<QAbstractButton*>(FindControl(widget, TableDataControl::kAddOneNow));
    auto* ok = dynamic_cast<QAbstractButton*>(FindControl(widget, kIdOk));
    if (!dynamic_cast<TableAddDlg*>(widget) || !now || !ok) {
      widget->close();
      return;
    }
    QTest::mouseClick(now, Qt::LeftButton, Qt::NoModifier, QPoint(8, now->height() / 2));
    added = now->isChecked();
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Add Table Data…"));
  ASSERT_TRUE(WaitUntil([&] { return added && Rows(table) == 4; }));

  // Two drags of B, each followed by a double click on the table: an entry for each position.
  const std::vector<PointD> steps = {{kB.x() + 60.0, double(kB.y())}, {kB.x() + 120.0, kB.y() + 60.0}};
  for (const PointD& step : steps) {
    ClickSketch(kEmpty);
    const std::string live = Cell(table, Rows(table) - 1, 1);
    ASSERT_TRUE(DragPoint(b, step));
    ASSERT_TRUE(WaitUntil([&] { return Cell(table, Rows(table) - 1, 1) != live; }));
    const int32_t rows = Rows(table);
    DoubleClickSketch(Middle(table->bounds));
    ASSERT_TRUE(WaitUntil([&] { return Rows(table) == rows + 1; }));
  }
  const std::vector<std::pair<double, double>> entries = Entries(table);
  ASSERT_EQ(entries.size(), 3u);
  // Each entry holds AB and BC of its position of B (A at kA, C at kC, the lengths in centimetres).
  const auto cm = [&](double pixels) { return pixels * entries[0].first / (kB.x() - kA.x()); };
  const std::vector<PointD> positions = {{double(kB.x()), double(kB.y())}, steps[0], steps[1]};
  for (size_t i = 0; i < positions.size(); ++i) {
    const PointD at = positions[i];
    EXPECT_NEAR(entries[i].first, cm(std::hypot(at.x - kA.x(), at.y - kA.y())), 0.02) << "entry " << i;
    EXPECT_NEAR(entries[i].second, cm(std::hypot(at.x - kC.x(), at.y - kC.y())), 0.02) << "entry " << i;
  }

  // Graph › Plot Table Data…: the lengths as x and the distances as y, one point per entry.
  SelectOnly(table);
  int32_t xEntry = 0, yEntry = 0;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    if (!dynamic_cast<CPlotData*>(dialog)) {
      dialog->close();
      return;
    }
    const auto* record = static_cast<const FieldDescriptor*>(static_cast<CPlotData*>(dialog)->engineData());
    xEntry = record[PlotTableDataField::kXColumn].value.integer;
    yEntry = record[PlotTableDataField::kYColumn].value.integer;
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Table Data…"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPlottedPoint).size() >= entries.size(); }));
  EXPECT_EQ(xEntry, PlotEntryOfColumn(1));
  EXPECT_EQ(yEntry, PlotEntryOfColumn(2));
  EXPECT_EQ(Made(Method::kCoordinateSystem).size(), 1u);
  const std::vector<std::pair<double, double>> plotted = PlottedData();
  ASSERT_EQ(plotted.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_NEAR(plotted[i].first, entries[i].first, 1e-9) << "point " << i;
    EXPECT_NEAR(plotted[i].second, entries[i].second, 1e-9) << "point " << i;
  }

  // Saved, closed and opened again: the table's rows and the plotted points are still there.
  std::vector<std::string> cells;
  for (int32_t row = 1; row < Rows(table); ++row)
    for (int32_t column = 1; column <= 2; ++column) cells.push_back(Cell(table, row, column));
  ASSERT_TRUE(SaveCloseAndReopen("table.vmr"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1 && Made(Method::kPlottedPoint).size() == 3; }));
  table = Made(Method::kTable).front();
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 6 && !Cell(table, 1, 1).empty(); }));
  std::vector<std::string> reopened;
  for (int32_t row = 1; row < Rows(table); ++row)
    for (int32_t column = 1; column <= 2; ++column) reopened.push_back(Cell(table, row, column));
  EXPECT_EQ(reopened, cells);
  EXPECT_EQ(PlottedData(), plotted);
  ASSERT_TRUE(WaitUntil([&] {
    for (GObj* point : Made(Method::kPlottedPoint))
      if (!point->defined) return false;
    return true;
  }));

  // The reopened table still takes entries.
  DoubleClickSketch(Middle(table->bounds));
  EXPECT_TRUE(WaitUntil([&] { return Rows(table) == 7; }));
  MoveTo(kEmpty);
  ExpectLooksLike("table-entries-plotted");
}

}  // namespace table_journey_test
}  // namespace vmrtest
