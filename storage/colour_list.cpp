/*
 * Converts the colour list between its stored bytes and memory, and hands a list to the colour
 * chooser and the engine defaults. Each way caps the count at 16.
 */
#include "storage/colour_list.h"

#include <algorithm>

#include "foundation/engine_memory.h"
#include "render/colour_utils.h"

namespace {

uint32_t GetU32(const uint8_t* from) {
  return uint32_t{from[0]} | uint32_t{from[1]} << 8 | uint32_t{from[2]} << 16 | uint32_t{from[3]} << 24;
}

}  // namespace

uint32_t WriteColorList(uint32_t count, uint8_t* out, const uint32_t* colours) {
  count = std::min(count, kColourListCapacity);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(count >> (8 * i));
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = out + 4 + 4 * i;
    for (int channel = 0; channel < 3; ++channel) entry[channel] = static_cast<uint8_t>(colours[i] >> (8 * channel));
    entry[3] = 0;
  }
  return StoredColourListSize(count);
}

int ReadColorList(const uint8_t* stored, uint32_t length, ApplicationColourList* list) {
  if (length < 4) return 0;
  // The length bounds the count as well, so entries are not read past the block: a stored count of
  // 20 in 24 bytes gives min(20, 16, 5) = 5.
  uint32_t count = std::min({GetU32(stored), kColourListCapacity, (length - 4) / 4});
  ApplicationColourList read{};
  read.count = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = stored + 4 + 4 * i;
    read.colours[i] = uint32_t{entry[0]} | uint32_t{entry[1]} << 8 | uint32_t{entry[2]} << 16;
  }
  *list = read;
  return 1;
}

void SetApplicationColourList(const ApplicationColourList& list) {
  uint32_t count = std::min(list.count, kColourListCapacity);
  auto* record = static_cast<uint32_t*>(EngineAlloc((count + 1) * sizeof(uint32_t), 0));
  // When memory is short the chooser is not given the list, but the engine defaults below still
  // take it.
  if (record) {
    record[0] = count;
    std::copy(list.colours, list.colours + count, record + 1);
    SetCustomColours(record);
  }
  EngineDefaults defaults = EngineDefaultsRecord();
  defaults.colours = list;
  defaults.colours.count = count;
  InstallEngineDefaults(defaults);
}
