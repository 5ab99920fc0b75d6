#pragma once
// Objects named in 32-bit words (list-heap lists, undo payloads) are named by handle: 0 is none.
#include <cstdint>

using GObjHandle = uint32_t;
