// The command actions of the command layer itself, DeleteSelection, and the Escape and page keys.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QString>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_layer_internal.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/text_style_command.h"
#include "interact/menus/census_services.h"
#include "interact/menus/selection_census.h"
#include "interact/tools/interaction_state.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/engine_state.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/style_defaults_undo.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"

namespace {

// Activities a deletion leaves running: motions and the pause.
constexpr uint32_t kActivitiesKeptByDelete = 14;
constexpr uint32_t kCaptionEditingActivity = 8;
constexpr uint32_t kBalloonActivity = 16;
constexpr uint32_t kInkActivity = 32;
constexpr int kModifiedCategory = 4;
constexpr int kSelectionCategory = 1;
constexpr int kLabelCategory = 14;
constexpr int kStyleCategory = 7;
constexpr int kToolboxCategory = 9;
constexpr int kTextPaletteCategory = 15;

// The last selected object has a null nextSelected, so null does not mean unselected; only
// kGObjUnlinked does.
bool IsSelected(const GObj* object) { return object->nextSelected != kGObjUnlinked; }

// The selected objects, the most recently selected first.
std::vector<GObj*> SelectedObjects() {
  // The result is a copy, so a caller such as SelectRelatives can empty the selection and still go
  // through the old one.
  std::vector<GObj*> objects;
  if (Sketch* sketch = CurrentSketch()) {
    for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) objects.push_back(o);
  }
  return objects;
}

void MarkActiveDocumentModified() {
  SetDocumentModified(ActiveDocument(), 1);
  MarkCommandsDirty(kModifiedCategory);
}

// --- 1: segments, lines or rays between the selected points, each joining a point to the one selected after
// it (and the last to the first when there are more than two) ---
struct StraightPlan {
  ConstraintIndex method;
  std::vector<GObj*> points;
  int count;
};

// Called back by CreateGObjBatch for one object at a time; index must lie in 0 to n - 1. With
// three points, indexes 0, 1 and 2 join points 0-1, 1-2 and 2-0, the remainder wrapping the last
// one round to the first.
GObj* CreateStraight(int index, void* context, uint16_t* status) {
  auto* plan = static_cast<StraightPlan*>(context);
  const size_t n = plan->points.size();
  GObj* from = plan->points[static_cast<size_t>(index)];
  GObj* to = plan->points[(static_cast<size_t>(index) + 1) % n];
  ListOffset parents = 0;
  // If either append fails, the partly built list is released and null reports the failure to the
  // batch.
  if (!ListHeapAppend(&parents, from->handle) || !ListHeapAppend(&parents, to->handle)) {
    ListHeapFree(&parents);
    return nullptr;
  }
  return NewGObj(kShown, plan->method, parents, nullptr, 0, 1, 0, status);
}

ResultCode StraightObjects(uint32_t parameter) {
  // Selected objects that are not point-like are passed over, not refused, so the joins run
  // through the remaining points in the order they were selected.
  StraightPlan plan{StraightObjectsMethod(parameter), {}, 0};
  for (GObj* o : SelectionInOrderMade()) {
    if (GenusIsA(EffectiveGenus(o), Genus::kPointLike)) plan.points.push_back(o);
  }
  const size_t n = plan.points.size();
  // Only a method that makes a straight object joins the points.
  const ConstraintRecord* method = FindConstraint(plan.method);
  if (n < 2 || !method || method->ResultClass != ObjClass::kStraight) return kResultFailed;
  // Two points need one object, since wrapping round would join the same pair again backwards.
  // From three points on there are as many objects as points: four points give four sides.
  plan.count = n == 2 ? 1 : static_cast<int>(n);
  GObj* last = CreateGObjBatch(1, 0, static_cast<uint16_t>(plan.count), CreateStraight, RollbackCreatedObject, &plan,
                               kUndoGenusFromSelection);
  return last ? kResultOk : kResultOutOfMemory;
}

// --- 6: Quit ---
ResultCode Quit(uint32_t) {
  if (CommandLinks().CustomToolStepping()) CommandLinks().EndCustomToolStepping();
  SetPendingQuit(1, 1);
  return kResultOk;
}

// --- 14: Undo and Redo ---
ResultCode UndoRedo(uint32_t parameter) { return UndoRedoCommand(parameter); }

// --- 19: Trace ---
// A trace change in the undo log: a count, then {object handle, trace flag before, after} per object.
struct TraceChange {
  uint32_t object;
  int32_t before, after;
};

// The block is raw bytes, so the count and the records are copied out instead of being read in
// place. Records are 12 bytes long and start after the 4-byte count, which puts the second one at
// byte 16. Objects are named by handle, and a handle that no longer finds an object is skipped.
void ExchangeTraces(void* data, int undo) {
  uint32_t count = 0;
  std::memcpy(&count, data, sizeof count);
  const auto* bytes = static_cast<const uint8_t*>(data) + sizeof count;
  for (uint32_t i = 0; i < count; ++i) {
    TraceChange change{};
    std::memcpy(&change, bytes + sizeof change * i, sizeof change);
    GObj* object = GObjOfHandle(change.object);
    if (!object) continue;
    object->traced = undo ? change.before : change.after;
    InvalidateObject(object);
    // The objects of the step come back selected, as after every undo step.
    if (object->hiddenState == kShown) SelectGObj(object);
  }
  MarkCommandsDirty(kSelectionCategory);
}

ResultCode Trace(uint32_t) {
  TakeSelectionCensus();
  // The census must be taken first, as it supplies this flag. It decides one value for the whole
  // selection: unless all of it is traced, tracing is switched on everywhere, so a mixed selection
  // is evened out and not flipped object by object.
  const int32_t traced = CurrentSelectionCensus().flags[CensusFlag::kAllTraced] ? 0 : 1;
  std::vector<TraceChange> changes;
  for (GObj* o : SelectedObjects()) {
    const GObjClass& row = GObjClassOf(o->classIndex);
    if (!row.StyleCaps || !(row.StyleCaps(o) & kStyleStroked)) continue;
    const bool switchedOn = traced && !o->traced;
    // The old value has to be noted before it is overwritten. Objects that already have the new
    // value stay out of the undo block, and if none changes no step is pushed.
    if (o->traced != traced) changes.push_back({o->handle, o->traced, traced});
    o->traced = traced;
    if (switchedOn) InvalidateObject(o);
  }
  if (!changes.empty()) {
    // One undo step, "Change" and the genus of the selection, sets every object's tracing back.
    const auto count = static_cast<uint32_t>(changes.size());
    // Same layout as ExchangeTraces reads: two objects make 4 + 2 * 12 = 28 bytes. Change the two
    // together.
    std::vector<uint8_t> block(sizeof count + count * sizeof(TraceChange));
    std::memcpy(block.data(), &count, sizeof count);
    std::memcpy(block.data() + sizeof count, changes.data(), count * sizeof(TraceChange));
    PushNamedUndoBlock({kUndoChange, kUndoGenusFromSelection}, static_cast<uint32_t>(block.size()), block.data(),
                       ExchangeTraces, 0);
  }
  MarkActiveDocumentModified();
  MarkCommandsDirty(kSelectionCategory);
  return kResultOk;
}

// --- 21: Delete ---
ResultCode Delete(uint32_t) {
  // The mask 14 is 8 + 4 + 2 and so includes kCaptionEditingActivity. Caption editing thus
  // survives this call, and the test below can still send the deletion to the caption text instead
  // of the objects.
  MotionServices().StopOtherActivities(kActivitiesKeptByDelete);
  Sketch* sketch = CurrentSketch();
  if (sketch && (CensusTextServices().CaptionEditState(sketch) & kCaptionBeingEdited)) {
    CommandLinks().DeleteCaptionSelection(sketch);
    return kResultOk;
  }
  return DeleteSelection();
}

// --- 23: Select All ---
ResultCode SelectAll(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  if (CensusTextServices().CaptionEditState(sketch) & kCaptionBeingEdited) {
    CommandLinks().SelectAllCaptionText(sketch);
    return kResultOk;
  }
  // The parameter is the genus to select, and Genus::kObject means no filter. Any other genus also
  // takes in its sub-genera.
  const GenusIndex genus{parameter};
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    // Objects already selected are left alone and keep their place in the selection order. A class
    // without DrawSelected is never picked here.
    if (!IsShownObject(o) || IsSelected(o) || !GObjClassOf(o->classIndex).DrawSelected) continue;
    const GenusIndex g = EffectiveGenus(o);
    if (genus != Genus::kObject && !GenusIsA(g, genus)) continue;
    // An axis counts as a line by genus, so it has to be left out by name when lines are asked
    // for.
    if (genus == Genus::kLine && GenusIsA(g, Genus::kAxis)) continue;
    SelectGObj(o);
    InvalidateObject(o);
  }
  return kResultOk;
}

// --- 24: Select Parents (0) or Children (1) ---
ResultCode SelectRelatives(uint32_t parameter) {
  // Taken before DeselectAll, which undoes the nextSelected links this list is read from.
  const std::vector<GObj*> selected = SelectedObjects();
  std::vector<GObj*> relatives;
  std::vector<GObj*> kept;
  for (GObj* o : selected) {
    const ListOffset list = parameter ? o->children : o->parents;
    uint32_t count = 0;
    ListCount(list, &count);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
      GObj* relative = GObjOfHandle(ListElementAt(list, i));
      if (!relative || !IsShownObject(relative)) continue;
      relatives.push_back(relative);
      found = true;
    }
    // An object without a shown parent or child stays selected, so the command never empties a
    // selection just because there is nowhere to go.
    if (!found) kept.push_back(o);
  }
  for (GObj* o : selected) InvalidateObject(o);
  DeselectAll();
  // Oldest first, so that the new selection keeps the order the objects were found in.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) SelectGObj(*it);
  for (GObj* o : relatives) {
    // Relatives can repeat. With segments AB and BC selected, their parents include B twice; the
    // second B is already selected by then and is skipped.
    if (!IsSelected(o)) {
      SelectGObj(o);
      InvalidateObject(o);
    }
  }
  return kResultOk;
}

// --- 35: Show (1) or Hide (0) Labels ---
ResultCode Labels(uint32_t parameter) {
  // In the order of the sketch's objects, which is the order they were made in: new labels are handed out
  // to the objects made first first, whatever order they were selected in.
  std::vector<GObj*> selected;
  if (Sketch* sketch = CurrentSketch()) {
    for (GObj* o = sketch->firstObject; o; o = o->next)
      if (o->nextSelected != kGObjUnlinked) selected.push_back(o);
  }
  // The labels shown or hidden, and those handed out to show, are one undo step, "Change" and the genus of the
  // selection.
  LabelChangeRecorder labels;
  for (GObj* o : selected) {
    const GObjClass& row = GObjClassOf(o->classIndex);
    // Objects whose class has no LabelFollowsObject, or for which it answers no, keep their label
    // state.
    if (!row.LabelFollowsObject || !row.LabelFollowsObject(o)) continue;
    UpdateObjectLabel(o, parameter ? 1 : 0, nullptr, 1);
  }
  // The recorder has to exist before the loop and be turned into a step after it, so that all the
  // labels changed in between are undone together.
  labels.RecordAsStep({kUndoChange, kUndoGenusFromSelection});
  MarkCommandsDirty(kSelectionCategory);
  MarkCommandsDirty(kLabelCategory);
  return kResultOk;
}

// --- 38 and 44: the toolbox and the text palette ---
ResultCode Toolbox(uint32_t parameter) {
  CommandLinks().ShowToolbox(parameter ? 1 : 0);
  MarkCommandsDirty(kToolboxCategory);
  return kResultOk;
}

ResultCode TextPalette(uint32_t parameter) {
  CommandLinks().ShowTextPalette(parameter ? 1 : 0);
  MarkCommandsDirty(kTextPaletteCategory);
  return kResultOk;
}

// --- 8: the online library ---
constexpr int kMiscTextGroup = 3;
constexpr int kLibraryLinkIndex = 69;

// The last collection code the library opened, offered again the next time while the layer is installed.
std::u16string& LastCollectionCode() {
  static std::u16string code;
  return code;
}

ResultCode OnlineLibrary(uint32_t) {
  // Works on a copy, so that a cancelled question or a link that fails to open leaves the
  // remembered code unchanged.
  std::u16string code = LastCollectionCode();
  if (!Host().AskCollectionCode(&code)) return kResultCancelled;
  char16_t buffer[256] = {};
  LoadGroupString(kMiscTextGroup, kLibraryLinkIndex, buffer, 256);
  // The code is encoded before it goes into the link, so that it stays a single path segment:
  // "A/B" becomes "A%2FB" and adds no further level.
  const std::u16string link = ReplaceEscapeA(buffer, PercentEncodeSegment(code));
  const ResultCode result = CommandLinks().OpenLink(link, HostServices::kLinkFromProgram);
  if (result == kResultOk) LastCollectionCode() = code;
  // Cancelling while the link opens counts as success and raises no alert, but the code is not
  // remembered. Cancelling the earlier question returns kResultCancelled instead.
  if (result == kResultOk || result == kResultCancelled) return kResultOk;
  ShowAlert(result, 0);
  return result;
}

// --- 11: Hide Objects ---
ResultCode Hide(uint32_t) {
  // The chain runs through chainLink, separate from the selection's own links, so it stays usable
  // after DeselectAll below.
  GObj* chain = SelectionToChain();
  if (!chain) return kResultFailed;
  for (GObj* o = chain; o; o = o->chainLink) InvalidateObject(o);
  DeselectAll();
  InteractionServices().AnimateObjectFade(chain, 0, 0);
  return RecordObjectsUndo(UndoLabel{kUndoHide, kUndoGenusFromSelection}, chain, 1);
}

// --- 12: Show All Hidden ---
ResultCode ShowAllHidden(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  GObj* chain = nullptr;
  // tail points at the link to be filled next: chain itself for the first object, then the
  // chainLink of the one before. The null stored after the loop ends the chain, and leaves chain
  // null when nothing was found.
  GObj** tail = &chain;
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    // Only objects hidden by the user are brought back; those hidden for another reason stay
    // hidden.
    if (o->hiddenState != kHiddenByUser) continue;
    *tail = o;
    tail = &o->chainLink;
  }
  *tail = nullptr;
  if (!chain) return kResultFailed;
  // The old selection is dropped so that the objects brought back end up as the whole selection.
  DeselectAll();
  for (GObj* o = chain; o; o = o->chainLink) HideShowGObj(o, kShown, 0);
  InteractionServices().AnimateObjectFade(chain, 3, 0);
  for (GObj* o = chain; o; o = o->chainLink) {
    SelectGObj(o);
    InvalidateObject(o);
  }
  return RecordObjectsUndo(UndoLabel{kUndoShow, kUndoGenusFromSelection}, chain, 0);
}

// --- 39: line style, line width and point style ---
constexpr uint32_t kStyleGroupMask = 0xc0;
// The Style parameter packs three things: the value in the low six bits, the group in bits 0xc0,
// and the default-only flag in 0x100. For example 0x1c2 is line width, value 2, default only. A
// group that is neither line style nor line width is treated as point style.
constexpr uint32_t kLineStyleGroup = 0x80;
constexpr uint32_t kLineWidthGroup = 0xc0;
constexpr uint32_t kStyleDefaultOnly = 0x100;

// Returns a reference, so the same choice of field serves both reading and writing.
int32_t& StyleField(GObj* o, uint32_t group) {
  return group == kLineStyleGroup ? o->lineStyle : group == kLineWidthGroup ? o->lineWeight : o->pointStyle;
}

void SetStyleField(GObj* o, uint32_t group, int32_t value) {
  const GObjClass& row = GObjClassOf(o->classIndex);
  const bool layout = (row.ClassFlags & kClassStyleShapesGeometry) != 0;
  // Invalidated on both sides of the change: the first call covers the object as it was drawn, the
  // second covers it with the new style. That matters most when the style shapes the geometry and
  // the recompute moves its outline.
  InvalidateObject(o);
  StyleField(o, group) = value;
  if (layout) RecomputeGObj(o, nullptr, 0);
  InvalidateObject(o);
}

// A style change in the undo log: a count, then {object handle, style group, value before, value after} per
// object.
struct StyleChange {
  // The group is stored with each record because ExchangeStyles serves all three groups and has no
  // other way to tell which field to restore.
  uint32_t object, group;
  int32_t before, after;
};

void ExchangeStyles(void* data, int undo) {
  uint32_t count = 0;
  std::memcpy(&count, data, sizeof count);
  const auto* bytes = static_cast<const uint8_t*>(data) + sizeof count;
  for (uint32_t i = 0; i < count; ++i) {
    StyleChange change{};
    std::memcpy(&change, bytes + sizeof change * i, sizeof change);
    GObj* object = GObjOfHandle(change.object);
    if (!object) continue;
    // Goes through SetStyleField so that undo and redo also recompute objects whose geometry
    // depends on the style.
    SetStyleField(object, change.group, undo ? change.before : change.after);
    // The objects of the step come back selected, as after every undo step.
    if (object->hiddenState == kShown) SelectGObj(object);
  }
  MarkCommandsDirty(kStyleCategory);
}

ResultCode Style(uint32_t parameter) {
  const uint32_t group = parameter & kStyleGroupMask;
  const int32_t value = static_cast<int32_t>(parameter & 0x3f);
  const uint32_t capability = group == kLineStyleGroup   ? kStyleLineStyle
                              : group == kLineWidthGroup ? kStyleLineWeight
                                                         : kStylePointStyle;
  // Must be read before InstallEngineDefaults below, since both ways of recording the default in
  // the undo log need the earlier values.
  const StyleDefaults defaultsBefore = StyleDefaultsNow();
  bool recorded = false;
  if (!(parameter & kStyleDefaultOnly)) {
    std::vector<StyleChange> changes;
    for (GObj* o : SelectionInOrderMade()) {
      const GObjClass& row = GObjClassOf(o->classIndex);
      // Skips objects that cannot take this style and those that already have the value. When all
      // are skipped, no object step is pushed and recorded stays false.
      if (!row.StyleCaps || !(row.StyleCaps(o) & capability) || StyleField(o, group) == value) continue;
      // The old value is read here, so this has to come before SetStyleField.
      changes.push_back({o->handle, group, StyleField(o, group), value});
      SetStyleField(o, group, value);
    }
    if (!changes.empty()) {
      // One undo step, "Change" and the genus of the selection, sets every changed object back.
      const auto count = static_cast<uint32_t>(changes.size());
      std::vector<uint8_t> block(sizeof count + count * sizeof(StyleChange));
      std::memcpy(block.data(), &count, sizeof count);
      std::memcpy(block.data() + sizeof count, changes.data(), count * sizeof(StyleChange));
      recorded = PushNamedUndoBlock({kUndoChange, kUndoGenusFromSelection}, static_cast<uint32_t>(block.size()),
                                    block.data(), ExchangeStyles, 0) != 0;
      MarkActiveDocumentModified();
    }
  }
  EngineDefaults defaults = EngineDefaultsRecord();
  // Refers into the local copy; the new default takes effect only when that copy is installed.
  int32_t& stored = group == kLineStyleGroup   ? defaults.style.lineStyle
                    : group == kLineWidthGroup ? defaults.style.lineWeight
                                               : defaults.style.pointStyle;
  stored = value;
  InstallEngineDefaults(defaults);
  // The step that restyled objects also gives the default back; chosen for objects that had the style
  // already, the default alone changes, and is a step of its own.
  if (recorded) {
    AddStyleDefaultsToLastUndoEntry(defaultsBefore);
  } else if (!(parameter & kStyleDefaultOnly) && !SelectedObjects().empty()) {
    // With nothing selected, or with kStyleDefaultOnly set, neither branch runs and the default
    // changes without an undo step.
    RecordStyleDefaultsAsStep(defaultsBefore, {kUndoChange, kUndoGenusFromSelection});
  }
  MarkCommandsDirty(kStyleCategory);
  return kResultOk;
}

// --- 65: Label ---
constexpr int kPropertyTextGroup = 17;
constexpr int kResetLabelsTitle = 144;
constexpr int kResetLabelsText = 145;

ResultCode Label(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  const std::vector<GObj*> selected = SelectedObjects();
  // The size of the selection picks the action. With nothing selected, a yes to the question
  // reloads the label alphabets of the sketch; one object gets its own label properties; several
  // go to the dialog link, which CommandLayerScope points at LabelMultipleObjectsCommand.
  if (selected.empty()) {
    char16_t title[128] = {};
    char16_t text[1024] = {};
    LoadGroupString(kPropertyTextGroup, kResetLabelsTitle, title, 128);
    LoadGroupString(kPropertyTextGroup, kResetLabelsText, text, 1024);
    if (Host().AskMessageBox(HostServices::kButtonsYesNo, 1, title, text)) TextServices().LoadLabelAlphabets(sketch);
  } else if (selected.size() == 1) {
    GObj* object = selected.front();
    const GObjClass& row = GObjClassOf(object->classIndex);
    RunLabelPropertiesStep(object,
                           row.LabelFollowsObject && row.LabelFollowsObject(object) && !LabelShowsByDefault(object));
  } else {
    CommandLinks().RunLabelDialog();
  }
  MarkCommandsDirty(kSelectionCategory);
  MarkCommandsDirty(kLabelCategory);
  return kResultOk;
}

// --- 69: Bring to Front (0) and Send to Back (1) ---
ResultCode Order(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  GObj* head = sketch ? sketch->ringHeads[DrawLayer::kOrdered] : nullptr;
  if (!head) return kResultFailed;
  std::vector<GObj*> moving;
  int32_t low = INT32_MAX, high = INT32_MIN;
  GObj* o = head;
  // The layer ring is circular, so the walk tests for the head at the end: it visits a lone object
  // once and stops on coming round.
  do {
    if (IsSelected(o)) {
      moving.push_back(o);
    } else {
      low = std::min(low, o->layerOrderKey);
      high = std::max(high, o->layerOrderKey);
    }
    o = o->ringNext;
  } while (o != head);
  // If every object in the ring is selected, low and high keep their starting values, low exceeds
  // high, and there is nothing to move in front of or behind.
  if (moving.empty() || low > high) return kResultFailed;
  const int32_t count = static_cast<int32_t>(moving.size());
  for (int32_t i = 0; i < count; ++i) {
    GObj* m = moving[static_cast<size_t>(i)];
    RemoveFromLayerRing(m);
    // The moved objects get consecutive keys just outside the range of the others and keep their
    // order among themselves. With the others at 3 to 7 and two objects moving, the front gives 8
    // and 9 and the back gives 1 and 2.
    m->layerOrderKey = parameter ? low - count + i : high + 1 + i;
  }
  // Objects are put back only after all of them have been removed and given new keys, so no
  // insertion meets a moved object that still has its old key.
  for (GObj* m : moving) {
    AddToLayerRing(m);
    InvalidateObject(m);
  }
  MarkActiveDocumentModified();
  MarkCommandsDirty(kSelectionCategory);
  return kResultOk;
}

}  // namespace

std::u16string PercentEncodeSegment(const std::u16string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = QString::fromStdU16String(text).toStdString();
  std::u16string out;
  // The bytes are taken as unsigned because c >> 4 indexes kHex and a negative char would fall
  // outside it. A space becomes %20, and é, two bytes in UTF-8, becomes %C3%A9.
  for (unsigned char c : utf8) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char16_t>(c);
    } else {
      out += u'%';
      out += static_cast<char16_t>(kHex[c >> 4]);
      out += static_cast<char16_t>(kHex[c & 15]);
    }
  }
  return out;
}

std::u16string ReplaceEscapeA(const std::u16string& pattern, const std::u16string& value) {
  std::u16string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Replacement is a single pass: an inserted value is not searched again, so a ^A inside it
    // stays. A ^ at the end of the pattern, or before another character, is copied as it is.
    // "x^Ay" with "7" gives "x7y".
    if (pattern[i] == u'^' && i + 1 < pattern.size() && pattern[i + 1] == u'A') {
      out += value;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

ResultCode DeleteSelection() {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !sketch->selectionHead) return kResultFailed;
  if (CommandLinks().CustomToolStepping() && !CommandLinks().ConfirmDeleteWhileStepping()) return kResultFailed;
  // The undo label needs the common genus and the number of the selection, so the census is taken
  // while the objects are still selected.
  TakeSelectionCensus();
  GenusIndex common = Genus::kObject;
  int plural = 0;
  CensusGenus(&common, &plural);
  // Label names come in pairs per genus, singular then plural, starting from genus 1 at 0. Genus 3
  // gives 4 for one object and 5 for several.
  UndoLabel label{kUndoDelete, static_cast<uint16_t>(2 * ToU32(common) + (plural ? 1 : 0) - 2)};
  // The loop below reads selectionHead afresh each time, because detaching one tree can take other
  // selected objects with it. Everything detached is gathered into one chain from first to last,
  // which becomes a single undo entry.
  GObj* first = nullptr;
  GObj* last = nullptr;
  while (sketch->selectionHead) DetachGObjTree(sketch->selectionHead, &first, &last);
  if (!first) return kResultFailed;
  if (RecordObjectsUndo(label, first, 0) != kResultOk) {
    // Without an undo entry the deletion is taken back. The chain links only forwards, so it is
    // copied first and then reinserted from the end, the last object detached going back first.
    std::vector<GObj*> chain;
    for (GObj* o = first; o; o = o->chainLink) chain.push_back(o);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) ReinsertGObj(*it);
    RenderServices().FlushSketchViews(0);
    return kResultOutOfMemory;
  }
  RenderServices().FlushSketchViews(0);
  return kResultOk;
}

void EscapeKeyCommand() {
  // The activities are tested before the interaction state, and each activity branch returns. One
  // press therefore never both ends an activity and clears the selection.
  const uint32_t activities = MotionServices().ActivityWord();
  if (activities & kCaptionEditingActivity) {
    Sketch* front = ActiveSketch();
    // AbandonParameterTyping is tried first, and when it succeeds the caption state is not asked
    // for. The current sketch is looked at only if the front one has nothing to close.
    if (front && (CommandLinks().AbandonParameterTyping(front) ||
                  (CensusTextServices().CaptionEditState(front) & kCaptionBeingEdited))) {
      CommandLinks().CloseCaptionEditor(front, 0);
    } else if (Sketch* current = CurrentSketch();
               current && (CensusTextServices().CaptionEditState(current) & kCaptionBeingEdited)) {
      CommandLinks().CloseCaptionEditor(current, 1);
    }
    return;
  }
  if (activities & (kBalloonActivity | kInkActivity)) {
    // Both bits may be set at once, and then a single press closes the balloons and finishes the
    // ink stroke.
    if (activities & kBalloonActivity) CommandLinks().CloseInfoBalloons();
    if (activities & kInkActivity) {
      InteractionServices().CancelTrackingCallback(nullptr);
      CommandLinks().FinishInkStroke();
      MotionServices().ClearActivityBits(kInkActivity);
    }
    return;
  }
  // Cancelling a tracking callback sets the state to idle and does not return, so the same press
  // goes on to the steps below.
  InteractionState state = CurrentInteractionState();
  if (state == InteractionState::kTrackingHover || state == InteractionState::kTrackingPressed) {
    InteractionServices().CancelTrackingCallback(nullptr);
    StoreInteractionState(InteractionState::kIdle);
    state = InteractionState::kIdle;
  }
  if (state != InteractionState::kIdle && state != InteractionState::kTrackingHover &&
      state != InteractionState::kConstructionTracking)
    return;
  if (CommandLinks().SyncToolboxButton()) return;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  if (sketch->selectionHead) {
    // Redraws are requested before DeselectAll, while the selection links can still be followed.
    for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) InvalidateObject(o);
    DeselectAll();
  } else if (sketch->buttonsRunning) {
    MotionServices().ReleaseSoundButtons();
  } else if (sketch->motion.head) {
    MotionServices().StopMotions(0);
  } else {
    InteractionServices().EraseTracesCommand(0);
  }
  RenderServices().FlushSketchViews(0);
}

void PageKeyCommand(int type) {
  SketchDocument* document = ActiveDocument();
  const int32_t index = document ? FrontPageIndex(document) : -1;
  const int32_t count = document ? DocumentPageCount(document) : 0;
  // Without a document the index is -1 and the count 0, so this test covers that case as well as a
  // document without a front page.
  if (index < 0 || index >= count) {
    CommandLinks().Beep();
    return;
  }
  int32_t target = index;
  switch (type) {
    case 0:
      // Next and previous stop at the ends instead of wrapping. On the last of five pages the
      // index is 4 and min(5, 4) is 4 again, so target equals index and the key beeps. An unknown
      // type leaves target unchanged and beeps too.
      target = std::min(index + 1, count - 1);
      break;
    case 1:
      target = std::max(index - 1, 0);
      break;
    case 2:
      target = count - 1;
      break;
    case 3:
      target = 0;
      break;
    default:
      break;
  }
  if (target == index) {
    CommandLinks().Beep();
    return;
  }
  // Stays in force until GoToPage has returned.
  CurrentSketchScope front(ActiveSketch());
  GoToPage(target, 0);
}

// The code lives in a static that outlasts the scope, so CommandLayerScope clears it on
// destruction; otherwise a layer installed later would offer it again.
void ForgetLastCollectionCode() { LastCollectionCode().clear(); }

void RegisterOwnActions(ActionRegistrations* out) {
  const std::pair<int, CommandAction> actions[] = {
      {CommandActionIndex::kStraightObjects, StraightObjects},
      {CommandActionIndex::kQuit, Quit},
      {CommandActionIndex::kUndoRedo, UndoRedo},
      {CommandActionIndex::kTrace, Trace},
      {CommandActionIndex::kDelete, Delete},
      {CommandActionIndex::kSelectAll, SelectAll},
      {CommandActionIndex::kSelectRelatives, SelectRelatives},
      {CommandActionIndex::kLabels, Labels},
      {CommandActionIndex::kToolbox, Toolbox},
      {CommandActionIndex::kTextPalette, TextPalette},
      {CommandActionIndex::kOnlineLibrary, OnlineLibrary},
      {CommandActionIndex::kHide, Hide},
      {CommandActionIndex::kShowAllHidden, ShowAllHidden},
      {CommandActionIndex::kStyle, Style},
      {CommandActionIndex::kLabel, Label},
      {CommandActionIndex::kOrder, Order},
      {CommandActionIndex::kTextStyle, TextStyleCommand},
  };
  // The registrars belong to the caller's list, and each action stays registered while its entry
  // is there. A new command of this layer needs a row in the table above.
  for (const auto& [index, action] : actions) out->push_back(std::make_unique<CommandActionRegistrar>(index, action));
}
