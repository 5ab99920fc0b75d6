#pragma once
// Payloads of the structural elements: delimiter groups and the radical keep eight layout words, the
// fraction its bar. Rows, scripts and placeholders have nothing beyond the node header.
#include <cstdint>

struct MfsDelimiterPayload {
  int32_t layout[8];  // the first word is the drawing mode
};

struct MfsFractionPayload {
  int32_t barThickness;
  int32_t barOverhang;
};
