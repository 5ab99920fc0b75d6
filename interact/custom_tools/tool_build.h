#pragma once
// The object builder of custom tools: copies recorded objects of one sketch (a tool sketch, or a sketch whose
// tool fields list the objects being recorded) into the current sketch and rebuilds them there on new
// parents. A build record maps every recorded object, by its tool index, to its counterpart. The current
// sketch's construction context (Sketch::operationCode) tells the builder what it builds into: a tool being
// defined, a copy of a selection, objects applied from a tool, or pasted objects; copies and pastes are exact.
#include <cstdint>

#include "foundation/list_heap.h"
#include "model/genus_table.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;

// Construction contexts (Sketch::operationCode).
constexpr int32_t kDefiningToolContext = 3;
constexpr int32_t kCopyingContext = 4;
constexpr int32_t kApplyingToolContext = 5;
constexpr int32_t kPastingContext = 6;
constexpr int32_t kFinishedToolContext = 7;

// Results of the builder besides 0 and 100.
constexpr ResultCode kResultNoTool = 200;              // the selection defines no tool
constexpr ResultCode kResultUndefinedInTool = 201;     // the question about undefined objects
constexpr ResultCode kResultParentsNotDistinct = 202;  // a step's parents coincide
constexpr ResultCode kResultGeneraIncompatible = 98;   // two requirements on a given cannot both hold

// Flags of a map entry.
constexpr uint16_t kBuiltNotNew = 0x1;    // a matched given or a reused equal construction
constexpr uint16_t kBuiltReshown = 0x2;   // a reused construction that had to be shown
constexpr uint16_t kBuiltReversed = 0x4;  // runs the opposite way from the recorded object

struct ToolBuildEntry {
  GObj* object;
  uint16_t flags;
};

struct ToolBuild {
  Sketch* tool;  // the sketch whose tool objects and givens are read
  int32_t first;
  int32_t end;
  int32_t capacity;
  ToolBuildEntry* map;            // capacity entries, by the recorded object's tool index
  ListOffset pendingDerivatives;  // approximate derivatives made during the run (current sketch's heap)
  int32_t hasPending;
};

// first = the tool's given count, end = capacity = its object count (with construction room the capacity
// grows by the points the custom tool's tracking needs for each given); a zeroed map; with a pending list an
// empty list of room 2. 1, or 0 with the record cleared.
int NewToolBuild(ToolBuild* build, Sketch* tool, int withPending, int withConstructionRoom);
// Hands the pending derivatives to the exact differentiator when asked, then frees the list and the map.
void EndToolBuild(ToolBuild* build, int createDerivatives);

// Builds the counterpart of a recorded object in the current sketch and stores it in the map. 0, 100 or 202.
ResultCode BuildToolObject(GObj* recorded, GObj** out, ToolBuild* build, int placePoints);
// The counterpart of given i when givens are not matched: an exact free copy (copying) or a placeholder that
// does not exist (defining). 0 or 100.
ResultCode CreateGivenPlaceholder(ToolBuild* build, int32_t i, GObj** out, int copying);
// The current sketch's object that an assumed given's label names, or none.
GObj* FindObjectByLabel(GObj* given, GenusIndex genus);
// Matches the assumed givens (those first in the givens) by label, the coordinate system last; the number
// matched, the givens still missing in *missing.
int MatchAssumedGivens(ToolBuild* build, int32_t* missing, int stopWhenMissing);
// Selects every built counterpart that is shown and selectable.
void SelectBuiltObjects(ToolBuild* build);

// Puts the assumed givens (useLabel set) first, keeping the order inside both groups.
void SortGivensMatchedFirst(Sketch* tool);
// Whether the object's label travels with it in custom tools.
int UsesLabelInTools(const GObj* object);
void SetUsesLabelInTools(GObj* object, int use);

// Expands a label template ("=" then text with "{n}" references to givens and steps) into out (room 256 +
// 1): each reference becomes the current label of that object's counterpart, "?" when it has none yet; a
// number outside 1..object count (or too long to read) is left as written.
void ExpandLabelTemplate(const char16_t* text, int length, const ToolBuild& build, char16_t* out);
