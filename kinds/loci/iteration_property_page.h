#pragma once
// The Iteration page of the object Properties sheet: the depth of an iteration, whether its images show
// every level or the last only, and whether the points on objects among them move to random places (with a
// new random placement on request). Every change shows at once; Cancel puts back what the page loaded.
#include <cstdint>

#include "model/property_page_table.h"

PropertyPageRow IterationPageRow();

// The deepest iteration the page offers a rule of d images per step: the largest n up to 20 whose
// d + d^2 + ... + d^n images stay within the most iteration samples (1 when none does); for d of 0 or 1
// the most iteration samples.
uint32_t IterationDepthLimit(uint32_t d);
// The rule an object of the page belongs to: the rule itself, an iterated image's rule, or the rule a table
// of an iteration follows. Null for any other object.
GObj* IterationRuleOfPage(GObj* object);
// The sheet's live apply after the page saved: the depth, the display and the random placement go to the
// rule, and a randomize request draws a new seed. 1 when the page must be loaded again.
int ApplyIterationPageLive(PropertyPageRecords* records, GObj* object);
