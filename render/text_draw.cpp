/*
 * Measures, draws, fits and hit-tests runs of text in a style's font, switching to a Symbol-face
 * font for characters the style font lacks. Each run operation finds a device context, splits the
 * run into RunPieces and works through them from left to right, noting in the caller's cache word
 * whether the split can be skipped next time. On a port with a device context the runs use
 * whatever font is selected there, so SelectTextStyleFont must come first. Sections nest and must
 * be paired; the opacity, outer pen, saved modes and last font are shared by all contexts.
 */
#include "render/text_draw.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "platform/symbol_face.h"
#include "platform/text_device.h"
#include "render/draw_port.h"
#include "render/pens.h"
#include "render/text_pens.h"

namespace {

// Text-drawing sections open now, the pen selected when the outermost one began, and the background modes
// the sections replaced.
int gTextDepth = 0;
// 0 when the outermost section began without a device context; EndTextDrawing then leaves the
// current pen alone.
GdiHandle gOuterPen = 0;
// The opacity of the text being drawn; 1.0 outside text drawing.
float gTextOpacity = 1.0f;
// One entry per open section, because a nested section overwrites the single SavedBackgroundMode
// field of the port.
std::vector<int> gSavedBackgroundModes;
// A style font made while no drawing section was open: nobody else deletes it.
GdiHandle gLooseFont = 0;

constexpr int kFontKeyWords[8] = {kStyleFont,      kStyleSize,     kStyleWeight, kStyleSlant,
                                  kStyleUnderline, kStyleOvermark, kStyleWidth,  kStyleLevel};

// The style words a font is made from.
void StyleFontKey(const TextStyle& style, int16_t key[8]) {
  // The words keep the order of kFontKeyWords, so two keys can be compared position by position.
  for (int i = 0; i < 8; ++i) key[i] = style.word[kFontKeyWords[i]];
}

// Whether the last selected font was made for the style's font words.
bool LastFontFits(const TextStyle& style) {
  // The type check rejects a remembered handle that no longer names a font, even if its key would
  // still match.
  if (!LastSelectedFont.KeyValid || GetObjectType(LastSelectedFont.Font) != kObjFont) return false;
  int16_t key[8];
  StyleFontKey(style, key);
  return std::equal(key, key + 8, LastSelectedFont.Key);
}

// Null for a missing context, a missing port or a port without a device context; callers treat all
// three alike.
DeviceContext* PortDc(const TextDrawContext* context) {
  return context && context->Port ? context->Port->Hdc : nullptr;
}

// Pen positions and style words are 16 bits wide, so a sum saturates instead of wrapping: 32760 +
// 20 gives 32767, not a negative position.
int16_t Clamp16(int value) { return int16_t(std::clamp(value, -32768, 32767)); }

// The word is reset only when the font word differs; a change of size or weight keeps the state.
// The cast matters for negative font words: -1 must compare as 65535, as it is stored in the high
// half.
void TouchCache(uint32_t* cache, int16_t fontWord) {
  if (cache && (*cache >> 16) != uint16_t(fontWord)) *cache = RunCacheWord(fontWord, kRunNotKnown);
}

// Tests the whole low byte, so 2 is direct but 3 (direct with the fallback bit) is not: a run that
// needed the fallback font is split again on each call.
bool IsDirect(const uint32_t* cache) { return cache && (*cache & 0xFF) == kRunDirect; }

// A run cut into pieces that the style font shows and pieces that the fallback font (the Symbol face)
// shows; a fallback piece holds the face's bytes. The style font is selected again at the end.
class RunPieces {
 public:
  struct Piece {
    int Start;  // in the run's text
    std::u16string Text;
    bool Fallback;
  };

  RunPieces(const TextDrawContext* context, DeviceContext* dc, const char16_t* text, int length, bool direct)
      : context_(context), dc_(dc) {
    // A direct run skips the glyph lookups and becomes a single style-font piece.
    if (direct) {
      pieces_.push_back({0, std::u16string(text, size_t(length)), false});
      return;
    }
    // The style font must be selected in dc here, since HasGlyph is asked about that context. A
    // character without a Symbol byte stays in the style font even when that font lacks it.
    for (int i = 0; i < length; ++i) {
      int byte = SymbolFaceByte(text[i]);
      bool fallback = byte != 0 && !Texts().HasGlyph(dc, text[i]);
      // A new piece starts only where the font changes, so neighbours alternate. Each character
      // yields exactly one unit, which lets FitTextRun and HitTextRun use piece lengths as counts
      // of characters in the run.
      if (pieces_.empty() || pieces_.back().Fallback != fallback) pieces_.push_back({i, {}, fallback});
      pieces_.back().Text.push_back(fallback ? char16_t(byte) : text[i]);
      anyFallback_ = anyFallback_ || fallback;
    }
  }
  ~RunPieces() {
    if (fallbackFont_) {
      // The fallback font is taken out of the context before it is deleted, and only if it is
      // still the selected one.
      if (GetCurrentObject(dc_, kObjFont) == fallbackFont_) SelectObject(dc_, styleFont_);
      DeleteObject(fallbackFont_);
    }
  }
  RunPieces(const RunPieces&) = delete;
  RunPieces& operator=(const RunPieces&) = delete;

  const std::vector<Piece>& pieces() const { return pieces_; }
  bool anyFallback() const { return anyFallback_; }

  // Selects the font of a piece; false when the fallback font cannot be made (the style font stays).
  bool Select(bool fallback) {
    if (!fallback) {
      if (fallbackFont_ && GetCurrentObject(dc_, kObjFont) == fallbackFont_) SelectObject(dc_, styleFont_);
      return true;
    }
    // Made on first need and kept for the later pieces of the run. The style font is remembered
    // before the fallback replaces it, as the way back for later pieces and for the destructor.
    if (!fallbackFont_) {
      fallbackFont_ = Host().CreateDefaultFaceFont(context_->Style);
      if (!fallbackFont_) return false;
      styleFont_ = GetCurrentObject(dc_, kObjFont);
    }
    SelectObject(dc_, fallbackFont_);
    return true;
  }

 private:
  const TextDrawContext* context_;
  DeviceContext* dc_;
  std::vector<Piece> pieces_;
  bool anyFallback_ = false;
  GdiHandle fallbackFont_ = 0;
  GdiHandle styleFont_ = 0;
};

void MarkScanned(uint32_t* cache, int16_t fontWord, const RunPieces& run) {
  // For font word 5 this stores 0x00050002 when the style font served the whole run and 0x00050003
  // when a piece needed the fallback.
  if (cache) *cache = RunCacheWord(fontWord, kRunDirect | (run.anyFallback() ? kRunFallback : 0));
}

int MeasureWidth(DeviceContext* dc, const std::u16string& text) {
  int width = 0;
  // A failed measurement counts as width 0, so the piece adds nothing to a total or to the pen
  // position.
  if (!Texts().MeasureText(dc, text.data(), int(text.size()), &width, nullptr)) return 0;
  return width;
}

// Fits one piece: the characters that fit, plus the next one when less than half of it sticks out.
void FitPiece(DeviceContext* dc, const std::u16string& text, int maxWidth, int* count, int* broke) {
  int length = int(text.size());
  std::vector<int> extents(size_t(length), 0);
  int fit = 0;
  if (!Texts().MeasureTextFit(dc, text.data(), length, maxWidth, &fit, extents.data())) {
    *count = 0;
    *broke = 1;
    return;
  }
  // Keeps the index fit - 1 and the substr below inside the text whatever count comes back.
  fit = std::clamp(fit, 0, length);
  if (fit == length) {
    // Everything fits: there is no next character to look at.
    *count = length;
    *broke = 0;
    return;
  }
  // Extents are cumulative, so the last fitting one is the width already used.
  int used = fit > 0 ? extents[size_t(fit - 1)] : 0;
  int next = MeasureWidth(dc, text.substr(size_t(fit), 1));
  // With maxWidth 100 and 95 used, 5 pixels are left: a next character 8 wide counts (4 < 5),
  // while one 10 wide does not (5 < 5 fails) and breaks the run.
  if (next / 2.0 < double(maxWidth - used)) {
    *count = fit + 1;
    *broke = 0;
  } else {
    *count = fit;
    *broke = 1;
  }
}

void DrawLine(DeviceContext* dc, int x, int top, const std::u16string& text) {
  Texts().DrawText(dc, x, top, text.data(), int(text.size()));
}

}  // namespace

// --- measuring device context ---

MeasuringDc::MeasuringDc(const TextDrawContext* context) {
  // A port's own context is used as it stands, with no font selected into it and nothing to
  // release; desktop_ and temporary_ stay empty.
  dc_ = PortDc(context);
  if (dc_ || !context) return;
  desktop_ = dc_ = GetDesktopDC();
  if (!dc_) return;
  // The last selected font serves only when it was made for this style: a font left selected by other text
  // (a larger caption) would measure a label too large.
  if (LastFontFits(context->Style)) {
    SelectObject(dc_, LastSelectedFont.Font);
  } else if ((temporary_ = Host().CreateStyleFont(context->Style))) {
    SelectObject(dc_, temporary_);
  }
}

MeasuringDc::~MeasuringDc() {
  // The context is given up first, so the temporary font is not deleted while this object still
  // holds a context that has it selected.
  if (desktop_) ReleaseDesktopDC(desktop_);
  if (temporary_) DeleteObject(temporary_);
}

// --- sections ---

void BeginTextDrawing(TextDrawContext* context) {
  if (!context || !context->Port) return;
  DrawPort* port = context->Port;
  gTextOpacity = context->Opacity;
  PushPortMode(port);
  DeviceContext* dc = port->Hdc;
  // 0 stands for no mode replaced, and EndTextDrawing restores nothing for it.
  port->SavedBackgroundMode = dc ? SetBkMode(dc, kTransparent) : 0;
  gSavedBackgroundModes.push_back(port->SavedBackgroundMode);
  // Only the outermost section records the pen; nested ones may begin with a style pen already
  // selected.
  if (gTextDepth++ == 0) gOuterPen = dc ? GetCurrentObject(dc, kObjPen) : 0;
  BeginPortDrawing(port);
}

void EndTextDrawing(TextDrawContext* context) {
  if (!context || !context->Port || gTextDepth == 0) return;
  DrawPort* port = context->Port;
  // Undoes BeginTextDrawing in reverse: the drawing section closes first and the port mode is
  // popped last.
  EndPortDrawing(port);
  DeviceContext* dc = port->Hdc;
  if (--gTextDepth == 0) {
    GdiHandle pen = dc ? GetCurrentObject(dc, kObjPen) : 0;
    // A pen other than the one found at the start was selected during the sections and is disposed
    // of here. The outer pen goes back in first, and LastStylePen is cleared if it holds the same
    // handle, so that no later lookup finds a deleted pen.
    if (dc && pen && gOuterPen && pen != gOuterPen) {
      SelectObject(dc, gOuterPen);
      if (pen == LastStylePen.Pen) LastStylePen = {};
      DeleteObject(pen);
    }
    gOuterPen = 0;
    gTextOpacity = 1.0f;
  }
  int saved = gSavedBackgroundModes.empty() ? 0 : gSavedBackgroundModes.back();
  if (!gSavedBackgroundModes.empty()) gSavedBackgroundModes.pop_back();
  port->SavedBackgroundMode = saved;
  if (dc && saved) SetBkMode(dc, saved);
  PopPortMode(port);
}

// --- font and colour ---

void SelectTextStyleFont(TextDrawContext* context) {
  if (!context) return;
  DeviceContext* dc = PortDc(context);
  // Set before the early return below, because colour is not in the font key: two styles may share
  // a font and differ in colour.
  if (dc) SetTextColor(dc, DrawableColour(ContextStyleColour(context, gTextOpacity)));
  CurrentPenState pen = CurrentPen();
  // The pen takes the unfaded colour and carries the opacity separately, unlike the text colour
  // above. This state is updated even when the port has no device context.
  pen.Colour = ContextStyleColour(context, 1.0f);
  pen.Opacity = gTextOpacity;
  SetCurrentPen(pen);
  if (!dc) return;
  // Both tests are needed: the font may fit the style yet no longer be selected in this context,
  // or be selected but made for other font words.
  if (LastSelectedFont.Font && GetCurrentObject(dc, kObjFont) == LastSelectedFont.Font &&
      LastFontFits(context->Style)) {
    return;
  }
  int16_t key[8];
  StyleFontKey(context->Style, key);
  GdiHandle font = Host().CreateStyleFont(context->Style);
  if (!font) return;  // the previous font stays
  SelectObject(dc, font);
  // The old loose font goes only after the new one has replaced it in the context. The new font
  // becomes loose in turn if CachePortObject does not take it.
  if (gLooseFont && gLooseFont != font) DeleteObject(gLooseFont);
  gLooseFont = CachePortObject(font) ? 0 : font;
  LastSelectedFont.Font = font;
  std::copy(key, key + 8, LastSelectedFont.Key);
  LastSelectedFont.KeyValid = 1;
}

void GetStyleTextMetrics(TextDrawContext* context, int* ascent, int* descent, int* internalLeading) {
  FontMetricsInfo metrics = {};
  MeasuringDc measuring(context);
  if (!measuring.dc() || !Texts().GetTextMetrics(measuring.dc(), &metrics)) metrics = {};
  if (ascent) *ascent = metrics.Ascent;
  if (descent) *descent = metrics.Descent;
  if (internalLeading) *internalLeading = metrics.InternalLeading;
}

// --- runs ---

bool MeasureTextRun(TextDrawContext* context, uint32_t* cache, const char16_t* text, int length, int* width) {
  if (width) *width = 0;
  if (!context) return false;
  int16_t fontWord = context->Style.word[kStyleFont];
  TouchCache(cache, fontWord);
  // An empty run is a success with width 0, and needs no device context.
  if (!text || length <= 0) return true;
  MeasuringDc measuring(context);
  DeviceContext* dc = measuring.dc();
  if (!dc) return false;
  int total = 0;
  {
    // Declared after measuring, so the style font is reselected and the fallback font deleted
    // while the context is still held.
    RunPieces run(context, dc, text, length, IsDirect(cache));
    for (const RunPieces::Piece& piece : run.pieces()) {
      run.Select(piece.Fallback);
      total += MeasureWidth(dc, piece.Text);
    }
    if (!IsDirect(cache)) MarkScanned(cache, fontWord, run);
  }
  if (width) *width = total;
  return true;
}

void DrawTextInStyleFont(int length, uint32_t* cache, TextDrawContext* context, const char16_t* text, int ascentOffset,
                         int descentOffset) {
  if (!context || !text || length <= 0) return;
  DeviceContext* dc = PortDc(context);
  // With nothing to draw on, the pen still advances by the measured width, so that text placed
  // after this run keeps its position.
  if (!dc) {
    int width = 0;
    MeasureTextRun(context, cache, text, length, &width);
    context->X = Clamp16(context->X + width);
    return;
  }
  int16_t fontWord = context->Style.word[kStyleFont];
  TouchCache(cache, fontWord);
  bool direct = IsDirect(cache);
  RunPieces run(context, dc, text, length, direct);
  bool adjusted = false;
  int fallbackAscent = ascentOffset;
  for (const RunPieces::Piece& piece : run.pieces()) {
    // Style pieces keep the caller's offset; only fallback pieces use the shifted one.
    int ascent = ascentOffset;
    if (piece.Fallback) {
      if (!adjusted) {
        // The fallback font's baseline is put on the style font's, once per run.
        FontMetricsInfo style = {}, fallback = {};
        // Read before the switch: at the first fallback piece the style font is still selected.
        Texts().GetTextMetrics(dc, &style);
        if (run.Select(true)) Texts().GetTextMetrics(dc, &fallback);
        // With an offset of 12, a style ascent of 12 and a fallback ascent of 15, the piece is
        // drawn with its top 15 above the baseline, so both fonts stand on the same line.
        fallbackAscent = ascentOffset + (fallback.Ascent - style.Ascent);
        adjusted = true;
      }
      run.Select(true);
      ascent = fallbackAscent;
    } else {
      run.Select(false);
    }
    // Measured with the font just selected for the piece, the same one that draws it.
    int width = MeasureWidth(dc, piece.Text);
    DrawLine(dc, context->X, context->Y - ascent, piece.Text);
    context->X = Clamp16(context->X + width);
  }
  (void)descentOffset;  // the line's box only reaches below the baseline; nothing is clipped to it
  if (!direct) MarkScanned(cache, fontWord, run);
}

// Works in the currently selected font without splitting off fallback pieces, and leaves the
// context's X unchanged.
int DrawTextLineW(QPoint point, const char16_t* text, int ascent, int length, TextDrawContext* context, int) {
  DeviceContext* dc = PortDc(context);
  if (!dc || !text || length <= 0) return 0;
  std::u16string line(text, size_t(length));
  int width = MeasureWidth(dc, line);
  DrawLine(dc, point.x(), point.y() - ascent, line);
  return width;
}

void FitTextRun(int maxWidth, uint32_t* cache, const char16_t* text, int length, TextDrawContext* context, int* count,
                int* broke) {
  int fitted = 0, brokeOff = 0;
  if (context && text && length > 0) {
    int16_t fontWord = context->Style.word[kStyleFont];
    TouchCache(cache, fontWord);
    MeasuringDc measuring(context);
    if (DeviceContext* dc = measuring.dc()) {
      RunPieces run(context, dc, text, length, IsDirect(cache));
      int remaining = maxWidth;
      const auto& pieces = run.pieces();
      for (size_t i = 0; i < pieces.size(); ++i) {
        run.Select(pieces[i].Fallback);
        // Pieces before the last are taken whole while they fit. The last one, or the first that
        // is too wide, goes to FitPiece with the width left: for maxWidth 50 and pieces 20 and 40
        // wide, the second is fitted into 30.
        if (i + 1 < pieces.size()) {
          int width = MeasureWidth(dc, pieces[i].Text);
          if (width <= remaining) {
            fitted += int(pieces[i].Text.size());
            remaining -= width;
            continue;
          }
        }
        int pieceCount = 0;
        FitPiece(dc, pieces[i].Text, remaining, &pieceCount, &brokeOff);
        fitted += pieceCount;
        break;
      }
      if (!IsDirect(cache)) MarkScanned(cache, fontWord, run);
    }
  }
  if (count) *count = std::min(fitted, std::max(length, 0));
  if (broke) *broke = brokeOff;
}

bool HitTextRun(int x, uint32_t* cache, const char16_t* text, int length, TextDrawContext* context, int* index,
                int rounding) {
  if (index) *index = 0;
  // An empty run has just the boundary 0, so it succeeds whenever there is a context.
  if (!context || !text || length <= 0) return context != nullptr;
  int16_t fontWord = context->Style.word[kStyleFont];
  TouchCache(cache, fontWord);
  MeasuringDc measuring(context);
  DeviceContext* dc = measuring.dc();
  if (!dc) return false;
  // The x of every character boundary, 0 first.
  std::vector<int> bounds(1, 0);
  {
    RunPieces run(context, dc, text, length, IsDirect(cache));
    for (const RunPieces::Piece& piece : run.pieces()) {
      run.Select(piece.Fallback);
      int pieceLength = int(piece.Text.size());
      std::vector<int> extents(size_t(pieceLength), 0);
      int fit = 0;
      Texts().MeasureTextFit(dc, piece.Text.data(), pieceLength, 0, &fit, extents.data());
      // Extents start from 0 in each piece, so they are shifted by the right edge of the piece
      // before.
      int base = bounds.back();
      for (int e : extents) bounds.push_back(base + e);
    }
    if (!IsDirect(cache)) MarkScanned(cache, fontWord, run);
  }
  int found = 0;
  for (int i = 1; i < int(bounds.size()); ++i) {
    // With boundaries 0, 6 and 14, x = 11 gives index 2 with rounding (3 away against 5) and index
    // 1 without. At x = 10 the two are equally near, and the strict comparison keeps the earlier
    // one.
    bool take =
        rounding ? std::abs(x - bounds[size_t(i)]) < std::abs(x - bounds[size_t(found)]) : bounds[size_t(i)] <= x;
    if (take) found = i;
  }
  if (index) *index = found;
  return true;
}

void SlantCaretLine(const TextStyle& style, QPoint* top, QPoint* bottom) {
  if (!top || !bottom) return;
  if (style.word[kStyleSlant] == 2) {
    // For a line from y 100 to 120 at x 10, lean is 4: the bottom moves to x 8 and the top to x
    // 12. The top is placed from the bottom's new x, so its own x is ignored.
    int lean = (bottom->y() - top->y()) / 5;
    bottom->rx() -= lean / 2;
    top->rx() = bottom->x() + lean;
  } else {
    top->rx() -= 1;
    bottom->rx() -= 1;
  }
}

// --- set-up ---

void InitPortForTextStyle(DrawPort* port, const TextStyle* style, TextDrawContext* context, DeviceContext* hdc,
                          int bold) {
  if (!port || !context) return;
  InitDrawPort(port, hdc);
  *context = {};
  context->Port = port;
  context->Opacity = 1.0f;
  if (style) {
    context->Style = *style;
  } else {
    // The level, font and size words are then replaced below; the other words keep this 1.
    std::fill(std::begin(context->Style.word), std::end(context->Style.word), int16_t{1});
    context->Style.word[kStyleLevel] = 0;
    const QFont* font = FontOfObject(GetCurrentObject(hdc, kObjFont));
    std::u16string face = font ? font->family().toStdU16String() : std::u16string();
    context->Style.word[kStyleFont] = Clamp16(Host().FindFontIndexByFace(face) + 1);
    FontMetricsInfo metrics = {};
    if (!hdc || !Texts().GetTextMetrics(hdc, &metrics)) metrics = {};
    // A height of 16 with an internal leading of 3 gives size 13, and 15 once bold adds its 2.
    // Unreadable metrics give size 0 before that addition.
    context->Style.word[kStyleSize] = Clamp16(metrics.Height - metrics.InternalLeading);
  }
  if (bold) {
    // Changes the context's copy of the style; the caller's style is untouched.
    context->Style.word[kStyleSize] = Clamp16(context->Style.word[kStyleSize] + 2);
    context->Style.word[kStyleWeight] = 2;
  }
}
