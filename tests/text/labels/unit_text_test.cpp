// Unit texts from angle and length exponents in the units of the preferences in force.
#include "text/labels/unit_text.h"

#include <gtest/gtest.h>

#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"
#include "tests/text/mfs_test_helpers.h"

namespace unit_text_test {

// The exponents of the angle and length units, then the angle unit put into the preferences, and
// the markup expected.
struct UnitCase {
  int32_t angle, length, angleUnit;
  const char16_t* markup;
};

// A negative exponent puts its unit below the fraction bar, and 2 becomes a superscript. Degrees
// alone give the symbol B0, but in a product the word "deg"; two zero exponents give an empty
// node.
TEST(UnitText, ExponentsGiveProductsFractionsAndPowers) {
  vmrtest::FixtureSketch fixture;
  fixture.sketch()->preferences.distanceUnit = 1;  // centimetres
  const UnitCase cases[] = {
      {1, 0, 1, u"<!B0>"},
      {1, 0, 0, u"<T' radians'>"},
      {0, 0, 1, u"<0>"},
      {0, 1, 1, u"<T' cm'>"},
      {0, 2, 1, u"<H<T' '><+<T'cm'><T'2'>>>"},
      {-1, 1, 0, u"<H<T' '><S+2</<T'cm'><T'rad'>>>>"},
      {1, -1, 0, u"<H<T' '><S+2</<T'rad'><T'cm'>>>>"},
      {1, 1, 1, u"<H<T' cm'><!D7><T'deg'>>"},
      {2, 0, 0, u"<H<T' '><+<T'rad'><T'2'>>>"},
  };
  for (const UnitCase& c : cases) {
    // UnitText is not told the unit; it reads the sketch's preferences, so each case sets them
    // first.
    fixture.sketch()->preferences.angleUnit = c.angleUnit;
    mfstest::Tree tree(UnitText(c.angle, c.length, nullptr));
    ASSERT_TRUE(tree);
    EXPECT_EQ(mfstest::Write(tree.get()), c.markup) << c.angle << " " << c.length;
  }
}

}  // namespace unit_text_test
