/*
 * Checks how table cells are read back as numbers, how a table is copied out as text, and how the
 * commands that plot, remove and add table data behave. The fixture builds tables from measured
 * distances and then overwrites their cells with chosen texts. The commands work on the selected
 * table and ask their questions through a host whose script plays the user, so a test must set the
 * script and the selection before it runs a command. Results are read from the table, the sketch's
 * objects and what the host recorded.
 */
#include "calc/table_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "calc/tables.h"
#include "calc/value_text.h"
#include "kinds/kind_support.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/calc/measurement_fixture.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/mfs/text_runs.h"

namespace table_data_test {

// Answers the dialogs of the table commands with a script.
class ScriptedHost : public vmrtest::RecordingHost {
 public:
  // The kind and help topic are recorded before the script is asked, so a cancelled dialog is seen
  // too. Without a script the answer is false, which the commands take as Cancel.
  bool RunDialogByKind(void*, void*, int kind, void* data, uint32_t value) override {
    kinds.push_back(kind);
    helpTopics.push_back(value);
    return script ? script(kind, static_cast<FieldDescriptor*>(data)) : false;
  }
  // Returns true for OK and false for Cancel. It may change the fields of the record first, as a
  // user would.
  std::function<bool(int kind, FieldDescriptor* record)> script;
  std::vector<int> kinds;
  std::vector<uint32_t> helpTopics;
};

class TableData : public vmrtest::MeasurementTest {
 protected:
  // The sketch's objects go while the table rows are installed, so that each table frees its cells.
  ~TableData() override {
    // The log goes before the objects, so that no entry is left referring to a destroyed one.
    DiscardUndoLog();
    Sketch* sketch = sketch_.sketch();
    for (GObj* object = sketch->lastObject; object;) {
      // The previous link is read before the object is destroyed. Going from last to first removes
      // dependants ahead of the parents they were built on.
      GObj* before = object->previous;
      DestroyGObj(object, 0, 1);
      object = before;
    }
    // Leaves the sketch empty for the base fixture's own teardown instead of pointing at destroyed
    // objects.
    sketch->firstObject = sketch->lastObject = nullptr;
  }

  // A measured distance between two points; the second is end_.
  GObj* Distance(double ax, double bx) {
    // Each call replaces end_, so after several distances it is the end of the latest one.
    end_ = Point(bx, 50);
    return Measure(Method::kMeasureDistance, {Point(ax, 50), end_});
  }

  // A table of columns, not tracking, whose header and value rows show the texts given (one row of texts a
  // row, the first the header row).
  GObj* TableOf(const std::vector<std::vector<std::u16string>>& rows) {
    std::vector<GObj*> parents;
    for (size_t c = 0; c < rows.front().size(); ++c) parents.push_back(Distance(10, 90 + 10.0 * double(c)));
    // One or two columns only: a third would get a distance but never be passed to the table.
    GObj* table = parents.size() == 1 ? Construct(Method::kTable, {parents[0]})
                                      : Construct(Method::kTable, {parents[0], parents[1]});
    // A new table already has its header and one value row, so rows are added only from the third
    // row of texts on.
    for (size_t r = 2; r < rows.size(); ++r) AddTableRow(table);
    // Tracking is turned off before the cells are written, as a tracking table keeps a live row
    // that follows the measurements and would not hold a fixed text.
    SetTableTracking(table, 0);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const std::u16string& s = rows[r][c];
        // Rows and columns count from 1, with the header as row 1. An empty string becomes a cell
        // with no text node at all.
        SetTableCell(table, int32_t(r + 1), int32_t(c + 1),
                     s.empty() ? nullptr : NewTextNode(nullptr, s.data(), static_cast<int32_t>(s.size())));
      }
    return table;
  }

  // Gathers objects in sketch order, so points plotted from a table come in the order of its rows.
  static std::vector<GObj*> Points(ConstraintIndex method) {
    std::vector<GObj*> found;
    for (GObj* o = CurrentSketch()->firstObject; o; o = o->next)
      if (o->constraintIndex == method) found.push_back(o);
    return found;
  }
  // The four data words are two doubles: x and y for a plotted point, r and the angle in radians
  // for a polar one.
  static std::pair<double, double> Stored(const GObj* point) {
    uint32_t words[4] = {};
    EXPECT_TRUE(ReadDataWords(point, 4, words));
    return {WordsToDouble(words), WordsToDouble(words + 2)};
  }

  TablesScope tables_;
  ScriptedHost host_;
  GObj* end_ = nullptr;
};

// --- reading cells ---

TEST_F(TableData, CellsReadAsTheNumberTheyShow) {
  // Multiples of π must be read from their exact form: taking three quarters of π as the decimal
  // 2.36 would miss the tolerance below by far.
  const double pi = std::numbers::pi;
  struct Case {
    const char* what;
    MfsNode* text;
    bool reads;
    double value;
  };
  const Case cases[] = {
      {"an en dash minus and a unit", NewTextNode(nullptr, u"\u20133.00 cm", 8), true, -3.0},
      {"a value shown as ×10 to a power", BuildMeasurementText(2.5e7, 2, 0), true, 2.5e7},
      {"a large negative value", BuildMeasurementText(-4.25e9, 2, 0), true, -4.25e9},
      {"three quarters of π", BuildMeasurementText(3 * pi / 4, 2, 1), true, 2.35619449019235},
      {"a quarter of π", BuildMeasurementText(pi / 4, 2, 1), true, pi / 4},
      {"twice π", BuildMeasurementText(2 * pi, 2, 1), true, 2 * pi},
      {"undefined", NewTextNode(nullptr, u"undefined", 9), false, 0},
      {"a letter first", NewTextNode(nullptr, u"x = 3", 5), false, 0},
  };
  GObj* table = TableOf({{u"AB"}, {u"1"}});
  for (const Case& c : cases) {
    SetTableCell(table, 2, 1, c.text);
    double value = 0;
    EXPECT_EQ(ParseTableCellNumber(&value, table, 2, 1), c.reads ? 1 : 0) << c.what;
    if (c.reads) {
      // The tolerance scales with the value, as the cases run from below 1 to over 4e9.
      EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-12) << c.what;
    }
  }
  // Passing no text empties the cell, which must be refused like a text that isn't a number.
  SetTableCell(table, 2, 1, nullptr);
  double value = 0;
  EXPECT_EQ(ParseTableCellNumber(&value, table, 2, 1), 0) << "an empty cell";
}

TEST_F(TableData, AColumnWithOneNumberAmongUndefinedOnesHoldsNumbers) {
  GObj* table = TableOf({{u"AB", u"CD"}, {u"undefined", u"undefined"}, {u"undefined", u"2.00 cm"}});
  EXPECT_EQ(ColumnHasNumbers(table, 1), 0);
  // The first value row of this column is undefined, so the search has to go on to later rows.
  EXPECT_EQ(ColumnHasNumbers(table, 2), 1);
}

// --- the copy as text ---

TEST_F(TableData, TheCopyHasOneLinePerRowTheNumbersAsShownAndAZeroByte) {
  GObj* table = TableOf({{u"AB", u"CD"}, {u"\u20133.00", u"1.50"}});
  int32_t length = -1;
  char* text = TableToText(&length, table, '\t');
  ASSERT_NE(text, nullptr);
  // The length leaves out the closing zero byte, hence the + 1 here. The 19 is 7 bytes for the
  // header line and 12 for the value line, line ends included, and the en dash has become a plain
  // minus.
  EXPECT_EQ(std::string(text, size_t(length) + 1), std::string("AB\tCD\r\n-3.00\t1.50\r\n", 19) + '\0');
  // The caller owns the text and releases it with free.
  std::free(text);
}

TEST_F(TableData, CopiedCellsKeepTheWholeNumberAndLeaveUnitsOut) {
  const double pi = std::numbers::pi;
  GObj* table = TableOf({{u"x", u"y"}, {u"3.00 cm", u"undefined"}, {u"", u"1"}});
  // Built texts replace some of the cells because π multiples and powers of ten have a structure
  // that a plain string can't give.
  SetTableCell(table, 2, 2, BuildMeasurementText(3 * pi / 4, 2, 1));
  SetTableCell(table, 3, 1, BuildMeasurementText(2.5e7, 2, 0));
  std::u16string longText(600, u'7');
  SetTableCell(table, 3, 2, NewTextNode(nullptr, longText.data(), 600));
  int32_t length = 0;
  char* text = TableToText(&length, table, ',');
  ASSERT_NE(text, nullptr);
  const std::string copy(text, size_t(length));
  std::free(text);
  // Each line starts two bytes past the line end before it. The header line is skipped, and π and
  // the ellipsis are compared as UTF-8 bytes.
  const size_t second = copy.find("\r\n") + 2;
  const size_t third = copy.find("\r\n", second) + 2;
  EXPECT_EQ(copy.substr(second, third - second), "3.00,(3\xCF\x80/4)\r\n") << "π multiples stay whole";
  EXPECT_EQ(copy.substr(third), "2.50(*10^7),\xE2\x80\xA6\r\n") << "the power of ten stays; too long a text is \"…\"";
}

// --- the commands ---

TEST_F(TableData, PlottingInPolarUnderDegreesTurnsAnglesToRadiansInOneUndoStep) {
  SetUnits(0, 1);
  GObj* system = CoordinateSystem(200, 200, 40, 40);
  ASSERT_NE(system, nullptr);
  GObj* table = TableOf({{u"r", u"θ"}, {u"1.50", u"90°"}, {u"2.00", u"undefined"}, {u"3.00", u"180°"}});
  SelectGObj(table);
  // Any dialog other than the plot one is cancelled, so an unexpected question makes the command
  // fail the check on its result.
  host_.script = [](int kind, FieldDescriptor* record) {
    if (kind != kPlotTableDataDialog) return false;
    record[PlotTableDataField::kPolar].value.integer = 1;
    return true;
  };
  ASSERT_EQ(PlotTableDataCommand(0), kResultOk);
  EXPECT_EQ(host_.kinds, std::vector<int>{kPlotTableDataDialog});
  EXPECT_EQ(host_.helpTopics, std::vector<uint32_t>{kPlotTableDataHelp});
  const std::vector<GObj*> points = Points(Method::kPlottedPolarPoint);
  // Three value rows give two points, so points[1] comes from the last row, 3.00 and 180°.
  ASSERT_EQ(points.size(), 2u) << "the row with an undefined angle is skipped";
  EXPECT_DOUBLE_EQ(Stored(points[0]).first, 1.5);
  // 90° is stored as 90 × π / 180 = 1.5707963267949; the table's degrees never reach the point.
  EXPECT_NEAR(Stored(points[0]).second, 1.5707963267949, 1e-13);
  EXPECT_NEAR(Stored(points[1]).second, std::numbers::pi, 1e-13);
  EXPECT_EQ(ParentObjectAt(points[0], 0), system);
  EXPECT_TRUE(Points(Method::kPlottedPoint).empty());

  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_TRUE(Points(Method::kPlottedPolarPoint).empty()) << "one Undo takes back every point";
}

TEST_F(TableData, PlottedPointsShowTheirLabelsOnlyWhenThePreferenceSaysSo) {
  CoordinateSystem(200, 200, 40, 40);
  GObj* table = TableOf({{u"x", u"y"}, {u"1", u"2"}, {u"3", u"4"}});
  SelectGObj(table);
  host_.script = [](int, FieldDescriptor*) { return true; };
  for (const int labelled : {0, 1}) {
    sketch_.sketch()->preferences.autoLabelPoints = labelled;
    ASSERT_EQ(PlotTableDataCommand(0), kResultOk) << labelled;
    const std::vector<GObj*> points = Points(Method::kPlottedPoint);
    ASSERT_EQ(points.size(), 2u) << labelled;
    for (GObj* point : points) EXPECT_EQ(IsLabelShown(point), labelled);
    // Undo removes both points, or the second round would find four. The table is then selected
    // again, since the command needs it.
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    DeselectAll();
    SelectGObj(table);
  }
}

TEST_F(TableData, ThePlotDialogOffersTheColumnsOfNumbersAndShowsTheChosenPair) {
  GObj* table = TableOf({{u"AB", u"CD"}, {u"undefined", u"2.00"}});
  FieldDescriptor record[PlotTableDataField::kCount];
  bool noData = true;
  ASSERT_TRUE(InitPlotTableDataRecord(record, table, &noData));
  EXPECT_FALSE(noData);
  // Column 1 holds nothing but an undefined value, so both axes start on column 2.
  EXPECT_EQ(record[PlotTableDataField::kXColumn].value.integer, PlotEntryOfColumn(2)) << "the only number column";
  EXPECT_EQ(record[PlotTableDataField::kYColumn].value.integer, PlotEntryOfColumn(2));
  EXPECT_EQ(record[PlotTableDataField::kPolar].value.integer, 0);
  const auto* items = static_cast<const PlotTableItem*>(record[PlotTableDataField::kItems].value.data);
  EXPECT_EQ(vmrtest::PlainTextOf(items[PlotTableAxis::kTheta].text), "θ");
  EXPECT_EQ(vmrtest::PlainTextOf(items[PlotTableAxis::kR].text), "r");
  // The item list begins with the axis names and the columns follow from kCount on: kCount is
  // column 1, disabled for want of numbers, and the next is column 2.
  EXPECT_EQ(items[PlotTableAxis::kCount].enabled, 0);
  EXPECT_EQ(items[PlotTableAxis::kCount + 1].enabled, 1);
  // Choosing column 1 by hand shows that the pair text follows the fields as they stand now, using
  // the header texts.
  record[PlotTableDataField::kXColumn].value.integer = PlotEntryOfColumn(1);
  MfsNode* pair = BuildCoordinatePairText(record);
  EXPECT_EQ(vmrtest::PlainTextOf(pair), "(AB, CD)");
  FreeMfsNode(pair);
  FreePlotTableDataRecord(record);
}

TEST_F(TableData, ATableOfLettersOnlyIsRefusedWithTheAlert) {
  GObj* table = TableOf({{u"AB"}, {u"undefined"}});
  SelectGObj(table);
  // The script would accept any dialog, so an empty list of kinds proves that none was offered.
  // The alert arrives separately, in dialogs.
  host_.script = [](int, FieldDescriptor*) { return true; };
  EXPECT_EQ(PlotTableDataCommand(0), kResultFailed);
  EXPECT_TRUE(host_.kinds.empty()) << "no dialog";
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].title, u"Plot Table Data");
  EXPECT_EQ(host_.dialogs[0].text, u"That table\u2019s columns do not contain plottable numeric data.");
}

TEST_F(TableData, RemovingAllEntriesKeepsTheLiveRowOrLeavesOneFreshRow) {
  for (const bool tracking : {true, false}) {
    GObj* distance = Distance(10, 90);
    GObj* table = Construct(Method::kTable, {distance});
    AddTableRow(table);
    AddTableRow(table);
    SetTableTracking(table, tracking ? 1 : 0);
    const std::string first = vmrtest::PlainTextOf(TableCellAt(table, 2, 1).text);
    // Moves the end from 90 to 170, so the distance grows from 80 to 160 and an old row can be
    // told from a current one. The distance is recomputed before the table that depends on it.
    Move(end_, 170, 50);
    RecomputeGObj(distance, nullptr, 0);
    RecomputeGObj(table, nullptr, 0);
    SelectGObj(table);
    host_.script = [](int kind, FieldDescriptor* record) {
      if (kind != kRemoveTableDataDialog) return false;
      record[RemoveTableDataField::kMode].value.integer = kRemoveAllEntries;
      return true;
    };
    ASSERT_EQ(RemoveTableDataCommand(0), kResultOk);
    // The header and one value row are left, which rows counts as 3; the four rows of the next
    // test are likewise a header and two value rows.
    EXPECT_EQ(TablePartOf(table)->rows, 3) << tracking;
    EXPECT_EQ(vmrtest::PlainTextOf(TableCellAt(table, 2, 1).text), vmrtest::PlainTextOf(TableCellValueText(distance)))
        << (tracking ? "the live row" : "a fresh row") << " shows the current value";
    EXPECT_NE(vmrtest::PlainTextOf(TableCellAt(table, 2, 1).text), first) << tracking;
    DeselectAll();
  }
}

TEST_F(TableData, AddTableDataAddsAnEntryNowOrCollectsEntriesAsValuesChange) {
  GObj* table = Construct(Method::kTable, {Distance(10, 90)});
  SelectGObj(table);
  FieldDescriptor seen[AddTableDataField::kCount] = {};
  // The record is copied out during the call, so the test can look at its fields once the command
  // has ended.
  host_.script = [&seen](int kind, FieldDescriptor* record) {
    if (kind != kAddTableDataDialog) return false;
    std::copy(record, record + AddTableDataField::kCount, seen);
    return true;
  };
  // The script changes nothing, so this also shows that adding one entry now is the mode the
  // dialog starts with.
  ASSERT_EQ(AddTableDataCommand(0), kResultOk);
  EXPECT_EQ(TablePartOf(table)->rows, 4) << "one entry now";
  EXPECT_EQ(seen[AddTableDataField::kEntryCount].value.integer, 10) << "ten entries when the table has none set";
  EXPECT_EQ(seen[AddTableDataField::kEntryCount].minimum, 2);
  EXPECT_EQ(seen[AddTableDataField::kEntryCount].maximum, 25);
  EXPECT_EQ(host_.helpTopics, std::vector<uint32_t>{kAddTableDataHelp});

  host_.script = [](int, FieldDescriptor* record) {
    record[AddTableDataField::kMode].value.integer = kAddEntriesAsValuesChange;
    record[AddTableDataField::kEntryCount].value.integer = 5;
    record[AddTableDataField::kInterval].value.real = 1.5;
    return true;
  };
  ASSERT_EQ(AddTableDataCommand(0), kResultOk);
  EXPECT_EQ(TablePartOf(table)->rows, 4) << "the entries come as the values change";
  EXPECT_EQ(TablePartOf(table)->entriesToCollect, 5);
  // The interval is entered as 1.5 and stored in thousandths, so 1500.
  EXPECT_EQ(TablePartOf(table)->entryInterval, 1500);

  host_.script = nullptr;
  EXPECT_EQ(AddTableDataCommand(0), kResultCancelled);
  EXPECT_EQ(TablePartOf(table)->rows, 4);

  // The count accepted reaches down to a setting below two, so that the dialog's OK takes what it shows.
  const struct {
    int32_t collecting;
    int32_t shown, least;
  } cases[] = {{5, 5, 2}, {2, 2, 2}, {1, 1, 1}};
  // A setting of 5 keeps the least count at 2, while a setting of 1 lowers it to 1. The script
  // answers Cancel, so only the fields shown are tested and the table stays as set.
  for (const auto& c : cases) {
    SetTableEntryCollection(table, c.collecting, 1500);
    host_.script = [&seen](int kind, FieldDescriptor* record) {
      if (kind != kAddTableDataDialog) return false;
      std::copy(record, record + AddTableDataField::kCount, seen);
      return false;
    };
    EXPECT_EQ(AddTableDataCommand(0), kResultCancelled);
    EXPECT_EQ(seen[AddTableDataField::kEntryCount].value.integer, c.shown) << c.collecting;
    EXPECT_EQ(seen[AddTableDataField::kEntryCount].minimum, c.least) << c.collecting;
  }
  SetTableEntryCollection(table, 0, 1500);
}

}  // namespace table_data_test
