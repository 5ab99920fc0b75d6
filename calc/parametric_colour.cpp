/*
 * Colours geometric objects by measured values and supplies the colour arithmetic for it. The
 * command sorts the selection into values and objects, asks for model, scale mode and range in a
 * dialog, and creates one coloured object per selected object, with the settings packed into its
 * data words. The colour functions bring a value to a position from 0 to 1 through
 * ColorScalePosition and turn positions into a packed colour. ParametricColourScope offers those
 * functions to the interaction services and resets the remembered dialog settings when it begins
 * and ends.
 */
#include "calc/parametric_colour.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/field_descriptor.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "kinds/kind_support.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace {

// Word 0 holds the model and mode bits, words 1 and 2 the start of the range, words 3 and 4 its
// end. ParametricColorCommand writes this layout and GetParametricColorSettings reads it, so they
// must change together.
constexpr uint32_t kColourDataWords = 5;

// The last settings of the command: the model choice and scale mode of each dialog, and the range.
struct ColourSettings {
  // Index 0 belongs to the dialog for one value, index 1 to the one for three. The range below is
  // shared by both.
  int32_t model[2];
  int32_t mode[2];
  double start;
  double end;
};
constexpr ColourSettings kFreshSettings = {
    {0, 0}, {static_cast<int32_t>(kColourScaleBounce), static_cast<int32_t>(kColourScaleBounce)}, 0.0, 1.0};
ColourSettings gSettings = kFreshSettings;

// The fraction is cut off, not rounded, so 0.5 becomes 127. Red goes in the lowest byte: Rgb(1,
// 0.5, 0) is 0x007FFF.
uint32_t Channel(double factor) { return static_cast<uint32_t>(std::clamp(factor, 0.0, 1.0) * 255.0); }
uint32_t Rgb(double r, double g, double b) { return Channel(r) | Channel(g) << 8 | Channel(b) << 16; }

// What the batch makes: one coloured object per object, on the values, with the data words.
struct ColourBatch {
  std::vector<GObj*> objects;
  std::vector<GObj*> values;
  uint32_t words[kColourDataWords];
};

GObj* MakeColouredObject(int index, void* context, uint16_t* status) {
  const auto* batch = static_cast<const ColourBatch*>(context);
  GObj* base = batch->objects[static_cast<size_t>(index)];
  ListOffset parents = 0, data = 0;
  // The base must be the first parent, because FindParametricColorBase follows slot 0; the values
  // come after it in selection order. Once an append fails, ok skips the rest, and both partial
  // lists are freed before returning null.
  bool ok = ListHeapAppend(&parents, base->handle) != 0;
  for (GObj* value : batch->values) ok = ok && ListHeapAppend(&parents, value->handle);
  for (uint32_t word : batch->words) ok = ok && ListHeapAppend(&data, word);
  if (!ok) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    return nullptr;
  }
  GObj* object = NewGObj(kShown, Method::kParametricColour, parents, nullptr, data, 1, 0, status);
  // The coloured copy shows its label when its base does: the label derived from the base's (k gives k'),
  // never the placeholder number a new object starts with.
  if (object && *status == kCreatedNew && LabelOf(FindParametricColorBase(base))->shown)
    UpdateObjectLabel(object, 1, nullptr, 0);
  return object;
}

}  // namespace

void ColorScalePosition(double start, double value, double* t, uint32_t mode, double end) {
  // Position in range lengths from the start. With a range of 0 to 10 the value 25 gives 2.5 and
  // -3 gives -0.3. A start above the end simply reverses the scale.
  const double b = (value - start) / (end - start);
  // A range of no length, or an infinite value, ends here. Only clamping with a positive infinity
  // gives 1.
  if (!std::isfinite(b)) {
    *t = mode == kColourScaleClamp && b > 0 ? 1.0 : 0.0;
    return;
  }
  if (mode == kColourScaleClamp) {
    *t = std::clamp(b, 0.0, 1.0);
    return;
  }
  const double c = std::floor(b);
  double position = b - c;
  // The whole part is negative below the start, hence fabs before the parity test. For -3 it is
  // -1, which is odd; the position is 0.7 and bouncing turns it into 0.3.
  bool odd = std::fmod(std::fabs(c), 2.0) == 1.0;
  // The end of an odd range length belongs to it: one length above the start is 1, not 0.
  if (odd && position == 0) {
    position = 1;
    // Clearing odd keeps the bounce below from turning this 1 back into 0.
    odd = false;
  }
  if (mode == kColourScaleBounce && odd) position = 1 - position;
  *t = std::clamp(position, 0.0, 1.0);
}

int SpectrumColorForValue(double low, double high, double value, uint32_t mode, int spectrum, uint32_t* rgb) {
  double t = 0;
  ColorScalePosition(low, value, &t, mode, high);
  if (!spectrum) {
    *rgb = Rgb(t, t, t);
    return 1;
  }
  // The wavelength in tenths of a nanometre.
  const double w = 3850 + 2900 * t;
  // Neighbouring pieces meet at 4400, 5100 and 6450, so the scale has no jumps. Position 0.5 gives
  // w = 5300, with red about 0.274, green 0.978 and blue 0, that is channels 69, 249 and 0. From
  // 6450 on the initial pure red stands.
  double r = 1, g = 0, b = 0;
  if (w < 4400) {
    r = (4400 - w) / 600;
    g = 0;
    b = 1;
  } else if (w < 5100) {
    r = 0;
    g = 1 - ((5100 - w) / 700) * ((5100 - w) / 700);
    b = 1 - ((w - 4400) / 700) * ((w - 4400) / 700);
  } else if (w < 6450) {
    r = 1 - ((6450 - w) / 1350) * ((6450 - w) / 1350);
    g = 1 - ((w - 5100) / 1350) * ((w - 5100) / 1350);
    b = 0;
  }
  *rgb = Rgb(r, g, b);
  return 1;
}

int ColorFromThreeValues(uint32_t mode, double first, double second, double third, double low, double high, int hsb,
                         uint32_t* rgb) {
  double t1 = 0, t2 = 0, t3 = 0;
  // All three values share one range and mode, so they are comparable only on the same scale.
  ColorScalePosition(low, first, &t1, mode, high);
  ColorScalePosition(low, second, &t2, mode, high);
  ColorScalePosition(low, third, &t3, mode, high);
  if (!hsb) {
    *rgb = Rgb(t1, t2, t3);
    return 1;
  }
  const double s = t2, v = t3;
  // Without saturation the hue has no effect and the colour is a grey of brightness v.
  if (s == 0) {
    *rgb = Rgb(v, v, v);
    return 1;
  }
  // Splits the hue circle into six sectors: i is the sector and f the place within it. Hue 0.25
  // gives h = 1.5; with full saturation and brightness, sector 1 yields (0.5, 1, 0).
  const double h = t1 / 0.16666666666666666;
  const double i = std::floor(h);
  const double f = h - i;
  const double p = v * (1 - s), q = v * (1 - s * f), u = v * (1 - s * (1 - f));
  // Hue 1 comes round to red, as hue 0 does.
  switch (static_cast<int>(std::fmod(i, 6.0))) {
    case 0:
      *rgb = Rgb(v, u, p);
      break;
    case 1:
      *rgb = Rgb(q, v, p);
      break;
    case 2:
      *rgb = Rgb(p, v, u);
      break;
    case 3:
      *rgb = Rgb(p, q, v);
      break;
    case 4:
      *rgb = Rgb(u, p, v);
      break;
    default:
      *rgb = Rgb(v, p, q);
      break;
  }
  return 1;
}

uint32_t GetParametricColorSettings(const GObj* object, double* start, uint32_t* mode, double* end) {
  uint32_t words[kColourDataWords];
  // Each output pointer may be null, and none is written when the object is not a parametric
  // colour or its words cannot be read. The model bits are the return value, with 0 for failure.
  if (!object || object->constraintIndex != Method::kParametricColour ||
      !ReadDataWords(object, kColourDataWords, words))
    return 0;
  if (start) *start = WordsToDouble(words + 1);
  if (end) *end = WordsToDouble(words + 3);
  if (mode) *mode = words[0] & kColourModeMask;
  return words[0] & kColourModelMask;
}

// An object that is not coloured is its own base, and null gives null.
GObj* FindParametricColorBase(GObj* object) {
  // A chain of coloured objects is finite (parents come before children); the bound guards a damaged one.
  for (uint32_t steps = 0; object && object->constraintIndex == Method::kParametricColour && steps < 1u << 20;
       ++steps) {
    GObj* parent = ParentObjectAt(object, 0);
    if (!parent) break;
    object = parent;
  }
  return object;
}

void ResetParametricColorSettings() { gSettings = kFreshSettings; }

ResultCode ParametricColorCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  ColourBatch batch{};
  size_t valueCount = 0;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
    const GenusIndex genus = EffectiveGenus(o);
    if (GenusIsA(genus, Genus::kMeasurement)) {
      // At most three values are kept but all are counted, so a selection of four measurements is
      // turned down below instead of being cut to three.
      if (batch.values.size() < 3) batch.values.push_back(o);
      ++valueCount;
    } else if (GenusIsA(genus, Genus::kGeometricPath) || GenusIsA(genus, Genus::kPointLike)) {
      batch.objects.push_back(o);
    }
  }
  if ((valueCount != 1 && valueCount != 3) || batch.objects.empty()) return kResultOk;
  const int which = valueCount == 1 ? 0 : 1;
  FieldDescriptor fields[4] = {};
  fields[0] = {kFieldRadioGroup, kFieldEnabled | kFieldVisible, {}, 1, 0};
  fields[0].value.integer = gSettings.model[which];
  fields[1] = {kFieldRadioGroup, kFieldEnabled | kFieldVisible, {}, 2, 0};
  fields[1].value.integer = gSettings.mode[which];
  fields[2] = {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
  fields[2].value.real = gSettings.start;
  fields[3] = {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
  fields[3].value.real = gSettings.end;
  const bool confirmed =
      Host().RunDialogByKind(nullptr, nullptr, which == 0 ? kOneValueColourDialog : kThreeValueColourDialog, fields,
                             which == 0 ? kOneValueColourHelp : kThreeValueColourHelp);
  if (!confirmed) return kResultCancelled;
  // The dialog's choices are clamped before they are used as bits or remembered.
  const int32_t model = std::clamp(fields[0].value.integer, 0, 1);
  const int32_t mode = std::clamp(fields[1].value.integer, 0, static_cast<int32_t>(kColourScaleBounce));
  const double start = fields[2].value.real, end = fields[3].value.real;
  // An empty range cannot be scaled, so nothing is made and the remembered settings stay as they
  // were.
  if (start == end) return kResultOk;
  gSettings.model[which] = model;
  gSettings.mode[which] = mode;
  gSettings.start = start;
  gSettings.end = end;
  const uint32_t modelBits = which == 0 ? (model == 0 ? kColourModelSpectrum : kColourModelGrey)
                                        : (model == 0 ? kColourModelRgb : kColourModelHsb);
  batch.words[0] = modelBits | static_cast<uint32_t>(mode);
  DoubleToWords(start, batch.words + 1);
  DoubleToWords(end, batch.words + 3);
  // Takes the measurements out of the selection and leaves the objects to be coloured in it. The
  // loop uses the collected vector, so it does not depend on selection links while they change.
  for (GObj* value : batch.values) DeselectGObj(value);
  // The batch count is 16 bits wide; 65536 objects would otherwise become 0.
  if (batch.objects.size() > 0xFFFF) return kResultFailed;
  return CreateGObjBatch(1, 1, static_cast<uint16_t>(batch.objects.size()), MakeColouredObject, RollbackCreatedObject,
                         &batch, kUndoGenusFromSelection)
             ? kResultOk
             : kResultOutOfMemory;
}

struct ParametricColourScope::Saved {
  // Starts from the operations already installed and replaces only the two colour functions, so
  // the others keep working.
  static InteractionServiceOps WithColours() {
    InteractionServiceOps ops = InstalledInteractionServiceOps();
    ops.SpectrumColorForValue = SpectrumColorForValue;
    ops.ColorFromThreeValues = ColorFromThreeValues;
    return ops;
  }
  InteractionServiceOpsInstaller colours{WithColours()};
};

ParametricColourScope::ParametricColourScope() : saved_(std::make_unique<Saved>()) { ResetParametricColorSettings(); }

// The body runs before the members are destroyed, so the settings are reset while saved_ still
// exists.
ParametricColourScope::~ParametricColourScope() { ResetParametricColorSettings(); }
