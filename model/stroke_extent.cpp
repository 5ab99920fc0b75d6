#include "model/stroke_extent.h"

// The screen tables' value; rescaling for printing changes it.
int32_t LargestStrokeExtent = 12;
