#pragma once
// A drawing port whose text has fixed metrics: every character advances by the same width, every font has
// the same ascent, descent and internal leading (the Symbol face may have its own ascent). While it lives
// it is the installed text device; it records the text it draws and the text it measures.
#include <string>
#include <vector>

#include "platform/text_device.h"
#include "tests/support/recording_port.h"

namespace vmrtest {

struct FakeTextMetrics {
  int Advance = 10;
  int Ascent = 12;
  int Descent = 3;
  int InternalLeading = 2;
  int SymbolFaceAscent = 12;
};

class FakeTextPort : public TextDevice {
 public:
  explicit FakeTextPort(FakeTextMetrics metrics = {});
  ~FakeTextPort() override;
  FakeTextPort(const FakeTextPort&) = delete;
  FakeTextPort& operator=(const FakeTextPort&) = delete;

  DrawPort* port() { return recording_.port(); }
  DeviceContext* dc() { return recording_.dc(); }
  RecordingPort& recording() { return recording_; }

  // Characters that no font but the Symbol face shows.
  std::u16string missing;

  struct DrawnText {
    std::u16string Text;
    int X, Top;
    Colorref Colour;
    bool SymbolFace;
    size_t CallsBefore;  // the port's recorded calls when the text was drawn
  };
  std::vector<DrawnText> drawn;
  std::vector<std::u16string> measured;  // every text measured or fitted
  int glyphQueries = 0;

  bool GetTextMetrics(DeviceContext* dc, FontMetricsInfo* metrics) override;
  bool MeasureText(DeviceContext* dc, const char16_t* text, int length, int* width, int* height) override;
  bool MeasureTextFit(DeviceContext* dc, const char16_t* text, int length, int maxExtent, int* fit,
                      int* extents) override;
  bool HasGlyph(DeviceContext* dc, char32_t character) override;
  void DrawText(DeviceContext* dc, int x, int top, const char16_t* text, int length) override;

 private:
  FakeTextMetrics metrics_;
  RecordingPort recording_;
  TextDevice* previous_;
};

}  // namespace vmrtest
