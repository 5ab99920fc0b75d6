/*
 * Converts colours between their encodings, blends them byte by byte and derives the palette and
 * contrast colours from a background. The sixteen custom colours are module state: the setters
 * change them, and a default palette made afterwards picks up the change. Contrast colours are
 * computed into a plain struct first and then copied into a port, so either half can be used
 * alone.
 */
#include "render/colour_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "render/draw_port.h"

namespace {

std::array<Colorref, 16> gCustomColours = kDefaultCustomColours;

// Owned here: SetCustomColours takes the record over and frees it on the next call, which also
// ends the life of any pointer got from GetKeptCustomColours.
uint32_t* gKeptCustomColours = nullptr;

int ByteAt(uint32_t value, int index) { return int((value >> (8 * index)) & 0xFF); }

int ChannelSum(Colorref colour) { return ByteAt(colour, 0) + ByteAt(colour, 1) + ByteAt(colour, 2); }

}  // namespace

// --- stored colours ---

void StoreColourTriple(int16_t* colour, const uint8_t rgb[3]) {
  // The offset keeps black apart from no colour: channel 0 is stored as 1 and 255 as 256.
  for (int i = 0; i < 3; ++i) colour[i] = int16_t(rgb[i] + 1);
}

int PackStoredColour(const int16_t* colour, uint32_t* value) {
  // Red alone decides whether there is a colour. The words 1, 129, 256 unpack to red 0, green 128,
  // blue 255 and pack as 0xFF8000.
  if (colour[0] <= 0) {
    *value = kNoPackedColour;
    return 0;
  }
  uint32_t packed = 0;
  for (int i = 0; i < 3; ++i) packed |= uint32_t((colour[i] - 1) & 0xFF) << (8 * i);
  *value = packed;
  return 1;
}

// --- conversions ---

Colorref BytesToColorref(const uint8_t rgb[3]) { return rgb[0] | (rgb[1] << 8) | (uint32_t(rgb[2]) << 16); }

bool SameRgb(uint32_t a, uint32_t b) { return ((a ^ b) & 0xFFFFFF) == 0; }

Argb ColourToArgbAlpha(Colorref colour, uint8_t alpha) {
  // Green keeps its place while red and blue swap: 0x00332211 with alpha 0x80 becomes 0x80112233.
  return (uint32_t(alpha) << 24) | (uint32_t(ByteAt(colour, 0)) << 16) | (colour & 0xFF00) | ByteAt(colour, 2);
}

Argb ColourToArgb(Colorref colour, double opacity) {
  // NaN is caught first because clamp would let it through, and converting it to an integer is
  // undefined. An opacity of 0.5 gives alpha 127.
  double clamped = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
  return ColourToArgbAlpha(colour, uint8_t(std::floor(clamped * 255.0)));
}

// --- blends ---

void BlendColours(uint8_t out[3], const uint8_t a[3], const uint8_t b[3], double x) {
  for (int i = 0; i < 3; ++i) out[i] = uint8_t(int(x * a[i] + (1.0 - x) * b[i]));
}

uint32_t AverageColours(uint32_t a, uint32_t b) {
  uint32_t result = 0;
  // Working byte by byte stops a carry from spilling into the next channel; 255 and 0 average to
  // 127.
  for (int i = 0; i < 4; ++i) result |= uint32_t((ByteAt(a, i) + ByteAt(b, i)) / 2) << (8 * i);
  return result;
}

void AverageFourColours(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    result |= uint32_t((ByteAt(a, i) + ByteAt(b, i) + ByteAt(c, i) + ByteAt(d, i)) / 4) << (8 * i);
  }
  *value = result;
}

void DarkenedWindowColour(Colorref* value) {
  Colorref window = SystemWindowColour();
  Colorref result = 0;
  for (int i = 0; i < 3; ++i) {
    int c = ByteAt(window, i);
    result |= uint32_t(c > 25 ? c - 25 : 1) << (8 * i);
  }
  *value = result;
}

// --- custom colours ---

int SetCustomColours(uint32_t* record) {
  std::free(gKeptCustomColours);
  gKeptCustomColours = nullptr;
  if (!record) return 0;
  // A shorter record replaces only the first colours and leaves the rest as they were; a count of
  // 20 is cut to 16.
  int count = int(std::min<uint32_t>(record[0], 16));
  std::copy(record + 1, record + 1 + count, gCustomColours.begin());
  gKeptCustomColours = record;
  return count;
}

uint32_t* GetCustomColours() {
  // One word for the count and sixteen for the colours. The caller owns the block.
  auto* block = static_cast<uint32_t*>(EngineAlloc(17 * sizeof(uint32_t), 0));
  if (!block) return nullptr;
  block[0] = 16;
  std::copy(gCustomColours.begin(), gCustomColours.end(), block + 1);
  return block;
}

const uint32_t* GetKeptCustomColours() { return gKeptCustomColours; }

const std::array<Colorref, 16>& CustomColours() { return gCustomColours; }

void SetCustomColour(int index, Colorref colour) {
  if (index >= 0 && index < int(gCustomColours.size())) gCustomColours[size_t(index)] = colour;
}

// --- default palette ---

void InitDefaultPalette(Colorref palette[kDefaultPaletteCount]) {
  Colorref window = SystemWindowColour();
  Colorref text = ChannelSum(window) >= kContrastThreshold ? 0x000000 : 0xFFFFFF;
  const std::array<Colorref, 16>& c = gCustomColours;
  // The order is the slot order, so the window colour must stay at index 7, kBackgroundColourSlot.
  const Colorref values[kDefaultPaletteCount] = {c[1],  c[11], c[10], c[8], c[9],     c[12],    c[7], window,
                                                 c[14], text,  c[2],  text, 0x606060, 0x404040, c[1]};
  std::copy(values, values + kDefaultPaletteCount, palette);
}

// --- contrast colours ---

void ComputeContrastColours(Colorref background, Colorref selection, ContrastColours* out) {
  // The test is strict: a grey of 96 in each channel sums to exactly 288 and still gets black
  // text.
  bool dark = ChannelSum(background) < kContrastThreshold;
  out->Background = background;
  out->ContrastText = dark ? 0xFFFFFF : 0x000000;
  out->ContrastHighlight = dark ? 0xFAFA05 : 0x0505FA;
  out->Selection = selection;
  out->SelectionTint = AverageColours(selection, background);
}

void WriteContrastColours(DrawPort* port, const ContrastColours& colours) {
  if (!port) return;
  port->BackgroundColour = colours.Background;
  port->ContrastTextColour = colours.ContrastText;
  port->ContrastHighlightColour = colours.ContrastHighlight;
  port->SelectionColour = colours.Selection;
  port->SelectionTintColour = colours.SelectionTint;
}

int ApplyContrastColours(int preferenceKind, Colorref background, Colorref selection) {
  if (preferenceKind != 6 && preferenceKind != 7) return 0;
  DrawPort* port = nullptr;
  if (!Host().GetCurrentSketchPort(&port) || !port) return 0;
  ContrastColours colours;
  ComputeContrastColours(background, selection, &colours);
  WriteContrastColours(port, colours);
  return 1;
}
