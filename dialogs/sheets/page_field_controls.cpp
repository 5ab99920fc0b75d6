#include "dialogs/sheets/page_field_controls.h"

namespace {

struct FieldControl {
  int32_t kind;
  int32_t field;
  uint32_t control;
};

// The fields that have a control, by page kind. Several ids serve different fields on different pages.
// clang-format off
constexpr FieldControl kFieldControls[] = {
    // Object: Hidden, Parents, Children, Arrow Selectable, Description
    {0, 2, 1066}, {0, 4, 1015}, {0, 5, 1016}, {0, 6, 1159}, {0, 7, 1071},
    // Label
    {1, 0, 1064}, {1, 1, 1065}, {1, 2, 1067}, {1, 3, 1100},
    // Marker
    {2, 0, 1380}, {2, 1, 1384}, {2, 2, 1385}, {2, 3, 1386}, {2, 4, 1340},
    // Opacity
    {3, 0, 1440}, {3, 1, 1159},
    // Plot
    {4, 0, 1075}, {4, 1, 1073}, {4, 2, 1125}, {4, 3, 1126}, {4, 4, 1127}, {4, 6, 1159}, {4, 7, 1437},
    // Value
    {5, 0, 1078}, {5, 1, 1266}, {5, 2, 1252}, {5, 4, 1715},
    // Animate
    {6, 5, 1330}, {6, 6, 1322}, {6, 7, 1323}, {6, 8, 1133}, {6, 9, 1310}, {6, 10, 1313}, {6, 11, 1315},
    {6, 12, 1317}, {6, 13, 1319},
    // Hide/Show
    {7, 0, 1266}, {7, 1, 1129}, {7, 2, 1159},
    // Move
    {8, 0, 1130}, {8, 1, 1266},
    // Scroll
    {9, 0, 1145},
    // Link
    {10, 0, 1203}, {10, 1, 1213}, {10, 2, 1214}, {10, 3, 1153},
    // Presentation
    {11, 0, 1305}, {11, 1, 1160}, {11, 2, 1159}, {11, 3, 1161}, {11, 4, 1266}, {11, 5, 1252}, {11, 6, 1253},
    // Iteration
    {12, 0, 1281}, {12, 1, 1266}, {12, 2, 1294},
    // Parameter
    {13, 0, 1253}, {13, 1, 1254}, {13, 2, 1307}, {13, 3, 1257}, {13, 4, 1258}, {13, 5, 1266},
    // Table
    {14, 0, 1159},
    // Axis
    {15, 0, 1380},
    // Function
    {16, 0, 1561}, {16, 1, 1261},
};
// clang-format on

}  // namespace

uint32_t PageFieldControlId(int32_t pageKind, int32_t fieldIndex) {
  for (const FieldControl& entry : kFieldControls) {
    if (entry.kind == pageKind && entry.field == fieldIndex) return entry.control;
  }
  return 0;
}
