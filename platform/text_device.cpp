/*
 * Measures and draws text for a device context through Qt, behind a device that can be replaced.
 * Measuring and drawing both start from Shown, which pairs the selected font with the text as that
 * font displays it, so the sizes reported match what is drawn. Ascent and descent are rounded
 * separately throughout, which keeps heights and baselines consistent between methods.
 */
#include "platform/text_device.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <cmath>

#include "platform/device_context.h"
#include "platform/symbol_face.h"

namespace {

// The font that draws the device context's text, and the text as that font shows it.
struct ShownText {
  QFont font;
  QString text;
};

QFont SelectedFont(DeviceContext* dc) {
  const QFont* font = FontOfObject(GetCurrentObject(dc, kObjFont));
  return font ? *font : QFont();
}

// A length of zero or less gives an empty text. For a Symbol-face font, units below 256 are mapped
// to Unicode before the font is swapped; a position that shows nothing keeps its original unit.
ShownText Shown(DeviceContext* dc, const char16_t* text, int length) {
  QFont font = SelectedFont(dc);
  QString shown = QString::fromUtf16(text, length > 0 ? length : 0);
  if (IsSymbolFaceFont(font)) {
    for (QChar& c : shown) {
      char32_t mapped = c.unicode() < 256 ? SymbolFaceCharacter(c.unicode()) : c.unicode();
      if (mapped != 0xFFFF) c = QChar(char16_t(mapped));
    }
    font = SymbolFaceStandIn(font);
  }
  return {font, shown};
}

TextDevice gBuiltIn;
TextDevice* gDevice = &gBuiltIn;

}  // namespace

bool TextDevice::GetTextMetrics(DeviceContext* dc, FontMetricsInfo* metrics) {
  if (!dc || !metrics) return false;
  QFont font = Shown(dc, nullptr, 0).font;
  QFontMetricsF fm(font, DeviceOf(dc));
  metrics->Ascent = int32_t(std::lround(fm.ascent()));
  metrics->Descent = int32_t(std::lround(fm.descent()));
  // Summing the rounded parts keeps Height equal to them: 10.4 and 3.4 give 10 + 3 = 13, where
  // rounding 13.8 would give 14.
  metrics->Height = metrics->Ascent + metrics->Descent;
  // Qt reports a pixel size of -1 for a font sized in points; the em then equals Height and the
  // internal leading is 0.
  int em = font.pixelSize() > 0 ? font.pixelSize() : metrics->Height;
  metrics->InternalLeading = metrics->Height > em ? metrics->Height - em : 0;
  metrics->AveCharWidth = int32_t(std::lround(fm.averageCharWidth()));
  return true;
}

bool TextDevice::MeasureText(DeviceContext* dc, const char16_t* text, int length, int* width, int* height) {
  if (!dc) return false;
  ShownText shown = Shown(dc, text, length);
  QFontMetricsF fm(shown.font, DeviceOf(dc));
  if (width) *width = int(std::lround(fm.horizontalAdvance(shown.text)));
  if (height) *height = int(std::lround(fm.ascent()) + std::lround(fm.descent()));
  return true;
}

bool TextDevice::MeasureTextFit(DeviceContext* dc, const char16_t* text, int length, int maxExtent, int* fit,
                                int* extents) {
  if (!dc) return false;
  ShownText shown = Shown(dc, text, length);
  QTextLayout layout(shown.text, shown.font, DeviceOf(dc));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // A width this large keeps the whole text on one line, without wrapping.
  if (line.isValid()) line.setLineWidth(1e9);
  layout.endLayout();
  int fitting = 0;
  for (int i = 0; i < length; ++i) {
    int extent = line.isValid() ? int(std::lround(line.cursorToX(i + 1))) : 0;
    if (extents) extents[i] = extent;
    // Extents are cumulative, and the count grows only while every earlier one fitted: 5, 11, 16
    // against 12 gives 2. The loop still runs on to fill the remaining extents.
    if (extent <= maxExtent && fitting == i) fitting = i + 1;
  }
  if (fit) *fit = fitting;
  return true;
}

bool TextDevice::HasGlyph(DeviceContext* dc, char32_t character) {
  if (!dc) return false;
  QFont font = SelectedFont(dc);
  if (IsSymbolFaceFont(font)) return character < 256 && SymbolFaceCharacter(int(character)) != 0xFFFF;
  // This asks the font alone, so a character Qt would borrow from a fallback font counts as
  // missing.
  return QRawFont::fromFont(font).supportsCharacter(uint(character));
}

void TextDevice::DrawText(DeviceContext* dc, int x, int top, const char16_t* text, int length) {
  if (!dc || length <= 0) return;
  ShownText shown = Shown(dc, text, length);
  QFontMetricsF fm(shown.font, DeviceOf(dc));
  QPainter* painter = PrepareDcPainter(dc, false, false);
  if (!painter) return;
  painter->setFont(shown.font);
  painter->setPen(ColorrefToQColor(GetTextColor(dc)));
  int ascent = int(std::lround(fm.ascent()));
  int width = int(std::lround(fm.horizontalAdvance(shown.text)));
  painter->drawText(QPointF(x, top + ascent), shown.text);
  // The reported area extends past the advance width: an ascent of 12 adds 12 / 4 + 1 = 4 pixels.
  ReportDcDrawn(dc, QRect(x, top, width + ascent / 4 + 1, ascent + int(std::lround(fm.descent())) + 1));
}

TextDevice& Texts() { return *gDevice; }

TextDevice* SetTextDevice(TextDevice* device) {
  TextDevice* previous = gDevice == &gBuiltIn ? nullptr : gDevice;
  gDevice = device ? device : &gBuiltIn;
  return previous;
}
