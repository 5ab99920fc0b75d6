// A table of values in the running program: a segment's length measured and tabulated from the menus shows
// in a table beside it, its live row follows a drag of the segment's end, a double click on the table adds an
// entry and a typed "-" or a double click with Shift takes it away, and the table keeps its rows through Save
// As, Close and Open.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>

#include <cstdlib>
#include <string>
#include <vector>

#include "calc/tables.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/frame/child_frame.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_markup.h"

namespace vmrtest {
namespace table_view_test {

class TableViewTest : public ProgramTest {
 protected:
  TableViewTest() : keepConfig_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home_.PathOf("config")));
    QDir().mkpath(Documents());
  }
  ~TableViewTest() override {
    if (keepConfig_.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", keepConfig_);
    }
  }

  QString Documents() const { return QString::fromStdString(home_.PathOf("Documents")); }

  // The next file dialog is answered with the name typed into its name box.
  void AnswerFileDialog(const QString& name) {
    WhenModalShows("QFileDialog", [name](QWidget* widget) {
      auto* dialog = static_cast<QFileDialog*>(widget);
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!edit) {
        dialog->reject();
        return;
      }
      TypeFileName(dialog, edit, name);
    });
  }

  void DragSketch(QPoint from, QPoint to) {
    MoveTo(from);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
    MoveTo((from + to) / 2);
    MoveTo(to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
  }

  static QPoint Middle(const Rect16& b) { return {(b.left + b.right) / 2, (b.top + b.bottom) / 2}; }

  // The plain text of a cell.
  static std::string Cell(GObj* table, int32_t row, int32_t column) {
    const MfsNode* text = TableCellAt(table, row, column).text;
    if (!text) return {};
    MfsWriteOptions plain{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf8};
    std::string out(static_cast<size_t>(std::max(WriteMfs(text, nullptr, &plain), 0)), '\0');
    WriteMfs(text, out.data(), &plain);
    return out;
  }
  static int32_t Rows(const GObj* table) { return TablePartOf(table)->rows; }

  // Whether the view shows the colour at the point.
  bool ShowsColour(QPoint at, uint32_t colour) const {
    const QImage image = Shown();
    if (!image.rect().contains(at)) return false;
    const QColor c = image.pixelColor(at);
    return std::abs(c.red() - int(colour & 0xFF)) <= 8 && std::abs(c.green() - int((colour >> 8) & 0xFF)) <= 8 &&
           std::abs(c.blue() - int((colour >> 16) & 0xFF)) <= 8;
  }

  static constexpr QPoint kStart{80, 300}, kEnd{300, 330};
  static constexpr QPoint kEmpty{500, 420};

  QByteArray keepConfig_;
};

TEST_F(TableViewTest, ATabulatedLengthFollowsTheSegmentGainsAndLosesRowsAndIsSavedWithThem) {
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kStart);
  ClickSketch(kEnd);
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ClickSketch((kStart + kEnd) / 2);
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
  GObj* length = Made(Method::kMeasureLength).front();
  ASSERT_TRUE(WaitUntil([&] { return length->bounds.right > length->bounds.left; }));
  ClickSketch(kEmpty);
  ClickSketch(Middle(length->bounds));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == length && !length->nextSelected; }));

  ASSERT_TRUE(ChooseOnceEnabled("Number", "Tabulate"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* table = Made(Method::kTable).front();
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.right > table->bounds.left; }));
  EXPECT_EQ(Rows(table), 3) << "the header and one live row";
  const std::string first = Cell(table, 2, 1);
  EXPECT_NE(first.find("cm"), std::string::npos) << first;
  MoveTo(kEmpty);
  const uint32_t colour = table->colour & 0xFFFFFF;
  const Rect16 b = table->bounds;
  EXPECT_TRUE(WaitUntil([&] {
    return ShowsColour({b.left, b.top}, colour) && ShowsColour({b.right - 1, b.bottom - 1}, colour);
  })) << "the frame is drawn";

  // Dragging the segment's end changes the live row.
  ClickSketch(kEmpty);
  DragSketch(kEnd, {380, 330});
  ASSERT_TRUE(WaitUntil([&] { return Cell(table, 2, 1) != first; }));
  const std::string moved = Cell(table, 2, 1);

  // A double click on the table adds an entry: the row shown is kept and a new live row follows it.
  DoubleClickSketch(Middle(table->bounds));
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 4; }));
  EXPECT_EQ(Cell(table, 2, 1), moved);
  EXPECT_EQ(Cell(table, 3, 1), moved);

  // "-" with the table selected takes the entry away again.
  ClickSketch(kEmpty);
  ClickSketch(Middle(table->bounds));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == table && !table->nextSelected; }));
  PressSketchKey(Qt::Key_Minus);
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 3; }));
  // A double click with Shift takes an entry away too; then an entry to keep through saving.
  DoubleClickSketch(Middle(table->bounds));
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 4; }));
  DoubleClickSketch(Middle(table->bounds), Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 3; }));
  DoubleClickSketch(Middle(table->bounds));
  ASSERT_TRUE(WaitUntil([&] { return Rows(table) == 4; }));
  std::vector<std::string> rows;
  for (int32_t r = 1; r < Rows(table); ++r) rows.push_back(Cell(table, r, 1));

  AnswerFileDialog("table");
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Documents() + "/table.vmr") && !window()->isWindowModified(); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(OpenDocumentFile(Documents() + "/table.vmr"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* opened = Made(Method::kTable).front();
  ASSERT_TRUE(WaitUntil([&] { return Rows(opened) == 4 && !Cell(opened, 1, 1).empty(); }));
  for (int32_t r = 1; r < Rows(opened); ++r) EXPECT_EQ(Cell(opened, r, 1), rows[size_t(r - 1)]) << "row " << r;
  const Rect16 o = opened->bounds;
  EXPECT_TRUE(WaitUntil([&] { return ShowsColour({o.left, o.top}, opened->colour & 0xFFFFFF); }));
}

}  // namespace table_view_test
}  // namespace vmrtest
