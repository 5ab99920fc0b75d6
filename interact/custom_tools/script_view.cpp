/*
 * Keeps the model behind the view that lists a custom tool's givens and steps, and runs the tool
 * step by step on a sketch. The functions share gScript: ShowToolInScriptView puts a tool in,
 * UpdateMatchProgress compares the front sketch's selection with its givens, StepCustomTool builds
 * the recorded objects one by one into run.map, and EndToolStepping tidies up and returns to
 * matching. Output goes through the installable ScriptViewOps, while ScriptViewModelScope hooks
 * the model into the program's service records. Stepping has to end while gScript still holds the
 * tool, destination and run, so code that replaces or resets the model ends it first.
 */
#include "interact/custom_tools/script_view.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "calc/derivatives/derivative_functions.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_links.h"
#include "interact/custom_tools/tool_build.h"
#include "interact/menus/census_services.h"
#include "interact/tools/construction_tracking.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/sketch_tick.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "platform/time_stamp.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_node.h"
#include "text/sentences/description_sentences.h"
#include "text/sentences/step_texts.h"
#include "text/sentences/text_templates.h"

namespace {

// Items of the description-template group.
constexpr int kAssumingHeading = 152;
constexpr int kGivenHeading = 153;
constexpr int kStepsHeading = 154;
constexpr int kGivenRow = 155;
constexpr int kMarkedGivenRow = 156;
constexpr int kDocumentComment = 160;
constexpr int kFolderComment = 161;
constexpr int kEmptyTitle = 162;
constexpr int kScriptTitle = 163;
constexpr int kClickToMatch = 164;
constexpr int kClickOrConstruct = 165;
constexpr int kFirstSelectLeftOver = 167;
constexpr int kFirstSelect = 166;
constexpr int kNextSelect = 168;
constexpr int kGivenWord = 169;
constexpr int kAssumedWord = 170;
// Alert texts and titles (string group 9).
constexpr int kAlertGroup = 9;
constexpr int kStepWarningTitle = 178;
constexpr int kDeleteWhileSteppingText = 184;
constexpr int kStepMissingText = 185;
// The largest tool whose results "Apply all remaining steps" still selects step by step.
constexpr int32_t kSelectAllStepsLimit = 100;
constexpr uint32_t kEscapeInterrupt = 4;
// After the last step the sketch keeps running its idle work and painting this long before stepping ends.
constexpr int32_t kLastStepLingerMs = 300;
// While it lingers, the idle turns are this far apart at most, and at least this far when a timed task is due
// sooner or at once.
constexpr int32_t kLingerTurnGapMs = 20;
constexpr int32_t kLingerShortestGapMs = 5;
// Changes to a tool-folder tool are not saved.
constexpr ResultCode kFolderToolChangesLost = 151;
// The command category of the document's tools.
constexpr uint32_t kToolCommandsDirty = 0x10;

// Callbacks that do nothing, so that the model can call the view before one is installed.
// GetScriptComment answers 0 here, which makes StoreScriptComment leave the tool's own comment
// alone instead of clearing it.
constexpr ScriptViewOps kNoScriptView = {
    .IsScriptViewVisible = [] { return 0; },
    .ShowScriptView = [](int) {},
    .SetScriptViewTitle = [](const char16_t*) {},
    .SetScriptViewMode = [](int, int32_t, const char16_t*) {},
    .ResetScriptStepList = [](int32_t) {},
    .ScrollScriptStepIntoView = [](int32_t) {},
    .UpdateScriptApplyControls = [] {},
    .GetScriptComment = [](std::u16string*) { return 0; },
};
// Constant initialization puts this record in place before any dynamic initializer runs, so the
// listing object below can safely take a reference to it.
constinit OperationRecord<ScriptViewOps> gScriptView{kNoScriptView};
const OperationRecordListing kScriptViewListed{gScriptView};

// The tool and owner are borrowed pointers and are not freed with the model. While running is set,
// tool and destination are non-null, run is an open build, and position counts from the tool's
// givenCount upwards.
struct ScriptModel {
  Sketch* tool = nullptr;
  SketchDocument* owner = nullptr;
  // The 1-based row of the steps heading, so the first step stands at header + 1.
  int32_t header = 0;
  int32_t rows = 0;
  int32_t state = ScriptState::kMatching;
  // An index into toolGivens; equal to givenCount it means that the selection fills all the
  // givens. Two negative values are in use: -1 when the selection holds an object that fits no
  // given, and -2 to force the next UpdateMatchProgress to see a change.
  int32_t nextGiven = -1;
  bool mayConstruct = false;
  // The stepping run.
  bool running = false;
  // The map is indexed by a recorded object's toolIndex and gives the object that stands for it in
  // the destination, be it a given the user supplied or a built result.
  ToolBuild run{};
  // The index in toolObjects of the step to build next. Givens come first in that array, so with 3
  // givens stepping starts at 3.
  int32_t position = 0;
  Sketch* destination = nullptr;
  bool warned = false;
  GObj* highlighted = nullptr;  // the result under the pointer in the rows
  bool folderWarned = false;    // the unsaved-changes warning of a tool-folder tool was shown
};
ScriptModel gScript;

// A given counts as assumed when its recorded object uses its label in tools. An entry without an
// object counts as an ordinary given.
bool IsAssumedGiven(const Sketch* tool, int32_t i) {
  const GObj* object = tool->toolGivens[i].object;
  return object && UsesLabelInTools(object);
}

bool IsAssumedSystem(const Sketch* tool, int32_t i) {
  return IsAssumedGiven(tool, i) && tool->toolGivens[i].genus == Genus::kCoordinateSystem;
}

// The number of givens of the first given's kind.
int32_t FirstKindCount(const Sketch* tool) {
  // Counts the leading run only: for assumed, assumed, plain it gives 2. That is the whole first
  // section as long as givens of one kind stand together. With no givens the bound check stops the
  // loop before toolGivens[0] is read, and the result is 0.
  int32_t n = 0;
  while (n < tool->givenCount && IsAssumedGiven(tool, n) == IsAssumedGiven(tool, 0)) ++n;
  return n;
}

// One kind of given needs three extra rows up to the steps heading: its own heading, a blank and
// the steps heading. Two kinds need five, for a second blank and heading. With 1 assumed and 2
// plain givens among 7 tool objects, header is 3 + 5 = 8 and rows is 7 + 8 - 3 = 12. Must run
// again whenever the givens change kind, as GetScriptRowInfo and RowOfObject rely on these
// numbers.
void ComputeRows() {
  Sketch* tool = gScript.tool;
  if (!tool) {
    gScript.header = gScript.rows = 0;
    return;
  }
  const bool mixed = tool->givenCount > 0 && FirstKindCount(tool) < tool->givenCount;
  gScript.header = tool->givenCount + (mixed ? 5 : 3);
  gScript.rows = tool->toolObjectCount + gScript.header - tool->givenCount;
}

// A tool without an owning document gets the tool-folder text. StoreScriptComment compares with
// the same result, so the two must keep using one source.
std::u16string DefaultComment(const SketchDocument* owner) {
  return GroupString(kStepTemplateGroup, owner ? kDocumentComment : kFolderComment);
}

GObj* MarkedSystem() {
  int made = 0;
  return FindMarkedObject(0, 0, 0, 0, &made, 0, 0, 0);
}

// Null is accepted because a step may end without a result; the mark then stays as it was.
void MarkStep(GObj* object) {
  if (object) MarkForTransform(MarkSlotIndex::kFlagMarkToolStep, object, nullptr, 0);
}

// Flag marks are stored as bits counted from kFirstFlagMark: a slot 4 places after it would be
// tested with 1 << 4, that is 16.
bool CarriesStepMark(const GObj* object) {
  return object->markBits & (1u << (MarkSlotIndex::kFlagMarkToolStep - kFirstFlagMark));
}

void RefreshControls() {
  ScriptView().UpdateScriptApplyControls();
  ScriptView().ResetScriptStepList(gScript.rows);
}

// At most one object is highlighted through here: the previous one loses its hot flag before the
// new one gets it. It needs gScript.destination as the current sketch, which is why
// EndToolStepping calls it with null before dropping the destination.
void SetHighlight(GObj* object) {
  if (object == gScript.highlighted) return;
  CurrentSketchScope destination(gScript.destination);
  if (GObj* previous = gScript.highlighted) {
    previous->hotFlags &= static_cast<uint8_t>(~kHotFlagHot);
    InvalidateObject(previous);
  }
  gScript.highlighted = object;
  if (object) {
    object->hotFlags |= kHotFlagHot;
    InvalidateObject(object);
  }
}

// The result of a step that was built anew is brought up to date: an iterated image or a table through its
// iteration, which recomputes every image and table of that iteration; a tick mark and an iteration rule are
// right as the factory made them.
void RefreshBuiltResult(GObj* built) {
  if (built->classIndex == ObjClass::kTickMark || built->classIndex == ObjClass::kIterationRule) return;
  GObj* rule = nullptr;
  if (built->classIndex == ObjClass::kIteratedImage) rule = ParentObjectAt(built, 1);
  if (built->constraintIndex == Method::kIterationTable) rule = ParentObjectAt(built, 0);
  if (!rule) {
    RecomputeGObj(built, nullptr, 0);
    InvalidateObject(built);
    return;
  }
  RecomputeGObj(rule, nullptr, 0);
  uint32_t count = 0;
  const uint32_t* children = ListElements(rule->children, &count);
  // The followers are gathered first and recomputed afterwards, so that the walk over the raw
  // children array does not depend on what recomputing does to that list.
  std::vector<GObj*> followers;
  for (uint32_t i = 0; i < count; ++i) {
    GObj* child = GObjOfHandle(children[i]);
    if (child && (child->classIndex == ObjClass::kIteratedImage || child->constraintIndex == Method::kIterationTable))
      followers.push_back(child);
  }
  for (GObj* child : followers) {
    RecomputeGObj(child, nullptr, 0);
    InvalidateObject(child);
  }
}

// The destination's idle work runs and its views paint for a moment, so that the last step shows before the
// stepping marks and ghosts go. Between the turns the thread waits for the next timed task or a short gap,
// leaving the core free.
void LingerAfterLastStep() {
  TimeStamp deadline = 0;
  GetTimeStamp(&deadline);
  AddMilliseconds(&deadline, kLastStepLingerMs);
  for (;;) {
    RunIdleTasksAdaptive();
    RenderServices().FlushSketchViews(1);
    // Idle work can end the stepping through the installed hooks. The caller's EndToolStepping
    // then finds running cleared and returns at once.
    if (!gScript.running) return;
    int32_t gap = std::min(kLingerTurnGapMs, MillisecondsUntil(deadline));
    if (gap <= 0) return;
    TimeStamp due = 0;
    // A task due in 2 ms gives a wait of 5, one due in 12 ms a wait of 12, and one due in 50 ms a
    // wait of 20. The outer minimum still holds the wait to the time left: with 3 ms to the
    // deadline it is 3, even if a task is due now.
    if (GetEarliestIdleDeadline(&due)) gap = std::min(gap, std::max(kLingerShortestGapMs, MillisecondsUntil(due)));
    std::this_thread::sleep_for(std::chrono::milliseconds(gap));
  }
}

}  // namespace

// Returns true on each call that completes a group of pacing->every steps. When all steps are
// applied, each refresh from kStepRefreshSlowsFrom on widens the next group by one, so groups of
// 1, 2, 3 and 4 spend 4 refreshes on 10 steps. This keeps repainting from dominating a long tool.
// The position passed in is the one after the step just built.
bool CountSteppingRefresh(StepRefreshPacing* pacing, int32_t position, int all) {
  if (++pacing->since < pacing->every) return false;
  pacing->since = 0;
  if (all && position >= kStepRefreshSlowsFrom) ++pacing->every;
  return true;
}

const ScriptViewOps& ScriptView() { return gScriptView.Active(); }
ScriptViewOps InstallScriptViewOps(const ScriptViewOps& ops) { return gScriptView.Install(ops); }

Sketch* ScriptViewTool() { return gScript.tool; }
int32_t ScriptStepState() { return gScript.state; }
int32_t ScriptNextGiven() { return gScript.nextGiven; }
int32_t ScriptStepPosition() { return gScript.position; }
int32_t ScriptRowCount() { return gScript.rows; }

// Showing the same tool again keeps its match and stepping, unless the front sketch is no longer
// the one being stepped in. A null tool takes the full path and empties the view.
void ShowToolInScriptView(SketchDocument* owner, Sketch* tool) {
  if (tool == gScript.tool && tool) {
    if (gScript.running && gScript.destination != ActiveSketch()) EndToolStepping(1, 1, 1);
    return;
  }
  // Both calls work on gScript.tool, so they have to come before it is replaced: the comment in
  // the view belongs to the old tool, and ending the run reads that tool's givens.
  if (gScript.tool) StoreScriptComment();
  if (gScript.running) EndToolStepping(1, 1, 1);
  gScript.tool = tool;
  gScript.owner = tool ? owner : nullptr;
  gScript.folderWarned = false;
  ComputeRows();
  gScript.state = ScriptState::kMatching;
  gScript.nextGiven = -1;
  UpdateScriptViewTitle(nullptr, tool);
  if (tool) {
    const std::u16string comment =
        tool->toolComment && tool->toolComment[0] ? std::u16string(tool->toolComment) : DefaultComment(owner);
    ScriptView().SetScriptViewMode(1, gScript.rows, comment.c_str());
  } else {
    ScriptView().SetScriptViewMode(1, 0, nullptr);
  }
  UpdateMatchProgress();
  // Needed besides the match above, which refreshes the controls only if nextGiven changes; a
  // selection that does not fit leaves it at the -1 set here.
  ScriptView().UpdateScriptApplyControls();
}

// A non-empty text takes precedence over the tool's page name. Calls for a tool that is not the
// one shown are ignored, so they cannot overwrite its title.
void UpdateScriptViewTitle(const char16_t* text, Sketch* tool) {
  if (tool != gScript.tool) return;
  std::u16string name = text ? std::u16string(text) : std::u16string();
  if (name.empty() && tool && tool->pageName) name = tool->pageName;
  std::u16string title;
  if (!tool || name.empty()) {
    title = GroupString(kStepTemplateGroup, kEmptyTitle);
  } else {
    const std::u16string source = GroupString(kStepTemplateGroup, kScriptTitle);
    // The argument carries a bare pointer to the name's characters, so name has to stay alive and
    // unchanged until ExpandTemplate returns.
    const TemplateArgument argument{6, reinterpret_cast<uintptr_t>(name.c_str()), 0};
    char16_t expanded[512] = {};
    ExpandTemplate(expanded, &argument, source.c_str(), 1, 512);
    title = expanded;
  }
  ScriptView().SetScriptViewTitle(title.c_str());
}

// The default text is treated like an empty comment and stored as null, which ShowToolInScriptView
// turns back into the default. The stored string is a malloc block owned by the tool, hence the
// free before it is replaced and the extra element for the terminator.
void StoreScriptComment() {
  Sketch* tool = gScript.tool;
  std::u16string comment;
  if (!tool || !ScriptView().GetScriptComment(&comment)) return;
  if (comment == DefaultComment(gScript.owner)) comment.clear();
  std::free(tool->toolComment);
  tool->toolComment = nullptr;
  if (comment.empty()) return;
  auto* copy = static_cast<char16_t*>(std::malloc((comment.size() + 1) * sizeof(char16_t)));
  if (!copy) return;
  std::copy(comment.begin(), comment.end(), copy);
  copy[comment.size()] = 0;
  tool->toolComment = copy;
}

// Rows count from 1. With 1 assumed and 2 plain givens (header 8) they are: heading, given 0,
// blank, heading, givens 1 and 2, blank, steps heading, then the steps. The branches test in that
// order and each relies on the earlier ones having failed. The formatted tree is handed to the
// caller and not freed here; blank rows leave it null.
bool GetScriptRowInfo(int32_t row, ScriptRow* info, MfsNode** formatted) {
  Sketch* tool = gScript.tool;
  if (formatted) *formatted = nullptr;
  if (!tool || row < 1 || row > gScript.rows) return false;
  *info = ScriptRow{nullptr, 0, -1, kScriptRowPlain, kRowPlain};
  const int32_t first = FirstKindCount(tool);
  const bool mixed = first < tool->givenCount;
  const int32_t header = gScript.header;
  int32_t number = 0;  // the row's number inside its section
  if (row == 1) {
    info->textId = tool->givenCount > 0 && IsAssumedGiven(tool, 0) ? kAssumingHeading : kGivenHeading;
  } else if (row <= first + 1) {
    info->given = row - 2;
    number = row - 1;
  } else if (mixed && row == first + 2) {
    info->kind = kScriptRowBlankBetweenGivens;
  } else if (mixed && row == first + 3) {
    info->textId = kGivenHeading;
  } else if (mixed && row < header - 1) {
    // The first section's size cancels out, leaving row - 4: two headings, one blank and the count
    // from 1. In the example above row 5 gives given 1, numbered 1 in its section.
    info->given = first + row - (first + 4);
    number = row - (first + 3);
  } else if (row == header - 1) {
    info->kind = kScriptRowBlankBeforeSteps;
  } else if (row == header) {
    info->textId = kStepsHeading;
  } else {
    const int32_t k = row - header;
    // Skips the givens at the front of toolObjects: with 3 givens and header 8, row 9 has k = 1
    // and shows toolObjects[3].
    const int32_t index = tool->givenCount + k - 1;
    info->object = tool->toolObjects[index];
    number = k;
    if (gScript.state == ScriptState::kStepping) {
      if (index < gScript.position) info->state = kRowDone;
      if (index == gScript.position) info->state = kRowNext;
    } else if (gScript.state == ScriptState::kMatching && k == 1 && gScript.nextGiven == tool->givenCount) {
      info->state = kRowNext;
    }
  }
  if (info->given >= 0) {
    const int32_t i = info->given;
    info->object = tool->toolGivens[i].object;
    info->textId = IsAssumedSystem(tool, i) ? kMarkedGivenRow : kGivenRow;
    // When matching, the givens before nextGiven are done, and none are if it is negative. When
    // tracking, each given is looked up by itself, since they need not be filled in order. When
    // stepping, all have been mapped already.
    if (gScript.state == ScriptState::kMatching) {
      if (gScript.nextGiven < 0 ? false : i < gScript.nextGiven) info->state = kRowDone;
    } else if (gScript.state == ScriptState::kTracking) {
      if (TrackedObjectOf(info->object->toolIndex)) info->state = kRowDone;
      if (i == gScript.nextGiven) info->state = kRowNext;
    } else {
      info->state = kRowDone;
    }
  }
  if (formatted && info->kind == kScriptRowPlain) {
    CurrentSketchScope described(tool);
    // Steps are described from their construction, while givens and headings are text templates. A
    // heading reaches the template with a null object and number 0.
    if (info->given < 0 && info->object) {
      *formatted = BuildStepDescription(info->object, number);
    } else {
      const std::u16string source = GroupString(kStepTemplateGroup, info->textId);
      *formatted =
          ParseDescriptionTemplate(info->object, number, source.c_str(), static_cast<int32_t>(source.size()), nullptr);
    }
  }
  return true;
}

// The inverse of GetScriptRowInfo for givens and steps; 0 means the object has no row. Givens are
// searched by pointer since MoveScriptGiven reorders them. The offset is 2 in the first section
// and 4 in the second, so given 1 of the mixed example is on row 5. A step with toolIndex 3 there
// is on row 3 + 8 - 3 + 1 = 9.
int32_t RowOfObject(const GObj* object) {
  Sketch* tool = gScript.tool;
  if (!tool || !object || object->toolIndex < 0) return 0;
  for (int32_t i = 0; i < tool->givenCount; ++i) {
    if (tool->toolGivens[i].object != object) continue;
    return IsAssumedGiven(tool, i) == IsAssumedGiven(tool, 0) ? i + 2 : i + 4;
  }
  if (object->toolIndex >= tool->toolObjectCount) return 0;
  return object->toolIndex + gScript.header - tool->givenCount + 1;
}

// An enabled button comes back with empty text. Otherwise the text is a prompt naming the given to
// select or match next, and it stays empty too if there is no such given.
void GetScriptStepButtonState(std::u16string* text, bool* enabled) {
  text->clear();
  *enabled = false;
  Sketch* tool = gScript.tool;
  if (!tool || !ActiveSketch()) return;
  if (gScript.state == ScriptState::kStepping) {
    *enabled = true;
    return;
  }
  if (gScript.state == ScriptState::kMatching && gScript.nextGiven == tool->givenCount) {
    *enabled = tool->toolObjectCount > tool->givenCount;
    return;
  }
  int item = kNextSelect;
  int32_t given = gScript.nextGiven;
  if (gScript.state == ScriptState::kTracking) {
    item = gScript.mayConstruct ? kClickOrConstruct : kClickToMatch;
  } else if (given < 0) {
    // The selection does not fit, so the prompt starts over from the first given.
    item = kFirstSelectLeftOver;
    given = 0;
  } else if (given == 0) {
    item = kFirstSelect;
  }
  if (given < 0 || given >= tool->givenCount) return;
  GObj* object = tool->toolGivens[given].object;
  const std::u16string source = GroupString(kStepTemplateGroup, item);
  char16_t expanded[512] = {};
  {
    CurrentSketchScope described(tool);
    // The template names the genus itself ("match Given Point A"): the given goes in by its label alone.
    const std::u16string label = PlainLabelOf(object, kLabelFromParents);
    const TemplateArgument arguments[3] = {
        {2, static_cast<uintptr_t>(ToU32(tool->toolGivens[given].genus)), 0},
        {1, static_cast<uintptr_t>(kStepTemplateGroup),
         static_cast<uintptr_t>(IsAssumedGiven(tool, given) ? kAssumedWord : kGivenWord)},
        {6, reinterpret_cast<uintptr_t>(label.c_str()), 0}};
    ExpandTemplate(expanded, arguments, source.c_str(), 3, 512);
  }
  *text = expanded;
}

// A negative index ends tracking and goes back to matching the selection; any other index must be
// below the tool's givenCount, as it is used unchecked. A run in progress is ended first, so
// tracking and stepping do not overlap.
void SetScriptGivenTarget(int32_t index, int mayConstruct) {
  if (!gScript.tool) return;
  if (gScript.running) EndToolStepping(1, 1, 1);
  if (index < 0) {
    gScript.state = ScriptState::kMatching;
    UpdateMatchProgress();
  } else {
    gScript.state = ScriptState::kTracking;
    gScript.nextGiven = index;
    gScript.mayConstruct = mayConstruct != 0;
    if (GObj* given = gScript.tool->toolGivens[index].object) ScriptView().ScrollScriptStepIntoView(RowOfObject(given));
  }
  // Refreshes even when the match found nothing new: the index left from tracking may equal the
  // matched one, in which case UpdateMatchProgress returns early although the state has changed.
  RefreshControls();
}

// Pairs the selected objects, oldest first, with the givens in order and stops at the first that
// does not fit. An assumed coordinate system takes no selected object, since StepCustomTool fills
// it from the marks. For givens point, point, circle, selecting two points gives 2, while
// selecting a point and then a circle leaves the circle over and gives -1.
void UpdateMatchProgress() {
  Sketch* tool = gScript.tool;
  if (!tool) return;
  if (gScript.running && gScript.destination != ActiveSketch()) EndToolStepping(1, 1, 1);
  if (gScript.state != ScriptState::kMatching) return;
  std::vector<GObj*> selected;  // oldest first
  if (Sketch* front = ActiveSketch())
    for (GObj* o = front->selectionHead; o; o = o->nextSelected) selected.insert(selected.begin(), o);
  int32_t given = 0;
  size_t taken = 0;
  while (given < tool->givenCount) {
    if (IsAssumedSystem(tool, given)) {
      ++given;
      continue;
    }
    if (taken < selected.size() && GenusIsA(selected[taken]->genus, tool->toolGivens[given].genus)) {
      ++given;
      ++taken;
      continue;
    }
    break;
  }
  const int32_t next = taken < selected.size() ? -1 : given;
  // Spares the view a rebuild of its list when a selection change does not move the match.
  if (next == gScript.nextGiven) return;
  gScript.nextGiven = next;
  RefreshControls();
}

// Starts a run if the selection fills the givens, then builds one step, or with all set the
// remaining ones. In the tracking state running is false, so neither part does anything.
void StepCustomTool(int all) {
  Sketch* tool = gScript.tool;
  if (!tool || tool->toolObjectCount <= tool->givenCount) return;
  if (gScript.state == ScriptState::kMatching) {
    UpdateMatchProgress();
    Sketch* front = ActiveSketch();
    if (!front || gScript.state != ScriptState::kMatching || gScript.nextGiven != tool->givenCount) return;
    if (RestoreMemoryReserve()) return;
    CurrentSketchScope destination(front);
    if (!NewToolBuild(&gScript.run, tool, 1, 0)) return;
    gScript.destination = front;
    // The givens from the last take the selection from the newest; only an assumed coordinate system is the
    // marked one, a system the user selected fills its own given.
    GObj* next = front->selectionHead;
    bool mapped = true;
    for (int32_t i = tool->givenCount - 1; i >= 0; --i) {
      GObj* object = nullptr;
      if (IsAssumedSystem(tool, i)) {
        object = MarkedSystem();
      } else if (next) {
        object = next;
        next = next->nextSelected;
        MarkStep(object);
      }
      if (!object) {
        mapped = false;
        break;
      }
      // The map goes by the given's toolIndex and not by i, because MoveScriptGiven swaps entries
      // of toolGivens without renumbering the objects.
      const int32_t index = tool->toolGivens[i].object->toolIndex;
      if (index >= 0 && index < gScript.run.capacity) gScript.run.map[index] = {object, kBuiltNotNew};
    }
    // Here running is not set yet, so EndToolStepping would return without effect; the marks, the
    // build and the destination are undone by hand.
    if (!mapped) {
      ClearMark(MarkSlotIndex::kFlagMarkToolStep);
      EndToolBuild(&gScript.run, 0);
      gScript.destination = nullptr;
      DeselectAll();
      return;
    }
    gScript.running = true;
    gScript.state = ScriptState::kStepping;
    gScript.position = tool->givenCount;
    gScript.warned = false;
  }
  StepRefreshPacing pacing;
  while (gScript.running) {
    CurrentSketchScope destination(gScript.destination);
    DeselectAll();
    // A single step is its own last one. When applying all, an interrupt noticed here still lets
    // this step finish, so that the map, the undo record and position agree when the loop stops.
    bool last = !all;
    if (all && Host().CheckUserInterrupt(kEscapeInterrupt)) last = true;
    const int32_t position = gScript.position;
    // The previous step, recorded hidden, shows as a ghost from now on.
    if (position > tool->givenCount) {
      const ToolBuildEntry& previous = gScript.run.map[position - 1];
      if (previous.object && (previous.flags & 0x3) != kBuiltNotNew &&
          tool->toolObjects[position - 1]->hiddenState != kShown) {
        previous.object->hotFlags |= kHotFlagDimmed;
        InvalidateObject(previous.object);
      }
    }
    GObj* recorded = tool->toolObjects[position];
    const int32_t hidden = recorded->hiddenState;
    // The recorded object counts as shown just for the build and gets its hidden state back
    // afterwards. The next pass reads that state to decide whether the result becomes a ghost.
    recorded->hiddenState = kShown;
    GObj* built = nullptr;
    ResultCode result = kResultOk;
    {
      const int32_t context = gScript.destination->operationCode;
      gScript.destination->operationCode = kApplyingToolContext;
      result = BuildToolObject(recorded, &built, &gScript.run, 1);
      gScript.destination->operationCode = context;
    }
    recorded->hiddenState = hidden;
    const uint16_t flags = gScript.run.map[position].flags;
    if (result == kResultOk && built) {
      const uint16_t status = static_cast<uint16_t>((flags & kBuiltNotNew ? kReusedEqual : 0) |
                                                    (flags & kBuiltReshown ? kReusedShownFlag : 0));
      if (!CommitCreationUndo(status, built, 1)) {
        // Without its undo record the result must not stay in the map, where ending the run would
        // treat it as built. The failure then goes through the common error path below.
        gScript.run.map[position].object = nullptr;
        built = nullptr;
        result = kResultOutOfMemory;
      } else if (status == kCreatedNew && InstalledFactoryServices().UpdateRelatedAfterConstruction) {
        built->chainLink = nullptr;
        InstalledFactoryServices().UpdateRelatedAfterConstruction(built);
      }
    }
    if (result != kResultOk) {
      ScriptView().ResetScriptStepList(gScript.rows);
      RenderServices().FlushSketchViews(1);
      ShowAlert(result, 0);
      EndToolStepping(1, 1, 1);
      break;
    }
    if (built && !(flags & kBuiltNotNew)) RefreshBuiltResult(built);
    if (built && built->defined) {
      // A defined result is selected so that the user sees what the step made. For large tools
      // applied in one go this is skipped, and EndToolStepping selects the results at the end.
      if (!(all && tool->toolObjectCount >= kSelectAllStepsLimit)) SelectGObj(built);
    } else if (!all && !gScript.warned && recorded->constraintIndex != Method::kTickMark) {
      gScript.warned = true;
      Host().ShowMessageDialog(1, GroupString(kAlertGroup, kStepMissingText),
                               GroupString(kAlertGroup, kStepWarningTitle), 0, 1);
    }
    ++gScript.position;
    if (gScript.position >= tool->toolObjectCount) {
      LingerAfterLastStep();
      EndToolStepping(1, 1, 1);
      break;
    }
    MarkStep(built);
    // The step where applying stops always refreshes, so that the list shows where stepping stands.
    if (CountSteppingRefresh(&pacing, gScript.position, all) || last) {
      ScriptView().ScrollScriptStepIntoView(gScript.position + gScript.header - tool->givenCount + 1);
      RunIdleTasksAdaptive();
      RenderServices().FlushSketchViews(1);
      ScriptView().UpdateScriptApplyControls();
      if (!gScript.running) break;  // the idle work ended stepping
    }
    if (!all) {
      // A single step makes its derivatives at once.
      uint32_t pending = 0;
      ListCount(gScript.run.pendingDerivatives, &pending);
      if (pending) {
        CreateDerivatives(&gScript.run.pendingDerivatives);
        // The list is freed and allocated anew, so the next step starts with an empty one and
        // EndToolBuild does not meet the same entries again.
        ListHeapFree(&gScript.run.pendingDerivatives);
        ListHeapAlloc(2, &gScript.run.pendingDerivatives, 0);
      }
    }
    if (last) break;
  }
}

// Does nothing unless a run is open, so nested or repeated calls return at once. With fadeHidden
// the ghosts are hidden under one undo record, with selectResults the built objects become the
// selection, and createDerivatives is passed on to the end of the build.
void EndToolStepping(int fadeHidden, int selectResults, int createDerivatives) {
  if (!gScript.running) return;
  Sketch* tool = gScript.tool;
  gScript.running = false;  // what the steps below set off finds stepping over
  SetHighlight(nullptr);
  {
    CurrentSketchScope destination(gScript.destination);
    if (selectResults) DeselectAll();
    GObj* ghosts = nullptr;
    // Starts after the givens, which are the user's own objects, and stops at the steps reached.
    // Dimmed results that carry the step mark are chained through chainLink; selected ones are
    // deselected first, as they may be about to be hidden. The marks are read here, so they can be
    // cleared only after this loop.
    for (int32_t i = tool->givenCount; i < gScript.position && i < gScript.run.capacity; ++i) {
      GObj* object = gScript.run.map[i].object;
      if (!object || !(object->hotFlags & kHotFlagDimmed)) continue;
      object->hotFlags &= static_cast<uint8_t>(~kHotFlagDimmed);
      if (!CarriesStepMark(object)) continue;
      if (object->nextSelected != kGObjUnlinked) DeselectGObj(object);
      object->chainLink = ghosts;
      ghosts = object;
      InvalidateObject(object);
    }
    if (fadeHidden && ghosts) {
      UndoLabel label{kUndoHide, kUndoGenusFromSelection};
      if (RecordObjectsUndo(label, ghosts, 1) != kResultOk) ShowAlert(kResultOutOfMemory, 0);
      if (gScript.destination == ActiveSketch()) InteractionServices().MarkCommandMaskDirty(1u << 12);
    }
    if (selectResults) SelectBuiltObjects(&gScript.run);
    for (int32_t i = 0; i < gScript.run.capacity; ++i)
      if (GObj* object = gScript.run.map[i].object) object->hotFlags &= static_cast<uint8_t>(~kHotFlagDimmed);
    ClearMark(MarkSlotIndex::kFlagMarkToolStep);
    // Comes last because the selection and the loop above still read run.map.
    EndToolBuild(&gScript.run, createDerivatives);
  }
  gScript.state = ScriptState::kMatching;
  gScript.position = 0;
  ScriptView().ScrollScriptStepIntoView(1);
  const bool front = gScript.destination == ActiveSketch();
  gScript.destination = nullptr;
  gScript.nextGiven = -2;  // refreshed by the match below
  if (front) UpdateMatchProgress();
  RefreshControls();
}

// Keeps the run in line with changes to the destination's objects. Event 0 drops an object from
// entries not yet passed, 1 ends the run, 2 steps back to the object's step and 3 steps forward,
// passing over entries that were not newly built. The result is 0 only when event 2 really moved
// the position.
int ForgetStepObject(int event, GObj* object) {
  if (!gScript.running || !gScript.tool) return 1;
  const int32_t first = gScript.tool->givenCount;
  switch (event) {
    case 0:
      for (int32_t i = gScript.position; i < gScript.run.capacity; ++i)
        if (gScript.run.map[i].object == object) gScript.run.map[i] = {nullptr, 0};
      break;
    case 1:
      EndToolStepping(0, 0, 1);
      return 1;
    case 2: {
      int32_t at = -1;
      for (int32_t i = first; i < gScript.position; ++i)
        if (gScript.run.map[i].object == object) at = i;
      if (at < 0) return 1;
      // Going back to the first step or before leaves nothing built by the run, so it ends. With 3
      // givens, an object in entry 5 makes step 5 the next one, while one in entry 3 ends
      // stepping.
      if (at <= first) {
        EndToolStepping(0, 0, 0);
        return 1;
      }
      gScript.position = at;
      ScriptView().ScrollScriptStepIntoView(at + gScript.header - first + 1);
      RefreshControls();
      return 0;
    }
    case 3:
      if (gScript.position < gScript.tool->toolObjectCount) ++gScript.position;
      while (gScript.position < gScript.tool->toolObjectCount &&
             (gScript.run.map[gScript.position].flags & kBuiltNotNew))
        ++gScript.position;
      break;
    default:
      break;
  }
  ScriptView().ScrollScriptStepIntoView(gScript.position + gScript.header - first + 1);
  RefreshControls();
  return 1;
}

// Returns 1 when the deletion may go on and 0 when the user declines. Agreeing ends the run first,
// without selecting its results or making the pending derivatives.
int ConfirmDeleteWhileStepping() {
  if (!gScript.tool || !gScript.running) return 1;
  if (!Host().AskMessageBox(HostServices::kButtonsYesNo, 1, GroupString(kAlertGroup, kStepWarningTitle),
                            GroupString(kAlertGroup, kDeleteWhileSteppingText)))
    return 0;
  EndToolStepping(1, 0, 0);
  return 1;
}

// To be called while the tool still exists, because ending the run reads its givens. Unlike
// ShowToolInScriptView it does not store the view's comment, as the tool is being given up.
void ForgetScriptViewTool(Sketch* tool) {
  if (!tool || tool != gScript.tool) return;
  if (gScript.running) EndToolStepping(0, 0, 0);
  gScript = ScriptModel{};
  ScriptView().SetScriptViewTitle(GroupString(kStepTemplateGroup, kEmptyTitle).c_str());
  ScriptView().SetScriptViewMode(1, 0, nullptr);
}

// Moves the given one place towards the target and returns 1, or 0 if nothing moved; rows is
// filled in both cases. A neighbour of the other kind is not swapped: the given changes kind and
// so crosses into the other section. Dragging the only assumed given down onto two plain ones
// keeps its index 0, but the sections merge and header falls from 8 to 6.
int MoveScriptGiven(GObj* dragged, GObj* target, int32_t* rows) {
  Sketch* tool = gScript.tool;
  if (rows) *rows = gScript.rows;
  if (!tool || !dragged || !target || dragged == target) return 0;
  int32_t from = -1;
  int32_t to = -1;
  for (int32_t i = 0; i < tool->givenCount; ++i) {
    if (tool->toolGivens[i].object == dragged) from = i;
    if (tool->toolGivens[i].object == target) to = i;
  }
  if (from < 0 || to < 0) return 0;
  MotionServices().StopActivity(kActivityToolAction);
  const int32_t neighbour = to > from ? from + 1 : from - 1;
  const bool assumed = IsAssumedGiven(tool, from);
  if (IsAssumedGiven(tool, neighbour) == assumed) {
    std::swap(tool->toolGivens[from], tool->toolGivens[neighbour]);
  } else {
    SetUsesLabelInTools(dragged, assumed ? 0 : 1);
  }
  ComputeRows();
  if (rows) *rows = gScript.rows;
  ScriptView().ResetScriptStepList(gScript.rows);
  if (gScript.state == ScriptState::kMatching) {
    gScript.nextGiven = -2;  // the givens changed under the selection: match again
    UpdateMatchProgress();
  }
  return 1;
}

// Translates a recorded object of the tool into its result in the destination. Null, or a step
// without a result yet, clears the highlight.
void HighlightScriptStepObject(GObj* object) {
  if (!gScript.running || !gScript.destination) return;
  GObj* result = nullptr;
  if (object && object->toolIndex >= 0 && object->toolIndex < gScript.run.capacity)
    result = gScript.run.map[object->toolIndex].object;
  SetHighlight(result);
}

void OpenPropertiesFromScript(GObj* object) {
  Sketch* tool = gScript.tool;
  if (!tool || !object || object->toolIndex < 0) return;
  if (Sketch* front = ActiveSketch()) {
    CurrentSketchScope current(front);
    StopToolAction();
  }
  // The dialog runs with the tool as the current sketch, since the object belongs to it. The front
  // sketch's scope has already closed by then.
  CurrentSketchScope current(tool);
  PropertiesSheetServices().RunPropertiesDialog(object, 0, 0, nullptr);  // the sheet opens on its first page
}

void RefreshScriptViewForObject(GObj* object, int markModified) {
  Sketch* tool = gScript.tool;
  if (!tool || tool != CurrentSketch() || !object || object->toolIndex < 0) return;
  if (markModified) RequestScriptViewRefresh();
  // The order matters: ComputeRows counts the leading run of one kind, so the givens have to be
  // sorted before the rows are counted.
  SortGivensMatchedFirst(tool);
  ComputeRows();
  ScriptView().ResetScriptStepList(gScript.rows);
}

// For a document's tool this marks the document as modified. A tool without an owner gets the
// warning instead, once until another tool is shown, since folderWarned is reset there.
void RequestScriptViewRefresh() {
  if (!gScript.tool) return;
  if (SketchDocument* owner = gScript.owner) {
    owner->modified = 1;
    if (owner == ActiveDocument()) InteractionServices().MarkCommandMaskDirty(kToolCommandsDirty);
  } else if (!gScript.folderWarned) {
    gScript.folderWarned = true;
    ShowAlert(kFolderToolChangesLost, 0);
  }
}

// Each function copies the currently installed record and replaces just the entries served here,
// so the other entries keep working as before.
struct ScriptViewModelScope::Saved {
  InteractionServiceOpsInstaller interaction{Interaction()};
  CommandLinkOpsInstaller links{Links()};
  CommandHostServiceOpsInstaller host{HostOps()};

  static InteractionServiceOps Interaction() {
    InteractionServiceOps ops = InstalledInteractionServiceOps();
    ops.UpdateScriptViewTitle = [](Sketch* tool) { UpdateScriptViewTitle(nullptr, tool); };
    ops.ForgetScriptViewTool = ForgetScriptViewTool;
    ops.ForgetStepObject = [](int mode, GObj* object) { return ForgetStepObject(mode, object); };
    return ops;
  }
  static CommandLinkOps Links() {
    CommandLinkOps ops = InstalledCommandLinkOps();
    ops.CustomToolStepping = [] { return gScript.running ? 1 : 0; };
    ops.EndCustomToolStepping = [] { EndToolStepping(1, 1, 1); };
    ops.ConfirmDeleteWhileStepping = ConfirmDeleteWhileStepping;
    return ops;
  }
  static CommandHostServiceOps HostOps() {
    CommandHostServiceOps ops = InstalledCommandHostServiceOps();
    ops.UpdateScriptViewStep = UpdateMatchProgress;
    return ops;
  }
};

ScriptViewModelScope::ScriptViewModelScope() : saved_(new Saved) {}
ScriptViewModelScope::~ScriptViewModelScope() {
  // The run is ended and the model reset before saved_ is deleted, so that what ending sets off
  // still finds these hooks installed.
  if (gScript.running) EndToolStepping(0, 0, 0);
  gScript = ScriptModel{};
  delete saved_;
}
