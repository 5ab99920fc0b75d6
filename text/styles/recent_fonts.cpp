/*
 * Keeps the recent fonts in one static table and reports changes to listeners. Adding a font
 * stamps its entry from a rising counter and marks the table unsorted; the sorting waits for the
 * next read by index. Listeners go through TellListener, whose user data is a heap block holding
 * the real callback. RecentFontFormatOps connects all this to the text-format operations record,
 * converting between font-table positions and font words.
 */
#include "text/styles/recent_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/listener_list.h"

namespace {

// The event the listeners of the recent fonts are told of.
constexpr int kRecentFontsChanged = 1;

struct RecentFontList {
  RecentFont entries[kRecentFontCount];
  int count;
  uint32_t useCounter;
  bool sorted;
  void* listeners;
};
RecentFontList gRecent{};

// What a listener of the list calls.
struct RecentFontListener {
  void (*callback)(void* user);
  void* user;
};

void TellListener(void*, void* userData, int event) {
  auto* listener = static_cast<RecentFontListener*>(userData);
  // The removal event is where the block is freed, so RemoveRecentFontListener must not free it as
  // well.
  if (event == kListenerRemovedEvent) {
    std::free(listener);
    return;
  }
  if (listener->callback) listener->callback(listener->user);
}

// Most recently used first (an insertion sort: the list holds six entries at most).
void SortByUse() {
  // Stamps 3, 5, 4 become 5, 3, 4 after the first pass and 5, 4, 3 after the second.
  for (int i = 1; i < gRecent.count; ++i) {
    const RecentFont entry = gRecent.entries[i];
    int j = i;
    for (; j > 0 && gRecent.entries[j - 1].useStamp < entry.useStamp; --j) gRecent.entries[j] = gRecent.entries[j - 1];
    gRecent.entries[j] = entry;
  }
  gRecent.sorted = true;
}

}  // namespace

void AddRecentFont(int16_t font, uint32_t key, const char16_t* face) {
  RecentFont* entry = nullptr;
  for (int i = 0; i < gRecent.count && !entry; ++i)
    if (gRecent.entries[i].key == key) entry = &gRecent.entries[i];
  if (!entry && gRecent.count < kRecentFontCount) entry = &gRecent.entries[gRecent.count++];
  if (!entry) {
    // The table is full here; the smallest stamp marks the least recently used entry even while
    // the table is unsorted.
    entry = std::min_element(gRecent.entries, gRecent.entries + gRecent.count,
                             [](const RecentFont& a, const RecentFont& b) { return a.useStamp < b.useStamp; });
  }
  entry->useStamp = ++gRecent.useCounter;
  entry->font = font;
  entry->key = key;
  int n = 0;
  // A null face is stored as empty text, and stopping at 512 characters leaves the last cell for
  // the terminator.
  for (; face && face[n] && n < kRecentFontFaceLength; ++n) entry->face[n] = face[n];
  entry->face[n] = 0;
  gRecent.sorted = false;
  NotifyListeners(kRecentFontsChanged, gRecent.listeners, nullptr);
}

const RecentFont* GetRecentFont(int i) {
  if (!gRecent.sorted) SortByUse();
  // The pointer leads into the table itself, so a later add or sort can put another font behind
  // it.
  return i >= 0 && i < gRecent.count ? &gRecent.entries[i] : nullptr;
}

void* AddRecentFontListener(void (*callback)(void* user), void* user) {
  auto* listener = static_cast<RecentFontListener*>(EngineAlloc(sizeof(RecentFontListener), 0));
  if (!listener) return nullptr;
  *listener = {callback, user};
  // A listener that was not registered gets no removal event, so its block is freed here.
  if (!AddListener(&gRecent.listeners, TellListener, listener)) {
    std::free(listener);
    return nullptr;
  }
  return listener;
}

void RemoveRecentFontListener(void* listener) {
  if (listener) RemoveListener(&gRecent.listeners, TellListener, listener);
}

void ClearRecentFonts() {
  // This must come before the reset, which overwrites the list head and would lose the listeners'
  // blocks.
  RemoveAllListeners(&gRecent.listeners);
  gRecent = RecentFontList{};
}

CurrentTextFormatOps RecentFontFormatOps() {
  // Starting from the installed record keeps the operations that other owners gave.
  CurrentTextFormatOps ops = InstalledCurrentTextFormatOps();
  ops.AddRecentFont = [](int position) {
    // The stored word is position + 1 in 16 signed bits, so 0x7FFE is the last position that fits.
    if (position < 0 || position >= 0x7FFF) return;
    const std::u16string face = Host().FontTableFace(position);
    AddRecentFont(static_cast<int16_t>(position + 1), static_cast<uint32_t>(position + 1), face.c_str());
  };
  ops.GetRecentFont = [](int index) {
    const RecentFont* font = GetRecentFont(index);
    return font ? font->font - 1 : -1;
  };
  ops.AddListener = AddRecentFontListener;
  ops.RemoveListener = RemoveRecentFontListener;
  return ops;
}
