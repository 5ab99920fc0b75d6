#pragma once
// A file stream reads through a window of the file: the file's size, up to kLargestFileWindow. A window of this
// size stays in the processor's caches between the system's copy into it and the reader's copy out of it, and
// a document of many megabytes opened in a fresh program touches no more new memory for it.
#include <cstdint>

constexpr uint32_t kSmallestFileWindow = 4096;
constexpr uint32_t kLargestFileWindow = 256u << 10;
