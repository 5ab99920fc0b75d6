#pragma once
// The Marker page of the object Properties sheet: for an angle marker which angle it marks, its strokes and
// whether it shows the angle's direction; for a tick mark its strokes, its tick style and which way its
// arrows point.
#include <cstdint>

#include "model/property_page_table.h"

PropertyPageRow MarkerPageRow();

// The sheet's live apply after the page saved: a tick mark's direction choice is enabled exactly for the
// arrow styles. 1 when the page must be loaded again.
int ApplyMarkerPageLive(PropertyPageRecords* records, GObj* object);
