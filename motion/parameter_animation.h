#pragma once
// The animation settings every parameter keeps (its parameter word and five reals): direction and
// continuity flags, then minimum, maximum, speed (amount per duration), duration in seconds and the step
// of the + and - keys.
#include <cstdint>

struct GObj;

// Bits of a parameter's animation flags word.
constexpr uint16_t kParameterDirectionMask = 0x3;  // 0 increasing, 1 decreasing, 2 bidirectional, 3 random
constexpr uint16_t kParameterBidirectional = 2;
constexpr uint16_t kParameterDiscrete = 0x4;

// The five reals of the settings, by index.
namespace ParameterSetting {
inline constexpr int kMinimum = 0;
inline constexpr int kMaximum = 1;
inline constexpr int kSpeed = 2;
inline constexpr int kDuration = 3;
inline constexpr int kStep = 4;
}  // namespace ParameterSetting

// Gives a parameter its default settings: an angle parameter increases continuously once round (0 to 360
// at 45 a second in degrees, the same in radians), a distance parameter goes to and fro from 0 to 100 and
// any other parameter from -100 to 100 at 1 a second. The step is 10^-precision for a precision of 0 or
// more, else 1. Objects that are no calculation are left alone.
void ResetParameterAnimation(GObj* parameter, int32_t precision);
