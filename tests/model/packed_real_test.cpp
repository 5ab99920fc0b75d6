#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "model/packed_real.h"

namespace packed_real_test {

std::string Hex(uint32_t w) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", w);
  return buf;
}

TEST(PackedRealTest, EncodesKnownValues) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double x;
    uint32_t word;
  } cases[] = {
      {1.0, 0x40800000},
      {-1.0, 0xC0800000},
      {0.5, 0x3F800000},
      {3.0, 0x41C00000},
      {0.0, 0x00000000},
      {-0.0, 0x00000000},
      {2.0 - 0x1p-24, 0x41800000},  // the rounding bit carries out of the mantissa: 2.0
      {1.0 + 0x1p-24, 0x40800001},  // exactly half a step rounds up
      {0x1p-64, 0x00800000},        // smallest exponent with a full mantissa
      {0x1p-66, 0x00200000},        // below it the mantissa loses its leading bit
      {0x1p-88, 0x00000001},        // half of the smallest step rounds up to it
      {0x1p-89, 0x00000000},
      {0x1p63, 0x7F800000},
      {0x1p64 - 0x1p40, 0x7FFFFFFF},  // the largest packed value itself
      {0x1p64 - 0x1p39, 0x7FFFFFFF},  // rounds up past the largest exponent: saturates
      {-(0x1p64 - 0x1p39), 0xFFFFFFFF},
      {0x1p64, 0x7FFFFFFF},
      {-0x1p64, 0xFFFFFFFF},
      {0x1p200, 0x7FFFFFFF},
      {-0x1p200, 0xFFFFFFFF},
      {inf, 0x7FFFFFFF},
      {-inf, 0xFFFFFFFF},
      {std::nan(""), 0x00000000},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(EncodePackedReal(c.x)), Hex(c.word)) << c.x;
}

TEST(PackedRealTest, DecodeIsMantissaTimesTwoToTheExponentLessEightySeven) {
  EXPECT_EQ(DecodePackedReal(0x40800000), 1.0);
  EXPECT_EQ(DecodePackedReal(0xC0800000), -1.0);
  EXPECT_EQ(DecodePackedReal(0x00000001), 0x1p-87);
  EXPECT_EQ(DecodePackedReal(0x7FFFFFFF), 0x1p64 - 0x1p40);
  EXPECT_EQ(DecodePackedReal(0x80000000), 0.0);
}

TEST(PackedRealTest, NormalisedWordsSurviveDecodeAndEncode) {
  // Every word with a leading mantissa bit, or with the smallest exponent, is the nearest packed value of
  // its own decoding.
  for (uint32_t sign : {0u, 0x80000000u}) {
    for (uint32_t e = 0; e < 128; ++e) {
      for (uint32_t m : {0x800000u, 0x800001u, 0xABCDEFu, 0xFFFFFEu, 0xFFFFFFu}) {
        const uint32_t w = sign | (e << 24) | m;
        EXPECT_EQ(Hex(EncodePackedReal(DecodePackedReal(w))), Hex(w));
      }
    }
    for (uint32_t m : {1u, 0x123u, 0x7FFFFFu}) {
      const uint32_t w = sign | m;
      EXPECT_EQ(Hex(EncodePackedReal(DecodePackedReal(w))), Hex(w));
    }
  }
}

}  // namespace packed_real_test
