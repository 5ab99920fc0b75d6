#pragma once
// The recent fonts: the six fonts last chosen for text, most recent first, with listeners told when the
// list changes (the format bar's font box and the font menu put them first).
#include <cstdint>

#include "text/styles/current_text_format.h"

// One recent font: when it was last chosen, its font word (font-table index + 1), its key and its face.
constexpr int kRecentFontFaceLength = 512;
struct RecentFont {
  uint32_t useStamp;
  int16_t font;
  uint32_t key;
  char16_t face[kRecentFontFaceLength + 1];
};

// Moves the font with the key to the front (a new entry while there are fewer than six, else in place of
// the least recently used one), keeps its face (up to 512 characters) and tells the listeners.
void AddRecentFont(int16_t font, uint32_t key, const char16_t* face);
// The i-th recent font, most recent first; null outside the list.
const RecentFont* GetRecentFont(int i);
// Calls callback(user) whenever the list changes; the listener, or null when it cannot be made.
void* AddRecentFontListener(void (*callback)(void* user), void* user);
// The listener is not called again.
void RemoveRecentFontListener(void* listener);
// Empties the list and removes every listener.
void ClearRecentFonts();

// The current-text-format operations as installed, with the recent-font fields of the font table's positions
// (font word = position + 1; the face is the font table's).
CurrentTextFormatOps RecentFontFormatOps();
