#pragma once
// Object names as formatted text: a segment's label under a bar, a circle sign before a circle's label, the
// genus name before the label, and lists of names joined with commas and " and ".
#include <cstdint>

#include "platform/operation_record.h"
#include "text/mfs/mfs_node.h"

struct GObj;

// What naming asks of the code that displays measurements: a measurement's own name.
struct MeasurementNameOps {
  // The measurement's name as formatted text, or null when it is named by its label. Neutral: null.
  MfsNode* (*MeasurementName)(GObj* object);
};
const MeasurementNameOps& MeasurementNames();
MeasurementNameOps InstallMeasurementNameOps(const MeasurementNameOps& ops);
const MeasurementNameOps& InstalledMeasurementNameOps();
using MeasurementNameOpsInstaller = OperationInstaller<MeasurementNameOps, InstallMeasurementNameOps>;

// Form -1: the label only; 0..2: with the genus name in that form (form 0 only where no sign or mark
// shows the kind). Measurements other than ratios take the name MeasurementNames gives when it gives one. Appended to
// parent when given; null when a node could not be made.
MfsNode* BuildObjectNameMfs(GObj* object, MfsNode* parent, int form, bool compact);
// A copy of the object's label tree once its label is at least derived from its parents.
MfsNode* LabelTreeAtLevel2(GObj* object);

// Makes item i of a list (null when it cannot).
using NameItemFunction = MfsNode* (*)(void* context, int32_t index);
// A row of count items; past maximum items ", …" ends it; with useAnd " and " comes before the last item.
// Null when an item is missing.
MfsNode* BuildNameList(NameItemFunction item, void* context, int32_t count, int32_t maximum, bool useAnd);
// A row: the first name, a blank, the right arrow, a blank, the second name. Takes both trees.
MfsNode* BuildArrowPair(MfsNode* first, MfsNode* second);

// Lists of an object's parents and children, by kind. n and m are the object's pair and row count words
// (GObjClass::CountWords); t is 1 for tables, whose first parent is not listed.
enum ObjectListKind : int {
  kListParents = 1,      // the parents, at most 6
  kListParentPairs = 2,  // parent 2i -> parent 2i+1, at most 6
  kListMappings = 3,     // parent i + t -> parent i + n + t, n of them, at most 4
  kListPreImages = 4,    // parent i + t, n of them, at most 4
  kListImages = 5,       // parent i + n + t, n of them, at most 4
  kListRows = 6,         // m rows of n parents (in braces when n > 1), at most 3
  kListChildren = 7,     // the children, at most 6
};
// Makes a name (label only, single-line) for an object of a list; null when it cannot.
using ObjectListItemFunction = MfsNode* (*)(void* context, GObj* object);
// A list of names by kind, every list with " and " before its last item (the inner lists of kind 6 without);
// item makes each name (null: the object's compact name, label only). Null for another kind or when a name
// cannot be made.
MfsNode* BuildObjectList(GObj* object, int kind, ObjectListItemFunction item = nullptr, void* context = nullptr);

// The depth of single-line names: while it is 1 or more names and expressions are built on one line
// (no stacked fractions). Program-wide; description templates raise it while they are parsed.
int InlineNameDepth();
// Raises the single-line depth by one for the scope's lifetime.
class InlineNameScope {
 public:
  InlineNameScope();
  ~InlineNameScope();
  InlineNameScope(const InlineNameScope&) = delete;
  InlineNameScope& operator=(const InlineNameScope&) = delete;
};
