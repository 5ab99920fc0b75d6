/*
 * Moves the settings of two property pages between a calculation or table object and the field
 * records of the sheet. The templates set the field types and limits, and the exchange functions
 * then copy by direction: load fills the fields, store writes them to the object. On the Function
 * page any other direction puts back the level remembered at load. Live apply, store and restore
 * share SetLevel, so a level is clamped and its dependents recomputed in the same way.
 */
#include "calc/function_property_pages.h"

#include <algorithm>

#include "calc/calculation_records.h"
#include "calc/data_defined_function.h"
#include "calc/measurement_object.h"
#include "calc/tables.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/recompute.h"

namespace {

constexpr uint32_t kShownEnabled = kFieldVisible | kFieldEnabled;

bool IsDrawnFunction(const GObj* object) { return object->constraintIndex == Method::kDataDefinedFunction; }

// The function's level becomes the one given; its dependents follow a change.
void SetLevel(GObj* object, int32_t level) {
  // Out-of-range levels are clamped first, so 9 is handed on as 7. A zero result ends here without
  // a recompute.
  if (!SetSmoothingLevel(std::clamp(level, 0, kHighestPageSmoothing), object)) return;
  if (!IsToolDefinitionGiven(object)) RecomputeDependents(object);
}

void FunctionTemplate(FieldDescriptor* fields) {
  fields[FunctionPageField::kSmoothing] = {kFieldInteger, 0, {}, kHighestPageSmoothing, 0};
  fields[FunctionPageField::kNotation] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
}

void FunctionExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  using namespace FunctionPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kFunction];
  int32_t level = 0;
  const bool drawn = IsDrawnFunction(object) && GetSmoothingLevel(object, &level);
  switch (direction) {
    case PageExchange::kLoad:
      records->loadedSmoothing = level;
      fields[kSmoothing].value.integer = level;
      // With zero flags the field is neither visible nor enabled, and ApplyFunctionPageLive tests
      // the same bits before it touches the object.
      fields[kSmoothing].flags = drawn ? kShownEnabled : 0;
      // The box is the inverse of the flag: notation 0 loads as checked.
      fields[kNotation].value.integer = CalculationPartOf(object)->notation ? 0 : 1;
      break;
    case PageExchange::kStore:
      // Posted only when box and flag differ, because a toggle sent for an unchanged box would
      // reverse the setting.
      if ((fields[kNotation].value.integer ? 0 : 1) != CalculationPartOf(object)->notation)
        PostNotationFlagToggle(object);
      if (drawn) SetLevel(object, fields[kSmoothing].value.integer);
      break;
    default:
      // Live apply may already have changed the function, so the level from load is set again.
      if (drawn) SetLevel(object, records->loadedSmoothing);
      break;
  }
}

void TableTemplate(FieldDescriptor* fields) {
  fields[TablePageField::kTracking] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
}

void TableExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  FieldDescriptor& tracking = records->pages[PropertyPage::kTable][TablePageField::kTracking];
  if (direction == PageExchange::kLoad) {
    tracking.value.integer = TablePartOf(object)->tracking ? 1 : 0;
  } else if (direction == PageExchange::kStore) {
    SetTableTracking(object, tracking.value.integer);
  }
}

}  // namespace

int ApplyFunctionPageLive(PropertyPageRecords* records, GObj* object) {
  const FieldDescriptor* fields = records->pages[PropertyPage::kFunction];
  if (!fields || !object || !(fields[FunctionPageField::kSmoothing].flags & (kFieldVisible | kFieldEnabled))) return 0;
  SetLevel(object, fields[FunctionPageField::kSmoothing].value.integer);
  return 0;
}

PropertyPageRow FunctionPageRow() { return {FunctionPageField::kCount, FunctionExchange, FunctionTemplate, 5}; }
PropertyPageRow TablePageRow() { return {TablePageField::kCount, TableExchange, TableTemplate, 0}; }
