/*
 * Turns a method index, a parent list and a data list into an object, or finds an existing object
 * that the same construction would give. NewGObj works out the style and passes a blueprint to
 * CreateGObjFromSpec, which looks for a duplicate, allocates the object, joins it to its parents
 * and lets its class initialise it. CreateGObjBatch repeats a creation callback and can record the
 * results as one undo step. Lists and context are handed over with the call, so failure and reuse
 * dispose of them here. Undo chains borrow the objects' chainLink field.
 */
#include "model/object_factory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"
#include "foundation/object_handles.h"
#include "model/class_table.h"
#include "model/genus_table.h"
#include "model/next_random.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

// The answer for a class without a DefaultStyleSlot operation; slots are compared with
// kColourSlotCount before they index the colour table.
constexpr uint32_t kNoStyleSlot = 15;
constexpr double kTwoPi = 6.2831853071796;

constexpr UndoLogOps kUndoLog = {NewUndoEntry, WriteUndoObjectList, CommitUndoEntry};
constinit OperationRecord<UndoLogOps> gUndoLog{kUndoLog};
const OperationRecordListing kUndoLogListed{gUndoLog};
// Every service is tested where it is called: a missing one finds nothing.
constinit OperationRecord<FactoryServices> gServices{FactoryServices{}};
const OperationRecordListing kServicesListed{gServices};

const FactoryServices& Services() { return gServices.Active(); }

// The status is kept beside the object because it decides both the undo chain the object joins and
// what a rollback does to it.
struct BatchEntry {
  GObj* object;
  uint16_t status;
};

GObj* ParentAt(ListOffset parents, uint32_t slot) { return GObjOfHandle(ListElementAt(parents, slot)); }

uint32_t ParentCount(ListOffset parents) {
  uint32_t count = 0;
  ListCount(parents, &count);
  return count;
}

// A class without the operation has no capabilities, so nothing is inherited from its objects.
uint32_t StyleCapsOf(const GObj* object) {
  StyleCapsOp caps = GObjClassOf(object->classIndex).StyleCaps;
  return caps ? caps(object) : 0;
}

// Takes null while the object does not exist yet; NewGObj asks again with the finished object,
// since the class may answer differently for it.
uint32_t StyleSlotOf(uint32_t classIndex, const GObj* objectOrNull) {
  StyleSlotOp slot = GObjClassOf(classIndex).DefaultStyleSlot;
  return slot ? slot(objectOrNull) : kNoStyleSlot;
}

// The preferences a new object takes its colours and text style from.
const DocumentPreferences& CurrentPreferences() {
  const Sketch* sketch = CurrentSketch();
  return sketch ? sketch->preferences : LivePreferences().documentPreferences;
}

uint32_t SketchColourSlot(uint32_t slot) {
  return slot < static_cast<uint32_t>(kColourSlotCount) ? CurrentPreferences().colourSlots[slot] : 0;
}

// The class a method's objects get; kGObjClassCount when it cannot be told (no first parent for an image).
uint32_t ResultClassOf(const ConstraintRecord& record, const GObj* firstParent) {
  if (record.ResultClass != kResultClassOfImage) return record.ResultClass;
  return firstParent ? GObjClassOf(firstParent->classIndex).ImageClass : kGObjClassCount;
}

// Whether a genus placeholder is resolved from the first parent.
bool GenusNeedsFirstParent(ConstraintIndex constraint, GenusIndex g) {
  return g == Genus::kOfImage || g == Genus::kOfLocus ||
         (g == Genus::kGivenByCreator && MethodHasTrait(constraint, kMethodGenusOfFirstParent));
}

// Calling InitData without an object hands the context back to its class. An index outside the
// class table, as after a failed class lookup, does nothing.
void ReleaseContext(uint32_t classIndex, void* context) {
  if (!context || classIndex >= static_cast<uint32_t>(kGObjClassCount)) return;
  if (InitDataOp init = GObjClassOf(classIndex).InitData) init(nullptr, context);
}

void FreeGivenLists(ListOffset parents, ListOffset data, LabelTextRecord* labelText) {
  ListHeapFree(&parents);
  ListHeapFree(&data);
  if (labelText) TextServices().FreeLabelTextRecord(labelText);
}

GenusIndex ResolveGenus(GenusIndex g, ConstraintIndex constraint, const GObj* first, GenusIndex blueprintGenus) {
  if (g == Genus::kOfLocus) return first && first->classIndex == ObjClass::kPoint ? Genus::kLocus : Genus::kObjectLocus;
  if (g == Genus::kOfImage) {
    // The caller has refused a missing first parent before this point, so it is dereferenced
    // without a test. The loop then climbs to the nearest ancestor genus whose ImageRaisesGenus
    // bit 0 is clear.
    g = first->genus;
    while (IsGenusInTable(g) && (GenusTable[ToU32(g)].ImageRaisesGenus & 1)) g = GenusTable[ToU32(g)].Parent;
    return g;
  }
  if (g == Genus::kGivenByCreator)
    return MethodHasTrait(constraint, kMethodGenusOfFirstParent) ? first->genus : blueprintGenus;
  return g;
}

// The first two doubles of a data list (a stored sine and cosine); false when it is shorter.
bool StoredAngle(ListOffset data, double* angle) {
  uint32_t count = 0;
  const uint32_t* words = ListElements(data, &count);
  // The elements are 32-bit words, so two doubles take four of them.
  if (count < 4) return false;
  double sine, cosine;
  // Copied bytewise because a list of 32-bit words need not be aligned for a double.
  std::memcpy(&sine, words, sizeof sine);
  std::memcpy(&cosine, words + 2, sizeof cosine);
  *angle = std::atan2(sine, cosine);
  return true;
}

// Whether the object is built by a method of the duplicate rule: the same kind of construction.
bool HasDuplicateRule(const GObj* object, uint32_t rule) {
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  return record && record->DuplicateRule == rule;
}

// Rotations by stored angles about one centre add up; a whole number of turns gives back the pre-image.
GObj* FindRotationPreImage(ListOffset data, GObj* preImage, GObj* centre) {
  // Walks back through the pre-images and adds up their angles. For a new turn of 120 degrees on
  // an object that came from r by two such turns, the sum goes 120, 240, 360, and at 360 the walk
  // stands on r, which is returned. The walk ends with null at an object that is not such a
  // rotation or has another centre.
  double angle;
  if (!StoredAngle(data, &angle)) return nullptr;
  for (GObj* p = preImage; p;) {
    double turns = angle / kTwoPi;
    double fraction = std::fabs(turns - std::trunc(turns));
    // Rounding can leave the sum just below or just above a whole turn, so the fraction may be
    // close to 1 as well as to 0. An angle of zero passes at once and returns the given pre-image
    // itself.
    if (fraction < 1e-12 || fraction > 0.999999999999) return p;
    double own;
    if (!HasDuplicateRule(p, DuplicateRule::kRotationByStoredAngle) || ParentAt(p->parents, 1) != centre ||
        !StoredAngle(p->data, &own))
      return nullptr;
    angle += own;
    p = ParentAt(p->parents, 0);
  }
  return nullptr;
}

// Tests what the rule asks beyond the same method, which the caller has already compared. Parents
// must agree in order, except under the two rules that accept either order.
bool CandidateMatches(uint32_t rule, const GObj* candidate, const GObj* first, ListOffset parents, ListOffset data,
                      ConstraintIndex constraint, void* context, int* reversed) {
  // The remaining parents and the data do not count under this rule, so it answers before the
  // lists are compared.
  if (rule == DuplicateRule::kSameFirstParent) return ParentAt(candidate->parents, 0) == first;
  int wasReversed = 0;
  bool eitherOrder = rule == DuplicateRule::kSameOrReversedParents || rule == DuplicateRule::kSharedPoint;
  if (!ListsEqual(candidate->parents, parents, eitherOrder, &wasReversed)) return false;
  switch (rule) {
    case DuplicateRule::kSameTransform:
    case DuplicateRule::kRotationByStoredAngle:
      // Without the service, equality cannot be shown, so the candidate is refused and a new
      // object is built instead.
      if (!Services().CompareConstraintData) return false;
      if (!Services().CompareConstraintData(ConstraintAt(constraint).TransformKind, candidate->data, data))
        return false;
      break;
    case DuplicateRule::kSameData:
      if (!ListsEqual(candidate->data, data, 0, nullptr)) return false;
      break;
    case DuplicateRule::kHiddenSameExpression:
      if (!Services().SameExpression || !Services().SameExpression(const_cast<GObj*>(candidate), context)) return false;
      break;
    case DuplicateRule::kSameTickMarks:
      if (!Services().TickMarkMatchesRecord || !Services().TickMarkMatchesRecord(context, const_cast<GObj*>(candidate)))
        return false;
      break;
    default:
      break;
  }
  // Only this rule reports a reversal; kSharedPoint accepts swapped parents silently. The value is
  // written at each match, so after several matches it belongs to the last one tested.
  if (rule == DuplicateRule::kSameOrReversedParents) *reversed = wasReversed;
  return true;
}

// Links an object in front of a chain.
void PushFront(GObj** chain, GObj* object) {
  // Building a chain this way reverses the order of insertion. An object has a single chainLink,
  // so it can stand in only one chain at a time.
  object->chainLink = *chain;
  *chain = object;
}

uint32_t ChainLength(const GObj* chain) {
  uint32_t n = 0;
  for (const GObj* o = chain; o; o = o->chainLink) ++n;
  return n;
}

}  // namespace

const UndoLogOps& UndoLog() { return gUndoLog.Active(); }

// Writes one undo entry with a record for each chain that is not empty; types[i] belongs to
// chains[i]. On false nothing was written, and the caller must take back its own changes.
bool CommitObjectRecords(UndoLabel label, const uint16_t* types, GObj* const* chains, int chainCount) {
  int records = 0;
  uint32_t payload = 0;
  for (int i = 0; i < chainCount; ++i) {
    if (!chains[i]) continue;
    ++records;
    // Four bytes go to each object: chains of 3, 0 and 2 objects ask for two records and a payload
    // of 20 bytes.
    payload += 4 * ChainLength(chains[i]);
  }
  uint8_t* cursor = nullptr;
  UndoEntry* entry = UndoLog().NewUndoEntry(label, records, payload, &cursor);
  if (!entry) return false;
  // The records share one cursor, so they must be written in sequence and with the same lengths
  // that were counted for the payload.
  for (int i = 0; i < chainCount; ++i) {
    if (chains[i]) UndoLog().WriteUndoObjectList(chains[i], types[i], &cursor, ChainLength(chains[i]));
  }
  UndoLog().CommitUndoEntry(entry, 0);
  return true;
}

namespace {

// The undo genus code of a chain of objects: their common genus, plural for more than one.
uint16_t ChainGenusCode(const GObj* chain) {
  // The chain must not be empty: its first object supplies the starting genus, and the loop folds
  // in only the objects after it.
  GenusIndex common = EffectiveGenus(chain);
  uint32_t count = 0;
  for (const GObj* o = chain; o; o = o->chainLink)
    if (count++) common = CommonGenus(common, EffectiveGenus(o));
  return UndoGenusCode(common, count > 1);
}

bool IsBatchEntry(const BatchEntry* table, int count, const GObj* object) {
  for (int i = 0; i < count; ++i) {
    if (table[i].object == object) return true;
  }
  return false;
}

// Goes from the last object to the first, because a later entry may have been built on an earlier
// one. The table is freed here, so the caller must not touch it again.
void RollBackBatch(BatchEntry* table, int made, BatchRollbackOp rollback, void* context) {
  for (int i = made - 1; i >= 0; --i) {
    if (rollback) rollback(i, context, table[i].object, table[i].status);
  }
  std::free(table);
}

GObj* ParentInSlot(const GObj* object, int slot) { return ParentAt(object->parents, static_cast<uint32_t>(slot)); }

// The upper four bits mark parent slots through which this object reaches another, the lower four
// those through which another object reaches it as its parent's child. A mask of 0x21 marks slot 1
// for the first use and slot 0 for the second. Objects without a method record have no such links.
uint32_t SlotMaskOf(const GObj* object) {
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  return record ? record->ParentSlotMask : 0;
}

// One pass of FindSharedPoint.
bool SharedPointPass(GObj* a, GObj* b, GObj* skip, GObj** point) {
  // Tries the parents of a in its marked slots first, then the points among its children. The
  // caller passes a point already found as skip to get a different one.
  uint32_t mask = SlotMaskOf(a);
  for (int j = 0; j < 4; ++j) {
    if (!(mask & (0x10u << j))) continue;
    GObj* p = ParentInSlot(a, j);
    // A parent of a is already linked to it by the mask, so only the link to b remains to be
    // tested; a child below needs both tests.
    if (p && p != skip && IsLinkedThroughParentSlots(b, p)) {
      *point = p;
      return true;
    }
  }
  for (uint32_t i = 0;; ++i) {
    uint32_t count = 0;
    ListCount(a->children, &count);
    if (i >= count) break;
    GObj* c = ParentAt(a->children, i);
    if (c && c->classIndex == ObjClass::kPoint && c != skip && IsLinkedThroughParentSlots(a, c) &&
        IsLinkedThroughParentSlots(b, c)) {
      *point = c;
      return true;
    }
  }
  return false;
}

}  // namespace

UndoLogOps InstallUndoLogOps(const UndoLogOps& ops) { return gUndoLog.Install(ops); }

FactoryServices InstallFactoryServices(const FactoryServices& ops) { return gServices.Install(ops); }
const FactoryServices& InstalledFactoryServices() { return gServices.Given(); }

GObj* AllocGObj(uint32_t classIndex, const GObjBlueprint& blueprint) {
  // A class may ask for a larger object than the common part, but never gets less than
  // sizeof(GObj).
  size_t size = std::max<size_t>(sizeof(GObj), GObjClassOf(classIndex).ObjectSize);
  auto* object = static_cast<GObj*>(EngineAllocObject(size, 0));
  if (!object) return nullptr;
  // Clears the common part only; further bytes of a larger class object stay as the allocator
  // returned them.
  std::memset(static_cast<void*>(object), 0, sizeof(GObj));
  // Being in no list is marked by kGObjUnlinked and not by null, since null ends a list: the walk
  // over the selection stops at a null nextSelected. These marks must therefore follow the
  // clearing.
  object->previous = object->next = kGObjUnlinked;
  object->nextSelected = kGObjUnlinked;
  object->ringPrevious = object->ringNext = kGObjUnlinked;
  object->motionChainLink = kGObjUnlinked;
  object->selectable = 1;
  object->pendingGroup = -1;
  object->toolIndex = -1;
  // The class comes from the argument and not from blueprint.classIndex, which a method record may
  // have overruled. The blueprint's genus is not copied either; callers set it after this returns.
  object->classIndex = classIndex;
  object->constraintIndex = blueprint.constraintIndex;
  object->traced = blueprint.traced;
  object->hiddenState = blueprint.hiddenState;
  object->layerOrderKey = blueprint.layerOrderKey;
  object->fillOpacity = blueprint.fillOpacity;
  object->lineWeight = blueprint.lineWeight;
  object->lineStyle = blueprint.lineStyle;
  object->pointStyle = blueprint.pointStyle;
  object->styleFlags = blueprint.styleFlags;
  object->colour = blueprint.colour;
  object->handle = NewObjectHandle(object);
  // Parents and children refer to each other by handle, so an object without one could not be
  // joined to anything and is given up.
  if (!object->handle) {
    EngineFreeObject(object);
    return nullptr;
  }
  return object;
}

// Takes over the list whatever the outcome: it is stored in the object, or freed when it is empty
// or a parent cannot be joined. Returns 1 on success, which includes an empty list, and 0 on
// failure.
int SetGObjParents(GObj* object, ListOffset parents) {
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  uint32_t count = ParentCount(parents);
  if (count == 0) {
    ListHeapFree(&parents);
    object->parents = 0;
    return 1;
  }
  object->parents = parents;
  for (uint32_t i = 0; i < count; ++i) {
    GObj* parent = ParentAt(parents, i);
    if (parent && ListHeapAppend(&parent->children, object->handle)) continue;
    // A parent that is gone counts as a failure too: the object could not be joined to it.
    for (uint32_t j = 0; j < i; ++j) {
      // Only the parents before the failing one have received the handle. If slot 2 fails, it is
      // taken out of the children of parents 0 and 1.
      if (GObj* joined = ParentAt(parents, j)) ListRemove(joined->children, object->handle, 0);
    }
    // This is the caller's list, stored in the object above, so a caller that gets 0 must not free
    // it again.
    ListHeapFree(&object->parents);
    return 0;
  }
  return 1;
}

// Fills the text style from the preferences for the class's text kind. A kind outside the style
// table leaves the style words as they are, which is zero for an object fresh from
// CreateGObjFromSpec.
void InitLabelBlock(GObj* object) {
  const GObjClass& cls = GObjClassOf(object->classIndex);
  uint32_t kind = cls.TextKind;
  if (kind >= static_cast<uint32_t>(kTextKindStyleCount)) return;
  const DocumentPreferences* prefs = ActivePreferences();
  if (!prefs) prefs = &LivePreferences().documentPreferences;
  std::memcpy(object->textStyle, prefs->textStyles[kind], sizeof object->textStyle);
  // Only captions and values take their text colour from a colour slot; the other kinds keep the
  // copied style unchanged.
  if (kind != TextKind::kCaption && kind != TextKind::kValue) return;
  uint32_t slot = StyleSlotOf(object->classIndex, object);
  if (slot < static_cast<uint32_t>(kColourSlotCount)) {
    uint32_t colour = prefs->colourSlots[slot];
    // Components are stored one higher than their value, lowest byte first: the colour 0xFF8000
    // gives 1, 129 and 256. The last no longer fits a byte, hence the 16-bit words.
    object->textStyle[7] = static_cast<uint16_t>((colour & 0xFF) + 1);
    object->textStyle[8] = static_cast<uint16_t>(((colour >> 8) & 0xFF) + 1);
    object->textStyle[9] = static_cast<uint16_t>(((colour >> 16) & 0xFF) + 1);
  }
  TextServices().SetClassTextStyle(object, object->textStyle);
}

// Creates an object by a method with the style a new object should have. It passes parents, data
// and context on or disposes of them itself, so the caller must not use them afterwards. A null
// status is allowed.
GObj* NewGObj(int32_t hiddenState, ConstraintIndex constraint, ListOffset parents, void* context, ListOffset data,
              int insert, int recordUndo, uint16_t* status) {
  uint16_t localStatus = 0;
  if (!status) status = &localStatus;
  *status = 0;
  const ConstraintRecord* record = FindConstraint(constraint);
  GObj* first = ParentAt(parents, 0);
  GObj* styleParent = nullptr;
  bool needsStyleParent = false;
  if (record) {
    if (record->Flags & kConstraintStyleFromFirstParent) {
      styleParent = first;
      needsStyleParent = true;
    } else if (record->Flags & kConstraintStyleFromSecondParent) {
      styleParent = ParentAt(parents, 1);
      needsStyleParent = true;
    }
  }
  // An unknown method leads to the class count, which the next test refuses and ReleaseContext
  // ignores.
  uint32_t resultClass = record ? ResultClassOf(*record, first) : kGObjClassCount;
  // A method that takes its class or style from a parent it was not given cannot make an object.
  if (resultClass >= static_cast<uint32_t>(kGObjClassCount) || (needsStyleParent && !styleParent)) {
    ReleaseContext(resultClass, context);
    FreeGivenLists(parents, data, nullptr);
    return nullptr;
  }

  const GObjClass& cls = GObjClassOf(resultClass);
  DefaultStyleWords style = EngineDefaultsRecord().style;
  GObjBlueprint blueprint{};
  blueprint.constraintIndex = constraint;
  blueprint.hiddenState = hiddenState;
  // CreateGObjFromSpec reads this class only when it uses no method record, as for Method::kFree;
  // otherwise the method names the class.
  blueprint.classIndex = ObjClass::kPoint;
  blueprint.genus = record && (record->Traits & kMethodGenusFromCreator) ? record->ResultGenus : Genus::kPoint;
  blueprint.layerOrderKey = kLayerOrderUnassigned;
  blueprint.fillOpacity = 1.0f;
  blueprint.lineWeight = style.lineWeight;
  blueprint.lineStyle = style.lineStyle;
  blueprint.pointStyle = style.pointStyle;
  // Applied before the parent's style, so a style parent with the matching capabilities still
  // overrides these fixed values.
  if (cls.ClassFlags & kClassFixedStyle) {
    blueprint.lineStyle = 2;
    blueprint.lineWeight = 1;
  }
  // No object exists yet, so the slot is asked for with the class alone and the colour is
  // provisional; it is looked up again after creation.
  blueprint.colour = SketchColourSlot(StyleSlotOf(resultClass, nullptr));
  bool colourFromDefault = true;
  // Without a style parent the mask is 0, so the inheritance tests below fail and styleParent is
  // not dereferenced.
  uint32_t parentCaps = styleParent ? StyleCapsOf(styleParent) : 0;
  if (parentCaps & kStyleColour) {
    blueprint.colour = styleParent->colour;
    colourFromDefault = false;
  }
  if (parentCaps & kStyleLineStyle) blueprint.lineStyle = styleParent->lineStyle;
  if (parentCaps & kStyleLineWeight) blueprint.lineWeight = styleParent->lineWeight;
  if (parentCaps & kStylePointStyle) blueprint.pointStyle = styleParent->pointStyle;

  GObj* object = CreateGObjFromSpec(blueprint, context, parents, data, nullptr, insert, recordUndo, status, 1);
  // An equal construction that was reused keeps its own style.
  if (!object || *status != kCreatedNew) return object;

  // Capabilities may depend on the finished object, so attributes it does not support are brought
  // to neutral values only now, including any that came from the parent.
  uint32_t caps = StyleCapsOf(object);
  if (!(caps & kStyleLineStyle)) object->lineStyle = 2;
  if (!(caps & kStyleLineWeight)) object->lineWeight = 1;
  if (!(caps & kStylePointStyle)) object->pointStyle = 1;
  if ((caps & kStyleColour) && colourFromDefault) {
    uint32_t slot = StyleSlotOf(object->classIndex, object);
    // A colour that still equals the blueprint's in its low 24 bits was not changed during
    // creation and may be replaced by the slot's colour. A differing one was set on the way and is
    // kept.
    if (slot < static_cast<uint32_t>(kColourSlotCount) &&
        (object->colour & 0xFFFFFF) == (blueprint.colour & 0xFFFFFF)) {
      // The draw stores its colour in the sketch's fill slot, so it has to come before the slot is
      // read on the next line.
      if (slot == kFillColourSlot && CurrentPreferences().randomFillColours) PickRandomFillColour();
      object->colour = SketchColourSlot(slot);
    }
  }
  // Opacity passes on only when both the object and its style parent have the capability.
  if (styleParent && (caps & kStyleOpacityFromParent) && (parentCaps & kStyleOpacityFromParent))
    object->fillOpacity = styleParent->fillOpacity;
  return object;
}

// The common path for creating or reusing an object. It consumes parents, data, labelText and
// context in the outcomes handled here, and returns null when nothing was made. With allowReuse
// set, the result may be an existing object, which the status tells.
GObj* CreateGObjFromSpec(const GObjBlueprint& blueprint, void* context, ListOffset parents, ListOffset data,
                         LabelTextRecord* labelText, int insert, int recordUndo, uint16_t* status, int allowReuse) {
  uint16_t localStatus = 0;
  if (!status) status = &localStatus;
  *status = kCreatedNew;
  ConstraintIndex constraint = blueprint.constraintIndex;
  // A free object has no method to follow, so its class and genus come from the blueprint.
  const ConstraintRecord* record = constraint == Method::kFree ? nullptr : FindConstraint(constraint);
  GObj* first = ParentAt(parents, 0);

  uint32_t classIndex = record ? ResultClassOf(*record, first) : blueprint.classIndex;
  bool genusFromMethod = record && !(record->Traits & kMethodGenusFromCreator);
  GenusIndex genus = genusFromMethod ? record->ResultGenus : blueprint.genus;
  // The class or the genus would come from a first parent that is missing: refused.
  if (classIndex >= static_cast<uint32_t>(kGObjClassCount) || (!first && GenusNeedsFirstParent(constraint, genus))) {
    ReleaseContext(classIndex, context);
    FreeGivenLists(parents, data, labelText);
    return nullptr;
  }
  const GObjClass& cls = GObjClassOf(classIndex);

  GObj* object = nullptr;
  // The search comes before allocation, since a new object would be entered in its parents' child
  // lists and could be found as its own duplicate.
  if (allowReuse && record && record->DuplicateRule != DuplicateRule::kNever) {
    int reversed = 0;
    object = FindEqualConstruction(record->DuplicateRule, parents, data, constraint, context, blueprint.hiddenState > 1,
                                   &reversed);
    if (object) {
      // The existing object has its own parents, data and label, so the given ones are not needed.
      // The context has to last until the search is over, because some rules compare it with the
      // candidates.
      FreeGivenLists(parents, data, labelText);
      *status = reversed ? kReusedReversed : kReusedEqual;
      // Reuse must still give a visible result when one was asked for. The flag is added to the
      // reuse code, so undo and rollback know that the object was hidden before.
      if (blueprint.hiddenState == kShown && object->hiddenState != kShown) {
        *status |= kReusedShownFlag;
        HideShowGObj(object, kShown, 0);
      }
      ReleaseContext(classIndex, context);
    }
  }

  if (!object) {
    object = AllocGObj(classIndex, blueprint);
    if (!object) {
      ReleaseContext(classIndex, context);
      FreeGivenLists(parents, data, labelText);
      return nullptr;
    }
    if (!SetGObjParents(object, parents)) {
      // The object is not complete enough for DestroyGObj here, so its handle and memory are
      // released one by one.
      ReleaseObjectHandle(object->handle);
      EngineFreeObject(object);
      ReleaseContext(classIndex, context);
      // SetGObjParents has already freed the parent list; 0 stands in for it so that it is not
      // freed twice.
      FreeGivenLists(0, data, labelText);
      return nullptr;
    }
    object->data = data;
    object->genus = ResolveGenus(genus, constraint, first, blueprint.genus);
    // A method that ended up without parents has nothing to depend on, so the object is turned
    // into a free one.
    if (genusFromMethod && !object->parents) object->constraintIndex = Method::kFree;
    std::memset(object->textStyle, 0, sizeof object->textStyle);
    object->labelOffsetX = object->labelOffsetY = 0;
    object->labelWidth = object->labelHeight = 0;
    // Done before InitData, so that the class finds the default text style in place and can still
    // change it.
    if (cls.TextKind != TextKind::kNone) InitLabelBlock(object);
    if (labelText) std::memcpy(&object->label, labelText, sizeof object->label);
    if (cls.InitData && !cls.InitData(object, context)) {
      // The object now holds the lists, so it is destroyed as a whole; FreeGivenLists would free
      // them a second time.
      DestroyGObj(object, 0, 1);
      return nullptr;
    }
    // A label that was handed in is kept; only an object without one gets the reset label.
    if (!labelText) TextServices().ResetObjectLabel(object);
    if (insert) InsertIntoObjectList(object, kGObjUnlinked);
    Sketch* sketch = CurrentSketch();
    // The class's own opacity is applied only while no operation is running in the sketch, and
    // only to new objects.
    if (sketch && sketch->operationCode == 0 && cls.Opacity) SetFillOpacity(object, cls.Opacity(object));
  }
  return recordUndo ? CommitCreationUndo(*status, object, insert) : object;
}

// Records a single new or re-shown object together with the selection before it. Plain reuse
// changed nothing, so the object is returned without an entry. Null means that no entry could be
// made and the creation or showing was taken back.
GObj* CommitCreationUndo(uint16_t status, GObj* object, int insert) {
  bool isNew = status == kCreatedNew;
  bool reShown = (status & kReusedShownFlag) != 0;
  if (!isNew && !reShown) return object;
  uint16_t type = isNew ? kUndoConstruct : kUndoShow;
  UndoLabel label{type, static_cast<uint16_t>(2 * ToU32(object->genus) - 2)};
  Sketch* sketch = CurrentSketch();
  GObj* selectionHead = sketch ? sketch->selectionHead : nullptr;
  uint32_t selected = 0;
  for (GObj* o = selectionHead; o; o = o->nextSelected) ++selected;
  uint8_t* cursor = nullptr;
  // One word for the object and one for each selected object: with three selected, the entry has
  // two records and a payload of 16 bytes.
  UndoEntry* entry = UndoLog().NewUndoEntry(label, selected ? 2 : 1, 4 + 4 * selected, &cursor);
  if (!entry) {
    if (isNew) {
      // Passing insert on tells the destruction whether the object had been put into the object
      // list.
      DestroyGObj(object, insert, 1);
    } else {
      HideShowGObj(object, kHiddenByUser, 0);
    }
    return nullptr;
  }
  // Cuts off whatever an earlier chain left in the link, so that the chain consists of this object
  // alone.
  object->chainLink = nullptr;
  UndoLog().WriteUndoObjectList(object, type, &cursor, 1);
  if (selected) {
    // Written after the object's own record, so the object's chain link may serve again here. The record
    // lists the selection from its end to its head.
    GObj* chain = nullptr;
    for (GObj* o = selectionHead; o; o = o->nextSelected) PushFront(&chain, o);
    UndoLog().WriteUndoObjectList(chain, kUndoPreviousSelection, &cursor, selected);
  }
  UndoLog().CommitUndoEntry(entry, 0);
  return object;
}

// Makes all count objects or none. The first pass only creates, and the second selects, hides
// parents and sorts the results into undo chains, so a failed creation leaves the selection
// untouched. Returns the last object, or null after a rollback.
GObj* CreateGObjBatch(int selectResults, int hideFirstParents, uint16_t count, BatchCreateOp create,
                      BatchRollbackOp rollback, void* context, int32_t undoCommand) {
  if (count == 0 || !create) return nullptr;
  auto* table = static_cast<BatchEntry*>(EngineAlloc(count * sizeof(BatchEntry), 0));
  if (!table) return nullptr;
  int made = 0;
  for (; made < count; ++made) {
    uint16_t status = 0;
    GObj* object = create(made, context, &status);
    if (!object) break;
    table[made] = {object, status};
    // Computed at once, because a later call may build on this object and the second pass tests
    // defined. A reused object has been computed before.
    if (status == kCreatedNew) RecomputeGObj(object, nullptr, 1);
  }
  if (made < count) {
    RollBackBatch(table, made, rollback, context);
    return nullptr;
  }

  if (selectResults) DeselectAll();
  Sketch* sketch = CurrentSketch();
  GObj* newChain = nullptr;
  GObj* shownChain = nullptr;
  GObj* hiddenChain = nullptr;
  for (int i = 0; i < count; ++i) {
    GObj* object = table[i].object;
    uint16_t status = table[i].status;
    // Undefined or hidden results are neither selected nor added to the area to redraw, but they
    // still enter the undo chains below.
    if (object->defined && object->hiddenState == kShown) {
      if (selectResults && GObjClassOf(object->classIndex).DrawSelected) SelectGObj(object);
      if (sketch) UnionObjectBounds(object, &sketch->dirtyRect);
    }
    // An object that was reused while already visible goes into neither chain, since undo has
    // nothing to revert for it.
    if (status == kCreatedNew) {
      PushFront(&newChain, object);
    } else if (status & kReusedShownFlag) {
      PushFront(&shownChain, object);
    }
    if (hideFirstParents) {
      GObj* parent = ParentAt(object->parents, 0);
      // An object of this batch already stands in one of the other chains; its chain link is taken.
      if (parent && parent->hiddenState == kShown && !IsBatchEntry(table, count, parent)) {
        PushFront(&hiddenChain, parent);
        HideShowGObj(parent, kHiddenByConstruction, 0);
      }
    }
  }

  if (undoCommand != kNoUndoCommand && (newChain || shownChain)) {
    // Named after what the step made (or showed again), whether or not that can be selected.
    const uint16_t genusCode = undoCommand == kUndoGenusFromSelection ? ChainGenusCode(newChain ? newChain : shownChain)
                                                                      : static_cast<uint16_t>(undoCommand);
    UndoLabel label{static_cast<uint16_t>(newChain ? kUndoConstruct : kUndoShow), genusCode};
    const uint16_t types[] = {kUndoConstruct, kUndoShow, kUndoHide};
    // The order matches types above; an empty chain is skipped when the entry is written.
    GObj* const chains[] = {newChain, shownChain, hiddenChain};
    if (!CommitObjectRecords(label, types, chains, 3)) {
      if (selectResults) DeselectAll();
      // The first parents come back as they were, so that the sketch is left as before the batch.
      for (GObj* parent = hiddenChain; parent; parent = parent->chainLink) HideShowGObj(parent, kShown, 0);
      RollBackBatch(table, count, rollback, context);
      return nullptr;
    }
    // Runs only once the entry is committed, as a failure before that would have destroyed the
    // objects in newChain.
    if (newChain && Services().UpdateRelatedAfterConstruction) Services().UpdateRelatedAfterConstruction(newChain);
  }
  // Read before the table is freed.
  GObj* last = table[count - 1].object;
  std::free(table);
  return last;
}

// A ready rollback callback for CreateGObjBatch that needs neither index nor context. It destroys
// what was new, hides what was shown again, and leaves an object that was reused as it stood.
void RollbackCreatedObject(int, void*, GObj* object, uint16_t status) {
  if (status == kCreatedNew) {
    DestroyGObj(object, 1, 1);
  } else if (status & kReusedShownFlag) {
    HideShowGObj(object, kHiddenByUser, 0);
  }
}

// Looks first for a child of the parents built by the same method, then, for some rules, for an
// object that the construction would reproduce, such as the original of a double reflection. Null
// means that a new object is needed.
GObj* FindEqualConstruction(uint32_t rule, ListOffset parents, ListOffset data, ConstraintIndex constraint,
                            void* context, int hiddenByConstruction, int* reversed) {
  *reversed = 0;
  bool hiddenRule = rule == DuplicateRule::kHiddenSameParents || rule == DuplicateRule::kHiddenSameExpression;
  // Under the hidden rules both sides must be hidden by construction, that is, have a hidden state
  // above 1; a visible request never shares such an object.
  if (hiddenRule && !hiddenByConstruction) return nullptr;
  GObj* first = ParentAt(parents, 0);
  if (!first || !IsConstraintInTable(constraint)) return nullptr;
  auto matches = [&](GObj* candidate) {
    if (!candidate || candidate->constraintIndex != constraint) return false;
    if (hiddenRule && candidate->hiddenState <= 1) return false;
    return CandidateMatches(rule, candidate, first, parents, data, constraint, context, reversed);
  };
  // Every rule but "same first parent" asks for the same parents, so that an equal construction is a child of
  // each of them: the parent with the fewest children is searched, and a hub point with thousands of segments
  // costs nothing when the segment's other end is new. Only when two candidates match there is the first
  // parent's order looked at, which decides which of them is found.
  GObj* fewest = first;
  // With 2000 children on the first parent and none on the second, the second is chosen and the
  // search below looks at nothing.
  if (rule != DuplicateRule::kSameFirstParent) {
    uint32_t fewestCount = 0;
    ListCount(first->children, &fewestCount);
    const uint32_t parentCount = ParentCount(parents);
    for (uint32_t i = 1; i < parentCount && fewestCount > 0; ++i) {
      GObj* parent = ParentAt(parents, i);
      uint32_t count = 0;
      if (parent) ListCount(parent->children, &count);
      if (parent && count < fewestCount) {
        fewest = parent;
        fewestCount = count;
      }
    }
  }
  GObj* found = nullptr;
  bool several = false;
  if (fewest != first) {
    uint32_t count = 0;
    ListCount(fewest->children, &count);
    for (uint32_t i = 0; i < count && !several; ++i) {
      GObj* candidate = ParentAt(fewest->children, i);
      // Meeting the same child again is not a second match and must not trigger the search in the
      // first parent's order.
      if (candidate == found || !matches(candidate)) continue;
      several = found != nullptr;
      found = candidate;
    }
  }
  // Either the first parent is the shortest list itself, or two matches exist and its order must
  // decide; both cases scan its children and take the first match.
  if (fewest == first || several) {
    found = nullptr;
    for (uint32_t i = 0;; ++i) {
      uint32_t count = 0;
      ListCount(first->children, &count);
      if (i >= count) break;
      GObj* candidate = ParentAt(first->children, i);
      if (matches(candidate)) return candidate;
    }
  } else if (found) {
    matches(found);  // its own reversal, which a later candidate may have overwritten
    return found;
  }

  // No equal child exists. The rules below recognise parents whose result is already there under
  // another construction.
  GObj* second = ParentAt(parents, 1);
  switch (rule) {
    case DuplicateRule::kSharedPoint: {
      GObj* point = nullptr;
      return second && FindSharedPoint(first, second, nullptr, &point) ? point : nullptr;
    }
    case DuplicateRule::kStraightCurveIntersection:
    case DuplicateRule::kCurveIntersection: {
      if (!second || !first->defined || !second->defined || !Services().MatchesIntersection) return nullptr;
      GObj* point = nullptr;
      if (!FindSharedPoint(first, second, nullptr, &point)) return nullptr;
      // Two curves can share two points, and the first one found may be the wrong intersection.
      // The search is then repeated with that point skipped, and the second is tested in the same
      // way.
      if (Services().MatchesIntersection(constraint, second, point, first)) return point;
      GObj* other = nullptr;
      if (!FindSharedPoint(first, second, point, &other)) return nullptr;
      return Services().MatchesIntersection(constraint, second, other, first) ? other : nullptr;
    }
    case DuplicateRule::kRotationByStoredAngle:
      return second ? FindRotationPreImage(data, first, second) : nullptr;
    case DuplicateRule::kReflection:
      // Reflecting an image again in the same mirror gives back its pre-image, which is the first
      // parent's own first parent.
      if (HasDuplicateRule(first, DuplicateRule::kReflection) && second && ParentAt(first->parents, 1) == second)
        return ParentAt(first->parents, 0);
      return nullptr;
    case DuplicateRule::kTranslationByVector: {
      GObj* a = second;
      GObj* b = ParentAt(parents, 2);
      if (!a || !b) return nullptr;
      // Moving the start of the vector along it lands on its end, so for parents A, A, B the
      // result is B. If both ends are the same object, the vector is zero and the first parent
      // stays where it is.
      if (first == a) return b;
      if (b == a) return first;
      return nullptr;
    }
    case DuplicateRule::kTransformedDriver: {
      GObj* third = ParentAt(parents, 2);
      // With the same object in both slots the first parent is its own result.
      return second && second == third ? first : nullptr;
    }
    default:
      return nullptr;
  }
}

int FindSharedPoint(GObj* a, GObj* b, GObj* skip, GObj** point) {
  if (!a || !b) return 0;
  // The search is not symmetric, as it looks at the parents and children of its first argument
  // only; the second pass swaps the roles.
  return SharedPointPass(a, b, skip, point) || SharedPointPass(b, a, skip, point) ? 1 : 0;
}

// Tells whether two objects result from the same transformation, possibly of different pre-images.
int IsDuplicateConstruction(const GObj* a, const GObj* b) {
  if (a->constraintIndex != b->constraintIndex) return 0;
  const ConstraintRecord* record = FindConstraint(a->constraintIndex);
  if (!record || record->TransformKind == kNotATransform) return 0;
  uint32_t countA = ParentCount(a->parents);
  if (countA != ParentCount(b->parents)) return 0;
  // Starts at slot 1 on purpose: slot 0 holds the pre-image, which may differ, while the centre,
  // mirror or other parents and the data must be equal.
  for (uint32_t i = 1; i < countA; ++i) {
    if (ListElementAt(a->parents, i) != ListElementAt(b->parents, i)) return 0;
  }
  return ListsEqual(a->data, b->data, 0, nullptr) ? 1 : 0;
}

// Tests for a direct link in either direction and otherwise steps back to the pre-images, as long
// as both objects come from the same transformation. The image of a segment and the image of its
// end point, under one rotation, are thus linked if the segment and the point are.
int IsLinkedThroughParentSlots(const GObj* a, const GObj* b) {
  while (a && b) {
    uint32_t maskA = SlotMaskOf(a);
    uint32_t maskB = SlotMaskOf(b);
    for (int j = 0; j < 4; ++j) {
      if ((maskA & (0x10u << j)) && ParentInSlot(a, j) == b) return 1;
      if ((maskB & (1u << j)) && ParentInSlot(b, j) == a) return 1;
    }
    if (!IsDuplicateConstruction(a, b)) return 0;
    a = ParentInSlot(a, 0);
    b = ParentInSlot(b, 0);
  }
  return 0;
}

// Puts a random colour from the first 16 at most of the application's list into the sketch's fill
// slot. With fewer than two colours, or no sketch, the slot stays as it is.
void PickRandomFillColour() {
  Sketch* sketch = CurrentSketch();
  const ApplicationColourList& list = EngineDefaultsRecord().colours;
  uint32_t count = std::min<uint32_t>(list.count, 16);
  if (!sketch || count < 2) return;
  for (int draw = 0; draw < 10; ++draw) {
    // Scales a draw of 0 to 32767 to an index: with 16 colours, 16384 gives 8 and 32766 gives 15.
    // Only 32767 gives 16, which is out of range and is drawn again, ten times at most.
    uint32_t index = static_cast<uint32_t>(count * static_cast<uint32_t>(NextRandom()) / 32767u);
    if (index < count) {
      sketch->preferences.colourSlots[kFillColourSlot] = list.colours[index];
      return;
    }
  }
}

// Makes a twin with its own copy of the parent list but the same data list. The twin is not
// entered in the parents' child lists, so searches through children do not meet it, nor is it put
// into the object list.
GObj* CloneGObjSharingData(void*, GObj* object) {
  ListOffset parents = 0;
  if (!ListHeapCopyList(object->parents, &parents)) return nullptr;
  GObjBlueprint blueprint{object->constraintIndex, object->traced,        object->hiddenState, object->classIndex,
                          object->genus,           object->layerOrderKey, object->fillOpacity, object->lineWeight,
                          object->lineStyle,       object->pointStyle,    object->styleFlags,  object->colour};
  GObj* twin = AllocGObj(object->classIndex, blueprint);
  if (!twin) {
    ListHeapFree(&parents);
    return nullptr;
  }
  twin->parents = parents;
  twin->data = object->data;
  twin->genus = object->genus;
  // Marks that the data list is held by two objects, so that it is not treated as the twin's own.
  twin->sharesData = 1;
  return twin;
}
