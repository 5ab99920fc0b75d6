/*
 * Converts between double and the 32-bit packed real, scaling by powers of two until the magnitude
 * fits the mantissa.
 */
#include "model/packed_real.h"

#include <cmath>

namespace {

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kMantissaMask = 0x00FFFFFFu;
constexpr uint32_t kLargestMagnitude = 0x7FFFFFFFu;
constexpr int kExponentOfOne = 64;
constexpr int kLargestExponent = 127;

}  // namespace

double DecodePackedReal(PackedReal w) {
  const int e = int((w >> 24) & 0x7F);
  // 1.0 is stored as exponent 64 and mantissa 0x800000: 2^23 * 2^(64 - 87) = 1.
  const double magnitude = std::ldexp(double(w & kMantissaMask), e - 87);
  return (w & kSignBit) ? -magnitude : magnitude;
}

PackedReal EncodePackedReal(double x) {
  if (std::isnan(x)) return 0;
  const uint32_t sign = x < 0 ? kSignBit : 0;
  double y = std::fabs(x);
  int e = kExponentOfOne;
  while (y >= 2.0) {
    if (e == kLargestExponent) return sign | kLargestMagnitude;
    y *= 0.5;
    ++e;
  }
  // At exponent 0 the scaling stops even with y below 1, so tiny values keep fewer mantissa bits
  // and zero ends as 0.
  while (y < 1.0 && e > 0) {
    y *= 2.0;
    --e;
  }
  // y < 2, so y * 2^24 has at most 25 integer bits: the 24 mantissa bits and the rounding bit below them.
  const auto bits = static_cast<uint32_t>(std::floor(std::ldexp(y, 24)));
  uint32_t m = bits >> 1;
  if (bits & 1) {
    ++m;
    if (m > kMantissaMask) {
      if (e == kLargestExponent) return sign | kLargestMagnitude;
      // Rounding carried 0xFFFFFF to 0x1000000; half of that with the next exponent is the same
      // value.
      m = 0x800000;
      ++e;
    }
  }
  return sign | (uint32_t(e) << 24) | m;
}
