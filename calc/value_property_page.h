#pragma once
// The Value page of the object Properties sheet: the precision of a measurement's or calculation's value
// and what its text is headed with (its original name, no name, or its label); for a parameter also its
// value and whether the sketch shows it in an edit box.
#include "model/property_page_table.h"

PropertyPageRow ValuePageRow();

// What a parameter's value on the page is measured in (the page's hidden unit field).
namespace ValuePageUnitKind {
enum : int32_t { kPlain = 0, kAngle = 1, kDistance = 2 };
}  // namespace ValuePageUnitKind

// The display forms the page offers, in the order of its buttons (form 2, a custom name, has none).
constexpr int32_t kValuePageForms[3] = {0, 1, 3};
