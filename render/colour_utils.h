#pragma once
// Colours in their three encodings: the stored colour of objects and text styles (three signed 16-bit words
// red, green, blue, each holding the channel value + 1; a red word of 0 or below means no colour), the
// COLORREF 0x00BBGGRR of the model and the drawing port, and the ARGB 0xAARRGGBB of anti-aliased pens and
// brushes. Also the sixteen custom colours of the colour chooser, the default palette of new preferences
// and the contrast colours a view takes from its sketch's background.
// User-interface thread only.
#include <QColor>
#include <array>
#include <cstdint>

#include "platform/device_context.h"

// 0xAARRGGBB.
using Argb = uint32_t;

// The packed value of a stored colour that holds no colour.
inline constexpr uint32_t kNoPackedColour = 0x10000;

// --- stored colours (three words: red, green, blue) ---
// Each channel word becomes byte + 1.
void StoreColourTriple(int16_t* colour, const uint8_t rgb[3]);
// 1 and the COLORREF (each word − 1); 0 and kNoPackedColour when the red word is 0 or below.
int PackStoredColour(const int16_t* colour, uint32_t* value);

// --- conversions ---
Colorref BytesToColorref(const uint8_t rgb[3]);
// Equal in the low 24 bits.
bool SameRgb(uint32_t a, uint32_t b);
// Alpha = floor(opacity × 255), opacity taken to 0..1; red and blue change places.
Argb ColourToArgb(Colorref colour, double opacity);
Argb ColourToArgbAlpha(Colorref colour, uint8_t alpha);
inline uint8_t ArgbAlpha(Argb argb) { return uint8_t(argb >> 24); }
inline QColor ArgbToQColor(Argb argb) { return QColor::fromRgba(argb); }

// --- blends ---
// Per channel out = truncate(x × a + (1 − x) × b).
void BlendColours(uint8_t out[3], const uint8_t a[3], const uint8_t b[3], double x);
// Per byte (all four) (a + b) / 2.
uint32_t AverageColours(uint32_t a, uint32_t b);
// Per byte (all four) the sum of the four / 4.
void AverageFourColours(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t* value);
// The system window colour with each channel c above 25 lowered by 25, the others 1.
void DarkenedWindowColour(Colorref* value);

// --- custom colours ---
inline constexpr std::array<Colorref, 16> kDefaultCustomColours = {
    0x000000, 0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
    0xD9668A, 0x800080, 0x008000, 0x800000, 0x000080, 0x4A85C0, 0xC0C0C0, 0x808080};
// Shared with the colour chooser; starts as kDefaultCustomColours.
const std::array<Colorref, 16>& CustomColours();
// Sets one colour (an index outside 0..15 is ignored).
void SetCustomColour(int index, Colorref colour);
// A custom-colour record is an engine block of 32-bit words: a count, then that many COLORREFs.
// Frees the record kept before; with a record copies min(count, 16) colours into CustomColours, keeps the
// record (it is freed when the next one is set) and returns the number copied. Null only forgets the kept
// record and returns 0.
int SetCustomColours(uint32_t* record);
// A new engine block {16, the 16 custom colours}; null when memory is short.
uint32_t* GetCustomColours();
const uint32_t* GetKeptCustomColours();

// --- default palette of new preferences ---
inline constexpr int kDefaultPaletteCount = 15;
// The palette entry (a sketch's colour slot) of the sketch's background: the window colour by default.
inline constexpr int kBackgroundColourSlot = 7;
void InitDefaultPalette(Colorref palette[kDefaultPaletteCount]);

// --- contrast colours of a view ---
// Laid out as the colour block of a DrawPort.
struct ContrastColours {
  Colorref Background;
  Colorref ContrastText;
  Colorref ContrastHighlight;
  Colorref Selection;
  Colorref SelectionTint;
};
// A background whose red, green and blue bytes sum to less than this gets white text.
inline constexpr int kContrastThreshold = 288;
void ComputeContrastColours(Colorref background, Colorref selection, ContrastColours* out);
struct DrawPort;
void WriteContrastColours(DrawPort* port, const ContrastColours& colours);
// After the sketch colours changed (preference kinds 6 and 7): recomputes the contrast colours of the
// current sketch's view port from the sketch's background and selection colours. 1 when a view port took
// them (the views are then to be redrawn), 0 otherwise.
int ApplyContrastColours(int preferenceKind, Colorref background, Colorref selection);
