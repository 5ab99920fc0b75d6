#pragma once
// The Function and Table pages of the object Properties sheet: how much a function defined by a drawing
// smooths the heights it reads and whether its definition shows as "y = ...", and whether a table's last
// row follows the changing values.
#include <cstdint>

#include "model/property_page_table.h"

PropertyPageRow FunctionPageRow();
PropertyPageRow TablePageRow();

// The highest smoothing level the Function page offers.
constexpr int32_t kHighestPageSmoothing = 7;

// The sheet's live apply after the Function page saved: the smoothing level goes to the function, whose
// dependents are recomputed when it changed. 0: the page needs no new load.
int ApplyFunctionPageLive(PropertyPageRecords* records, GObj* object);
