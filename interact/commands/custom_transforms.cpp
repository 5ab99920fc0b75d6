/*
 * Keeps a page's custom transformations, each a named pair of points in which the image depends on
 * the pre-image, and applies them to the selection. Entries sit in a linked list whose head is
 * stored in the Sketch, and CheckTransformRelation tests a pair before it is defined, applied or
 * read from a record. Applying either copies the chain of construction steps between the two
 * points or makes a locus from the target. Listeners on both points remove an entry when one of
 * them is destroyed. Defining and editing store handles and names for undo, from which entries are
 * built anew.
 */
#include "interact/commands/custom_transforms.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/listener_list.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/locus_commands.h"
#include "interact/menus/menu_item_services.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/loci/loci.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

// The list head is kept as raw bytes in the sketch and moved with memcpy, so the field must be
// large enough for a pointer.
static_assert(sizeof(CustomTransform*) <= sizeof(Sketch::customTransforms));

namespace {

// Alerts.
constexpr ResultCode kAlertDefinitionPart = 430;
constexpr ResultCode kAlertDefinitionParts = 431;
constexpr ResultCode kAlertNoLongerRelate = 432;
constexpr ResultCode kAlertNoLongerExist = 433;
constexpr ResultCode kAlertNeverDefinedDefine = 434;
constexpr ResultCode kAlertNeverDefinedApply = 435;
constexpr ResultCode kAlertCollapsesDefine = 436;
constexpr ResultCode kAlertCollapsesApply = 437;
constexpr ResultCode kAlertNameUsed = 438;

// String group 9: the title and text of the duplicate question; group 3: the proposed names.
constexpr int kAlertTitleGroup = 9;
constexpr int kDuplicateTitle = 205;
constexpr int kDuplicateText = 206;
constexpr int kNameGroup = 3;
constexpr int kLabelledName = 63;   // "^A -> ^B ^C"
constexpr int kNumberedName = 64;   // "^B ^A"
constexpr int kTransformWord = 65;  // "Transform"
constexpr int kColourWord = 66;     // "Color Transform"

constexpr int kCustomTransformCategory = 16;
// The grid the relation check moves the pre-image over: 21 x 21 samples of the view.
constexpr int kGridSteps = 20;
constexpr double kNudge = 0.5;
constexpr double kMoveTolerance = 0.1;
// Record 9009: three words before the name's length, which comes before the name, and three bytes after it.
constexpr uint32_t kRecordFixedBytes = 19;
constexpr uint32_t kRecordMinimum = 20;
constexpr ResultCode kRecordDamaged = 3;
// A write result of this value or above ends the writing; after a lower one the next entry still
// follows.
constexpr ResultCode kStopWriting = 20;

// --- the list ---

CustomTransform* Head(const Sketch* sketch) {
  CustomTransform* head = nullptr;
  std::memcpy(&head, sketch->customTransforms, sizeof head);
  return head;
}
void SetHead(Sketch* sketch, CustomTransform* head) { std::memcpy(sketch->customTransforms, &head, sizeof head); }

CustomTransform* EntryAt(const Sketch* sketch, int index) {
  CustomTransform* e = sketch ? Head(sketch) : nullptr;
  for (int i = 0; e && i < index; ++i) e = e->next;
  return index >= 0 ? e : nullptr;
}

std::u16string NameOf(const CustomTransform* entry) { return std::u16string(entry->name); }

void SetName(CustomTransform* entry, const std::u16string& name) {
  // One unit is held back for the terminator, so longer names are cut to kCustomTransformNameUnits
  // - 1 units.
  const size_t n = std::min(name.size(), size_t{kCustomTransformNameUnits - 1});
  std::memcpy(entry->name, name.data(), n * sizeof(char16_t));
  entry->name[n] = 0;
}

bool NameInUse(const Sketch* sketch, const std::u16string& name) {
  for (CustomTransform* e = Head(sketch); e; e = e->next)
    if (NameOf(e) == name) return true;
  return false;
}

bool IsBlank(const std::u16string& name) {
  // An empty name is blank too, since all_of holds for an empty range; other white space, such as
  // a tab, does not count as blank.
  return std::all_of(name.begin(), name.end(), [](char16_t c) { return c == u' '; });
}

void MarkListChanged(const Sketch* sketch) {
  if (sketch == ActiveSketch()) InteractionServices().MarkCommandsDirty(kCustomTransformCategory);
}

void MarkModified(Sketch* sketch) {
  if (sketch->document) SetDocumentModified(sketch->document, 1);
}

// The owner hook on each defining point: destroying the point removes the transformation.
void OwnerHook(void* sender, void* userData, int event) {
  if (sender && event == kObjectDestroyedEvent) FreeCustomTransform(static_cast<CustomTransform*>(userData), true);
}

bool InSketch(const GObj* object) { return object && object->next != kGObjUnlinked; }

std::u16string GroupText(int group, int index) {
  char16_t buffer[512];
  const int n = LoadGroupString(group, index, buffer, 512);
  return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

std::u16string Replace(std::u16string text, const char16_t* key, const std::u16string& value) {
  const std::u16string k(key);
  // The search goes on after the inserted text, so a value that contains the key is not expanded
  // again and the loop ends.
  for (size_t at = text.find(k); at != std::u16string::npos; at = text.find(k, at + value.size()))
    text.replace(at, k.size(), value);
  return text;
}

std::u16string LabelOfPoint(GObj* point) {
  int length = 0;
  const char16_t* text = GetLabelText(point, 2, &length);
  return text ? std::u16string(text, static_cast<size_t>(length)) : std::u16string();
}

// The name Define proposes: "A -> A' Transform" when both points show their labels and that name is free,
// else "Transform 1", "Transform 2", ... (the first free one).
std::u16string ProposedName(const Sketch* sketch, GObj* preImage, GObj* image, int colour) {
  const std::u16string word = GroupText(kNameGroup, colour ? kColourWord : kTransformWord);
  if (IsLabelShown(preImage) && IsLabelShown(image)) {
    std::u16string name = GroupText(kNameGroup, kLabelledName);
    name = Replace(name, u"^A", LabelOfPoint(preImage));
    name = Replace(name, u"^B", LabelOfPoint(image));
    name = Replace(name, u"^C", word);
    if (!NameInUse(sketch, name)) return name;
  }
  for (int i = 1;; ++i) {
    std::u16string name = GroupText(kNameGroup, kNumberedName);
    name = Replace(name, u"^A", std::u16string(QString::number(i).toStdU16String()));
    name = Replace(name, u"^B", word);
    if (!NameInUse(sketch, name)) return name;
  }
}

// --- the relation check's sampling ---

struct PointState {
  // Position and flag are saved and put back together, since the sampling overwrites both.
  PointD position;
  int32_t defined;
};

PointState StateOf(GObj* point) { return {PointGeometryOf(point).position, point->defined}; }

void PlaceAndRecompute(GObj* preImage, GObj* chain, const PointState& state) {
  PointGeometryOf(preImage).position = state.position;
  preImage->defined = state.defined;
  // The pre-image was just set by hand, so recomputing starts at the link after the head of the
  // chain and follows the links towards the image.
  for (GObj* o = chain ? chain->chainLink : nullptr; o; o = o->chainLink) RecomputeGObj(o, nullptr, 0);
}

// 0 the image moved, 1 it was never defined, 2 it stayed at one point.
int SampleImage(Sketch* sketch, GObj* preImage, GObj* image, GObj* chain) {
  // The sampling moves the real pre-image, so its state is kept here and put back, with the chain
  // recomputed once more, before the function returns.
  const PointState saved = StateOf(preImage);
  const Rect16 w = sketch->windowRect;
  const double width = w.right - w.left, height = w.bottom - w.top;
  ++sketch->recomputeDepth;
  // outcome stays 1 until a sample leaves the image defined, then becomes 2 with that position in
  // first; it no longer matters once a later sample differs from first.
  int outcome = 1;
  PointD first{};
  auto sample = [&](double x, double y) {
    PlaceAndRecompute(preImage, chain, {{x, y}, 1});
    if (!image->defined) return false;
    const PointD at = PointGeometryOf(image).position;
    if (outcome == 1) {
      outcome = 2;
      first = at;
      return false;
    }
    return std::fabs(at.x - first.x) > kMoveTolerance || std::fabs(at.y - first.y) > kMoveTolerance;
  };
  bool moved = false;
  // The bounds are inclusive, so both edges of the view are sampled: a width of 400 gives the x
  // offsets 0, 20 and so on up to 400, 21 values.
  for (int i = 0; i <= kGridSteps && !moved; ++i) {
    const double x = w.left + width * i / kGridSteps;
    for (int j = 0; j <= kGridSteps && !moved; ++j) {
      const double y = w.top + height * j / kGridSteps;
      const bool wasFirst = outcome == 1;
      moved = sample(x, y);
      // wasFirst is read before the sample because the sample changes outcome. The extra sample
      // half a unit away gives a close comparison even when no other grid point leaves the image
      // defined.
      if (!moved && wasFirst && outcome == 2) moved = sample(x + kNudge, y + kNudge);
    }
  }
  PlaceAndRecompute(preImage, chain, saved);
  --sketch->recomputeDepth;
  return moved ? 0 : outcome;
}

}  // namespace

CustomTransform* CustomTransformsOf(const Sketch* sketch) { return sketch ? Head(sketch) : nullptr; }

int CustomTransformCount(const Sketch* sketch) {
  int n = 0;
  for (CustomTransform* e = CustomTransformsOf(sketch); e; e = e->next) ++n;
  return n;
}

std::u16string CustomTransformName(const Sketch* sketch, int index) {
  const CustomTransform* e = EntryAt(sketch, index);
  return e ? NameOf(e) : std::u16string();
}

// Decides whether the image depends on the pre-image and, except when reading, whether it responds
// when the pre-image moves. A caller that passes swapped accepts the points in either order and
// may find image and preImage exchanged; with null the order is fixed. The chain is held together
// by link fields in the objects themselves, so a later search can overwrite it. Alerts for missing
// objects or a lost relation appear in apply mode alone; the other modes just get false.
bool CheckTransformRelation(int* swapped, GObj** image, GObj** preImage, int mode, GObj** chain) {
  if (swapped) *swapped = 0;
  if (chain) *chain = nullptr;
  Sketch* sketch = CurrentSketch();
  if (!sketch || !*image || !*preImage || (*image)->classIndex != (*preImage)->classIndex) return false;
  if (!InSketch(*image) || !InSketch(*preImage)) {
    if (mode == kRelationApply) ShowAlert(kAlertNoLongerExist, 0);
    return false;
  }
  GObj* found = nullptr;
  if (!IsUpstreamOf(nullptr, *preImage, *image, 0, &found)) {
    if (!swapped || !IsUpstreamOf(nullptr, *image, *preImage, 0, &found)) {
      if (mode == kRelationApply) ShowAlert(kAlertNoLongerRelate, 0);
      return false;
    }
    std::swap(*image, *preImage);
    *swapped = 1;
  }
  if ((*preImage)->classIndex != ObjClass::kPoint) return false;
  // Reading skips the sampling, so loading a record neither moves objects nor asks a question.
  if (mode != kRelationRead) {
    const int outcome = SampleImage(sketch, *preImage, *image, found);
    // The sampling used the chain links: collect the chain again for the caller.
    IsUpstreamOf(nullptr, *preImage, *image, 0, &found);
    if (outcome != 0) {
      const bool define = mode == kRelationDefine;
      const ResultCode code = outcome == 1 ? (define ? kAlertNeverDefinedDefine : kAlertNeverDefinedApply)
                                           : (define ? kAlertCollapsesDefine : kAlertCollapsesApply);
      // Yes accepts the pair in spite of the outcome; No ends the check as a failure.
      if (!AskAlert(code, 0, 0)) return false;
    }
  }
  if (chain) *chain = found;
  return true;
}

// The points and the sketch of the entry must be set before this call. New entries go to the end,
// so the indexes of the existing ones do not change. From here on the list owns the entry.
void AddCustomTransform(CustomTransform* entry) {
  Sketch* sketch = entry->sketch;
  entry->next = nullptr;
  CustomTransform* head = Head(sketch);
  if (!head) {
    SetHead(sketch, entry);
  } else {
    while (head->next) head = head->next;
    head->next = entry;
  }
  AddListener(&entry->preImage->listeners, OwnerHook, entry);
  AddListener(&entry->image->listeners, OwnerHook, entry);
  InteractionServices().MarkCommandsDirty(kCustomTransformCategory);
}

// With unlink false the list may still point at the freed entry; EditCustomTransformsCommand uses
// that because it relinks the remaining entries itself.
void FreeCustomTransform(CustomTransform* entry, bool unlink) {
  if (!entry) return;
  Sketch* sketch = entry->sketch;
  if (unlink) {
    CustomTransform* head = Head(sketch);
    if (head == entry) {
      SetHead(sketch, entry->next);
    } else {
      for (CustomTransform* e = head; e; e = e->next) {
        if (e->next == entry) {
          e->next = entry->next;
          break;
        }
      }
    }
    MarkListChanged(sketch);
  }
  // Both listeners carry the entry as user data and have to go before its memory does; otherwise a
  // later event of a surviving point would reach a freed entry.
  RemoveListener(&entry->preImage->listeners, OwnerHook, entry);
  RemoveListener(&entry->image->listeners, OwnerHook, entry);
  std::free(entry);
}

namespace {

std::vector<GObj*> SelectedNewestFirst(const Sketch* sketch) {
  std::vector<GObj*> objects;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) objects.push_back(o);
  return objects;
}

// A new entry for the points under the name, appended to the page's list; null when memory is short.
CustomTransform* AddNewEntry(Sketch* sketch, GObj* preImage, GObj* image, const std::u16string& name) {
  auto* entry = static_cast<CustomTransform*>(std::calloc(1, sizeof(CustomTransform)));
  if (!entry) return nullptr;
  entry->preImage = preImage;
  entry->image = image;
  entry->sketch = sketch;
  SetName(entry, name);
  AddCustomTransform(entry);
  return entry;
}

CustomTransform* FindSamePoints(const Sketch* sketch, const GObj* preImage, const GObj* image) {
  for (CustomTransform* e = Head(sketch); e; e = e->next)
    if (e->preImage == preImage && e->image == image) return e;
  return nullptr;
}

// A definition in the undo log: its points and its name. Undoing it removes the page's last entry of those
// points (the one of that name when there is one), redoing it appends the entry again.
struct DefinitionRecord {
  // Handles are looked up again at undo or redo, and the exchange does nothing when either of them
  // gives no object.
  GObjHandle preImage;
  GObjHandle image;
  char16_t name[kCustomTransformNameUnits];
};

void ExchangeDefinition(void* data, int undo) {
  DefinitionRecord record{};
  std::memcpy(&record, data, sizeof record);
  Sketch* sketch = CurrentSketch();
  GObj* preImage = GObjOfHandle(record.preImage);
  GObj* image = GObjOfHandle(record.image);
  if (!sketch || !preImage || !image) return;
  record.name[kCustomTransformNameUnits - 1] = 0;
  const std::u16string name(record.name);
  if (!undo) {
    AddNewEntry(sketch, preImage, image, name);
    return;
  }
  // The search runs to the end of the list, so among several entries of the pair the latest one
  // goes. last serves when the entry has been renamed since and no name matches.
  CustomTransform* last = nullptr;
  CustomTransform* named = nullptr;
  for (CustomTransform* e = Head(sketch); e; e = e->next) {
    if (e->preImage != preImage || e->image != image) continue;
    last = e;
    if (NameOf(e) == name) named = e;
  }
  if (CustomTransform* found = named ? named : last) FreeCustomTransform(found, true);
}

}  // namespace

// Parameter 1 finds the pre-image below one selected coloured object; 0 and 2 take two selected
// objects, which the relation check may exchange. A non-zero parameter proposes the colour name.
// Entry, undo step and modified mark come after the last question, so cancelling adds no entry.
ResultCode DefineCustomTransformCommand(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || parameter > 2) return kResultFailed;
  GObj* image = nullptr;
  GObj* preImage = nullptr;
  const std::vector<GObj*> selected = SelectedNewestFirst(sketch);
  if (parameter == 1) {
    if (selected.size() != 1 || selected[0]->constraintIndex != Method::kParametricColour) return kResultFailed;
    // The loop below passes through stacked colourings by their first parents: for a point
    // coloured twice it goes down two steps. What it ends on must have been made by kFree, or the
    // command fails.
    GObj* base = selected[0];
    while (base && base->constraintIndex == Method::kParametricColour) base = ParentObjectAt(base, 0);
    if (!base || base->constraintIndex != Method::kFree) return kResultFailed;
    image = selected[0];
    preImage = base;
  } else {
    // The pending relation search of the menu item decides whether the command goes on.
    StartLocusSearch(0, kNoSlot);
    if (!LocusSearchFoundTransform() || selected.size() != 2) return kResultFailed;
    image = selected[0];
    preImage = selected[1];
  }
  int swapped = 0;
  if (!CheckTransformRelation(&swapped, &image, &preImage, kRelationDefine, nullptr)) return kResultCancelled;
  if (const CustomTransform* same = FindSamePoints(sketch, preImage, image)) {
    const std::u16string text = Replace(GroupText(kAlertTitleGroup, kDuplicateText), u"^A", NameOf(same));
    if (!Host().AskMessageWithAlertCaption(kDuplicateTitle, text, HostServices::kButtonsYesNo)) return kResultCancelled;
  }
  std::u16string name = ProposedName(sketch, preImage, image, parameter != 0);
  for (;;) {
    if (!Host().AskCustomTransformName(&name)) return kResultCancelled;
    if (IsBlank(name)) continue;
    // The name is cut to its stored length before the comparison, so two long names that differ
    // only beyond the cut count as the same.
    name.resize(std::min(name.size(), size_t{kCustomTransformNameUnits - 1}));
    if (!NameInUse(sketch, name)) break;
    ShowAlert(kAlertNameUsed, 0);
  }
  // The name was asked in a modal window, which may have left another sketch current.
  CurrentSketchScope current(sketch);
  if (!AddNewEntry(sketch, preImage, image, name)) return kResultOutOfMemory;
  // One undo step, "Change", takes the definition back.
  DefinitionRecord record{preImage->handle, image->handle, {}};
  std::copy_n(name.c_str(), std::min(name.size(), size_t{kCustomTransformNameUnits - 1}), record.name);
  PushNamedUndoBlock({kUndoChange, kUndoNoGenus}, sizeof record, &record, ExchangeDefinition, 0);
  MarkModified(sketch);
  return kResultOk;
}

namespace {

// One object to make by applying a transformation: a copy of chain step `step` (previous: the item that made
// the copy of the step before, or -1 for the target itself), or the custom-transformation image of the
// target (step null).
struct ApplyItem {
  GObj* target;
  GObj* step;
  // An index into the plan's items and made, lower than the item's own because the steps of a
  // target are queued in chain order.
  int previous;
};
struct ApplyPlan {
  std::vector<ApplyItem> items;
  std::vector<GObj*> made;  // by item
  GObj* preImage;
  GObj* image;
};

// Creation callback: an item without a step becomes a locus of the target under the pair.
// Otherwise the step's construction is repeated with its first parent replaced and its other
// parents shared with the original. Items have to be made in index order, because a later step
// takes the copy stored in made by the step before it.
GObj* MakeApplied(int index, void* context, uint16_t* status) {
  auto* plan = static_cast<ApplyPlan*>(context);
  const ApplyItem& item = plan->items[static_cast<size_t>(index)];
  GObj* made = nullptr;
  if (!item.step) {
    made = CreateLocus(item.target, 1, plan->image, plan->preImage, status);
  } else {
    GObj* first = item.previous < 0 ? item.target : plan->made[static_cast<size_t>(item.previous)];
    if (!first) return nullptr;
    uint32_t count = 0;
    const uint32_t* elements = ListElements(item.step->parents, &count);
    ListOffset parents = 0, data = 0;
    bool listed = count > 0 && ListHeapAppend(&parents, first->handle);
    for (uint32_t i = 1; listed && i < count; ++i) listed = ListHeapAppend(&parents, elements[i]);
    if (listed && item.step->data && !ListHeapCopyList(item.step->data, &data)) listed = false;
    if (!listed) {
      ListHeapFree(&parents);
      ListHeapFree(&data);
      return nullptr;
    }
    made = NewGObj(kShown, item.step->constraintIndex, parents, nullptr, data, 1, 0, status);
  }
  plan->made[static_cast<size_t>(index)] = made;
  return made;
}

// Copying replaces parent 0 alone, so each link has to be a transformation whose first parent is
// the link before it. A parametric colour in the chain rules copying out, and so does a chain
// without steps; such pairs are applied as a locus instead.
bool IsChainCopyable(GObj* chain) {
  int steps = 0;
  for (GObj *previous = chain, *o = chain->chainLink; o; previous = o, o = o->chainLink, ++steps) {
    const ConstraintRecord* method = FindConstraint(o->constraintIndex);
    if (!method || method->TransformKind == kNotATransform || o->constraintIndex == Method::kParametricColour ||
        ParentObjectAt(o, 0) != previous)
      return false;
  }
  return steps >= 1;
}

}  // namespace

void ApplyCustomTransformByIndex(int index) {
  Sketch* sketch = CurrentSketch();
  CustomTransform* entry = EntryAt(sketch, index);
  if (!entry) return;
  GObj* image = entry->image;
  GObj* preImage = entry->preImage;
  GObj* chain = nullptr;
  if (!CheckTransformRelation(nullptr, &image, &preImage, kRelationApply, &chain)) return;
  // A fresh tag marks the members of the chain without a pass to clear the marks of earlier walks,
  // which hold older numbers.
  const uint32_t tag = ++sketch->generationCounter;
  for (GObj* o = chain; o; o = o->chainLink) o->visitMark = tag;
  const bool copyChain = IsChainCopyable(chain);
  ApplyPlan plan{{}, {}, preImage, image};
  int definitionParts = 0;
  for (GObj* target : SelectedNewestFirst(sketch)) {
    const bool point = target->classIndex == ObjClass::kPoint;
    if (!point && target->classIndex != ObjClass::kPicture && PathKindOfGenus(target->genus) == PathKind::kNone)
      continue;
    // Members of the definition that are not points are left out and counted for the alert; points
    // of the chain may still be targets.
    if (target->visitMark == tag && !point) {
      ++definitionParts;
      continue;
    }
    const bool copyable = GenusIsA(target->genus, Genus::kPointLike) ||
                          GenusIsA(target->genus, Genus::kGeometricPath) || GenusIsA(target->genus, Genus::kPicture);
    if (copyChain && copyable) {
      // With steps s1, s2 and targets t, u the items are (t, s1, -1), (t, s2, 0), (u, s1, -1), (u,
      // s2, 2), so each target gets its own run of copies.
      int previous = -1;
      for (GObj* step = chain->chainLink; step; step = step->chainLink) {
        plan.items.push_back({target, step, previous});
        previous = static_cast<int>(plan.items.size()) - 1;
      }
    } else {
      plan.items.push_back({target, nullptr, -1});
    }
  }
  if (plan.items.empty()) {
    // The alert appears when nothing is left to make; if there are other targets, the definition
    // parts are passed over silently.
    if (definitionParts) ShowAlert(definitionParts == 1 ? kAlertDefinitionPart : kAlertDefinitionParts, 0);
    return;
  }
  plan.made.assign(plan.items.size(), nullptr);
  if (!CreateGObjBatch(1, 0, static_cast<uint16_t>(plan.items.size()), MakeApplied, RollbackCreatedObject, &plan,
                       kUndoGenusFromSelection))
    return;
  for (GObj* made : plan.made)
    if (made && made->classIndex == ObjClass::kPoint) RelabelShownPoint(made);
}

namespace {

void SetPointsHot(CustomTransform* entry, bool hot) {
  for (GObj* point : {entry->preImage, entry->image}) {
    if (hot) {
      point->hotFlags |= kHotFlagHot;
    } else {
      point->hotFlags &= static_cast<uint8_t>(~kHotFlagHot);
    }
    InvalidateObject(point);
  }
}

void Highlight(CustomTransformEdit* edit, CustomTransform* entry) {
  // The old entry is switched off first: if both entries share a point, the reverse order would
  // leave that point unlit.
  if (edit->shown) SetPointsHot(edit->shown, false);
  if (entry) SetPointsHot(entry, true);
  edit->shown = entry;
}

bool ValidName(const std::u16string& name) { return !IsBlank(name); }

// The page's whole list on the other side of an edit, in the undo log: a count before, a count after, then
// the definitions before and after. Undo and redo put the list of their side in place of the page's.
void ExchangeList(void* data, int undo) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  uint32_t counts[2] = {};
  std::memcpy(counts, data, sizeof counts);
  const auto* records = static_cast<const uint8_t*>(data) + sizeof counts;
  // Undo reads from the first record; redo skips the records of the list before, so with counts 3
  // and 2 it starts at the fourth.
  if (!undo) records += size_t{counts[0]} * sizeof(DefinitionRecord);
  while (CustomTransform* head = Head(sketch)) FreeCustomTransform(head, true);
  for (uint32_t i = 0; i < counts[undo ? 0 : 1]; ++i) {
    DefinitionRecord record{};
    std::memcpy(&record, records + size_t{i} * sizeof record, sizeof record);
    record.name[kCustomTransformNameUnits - 1] = 0;
    GObj* preImage = GObjOfHandle(record.preImage);
    GObj* image = GObjOfHandle(record.image);
    if (preImage && image) AddNewEntry(sketch, preImage, image, std::u16string(record.name));
  }
  InteractionServices().MarkCommandsDirty(kCustomTransformCategory);
}

// The names come separately because the new ones are not yet in the entries when the command
// builds its block. Both vectors must have the same length.
void AppendDefinitions(const std::vector<CustomTransform*>& entries, const std::vector<std::u16string>& names,
                       std::vector<uint8_t>* block) {
  for (size_t i = 0; i < entries.size(); ++i) {
    DefinitionRecord record{entries[i]->preImage->handle, entries[i]->image->handle, {}};
    std::copy_n(names[i].c_str(), std::min(names[i].size(), size_t{kCustomTransformNameUnits - 1}), record.name);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    block->insert(block->end(), bytes, bytes + sizeof record);
  }
}

}  // namespace

ResultCode EditCustomTransformsCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !Head(sketch)) return kResultFailed;
  std::vector<CustomTransform*> entries;
  std::vector<std::u16string> names;
  for (CustomTransform* e = Head(sketch); e; e = e->next) {
    entries.push_back(e);
    names.push_back(NameOf(e));
  }
  const std::vector<CustomTransform*> before = entries;
  const std::vector<std::u16string> oldNames = names;
  CustomTransformEdit edit{entries, names, static_cast<int>(entries.size()), Highlight, ValidName, nullptr};
  const bool ok = Host().RunDialogByKind(nullptr, nullptr, kEditCustomTransformsDialogKind, &edit, 0);
  // Done before the result is looked at, so cancelling also takes the highlight off, and before
  // entries are freed, since edit.shown may point at one of them.
  Highlight(&edit, nullptr);
  if (!ok) return kResultCancelled;
  // The count is held between 0 and the number of entries, so the resizes below can shorten the
  // vectors but not add null entries.
  const size_t kept = static_cast<size_t>(std::clamp(edit.count, 0, static_cast<int>(entries.size())));
  entries.resize(kept);
  names.resize(kept);
  for (size_t i = 0; i < kept; ++i)
    if (IsBlank(names[i])) names[i] = NameOf(entries[i]);
  if (entries == before && names == oldNames) return kResultOk;
  // One undo step, "Change", gives the list back as it was: the names and the transformations removed.
  const uint32_t counts[2] = {static_cast<uint32_t>(before.size()), static_cast<uint32_t>(kept)};
  std::vector<uint8_t> block(reinterpret_cast<const uint8_t*>(counts), reinterpret_cast<const uint8_t*>(counts + 2));
  // Both sides are recorded at this point because the steps below free the removed entries and
  // overwrite the names.
  AppendDefinitions(before, oldNames, &block);
  AppendDefinitions(entries, names, &block);
  for (CustomTransform* e : before) {
    if (std::find(entries.begin(), entries.end(), e) == entries.end()) FreeCustomTransform(e, false);
  }
  CustomTransform* head = nullptr;
  // Walking backwards lets an entry point at the one placed just before it; the list then follows
  // the order of entries, and with nothing kept head stays null.
  for (size_t i = kept; i-- > 0;) {
    SetName(entries[i], names[i]);
    entries[i]->next = head;
    head = entries[i];
  }
  SetHead(sketch, head);
  // The dialog was modal, which may have left another sketch current.
  CurrentSketchScope current(sketch);
  PushNamedUndoBlock({kUndoChange, kUndoNoGenus}, static_cast<uint32_t>(block.size()), block.data(), ExchangeList, 0);
  InteractionServices().MarkCommandsDirty(kCustomTransformCategory);
  MarkModified(sketch);
  return kResultOk;
}

// Entries whose points are out of the sketch or are given the number 0 are passed over without an
// error. The result is the highest code that a write returned, or kResultOk when nothing was
// written.
ResultCode WriteCustomTransforms(const Sketch* sketch, CustomTransformNumberOp number, const void* numberContext,
                                 CustomTransformWriteOp write, void* writeContext) {
  ResultCode worst = kResultOk;
  for (CustomTransform* e = CustomTransformsOf(sketch); e; e = e->next) {
    if (!InSketch(e->preImage) || !InSketch(e->image)) continue;
    const uint32_t pre = number(e->preImage, numberContext);
    const uint32_t post = number(e->image, numberContext);
    if (!pre || !post) continue;
    const QByteArray utf8 = QString::fromStdU16String(NameOf(e)).toUtf8();
    const auto n = static_cast<uint32_t>(utf8.size());
    std::vector<uint8_t> payload(n + kRecordFixedBytes, 0);
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) payload[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    // For the name "Ab" n is 2 and the payload has 21 bytes: words at 0, 4, 8 and 12, the name at
    // 16 and three zero bytes from 18.
    put(0, pre);
    put(4, post);
    put(8, 0);
    put(12, n);
    std::memcpy(payload.data() + 16, utf8.constData(), n);
    const ResultCode code = write(payload.data(), static_cast<uint32_t>(payload.size()), writeContext);
    worst = std::max(worst, code);
    if (code >= kStopWriting) break;
  }
  return worst;
}

// Rebuilds one entry from a record. The stored numbers index objects, with 0 standing for no
// object, so objects has to follow the numbering used for writing. A record that is too short is
// reported as damaged, while a bad name length, number or relation drops the entry and still
// returns kResultOk.
ResultCode ReadCustomTransformRecord(uint32_t length, const uint8_t* payload, std::span<GObj* const> objects) {
  if (length < kRecordMinimum) return kRecordDamaged;
  Sketch* sketch = CurrentSketch();
  if (!sketch || objects.empty()) return kResultOk;
  auto get = [&](uint32_t at) {
    return uint32_t{payload[at]} | uint32_t{payload[at + 1]} << 8 | uint32_t{payload[at + 2]} << 16 |
           uint32_t{payload[at + 3]} << 24;
  };
  const uint32_t pre = get(0), post = get(4), n = get(12);
  // Checked against the length first: n + 19 would wrap for n near 2^32.
  if (n > length - kRecordFixedBytes) return kResultOk;
  if (pre == 0 || post == 0 || pre >= objects.size() || post >= objects.size()) return kResultOk;
  GObj* preImage = objects[pre];
  GObj* image = objects[post];
  if (!preImage || !image) return kResultOk;
  std::u16string name =
      QString::fromUtf8(reinterpret_cast<const char*>(payload + 16), static_cast<qsizetype>(n)).toStdU16String();
  name.resize(std::min(name.size(), size_t{kCustomTransformNameUnits - 1}));
  // Null for swapped keeps the stored direction: a record whose image does not depend on its
  // pre-image is dropped, not turned round.
  if (!CheckTransformRelation(nullptr, &image, &preImage, kRelationRead, nullptr)) return kResultOk;
  if (name.empty()) name = ProposedName(sketch, preImage, image, 0);
  if (!AddNewEntry(sketch, preImage, image, name)) return kResultOutOfMemory;
  return kResultOk;
}

struct CustomTransformsScope::Saved {
  CommandActionRegistrar define{CommandActionIndex::kDefineCustomTransform, DefineCustomTransformCommand};
  CommandActionRegistrar edit{CommandActionIndex::kEditCustomTransforms, EditCustomTransformsCommand};
  MenuItemServiceOpsInstaller menu{MenuOps()};
  InteractionServiceOpsInstaller task{TaskOps()};

  static MenuItemServiceOps MenuOps() {
    // Starts from the installed table, so the functions not set here stay as they are.
    MenuItemServiceOps ops = InstalledMenuItemServiceOps();
    ops.CustomTransformCount = CustomTransformCount;
    ops.CustomTransformName = CustomTransformName;
    ops.ApplyCustomTransform = ApplyCustomTransformByIndex;
    return ops;
  }
  static InteractionServiceOps TaskOps() {
    InteractionServiceOps ops = InstalledInteractionServiceOps();
    ops.CancelCustomTransformTask = DropLocusSearch;
    return ops;
  }
};

CustomTransformsScope::CustomTransformsScope() : saved_(std::make_unique<Saved>()) {}
// Defaulted here, where Saved is a complete type, because unique_ptr needs that to destroy it.
CustomTransformsScope::~CustomTransformsScope() = default;
