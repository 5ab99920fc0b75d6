#pragma once
// Little-endian words inside record payloads whose size the caller has checked.
#include <cstdint>

namespace record_bytes {

inline void PutLE16(uint8_t* at, uint32_t value) {
  at[0] = value & 0xFF;
  at[1] = (value >> 8) & 0xFF;
}
inline void PutLE32(uint8_t* at, uint32_t value) {
  PutLE16(at, value & 0xFFFF);
  PutLE16(at + 2, value >> 16);
}
inline uint16_t LE16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t LE32(const uint8_t* at) { return LE16(at) | uint32_t{LE16(at + 2)} << 16; }

}  // namespace record_bytes
