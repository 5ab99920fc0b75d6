#include "calc/value_property_page.h"

#include <algorithm>

#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "model/gobj.h"
#include "model/recompute.h"
#include "model/selection.h"

namespace {

constexpr uint32_t kShownEnabled = kFieldVisible | kFieldEnabled;
constexpr int32_t kHighestPagePrecision = 5;

void ValueTemplate(FieldDescriptor* fields) {
  using namespace ValuePageField;
  fields[kPrecision] = {kFieldListIndex, kShownEnabled, {}, kHighestPagePrecision, 0};
  fields[kDisplayForm] = {kFieldRadioGroup, kShownEnabled, {}, kDisplayLabel, 0};
  fields[kParameterValue] = {kFieldReal, 0, {}, 0, 0};
  fields[kUnitKind] = {kFieldData, 0, {}, 2, 0};
  fields[kEditBox] = {kFieldCheckBox, 0, {}, 1, 0};
}

void ValueExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  using namespace ValuePageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kValue];
  MeasurementPart* part = MeasurementPartOf(object);
  if (direction == PageExchange::kLoad) {
    fields[kPrecision].value.integer = std::clamp(part->precision, 0, kHighestPagePrecision);
    fields[kDisplayForm].value.integer = part->displayForm;
    return;
  }
  if (direction != PageExchange::kStore) return;
  bool changed = false;
  const int32_t precision = std::clamp(fields[kPrecision].value.integer, 0, kHighestPagePrecision);
  if (precision != part->precision) {
    part->precision = precision;
    changed = true;
  }
  const int32_t form = fields[kDisplayForm].value.integer;
  const bool offered =
      std::find(std::begin(kValuePageForms), std::end(kValuePageForms), form) != std::end(kValuePageForms);
  if (offered && form != part->displayForm) {
    SetValueDisplayForm(object, form);
  } else if (changed || form == kDisplayLabel) {
    // The text is built again with the new precision or the label given on the Label page.
    InvalidateObject(object);
    RecomputeGObj(object, nullptr, 1);
    InvalidateObject(object);
  }
  if (!InToolDefinition()) RecomputeDependents(object);
}

}  // namespace

PropertyPageRow ValuePageRow() { return {ValuePageField::kCount, ValueExchange, ValueTemplate, 1}; }
