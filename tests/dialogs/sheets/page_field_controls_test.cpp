// The control map of the object Properties pages.
#include "dialogs/sheets/page_field_controls.h"

#include <gtest/gtest.h>

namespace page_field_controls_test {

// A control of 0 means that the pair has none, as with a negative kind or field, or field 14 of
// kind 6. Ids are not unique to a kind: field 0 of kinds 2 and 15 both give 1380.
TEST(PageFieldControls, EachPageKindNamesTheControlOfItsFields) {
  const struct {
    int32_t kind, field;
    uint32_t control;
  } cases[] = {
      {0, 0, 0},     {0, 3, 0},     {6, 4, 0},     {17, 0, 0},    {-1, 0, 0},    {0, -1, 0},
      {2, 0, 1380},  {15, 0, 1380}, {0, 7, 1071},  {16, 1, 1261}, {0, 2, 1066},  {1, 2, 1067},
      {4, 5, 0},     {4, 7, 1437},  {6, 13, 1319}, {6, 14, 0},    {11, 6, 1253}, {13, 0, 1253},
      {14, 0, 1159}, {14, 1, 0},    {9, 0, 1145},  {10, 3, 1153}, {12, 2, 1294}, {5, 3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PageFieldControlId(c.kind, c.field), c.control) << c.kind << "," << c.field;
}

}  // namespace page_field_controls_test
