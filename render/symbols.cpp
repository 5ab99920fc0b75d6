/*
 * Mathematical symbols are measured and drawn within text here, along with arcs, arrowheads and
 * arrowed lines fitted to a rectangle. A symbol code is either one of four shapes built from lines
 * and ellipses or a character. A character is tried as a byte in a selected symbol face, then as a
 * Unicode glyph of the current font, then as a byte in the default face. MeasureSymbolGlyph and
 * DrawSymbolGlyph make these choices in the same order and must keep doing so, or widths and
 * drawing disagree. Drawing does nothing without a device context on the context's port.
 */
#include "render/symbols.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "foundation/host_services.h"
#include "foundation/text_pixel_size.h"
#include "model/rect16.h"
#include "platform/symbol_face.h"
#include "platform/text_device.h"
#include "render/draw_port.h"
#include "render/pens.h"
#include "render/text_draw.h"
#include "render/text_pens.h"
#include "resources/string_table.h"

namespace {

// U+FFFF is a Unicode noncharacter, so it cannot be mistaken for a real table entry.
constexpr char32_t kNoCharacter = 0xFFFF;
constexpr uint32_t kExcludedSymbolsId = 1440;

struct SymbolEntry {
  uint16_t Code;
  char16_t Character;
};
// Each code is used as an index into an array of kSymbolCodeCount entries and must stay below that
// size. Code 97, for example, gives U+03B1, the Greek alpha.
constexpr SymbolEntry kSymbolCharacters[] = {
    {0, 0x0000},   {32, 0x00A0},  {34, 0x2200},  {36, 0x2203},  {40, 0x0028},  {41, 0x0029},  {63, 0x003F},
    {64, 0x2245},  {68, 0x0394},  {87, 0x03A9},  {91, 0x005B},  {92, 0x2234},  {93, 0x005D},  {94, 0x22A5},
    {97, 0x03B1},  {98, 0x03B2},  {99, 0x03C7},  {100, 0x03B4}, {101, 0x03B5}, {103, 0x03B3}, {106, 0x03C6},
    {108, 0x03BB}, {109, 0x03BC}, {110, 0x03BD}, {112, 0x03C0}, {113, 0x03B8}, {115, 0x03C3}, {119, 0x03C9},
    {123, 0x007B}, {125, 0x007D}, {126, 0x223C}, {163, 0x2264}, {165, 0x221E}, {174, 0x2192}, {176, 0x00B0},
    {177, 0x00B1}, {179, 0x2265}, {180, 0x2202}, {183, 0x2022}, {184, 0x00F7}, {185, 0x2260}, {186, 0x2261},
    {187, 0x2248}, {194, 0x221D}, {198, 0x2205}, {199, 0x2229}, {200, 0x222A}, {206, 0x2208}, {208, 0x2220},
    {213, 0x220F}, {215, 0x2219}, {222, 0x21D2}, {229, 0x2211}, {242, 0x222B}, {258, 0x25B3}, {259, 0x2013}};

const std::array<char32_t, kSymbolCodeCount>& SymbolTable() {
  // Built on the first call and kept, so the excluded characters are read from the resource string
  // once.
  static const std::array<char32_t, kSymbolCodeCount> table = [] {
    std::array<char32_t, kSymbolCodeCount> made;
    made.fill(kNoCharacter);
    for (const SymbolEntry& entry : kSymbolCharacters) made[entry.Code] = entry.Character;
    std::u16string_view excluded = FindResourceString(kExcludedSymbolsId);
    for (char32_t& c : made) {
      // An excluded character becomes indistinguishable from a code that has no entry.
      if (c != kNoCharacter && excluded.find(char16_t(c)) != std::u16string_view::npos) c = kNoCharacter;
    }
    return made;
  }();
  return table;
}

DeviceContext* PortDc(const TextDrawContext* context) {
  return context && context->Port ? context->Port->Hdc : nullptr;
}

bool SymbolFaceSelected(DeviceContext* dc) {
  const QFont* font = FontOfObject(GetCurrentObject(dc, kObjFont));
  return font && IsSymbolFaceFont(*font);
}

// The character a code shows in the palette; standsForItself when an excluded code below 255 is its own
// character.
char32_t PaletteCharacter(int code, bool* standsForItself) {
  // Code 65 has no entry, so it stands for itself and gives 'A'; code 300 is too large for that
  // and gives '?'.
  char32_t c = GetSymbolCode(code);
  *standsForItself = code >= 0 && code < 255 && c == kNoCharacter;
  if (c == kNoCharacter) c = *standsForItself ? char32_t(code) : U'?';
  return c;
}

// Byte-coded faces are addressed by the low eight bits, so code 258 becomes 2.
std::u16string LowByte(int code) { return std::u16string(1, char16_t(code & 0xFF)); }
std::u16string Single(char32_t c) { return std::u16string(1, char16_t(c)); }

int Measure(DeviceContext* dc, const std::u16string& text) {
  int width = 0;
  return Texts().MeasureText(dc, text.data(), int(text.size()), &width, nullptr) ? width : 0;
}

// A font object selected into a device context for the scope; the previous font comes back at the end.
class ScopedFont {
 public:
  // Takes ownership of the font: it is deleted at the end even if selecting it failed.
  ScopedFont(DeviceContext* dc, GdiHandle font) : dc_(dc), font_(font) {
    if (dc_ && font_) previous_ = SelectObject(dc_, font_);
  }
  ~ScopedFont() {
    // The previous font must be back before the deletion, as a selected font cannot be deleted.
    if (dc_ && previous_) SelectObject(dc_, previous_);
    if (font_) DeleteObject(font_);
  }
  ScopedFont(const ScopedFont&) = delete;
  ScopedFont& operator=(const ScopedFont&) = delete;
  bool selected() const { return previous_ != 0; }

 private:
  DeviceContext* dc_;
  GdiHandle font_;
  GdiHandle previous_ = 0;
};

// One ninth of the text's pixel size, rounded down: 36 gives 4. Small text still gets a stroke of
// 1.
int StrokeWidth(const TextDrawContext* context) { return std::max(1, TextStylePixelSize(context->Style) / 9); }

// An arc of the ellipse in the box, counter-clockwise from the ray through (x1, y1) to the ray through
// (x2, y2), in the selected pen.
void ArcOnDc(DeviceContext* dc, const QRectF& box, QPointF from, QPointF to) {
  QPainter* painter = PrepareDcPainter(dc, true, false);
  if (!painter || box.width() <= 0 || box.height() <= 0) return;
  QPointF c = box.center();
  auto angle = [&](QPointF p) {
    // Dividing by the half axes turns the ellipse into a unit circle. The y difference is negated
    // because device y grows downwards while the angles run counter-clockwise.
    return std::atan2(-(p.y() - c.y()) / (box.height() / 2), (p.x() - c.x()) / (box.width() / 2)) * 180.0 / M_PI;
  };
  double start = angle(from);
  // Kept above zero so that the arc runs counter-clockwise; two equal rays give the whole ellipse.
  double span = angle(to) - start;
  while (span <= 0) span += 360.0;
  // Qt takes arc angles in sixteenths of a degree.
  painter->drawArc(box, int(std::lround(start * 16)), int(std::lround(span * 16)));
  ReportDcDrawn(dc, box.toAlignedRect().adjusted(-2, -2, 2, 2));
}

void PolyOnDc(DeviceContext* dc, const QPolygonF& points, bool closed) {
  QPainter* painter = PrepareDcPainter(dc, true, closed);
  if (!painter) return;
  if (closed) {
    painter->drawPolygon(points);
  } else {
    painter->drawPolyline(points);
  }
  // The bounding box covers the points alone, so it is widened to take in the pen's thickness.
  ReportDcDrawn(dc, points.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2));
}

QRectF BoxOf(const Rect16& rect) { return QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top); }

}  // namespace

char32_t GetSymbolCode(int code) {
  // Checked before the cast, which would turn a negative code into a huge index.
  if (code < 0 || code >= kSymbolCodeCount) return kNoCharacter;
  return SymbolTable()[size_t(code)];
}

// The half is rounded up and the margin down: width 33 gives 17 and a margin of 1.
int HalfAndMargin(int width, int* margin) {
  if (margin) *margin = int(std::floor(width / 32.0));
  return int(std::ceil(width / 2.0));
}

int MeasureSymbolGlyph(TextDrawContext* context, int code, int width) {
  // These shapes depend on the width alone, so they are measured even without a context or a font.
  if (code == kSymbolCircle || code == kSymbolTriangle) return width;
  if (code == kSymbolParallel) return width * 7 / 8;
  if (code == kSymbolMinus) {
    int margin = 0;
    int half = HalfAndMargin(width, &margin);
    // Width 33 gives 17 + 2 * 1 = 19, the bar with a margin on either side.
    return half + 2 * margin;
  }
  if (!context) return 0;
  bool standsForItself = false;
  char32_t c = PaletteCharacter(code, &standsForItself);
  MeasuringDc measuring(context);
  DeviceContext* dc = measuring.dc();
  if (!dc) return 0;
  if (SymbolFaceSelected(dc)) return Measure(dc, LowByte(code));
  if (!standsForItself && Texts().HasGlyph(dc, c)) return Measure(dc, Single(c));
  // The last resort is the code's byte in the default face; the width is 0 if that font cannot be
  // selected.
  ScopedFont face(dc, Host().CreateDefaultFaceFont(context->Style));
  return face.selected() ? Measure(dc, LowByte(code)) : 0;
}

void DrawSymbolGlyph(TextDrawContext* context, int code, int ascent, int descent) {
  DeviceContext* dc = PortDc(context);
  if (!dc) return;
  int w = StrokeWidth(context);
  uint32_t colour = ContextStyleColour(context, context->Opacity);
  GdiHandle pen = CreatePen(kPenSolid, w, DrawableColour(colour));
  // Saved before the pen is selected, so that RestoreDC brings the old pen back.
  SaveDC(dc);
  if (pen) SelectObject(dc, pen);
  SetBkMode(dc, kTransparent);
  SetCurrentPen({colour, 1.0f, float(w), 2});
  // Handled apart because DrawProgramSymbol returns 0 for this code. The ascent serves as the
  // sign's width here and as the size of the other shapes.
  if (code == kSymbolParallel) {
    DrawParallelSign(context, ascent);
  } else if (!DrawProgramSymbol(context, code, ascent, descent)) {
    bool standsForItself = false;
    char32_t c = PaletteCharacter(code, &standsForItself);
    // Text is placed by its top edge, while context->Y is the baseline.
    int top = context->Y - ascent;
    if (SymbolFaceSelected(dc)) {
      std::u16string byte = LowByte(code);
      Texts().DrawText(dc, context->X, top, byte.data(), 1);
    } else if (!standsForItself && Texts().HasGlyph(dc, c)) {
      std::u16string glyph = Single(c);
      Texts().DrawText(dc, context->X, top, glyph.data(), 1);
    } else {
      ScopedFont face(dc, Host().CreateDefaultFaceFont(context->Style));
      std::u16string byte = LowByte(code);
      if (face.selected()) Texts().DrawText(dc, context->X, top, byte.data(), 1);
    }
  }
  // Takes the pen out of the device context, which has to happen before it is deleted.
  RestoreDC(dc, -1);
  DeleteObject(pen);
}

int DrawProgramSymbol(TextDrawContext* context, int code, int size, int descent) {
  if (code != kSymbolCircle && code != kSymbolTriangle && code != kSymbolMinus) return 0;
  DeviceContext* dc = PortDc(context);
  QPainter* painter = PrepareDcPainter(dc, false, false);
  // Still 1: the code belongs to this method, and 0 would make DrawSymbolGlyph draw it as text.
  if (!painter) return 1;
  int s = size / 16 + 1;
  int x = context->X, y = context->Y;
  QColor colour = ColorrefToQColor(DrawableColour(ContextStyleColour(context, 1.0f)));
  colour.setAlphaF(std::clamp(context->Opacity, 0.0f, 1.0f));
  painter->setRenderHint(QPainter::Antialiasing, true);
  QPen pen(colour, s);
  pen.setJoinStyle(Qt::MiterJoin);
  QRectF drawn;
  if (code == kSymbolCircle) {
    // Size 32 gives s = 3 and r = 13: a dot of radius 3 around (x + 16, y - 13) and a ring in a 25
    // pixel box from (x + 3, y - 26), which ends one pixel above the baseline.
    int cx = x + size / 2, r = size / 2 - s, cy = y - r;
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawEllipse(QRectF(cx - s, cy - s, 2 * s, 2 * s));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    drawn = QRectF(cx - r, cy - r, 2 * r - 1, 2 * r - 1);
    painter->drawEllipse(drawn);
  } else if (code == kSymbolTriangle) {
    int x0 = x + s, e = size - 3 * s;
    // Keeps x0 + x1 even, so the apex lies exactly in the middle. With x = 0 and size 32, x0 = 3
    // and e = 23, so x1 drops from 26 to 25 and the apex is at 14.
    int x1 = x0 + e - ((2 * x0 + e) % 2 != 0 ? 1 : 0);
    int base = y - s / 2 - 1;
    QPolygonF triangle({QPointF(x0, base), QPointF(x1, base), QPointF((x0 + x1) / 2, base - e)});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(triangle);
    drawn = triangle.boundingRect();
  } else {
    // Same half and margin as HalfAndMargin, so the bar fits the measured width. Size 32 with
    // descent 8 gives a bar 16 long and 3 high, from (x + 1, y - 12).
    int length = (size + 1) / 2;
    int top = y - int(std::floor(size / 2.0 - 0.28125 * descent - s / 2.0));
    drawn = QRectF(x + size / 32, top, length, s);
    painter->fillRect(drawn, colour);
  }
  // The outline reaches beyond the shape's box, so the reported area grows with the stroke width.
  ReportDcDrawn(dc, drawn.toAlignedRect().adjusted(-s - 1, -s - 1, s + 1, s + 1));
  return 1;
}

// The strokes use the pen already selected in the device context, which DrawSymbolGlyph sets up.
// For width 32 and a stroke of 1 they stand at x0 + 8 and x0 + 20, evenly placed in the measured
// advance of 28, and run from Y - 1 up to Y - 30.
void DrawParallelSign(TextDrawContext* context, int width) {
  DeviceContext* dc = PortDc(context);
  if (!dc) return;
  int w = StrokeWidth(context);
  int x0 = context->X;
  int y0 = context->Y - (w + 1) / 2;
  int y1 = y0 + 3 * w - width;
  SaveDC(dc);
  SelectObject(dc, GetStockObject(kNullBrush));
  for (int x : {x0 + w + width * 7 / 32, x0 + width * 7 / 8 - w - width * 7 / 32}) {
    MoveToEx(dc, x, y0);
    LineTo(dc, x, y1);
  }
  RestoreDC(dc, -1);
}

void MeasureSymbolPair(int* width1, int* width2, TextDrawContext* context, int ch1, int ch2, int size, int* ascent,
                       int* descent) {
  // These values stand if no device context or font is available: each width equals the size, and
  // ascent and descent are 0.
  int widths[2] = {size, size};
  FontMetricsInfo metrics = {};
  MeasuringDc measuring(context);
  if (DeviceContext* dc = measuring.dc()) {
    QFont font;
    font.setFamilies(QStringList{QString::fromStdU16String(SymbolFaceName())});
    if (size > 0) font.setPixelSize(size);
    ScopedFont face(dc, CreateFontObject(font));
    if (face.selected()) {
      int chars[2] = {ch1, ch2};
      for (int i = 0; i < 2; ++i) {
        std::u16string text = LowByte(chars[i]);
        if (!Texts().MeasureText(dc, text.data(), 1, &widths[i], nullptr)) widths[i] = size;
      }
      if (!Texts().GetTextMetrics(dc, &metrics)) metrics = {};
    }
  }
  if (width1) *width1 = widths[0];
  if (width2) *width2 = widths[1];
  // Internal leading is taken off, so this is less than the ascent DrawSymbolCharacter uses to
  // place the text.
  if (ascent) *ascent = metrics.Ascent - metrics.InternalLeading;
  if (descent) *descent = metrics.Descent;
}

void DrawSymbolCharacter(TextDrawContext* context, int ch1, int ch2, int size, int gap) {
  DeviceContext* dc = PortDc(context);
  if (!dc) return;
  QFont font;
  Host().TextStyleToLogFont(&font, context->Style);
  // Replaces only the family, after the style has filled in the font's other properties.
  font.setFamilies(QStringList{QString::fromStdU16String(SymbolFaceName())});
  if (size > 0) font.setPixelSize(size);
  ScopedFont face(dc, CreateFontObject(font));
  if (!face.selected()) return;
  int previousMode = SetBkMode(dc, kTransparent);
  FontMetricsInfo metrics = {};
  Texts().GetTextMetrics(dc, &metrics);
  // The full ascent, including internal leading, leads from the baseline to the top of the text
  // cell.
  int top = context->Y - metrics.Ascent;
  std::u16string first = LowByte(ch1), second = LowByte(ch2);
  Texts().DrawText(dc, context->X, top, first.data(), 1);
  // The gap counts from the left edge of the first character, not from its right edge.
  Texts().DrawText(dc, context->X + gap, top, second.data(), 1);
  SetBkMode(dc, previousMode);
}

void ArcGdi(const Rect16& rect, TextDrawContext* context, float width) {
  DeviceContext* dc = PortDc(context);
  if (!dc) return;
  SelectStylePenWidth(context, width);
  // The factor is about (1 - cos 45°) / 2. In a square box 100 wide, d is 14.6 and the two points
  // lie on the circle at 45° and 135°, so the arc is its top quarter.
  double d = (rect.right - rect.left) * 0.1464461;
  ArcOnDc(dc, BoxOf(rect), QPointF(rect.right - d, rect.top + d), QPointF(rect.left + d, rect.top + d));
}

void PolygonGdi(const Rect16& rect, TextDrawContext* context, float width) {
  DeviceContext* dc = PortDc(context);
  if (!dc) return;
  SelectStylePenWidth(context, width);
  // The notch lies a quarter of the height below the apex: a rectangle 20 high puts it 5 down.
  // Below a height of 4 this is zero, and an open chevron is drawn instead of a filled shape.
  int f = (rect.bottom - rect.top) / 4;
  int m = (rect.left + rect.right) / 2;
  if (f <= 0) {
    PolyOnDc(dc, QPolygonF({QPointF(rect.left, rect.bottom), QPointF(m, rect.top), QPointF(rect.right, rect.bottom)}),
             false);
    return;
  }
  GdiHandle previous = SelectObject(dc, GetStockObject(kBlackBrush));
  PolyOnDc(dc,
           QPolygonF({QPointF(rect.left, rect.bottom), QPointF(m, rect.top), QPointF(rect.right, rect.bottom),
                      QPointF(m, rect.top + f)}),
           true);
  // The stock brush needs no deletion; only the earlier brush has to go back.
  if (previous) SelectObject(dc, previous);
}

void PolylineGdi(TextDrawContext* context, const Rect16& rect, float width, int arrowLeft, int arrowRight) {
  DeviceContext* dc = PortDc(context);
  if (!dc) return;
  SelectStylePenWidth(context, width);
  int c = std::max(1, int(width));
  // Arrowheads reach 2 * c above the line, so it moves down to keep them inside the rectangle.
  // Width 2 puts it at top + 5, with the arrow ends at top + 1 and top + 9.
  int y = (arrowLeft || arrowRight) ? rect.top + 3 * c - c / 2 : rect.top;
  PolyOnDc(dc, QPolygonF({QPointF(rect.left, y), QPointF(rect.right, y)}), false);
  if (arrowLeft) {
    PolyOnDc(dc, QPolygonF({QPointF(rect.left + 2 * c, y - 2 * c), QPointF(rect.left, y)}), false);
    PolyOnDc(dc, QPolygonF({QPointF(rect.left + 2 * c, y + 2 * c), QPointF(rect.left, y)}), false);
  }
  if (arrowRight) {
    PolyOnDc(dc, QPolygonF({QPointF(rect.right - 2 * c, y - 2 * c), QPointF(rect.right, y)}), false);
    PolyOnDc(dc, QPolygonF({QPointF(rect.right - 2 * c, y + 2 * c), QPointF(rect.right, y)}), false);
  }
}
