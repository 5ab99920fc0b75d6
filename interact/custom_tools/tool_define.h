#pragma once
// Defining a custom tool from the selection and copying the selection as a tool sketch. Both classify the
// sketch's objects with fresh visit marks into givens (what the construction starts from) and steps (what is
// built from them), list them as tool entries, and rebuild them in a new tool sketch through the object
// builder (interact/custom_tools/tool_build.h). A pasted tool body is rebuilt in the current sketch the same way.
#include <cstdint>
#include <vector>

#include "model/genus_table.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;
struct ToolBuild;
struct ToolList;

// Kinds of a tool entry.
constexpr int32_t kGivenEntry = 0;
constexpr int32_t kImpliedStepEntry = 2;
constexpr int32_t kStepEntry = 3;

// One tool object in the making: the sketch object, the most general genus accepted there, the kind and
// the hidden state recorded for a step.
struct ToolEntry {
  GObj* object;
  GenusIndex genus;
  int32_t kind;
  uint32_t reserved;
  int32_t hiddenState;
};

// The visit marks of one classification run.
struct ToolMarks {
  uint32_t base;  // the marks are base + 1 .. base + 5
  int32_t givens;
  int32_t steps;
};

// Classifies the current sketch's objects for a tool (marks: selected, derivable, given, implied step,
// step); may ask whether undefined objects go along (alert 201, once). 0, or 200 when nothing qualifies.
ResultCode ClassifySelectionForTool(ToolMarks* marks);
// The meet of two genus requirements: 0 with *out, or 98 when they cannot both hold.
ResultCode MeetGenera(GenusIndex a, GenusIndex b, GenusIndex* out);
// Fills each entry's genus (entries[1 .. G + S], entry 0 unused; each object's visit mark is its entry
// index) with the most general genus the tool accepts there.
void InferGivenGenera(int32_t givens, int32_t steps, std::vector<ToolEntry>& entries);
// Builds the tool sketch of the entries in a new sketch of the current sketch's document: given
// placeholders (or exact free copies when copying), then the steps. 0 and *tool, or the builder's error.
ResultCode BuildToolDocument(std::vector<ToolEntry>& entries, int copying, int32_t givens, int32_t count,
                             Sketch** tool);
// Labels the given placeholders of a tool being defined (and marks a coordinate-system given as assumed).
void LabelToolGivens(ToolBuild* build, Sketch* source);
// Makes a tool of the current sketch's selection and names it: 0 and *tool, 100, 105 (cancelled), 200 or a
// build error. The tool is not stored anywhere.
ResultCode NewTool(Sketch** tool);
// "Create New Tool…": the new tool joins the active document's tools and becomes the selected custom tool.
ResultCode CreateNewToolCommand();

// Makes entry i of the list the selected custom tool and the custom-tool tool current for it: 1, or 0 when the
// entry has no tool (alert 204) or the tool refuses; a tool selected before is released either way.
int SelectCustomTool(ToolList* list, int32_t i);

// The copied selection as a tool sketch (givens: free copies of what the copied objects depend on); cut
// extends the selection by every descendant, a copy only by those that do not exist. 0 and *tool, or an
// error (nothing made).
ResultCode CopySelectionAsToolSketch(int cut, Sketch** tool);
// Rebuilds a pasted tool body in the current sketch: exact free copies of the givens, then the steps. The
// new objects in *created, linked through their chain links; on failure nothing is left.
ResultCode RebuildPastedToolBody(Sketch* pasted, GObj** created);
