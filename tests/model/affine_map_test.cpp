/*
 * Checks inversion, composition, point mapping and exact comparison of affine maps. Maps are
 * written positionally as a, b, tx, c, d, ty, so x becomes a * x + b * y + tx and y becomes c * x
 * + d * y + ty. The tests tie the operations together: a map composed with its inverse must give
 * the identity, and a composed map must move points as its two factors do one after the other.
 */
#include "model/affine_map.h"

#include <gtest/gtest.h>

#include <cstring>

namespace affine_map_test {

TEST(AffineMapTest, SingularMapHasNoInverseAndLeavesTheOutputAlone) {
  // The linear parts have determinant zero; in the second map a * d - b * c is 1 * 4 - 2 * 2 = 0.
  const AffineMap singular[] = {
      {0, 0, 0, 0, 0, 0},
      {1, 2, 5, 2, 4, -3},  // rows in proportion
      {0, 1, 0, 0, 3, 7},   // a zero column
  };
  for (const AffineMap& m : singular) {
    // Six distinct non-zero values make even a partial write or a reset to the identity show up in
    // the comparison.
    AffineMap out = {9, 8, 7, 6, 5, 4};
    const AffineMap before = out;
    EXPECT_EQ(InvertAffine(&m, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &before, sizeof(AffineMap)), 0);
  }
}

TEST(AffineMapTest, MapAfterItsInverseIsTheIdentity) {
  const AffineMap maps[] = {
      {2, 0, 10, 0, 3, -4},       {0.6, -0.8, 120.5, 0.8, 0.6, -33.25},  // rotation and translation
      {1, 0.5, 0, 0, 1, 0},                                              // shear
      {-1, 0, 0, 0, 1, 0},                                               // reflection
      {1e-3, 2, 1e4, -7, 3e2, 5},
  };
  AffineMap identity;
  IdentityAffine(&identity);
  for (const AffineMap& m : maps) {
    AffineMap inverse;
    // A failed inversion ends the test here, before the uninitialised inverse could be read.
    ASSERT_EQ(InvertAffine(&m, &inverse), 1);
    for (bool inverseFirst : {false, true}) {
      AffineMap product;
      // The product goes to the middle argument, between the two factors.
      if (inverseFirst) {
        ComposeAffine(&inverse, &product, &m);
      } else {
        ComposeAffine(&m, &product, &inverse);
      }
      const double got[] = {product.a, product.b, product.tx, product.c, product.d, product.ty};
      const double want[] = {identity.a, identity.b, identity.tx, identity.c, identity.d, identity.ty};
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    }
  }
}

TEST(AffineMapTest, ComposedMapAppliesTheSecondMapFirst) {
  const AffineMap scale = {2, 0, 0, 0, 3, 0};
  const AffineMap shift = {1, 0, 5, 0, 1, -1};
  AffineMap composed;
  // The return value is the first factor, not the composed map.
  EXPECT_EQ(ComposeAffine(&scale, &composed, &shift), &scale);

  double points[] = {1, 1, -2, 4};
  double expected[4];
  // The points must be read here before the composed map overwrites them below. The first goes (1,
  // 1) to (6, 0) to (12, 0); scaling first would give x = 7 instead.
  ApplyAffineToPoints(&shift, points, expected, 2);
  ApplyAffineToPoints(&scale, expected, expected, 2);  // in place
  ApplyAffineToPoints(&composed, points, points, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(points[i], expected[i]);
  EXPECT_EQ(points[0], 12.0);  // (1 + 5) * 2
  EXPECT_EQ(points[1], 0.0);   // (1 - 1) * 3

  AffineMap copy = composed;
  EXPECT_EQ(AffineEqual(&copy, &composed), 1);
  // The comparison has no tolerance: ty moves from -3 by only 1e-12 and the maps already count as
  // different.
  copy.ty += 1e-12;
  EXPECT_EQ(AffineEqual(&copy, &composed), 0);
}

}  // namespace affine_map_test
