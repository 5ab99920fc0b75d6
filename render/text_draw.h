#pragma once
// Text on the drawing port: a text-drawing context (a port, a text style, a pen position and a fade), text
// sections, the style font with its one-entry key cache, and measuring, drawing, fitting and hitting runs
// of text. Characters that the style's face cannot show but the Symbol face can are drawn in a fallback
// font of that face. User-interface thread only.
#include <QPoint>
#include <cstdint>

#include "foundation/text_style.h"
#include "platform/device_context.h"

struct DrawPort;

struct TextDrawContext {
  DrawPort* Port;
  TextStyle Style;  // colour words hold channel + 1
  int16_t X, Y;     // pen position on the baseline, device units
  float Opacity;    // 1.0 opaque
};

// The run cache word a caller keeps per text run: the style's font word in the high 16 bits; in the low
// byte 1 (not yet known) or 2 (no fallback needed: measured and drawn directly), bit 0 set when the run
// needed a fallback font.
constexpr uint32_t kRunNotKnown = 1;
constexpr uint32_t kRunDirect = 2;
constexpr uint32_t kRunFallback = 1;
inline uint32_t RunCacheWord(int16_t fontWord, uint32_t state) { return (uint32_t(uint16_t(fontWord)) << 16) | state; }

// --- sections ---
// Text opacity from the context, the port in mode 1, transparent background, a drawing section.
void BeginTextDrawing(TextDrawContext* context);
void EndTextDrawing(TextDrawContext* context);

// --- font and colour ---
// Text colour = the style colour faded toward the port's background by the text opacity; the current pen
// takes the style colour and the text opacity; the style's font is selected unless the last selected font
// is still selected and was made for the same eight font words (colour is not part of the key).
void SelectTextStyleFont(TextDrawContext* context);
// Of the selected font; all 0 when they cannot be read.
void GetStyleTextMetrics(TextDrawContext* context, int* ascent, int* descent, int* internalLeading);

// --- runs ---
// Width of a run in the style font, with fallback pieces measured in the fallback font. cache may be null.
// Returns false when nothing could measure it (width 0).
bool MeasureTextRun(TextDrawContext* context, uint32_t* cache, const char16_t* text, int length, int* width);
// Draws a run at the context's position with its top ascentOffset above the baseline and advances X.
void DrawTextInStyleFont(int length, uint32_t* cache, TextDrawContext* context, const char16_t* text, int ascentOffset,
                         int descentOffset);
// One line drawn with its top ascent above point's y; returns its width.
int DrawTextLineW(QPoint point, const char16_t* text, int ascent, int length, TextDrawContext* context, int descent);
// How many characters of a run fit into maxWidth: a character that does not wholly fit still counts when
// less than half of it sticks out (broke 0); otherwise broke is 1. Never more than length.
void FitTextRun(int maxWidth, uint32_t* cache, const char16_t* text, int length, TextDrawContext* context, int* count,
                int* broke);
// The character boundary of a run for an x offset from its left edge: the nearest one with rounding, else
// the last one at or before x. Returns false when the run cannot be measured (index 0).
bool HitTextRun(int x, uint32_t* cache, const char16_t* text, int length, TextDrawContext* context, int* index,
                int rounding);
// A caret line from top to bottom: for a slanted style (slant word 2) the line leans right by a fifth of
// its height, the bottom moving left by half of that; otherwise both points move one pixel left.
void SlantCaretLine(const TextStyle& style, QPoint* top, QPoint* bottom);

// --- set-up ---
// Initialises port over hdc and fills context: with a style its words, else the device context's current
// face and its size (character height less internal leading) with every other word 1 (level 0). With
// bold, 2 larger and bold.
void InitPortForTextStyle(DrawPort* port, const TextStyle* style, TextDrawContext* context, DeviceContext* hdc,
                          int bold);

// A device context to measure on: the port's, else the desktop's with the last selected font when it was
// made for the context's style, or else a temporary style font (gone when the scope ends).
class MeasuringDc {
 public:
  explicit MeasuringDc(const TextDrawContext* context);
  ~MeasuringDc();
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;
  DeviceContext* dc() const { return dc_; }

 private:
  DeviceContext* dc_ = nullptr;
  DeviceContext* desktop_ = nullptr;
  GdiHandle temporary_ = 0;
};
