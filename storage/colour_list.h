#pragma once
// The colour list of the colour menu as the preferences store it: a u32 count, then for each colour its red,
// green and blue bytes and a zero byte. In memory the list holds at most 16 colours (0x00BBGGRR).
#include <cstdint>

#include "model/engine_defaults.h"

constexpr uint32_t kColourListCapacity = 16;

// The stored size of a list of count colours.
constexpr uint32_t StoredColourListSize(uint32_t count) { return 4 * count + 4; }

// Writes count colours (at most 16 are taken) to out and returns the bytes written, 4 × count + 4.
uint32_t WriteColorList(uint32_t count, uint8_t* out, const uint32_t* colours);
// Reads a stored list of length bytes: min(count, 16, (length − 4) / 4) colours. 0 when the list cannot
// even hold its count (list unchanged), otherwise 1.
int ReadColorList(const uint8_t* stored, uint32_t length, ApplicationColourList* list);

// Makes a list the colour menu's list (the engine defaults' colours) and the colour chooser's custom colours.
void SetApplicationColourList(const ApplicationColourList& list);
