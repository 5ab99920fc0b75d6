#pragma once
// The Value page of the object Properties sheet: the precision of a measurement's or calculation's value
// and what its text is headed with (its original name, no name, or its label).
#include "model/property_page_table.h"

PropertyPageRow ValuePageRow();

// The display forms the page offers, in the order of its buttons (form 2, a custom name, has none).
constexpr int32_t kValuePageForms[3] = {0, 1, 3};
