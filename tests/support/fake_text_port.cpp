/*
 * Answers text metrics, measuring and glyph questions from fixed numbers instead of real fonts, so
 * tests can work out expected layouts by hand. The constructor installs the object as the text
 * device and keeps the one it displaced, which the destructor puts back; nested ports must
 * therefore end in reverse order. Calls without a device context fail or do nothing and leave no
 * record.
 */
#include "tests/support/fake_text_port.h"

#include "platform/symbol_face.h"

namespace vmrtest {

namespace {
// Looks at the font selected at the moment of the call, so the font must be selected before
// measuring or drawing.
bool SymbolFaceIn(DeviceContext* dc) {
  const QFont* font = FontOfObject(GetCurrentObject(dc, kObjFont));
  return font && IsSymbolFaceFont(*font);
}
}  // namespace

FakeTextPort::FakeTextPort(FakeTextMetrics metrics) : metrics_(metrics), previous_(SetTextDevice(this)) {}

FakeTextPort::~FakeTextPort() { SetTextDevice(previous_); }

bool FakeTextPort::GetTextMetrics(DeviceContext* dc, FontMetricsInfo* metrics) {
  if (!dc || !metrics) return false;
  metrics->Ascent = SymbolFaceIn(dc) ? metrics_.SymbolFaceAscent : metrics_.Ascent;
  metrics->Descent = metrics_.Descent;
  metrics->Height = metrics->Ascent + metrics->Descent;
  metrics->InternalLeading = metrics_.InternalLeading;
  metrics->AveCharWidth = metrics_.Advance;
  return true;
}

bool FakeTextPort::MeasureText(DeviceContext* dc, const char16_t* text, int length, int* width, int* height) {
  if (!dc) return false;
  measured.emplace_back(text, size_t(length));
  if (width) *width = length * metrics_.Advance;
  if (height) *height = metrics_.Ascent + metrics_.Descent;
  return true;
}

// With an advance of 10, five characters and a maxExtent of 35, the extents are 10 to 50 and fit
// is 3. Extents past the limit are still written.
bool FakeTextPort::MeasureTextFit(DeviceContext* dc, const char16_t* text, int length, int maxExtent, int* fit,
                                  int* extents) {
  if (!dc) return false;
  measured.emplace_back(text, size_t(length));
  int fitting = 0;
  for (int i = 0; i < length; ++i) {
    int extent = (i + 1) * metrics_.Advance;
    if (extents) extents[i] = extent;
    if (extent <= maxExtent) fitting = i + 1;
  }
  if (fit) *fit = fitting;
  return true;
}

bool FakeTextPort::HasGlyph(DeviceContext* dc, char32_t character) {
  ++glyphQueries;
  if (SymbolFaceIn(dc)) return character < 256 && SymbolFaceCharacter(int(character)) != 0xFFFF;
  return missing.find(char16_t(character)) == std::u16string::npos;
}

void FakeTextPort::DrawText(DeviceContext* dc, int x, int top, const char16_t* text, int length) {
  if (!dc || length <= 0) return;
  // The count of port calls so far lets a test order text against other drawing.
  drawn.push_back(
      {std::u16string(text, size_t(length)), x, top, GetTextColor(dc), SymbolFaceIn(dc), recording_.calls().size()});
}

}  // namespace vmrtest
