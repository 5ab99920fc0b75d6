// The mapping table of the Iterate dialog: the texts of its cells, their measures and fits, drawing a row
// and finding the cell under a point.
#include <algorithm>
#include <string>

#include "foundation/string_groups.h"
#include "foundation/text_style.h"
#include "interact/commands/iterate_command.h"
#include "model/rect16.h"
#include "render/draw_port.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace {

constexpr int kIterationTextGroup = 17;
constexpr int kColumnGap = 6;
// A cell fits in the normal size below these; clipped cells are cut to them less one.
constexpr int kFitWidth = 76;
constexpr int kFitHeight = 31;
// The frame around the image cells of the body rows adds to their box.
constexpr int kFrameWidth = 5, kFrameAscent = 3, kFrameDescent = 2;
constexpr Colorref kCellFrameColour = 0x808080;
constexpr Colorref kCursorFrameColour = 0x000000;

constexpr int kPreImageColumn = 0;
constexpr int kToColumn = 1;
constexpr int kLeftScrollColumn = 2;
// 3 + 4 = 7, the last of the eight cells in a row.
constexpr int kRightScrollColumn = kIterationMapColumn + kIterationVisibleMaps;

// Replaces the first '%' of the item with the number and parses the result; an item without '%'
// ignores the number. The caller owns the tree, which is null when the markup does not parse.
MfsNode* MarkupTree(int item, int number) {
  std::u16string text = GroupString(kIterationTextGroup, item);
  const size_t at = text.find(u'%');
  if (at != std::u16string::npos) {
    // The number goes in as a text element ("<%>" becomes "<T'2'>"): bare digits are no element of the
    // markup.
    const bool element = at > 0 && at + 1 < text.size() && text[at - 1] == u'<' && text[at + 1] == u'>';
    const std::string number8 = "T'" + std::to_string(number) + "'";
    // A '%' outside angle brackets brings its own: with 3 it becomes "<T'3'>", while inside "<%>"
    // the brackets already there are kept.
    const std::string digits = element ? number8 : "<" + number8 + ">";
    text.replace(at, 1, std::u16string(digits.begin(), digits.end()));
  }
  MfsNode* tree = nullptr;
  if (ParseMfs(nullptr, &tree, text.data(), static_cast<int32_t>(text.size())) != kResultOk) return nullptr;
  return tree;
}

// The map a column shows, or -1.
int MapOfColumn(const IterationMapping& m, int column) {
  if (column < kIterationMapColumn || column >= kRightScrollColumn) return -1;
  // With firstVisibleMap 2, column 4 shows map 2 + 4 - 3 = 3, provided there are at least four
  // maps.
  const int map = m.firstVisibleMap + column - kIterationMapColumn;
  return map < m.mapCount ? map : -1;
}

// Asks only whether the column shows a map, not whether the slot is filled, so an unassigned slot
// is framed and can be picked too.
bool IsImageCell(const IterationMapping& m, int row, int column) { return row > 0 && MapOfColumn(m, column) >= 0; }

// Lays the tree out at the given size and reads the box from its root. The layout overwrites the
// tree's measures, so one tree can be measured again at a smaller size.
void Measure(MfsNode* tree, DrawPort* port, const IterationCellStyle& style, int16_t size, int extraWidth,
             int extraAscent, int extraDescent, int* width, int* ascent, int* descent) {
  TextStyle textStyle{};
  textStyle.word[kStyleFont] = style.face;
  textStyle.word[kStyleSize] = size;
  MfsDrawContext context = MakeMfsDrawContext(port, &textStyle, 0, 0);
  LayoutMfsTree(tree, &context);
  *width = tree->width + extraWidth;
  *ascent = tree->ascent + extraAscent;
  *descent = tree->descent + extraDescent;
}

void MeasureCell(IterationMapping* m, DrawPort* port, int row, int column) {
  IterationCell& cell = m->cells[size_t(row)][size_t(column)];
  // Marked valid before the tree is built: a cell with nothing to show counts as measured with
  // zero size, which lets an empty column collapse.
  cell = {1, IterationCellFit::kNormal, 0, 0, 0};
  MfsNode* tree = IterationCellTree(*m, row, column);
  if (!tree) return;
  const bool framed = IsImageCell(*m, row, column);
  const int ew = framed ? kFrameWidth : 0, ea = framed ? kFrameAscent : 0, ed = framed ? kFrameDescent : 0;
  int width = 0, ascent = 0, descent = 0;
  Measure(tree, port, m->cellStyle, m->cellStyle.size, ew, ea, ed, &width, &ascent, &descent);
  // The frame counts towards the limits: an image name 70 wide gives 75 and fits, one 71 wide
  // gives 76 and does not. The captures are by reference, so the second call tests the small
  // measures.
  const auto tooLarge = [&] { return width >= kFitWidth || ascent >= kFitHeight || descent >= kFitHeight; };
  if (tooLarge()) {
    cell.fit = IterationCellFit::kSmall;
    Measure(tree, port, m->cellStyle, m->cellStyle.smallSize, ew, ea, ed, &width, &ascent, &descent);
    if (tooLarge()) {
      cell.fit = IterationCellFit::kClipped;
      // Only the box is cut here, to at most 75 wide and 30 each for ascent and descent; the text
      // itself is clipped when the row is drawn.
      width = std::min(width, kFitWidth - 1);
      ascent = std::min(ascent, kFitHeight - 1);
      descent = std::min(descent, kFitHeight - 1);
    }
  }
  FreeMfsNode(tree);
  cell.width = static_cast<int16_t>(width);
  cell.ascent = static_cast<int16_t>(ascent);
  cell.descent = static_cast<int16_t>(descent);
}

// The row's baseline below its top: rows centre their cells on the tallest ascent and descent.
int RowAscent(const IterationMapping& m, int row) {
  int ascent = 0;
  for (const IterationCell& c : m.cells[size_t(row)]) ascent = std::max<int>(ascent, c.ascent);
  return ascent;
}

}  // namespace

// Builds a new tree on each call, which the caller must free. Row 0 is the header, and row r
// stands for pre-image r - 1.
MfsNode* IterationCellTree(const IterationMapping& m, int row, int column) {
  if (row < 0 || row > m.preimageCount || column < 0 || column >= kIterationCellsPerRow) return nullptr;
  const bool scrolledLeft = m.firstVisibleMap > 0;
  // With six maps and firstVisibleMap 1, 1 + 4 < 6 and both scroll columns show; at
  // firstVisibleMap 2 the last map is in view and the right one disappears.
  const bool scrolledRight = m.firstVisibleMap + kIterationVisibleMaps < m.mapCount;
  if (column == kLeftScrollColumn && !scrolledLeft) return nullptr;
  if (column == kRightScrollColumn && !scrolledRight) return nullptr;
  if (row == 0) {
    switch (column) {
      case kPreImageColumn:
        return MarkupTree(IterationText::kPreImageHeader, 0);
      case kToColumn:
        return MarkupTree(IterationText::kToHeader, 0);
      case kLeftScrollColumn:
        // The number is how many maps are scrolled off to the left.
        return MarkupTree(IterationText::kMapsHeader, m.firstVisibleMap);
      case kRightScrollColumn:
        return MarkupTree(IterationText::kScrolledCell, 0);
      default:
        break;
    }
    const int map = MapOfColumn(m, column);
    if (map < 0) return nullptr;
    if (m.mapCount == 1) return MarkupTree(IterationText::kFirstImageHeader, 0);
    if (map == 0) return MarkupTree(IterationText::kFirstMapHeader, 0);
    // Map indexes count from 0 and headers from 1, so index 2 is shown as 3.
    return MarkupTree(IterationText::kMapHeader, map + 1);
  }
  const size_t preimage = size_t(row - 1);
  switch (column) {
    case kPreImageColumn:
      // The handle gives null once its object is gone, and the row then shows the empty-cell text
      // instead of a name.
      if (GObj* object = PreimageOf(m, preimage)) return BuildObjectNameMfs(object, nullptr, -1, true);
      return MarkupTree(IterationText::kEmptyCell, 0);
    case kToColumn:
      return MarkupTree(IterationText::kToCell, 0);
    case kLeftScrollColumn:
    case kRightScrollColumn:
      return MarkupTree(IterationText::kScrolledCell, 0);
    default:
      break;
  }
  const int map = MapOfColumn(m, column);
  if (map < 0) return nullptr;
  GObj* image = ImageOf(m, size_t(map), preimage);
  return image ? BuildObjectNameMfs(image, nullptr, -1, true) : MarkupTree(IterationText::kEmptyCell, 0);
}

// The layout notices a new style or row count but not a changed image, name, map count or scroll
// position. After such a change the cells must be invalidated, or they keep their old boxes.
void InvalidateIterationCells(IterationMapping* m) {
  for (IterationCellRow& row : m->cells)
    for (IterationCell& cell : row) cell.valid = 0;
}

void LayoutIterationMapRows(IterationMapping* m, DrawPort* port, const IterationCellStyle& style) {
  const size_t rows = size_t(m->preimageCount) + 1;
  if (!(style == m->cellStyle) || m->cells.size() != rows) {
    m->cellStyle = style;
    // The fresh cells are zeroed, so their valid flags are off and the loop below measures all of
    // them.
    m->cells.assign(rows, IterationCellRow{});
  }
  m->columnWidths.assign(kIterationCellsPerRow, 0);
  m->rowHeights.assign(rows, 0);
  for (size_t r = 0; r < rows; ++r)
    for (int c = 0; c < kIterationCellsPerRow; ++c) {
      if (!m->cells[r][size_t(c)].valid) MeasureCell(m, port, static_cast<int>(r), c);
      const IterationCell& cell = m->cells[r][size_t(c)];
      m->columnWidths[size_t(c)] = std::max(m->columnWidths[size_t(c)], cell.width);
    }
  for (size_t r = 0; r < rows; ++r) {
    int descent = 0;
    for (const IterationCell& c : m->cells[r]) descent = std::max<int>(descent, c.descent);
    // The tallest ascent and the tallest descent may come from different cells: 12 over 8 beside
    // 20 over 4 makes a row 28 high.
    m->rowHeights[r] = static_cast<int16_t>(RowAscent(*m, static_cast<int>(r)) + descent);
  }
  m->tableWidth = 0;
  for (int16_t w : m->columnWidths)
    if (w > 0) m->tableWidth += w + (m->tableWidth > 0 ? kColumnGap : 0);
  m->tableHeight = 0;
  for (int16_t h : m->rowHeights) m->tableHeight += h;
}

void DrawIterationMapRow(IterationMapping* m, DrawPort* port, int row, int left, int top,
                         IterationCellPainter painter) {
  // Needs the widths and cell measures of an earlier LayoutIterationMapRows; before that nothing
  // is drawn.
  if (row < 0 || size_t(row) >= m->cells.size() || m->columnWidths.size() != kIterationCellsPerRow) return;
  const int baseline = top + RowAscent(*m, row);
  int x = left;
  for (int c = 0; c < kIterationCellsPerRow; ++c) {
    const int16_t columnWidth = m->columnWidths[size_t(c)];
    // A column without width takes no gap either, as in the layout and the hit test; the three
    // must agree, or clicks would land beside the drawn cells.
    if (columnWidth <= 0) continue;
    const IterationCell& cell = m->cells[size_t(row)][size_t(c)];
    if (MfsNode* tree = IterationCellTree(*m, row, c)) {
      TextStyle style{};
      style.word[kStyleFont] = m->cellStyle.face;
      // A clipped cell is drawn in the small size too, since its box was cut from that measure.
      style.word[kStyleSize] = cell.fit == IterationCellFit::kNormal ? m->cellStyle.size : m->cellStyle.smallSize;
      const bool framed = IsImageCell(*m, row, c);
      // Text starts 5 / 2 + 1 = 3 inside a framed cell and 1 inside a plain one.
      MfsDrawContext context = MakeMfsDrawContext(port, &style, x + (framed ? kFrameWidth / 2 : 0) + 1, baseline);
      const Rect16 clip{static_cast<int16_t>(x), static_cast<int16_t>(baseline - cell.ascent),
                        static_cast<int16_t>(x + cell.width), static_cast<int16_t>(baseline + cell.descent)};
      // Body rows are one ahead of the pre-image index because of the header. A current map
      // scrolled out of view matches no column, so no cursor is shown.
      const bool cursor = framed && MapOfColumn(*m, c) == m->currentMap && row - 1 == m->currentPreimage;
      Rect16 inner = clip;
      // Runs before the text so that the ground lies beneath it, and may narrow the inner
      // rectangle; without a painter the text is clipped to the whole box.
      if (painter) painter(port, clip, framed, cursor, &inner);
      DrawMfsTree(tree, &context, &inner);
      FreeMfsNode(tree);
      if (framed && !painter) FrameRectPenColour(port, clip, cursor ? kCursorFrameColour : kCellFrameColour);
    }
    x += columnWidth + kColumnGap;
  }
}

int HitIterationMapRow(IterationMapping* m, int x, int y, int select, int left, int top) {
  if (m->columnWidths.size() != kIterationCellsPerRow) return 0;
  int row = -1;
  for (size_t r = 0, rowTop = size_t(0); r < m->rowHeights.size(); ++r) {
    // The bottom edge belongs to the next row: with top 100 and heights 20 and 24, y 119 is in row
    // 0 and y 120 in row 1.
    if (y >= top + int(rowTop) && y < top + int(rowTop) + m->rowHeights[r]) row = static_cast<int>(r);
    rowTop += size_t(std::max<int16_t>(m->rowHeights[r], 0));
  }
  int column = -1;
  for (int c = 0, columnLeft = left; c < kIterationCellsPerRow; ++c) {
    const int16_t w = m->columnWidths[size_t(c)];
    if (w <= 0) continue;
    // The whole column width counts, even beside a narrower cell, but a point in the gap between
    // columns hits nothing.
    if (x >= columnLeft && x < columnLeft + w) column = c;
    columnLeft += w + kColumnGap;
  }
  if (row < 0 || column < 0 || !IsImageCell(*m, row, column)) return 0;
  // Without select this is a pure query. Otherwise the map index is stored rather than the column,
  // so the cursor stays on its map when the table scrolls.
  if (select) {
    m->currentPreimage = static_cast<uint16_t>(row - 1);
    m->currentMap = static_cast<uint16_t>(MapOfColumn(*m, column));
  }
  return 1;
}
