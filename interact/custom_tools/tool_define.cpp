/*
 * Turns a selection into a new tool, copies one as a tool sketch and rebuilds such a body on
 * paste. Classification leaves its verdict in each object's visit mark; that verdict is read into
 * a list of entries, givens first, which BuildToolDocument replays through a ToolBuild. For a new
 * tool, InferGivenGenera runs in between and widens each given to what the steps accept, using
 * visit marks again, now as entry indexes, so the verdicts must be read out first. While a build
 * runs, the source sketch carries the recorded objects and givens.
 */
#include "interact/custom_tools/tool_define.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/alerts.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_build.h"
#include "interact/menus/menu_items.h"
#include "interact/tools/tool_dispatch.h"
#include "model/class_flatten.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/parent_templates.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "text/labels/labels.h"

namespace {

constexpr int kInterfaceTextGroup = 3;
constexpr int kNewToolNameString = 21;  // "New Tool"
constexpr int kToolCommandCategory = 4;
// Recorded hidden states of implied steps: hidden by construction, shown or hidden in the sketch.
constexpr int32_t kImpliedShown = 2;
constexpr int32_t kImpliedHidden = 3;

// Offsets added to a run's base, starting at 1 so that 0 can mean unmarked. The highest one fixes
// how far generationCounter must advance, 5 here and 3 for CopyMark; a new mark needs a larger
// advance there.
enum ToolMark : uint32_t { kSelectedMark = 1, kDerivableMark, kGivenMark, kImpliedMark, kStepMark };
// Reached objects depend on copied ones but are not copied themselves; free copies become givens
// and constructed ones become steps.
enum CopyMark : uint32_t { kReachedMark = 1, kFreeCopyMark, kConstructedMark };

// Null parents keep their place, because callers match a parent to its slot in the method's role
// and template. Children can drop nulls, since no caller uses a child's position.
std::vector<GObj*> Parents(const GObj* object) {
  std::vector<GObj*> parents;
  uint32_t count = 0;
  const uint32_t* elements = ListElements(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) parents.push_back(GObjOfHandle(elements[i]));
  return parents;
}

std::vector<GObj*> Children(const GObj* object) {
  std::vector<GObj*> children;
  uint32_t count = 0;
  const uint32_t* elements = ListElements(object->children, &count);
  for (uint32_t i = 0; i < count; ++i)
    if (GObj* child = GObjOfHandle(elements[i])) children.push_back(child);
  return children;
}

// The last selected object has a null link, so null still counts as selected; only kGObjUnlinked
// means outside the selection.
bool IsSelected(const GObj* object) { return object->nextSelected != kGObjUnlinked; }

// The selection, newest first.
std::vector<GObj*> SelectionNewestFirst(const Sketch* sketch) {
  std::vector<GObj*> selected;
  for (GObj* object = sketch->selectionHead; object && object != kGObjUnlinked; object = object->nextSelected)
    selected.push_back(object);
  return selected;
}

// State of one classification pass. An object is counted at the moment its mark becomes given,
// implied or step, so the counters must move together with those marks.
struct Classifier {
  uint32_t base;
  int32_t givens = 0;
  int32_t steps = 0;

  // Gives the offset within this run, or 0 for an object the run has not touched. With base 40, a
  // visitMark of 43 gives 3 (kGivenMark), while 40 or 46 gives 0, so leftovers from earlier runs
  // need no clearing.
  uint32_t Mark(const GObj* object) const {
    return object->visitMark > base && object->visitMark <= base + kStepMark ? object->visitMark - base : 0;
  }
  void SetMark(GObj* object, uint32_t mark) { object->visitMark = base + mark; }

  // At least one parent and every parent marked in this run; an unmarked parent in the method's given-role
  // slot is taken in as selected.
  bool AllParentsIn(GObj* object) {
    const std::vector<GObj*> parents = Parents(object);
    // An object without parents cannot be derived from anything, so it can enter a tool only as a
    // given.
    if (parents.empty()) return false;
    const ConstraintRecord* record = FindConstraint(object->constraintIndex);
    GObj* roleParent = nullptr;
    for (size_t slot = 0; slot < parents.size(); ++slot) {
      if (!parents[slot]) return false;
      if (Mark(parents[slot])) continue;
      // GivenRole counts slots from 1, so 2 matches parents[1] and 0 matches none. The parent is
      // only remembered here and marked once the other slots have passed, so a refused object
      // leaves no mark behind.
      if (record && record->GivenRole == slot + 1) {
        roleParent = parents[slot];
        continue;
      }
      return false;
    }
    if (roleParent) SetMark(roleParent, kSelectedMark);
    return true;
  }

  // Walks up from a new step and settles what it rests on. Only implied steps are followed
  // further: givens end the construction, and earlier steps have already pulled in their own
  // parents. Each parent changes its mark once, so nothing is counted twice. With A, B and
  // midpoint M selected but segment AB not, M pulls in the segment as implied, which pulls in A
  // and B: two givens and, with M, two steps.
  void PullInParents(GObj* object) {
    std::vector<GObj*> pending{object};
    while (!pending.empty()) {
      GObj* step = pending.back();
      pending.pop_back();
      for (GObj* parent : Parents(step)) {
        if (!parent) continue;
        if (Mark(parent) == kSelectedMark) {
          SetMark(parent, kGivenMark);
          ++givens;
        } else if (Mark(parent) == kDerivableMark) {
          SetMark(parent, kImpliedMark);
          ++steps;
          pending.push_back(parent);
        }
      }
    }
  }
};

bool IsMeetSimple(GenusIndex g) { return !IsCompoundGenus(g); }

// Is-a where a compound genus counts as both its alternatives.
bool IsA(GenusIndex g, GenusIndex ancestor) {
  if (IsCompoundGenus(g)) {
    const GenusRecord& row = GenusTable[ToU32(g)];
    return IsA(row.Parent, ancestor) && IsA(row.Alternative, ancestor);
  }
  return GenusIsA(g, ancestor) != 0;
}

// The requirement of each parent from the method's parent template (the parent's own genus where the
// template accepts any object or the method has none).
std::vector<GenusIndex> ParentRequirements(const ConstraintRecord& record, const std::vector<GObj*>& parents) {
  std::vector<GenusIndex> wanted;
  // A null parent gets an entry too, so that the indexes here match the parent slots.
  for (GObj* parent : parents) wanted.push_back(parent ? parent->genus : Genus::kObject);
  if (record.TemplateIndex == kNoParentTemplate) return wanted;
  ParentTemplateWalk walk(record.TemplateIndex, parents.size());
  for (size_t p = 0; p < parents.size(); ++p) {
    const uint32_t expected = walk.Next(wanted[p]);
    // When the template ends early, the remaining parents keep their own genus as the requirement.
    if (expected == kTemplateListEnd || expected == kTemplateEnd) break;
    if (expected != kTemplateAny && IsGenusInTable(GenusIndex{expected})) wanted[p] = GenusIndex{expected};
  }
  return wanted;
}

// Tightens an entry so that it also meets the requirement. When the two cannot both hold, the
// entry falls back to the genus its object has in the sketch.
void Narrow(ToolEntry& entry, GenusIndex requirement) {
  GenusIndex met{};
  entry.genus = MeetGenera(entry.genus, requirement, &met) == kResultOk ? met : entry.object->genus;
}

// Entry index of an object of the run (its visit mark), or 0.
size_t EntryIndexOf(const GObj* object, size_t count) {
  return object && object->visitMark >= 1 && object->visitMark <= count ? object->visitMark : 0;
}

// Takes ownership of both arrays and frees the ones held before, so passing nulls is how a build
// releases its arrays.
void SetSourceToolFields(Sketch* source, GObj** objects, int32_t count, ToolGiven* givens, int32_t givenCount) {
  std::free(source->toolObjects);
  std::free(source->toolGivens);
  source->toolObjects = objects;
  source->toolObjectCount = count;
  source->toolGivens = givens;
  source->givenCount = givenCount;
}

// Runs from the last entry down to entry 1 so that the selection, which is read newest first, ends
// up in entry order: with entries 1 to 3 the calls come as 3, 2, 1. Implied steps and hidden or
// undefined objects stay unselected.
void ReselectEntries(const std::vector<ToolEntry>& entries) {
  for (size_t i = entries.size(); i-- > 1;) {
    const ToolEntry& entry = entries[i];
    if (entry.object && entry.object->defined && entry.object->hiddenState == kShown && entry.kind != kImpliedStepEntry)
      SelectGObj(entry.object);
  }
}

}  // namespace

// Simple genera are compared by descent. A compound genus, which stands for two alternatives, can
// also be cut down to the one that fits, and two compound genera meet only when one lies within
// the other. *out stays untouched when there is no meet, so callers need a fallback.
ResultCode MeetGenera(GenusIndex a, GenusIndex b, GenusIndex* out) {
  if (a == b) {
    *out = a;
    return kResultOk;
  }
  if (IsMeetSimple(a) && IsMeetSimple(b)) {
    // Simple genera meet by descent: the more special one, when one descends from the other.
    if (GenusIsA(a, b)) {
      *out = a;
      return kResultOk;
    }
    if (GenusIsA(b, a)) {
      *out = b;
      return kResultOk;
    }
    return kResultGeneraIncompatible;
  }
  if (IsMeetSimple(a) != IsMeetSimple(b)) {
    const GenusIndex s = IsMeetSimple(a) ? a : b, c = IsMeetSimple(a) ? b : a;
    if (IsA(s, c)) {
      *out = s;
      return kResultOk;
    }
    const GenusRecord& row = GenusTable[ToU32(c)];
    const bool firstFits = IsA(row.Parent, s), secondFits = IsA(row.Alternative, s);
    // Take alternatives P and Q. If both descend from s, the compound genus already meets s and is
    // kept; if only Q does, the answer is Q.
    if (firstFits && secondFits) {
      *out = c;
    } else if (firstFits || secondFits) {
      *out = firstFits ? row.Parent : row.Alternative;
    } else {
      return kResultGeneraIncompatible;
    }
    return kResultOk;
  }
  if (IsA(b, a)) {
    *out = b;
    return kResultOk;
  }
  if (IsA(a, b)) {
    *out = a;
    return kResultOk;
  }
  return kResultGeneraIncompatible;
}

// Makes one pass in sketch order and judges each object by the marks its parents have at that
// moment, so it counts on parents standing before their children. A selected object whose parents
// are all in becomes a step; an unselected one is merely derivable and stays out of the tool
// unless a later step pulls it in. A selected object that is neither a step nor used by one is
// left out too.
ResultCode ClassifySelectionForTool(ToolMarks* marks) {
  Sketch* sketch = CurrentSketch();
  *marks = ToolMarks{};
  if (!sketch) return kResultNoTool;
  Classifier run{sketch->generationCounter};
  // Reserves base + 1 to base + 5 for this run, so that a later run cannot take these marks for
  // its own.
  sketch->generationCounter += 5;
  for (GObj* object : SelectionNewestFirst(sketch)) run.SetMark(object, kSelectedMark);
  int asked = 0;  // 0 not yet, 1 yes, -1 no
  for (GObj* object = sketch->firstObject; object; object = object->next) {
    if (run.Mark(object) == kSelectedMark) {
      if (run.AllParentsIn(object)) {
        run.SetMark(object, kStepMark);
        ++run.steps;
        run.PullInParents(object);
      }
    } else if (object->hiddenState == kShown && !object->defined &&
               !(ConstraintAt(object->constraintIndex).Flags & kConstraintOutsideToolCheck)) {
      // The question comes up at the first undefined object that would fit, and the answer holds
      // for the rest of the pass. After a no, such objects stay unmarked and do not count as
      // parents that are in.
      if (asked >= 0 && run.AllParentsIn(object)) {
        if (asked == 0) asked = AskAlert(kResultUndefinedInTool, 0, 0) ? 1 : -1;
        if (asked > 0) {
          run.SetMark(object, kStepMark);
          ++run.steps;
          run.PullInParents(object);
        }
      }
    } else if (!run.Mark(object) && run.AllParentsIn(object)) {
      run.SetMark(object, kDerivableMark);
    }
  }
  *marks = ToolMarks{run.base, run.givens, run.steps};
  // Two selected free points with nothing built on them add to neither total, so they end here as
  // kResultNoTool.
  return run.givens == 0 && run.steps == 0 ? kResultNoTool : kResultOk;
}

// Starts each entry at the widest genus and narrows it by every use. Steps run from last to first,
// so that later users have settled a step's genus before it is handed on to a parent; the entries
// must therefore list parents before children. Visit marks must already hold the entry indexes.
void InferGivenGenera(int32_t givens, int32_t steps, std::vector<ToolEntry>& entries) {
  const size_t count = static_cast<size_t>(givens + steps);
  for (size_t i = 1; i <= count; ++i) entries[i].genus = Genus::kObject;
  for (size_t i = count; i > static_cast<size_t>(givens); --i) {
    ToolEntry& step = entries[i];
    const ConstraintRecord& record = ConstraintAt(step.object->constraintIndex);
    const std::vector<GObj*> parents = Parents(step.object);
    const GenusIndex result = record.ResultGenus;
    // A simple result genus from the table applies directly, while the special values below depend
    // on the object or its first parent. For any other result the step stays as its users narrowed
    // it.
    if (!IsCompoundGenus(result) && IsGenusInTable(result)) {
      Narrow(step, result);
    } else if (result == Genus::kGivenByCreator) {
      Narrow(step, step.object->genus);
    } else if (result == Genus::kOfImage) {
      Narrow(step, Genus::kPreImage);
    } else if (result == Genus::kOfLocus) {
      const bool ofPoint = !parents.empty() && parents[0] && parents[0]->classIndex == ObjClass::kPoint;
      Narrow(step, ofPoint ? Genus::kLocus : Genus::kObjectLocus);
    }
    const std::vector<GenusIndex> wanted = ParentRequirements(record, parents);
    // Parents outside the entry list give index 0 and are skipped. A parent shared by two steps is
    // narrowed once by each of them.
    for (size_t p = 0; p < parents.size(); ++p)
      if (size_t e = EntryIndexOf(parents[p], count)) Narrow(entries[e], wanted[p]);
    // The demand on the result passes through to the first parent: if later steps have narrowed
    // this step to a point, its first parent is narrowed to a point as well.
    if (result == Genus::kOfImage && !parents.empty())
      if (size_t e = EntryIndexOf(parents[0], count)) Narrow(entries[e], step.genus);
  }
}

// Works on the recorded givens; the toolIndex of each one finds its placeholder in build->map.
void LabelToolGivens(ToolBuild* build, Sketch* /*source*/) {
  Sketch* tool = build->tool;
  const int32_t givens = tool->givenCount;
  // Searches from the end and stops at the first hit, so only the last coordinate system among the
  // givens is marked.
  for (int32_t i = givens - 1; i >= 0; --i) {
    if (tool->toolGivens[i].object->classIndex != ObjClass::kCoordinateSystem) continue;
    if (GObj* placeholder = build->map[tool->toolGivens[i].object->toolIndex].object)
      SetUsesLabelInTools(placeholder, 1);
    break;
  }
  for (int32_t i = 0; i < givens; ++i) {
    GObj* sourceObject = tool->toolGivens[i].object;
    GObj* placeholder = build->map[sourceObject->toolIndex].object;
    if (!placeholder || LabelOf(placeholder)->level >= kLabelAutomatic) continue;
    char16_t text[kAutoLabelRoom];
    // Starts true so that at least one label is drawn. A label counts as taken when another
    // placeholder above level 5 has the same text. After 1000 draws the search gives up and the
    // last label drawn is used.
    bool taken = true;
    for (int tries = 0; taken && tries < 1000; ++tries) {
      NextAutoLabel(text, LabelClassOf(sourceObject));
      taken = false;
      for (int32_t k = 0; k < givens && !taken; ++k) {
        GObj* other = build->map[tool->toolGivens[k].object->toolIndex].object;
        if (!other || other == placeholder || LabelOf(other)->level <= 5) continue;
        int length = 0;
        const char16_t* own = LabelText(LabelOf(other), &length);
        // A negative length is raised to 0 first, because the cast would turn it into a huge size.
        taken = own && std::u16string_view(own, static_cast<size_t>(std::max(length, 0))) == text;
      }
    }
    if (SetLabelText(placeholder, text, 0) == kResultOk) LabelOf(placeholder)->level = kLabelGiven;
  }
}

// Records the entries on the source sketch, replays them into a new one, then takes the record off
// again. Once the arrays are on the source, a failure only sets result and falls through to the
// shared cleanup, so code added there must not return early. On success the caller owns *out.
ResultCode BuildToolDocument(std::vector<ToolEntry>& entries, int copying, int32_t givens, int32_t count,
                             Sketch** out) {
  *out = nullptr;
  Sketch* source = CurrentSketch();
  if (!source || count <= 0) return kResultNoTool;
  auto* objects = static_cast<GObj**>(std::calloc(static_cast<size_t>(count), sizeof(GObj*)));
  // Asks for at least one element, because calloc may return null for a size of zero and that
  // would read as out of memory.
  auto* givenArray = static_cast<ToolGiven*>(std::calloc(std::max(givens, 1), sizeof(ToolGiven)));
  if (!objects || !givenArray) {
    std::free(objects);
    std::free(givenArray);
    return kResultOutOfMemory;
  }
  // Givens are recorded in reverse entry order. Callers list the selected ones newest first, so
  // this puts them oldest first: with three givens, givenArray receives entries 3, 2 and 1.
  for (int32_t n = 1; n <= givens; ++n) {
    const ToolEntry& entry = entries[static_cast<size_t>(givens + 1 - n)];
    givenArray[n - 1] = {entry.object, entry.genus};
  }
  // Entry i + 1 becomes object i. The toolIndex leads from a recorded given to its counterpart in
  // build.map, so it has to stay set until toolGivens is filled.
  for (int32_t i = 0; i < count; ++i) {
    objects[i] = entries[static_cast<size_t>(i + 1)].object;
    objects[i]->toolIndex = i;
  }
  SetSourceToolFields(source, objects, count, givenArray, givens);

  ResultCode result = kResultOk;
  Sketch* tool = NewSketch(source->document);
  ToolBuild build{};
  if (!tool || !NewToolBuild(&build, source, 0, 0)) result = kResultOutOfMemory;
  if (result == kResultOk) {
    CurrentSketchScope current(tool);
    tool->operationCode = copying ? kCopyingContext : kDefiningToolContext;
    for (int32_t i = 0; i < count && result == kResultOk; ++i) {
      GObj* made = nullptr;
      if (i < givens) {
        result = CreateGivenPlaceholder(&build, i, &made, copying);
        continue;
      }
      // Reached once, when every placeholder exists and no step does yet; a copy skips the
      // labelling.
      if (i == givens && !copying) LabelToolGivens(&build, source);
      GObj* recorded = objects[i];
      const int32_t hidden = recorded->hiddenState;
      // The source object lends the builder the hidden state of its entry, such as the implied
      // states, and gets its own back whether or not the step succeeds.
      recorded->hiddenState = entries[static_cast<size_t>(i + 1)].hiddenState;
      result = BuildToolObject(recorded, &made, &build, 0);
      recorded->hiddenState = hidden;
    }
    tool->operationCode = kFinishedToolContext;
  }
  if (result == kResultOk) {
    auto* toolObjects = static_cast<GObj**>(std::calloc(static_cast<size_t>(count), sizeof(GObj*)));
    auto* toolGivens = static_cast<ToolGiven*>(std::calloc(std::max(givens, 1), sizeof(ToolGiven)));
    if (!toolObjects || !toolGivens) {
      std::free(toolObjects);
      std::free(toolGivens);
      result = kResultOutOfMemory;
    } else {
      for (int32_t i = 0; i < count; ++i) {
        GObj* made = build.map[i].object;
        toolObjects[i] = made;
        made->toolIndex = i;
        // A given stands for what it accepts; a step keeps the genus it was made with.
        if (i < givens) made->genus = entries[static_cast<size_t>(i + 1)].genus;
      }
      // Translates the recorded givens into the new objects; their order is kept until the sort
      // below.
      for (int32_t n = 0; n < givens; ++n)
        toolGivens[n] = {build.map[givenArray[n].object->toolIndex].object, givenArray[n].genus};
      tool->toolObjects = toolObjects;
      tool->toolObjectCount = count;
      tool->toolGivens = toolGivens;
      tool->givenCount = givens;
      SortGivensMatchedFirst(tool);
    }
  }
  // The map is null when the build was never set up, and then there is nothing to end.
  if (build.map) EndToolBuild(&build, 0);
  // The source sketch owns the objects array by now and the next call frees it, so the indexes are
  // reset first.
  for (int32_t i = 0; i < count; ++i) objects[i]->toolIndex = -1;
  SetSourceToolFields(source, nullptr, 0, nullptr, 0);
  if (result != kResultOk) {
    if (tool) DestroySketch(tool);
    return result;
  }
  *out = tool;
  return kResultOk;
}

// Classifies, lists the entries, infers genera, builds and names, in that order. On success the
// caller owns the sketch; when naming fails it is destroyed here.
ResultCode NewTool(Sketch** out) {
  *out = nullptr;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultNoTool;
  ToolMarks marks{};
  if (ResultCode classified = ClassifySelectionForTool(&marks); classified != kResultOk) return classified;
  const uint32_t base = marks.base;
  // Entry 0 is a dummy, so real indexes start at 1 and a visit mark of 0 can mean no entry.
  std::vector<ToolEntry> entries(1, ToolEntry{});
  auto add = [&](GObj* object, int32_t kind, int32_t hidden) {
    entries.push_back(ToolEntry{object, Genus::kObject, kind, 0, hidden});
  };
  for (GObj* object : SelectionNewestFirst(sketch))
    if (object->visitMark == base + kGivenMark) add(object, kGivenEntry, object->hiddenState);
  // Picks up the givens taken in through a method's given role, which carry the mark without being
  // in the selection list.
  for (GObj* object = sketch->firstObject; object; object = object->next)
    if (object->visitMark == base + kGivenMark && !IsSelected(object)) add(object, kGivenEntry, object->hiddenState);
  const int32_t givens = static_cast<int32_t>(entries.size()) - 1;
  for (GObj* object = sketch->firstObject; object; object = object->next) {
    if (object->visitMark == base + kStepMark) {
      add(object, kStepEntry, object->hiddenState);
    } else if (object->visitMark == base + kImpliedMark) {
      add(object, kImpliedStepEntry, object->hiddenState == kShown ? kImpliedShown : kImpliedHidden);
    }
  }
  // All objects are cleared first, since an old mark on an object outside the list could lie
  // between 1 and the entry count and pass for an index.
  for (GObj* object = sketch->firstObject; object; object = object->next) object->visitMark = 0;
  for (size_t i = 1; i < entries.size(); ++i) entries[i].object->visitMark = static_cast<uint32_t>(i);
  const int32_t count = static_cast<int32_t>(entries.size()) - 1;
  InferGivenGenera(givens, count - givens, entries);
  for (size_t i = 1; i < entries.size(); ++i) {
    const ToolEntry& entry = entries[i];
    if (entry.object->defined && entry.object->hiddenState == kShown && entry.kind != kImpliedStepEntry)
      SelectGObj(entry.object);
  }

  Sketch* tool = nullptr;
  if (ResultCode built = BuildToolDocument(entries, 0, givens, count, &tool); built != kResultOk) return built;
  // The stock name holds until DefaultToolName supplies the real one; a failure there counts as
  // cancelling and discards the finished tool.
  SetSketchName(GroupString(kInterfaceTextGroup, kNewToolNameString).c_str(), tool);
  std::u16string name;
  if (DefaultToolName(&name) != kResultOk) {
    InteractionServices().ForgetScriptViewTool(tool);
    DestroySketch(tool);
    return kResultCancelled;
  }
  if (SetSketchName(name.c_str(), tool) != kResultOk) {
    DestroySketch(tool);
    return kResultOutOfMemory;
  }
  DeselectAll();
  ReselectEntries(entries);
  *out = tool;
  return kResultOk;
}

// The tool belongs to this function until AttachDocumentItem succeeds, so a failure there destroys
// it; afterwards it belongs to the document.
ResultCode CreateNewToolCommand() {
  SketchDocument* document = ActiveDocument();
  Sketch* sketch = ActiveSketch();
  if (!document || !sketch) return kResultFailed;
  CurrentSketchScope current(sketch);
  Sketch* tool = nullptr;
  ResultCode result = NewTool(&tool);
  if (result != kResultOk) {
    ShowAlert(result, 0);
    return result;
  }
  ToolList* list = DocumentToolList(document);
  if (list && tool->pageName) {
    // A tool of the same name in this document is replaced: the old one leaves before the new one
    // is attached.
    const int32_t same = FindToolByName(list, tool->pageName);
    if (same >= 0) RemoveToolKeepingSelection(list, same, nullptr);
  }
  if (AttachDocumentItem(kDocumentTools, tool, document, nullptr) != kResultOk) {
    DestroySketch(tool);
    ShowAlert(kResultOutOfMemory, 0);
    return kResultOutOfMemory;
  }
  // Fetched again because the earlier pointer may be null for a document that had no tools. The
  // new tool is the last entry.
  list = DocumentToolList(document);
  const int32_t last = static_cast<int32_t>(list->count) - 1;
  ToolListItems(list)[last].flags |= kToolEntryNew;
  InteractionServices().MarkCommandsDirty(kToolCommandCategory);
  const SelectedToolRef selected = SelectedCustomTool();
  if (selected.list) {
    int released = 0;
    ReleaseSelectedToolList(&released, selected.list);
  }
  // The selected tool holds one use of its entry. It is taken by hand here, because this path does
  // not go through AcquireToolListEntry.
  ++ToolListItems(list)[last].useCount;
  SetSelectedCustomTool(list, last);
  // The script view shows the new tool, as a tool of this document.
  ShowToolInScriptView(document, tool);
  InteractionServices().ResyncCustomToolButton();
  return kResultOk;
}

// On success the use taken by AcquireToolListEntry stays with the selected tool; when the tool
// refuses, it is given back by hand. The earlier tool has been released by then, and a failure
// does not bring it back.
int SelectCustomTool(ToolList* list, int32_t i) {
  const SelectedToolRef selected = SelectedCustomTool();
  if (selected.list) {
    int released = 0;
    ReleaseSelectedToolList(&released, selected.list);
  }
  Sketch* tool = nullptr;
  if (AcquireToolListEntry(list, i, &tool) != kResultOk) {
    ShowAlert(kResultToolUnavailable, 0);
    return 0;
  }
  if (!SelectCustomToolTool(tool)) {
    --ToolListItems(list)[i].useCount;
    return 0;
  }
  SetSelectedCustomTool(list, i);
  return 1;
}

// Spreads marks from the selected objects until nothing changes, so that what lies between two
// copied objects is copied too. Take point A and midpoint M selected, segment AB not: the segment
// is reached from A, M becomes constructed and raises the segment, and the segment brings in B.
// The givens are B and A; the steps are the segment, hidden, and M, shown.
ResultCode CopySelectionAsToolSketch(int cut, Sketch** out) {
  *out = nullptr;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // The selection grows by the descendants that go with it.
  std::vector<GObj*> walk = SelectionNewestFirst(sketch);
  // Walked by index because the list grows on the way. The selected test also keeps an object with
  // two selected parents from entering twice.
  for (size_t i = 0; i < walk.size(); ++i) {
    for (GObj* child : Children(walk[i])) {
      if (IsSelected(child) || (!cut && child->defined)) continue;
      SelectGObj(child);
      walk.push_back(child);
    }
  }
  const std::vector<GObj*> selected = SelectionNewestFirst(sketch);
  const uint32_t base = sketch->generationCounter;
  sketch->generationCounter += 3;
  auto mark = [&](const GObj* o) -> uint32_t {
    return o->visitMark > base && o->visitMark <= base + kConstructedMark ? o->visitMark - base : 0;
  };
  std::vector<GObj*> queue;
  for (GObj* object : selected) {
    object->visitMark = base + kFreeCopyMark;
    queue.push_back(object);
  }
  // Each change of mark queues the object again, and a mark can only rise, so the loop ends once
  // the marks have settled.
  for (size_t q = 0; q < queue.size(); ++q) {
    GObj* o = queue[q];
    for (GObj* child : Children(o)) {
      if (!mark(child)) {
        child->visitMark = base + kReachedMark;
        queue.push_back(child);
      } else if (mark(child) == kFreeCopyMark) {
        child->visitMark = base + kConstructedMark;
        queue.push_back(child);
      }
    }
    const std::vector<GObj*> parents = Parents(o);
    if (mark(o) == kFreeCopyMark) {
      // A free object, a point or a picture can be copied without its parents, so a lone midpoint
      // becomes a free given. Once one of its parents is marked it has to be constructed like the
      // rest.
      const bool standsAlone = o->constraintIndex == Method::kFree || o->classIndex == ObjClass::kPoint ||
                               o->classIndex == ObjClass::kPicture;
      const bool markedParent =
          std::any_of(parents.begin(), parents.end(), [&](const GObj* p) { return p && mark(p); });
      if (!standsAlone || markedParent) {
        o->visitMark = base + kConstructedMark;
        queue.push_back(o);
      }
    } else if (mark(o) == kConstructedMark) {
      // A step needs all its parents. Reached ones become steps as well; unmarked ones come in as
      // free copies and are judged by the test above on their own turn.
      for (GObj* parent : parents) {
        if (!parent) continue;
        if (mark(parent) == kReachedMark) {
          parent->visitMark = base + kConstructedMark;
          queue.push_back(parent);
        } else if (!mark(parent)) {
          parent->visitMark = base + kFreeCopyMark;
          queue.push_back(parent);
        }
      }
    }
  }

  std::vector<ToolEntry> entries(1, ToolEntry{});
  auto addGiven = [&](GObj* object) {
    entries.push_back(ToolEntry{object, object->classIndex == ObjClass::kPoint ? Genus::kPoint : object->genus,
                                kGivenEntry, 0, object->hiddenState});
  };
  // Unselected givens go first and selected ones follow newest first. BuildToolDocument reverses
  // the order, so the recorded givens begin with the oldest selected one.
  for (GObj* object = sketch->firstObject; object; object = object->next)
    if (mark(object) == kFreeCopyMark && !IsSelected(object)) addGiven(object);
  for (GObj* object : selected)
    if (mark(object) == kFreeCopyMark) addGiven(object);
  const int32_t givens = static_cast<int32_t>(entries.size()) - 1;
  for (GObj* object = sketch->firstObject; object; object = object->next)
    if (mark(object) == kConstructedMark)
      entries.push_back(ToolEntry{object, object->genus, kStepEntry, 0, IsSelected(object) ? kShown : kHiddenByUser});
  for (GObj* object = sketch->firstObject; object; object = object->next) object->visitMark = 0;
  const int32_t count = static_cast<int32_t>(entries.size()) - 1;

  ResultCode result = count ? BuildToolDocument(entries, 1, givens, count, out) : kResultFailed;
  // After a copy, undefined objects leave the selection, including those added above; a cut keeps
  // its descendants selected.
  if (!cut) {
    for (GObj* object : SelectionNewestFirst(sketch))
      if (!object->defined) DeselectGObj(object);
  }
  return result;
}

// Replays the body as BuildToolDocument does, but straight into the current sketch. New objects
// are collected in made, so that a failure can take them back.
ResultCode RebuildPastedToolBody(Sketch* pasted, GObj** created) {
  *created = nullptr;
  Sketch* sketch = CurrentSketch();
  if (!sketch || !pasted || pasted->givenCount < 0 || pasted->givenCount > pasted->toolObjectCount)
    return kFlattenRecordDamaged;
  ToolBuild build{};
  if (!NewToolBuild(&build, pasted, 0, 0)) return kResultOutOfMemory;
  std::vector<GObj*> made;
  ResultCode result = kResultOk;
  for (int32_t i = 0; i < pasted->givenCount && result == kResultOk; ++i) {
    GObj* object = nullptr;
    result = CreateGivenPlaceholder(&build, i, &object, 1);
    // Collected before the result is looked at, so an object left by a failed call is destroyed as
    // well.
    if (object) made.push_back(object);
  }
  for (int32_t i = pasted->givenCount; i < pasted->toolObjectCount && result == kResultOk; ++i) {
    GObj* object = nullptr;
    result = BuildToolObject(pasted->toolObjects[i], &object, &build, 0);
    // An object flagged kBuiltNotNew was not created by this paste. It must stay out of made, or a
    // failure would destroy it and a success would relink it.
    if (object && !(build.map[i].flags & kBuiltNotNew)) made.push_back(object);
  }
  EndToolBuild(&build, 0);
  if (result != kResultOk) {
    // The last object made goes first, so none is destroyed while a later one built on it remains.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      FreeLabelTextRecord(&(*it)->label);
      DestroyGObj(*it, 1, 1);
    }
    return result;
  }
  // Three objects link 0 to 1, 1 to 2 and 2 to null.
  for (size_t i = 0; i < made.size(); ++i) made[i]->chainLink = i + 1 < made.size() ? made[i + 1] : nullptr;
  *created = made.empty() ? nullptr : made.front();
  return kResultOk;
}
