#pragma once
// Reading and writing the words and doubles of an undo record's payload, which need not be aligned.
#include <cstdint>
#include <cstring>

namespace undo_payload {

inline uint32_t Load32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
inline void Store32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
inline double LoadDouble(const uint8_t* at) {
  double v;
  std::memcpy(&v, at, 8);
  return v;
}
inline void StoreDouble(uint8_t* at, double v) { std::memcpy(at, &v, 8); }

}  // namespace undo_payload
