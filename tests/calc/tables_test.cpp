/*
 * Tests the data tables made from measured values: their layout, drawing, printing, rows, text
 * style and stored forms. A test usually builds two points and a distance, constructs a table on
 * it, then recomputes the measurement before the table so that the live row picks up the new
 * value. Cells are addressed by row and column, with headers in row 1 and values from row 2; the
 * counts include index 0, so a header and one value row make 3 rows. The record tests write a
 * table to bytes and read it back whole, damaged or cut short, and the older-edition tests build
 * their bytes by hand. The last test makes allocations fail while a table grows.
 */
#include "calc/tables.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/loci/iterations.h"
#include "model/class_flatten.h"
#include "model/gobj_handle.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/object_opacity.h"
#include "render/print_layout.h"
#include "tests/calc/measurement_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/heap_failures.h"
#include "text/mfs/text_runs.h"
#include "text/styles/text_format_ops.h"

namespace {

using vmrtest::PlainTextOf;

// Fixture for the table tests. It remembers the two points of the latest distance, so a test can
// move the second one and watch the table follow.
class Tables : public vmrtest::MeasurementTest {
 protected:
  // The destructor body runs before the members are destroyed, so the sketch ends while tables_ is
  // still alive.
  ~Tables() override { sketch_.End(); }

  TablesScope tables_;

  // A segment's two ends and the measured distance between them.
  GObj* DistanceBetween(double ax, double bx) {
    // Each call replaces a_ and b_, so MoveEnd acts on the points of the latest distance.
    a_ = Point(ax, 50);
    b_ = Point(bx, 50);
    return Measure(Method::kMeasureDistance, {a_, b_});
  }
  // Moves the second end and recomputes the measurement and the table.
  void MoveEnd(GObj* measurement, GObj* table, double x) {
    Move(b_, x, 50);
    // The measurement goes first because the table takes its text from the measured value; in the
    // other order the live row would show the value from before the move.
    RecomputeGObj(measurement, nullptr, 0);
    RecomputeGObj(table, nullptr, 0);
  }
  static std::string Cell(GObj* table, int32_t row, int32_t column) {
    // A cell without a text node reads as "<empty>", which keeps it apart from a cell whose text
    // has no characters.
    const MfsNode* text = TableCellAt(table, row, column).text;
    return text ? PlainTextOf(text) : std::string("<empty>");
  }
  static MfsNode* Text(const std::u16string& s) {
    return NewTextNode(nullptr, s.data(), static_cast<int32_t>(s.size()));
  }

  GObj* a_ = nullptr;
  GObj* b_ = nullptr;
};

// "AB" over "3.00 cm" on the fake text port (10 pixels a character, 15 high): one column 70 + 12 wide, two rows
// 15 + 4 high, and the lines between and around them.
TEST_F(Tables, TwoCellsGiveTheBoundsOfTheirTextsMarginsAndLines) {
  GObj* table = Construct(Method::kTable, {DistanceBetween(10, 90)});
  // A rectangle of no size sets just the top left corner; SetTableBounds keeps that corner and
  // works out the right and bottom.
  table->bounds = {100, 100, 100, 100};
  SetTableCell(table, 1, 1, Text(u"AB"));
  SetTableCell(table, 2, 1, Text(u"3.00 cm"));
  SetTableBounds(table);
  const Rect16& b = table->bounds;
  // The column of 82 pixels and 4 pixels of lines give 100 + 86 = 186; two rows of 19 and 5 pixels
  // of lines give 100 + 43 = 143.
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{100, 100, 186, 143}));
  EXPECT_EQ(TablePartOf(table)->width, 86);
  EXPECT_EQ(TablePartOf(table)->height, 43);
}

TEST_F(Tables, TheFrameIsDrawnInTheTableColourAndTheShadowAndGridAtHalfOpacity) {
  GObj* table = Construct(Method::kTable, {DistanceBetween(10, 90)});
  SetTableTracking(table, 0);
  table->bounds = {100, 100, 100, 100};
  SetTableCell(table, 1, 1, Text(u"AB"));
  SetTableCell(table, 2, 1, Text(u"3.00 cm"));
  SetTableBounds(table);
  // The table colour holds red in its low byte, the reverse of the qRgb values compared below.
  table->colour = 0x0000FF;  // red
  QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
  // Opaque white makes opacity readable from the pixels: full red leaves green and blue at 0, and
  // half opacity leaves them near 255 / 2 = 127.
  image.fill(0xFFFFFFFF);
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port{};
  InitDrawPort(&port, dc);
  port.LineClipRect = {0, 0, 299, 199};
  const Rect16 clip{0, 0, 299, 199};
  DrawTable(&clip, table, &port, 1.0f);
  // The port was set up on dc, so it is released before dc is deleted.
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);

  const QRgb full = qRgb(255, 0, 0);
  const QRgb half = qRgb(255, 127, 127);
  // Colours match when every channel differs by less than 12, which leaves room for rounding in
  // the blend but keeps 0, 127 and 255 well apart.
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 12 && std::abs(qGreen(a) - qGreen(b)) < 12 &&
           std::abs(qBlue(a) - qBlue(b)) < 12;
  };
  // With bounds of 100, 100, 186, 143 the right and bottom are exclusive: the frame's last pixel
  // is 185, 142. The other points are the first corner, the top edge and the left edge.
  for (auto [x, y] : {std::pair{100, 100}, {185, 142}, {140, 100}, {100, 120}})
    EXPECT_TRUE(near(image.pixel(x, y), full)) << x << "," << y << " " << std::hex << image.pixel(x, y);
  // The shadow lies one pixel outside the frame, at x = 186 and y = 143; y = 122 is the grid line
  // between the two rows.
  for (auto [x, y] : {std::pair{186, 120}, {150, 122}, {150, 143}})
    EXPECT_TRUE(near(image.pixel(x, y), half)) << x << "," << y << " " << std::hex << image.pixel(x, y);
  EXPECT_TRUE(near(image.pixel(150, 121), qRgb(255, 255, 255))) << "nothing between the grid line and the text";
  EXPECT_TRUE(near(image.pixel(187, 120), qRgb(255, 255, 255))) << "nothing past the shadow";
}

TEST_F(Tables, ANewTableHasAHeaderAndOneLiveRowThatFollowsTheValue) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  // A reference, not a copy, so the later checks of t.rows see what the recompute did.
  const TablePart& t = *TablePartOf(table);
  // Index 0 is counted: header row 1 and live row 2 give 3 rows, and one measurement in column 1
  // gives 2 columns.
  EXPECT_EQ(t.rows, 3);
  EXPECT_EQ(t.columns, 2);
  EXPECT_EQ(t.tracking, 1);
  EXPECT_NE(Cell(table, 1, 1), "<empty>") << "the header names the measurement";
  EXPECT_EQ(Cell(table, 2, 1),
            PlainTextOf(vmrtest::MeasurementTest::Value(distance).defined ? TableCellValueText(distance) : nullptr));
  const std::string before = Cell(table, 2, 1);
  MoveEnd(distance, table, 130);
  EXPECT_NE(Cell(table, 2, 1), before);
  EXPECT_EQ(t.rows, 3);
  EXPECT_GT(table->bounds.right, table->bounds.left);
  EXPECT_GT(table->bounds.bottom, table->bounds.top);
}

TEST_F(Tables, AddingAnEntryFreezesTheLiveRowAndRemovingKeepsOneValueRow) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  const TablePart& t = *TablePartOf(table);
  // A refused removal returns 0 and leaves the row count alone.
  EXPECT_EQ(RemoveTableRow(table), 0) << "a single value row stays";
  EXPECT_EQ(t.rows, 3);

  const std::string first = Cell(table, 2, 1);
  // The old live row 2 becomes a fixed entry and a new live row 3 follows it, so the count goes
  // from 3 to 4.
  ASSERT_EQ(AddTableRow(table), 1);
  EXPECT_EQ(t.rows, 4);
  MoveEnd(distance, table, 170);
  EXPECT_EQ(Cell(table, 2, 1), first) << "the entry is frozen";
  const std::string live = Cell(table, 3, 1);
  EXPECT_NE(live, first) << "the new last row is live";

  // While tracking is on, the row that remains is the live one, so row 2 now shows the moved value
  // and the frozen entry is lost. The next test shows the opposite with tracking off.
  ASSERT_EQ(RemoveTableRow(table), 1);
  EXPECT_EQ(t.rows, 3);
  EXPECT_EQ(Cell(table, 2, 1), live) << "the live row takes the current values";
  EXPECT_EQ(RemoveTableRow(table), 0);
}

TEST_F(Tables, WithoutTrackingRemovingLeavesTheFirstEntry) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  const std::string first = Cell(table, 2, 1);
  ASSERT_EQ(AddTableRow(table), 1);
  // Tracking is switched off before the move, so the last row keeps the value it had when it was
  // added.
  SetTableTracking(table, 0);
  MoveEnd(distance, table, 200);
  EXPECT_EQ(Cell(table, 3, 1), first) << "the second entry was made before the move";
  ASSERT_EQ(RemoveTableRow(table), 1);
  EXPECT_EQ(TablePartOf(table)->rows, 3);
  EXPECT_EQ(Cell(table, 2, 1), first);
}

TEST_F(Tables, AnIterationOfDepthThirtyShowsNineteenStepsAnEllipsisAndTheLast) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kIterationTable, {distance, distance});
  EXPECT_EQ(table->defined, 0) << "no rows before the iteration fills them";
  // Depth 30 means steps 0 to 30, hence 31 rows to fill.
  ASSERT_EQ(SetIteratedTableRowCount(table, 31), 1);
  for (int32_t step = 0; step <= 30; ++step) FillIteratedTableRow(table, step, step);
  // Filling alone does not finish the table; this recompute comes after it and before the rows are
  // checked.
  RecomputeGObj(table, nullptr, 0);
  const TablePart& t = *TablePartOf(table);
  // Index 0, the header, 19 steps, the ellipsis row and the last step: 1 + 1 + 19 + 1 + 1 = 23.
  EXPECT_EQ(t.rows, 23);
  EXPECT_EQ(table->defined, 1);
  // Step n stands in row n + 2, so rows 2 to 20 hold steps 0 to 18.
  for (int32_t row = 2; row <= 20; ++row) EXPECT_EQ(Cell(table, row, 1), std::to_string(row - 2)) << row;
  EXPECT_EQ(Cell(table, 21, 1), "…");
  EXPECT_EQ(Cell(table, 21, 2), "…");
  EXPECT_EQ(Cell(table, 22, 1), "30");
  // The distance did not change between the fills, so the last step shows the same value as the
  // first.
  EXPECT_EQ(Cell(table, 22, 2), Cell(table, 2, 2));
  EXPECT_EQ(Cell(table, 1, 1), "n");
}

TEST_F(Tables, ValueObjectsAreThoseWithAValueText) {
  GObj* distance = DistanceBetween(10, 90);
  EXPECT_EQ(IsMeasuredValueObject(distance), 1);
  EXPECT_EQ(IsMeasuredValueObject(a_), 0);
  EXPECT_EQ(IsDataTable(Construct(Method::kTable, {distance})), 1);
  EXPECT_EQ(IsDataTable(Construct(Method::kIterationTable, {distance, distance})), 0);
}

// --- the stored form ---

class TableRecords : public Tables {
 protected:
  static FlattenContext Context(int32_t mode) {
    FlattenContext c{};
    c.mode = mode;
    c.advance = 1;
    c.settings.sectionVersion = 3;
    c.settings.encodingIndex = kEncodingWindowsLatin;
    return c;
  }
  // Runs the same routine twice: a sizing pass finds the length, then a transfer pass fills a
  // buffer of exactly that length.
  static std::vector<uint8_t> Write(GObj* table) {
    FlattenContext size = Context(kFlattenSize);
    size.source = {kFlattenSideObject, 0, nullptr, nullptr, table};
    size.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
    EXPECT_EQ(FlattenTableData(&size), kResultOk);
    // The filler is not zero, so a byte the transfer pass skips does not pass for a written zero.
    std::vector<uint8_t> body(size.target.size, 0xEE);
    FlattenContext c = Context(kFlattenTransfer);
    c.source = size.source;
    c.target = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    EXPECT_EQ(FlattenTableData(&c), kResultOk);
    // The cursor must stop exactly at the end, which shows that the sizing and transfer passes
    // agree on the length.
    EXPECT_EQ(c.target.cursor, body.data() + body.size());
    return body;
  }
  // Takes the bytes by value, which gives the context a writable buffer while the caller's bytes
  // stay as they are for the next case.
  static ResultCode Read(GObj* table, std::vector<uint8_t> body) {
    FlattenContext c = Context(kFlattenTransfer);
    c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    c.target = {kFlattenSideObject, 0, nullptr, nullptr, table};
    return FlattenTableData(&c);
  }
  // Writes the low byte first, the order of the record: 2317 is 0x090D and is stored as 0D 09.
  static void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
  }
};

TEST_F(TableRecords, ATableReadsBackWithItsRowsCornerAndTracking) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  AddTableRow(table);
  // The move makes frozen row 2 and live row 3 differ, so a reader that mixed up the rows would be
  // noticed.
  MoveEnd(distance, table, 150);
  SetTableTracking(table, 0);
  table->bounds = {40, 60, 40, 60};
  std::vector<uint8_t> body = Write(table);
  ASSERT_GE(body.size(), kTableRecordHeadSize);
  EXPECT_EQ(body.size() % 4, 0u);
  EXPECT_EQ(body[0] | body[1] << 8, 2317);

  // The copy is built on the same single measurement, because a block whose column count differs
  // from the table's is not taken over.
  GObj* copy = Construct(Method::kTable, {distance});
  ASSERT_EQ(Read(copy, body), kResultOk);
  const TablePart& t = *TablePartOf(copy);
  EXPECT_EQ(t.rows, 4);
  EXPECT_EQ(t.tracking, 0);
  EXPECT_EQ(copy->bounds.left, 40);
  EXPECT_EQ(copy->bounds.top, 60);
  for (int32_t row = 1; row < 4; ++row) EXPECT_EQ(Cell(copy, row, 1), Cell(table, row, 1)) << row;
  EXPECT_GT(copy->bounds.right, 40);
}

TEST_F(TableRecords, DamagedBlocksAreRefusedBeforeAnythingIsAllocated) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  const std::vector<uint8_t> good = Write(table);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool wide;
  };
  // Offset 0 holds the tag, 4 the length, 8 the head size and 16 the cell counts. A wide value
  // covers four bytes, so 0xFFFFFFFF at 16 sets two 16-bit counts to 65535 at once.
  const Case cases[] = {
      {"65535 x 65535 cells in a few bytes", 16, 0xFFFFFFFF, true},
      {"more cells than bytes", 16, 200, false},
      {"a length past the end", 4, 100000, true},
      {"a length shorter than the head", 4, 20, true},
      {"another tag", 0, 2316, true},
      {"a head below 16 bytes", 8, 12, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.wide ? Put32(bad, c.at, c.value) : Put16(bad, c.at, static_cast<uint16_t>(c.value));
    EXPECT_EQ(Read(table, bad), kFlattenRecordDamaged) << c.what;
    EXPECT_EQ(TablePartOf(table)->rows, 3) << c.what << ": the table is as it was";
  }
  // Tries each shorter length from 0 up to one byte less than the whole record; the exact failure
  // code is left open here.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_TRUE(IsFailure(Read(table, shorter))) << "cut at " << cut;
  }
}

TEST_F(TableRecords, ABlockWithOtherColumnsIsDroppedAndTheTableStartsAnew) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  std::vector<uint8_t> body = Write(table);
  GObj* wider = Construct(Method::kTable, {distance, distance});
  // The block has 2 columns and this table 3, counting index 0. The table keeps its own columns,
  // and the recompute below gives it a header and one live row again.
  EXPECT_EQ(Read(wider, body), kResultRecordLong);
  EXPECT_EQ(TablePartOf(wider)->columns, 3);
  RecomputeGObj(wider, nullptr, 0);
  EXPECT_EQ(TablePartOf(wider)->rows, 3);
}

// --- the older edition ---

// An older table of the given column indices and rows of values: the length, the block (counts at 4 and 6, the
// second block's length at 13) and the second block of 5-byte records.
std::vector<uint8_t> OlderTable(const std::vector<uint16_t>& columns, const std::vector<std::vector<float>>& rows) {
  std::vector<uint8_t> second;
  // A column record is a 16-bit index, low byte first, padded with zeros to 5 bytes.
  for (uint16_t c : columns) second.insert(second.end(), {uint8_t(c), uint8_t(c >> 8), 0, 0, 0});
  for (const auto& row : rows)
    for (float v : row) {
      // The float's bits are copied into an integer so that the shifts below can write them low
      // byte first.
      uint32_t bits = 0;
      std::memcpy(&bits, &v, 4);
      second.insert(second.end(), {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24), 0});
    }
  std::vector<uint8_t> block(20, 0);
  block[4] = static_cast<uint8_t>(columns.size());
  block[6] = static_cast<uint8_t>(rows.size());
  const auto length = static_cast<uint32_t>(second.size());
  for (int i = 0; i < 4; ++i) block[13 + i] = static_cast<uint8_t>(length >> (8 * i));
  // This 4-byte length goes in front, so an offset in the block is 4 higher in the result: the
  // counts move from 4 and 6 to 8 and 10, the second length from 13 to 17, and the second block
  // starts at 24.
  std::vector<uint8_t> out{uint8_t(block.size()), 0, 0, 0};
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

TEST(OlderTables, ValuesInOrderBecomeRowsOfNumbers) {
  const std::vector<uint8_t> data = OlderTable({1, 2}, {{1.5f, 2.0f}, {3.25f, -4.0f}});
  StoredTable stored{};
  uint32_t used = 0;
  ASSERT_EQ(ReadOlderFormatTable(data.data(), static_cast<uint32_t>(data.size()), 0, &stored, &used), kResultOk);
  // 4 + 20 bytes, then 2 column records and 4 values of 5 bytes each: 54 bytes, all of them
  // consumed.
  EXPECT_EQ(used, data.size());
  EXPECT_EQ(stored.rows, 4);
  EXPECT_EQ(stored.columns, 3);
  EXPECT_EQ(stored.tracking, 0);
  // Cells lie row after row, at row * columns + column; with 3 columns, row 2 column 1 is index 7.
  EXPECT_EQ(PlainTextOf(stored.cells[2 * 3 + 1].text), "1.5");
  EXPECT_EQ(PlainTextOf(stored.cells[3 * 3 + 2].text), "-4.0");
  EXPECT_EQ(stored.cells[1 * 3 + 1].text, nullptr) << "the headers come at the first compute";
  FreeStoredTable(&stored);

  // The column indices run 2, 1 instead of 1, 2, so the stored values are not taken over.
  const std::vector<uint8_t> shuffled = OlderTable({2, 1}, {{1.5f, 2.0f}});
  ASSERT_EQ(ReadOlderFormatTable(shuffled.data(), static_cast<uint32_t>(shuffled.size()), 0, &stored, &used),
            kResultOk);
  EXPECT_EQ(stored.rows, 3) << "columns out of order keep one empty live row";
  EXPECT_EQ(stored.tracking, 1);
  FreeStoredTable(&stored);
}

TEST(OlderTables, DamagedTablesGiveTwelveAndReadNothingPastTheirEnd) {
  const std::vector<uint8_t> good = OlderTable({1, 2}, {{1.5f, 2.0f}, {3.25f, -4.0f}});
  for (size_t cut = 0; cut < good.size(); ++cut) {
    // A copy of exactly the bytes kept, so that the sanitizer sees any read past them.
    std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    // Starts zeroed on each turn, so a cells pointer that is not null afterwards must come from
    // this read.
    StoredTable stored{};
    uint32_t used = 0;
    EXPECT_EQ(ReadOlderFormatTable(shorter.data(), static_cast<uint32_t>(shorter.size()), 0, &stored, &used),
              kResultUnrecognisedObject)
        << "cut at " << cut;
    EXPECT_EQ(stored.cells, nullptr);
  }
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // These offsets count from the start of the data, 4 more than in the block. Byte 24 is the low
  // byte of the first column index, which must lie between 1 and the 2 columns here.
  const Case cases[] = {{"no columns", 8, 0},
                        {"21 columns", 8, 21},
                        {"no rows", 10, 0},
                        {"51 rows", 10, 51},
                        {"second block past the end", 17, 200},
                        {"a column index of 0", 24, 0},
                        {"a column index past the count", 24, 7}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    StoredTable stored{};
    uint32_t used = 0;
    EXPECT_EQ(ReadOlderFormatTable(bad.data(), static_cast<uint32_t>(bad.size()), 0, &stored, &used),
              kResultUnrecognisedObject)
        << c.what;
    EXPECT_EQ(stored.cells, nullptr) << c.what;
  }
  std::vector<uint8_t> huge = good;
  // The low byte stays 20 and 0xFA adds 250 * 256 = 64000, while the data holds just 54 bytes.
  huge[1] = 0xFA;  // a first block of 64020 bytes
  StoredTable stored{};
  uint32_t used = 0;
  EXPECT_EQ(ReadOlderFormatTable(huge.data(), static_cast<uint32_t>(huge.size()), 0, &stored, &used),
            kResultUnrecognisedObject);
}

}  // namespace

namespace {

// An iteration P -> M (the midpoint of PQ) whose chain holds the measured distance PQ: made with the tabulate
// option, it gets a table of the steps and the distance at each.
TEST_F(Tables, AnIterationOfAMeasuredDistanceTabulatesItsSteps) {
  GObj* p = Point(10, 50);
  GObj* q = Point(170, 50);
  GObj* segment = Construct(Method::kSegment, {p, q});
  GObj* midpoint = Construct(Method::kMidpoint, {segment});
  GObj* distance = Measure(Method::kMeasureDistance, {p, q});
  ASSERT_NE(distance, nullptr);
  GObj* mapping[] = {p, midpoint};
  // The 4 is the depth, which gives steps 0 to 4.
  GObj* rule = CreateIterationRule(1, 1, mapping, nullptr, 4, kIterateTabulate, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  GObj* table = nullptr;
  uint32_t count = 0;
  const uint32_t* children = ListElements(rule->children, &count);
  // The call returns the rule, not the table, so the table is looked up among the rule's children
  // by its constraint.
  for (uint32_t i = 0; i < count; ++i)
    if (GObj* child = GObjOfHandle(children[i]); child && child->constraintIndex == Method::kIterationTable)
      table = child;
  ASSERT_NE(table, nullptr) << "the measured distance is tabulated";
  EXPECT_EQ(ParentObjectAt(table, 1), distance);
  // The rule is recomputed before the table, as the steps must be filled in before the table lays
  // out its rows.
  RecomputeGObj(rule, nullptr, 0);
  RecomputeGObj(table, nullptr, 0);
  const TablePart& t = *TablePartOf(table);
  EXPECT_EQ(t.iterationRows, 5);
  EXPECT_EQ(t.rows, 7);
  EXPECT_EQ(table->defined, 1);
  for (int32_t row = 2; row < 7; ++row) EXPECT_EQ(Cell(table, row, 1), std::to_string(row - 2)) << row;
  // PQ starts at 160 pixels and P moves to the midpoint at each step, giving 160, 80, 40, 20 and
  // 10, so neighbouring rows must differ.
  for (int32_t row = 3; row < 7; ++row) EXPECT_NE(Cell(table, row, 2), Cell(table, row - 1, 2)) << "halved at " << row;
}

}  // namespace

namespace {

// The text-format interface: a style change reaches a table for label kinds 1 and 2 only and never inside a
// pending group; a new style is the table's and re-measures it; a refresh builds the headers again.
TEST_F(Tables, TheTextFormatOfATableIsItsStyleAndItsHeadersRefresh) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  const TextFormatOps* ops = GObjClassOf(ObjClass::kTable).TextFormatInterface;
  ASSERT_EQ(ops, TableTextFormatOps());
  for (auto [kind, applies] : {std::pair{0, 0}, {1, 1}, {2, 1}, {3, 0}})
    EXPECT_EQ(ops->TextChangeApplies(table, kind), applies) << kind;
  table->pendingGroup = 1;
  EXPECT_EQ(ops->TextChangeApplies(table, 1), 0) << "a member of a pending group";
  // Takes the table out of the group again before the refresh and style calls below.
  table->pendingGroup = -1;

  const std::string header = Cell(table, 1, 1);
  SetTableCell(table, 1, 1, Text(u"a header much wider than the name"));
  // Makes sure the foreign header really went in; otherwise the check after the refresh would pass
  // without proving anything.
  ASSERT_NE(Cell(table, 1, 1), header);
  ops->RefreshStaleTextObject(table);
  EXPECT_EQ(Cell(table, 1, 1), header);
  const int16_t right = table->bounds.right;

  // A copy of the table's style, so the new size reaches the table through SetObjectTextFormat
  // alone.
  TextStyle style = *ops->TextFormatOf(table);
  style.word[kStyleSize] = 40;
  ops->SetObjectTextFormat(table, &style);
  EXPECT_EQ(table->textStyle[kStyleSize], 40);
  EXPECT_EQ(ops->TextFormatOf(table)->word[kStyleSize], 40);
  EXPECT_EQ(table->bounds.right, right) << "the fake port's metrics do not follow the size";
}

}  // namespace

namespace {

// Entries collected as the value changes: a change once the interval has passed adds a row, until the count
// runs out; changes within the interval add nothing.
TEST_F(Tables, CollectedEntriesComeWithChangesOnceTheIntervalHasPassed) {
  // Time moves by Advance alone, so whether a change falls within the interval does not depend on
  // how fast the test runs.
  vmrtest::FakeClock clock;
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  TablePart& t = *TablePartOf(table);
  t.entriesToCollect = 2;
  t.entryInterval = 1000;
  // With the timer at 0 the first change counts as past the interval and adds a row at once.
  t.entryTimer = 0;
  RecomputeGObj(table, nullptr, 0);
  EXPECT_EQ(t.rows, 3) << "nothing changed";
  MoveEnd(distance, table, 100);
  EXPECT_EQ(t.rows, 4);
  EXPECT_EQ(t.entriesToCollect, 1);
  MoveEnd(distance, table, 110);
  EXPECT_EQ(t.rows, 4) << "within the interval";
  // Exactly the interval is enough; the next change adds the second and last entry.
  clock.Advance(1000);
  MoveEnd(distance, table, 120);
  EXPECT_EQ(t.rows, 5);
  EXPECT_EQ(t.entriesToCollect, 0);
  clock.Advance(1000);
  MoveEnd(distance, table, 130);
  EXPECT_EQ(t.rows, 5) << "the count ran out";
  EXPECT_NE(Cell(table, 3, 1), Cell(table, 4, 1)) << "the live row follows the value";
}

}  // namespace

namespace {

TEST_F(Tables, AValueThatBecomesUndefinedReadsUndefinedInTheLiveRow) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  ASSERT_NE(Cell(table, 2, 1), "undefined");
  distance->defined = 0;
  // The flag was set by hand without recomputing the distance, so the stamp is raised by hand too,
  // to tell the table that its value changed.
  ++distance->changeStamp;
  RecomputeGObj(table, nullptr, 0);
  EXPECT_EQ(Cell(table, 2, 1), "undefined");
}

}  // namespace

namespace {

// Printing draws the table at the print scale and offset, measured again there, and leaves its bounds as they
// were.
TEST_F(Tables, APrintedTableIsDrawnAtTheScaledCornerAndKeepsItsBounds) {
  GObj* table = Construct(Method::kTable, {DistanceBetween(10, 90)});
  SetTableTracking(table, 0);
  table->bounds = {100, 100, 100, 100};
  SetTableCell(table, 1, 1, Text(u"AB"));
  SetTableCell(table, 2, 1, Text(u"3.00 cm"));
  SetTableBounds(table);
  table->colour = 0x0000FF;
  table->fillOpacity = 1.0f;
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFFFFFFFF);
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port{};
  InitDrawPort(&port, dc);
  port.LineClipRect = {0, 0, 399, 399};
  port.PaintRect = {0, 0, 399, 399};
  {
    // The state holds for this block, which ends once the table is drawn. The offset is added
    // before scaling: (100 + 10) * 2 = 220 and (100 + 20) * 2 = 240.
    PrintStateInstaller printing{PrintState{1, 0, {10, 20}, 2.0}};
    GObjClassOf(ObjClass::kTable).DrawScaled(&port, table, nullptr);
  }
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);
  const Rect16& b = table->bounds;
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{100, 100, 186, 143}));
  EXPECT_EQ(qRed(image.pixel(220, 240)), 255);
  EXPECT_LT(qGreen(image.pixel(220, 240)), 12) << "the frame's corner at the scaled place";
  // The corner is scaled but the fake port's text is not, so the table is again 86 by 43 and its
  // last pixel is 220 + 85, 240 + 42. Scaled bounds would have ended near 392 instead.
  EXPECT_LT(qGreen(image.pixel(305, 282)), 12) << "the far corner: the table measured again there";
  EXPECT_EQ(image.pixel(100, 100), qRgb(255, 255, 255)) << "nothing at the unscaled place";
}

}  // namespace

namespace {

// A table full to its allocated rows grows by ten more for a new entry; when memory runs short the table is
// left as it was.
TEST_F(Tables, AnEntryThatFindsNoMemoryLeavesTheTableAsItWas) {
  GObj* distance = DistanceBetween(10, 90);
  GObj* table = Construct(Method::kTable, {distance});
  TablePart& t = *TablePartOf(table);
  while (t.rows < t.capacity) ASSERT_EQ(AddTableRowCore(table), 1);
  ASSERT_EQ(t.rows, 10);
  // Repeats the addition with a failure at a later allocation each time, until it succeeds. A
  // failed run must leave both the rows and the capacity at 10; the successful one gives 11 rows
  // and room for 20.
  const vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(
      50, [&](int) { return AddTableRowCore(table) == 1; },
      [&](int skip, bool succeeded) {
        EXPECT_EQ(t.rows, succeeded ? 11 : 10) << skip;
        EXPECT_EQ(t.capacity, succeeded ? 20 : 10) << skip;
      });
  EXPECT_TRUE(sweep.succeeded);
  // At least one run must fail, or the check of the unchanged table was never put to use.
  EXPECT_GE(sweep.failedRuns, 1);
  // With 11 rows the last index is 10, the row just added.
  EXPECT_FALSE(Cell(table, 10, 1).empty());
}

}  // namespace
