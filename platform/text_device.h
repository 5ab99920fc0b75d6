#pragma once
// Text on device contexts: measuring and drawing in the font selected in a device context. The program
// installs nothing; the built-in implementation works over Qt's font machinery. Tests may install one with
// fixed metrics. A font of the Symbol face takes its text as bytes of that face (see symbol_face.h).
// User-interface thread only.
#include <cstdint>

struct DeviceContext;

struct FontMetricsInfo {
  int32_t Height;  // ascent + descent
  int32_t Ascent;
  int32_t Descent;
  int32_t InternalLeading;  // the part of the height above the em square
  int32_t AveCharWidth;
};

class TextDevice {
 public:
  virtual ~TextDevice() = default;
  // Metrics of the selected font; false when the device context cannot give them.
  virtual bool GetTextMetrics(DeviceContext* dc, FontMetricsInfo* metrics);
  // Width and height of one line of text; false when the device context cannot measure.
  virtual bool MeasureText(DeviceContext* dc, const char16_t* text, int length, int* width, int* height);
  // The number of leading characters whose total advance is at most maxExtent, and the advance of each
  // prefix in extents[0..length) (extents[i] is the width of the first i + 1 characters).
  virtual bool MeasureTextFit(DeviceContext* dc, const char16_t* text, int length, int maxExtent, int* fit,
                              int* extents);
  // True when the selected font shows the character itself.
  virtual bool HasGlyph(DeviceContext* dc, char32_t character);
  // Draws one line with the top of its character cell at (x, top) in the device context's text colour.
  virtual void DrawText(DeviceContext* dc, int x, int top, const char16_t* text, int length);
};

// The installed implementation (the built-in one unless a test installed its own).
TextDevice& Texts();
// Installs an implementation (not owned); null restores the built-in one. Returns the previous one.
TextDevice* SetTextDevice(TextDevice* device);
