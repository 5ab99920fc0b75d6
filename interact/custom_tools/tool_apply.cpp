/*
 * Builds the objects of a custom tool in the current sketch, in one of two ways. ApplyCustomTool
 * matches the selection against the givens, runs the tool once or once per surplus object, and
 * records all runs as one undo entry. The tracking functions do it interactively: Begin fills the
 * assumed givens and links givens and steps into a chain, then givens are asked for one at a time
 * and the steps each one unlocks are built. Both ways pass a ToolBuild map, indexed by tool index,
 * to BuildToolObject, so givens must be in the map before the steps that depend on them.
 */
#include "interact/custom_tools/tool_apply.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/script_view.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/construction_tools_internal.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/tool_handlers.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "text/labels/genus_names.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"
#include "text/sentences/description_sentences.h"
#include "text/sentences/text_templates.h"

namespace {

constexpr int kUndoNameSingle = 174;      // "^A"
constexpr int kUndoNameRuns = 175;        // "^A (^Bx)"
constexpr int kMiscGroup = 3;             // miscellaneous interface texts
constexpr int kUnnamedConstruction = 1;   // "Construction"
constexpr int kMissingOneTemplate = 176;  // the message for one missing assumed object
constexpr int kMissingManyTemplate = 177;
constexpr int kMissingLabelTemplate = 178;  // one label as the message shows it
// The length without the terminator; the buffer that receives a prompt is one character longer.
constexpr int kToolPromptLength = 511;

// An assumed given is found through its label and not through the selection, so selection
// matching, prompt numbering and the missing-objects message all branch on this test.
bool IsAssumed(const ToolGiven& given) { return given.object && UsesLabelInTools(given.object); }

// The tool indexes of a recorded object's parents (read in the tool sketch's heap); -1 for a parent that is
// no tool object.
std::vector<int32_t> RecordedParentIndexes(Sketch* tool, GObj* recorded) {
  // A free object has no parents and gives an empty list, which the callers below read as ready to
  // build.
  std::vector<int32_t> indexes;
  if (recorded->constraintIndex == Method::kFree) return indexes;
  // Handles resolve against the current sketch, so the tool sketch has to be current while they
  // are turned into objects; the scope puts the previous one back on return.
  CurrentSketchScope source(tool);
  uint32_t count = 0;
  const uint32_t* handles = ListElements(recorded->parents, &count);
  for (uint32_t k = 0; handles && k < count; ++k) {
    const GObj* parent = GObjOfHandle(handles[k]);
    indexes.push_back(parent ? parent->toolIndex : -1);
  }
  return indexes;
}

// Runs the builder with the current sketch in the applying context.
class ApplyingContext {
 public:
  // The sketch is remembered here so that the destructor restores the code on this same sketch,
  // whichever one is current by then. Without a current sketch both ends do nothing.
  ApplyingContext() : sketch_(CurrentSketch()) {
    if (sketch_) {
      saved_ = sketch_->operationCode;
      sketch_->operationCode = kApplyingToolContext;
    }
  }
  ~ApplyingContext() {
    if (sketch_) sketch_->operationCode = saved_;
  }
  ApplyingContext(const ApplyingContext&) = delete;
  ApplyingContext& operator=(const ApplyingContext&) = delete;

 private:
  Sketch* sketch_;
  int32_t saved_ = 0;
};

// ---- interactive tracking -------------------------------------------------------------------------------

// The tracking's entries seen as a build record (entry flags and map flags share their bits); the caller
// hands the objects and the derivative list back with Return.
struct TrackingBuild {
  ToolBuild build{};
  explicit TrackingBuild(ToolTracking* t) {
    Sketch* tool = t->toolSketch;
    build.tool = tool;
    // Steps follow the givens in the tool's object array, so with 2 givens and 5 objects the steps
    // are indexes 2 to 4.
    build.first = tool->givenCount;
    build.end = build.capacity = tool->toolObjectCount;
    // At least one entry is requested because calloc may return null for a size of zero, and
    // callers take a null map to mean that memory ran out.
    build.map = static_cast<ToolBuildEntry*>(std::calloc(std::max(build.capacity, 1), sizeof(ToolBuildEntry)));
    if (build.map) {
      for (int32_t i = 0; i < build.capacity && static_cast<size_t>(i) < t->entries.size(); ++i)
        build.map[i] = {t->entries[static_cast<size_t>(i)].object, t->entries[static_cast<size_t>(i)].flags};
    }
    // The builder may change this list, so the tracking's own pointer can be stale until Return,
    // or the failure path of BuildTrackedStep, stores the new one.
    build.pendingDerivatives = t->derivatives;
    build.hasPending = 1;
  }
  void Return(ToolTracking* t, int32_t entry) {
    t->derivatives = build.pendingDerivatives;
    TrackedEntry& e = t->entries[static_cast<size_t>(entry)];
    e.object = build.map[entry].object;
    e.flags = build.map[entry].flags;
  }
  ~TrackingBuild() { std::free(build.map); }
  TrackingBuild(const TrackingBuild&) = delete;
  TrackingBuild& operator=(const TrackingBuild&) = delete;
};

// A parent that is no tool object (-1) counts as not filled, so a step with such a parent is not
// built here. A step without parents passes at once.
bool ParentsFilled(ToolTracking* t, int32_t entry) {
  Sketch* tool = t->toolSketch;
  for (int32_t parent : RecordedParentIndexes(tool, tool->toolObjects[entry])) {
    if (parent < 0 || static_cast<size_t>(parent) >= t->entries.size() ||
        !t->entries[static_cast<size_t>(parent)].object)
      return false;
  }
  return true;
}

// Builds the step of an entry whose givens are in; new objects made on a provisional given are provisional
// too and wait undefined for the given. The builder's result.
int BuildTrackedStep(ToolTracking* t, int32_t entry, bool provisional) {
  // The step is built in a temporary map copied from the tracking entries; on success only this
  // one entry and the derivative list are copied back.
  TrackingBuild tracked(t);
  if (!tracked.build.map) return TrackingResult::kOutOfMemory;
  GObj* built = nullptr;
  ResultCode result = kResultOk;
  {
    ApplyingContext applying;
    result = BuildToolObject(t->toolSketch->toolObjects[entry], &built, &tracked.build, 1);
  }
  // The entry stays empty after a failure, but the derivative list is still handed back because
  // the builder may have changed it.
  if (result != kResultOk) {
    t->derivatives = tracked.build.pendingDerivatives;
    return result == kResultOutOfMemory ? TrackingResult::kOutOfMemory : TrackingResult::kRefused;
  }
  tracked.Return(t, entry);
  // An object the builder merely reused belongs to the sketch already, so its provisional and
  // defined marks must stay as they are.
  if (built && !(tracked.build.map[entry].flags & kBuiltNotNew) && provisional) {
    built->provisional = 1;
    built->defined = 0;
  }
  return TrackingResult::kContinue;
}

// Links the entries in recompute order: each given in given order, each followed by the steps that become
// buildable with it.
void LinkTrackingChain(ToolTracking* t) {
  // For example, with givens 0 and 1, step 2 made from 0 and step 3 made from 0 and 1, the order
  // is 0, 2, 1, 3: placing 0 readies step 2, while step 3 waits until 1 is placed too.
  Sketch* tool = t->toolSketch;
  const int32_t count = tool->toolObjectCount;
  std::vector<char> placed(static_cast<size_t>(count), 0);
  std::vector<int32_t> order;
  auto placeReadySteps = [&] {
    // One forward pass is enough as long as parents have lower indexes than their children: a step
    // placed earlier in the pass already counts as a placed parent for the later ones.
    for (int32_t s = tool->givenCount; s < count; ++s) {
      if (placed[static_cast<size_t>(s)]) continue;
      bool ready = true;
      for (int32_t parent : RecordedParentIndexes(tool, tool->toolObjects[s]))
        if (parent < 0 || parent >= count || !placed[static_cast<size_t>(parent)]) ready = false;
      if (!ready) continue;
      placed[static_cast<size_t>(s)] = 1;
      order.push_back(s);
    }
  };
  for (int32_t i = 0; i < tool->givenCount; ++i) {
    const GObj* given = tool->toolGivens[i].object;
    if (!given || given->toolIndex < 0 || given->toolIndex >= count) continue;
    placed[static_cast<size_t>(given->toolIndex)] = 1;
    order.push_back(given->toolIndex);
    placeReadySteps();
  }
  // Steps are otherwise placed after a given, so a tool without givens needs this one pass to get
  // a chain.
  if (tool->givenCount == 0) placeReadySteps();
  t->chainHead = order.empty() ? 0 : order.front();
  // Each entry points to its successor and the last one gets kChainEnd. Entries that were not
  // placed keep the kChainEnd they were assigned in BeginCustomTracking.
  for (size_t k = 0; k < order.size(); ++k)
    t->entries[static_cast<size_t>(order[k])].next =
        k + 1 < order.size() ? static_cast<uint16_t>(order[k + 1]) : kChainEnd;
}

std::vector<int32_t> TrackingChain(const ToolTracking* t) {
  std::vector<int32_t> order;
  for (int32_t i = t->chainHead; i >= 0 && static_cast<size_t>(i) < t->entries.size();) {
    // Stops the walk if the links ever form a loop, which would otherwise never end.
    if (order.size() > t->entries.size()) break;
    order.push_back(i);
    const uint16_t next = t->entries[static_cast<size_t>(i)].next;
    i = next == kChainEnd ? -1 : next;
  }
  return order;
}

// Returns 0 when there is no usable tool or sketch, or when a step that can be built at once
// fails; 1 means that the tracking may ask for givens.
int BeginCustomTracking(ToolTracking* t) {
  Sketch* tool = CustomToolInUse();
  Sketch* sketch = CurrentSketch();
  if (!tool || !sketch || tool->toolObjectCount <= 0 || !tool->toolObjects || tool->givenCount > tool->toolObjectCount)
    return 0;
  t->toolSketch = tool;
  t->givenCount = tool->givenCount;
  t->entryEnd = tool->toolObjectCount;
  t->entries.assign(static_cast<size_t>(tool->toolObjectCount), TrackedEntry{nullptr, 0, kChainEnd});
  ToolBuild build{};
  if (!NewToolBuild(&build, tool, 0, 0)) return 0;
  int32_t missing = 0;
  // Missing assumed givens are no error here, unlike in ApplyCustomTool: their entries stay empty
  // and NextCustomGiven asks for them like any other given.
  MatchAssumedGivens(&build, &missing, 0);
  // The matches are copied out before the build is ended. This assignment also resets the chain
  // link, so LinkTrackingChain has to come afterwards.
  for (int32_t i = 0; i < tool->toolObjectCount; ++i)
    if (build.map[i].object) t->entries[static_cast<size_t>(i)] = {build.map[i].object, kEntryExisting, kChainEnd};
  EndToolBuild(&build, 0);
  LinkTrackingChain(t);
  // The steps that need nothing but assumed givens are there from the start.
  Rect16 changed = kEmptyRect16;
  bool built = false;
  // The walk ends at the first given that is still empty; what follows it in the chain is left to
  // BuildCustomSteps.
  for (int32_t i : TrackingChain(t)) {
    if (i < t->givenCount) {
      if (!t->entries[static_cast<size_t>(i)].object) break;
      continue;
    }
    if (t->entries[static_cast<size_t>(i)].object || !ParentsFilled(t, i)) continue;
    if (BuildTrackedStep(t, i, false) != TrackingResult::kContinue) return 0;
    if (GObj* object = t->entries[static_cast<size_t>(i)].object) {
      RecomputeGObj(object, &changed, 0);
      built = true;
    }
  }
  if (built) InvalidateRectArea(&changed);
  return 1;
}

// Returns the first given, in given order, whose entry is empty, so assumed givens matched at the
// start are skipped. When none is left the tracking is complete and entry and genus are left
// untouched.
int NextCustomGiven(ToolTracking* t, int32_t* entry, GenusIndex* genus) {
  Sketch* tool = t->toolSketch;
  for (int32_t i = 0; tool && i < tool->givenCount; ++i) {
    const ToolGiven& given = tool->toolGivens[i];
    if (!given.object) continue;
    const int32_t index = given.object->toolIndex;
    if (index < 0 || static_cast<size_t>(index) >= t->entries.size() || t->entries[static_cast<size_t>(index)].object)
      continue;
    *entry = index;
    *genus = given.genus;
    // The script view is told only when it shows this very tool, since the index i refers to that
    // tool's givens. A genus without a construction tool code cannot be constructed on the spot.
    if (ScriptViewTool() == tool)
      SetScriptGivenTarget(i, GenusTable[ToU32(given.genus)].ToolCode != kNoConstructionToolCode);
    return TrackingResult::kContinue;
  }
  return TrackingResult::kComplete;
}

// Builds the steps linked between the given just filled and the next given in the chain. In the
// order 0, 2, 1, 3, filling 0 builds step 2 and stops at 1; filling 1 then builds step 3.
int BuildCustomSteps(ToolTracking* t) {
  const std::vector<int32_t> order = TrackingChain(t);
  auto at = std::find(order.begin(), order.end(), t->currentEntry);
  if (at == order.end()) return TrackingResult::kContinue;
  const GObj* given = t->entries[static_cast<size_t>(t->currentEntry)].object;
  const bool provisional = given && given->provisional;
  for (++at; at != order.end(); ++at) {
    const int32_t i = *at;
    if (i < t->givenCount) break;
    // A step that already has its object is not built a second time, which lets this run again for
    // the same given.
    if (t->entries[static_cast<size_t>(i)].object || !ParentsFilled(t, i)) continue;
    const int result = BuildTrackedStep(t, i, provisional);
    if (result != TrackingResult::kContinue) return result;
  }
  return TrackingResult::kContinue;
}

void SelectCustomResults(ToolTracking* t) {
  // The temporary build is only read for the selection; nothing is returned to the tracking.
  TrackingBuild tracked(t);
  if (tracked.build.map) SelectBuiltObjects(&tracked.build);
}

const char16_t* CustomUndoText(const ToolTracking* t) {
  const Sketch* tool = t->toolSketch;
  return tool && tool->pageName && tool->pageName[0] ? tool->pageName : nullptr;
}

constexpr CustomToolTrackingOps kCustomToolTracking = {
    .Begin = BeginCustomTracking,
    .NextGiven = NextCustomGiven,
    .BuildSteps = BuildCustomSteps,
    .SelectResults = SelectCustomResults,
    .UndoText = CustomUndoText,
};

// ---- matching and applying ----------------------------------------------------------------------------

int FitsGiven(const ToolGiven& given, const GObj* object) {
  // Assumed givens are refused even when the genus fits, so a selected object can never take the
  // place of one that is looked up by label.
  return !IsAssumed(given) && GenusIsA(object->genus, given.genus);
}

// Destroys the build's created objects of a failed application? Nothing: what was built stays and is in the
// undo entry; this only gathers the run's entries.
void CollectRun(const ToolBuild& build, std::vector<ToolBuildEntry>* into) {
  // Only the steps are gathered. The givens lie below build.first and stay out of the undo entry,
  // as the tool did not make them.
  for (int32_t i = build.first; i < build.end; ++i)
    if (build.map[i].object) into->push_back(build.map[i]);
}

// The template's values for the Missing Assumed Objects message, and the parse that asks for them.
struct MissingValues {
  MfsParseOptions options = kMfsParseWide;  // first: the callback finds the values through its options
  std::u16string command;
  GenusIndex genus = Genus::kNone;
  std::vector<std::u16string> labels;
};

// One label as the message shows it.
MfsNode* LabelNode(const std::u16string& label) {
  const std::u16string markup = GroupString(kStepTemplateGroup, kMissingLabelTemplate);
  struct LabelParse {
    MfsParseOptions options = kMfsParseWide;
    const std::u16string* label;
  } parse{kMfsParseWide, &label};
  // The label enters the tree as a text node and is not pasted into the markup, so characters in
  // it that mean something in markup are not parsed. The callback gets back to the label through
  // the options pointer, which is why options is the first member.
  parse.options.parameter = [](MfsNode** node, const void*, int32_t, MfsNode* parent, MfsParseOptions* options) {
    const std::u16string& text = *reinterpret_cast<LabelParse*>(options)->label;
    *node = NewTextNode(parent, text.data(), static_cast<int32_t>(text.size()));
    return *node ? kMfsParseOk : kMfsParseNoMemory;
  };
  MfsNode* tree = nullptr;
  return ParseMfs(&parse.options, &tree, markup.data(), static_cast<int32_t>(markup.size())) < kMfsParseNoMemory
             ? tree
             : nullptr;
}

// E the command's name, A the common genus of the missing objects (its form after "|"), B their count, C the
// one label, D every label.
ResultCode MissingValueParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                 MfsParseOptions* options) {
  const auto& values = *reinterpret_cast<MissingValues*>(options);
  const auto* chars = static_cast<const char16_t*>(code);
  // An empty code becomes a question mark, which no case handles, so it ends as a syntax error.
  const char16_t letter = length > 0 ? chars[0] : u'?';
  MfsNode* made = nullptr;
  auto text = [&](const std::u16string& s) { return NewTextNode(nullptr, s.data(), static_cast<int32_t>(s.size())); };
  switch (letter) {
    case u'E':
      made = text(values.command);
      break;
    case u'B': {
      const std::string digits = std::to_string(values.labels.size());
      made = text(std::u16string(digits.begin(), digits.end()));
      break;
    }
    case u'A': {
      // The letter after the bar selects the form: "A|a" gives 0 and "A|c" gives 2. A plain "A",
      // or a character below 'a', gives form 0.
      const int form = length >= 3 && chars[1] == u'|' ? std::max(0, chars[2] - u'a') : 0;
      char16_t name[kGenusNameMaxLength + 1] = {};
      const int n = GenusName(name, static_cast<int>(ToU32(values.genus)), values.labels.size() > 1 ? 1 : 0, form);
      made = NewTextNode(nullptr, name, n);
      break;
    }
    // C and D share the loop: D joins all labels as in "P, Q, R", while C leaves it after the
    // first label.
    case u'C':
    case u'D': {
      made = NewMfsNode(kMfsRow, nullptr, 0);
      for (size_t i = 0; made && i < values.labels.size(); ++i) {
        if (i > 0 && !AppendMfsChild(made, text(u", "))) break;
        if (!AppendMfsChild(made, LabelNode(values.labels[i]))) break;
        if (letter == u'C') break;
      }
      break;
    }
    default:
      return kMfsParseSyntaxError;
  }
  if (!made) return kMfsParseNoMemory;
  if (parent) AppendMfsChild(parent, made);
  *node = made;
  return kMfsParseOk;
}

MfsNode* BuildMissingGivensText(MissingValues& values) {
  const std::u16string markup =
      GroupString(kStepTemplateGroup, values.labels.size() > 1 ? kMissingManyTemplate : kMissingOneTemplate);
  values.options.parameter = MissingValueParameter;
  MfsNode* tree = nullptr;
  return ParseMfs(&values.options, &tree, markup.data(), static_cast<int32_t>(markup.size())) < kMfsParseNoMemory
             ? tree
             : nullptr;
}

}  // namespace

// Returns how often the tool would run: 0 for no match, otherwise 1 plus the number of surplus
// objects. With a circle given and a point given, selecting one circle and points A and B, listed
// in that order, gives 2: A fills the point given and B is its extra. Each output may be null, and
// on 0 they are left cleared.
int MatchToolGivens(Sketch* tool, std::vector<GObj*>* matched, int32_t* extraIndex, std::vector<GObj*>* extras) {
  if (matched) matched->clear();
  if (extraIndex) *extraIndex = -1;
  if (extras) extras->clear();
  Sketch* sketch = CurrentSketch();
  if (!tool || !sketch || tool->givenCount > kMostMatchedGivens || !tool->toolGivens) return 0;
  const int32_t count = tool->givenCount;
  std::vector<GObj*> filledBy(static_cast<size_t>(count), nullptr);
  int32_t filled = 0;
  // Assumed givens count as filled from the start but keep a null slot in filledBy;
  // ApplyCustomTool recognises them by that null.
  for (int32_t i = 0; i < count; ++i) filled += IsAssumed(tool->toolGivens[i]) ? 1 : 0;
  int32_t extra = -1;
  std::vector<GObj*> extraObjects;
  for (GObj* s = sketch->selectionHead; s; s = s->nextSelected) {
    bool placed = false;
    // Free givens are taken from last to first: if two point givens are open, the first object in
    // the selection list takes the later one.
    for (int32_t i = count - 1; i >= 0 && !placed; --i) {
      if (filledBy[static_cast<size_t>(i)] || !FitsGiven(tool->toolGivens[i], s)) continue;
      filledBy[static_cast<size_t>(i)] = s;
      ++filled;
      placed = true;
    }
    if (placed) continue;
    int32_t fit = -1;
    for (int32_t i = 0; i < count; ++i) {
      if (!FitsGiven(tool->toolGivens[i], s)) continue;
      // A surplus object must fit exactly one given, and all surplus objects the same one;
      // otherwise it would be unclear which given varies between the runs. A third point for a
      // tool with two point givens therefore matches nothing.
      if (fit >= 0 || (extra >= 0 && i != extra)) return 0;
      fit = i;
    }
    if (fit < 0) return 0;
    extra = fit;
    extraObjects.push_back(s);
  }
  // Each given must be filled. A tool without givens passes with nothing selected and runs once.
  if (filled != count) return 0;
  if (matched) *matched = std::move(filledBy);
  if (extraIndex) *extraIndex = extra;
  // Counted before the list is moved out, since a moved-from vector can no longer be relied on for
  // its size.
  const int runs = 1 + static_cast<int>(extraObjects.size());
  if (extras) *extras = std::move(extraObjects);
  return runs;
}

// The buffer must hold kToolUndoNameLength characters and the terminator. A tool named "Midpoint"
// gives "Midpoint" for one run and "Midpoint (3x)" for three.
void BuildToolUndoName(int runs, Sketch* tool, char16_t* buffer) {
  if (!tool) {
    LoadGroupString(kMiscGroup, kUnnamedConstruction, buffer, kToolUndoNameLength + 1);
    return;
  }
  std::u16string name = tool->pageName && tool->pageName[0] ? std::u16string(tool->pageName)
                                                            : GroupString(kMiscGroup, kUnnamedConstruction);
  const std::u16string source = GroupString(kStepTemplateGroup, runs == 1 ? kUndoNameSingle : kUndoNameRuns);
  const TemplateArgument arguments[2] = {{6, reinterpret_cast<uintptr_t>(name.c_str()), 0},
                                         {0, static_cast<uintptr_t>(runs), 0}};
  ExpandTemplate(buffer, arguments, source.c_str(), 2, kToolUndoNameLength + 1);
}

// Needs the objects to be in the current sketch already, and overwrites their chainLink fields to
// build the record chains. Nothing is recorded when there are no objects.
void RecordToolApplicationUndo(const std::vector<ToolBuildEntry>& entries, const char16_t* name) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || entries.empty()) return;
  // The strongest role of each object: created, shown, then reused.
  enum Role : int { kReused = 1, kShown = 2, kCreated = 3 };
  std::unordered_map<GObj*, int> roles;
  for (const ToolBuildEntry& entry : entries) {
    if (!entry.object) continue;
    const int role = !(entry.flags & (kBuiltNotNew | kBuiltReshown)) ? kCreated
                     : (entry.flags & kBuiltReshown)                 ? kShown
                                                                     : kReused;
    int& held = roles[entry.object];
    // The same object can turn up in several runs, for instance created in the first (3) and
    // reused in the second (1); the maximum keeps it as created. One role per object also matters
    // because chainLink can hold it in a single chain only.
    held = std::max(held, role);
  }
  GObj* chains[3] = {nullptr, nullptr, nullptr};  // created, shown, reused
  GObj* tails[3] = {nullptr, nullptr, nullptr};
  // Walking the sketch's own list puts the chains in sketch order and leaves out entries that are
  // not in that list.
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    const auto found = roles.find(o);
    if (found == roles.end()) continue;
    // Turns the role into a chain slot: created 3 becomes 0, shown 2 becomes 1 and reused 1
    // becomes 2, matching the order of types below.
    const int slot = kCreated - found->second;
    // Clears any link left from an earlier use, so that the last object properly ends its chain.
    o->chainLink = nullptr;
    if (tails[slot])
      tails[slot]->chainLink = o;
    else
      chains[slot] = o;
    tails[slot] = o;
  }
  if (!chains[0] && !chains[1] && !chains[2]) return;
  UndoLabel label{static_cast<uint16_t>(chains[0] ? kUndoConstruct : kUndoShow), kUndoNoGenus};
  label.actionIndex = 0;
  label.text = name;
  const uint16_t types[3] = {kUndoConstruct, kUndoShow, kUndoAddSelection};
  if (!CommitObjectRecords(label, types, chains, 3)) {
    ShowAlert(kResultOutOfMemory, 0);
    return;
  }
  // The service is optional and concerns newly created objects, so it is skipped when the tool
  // only showed or reused existing ones.
  if (chains[0] && InstalledFactoryServices().UpdateRelatedAfterConstruction)
    InstalledFactoryServices().UpdateRelatedAfterConstruction(chains[0]);
}

// Fails before anything changes when the selection does not match. Once building has begun, a
// failing step ends the runs, but what was built stays in the sketch and is still recorded for
// undo.
ResultCode ApplyCustomTool(Sketch* tool) {
  Sketch* sketch = CurrentSketch();
  if (!tool || !sketch) return kResultFailed;
  std::vector<GObj*> matched;
  std::vector<GObj*> extras;
  int32_t extraIndex = -1;
  const int runs = MatchToolGivens(tool, &matched, &extraIndex, &extras);
  if (runs <= 0) return kResultFailed;
  std::vector<ToolBuildEntry> collected;
  collected.reserve(static_cast<size_t>(runs) * static_cast<size_t>(std::max(tool->toolObjectCount, 0)));
  char16_t name[kToolUndoNameLength + 1] = {};
  BuildToolUndoName(runs, tool, name);
  std::vector<GObj*> assumed(static_cast<size_t>(tool->givenCount), nullptr);
  ResultCode result = kResultOk;
  bool selectionEmptied = false;
  size_t nextExtra = extras.size();
  for (int run = 0; run < runs && result == kResultOk; ++run) {
    ToolBuild build{};
    if (!NewToolBuild(&build, tool, 1, 0)) {
      result = kResultFailed;
      break;
    }
    // Assumed givens are looked up in the first run only; later runs take the same objects from
    // the assumed list. If any is missing, the function leaves here, with no step built and the
    // selection as it was.
    if (run == 0) {
      int32_t missing = 0;
      MatchAssumedGivens(&build, &missing, 1);
      if (missing > 0) {
        ShowMissingGivensDialog(tool, build);
        EndToolBuild(&build, 0);
        return kResultAssumedGivensMissing;
      }
    }
    for (int32_t i = 0; i < tool->givenCount; ++i) {
      GObj* recorded = tool->toolGivens[i].object;
      if (!recorded || recorded->toolIndex < 0 || recorded->toolIndex >= build.capacity) continue;
      ToolBuildEntry& entry = build.map[recorded->toolIndex];
      // A null match marks an assumed given: the first run saves the object found for it, and
      // later runs put it back into their fresh map.
      if (GObj* object = matched[static_cast<size_t>(i)]) {
        entry = {object, kBuiltNotNew};
      } else if (run == 0) {
        assumed[static_cast<size_t>(i)] = entry.object;
      } else {
        entry = {assumed[static_cast<size_t>(i)], kBuiltNotNew};
      }
    }
    {
      ApplyingContext applying;
      // Steps are built in index order, so the parents of a step must have lower indexes than the
      // step itself.
      for (int32_t s = build.first; s < build.end; ++s) {
        GObj* built = nullptr;
        result = BuildToolObject(tool->toolObjects[s], &built, &build, 1);
        // The selection is emptied once for all runs, after the first step has been attempted;
        // doing it in each run would drop the results that earlier runs selected.
        if (!selectionEmptied) {
          DeselectAll();
          selectionEmptied = true;
        }
        if (result != kResultOk) break;
      }
    }
    Rect16 changed = kEmptyRect16;
    for (int32_t s = build.first; s < build.end; ++s) {
      const ToolBuildEntry& entry = build.map[s];
      // Objects that were merely reused have not changed and are skipped; created and reshown ones
      // are recomputed. This also happens after a failed step, for the steps that were built
      // before it.
      if (entry.object && entry.flags != kBuiltNotNew) RecomputeGObj(entry.object, &changed, 0);
    }
    InvalidateRectArea(&changed);
    // The entries have to be copied before EndToolBuild finishes with the map.
    CollectRun(build, &collected);
    if (result == kResultOk) SelectBuiltObjects(&build);
    EndToolBuild(&build, 1);
    // Puts the next surplus object into the varying given, taking the extras from the back: with
    // extras B and C, the second run uses C and the third B.
    if (run + 1 < runs && extraIndex >= 0 && nextExtra > 0)
      matched[static_cast<size_t>(extraIndex)] = extras[--nextExtra];
  }
  if (!collected.empty()) RecordToolApplicationUndo(collected, name);
  return result;
}

// Lists the assumed givens that have no object in the build's map, so it must be called after
// MatchAssumedGivens and before the build is ended. Without such givens no dialog appears.
void ShowMissingGivensDialog(Sketch* tool, const ToolBuild& build) {
  if (!tool || !build.map) return;
  MissingValues values;
  values.command = tool->pageName && tool->pageName[0] ? std::u16string(tool->pageName)
                                                       : GroupString(kMiscGroup, kUnnamedConstruction);
  for (int32_t i = 0; i < tool->givenCount && i < kMostMatchedGivens; ++i) {
    const ToolGiven& given = tool->toolGivens[i];
    if (!IsAssumed(given)) continue;
    const int32_t index = given.object->toolIndex;
    if (index >= 0 && index < build.capacity && build.map[index].object) continue;
    // Narrows to a genus that covers all missing givens, so that one noun in the message can name
    // them together.
    values.genus = values.genus == Genus::kNone ? given.genus : CommonGenus(values.genus, given.genus);
    CurrentSketchScope source(tool);
    values.labels.push_back(PlainLabelOf(given.object, 2));
  }
  if (values.labels.empty()) return;
  MfsNode* tree = BuildMissingGivensText(values);
  if (!tree) return;
  Host().RunDialogByKind(nullptr, nullptr, kMissingAssumedObjectsDialog, tree, 0);
  // The tree still belongs to this function after the dialog returns, so it is freed here.
  FreeMfsNode(tree);
}

// The text is allocated with malloc and passes to the caller; it stays null when that allocation
// fails.
void BuildCustomToolPrompt(char16_t** text, int32_t prompt, GenusIndex genus) {
  *text = nullptr;
  const ToolTracking& t = CurrentToolTracking();
  Sketch* tool = t.toolSketch;
  const std::u16string source = GroupString(kToolPromptGroup, prompt);
  // The default arguments name just the genus, with number 1; they serve prompts other than 0 and
  // the case where no valid entry is being asked for.
  TemplateArgument arguments[2] = {{2, static_cast<uintptr_t>(ToU32(genus)), 0}, {0, 1, 0}};
  char16_t expanded[kToolPromptLength + 1] = {};
  if (prompt == 0 && tool && t.currentEntry >= 0 && t.currentEntry < tool->toolObjectCount) {
    GObj* given = tool->toolObjects[t.currentEntry];
    int32_t number = 0;
    // Counts only the givens the user has to supply. With one assumed given followed by two
    // ordinary ones, the last one is number 2.
    for (int32_t i = 0; i < tool->givenCount; ++i) {
      if (IsAssumed(tool->toolGivens[i])) continue;
      ++number;
      if (tool->toolGivens[i].object == given) break;
    }
    arguments[0] = {3, reinterpret_cast<uintptr_t>(given), 2};
    arguments[1].a = static_cast<uintptr_t>(std::max(number, 1));
    // The given belongs to the tool sketch, so that sketch must stay current until the template
    // describing it has been expanded.
    CurrentSketchScope described(tool);
    ExpandTemplate(expanded, arguments, source.c_str(), 2, kToolPromptLength + 1);
  } else {
    ExpandTemplate(expanded, arguments, source.c_str(), 2, kToolPromptLength + 1);
  }
  const size_t length = std::char_traits<char16_t>::length(expanded);
  auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
  if (!copy) return;
  std::copy(expanded, expanded + length + 1, copy);
  *text = copy;
}

struct CustomToolsScope::Saved {
  CustomToolTrackingOpsInstaller tracking{kCustomToolTracking};
  // Handlers() starts from the table installed at that moment and replaces a single entry, so the
  // other handlers keep working as before.
  ToolHandlerOpsInstaller handlers{Handlers()};

  static ToolHandlerOps Handlers() {
    ToolHandlerOps ops = InstalledToolHandlerOps();
    // The sketch argument is ignored because BeginCustomTracking gets the tool from
    // CustomToolInUse.
    ops.BeginCustomToolTracking = [](Sketch*) { return BeginToolTracking(); };
    return ops;
  }
};

CustomToolsScope::CustomToolsScope() : saved_(new Saved) {}
CustomToolsScope::~CustomToolsScope() { delete saved_; }
