/*
 * Supplies the row of the Value page: its field count, a template that sets the fields up and an
 * exchange that moves values between them and an object. Loading copies the object's settings into
 * the fields; storing compares each with the object, writes the differences and has the text
 * rebuilt where needed. The exchange switches the two parameter fields on but not off, so it
 * relies on the template having reset them first.
 */
#include "calc/value_property_page.h"

#include <algorithm>

#include "calc/calc_editor.h"
#include "calc/calculation_records.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "model/selection.h"

namespace {

constexpr uint32_t kShownEnabled = kFieldVisible | kFieldEnabled;
constexpr int32_t kHighestPagePrecision = 5;

// A calculation whose genus is a parameter genus or lies below one.
bool IsParameterObject(const GObj* object) {
  return object->classIndex == ObjClass::kCalculation &&
         (GenusIsA(object->genus, Genus::kParameter) || GenusIsA(object->genus, Genus::kDistanceParameter) ||
          GenusIsA(object->genus, Genus::kAngleParameter));
}

int32_t UnitKindOf(const GObj* parameter) {
  if (GenusIsA(parameter->genus, Genus::kAngleParameter)) return ValuePageUnitKind::kAngle;
  if (GenusIsA(parameter->genus, Genus::kDistanceParameter)) return ValuePageUnitKind::kDistance;
  return ValuePageUnitKind::kPlain;
}

void ValueTemplate(FieldDescriptor* fields) {
  using namespace ValuePageField;
  fields[kPrecision] = {kFieldListIndex, kShownEnabled, {}, kHighestPagePrecision, 0};
  fields[kDisplayForm] = {kFieldRadioGroup, kShownEnabled, {}, kDisplayLabel, 0};
  // The zero flags keep the value and edit box fields off the page until a load meets a parameter.
  fields[kParameterValue] = {kFieldReal, 0, {}, 0, 0};
  fields[kUnitKind] = {kFieldData, 0, {}, 2, 0};
  fields[kEditBox] = {kFieldCheckBox, 0, {}, 1, 0};
}

void ValueExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  using namespace ValuePageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kValue];
  MeasurementPart* part = MeasurementPartOf(object);
  if (direction == PageExchange::kLoad) {
    // Clamped to the range of the list, so a stored precision of 9 selects entry 5.
    fields[kPrecision].value.integer = std::clamp(part->precision, 0, kHighestPagePrecision);
    fields[kDisplayForm].value.integer = part->displayForm;
    if (IsParameterObject(object)) {
      // Only a parameter offers its value and its edit box.
      fields[kParameterValue].flags = kShownEnabled;
      fields[kParameterValue].value.real = part->value;
      fields[kUnitKind].value.integer = UnitKindOf(object);
      fields[kEditBox].flags = kShownEnabled;
      fields[kEditBox].value.integer = CalculationPartOf(object)->parameter ? 1 : 0;
    }
    return;
  }
  if (direction != PageExchange::kStore) return;
  bool changed = false;
  if (IsParameterObject(object)) {
    CalculationPart* calculation = CalculationPartOf(object);
    const int32_t editBox = fields[kEditBox].value.integer ? 1 : 0;
    if (editBox != calculation->parameter) {
      calculation->parameter = editBox;
      changed = true;
    }
    const double value = fields[kParameterValue].value.real;
    // An exactly equal value makes no call to the parameter service.
    if (value != part->value) CalcParameterServices().SetParameterValue(object, 1, value);
  }
  const int32_t precision = std::clamp(fields[kPrecision].value.integer, 0, kHighestPagePrecision);
  if (precision != part->precision) {
    part->precision = precision;
    changed = true;
  }
  const int32_t form = fields[kDisplayForm].value.integer;
  // A form outside the offered ones, such as 2, leaves the object's form alone, so a custom name
  // survives a store in which no button was chosen.
  const bool offered =
      std::find(std::begin(kValuePageForms), std::end(kValuePageForms), form) != std::end(kValuePageForms);
  if (offered && form != part->displayForm) {
    SetValueDisplayForm(object, form);
  } else if (changed || form == kDisplayLabel) {
    // The text is built again with the new precision or the label given on the Label page.
    InvalidateObject(object);
    // The object is invalidated on both sides of the recompute, as the new text may cover a
    // different area from the old.
    RecomputeGObj(object, nullptr, 1);
    InvalidateObject(object);
  }
  // Runs after each store outside a tool definition, even one that changed nothing here.
  if (!InToolDefinition()) RecomputeDependents(object);
}

}  // namespace

PropertyPageRow ValuePageRow() { return {ValuePageField::kCount, ValueExchange, ValueTemplate, 1}; }
