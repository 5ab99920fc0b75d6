/*
 * Answers questions about one sketch object from its class-table row, its construction-method
 * record and its genus, with fixed answers where a class supplies no function. The visibility
 * queries build on each other: QueryHiddenDrawing asks HasVisibleChildren, which follows the
 * handles in the children lists down through text objects. Text layout goes through a shared table
 * of handlers, empty until RegisterTextKindHandler fills it, and RefreshObjectPresentation calls
 * the handler between two invalidations.
 */
#include "model/gobj.h"
#include "model/bounds_index.h"

#include <iterator>
#include <unordered_set>
#include <vector>

#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"

namespace {

// Must stay in ascending order: StepFontSize compares neighbouring entries and takes the first and
// last as its limits.
constexpr int kFontSizes[] = {8, 9, 10, 12, 14, 16, 18, 24, 36, 48, 64, 72, 128};

// Descends from an ancestor, for genera below the compound ones only.
bool SimpleGenusIsA(GenusIndex g, GenusIndex ancestor) { return !IsCompoundGenus(g) && GenusIsA(g, ancestor); }

// Whether a child keeps its parent visible only while it is visible itself: text objects, and iterated
// images of a text attached to a point.
bool KeepsParentWhileVisible(const ConstraintRecord& method, const GObj* parent) {
  if (method.Flags & kConstraintTextKeepsParentDrawn) return true;
  // The child's own method tells that it is an iterated image, but the text it repeats is
  // recognised by the parent's method.
  return (method.Traits & kMethodIteratedImage) && MethodHasTrait(parent->constraintIndex, kMethodTextOnPoint);
}

TextKindHandlerOp gTextKindHandlers[kTextKindCount] = {};

int ClassAreaFlag(const GObj* object) {
  ObjectPredicateOp areaFlag = GObjClassOf(object->classIndex).AreaFlag;
  return areaFlag ? areaFlag(object) : 0;
}

void InvalidatePresentation(GObj* object, uint32_t textKind) {
  if (textKind != TextKind::kGeometric && IsShownObject(object)) InvalidateRectArea(&object->bounds);
  if (textKind == TextKind::kGeometric || textKind == TextKind::kAxis) TextServices().InvalidateLabel(object);
}

}  // namespace

uint32_t DrawLayerOf(const GObj* object) {
  const GObjClass& cls = GObjClassOf(object->classIndex);
  if (cls.DrawLayer != DrawLayer::kDerived) return cls.DrawLayer;
  // A class whose layer depends on the object decides through its function; without one the object
  // goes to layer 0.
  return cls.ObjectDrawLayer ? cls.ObjectDrawLayer(object) : 0;
}

int IsOrderedLayerObject(const GObj* object) { return DrawLayerOf(object) == DrawLayer::kOrdered ? 1 : 0; }

int IsCurveObject(const GObj* object) {
  const CurveTest& test = GObjClassOf(object->classIndex).IsCurve;
  // A predicate takes precedence, so the constant counts only for classes that have none.
  if (test.predicate) return test.predicate(object) ? 1 : 0;
  return test.constant == 0 ? 0 : 1;
}

float MinimumFillOpacity(const GObj* object) {
  const GObjClass& cls = GObjClassOf(object->classIndex);
  uint32_t caps = cls.StyleCaps ? cls.StyleCaps(object) : 0;
  // Both are needed: the class must offer the opacity rule and the object must carry the style
  // flag.
  if ((caps & kStyleFillOpacityRule) && (object->styleFlags & kStyleFlagZeroOpacityFloor)) return 0.0f;
  // An angle marker's class part begins with a 32-bit integer, and a positive value there also
  // lowers the floor to zero.
  if (object->classIndex == ObjClass::kAngleMarker && *static_cast<const int32_t*>(ClassPartOf(object)) > 0)
    return 0.0f;
  return 0.1f;
}

float StoredFillOpacity(const GObj* object) { return object->fillOpacity; }

int SetFillOpacity(GObj* object, float opacity) {
  float floor = MinimumFillOpacity(object);
  // Comparisons are false for NaN, which therefore ends at the floor.
  float value = opacity > 1.0f ? 1.0f : opacity >= floor ? opacity : floor;
  // Compares the clamped value: with a floor of 0.1, asking for 0.05 on an object already at 0.1
  // changes nothing and invalidates nothing.
  if (value == object->fillOpacity) return 0;
  object->fillOpacity = value;
  InvalidateObject(object);
  return 1;
}

uint32_t ClassCodeOf(uint32_t classIndex) {
  return classIndex < static_cast<uint32_t>(kGObjClassCount) ? classIndex : 21;
}

int IsTextOnPointConstraint(ConstraintIndex constraint) {
  const ConstraintRecord* method = FindConstraint(constraint);
  return method && (method->Flags & kConstraintTextKeepsParentDrawn) ? 1 : 0;
}

// A size between two entries moves to its neighbour: 13 goes up to 14 or down to 12. A size
// outside the list enters it at the near end, so 200 goes down to 128, but stays 200 when stepped
// up. A direction of 0 steps down.
int StepFontSize(int size, int direction) {
  if (direction > 0) {
    if (size < kFontSizes[0]) return kFontSizes[0];
    for (size_t i = 0; i + 1 < std::size(kFontSizes); ++i) {
      if (kFontSizes[i] <= size && size < kFontSizes[i + 1]) return kFontSizes[i + 1];
    }
    return size;
  }
  if (size > kFontSizes[std::size(kFontSizes) - 1]) return kFontSizes[std::size(kFontSizes) - 1];
  for (size_t i = 0; i + 1 < std::size(kFontSizes); ++i) {
    if (kFontSizes[i] < size && size <= kFontSizes[i + 1]) return kFontSizes[i];
  }
  return size;
}

int SnapshotBudget(uint32_t snapshotKind, GenusIndex genus) {
  if (snapshotKind == 0) {
    return SimpleGenusIsA(genus, Genus::kFunctionPlot) ? LivePreferences().functionPlotSamples
                                                       : LivePreferences().pointLocusSamples;
  }
  SnapshotBudgetRow row = RenderServices().SnapshotBudgetRowOf(snapshotKind);
  // Multiplies before dividing to keep precision: weight 4 with 500 samples gives 125, and the
  // quarter genus then gets 31. Results below 5 are raised to 5, unlike the budget of kind 0,
  // which is the plain preference.
  int count = row.weight * LivePreferences().pointLocusSamples / 16;
  if (GenusIsA(genus, GenusIndex{row.quarterGenus})) count /= 4;
  return count < 5 ? 5 : count;
}

int HasSnapshotKind(const GObj* object, int mode) {
  uint32_t kind = GObjClassOf(object->classIndex).SnapshotKind;
  if (kind == kNoSnapshotKind) return 0;
  if (kind == kTextSnapshotKind)
    return mode == 1 && MethodHasTrait(object->constraintIndex, kMethodTextOnPoint) ? 1 : 0;
  return 1;
}

void ReverseChain(GObj** head) {
  GObj* reversed = nullptr;
  for (GObj* o = *head; o;) {
    // The next link must be read before it is overwritten. The chain has to end in null, since
    // kGObjUnlinked would be followed as an object.
    GObj* next = o->chainLink;
    o->chainLink = reversed;
    reversed = o;
    o = next;
  }
  *head = reversed;
}

int IsGeometricObject(const GObj* object) {
  GenusIndex g = object->genus;
  if (!IsCompoundGenus(g)) {
    if (GenusIsA(g, Genus::kGeometric) && !GenusIsA(g, Genus::kTransformedPicture)) return 1;
    if (GenusIsA(g, Genus::kParameter) || GenusIsA(g, Genus::kDistanceParameter) || GenusIsA(g, Genus::kAngleParameter))
      return 1;
  }
  // A class with an area flag (pictures) answers for its objects; a transformed picture asks its picture.
  if (ObjectPredicateOp areaFlag = GObjClassOf(object->classIndex).AreaFlag) return areaFlag(object);
  if (SimpleGenusIsA(g, Genus::kTransformedPicture)) {
    const GObj* second = ParentObjectAt(object, 1);
    return second ? ClassAreaFlag(second) : 0;
  }
  return 0;
}

int HasVisibleChildren(const GObj* object) {
  // A worklist rather than recursion: text objects may share descendants, and each is looked at once.
  std::vector<const GObj*> pending{object};
  std::unordered_set<const GObj*> seen{object};
  while (!pending.empty()) {
    const GObj* parent = pending.back();
    pending.pop_back();
    uint32_t count = 0;
    const uint32_t* children = ListElements(parent->children, &count);
    for (uint32_t i = 0; i < count; ++i) {
      const GObj* child = GObjOfHandle(children[i]);
      const ConstraintRecord* method = child ? FindConstraint(child->constraintIndex) : nullptr;
      if (!method) continue;
      if (method->Flags & kConstraintTableKeepsParentDrawn) return 1;
      if (!KeepsParentWhileVisible(*method, parent)) continue;
      if (IsShownObject(child)) return 1;
      // A hidden text child may still count through its own children, so it is queued. The
      // insertion fails for one already seen, which also ends the walk if the links form a cycle.
      if (seen.insert(child).second) pending.push_back(child);
    }
  }
  return 0;
}

int QueryHiddenDrawing(const GObj* object, int* mode) {
  int32_t setting = InteractionServices().ShowHiddenSetting();
  // Only setting 0 lets a shown object leave here. Above 1 the answer is 1 with mode 0 whatever
  // the object's state; otherwise visible children can still keep an object that does not share
  // data drawn.
  if (setting == 0 && IsShownObject(object)) return 0;
  int drawMode = 1;
  if (setting > 1) {
    drawMode = 0;
  } else if (!object->sharesData && HasVisibleChildren(object)) {
    return 0;
  }
  if (mode) *mode = drawMode;
  return 1;
}

TextKindHandlerOp RegisterTextKindHandler(uint32_t textKind, TextKindHandlerOp handler) {
  if (textKind >= kTextKindCount) return nullptr;
  // The replaced handler is returned so that a caller can put it back; null can also mean that the
  // text kind was out of range.
  TextKindHandlerOp previous = gTextKindHandlers[textKind];
  gTextKindHandlers[textKind] = handler;
  return previous;
}

TextKindHandlerOp TextKindHandlerOf(uint32_t textKind) {
  return textKind < kTextKindCount ? gTextKindHandlers[textKind] : nullptr;
}

void RefreshObjectPresentation(int invalidate, GObj* object) {
  if (object->pendingGroup != -1) return;
  NoteBoundsChanged(object);
  uint32_t textKind = GObjClassOf(object->classIndex).TextKind;
  // The handler may change the bounds or label, so the old extent is invalidated before it runs
  // and the new one afterwards.
  if (invalidate) InvalidatePresentation(object, textKind);
  if (textKind < kTextKindCount && gTextKindHandlers[textKind]) gTextKindHandlers[textKind](object);
  if (invalidate) InvalidatePresentation(object, textKind);
}
