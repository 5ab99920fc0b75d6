#pragma once
// The rounded-up largest half extent of any point style or line weight in the current stroke tables: the
// margin by which an object's bounds grow for hit tests, invalidation and trace painting. The stroke tables
// keep it up to date whenever they are scaled.
#include <cstdint>

extern int32_t LargestStrokeExtent;
