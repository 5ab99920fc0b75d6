#pragma once
// The 32-bit real of documents: bit 31 sign, bits 24..30 exponent e, bits 0..23 mantissa m; the value is
// m * 2^(e - 87), negated when the sign is set.
#include <cstdint>

using PackedReal = uint32_t;

double DecodePackedReal(PackedReal w);
// Rounds to the nearest packed value. Magnitudes of 2^64 and more (infinity too) saturate to 0x7FFFFFFF,
// or 0xFFFFFFFF for negatives; NaN gives 0.
PackedReal EncodePackedReal(double x);
