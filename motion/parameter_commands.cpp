/*
 * Makes parameters, puts them through the Parameter dialog, steps them from the keyboard and
 * supports editing their values in place. New ones come from one routine that builds a calculation
 * around the tokens of a number. A changed value of an existing one goes through the undoable
 * setter, while a key press records its own undo step first and then uses the setter without undo.
 * The last press is remembered in one global, which lets quick repeats share that step.
 */
#include "motion/parameter_commands.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "calc/value_text.h"
#include "foundation/field_descriptor.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/commands/calculate_command.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/button_targets.h"
#include "motion/drag.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "motion/parameter_animation.h"
#include "platform/time_stamp.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"

namespace {

constexpr int kPropertyTextGroup = 17;
constexpr int kNewParameterTitle = 45;
constexpr int kEditParameterTitle = 46;
constexpr uint32_t kNewParameterHelp = 45;
constexpr uint32_t kEditParameterHelp = 44;
constexpr int32_t kLongestPrecision = 5;
constexpr int32_t kUnitNone = 0, kUnitAngle = 1, kUnitDistance = 2;
// The unit group is offered: enabled, shown, and bit 2 for a dialog that opens with it.
constexpr uint32_t kUnitGroupOffered = 7;
// The undo step of a press of + or -: Change.
constexpr uint16_t kChangeUndoAction = 28;
// Presses closer than this add to the previous press's undo step.
constexpr uint32_t kRepeatMilliseconds = 750;
constexpr int kNameRoom = 256;
// The motion state of a dependant whose label shows while a press of + or - recomputes it.
constexpr int32_t kStateNudgedLabel = 9;

// Both tests take in the genera below, so a descendant of the angle genus also counts as an angle;
// whatever else comes in is plain. Going back through GenusOfUnitKind gives the base genus.
int32_t UnitKindOf(GenusIndex genus) {
  if (GenusIsA(genus, Genus::kAngleParameter)) return kUnitAngle;
  if (GenusIsA(genus, Genus::kDistanceParameter)) return kUnitDistance;
  return kUnitNone;
}

GenusIndex GenusOfUnitKind(int32_t kind) {
  if (kind == kUnitAngle) return Genus::kAngleParameter;
  return kind == kUnitDistance ? Genus::kDistanceParameter : Genus::kParameter;
}

// Makes a parameter of the value (its tokens written for a plain parameter) with the creation flags.
GObj* MakeParameter(double value, uint16_t flags) {
  uint16_t tokens[kParameterTokenCapacity];
  int32_t count = 0;
  if (!NumberToEditTokens(kParameterTokenCapacity, Genus::kParameter, value, tokens, &count)) return nullptr;
  CalculationSpec spec{};
  if (!InitExpressionRecord(ExpressionKind::kCalculation, &spec)) return nullptr;
  // The spec's token array is released with free, so the tokens on the stack are copied to the
  // heap before the old array is swapped out. Until the swap the spec stays intact, and the
  // failure path can release it as a whole.
  auto* held = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * static_cast<size_t>(count)));
  if (!held) {
    InitCalculationData(nullptr, &spec);
    return nullptr;
  }
  std::memcpy(held, tokens, sizeof(uint16_t) * static_cast<size_t>(count));
  std::free(spec.tokens);
  spec.tokens = held;
  spec.count = count;
  spec.flags = flags;
  uint16_t status = 0;
  GObj* parameter = NewGObj(kShown, Method::kCalculation, 0, &spec, 0, 1, 0, &status);
  // What the new object did not take over (all of it when it was not made).
  InitCalculationData(nullptr, &spec);
  if (!parameter) return nullptr;
  RecomputeGObj(parameter, nullptr, 0);
  // Minus one leaves the precision as creation set it, and the reset fills in the animation
  // settings even when the genus stays the same.
  SetParameterKind(-1, parameter, 1);
  return parameter;
}

// Gives a parameter the unit kind: its genus, then its value written again in the kind's unit.
void GiveUnitKind(GObj* parameter, int32_t kind, double value) {
  // The genus goes first because the value's tokens are written in the unit of the genus, and the
  // setter then reads the genus back from those tokens. Kind 2 with value 5 becomes a distance
  // parameter whose expression is 5 with the sketch's distance unit; under the old plain genus it
  // would be a bare 5 and stay plain.
  const GenusIndex genus = GenusOfUnitKind(kind);
  if (parameter->genus != genus) {
    parameter->genus = genus;
    ResetParameterAnimation(parameter, MeasurementPartOf(parameter)->precision);
  }
  SetParameterValue(parameter, value);
}

// The previous press of + or -: repeats within 750 ms in the same sketch, unchanged since, in the same
// direction add to its undo step.
struct NudgeMemory {
  Sketch* sketch = nullptr;
  UndoEntry* step = nullptr;
  uint32_t changeCounter = 0;
  uint32_t pressedAt = 0;
  int up = 0;
};
NudgeMemory gLastNudge;

std::vector<GObj*> SelectedParameters(Sketch* sketch) {
  std::vector<GObj*> found;
  // The chain ends at null or at the unlinked mark. Inserting at the front turns its order round,
  // so the object at the head comes last in the result.
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected)
    if (o->classIndex == ObjClass::kCalculation && IsParameter(o)) found.insert(found.begin(), o);
  return found;
}

// The undo step of a press: a parameter animation of each parameter, started and at once detached again,
// lets the motion snapshot record the parameters' values; their running animations end with it.
bool RecordNudgeStep(const std::vector<GObj*>& parameters) {
  int started = 0;
  for (GObj* p : parameters) {
    MotionRecord* record = MakeMotion(p, nullptr, 0, BaseMotionSpeed(), MotionKindIndex::kParameterAnimation);
    if (record && StartMotion(nullptr, record, nullptr) == kResultOk) ++started;
  }
  // The Edit menu names the step by what changed: "Change Parameter", "Change Parameters".
  const UndoLabel label = {kChangeUndoAction, UndoGenusCode(CommonGenusOf(parameters), parameters.size() > 1), 0,
                           nullptr};
  const bool recorded = started > 0 && SnapshotMotionUndo(&label, SelectionToChain()) == kResultOk;
  // Runs whether or not the snapshot succeeded, so the helper motions do not go on to animate the
  // parameters.
  for (GObj* p : parameters) DetachMotionsFromObject(p, 0, 1);
  return recorded;
}

}  // namespace

int RunParameterDialog(int32_t* precision, GObj* parameter, GenusIndex* genus, char16_t* name, int32_t capacity,
                       double* value) {
  const bool isNew = parameter == nullptr;
  if (!isNew && (parameter->classIndex != ObjClass::kCalculation || !IsParameter(parameter))) return 0;
  // One unit longer than the text can be and filled with zeros, so copies that stop at size minus
  // one stay terminated. A capacity of 100 still gives 257 units.
  std::vector<char16_t> nameBuffer(static_cast<size_t>(std::max(capacity, kNameRoom)) + 1, u'\0');
  if (isNew) {
    if (name)
      std::copy_n(name, std::min<size_t>(std::char_traits<char16_t>::length(name), nameBuffer.size() - 1),
                  nameBuffer.begin());
  } else {
    int length = 0;
    if (const char16_t* label = GetLabelText(parameter, kLabelAutomatic, &length); label && length > 0)
      std::copy_n(label, std::min<size_t>(static_cast<size_t>(length), nameBuffer.size() - 1), nameBuffer.begin());
  }
  // Kept to tell an edited name from an untouched one: a label is given just for a real change, so
  // pressing OK alone does not turn an automatic label into a given one.
  const std::u16string oldName(nameBuffer.data());
  char16_t caption[128] = {};
  LoadGroupString(kPropertyTextGroup, isNew ? kNewParameterTitle : kEditParameterTitle, caption, 128);
  const double oldValue = isNew ? 1.0 : MeasurementPartOf(parameter)->value;
  const int32_t oldPrecision = isNew ? GetValuePrecision(false, false) : MeasurementPartOf(parameter)->precision;

  FieldDescriptor fields[kParameterFieldCount] = {};
  fields[ParameterField::kValue] = {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
  fields[ParameterField::kValue].value.real = oldValue;
  fields[ParameterField::kName] = {kFieldText, kFieldEnabled | kFieldVisible, {}, 0, 0};
  fields[ParameterField::kName].value.text = nameBuffer.data();
  fields[ParameterField::kName].maximum = static_cast<int32_t>(nameBuffer.size());
  fields[ParameterField::kUnitKind] = {kFieldRadioGroup, isNew ? kUnitGroupOffered : 0, {}, 2, 0};
  fields[ParameterField::kUnitKind].value.integer = isNew ? kUnitNone : UnitKindOf(parameter->genus);
  fields[ParameterField::kCaption] = {kFieldStaticText, kFieldVisible, {}, 0, 0};
  fields[ParameterField::kCaption].value.text = caption;
  fields[ParameterField::kPrecision] = {kFieldInteger, 0, {}, 16, 0};
  fields[ParameterField::kPrecision].value.integer = oldPrecision;
  fields[ParameterField::kNameFirst] = {kFieldCheckBox, 0, {}, 1, 0};
  fields[ParameterField::kNameFirst].value.integer = isNew ? 1 : 0;

  Sketch* sketch = CurrentSketch();
  const bool ok = Host().RunDialogByKind(nullptr, nullptr, kParameterDialogKind, fields,
                                         isNew ? kNewParameterHelp : kEditParameterHelp);
  // The dialog's idle passes may leave another sketch current: the parameter's sketch goes on.
  CurrentSketchScope current(sketch);
  if (!ok) return 0;
  // The dialog is offered the buffer's full size, so the terminator is put back before the text is
  // measured.
  nameBuffer.back() = u'\0';
  const int32_t chosenPrecision = std::clamp(fields[ParameterField::kPrecision].value.integer, 0, kLongestPrecision);
  const double chosenValue = fields[ParameterField::kValue].value.real;
  if (isNew) {
    if (name && capacity > 0) {
      const size_t n =
          std::min<size_t>(std::char_traits<char16_t>::length(nameBuffer.data()), static_cast<size_t>(capacity) - 1);
      std::copy_n(nameBuffer.data(), n, name);
      name[n] = u'\0';
    }
    if (genus) *genus = GenusOfUnitKind(std::clamp(fields[ParameterField::kUnitKind].value.integer, 0, 2));
    if (value) *value = chosenValue;
    if (precision) *precision = chosenPrecision;
    return 1;
  }
  if (std::u16string(nameBuffer.data()) != oldName && nameBuffer[0]) SetGivenLabel(parameter, nameBuffer.data(), 1);
  // Stored ahead of the value so that the recompute which follows uses the new precision. With the
  // value unchanged, that recompute runs without an undo step.
  MeasurementPartOf(parameter)->precision = chosenPrecision;
  if (precision) *precision = chosenPrecision;
  if (chosenValue != oldValue) {
    SetParameterValue(parameter, 1, chosenValue);
  } else {
    RecomputeAndInvalidate(parameter);
  }
  return 1;
}

GObj* NewParameterWithValue(double value) {
  const Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  return MakeParameter(value, sketch->preferences.parameterEditBoxes ? kCalculationParameter : 0);
}

// Making the parameter ahead of the dialog gives it an automatic label to offer as the name. The
// dialog runs in its new-parameter form, which changes no object, so the answers are applied here
// after OK, and Cancel has just this one object to destroy.
int RunNewParameterDialog(uint16_t flags, char16_t* label, GObj** parameter) {
  if (parameter) *parameter = nullptr;
  GObj* made = MakeParameter(1.0, flags);
  if (!made) return 0;
  char16_t name[kNameRoom] = {};
  if (label && label[0]) {
    std::copy_n(label, std::min<size_t>(std::char_traits<char16_t>::length(label), kNameRoom - 1), name);
  } else {
    int length = 0;
    if (const char16_t* automatic = GetLabelText(made, kLabelAutomatic, &length); automatic && length > 0)
      std::copy_n(automatic, std::min(length, kNameRoom - 1), name);
  }
  int32_t precision = 0;
  GenusIndex genus = Genus::kParameter;
  double value = 1;
  if (!RunParameterDialog(&precision, nullptr, &genus, name, kNameRoom, &value)) {
    InvalidateObject(made);
    DestroyGObj(made, 1, 1);
    return 0;
  }
  // Under the dialog the parameter showed with its automatic name and first value: that text goes, however
  // much shorter the chosen name and value are.
  InvalidateObject(made);
  // Set before the unit kind, whose change resets the animation settings from the stored
  // precision.
  MeasurementPartOf(made)->precision = precision;
  GiveUnitKind(made, UnitKindOf(genus), value);
  // GiveUnitKind resets the settings when the genus changes and not otherwise, so a plain
  // parameter would keep the step made for its creation precision. With a chosen precision of 3
  // this gives a step of 0.001.
  ResetParameterAnimation(made, precision);
  // The parameter is called what the dialog's name box said.
  if (name[0]) SetGivenLabel(made, name, 0);
  // The whole array is copied, not just the text, so label must have room for 256 characters.
  if (label) std::copy_n(name, kNameRoom, label);
  RecomputeAndInvalidate(made);
  SelectGObj(made);
  if (parameter) *parameter = made;
  return 1;
}

int NudgeSelectedParameters(int up) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  const std::vector<GObj*> parameters = SelectedParameters(sketch);
  if (parameters.empty()) return 0;
  up = up ? 1 : 0;
  const uint32_t now = GetTickCount();
  const NudgeMemory& last = gLastNudge;
  // The unsigned difference stays right when the tick count wraps: a press at 0xFFFFFF00 and one
  // at 0x100 are 512 ms apart. Time is measured from the previous press, not the first, so presses
  // 100 ms apart go on filling one undo step.
  const bool repeat = last.sketch == sketch && last.step && last.step == sketch->undoPosition &&
                      last.changeCounter == sketch->changeCounter && last.up == up &&
                      now - last.pressedAt < kRepeatMilliseconds;
  if (!repeat) {
    gLastNudge = {};
    if (!RecordNudgeStep(parameters)) return 0;
  }
  int changed = 0;
  for (GObj* p : parameters) {
    ParameterAnimationSettings settings{};
    if (!GetParameterAnimation(p, ParameterUnits::kSketch, &settings)) continue;
    // The step was fetched in the sketch's units to match the value: 2 with a step of 0.1 goes to
    // 2.1 or 1.9. The setter without undo is used because the step recorded for this run of
    // presses holds the old values.
    const double value = MeasurementPartOf(p)->value;
    if (SetParameterValue(p, up ? value + settings.step : value - settings.step)) ++changed;
  }
  // The dependants whose labels show count as moving while they are recomputed.
  std::vector<GObj*> labelled;
  for (GObj* p : parameters) {
    GObj** dependents = DependentsArray(p);
    if (!dependents) continue;
    for (GObj** d = dependents + 1; *d; ++d) {
      // A dependant already moving keeps its state. One shared by two parameters is marked on the
      // first visit and skipped on the second, so it is listed once.
      if ((*d)->motionState != 0 || !IsLabelShown(*d)) continue;
      (*d)->motionState = kStateNudgedLabel;
      labelled.push_back(*d);
    }
    std::free(dependents);
  }
  RenderServices().FlushSketchViews(0);
  // The new values are in place for the whole group before the first dependant is recomputed, so
  // one that uses two of the parameters does not mix a new value with an old one.
  for (GObj* p : parameters) RecomputeDependents(p);
  RenderServices().FlushSketchViews(0);
  for (GObj* o : labelled) o->motionState = 0;
  // Read after the changes of this press, so the next press compares against the state left here
  // and not the one before it.
  gLastNudge = {sketch, sketch->undoPosition, sketch->changeCounter, now, up};
  return changed ? 1 : 0;
}

void ForgetParameterNudge() { gLastNudge = {}; }

MfsNode* ParameterValueText(GObj* parameter) {
  if (!parameter || parameter->classIndex != ObjClass::kCalculation || !IsParameter(parameter)) return nullptr;
  const MeasurementPart& part = *MeasurementPartOf(parameter);
  char16_t text[64] = {};
  FormatNumber(text, part.value, 64, part.precision);
  return NewTextNode(nullptr, text, static_cast<int32_t>(std::char_traits<char16_t>::length(text)));
}

int SetParameterFromText(GObj* parameter, const MfsNode* edited) {
  if (!parameter || !edited || !IsParameter(parameter)) return 0;
  MfsWriteOptions options{};
  options.flags = kMfsWritePlainText;
  // The first call has no buffer and gives the length in bytes; the second fills a string of that
  // size.
  const int32_t length = WriteMfs(edited, nullptr, &options);
  if (length <= 0) return 0;
  std::string utf8(static_cast<size_t>(length), '\0');
  WriteMfs(edited, utf8.data(), &options);
  const std::u16string text = QString::fromUtf8(utf8.data(), length).toStdU16String();
  double value = 0;
  if (!ParseNumericText(text.c_str(), &value, nullptr)) return 0;
  // A text that reads back as the same value is accepted without an undo step.
  if (value != MeasurementPartOf(parameter)->value) SetParameterValue(parameter, 1, value);
  return 1;
}

int IsTabbableParameter(const GObj* parameter, const Rect16& valueRect, const Rect16& window) {
  if (!parameter || parameter->classIndex != ObjClass::kCalculation || !IsParameter(parameter)) return 0;
  if (!IsShownObject(parameter) || !CalculationPartOf(parameter)->parameter) return 0;
  return valueRect.left < window.right && window.left < valueRect.right && valueRect.top < window.bottom &&
                 window.top < valueRect.bottom
             ? 1
             : 0;
}

// With a current rectangle from 10 to 50 across, a candidate starting at 70 is 20 away, one
// starting at 30 is also 20 away, and one starting at 0 is 10 away. The vertical offset works
// alike. Without a current rectangle the two offsets are added: 30 across and 40 down give 70.
int32_t ParameterTabDistance(const Rect16* current, const Rect16& candidate, const Rect16& window) {
  if (!current) return (candidate.left - window.left) + (candidate.top - window.top);
  const Rect16& c = *current;
  const int32_t h = c.right < candidate.left ? candidate.left - c.right : candidate.left - c.left;
  const int32_t v = c.bottom < candidate.top ? candidate.top - c.bottom : candidate.top - c.top;
  return std::max(std::abs(h), std::abs(v));
}

// Rectangles with the same left and top each come before the other, so this is not the strict
// order that std::sort asks for.
int ParameterTabBefore(const Rect16& a, const Rect16& b) {
  return a.left < b.left || (a.left == b.left && a.top <= b.top) ? 1 : 0;
}

ResultCode NewParameterCommand(uint32_t) { return CalculateCommand(CalculateBit::kParameter); }

// The command's parameter runs opposite to up: 0 is turned into up and another number into down.
// Success is returned even when no parameter was selected or changed.
ResultCode NudgeParametersCommand(uint32_t parameter) {
  NudgeSelectedParameters(parameter == 0 ? 1 : 0);
  return kResultOk;
}
