#include <gtest/gtest.h>

#include "render/stroke_tables.h"

namespace stroke_tables_test {

TEST(StrokeTables, LargestStrokeExtentFollowsTheScaledTables) {
  // On screen the widest half extent is the thick weight's 12-pixel arrow.
  const struct {
    double factor;
    int32_t extent;
  } cases[] = {{1.0, 12}, {6.25, 75}, {0.5, 6}, {0.3, 4}};
  for (const auto& c : cases) {
    ScaleStrokeWidths(c.factor);
    EXPECT_EQ(LargestStrokeExtent(), c.extent) << c.factor;
  }
  ScaleStrokeWidths(1.0);
  EXPECT_EQ(LargestStrokeExtent(), 12);
}

}  // namespace stroke_tables_test
