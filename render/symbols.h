#pragma once
// Symbols of formatted text on the drawing port. Codes 0..255 are byte positions of the Symbol face, 256
// and up are the program's own: 256 circle, 257 parallel sign, 258 triangle, 259 minus. Also the marks
// drawn over text (bars, arrows, arcs, hats) and the large delimiters.
#include <cstdint>

struct Rect16;
struct TextDrawContext;

constexpr int kSymbolCodeCount = 260;
constexpr int kSymbolCircle = 256;
constexpr int kSymbolParallel = 257;
constexpr int kSymbolTriangle = 258;
constexpr int kSymbolMinus = 259;

// The Unicode character of a symbol code, 0xFFFF when it has none (and for the characters left out of
// the palette by the excluded-character string).
char32_t GetSymbolCode(int code);

// ceiling(width / 2), with floor(width / 32) in margin.
int HalfAndMargin(int width, int* margin);

// The advance of a symbol in the context's style; width is the font's ascent, which sizes the program's
// symbols.
int MeasureSymbolGlyph(TextDrawContext* context, int code, int width);
// Draws a symbol on the baseline at the context's position.
void DrawSymbolGlyph(TextDrawContext* context, int code, int ascent, int descent);
// The program's line-drawn symbols (circle, triangle, minus) at the context's position, size being the
// symbol's ascent; 0 for any other code (nothing drawn).
int DrawProgramSymbol(TextDrawContext* context, int code, int size, int descent);
// Two short vertical strokes with the selected pen.
void DrawParallelSign(TextDrawContext* context, int width);

// Two characters of the Symbol face at a pixel size (large delimiters): their widths (size when one
// cannot be measured), and the font's ascent less its internal leading and its descent.
void MeasureSymbolPair(int* width1, int* width2, TextDrawContext* context, int ch1, int ch2, int size, int* ascent,
                       int* descent);
// Draws them in the style's look at that size, the second gap to the right of the first.
void DrawSymbolCharacter(TextDrawContext* context, int ch1, int ch2, int size, int gap);

// Marks over text, in a style pen of width:
// the upper quarter of the circle in rect (over an arc measurement);
void ArcGdi(const Rect16& rect, TextDrawContext* context, float width);
// the hat: open when rect is under 4 pixels high, else a filled arrowhead-like shape;
void PolygonGdi(const Rect16& rect, TextDrawContext* context, float width);
// a bar with arrowheads at either end.
void PolylineGdi(TextDrawContext* context, const Rect16& rect, float width, int arrowLeft, int arrowRight);
