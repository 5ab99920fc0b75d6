#pragma once
// Parametric colour: objects coloured by one value (along the visible spectrum or a grey ramp) or by three
// values (as red, green and blue or as hue, saturation and brightness) over a range of the values. The colour
// scales, the settings of a coloured object, and the Parametric Color command that asks for the settings and
// makes the coloured objects.
#include <cstdint>
#include <memory>

#include "platform/result_codes.h"

struct GObj;

// The words of a coloured object's data: the settings word (low 4 bits the scale mode, bits 4 to 7 the colour
// model), then the range's start and end as two words each.
constexpr uint32_t kColourModeMask = 0x0F;
constexpr uint32_t kColourModelMask = 0xF0;
constexpr uint32_t kColourModelSpectrum = 0x10;
constexpr uint32_t kColourModelGrey = 0x20;
constexpr uint32_t kColourModelRgb = 0x30;
constexpr uint32_t kColourModelHsb = 0x40;
// Scale modes: what happens to values outside the range.
constexpr uint32_t kColourScaleClamp = 0;
constexpr uint32_t kColourScaleWrap = 1;
constexpr uint32_t kColourScaleBounce = 2;

// The place of a value in [0, 1] along the range from start to end under the mode: clamp keeps values outside
// the range at its ends; wrap repeats the range, a value one, three, five … lengths above the start at 1; bounce
// runs every second length back from 1 to 0. A value with no finite place gives 0 (clamp: 1 far above).
void ColorScalePosition(double start, double value, double* t, uint32_t mode, double end);
// The colour (0x00BBGGRR) of a value's place in [low, high]: along the visible spectrum with spectrum set,
// else grey. Always 1.
int SpectrumColorForValue(double low, double high, double value, uint32_t mode, int spectrum, uint32_t* rgb);
// The colour of three values' places in [low, high] as red, green and blue or, with hsb set, as hue,
// saturation and brightness (hue 1 is red, like hue 0). Always 1.
int ColorFromThreeValues(uint32_t mode, double first, double second, double third, double low, double high, int hsb,
                         uint32_t* rgb);

// The colour model of a coloured object (kColourModel…), with the scale mode and the range when asked for; 0
// for objects of other constructions.
uint32_t GetParametricColorSettings(const GObj* object, double* start, uint32_t* mode, double* end);
// The object a coloured object colours: parent 0 followed through coloured objects.
GObj* FindParametricColorBase(GObj* object);

// Dialog kinds and help topics of the one-value and three-value settings.
constexpr int kOneValueColourDialog = 12;
constexpr int kThreeValueColourDialog = 13;
constexpr uint32_t kOneValueColourHelp = 46;
constexpr uint32_t kThreeValueColourHelp = 47;
// The Parametric Color command: with one or three values and objects to colour selected, asks for the
// settings (the dialog of the value count, over a record of four fields: the model choice, the scale mode and
// the range's start and end) and colours each object by the values in one undo step. Cancel, or a range with
// equal ends, changes nothing.
ResultCode ParametricColorCommand(uint32_t parameter);
// Forgets the settings the command remembers between runs.
void ResetParametricColorSettings();

// Installs the colour scales as the interaction services' colour operations for the scope's lifetime, with
// the command's remembered settings fresh; everything comes back at its end.
class ParametricColourScope {
 public:
  ParametricColourScope();
  ~ParametricColourScope();
  ParametricColourScope(const ParametricColourScope&) = delete;
  ParametricColourScope& operator=(const ParametricColourScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
