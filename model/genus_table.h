#pragma once
// The genus tree: the object types that tools, parent templates and names use. A genus index (0..89) lives
// in an object; documents store the stable genus id instead.
#include <cstdint>

#include "model/genera.h"

constexpr int kGenusCount = 90;
// Genera from here on are unions of two genera (parent and alternative are the two).
constexpr GenusIndex kFirstCompoundGenus = Genus::kDistance;

struct GenusRecord {
  GenusId StableGenusId;
  // The is-a parent (smaller index than the child); for a compound genus its first alternative.
  GenusIndex Parent;
  // For a compound genus the second alternative; otherwise the principal genus that decides the kind.
  GenusIndex Alternative;
  uint32_t PathKind;  // path interface row; 9 = not a path
  uint32_t ToolCode;
  uint32_t ImageRaisesGenus;  // bit 0: an image takes the nearest ancestor without this bit
};

extern const GenusRecord GenusTable[kGenusCount];

constexpr bool IsCompoundGenus(GenusIndex g) { return g >= kFirstCompoundGenus; }
// True for an index that names a row of the genus table.
constexpr bool IsGenusInTable(GenusIndex g) { return ToU32(g) < static_cast<uint32_t>(kGenusCount); }

// 1 when genus g is the ancestor a or descends from it (a compound ancestor accepts either alternative).
// A compound genus as g is never a descendant, not even of itself.
int GenusIsA(GenusIndex g, GenusIndex ancestor);
// The nearest genus both descend from; two different genera of which one is compound give Object (1).
GenusIndex CommonGenus(GenusIndex a, GenusIndex b);
// Stable id to index; ids without a genus give kNoGenus.
GenusIndex GenusIdToIndex(GenusId id);
