/*
 * Turns a tool's script into printed pages, measuring and painting in device pixels.
 * PrintScriptPages calls LayoutScriptPage once for each page and passes the row where one page
 * stopped as the start of the next. The rows come through a callback, which hands over a
 * formatted-text tree that is laid out, drawn and freed before the next row is asked for. Rows are
 * counted from 1.
 */
#include "dialogs/documents/script_print.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

#include "dialogs/dialog_frame.h"
#include "foundation/host_services.h"
#include "foundation/text_style.h"
#include "interact/custom_tools/script_view.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/print_layout.h"
#include "render/text_draw.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"

namespace {

// Sizes in points, converted by Points, except the row text size, which goes into the text style
// as it stands, and the font weight.
constexpr int kTitlePointsFirst = 12;
constexpr int kTitlePointsLater = 10;
constexpr int kCommentPoints = 10;
constexpr int kCommentGapPoints = 10;
constexpr int kRowsGapPoints = 12;
constexpr int kRowGapPoints = 3;
constexpr int kRuleRowPoints = 6;
constexpr int kRowTextSize = 14;
constexpr int kBoldWeight = 700;

// n points in device pixels at d pixels per inch.
int Points(int n, int d) { return n * d / 72; }

// The face a printer shows for a default variable-pitch roman font.
QString BodyFace() {
  // No family is named: the serif hint alone lets Qt choose the face.
  QFont font;
  font.setStyleHint(QFont::Serif);
  return font.defaultFamily();
}

// The status font hook is optional; when it is unset or returns an empty name, Tahoma is used.
QString TitleFace() {
  const std::u16string face = DialogFrame().StatusFontFace ? DialogFrame().StatusFontFace() : std::u16string();
  return face.empty() ? QStringLiteral("Tahoma") : QString::fromStdU16String(face);
}

// The print scale of the page for formatted text, back to the screen's when the scope ends.
class PageScale {
 public:
  // The scale is set from the address of record_, so the record is a member that lasts as long as
  // the scope, and the class cannot be copied.
  explicit PageScale(DeviceContext* dc) {
    InitPrintScaleRecord(&record_);
    SetPrintRecordFromDevice(&record_, dc);
    SetPrintScaleFromSketch(&record_);
  }
  ~PageScale() { SetPrintScaleFromSketch(nullptr); }
  PageScale(const PageScale&) = delete;
  PageScale& operator=(const PageScale&) = delete;

 private:
  PrintScaleRecord record_{};
};

}  // namespace

ScriptPrintRowSource ScriptModelRows() {
  return [](int32_t row, int32_t* kind, MfsNode** text) {
    ScriptRow info{};
    // Makes the active sketch current for this one lookup; the scope ends with each call.
    CurrentSketchScope front(ActiveSketch());
    if (!GetScriptRowInfo(row, &info, text)) return 0;
    *kind = info.kind;
    return 1;
  };
}

// The variable y runs down the page and each part adds its height. With draw off the same
// measuring is done without painting, so the positions agree. Without a painter the result has no
// items and no further page.
ScriptPageLayout LayoutScriptPage(DeviceContext* dc, int page, int32_t startRow, const ScriptPrintTexts& texts,
                                  const ScriptPrintRowSource& rows, bool draw) {
  ScriptPageLayout layout;
  layout.nextRow = startRow;
  QPainter* painter = DeviceContextPainter(dc);
  if (!painter) return layout;
  // One value serves as the resolution and as the one-inch margin. The lower bound of 1 keeps
  // sizes usable on a device that reports 0.
  const int d = std::max(GetDeviceCaps(dc, kLogPixelsX), 1);
  const int width = GetDeviceCaps(dc, kHorzRes);
  const int height = GetDeviceCaps(dc, kVertRes);
  const QString body = BodyFace();
  int y = d;
  if (!texts.title.isEmpty()) {
    QFont font(TitleFace());
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Weight(kBoldWeight));
    // At 600 pixels per inch, 12 points make 12 * 600 / 72 = 100 pixels. The division truncates,
    // and the lower bound keeps the font size above 0 as setPixelSize requires.
    font.setPixelSize(std::max(Points(page == 1 ? kTitlePointsFirst : kTitlePointsLater, d), 1));
    const QRect box(d, y, std::max(width - 2 * d, 1), d);
    const QRect used = QFontMetrics(font, painter->device()).boundingRect(box, Qt::TextWordWrap, texts.title);
    if (draw) {
      painter->setFont(font);
      painter->setPen(Qt::black);
      painter->drawText(box, Qt::TextWordWrap, texts.title);
    }
    layout.items.push_back(
        {ScriptPrintItem::kTitle, QRect(box.topLeft(), QSize(box.width(), used.height())), font.pixelSize(), true, 0});
    y += used.height();
  }
  if (page == 1 && !texts.comment.isEmpty()) {
    y += Points(kCommentGapPoints, d);
    QFont font(body);
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(std::max(Points(kCommentPoints, d), 1));
    const QRect box(d, y, std::max(width - 2 * d, 1), std::max(height - y, 1));
    const QRect used = QFontMetrics(font, painter->device()).boundingRect(box, Qt::TextWordWrap, texts.comment);
    if (draw) {
      painter->setFont(font);
      painter->setPen(Qt::black);
      painter->drawText(box, Qt::TextWordWrap, texts.comment);
    }
    layout.items.push_back({ScriptPrintItem::kComment, QRect(box.topLeft(), QSize(box.width(), used.height())),
                            font.pixelSize(), false, 0});
    y += used.height();
  }
  y += Points(kRowsGapPoints, d);

  TextStyle style{};
  // The style stores the font's index plus one.
  style.word[kStyleFont] = int16_t(Host().FindFontIndexByFace(body.toStdU16String()) + 1);
  style.word[kStyleSize] = kRowTextSize;
  for (int word :
       {kStyleWeight, kStyleSlant, kStyleUnderline, kStyleOvermark, kStyleWidth, kStyleRed, kStyleGreen, kStyleBlue})
    style.word[word] = 1;
  // Set before the port is prepared and the rows are measured, so both use the printer's scale.
  PageScale scale(dc);
  DrawPort port{};
  TextDrawContext text{};
  InitPortForTextStyle(&port, &style, &text, dc, 0);
  bool first = true;  // no row on this page yet
  int32_t row = startRow;
  for (; row <= texts.rows; ++row) {
    int32_t kind = 0;
    MfsNode* tree = nullptr;
    if (!rows || !rows(row, &kind, &tree)) break;
    // A row without a tree is a rule: it takes 6 points of space when its kind is not 0, and is
    // neither listed nor checked against the margin. It counts as a row on the page, so a tall row
    // after it moves to the next page.
    if (!tree) {
      if (kind != 0) y += Points(kRuleRowPoints, d);
      first = false;
      continue;
    }
    MfsDrawContext context = MakeMfsDrawContext(&port, &style, 0, 0);
    MfsZoomScope zoom(&context);
    LayoutMfsTree(tree, &context);
    const int top = y;
    // With the top at 1000, an ascent of 90, a descent of 30 and 600 pixels per inch, the baseline
    // is 1090 and the next row starts at 1000 + 120 + 25 = 1145.
    const int baseline = y + tree->ascent;
    y += tree->ascent + tree->descent + Points(kRowGapPoints, d);
    const bool fits = y <= height - d;
    // The row number is not advanced, so the next page begins with this row and asks for a new
    // tree; this one is freed here.
    if (!fits && !first) {
      FreeMfsNode(tree);
      break;
    }
    if (draw) {
      MfsDrawContext at = MakeMfsDrawContext(&port, &style, d, baseline);
      if (fits) {
        DrawMfsTree(tree, &at, nullptr);
      } else {
        // A row taller than the page: what the page holds of it.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, d, top, width - d, height - d);
        DrawMfsTree(tree, &at, nullptr);
        RestoreDC(dc, saved);
      }
    }
    layout.items.push_back({ScriptPrintItem::kRow, QRect(d, top, int(tree->width), y - top), 0, false, row});
    FreeMfsNode(tree);
    first = false;
    // The clipped row counts as printed. The break skips the loop's own increment, so without this
    // one the next page would start at the same row again.
    if (!fits) {
      ++row;
      break;
    }
  }
  FreeGraphicsHolder(&port);
  // If row 27 of 40 does not fit, the next page starts at 27 and more is true. After row 40 the
  // loop ends at 41 and more is false.
  layout.nextRow = row;
  layout.more = row <= texts.rows;
  return layout;
}

int PrintScriptPages(QPagedPaintDevice* device, const ScriptPrintTexts& texts, const ScriptPrintRowSource& rows,
                     std::vector<ScriptPageLayout>* pages) {
  DeviceContext* dc = CreateDeviceContext(device);
  if (!dc) return 0;
  int page = 1;
  int32_t start = 1;
  for (;; ++page) {
    ScriptPageLayout layout = LayoutScriptPage(dc, page, start, texts, rows, true);
    // A page that took no row ends the printing even if rows should remain, so a source that stops
    // short of the given count cannot cause endless pages. Both values are read before the layout
    // is moved away.
    const bool more = layout.more && layout.nextRow > start;
    start = layout.nextRow;
    if (pages) pages->push_back(std::move(layout));
    if (!more) break;
    // Called between pages only, so no blank page follows the last one.
    device->newPage();
  }
  DeleteDeviceContext(dc);
  return page;
}

bool PrintScriptWithDialog(QPrinter* printer, const ScriptPrintTexts& texts, QWidget* parent) {
  QPrintDialog dialog(printer, parent);
  dialog.setObjectName(QStringLiteral("ScriptPrintDialog"));
  // Cancelling returns false before anything is painted.
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintScriptPages(printer, texts, ScriptModelRows()) > 0;
}
