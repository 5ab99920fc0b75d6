#pragma once
// The genus tree: the object types that tools, parent templates and names use. A genus index (0..89) lives
// in an object; documents store the stable genus id instead.
#include <cstdint>

// Row of the genus table. Values 91..93 are placeholders of construction methods, resolved at creation.
enum class GenusIndex : uint32_t {};
// The genus number written to documents.
enum class GenusId : uint32_t {};

constexpr uint32_t ToU32(GenusIndex g) { return static_cast<uint32_t>(g); }
constexpr uint32_t ToU32(GenusId id) { return static_cast<uint32_t>(id); }

constexpr int kGenusCount = 90;
// Genera from here on are unions of two genera (parent and alternative are the two).
constexpr GenusIndex kFirstCompoundGenus{77};
// What an unknown stable genus id reads as.
constexpr GenusIndex kNoGenus{91};
// Result-genus placeholders of construction methods.
constexpr GenusIndex kGenusGivenByCreator{91};
constexpr GenusIndex kGenusOfImage{92};
constexpr GenusIndex kGenusOfLocus{93};

// Genera the engine names in code.
constexpr GenusIndex kGenusObject{1};
constexpr GenusIndex kGenusGeometric{2};
constexpr GenusIndex kGenusPoint{4};
constexpr GenusIndex kGenusPolygon{15};
constexpr GenusIndex kGenusCircle{22};
constexpr GenusIndex kGenusMeasurement{28};
constexpr GenusIndex kGenusFunction{54};
constexpr GenusIndex kGenusFunctionPlot{55};
constexpr GenusIndex kGenusParameter{64};
constexpr GenusIndex kGenusDistanceParameter{65};
constexpr GenusIndex kGenusAngleParameter{66};
constexpr GenusIndex kGenusTransformedPicture{72};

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
