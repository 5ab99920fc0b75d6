#pragma once
// The dialog control that shows each field of each object Properties page: every object page holds this
// function as its control-id callback, and fields without a control (id 0) take no part in the exchange
// between the page's controls and its field records.
#include <cstdint>

// Page kinds 0..16 (Object, Label, Marker, Opacity, Plot, Value, Animate, Hide/Show, Move, Scroll, Link,
// Presentation, Iteration, Parameter, Table, Axis, Function).
constexpr int32_t kPropertyPageKindCount = 17;

// The control id of a field (its index in the page's field list) on a page kind; 0 when the field has no
// control, for a kind above 16 and for an index the kind does not list.
uint32_t PageFieldControlId(int32_t pageKind, int32_t fieldIndex);
