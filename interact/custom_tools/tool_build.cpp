/*
 * Turns recorded objects of a sketch into counterparts in the current sketch. A build record is
 * opened first, its givens are then filled by label match or by placeholders, and the steps are
 * built on the entries already in the map, so parents have to come before their children. Source
 * handles are translated through each object's tool index, while class data and geometry cross as
 * memory blocks. The destination's operation code decides how exact the result is. The pending
 * list lives in the destination's heap, so the same sketch has to be current when the build is
 * opened and when it is ended.
 */
#include "interact/custom_tools/tool_build.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "foundation/text_encodings.h"
#include "interact/tools/construction_tools_internal.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/tick_marks.h"
#include "kinds/pictures/pictures.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/styles/text_format_ops.h"

namespace {

// Longest expanded label in characters, without the terminator; output buffers need one more unit.
constexpr int kTemplateLimit = 255;

bool IsExactCopy(int32_t context) { return context == kCopyingContext || context == kPastingContext; }

// Null for an object that is not recorded (negative index) or whose index lies outside this
// build's map. The pointer refers into the map and dies with EndToolBuild.
ToolBuildEntry* EntryOf(ToolBuild* build, const GObj* recorded) {
  if (!recorded || recorded->toolIndex < 0 || recorded->toolIndex >= build->capacity) return nullptr;
  return &build->map[recorded->toolIndex];
}

// What is read of a recorded object while its own sketch is current: its lists' words, its class data and
// (for exact copies) its geometry as memory records.
struct RecordedParts {
  // Handles of the source sketch's objects; they must go through the map before they can serve as
  // parents in the destination.
  std::vector<uint32_t> parents;
  std::vector<uint32_t> data;
  std::vector<uint8_t> classData;
  bool hasClassData = false;
  std::vector<uint8_t> geometry;
  bool hasGeometry = false;
};

// Copies the words out of the list heap, so that they stay usable after another sketch becomes
// current. The offset is resolved against the current sketch, which therefore has to be the list's
// owner.
std::vector<uint32_t> ListWords(ListOffset list) {
  uint32_t count = 0;
  const uint32_t* elements = ListElements(list, &count);
  return elements ? std::vector<uint32_t>(elements, elements + count) : std::vector<uint32_t>();
}

// The class data of a recorded object travels in the form of a tool body of the current format, written
// and read alike: a class whose stored form depends on the version keeps all it holds (a measurement's
// precision and display form among them).
constexpr FormatSettings kClassDataSettings = {2, static_cast<uint32_t>(kEncodingUtf8), 4, 5};

// Flattens class data into a memory record: one pass to measure, one to write.
bool FlattenClassDataToBlock(GObj* object, std::vector<uint8_t>* block) {
  FlattenOp flatten = GObjClassOf(object->classIndex).FlattenData;
  // The first pass has no target buffer and leaves the byte count in target.size; the second pass
  // writes into a block of that size. Both must use the same settings, or the measured size would
  // not fit what is written.
  FlattenContext size{};
  size.settings = kClassDataSettings;
  size.mode = kFlattenSize;
  size.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
  size.target = {kFlattenSideMemoryRecord, 0, nullptr, nullptr, nullptr};
  ResultCode code = flatten(&size);
  // An unrecognised object is tested apart from IsFailure, so that a class that declines the
  // object counts as failed too.
  if (IsFailure(code) || code == kResultUnrecognisedObject) return false;
  // At least one byte, so that the block has a real address even when the class stores nothing.
  block->assign(std::max<uint32_t>(size.target.size, 1), 0);
  FlattenContext transfer{};
  transfer.settings = kClassDataSettings;
  transfer.mode = kFlattenTransfer;
  transfer.advance = 1;
  transfer.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
  transfer.target = {kFlattenSideMemoryRecord, size.target.size, block->data(), block->data(), nullptr};
  code = flatten(&transfer);
  return !IsFailure(code) && code != kResultUnrecognisedObject;
}

// The reverse transfer. It runs the receiving object's own class function, so the object must have
// the class the block was flattened from.
bool ReadClassDataFromBlock(GObj* object, std::vector<uint8_t>& block) {
  FlattenContext transfer{};
  transfer.settings = kClassDataSettings;
  transfer.mode = kFlattenTransfer;
  transfer.advance = 1;
  transfer.source = {kFlattenSideMemoryRecord, static_cast<uint32_t>(block.size()), block.data(), block.data(),
                     nullptr};
  transfer.target = {kFlattenSideObject, 0, nullptr, nullptr, object};
  const ResultCode code = GObjClassOf(object->classIndex).FlattenData(&transfer);
  return !IsFailure(code) && code != kResultUnrecognisedObject;
}

// Must run while the recorded object's sketch is current. A false result leaves the parts half
// filled, and the caller gives up the build of that object.
bool ReadRecordedParts(GObj* recorded, bool withParents, bool withClassData, bool withGeometry, RecordedParts* parts) {
  // A free object has neither parents nor construction data, also when it stands for a constructed one.
  if (withParents) {
    parts->parents = ListWords(recorded->parents);
    parts->data = ListWords(recorded->data);
  }
  if (withClassData) {
    if (!FlattenClassDataToBlock(recorded, &parts->classData)) return false;
    parts->hasClassData = true;
  }
  if (withGeometry) {
    uint32_t size = 0;
    if (!MeasureGeometry(recorded, &size)) return false;
    parts->geometry.assign(std::max<uint32_t>(size, 1), 0);
    // The last argument gives the direction: true copies out of the object into the block, false
    // (in BuildToolObject) copies the block into the new object.
    if (!TransferGeometry(recorded, parts->geometry.data(), size, true)) return false;
    // Drops the padding byte of an empty geometry, so that the size passed when it is read back is
    // the measured one.
    parts->geometry.resize(size);
    parts->hasGeometry = true;
  }
  return true;
}

// A list of the words in the current sketch's heap (0 for none); false when memory is short.
bool MakeList(const std::vector<uint32_t>& words, ListOffset* out) {
  *out = 0;
  // No words means no list at all: the offset stays 0 and this counts as success.
  if (words.empty()) return true;
  if (!ListHeapAllocList(static_cast<uint32_t>(words.size()), out, static_cast<uint32_t>(words.size()))) return false;
  uint32_t count = 0;
  std::copy(words.begin(), words.end(), ListElements(*out, &count));
  return true;
}

// The recorded label block taken along: the text (a heap copy for a long one), level, shown and useLabel.
bool TakeLabelAlong(const GObj* recorded, LabelTextRecord* out) {
  std::memset(out, 0, sizeof *out);
  const LabelBlock* from = LabelOf(recorded);
  int length = 0;
  const char16_t* text = LabelText(from, &length);
  // A nonzero result is a failure. The text goes through a string because the label gives a
  // length, whereas the initialiser takes terminated text.
  if (InitLabelTextRecord(out, std::u16string(text ? text : u"", static_cast<size_t>(std::max(length, 0))).c_str()))
    return false;
  LabelBlock* to = LabelOf(out);
  // The label block is looked up again in the new record and its fields are copied singly, after
  // the text has been stored there.
  to->level = from->level;
  to->shown = from->shown;
  to->useLabel = from->useLabel;
  to->anchor = from->anchor;
  return true;
}

// The decimal number at text[i..], saturated at the largest int; the index after the digits.
size_t ReadReference(const std::u16string& text, size_t i, int64_t* n) {
  *n = 0;
  // Saturating on each digit keeps the 64-bit product small however many digits follow.
  // "99999999999" gives 2147483647, which is above any smaller object count, so such a reference
  // is left as written.
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    *n = std::min<int64_t>(*n * 10 + (text[i] - u'0'), std::numeric_limits<int32_t>::max());
    ++i;
  }
  return i;
}

}  // namespace

int UsesLabelInTools(const GObj* object) { return LabelOf(object)->useLabel ? 1 : 0; }
void SetUsesLabelInTools(GObj* object, int use) { LabelOf(object)->useLabel = use ? 1 : 0; }

// Bubble sort that swaps just neighbours in the wrong order, which keeps the order inside both
// groups: with marked B and D, the givens A B C D become B A D C after one pass and B D A C after
// the next. Only the slots move; the objects keep their tool index, so map entries stay right.
// MatchAssumedGivens relies on this order, since it stops at the first unmarked given.
void SortGivensMatchedFirst(Sketch* tool) {
  if (!tool || !tool->toolGivens) return;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t i = 0; i + 1 < tool->givenCount; ++i) {
      ToolGiven& a = tool->toolGivens[i];
      ToolGiven& b = tool->toolGivens[i + 1];
      if (a.object && b.object && !UsesLabelInTools(a.object) && UsesLabelInTools(b.object)) {
        std::swap(a, b);
        swapped = true;
      }
    }
  }
}

// The map holds one entry for each recorded object. With 3 givens among 10 objects, first is 3 and
// end is 10, so entries 3 to 9 are the steps. Without a tool the build is valid but empty.
int NewToolBuild(ToolBuild* build, Sketch* tool, int withPending, int withConstructionRoom) {
  *build = ToolBuild{};
  build->tool = tool;
  build->first = tool ? tool->givenCount : 0;
  build->end = tool ? tool->toolObjectCount : 0;
  int32_t capacity = build->end;
  // The additional entries lie from end upwards, outside the range of the recorded steps.
  if (withConstructionRoom && tool) {
    for (int32_t i = 0; i < tool->givenCount; ++i) capacity += ToolCodeParentCount(tool->toolGivens[i].genus);
  }
  build->capacity = capacity;
  // Zeroed memory matters: a null object means "no counterpart yet" to every reader of the map. At
  // least one entry is allocated, so a null result means that memory is short even for an empty
  // tool.
  build->map = static_cast<ToolBuildEntry*>(std::calloc(std::max(capacity, 1), sizeof(ToolBuildEntry)));
  if (!build->map) {
    *build = ToolBuild{};
    return 0;
  }
  if (withPending) {
    // The list is made in the heap of the sketch that is current now, the one the objects are
    // built into.
    if (!ListHeapAlloc(2, &build->pendingDerivatives, 0)) {
      std::free(build->map);
      *build = ToolBuild{};
      return 0;
    }
    build->hasPending = 1;
  }
  return 1;
}

// Frees the map but not the objects in it, which belong to their sketch. The record is cleared
// afterwards, so ending it a second time does nothing.
void EndToolBuild(ToolBuild* build, int createDerivatives) {
  if (build->hasPending) {
    uint32_t count = 0;
    ListCount(build->pendingDerivatives, &count);
    // The differentiator gets the list's address and runs before the list is freed. An empty list
    // is not handed over.
    if (createDerivatives && count) CreateDerivatives(&build->pendingDerivatives);
    ListHeapFree(&build->pendingDerivatives);
  }
  std::free(build->map);
  *build = ToolBuild{};
}

void ExpandLabelTemplate(const char16_t* text, int length, const ToolBuild& build, char16_t* out) {
  // Text beyond 255 characters is dropped before any reference is looked for.
  std::u16string rest(text, static_cast<size_t>(std::min(length, kTemplateLimit)));
  const Sketch* tool = build.tool;
  const int32_t givens = tool ? tool->givenCount : 0;
  const int32_t objects = tool ? tool->toolObjectCount : 0;
  size_t at = 0;
  while (true) {
    const size_t open = rest.find(u'{', at);
    if (open == std::u16string::npos) break;
    const size_t close = rest.find(u'}', open + 1);
    if (close == std::u16string::npos) break;
    int64_t n = 0;
    const size_t afterDigits = ReadReference(rest, open + 1, &n);
    // Zero, a number above the object count and a brace without digits are not references. The
    // search goes on just behind the digits or the brace, not behind the closing brace, so in
    // "{a{1}" the inner "{1}" is still found.
    if (n < 1 || n > objects || afterDigits == open + 1) {
      at = afterDigits > open + 1 ? afterDigits : open + 1;
      continue;
    }
    // References count from 1. Numbers up to the given count go through the givens' slots, whose
    // order sorting can change; higher ones go straight to the object table.
    const GObj* named = n <= givens ? tool->toolGivens[n - 1].object : tool->toolObjects[n - 1];
    GObj* counterpart = nullptr;
    if (named && named->toolIndex >= 0 && named->toolIndex < build.capacity)
      counterpart = build.map[named->toolIndex].object;
    // Stays in place when the named object has no counterpart at this moment, as with a step that
    // is built later.
    std::u16string label = u"?";
    if (counterpart) {
      int labelLength = 0;
      const char16_t* current = GetLabelText(counterpart, kLabelRequest, &labelLength);
      label.assign(current ? current : u"", static_cast<size_t>(std::max(labelLength, 0)));
    }
    // What 255 leaves once the reference itself is taken out. With 250 characters and the
    // reference "{12}", 246 remain and 9 are free, so a label of 12 characters is cut to 9 and the
    // text ends at exactly 255.
    const size_t room = kTemplateLimit - std::min<size_t>(kTemplateLimit, rest.size() - (close + 1 - open));
    if (label.size() > room) label.resize(room);
    rest.replace(open, close + 1 - open, label);
    // Continues behind the inserted label, so braces inside a label are not expanded in turn.
    at = open + label.size();
  }
  std::copy(rest.begin(), rest.end(), out);
  out[rest.size()] = 0;
}

// The destination must be the current sketch and the recorded parents must already have
// counterparts. The source is read first, then parents, data and label are prepared, and then the
// object is created or an equal one reused. The map entry is written near the end, after the last
// step that can fail, so it does not point to an object that was destroyed again.
ResultCode BuildToolObject(GObj* recorded, GObj** out, ToolBuild* build, int placePoints) {
  *out = nullptr;
  Sketch* destination = CurrentSketch();
  ToolBuildEntry* own = EntryOf(build, recorded);
  if (!destination || !own) return kResultFailed;
  const int32_t context = destination->operationCode;
  const bool exact = IsExactCopy(context);
  const bool isFree = recorded->constraintIndex == Method::kFree;
  const GObjClass& cls = GObjClassOf(recorded->classIndex);
  // Exact copies keep a derivative as it is, class data included; in the other contexts it is
  // computed afresh from the new function, and its recorded class data is not read.
  const bool rebuildDerivative = recorded->constraintIndex == Method::kDerivative && !exact;

  GObjBlueprint blueprint{recorded->constraintIndex, recorded->traced,     recorded->hiddenState,
                          recorded->classIndex,      recorded->genus,      recorded->layerOrderKey,
                          recorded->fillOpacity,     recorded->lineWeight, recorded->lineStyle,
                          recorded->pointStyle,      recorded->styleFlags, recorded->colour};

  RecordedParts parts;
  {
    // Makes the source sketch current for the reading alone. Everything is copied into parts,
    // because the lists made below must come from the destination's heap.
    CurrentSketchScope source(build->tool ? build->tool : destination);
    if (!ReadRecordedParts(recorded, !isFree, cls.FlattenData && !rebuildDerivative, exact && cls.FlattenGeometry,
                           &parts))
      return kResultOutOfMemory;
  }

  // Parents: the counterparts of the recorded parents.
  std::vector<uint32_t> parentHandles;
  const ToolBuildEntry* firstParentEntry = nullptr;
  for (size_t slot = 0; slot < parts.parents.size(); ++slot) {
    GObj* parent = GObjOfHandle(parts.parents[slot]);
    // A parent without a counterpart: the recorded construction is damaged.
    ToolBuildEntry* entry = EntryOf(build, parent);
    // Also reached when the parent is recorded but not yet built, which is why steps have to be
    // built in their recorded order.
    if (!entry || !entry->object) return kFlattenRecordDamaged;
    if (slot == 0) firstParentEntry = entry;
    parentHandles.push_back(entry->object->handle);
  }
  // The counterpart of the first parent runs the opposite way, so the two intersections of a
  // straight object with a curve change places. Without the exchange the step would land on the
  // other crossing point.
  const bool firstReversed = firstParentEntry && (firstParentEntry->flags & kBuiltReversed);
  if (firstReversed) {
    if (blueprint.constraintIndex == Method::kFirstStraightCurveIntersection) {
      blueprint.constraintIndex = Method::kSecondStraightCurveIntersection;
    } else if (blueprint.constraintIndex == Method::kSecondStraightCurveIntersection) {
      blueprint.constraintIndex = Method::kFirstStraightCurveIntersection;
    }
  }
  // Different recorded parents can map to one object, for instance when the same object serves as
  // two givens. This is checked before any list is allocated, so nothing has to be undone.
  if (!isFree &&
      !CheckParentCombination(blueprint.constraintIndex, parentHandles.data(), static_cast<int>(parentHandles.size())))
    return kResultParentsNotDistinct;

  // Data: none for a point on a path being defined; a fresh parameter for one being applied.
  std::vector<uint32_t> dataWords = parts.data;
  if (blueprint.constraintIndex == Method::kPointOnPath && !exact) {
    dataWords.clear();
    // The zeros reserve as many words as the path needs for its parameter; the placing step at the
    // end of the function fills them. In the other inexact contexts the data stays empty.
    if (context == kApplyingToolContext) {
      GObj* path = GObjOfHandle(parentHandles.empty() ? 0 : parentHandles[0]);
      const PathInterfaceRecord* ops = path ? PathInterfaceOfGenus(path->genus) : nullptr;
      dataWords.assign(ops ? ops->ParamWords : 0, 0);
    }
  }
  // From here until the object is created, each early return has to free both lists by hand.
  ListOffset parents = 0, data = 0;
  if (!MakeList(parentHandles, &parents)) return kResultOutOfMemory;
  if (!MakeList(dataWords, &data)) {
    ListHeapFree(&parents);
    return kResultOutOfMemory;
  }

  // A derivative outside exact copies is made again as the approximate derivative of its new function.
  CalculationSpec derivativeSpec{};
  void* creationContext = nullptr;
  if (rebuildDerivative) {
    GObj* function = GObjOfHandle(parentHandles.empty() ? 0 : parentHandles[0]);
    const CalculationPart* source = CalculationPartOf(recorded);
    EditTokenList edit{};
    ListOffset derivativeParents = 0;
    if (!function || !InitExpressionRecord(source->edit.kind, &derivativeSpec)) {
      ListHeapFree(&parents);
      ListHeapFree(&data);
      return kResultOutOfMemory;
    }
    // Yields both the token list and the parents of the new expression, so the parent list made
    // above no longer fits and is replaced.
    if (DifferentiateFunctionToEditTokens(function, 0, &edit, &derivativeParents, nullptr) != kResultOk) {
      InitCalculationData(nullptr, &derivativeSpec);
      ListHeapFree(&parents);
      ListHeapFree(&data);
      return kResultOutOfMemory;
    }
    // The initialised record already owns a token buffer, which must be freed before the new
    // tokens take its place.
    std::free(derivativeSpec.tokens);
    derivativeSpec.tokens = edit.tokens;
    derivativeSpec.count = edit.count;
    derivativeSpec.kind = edit.kind;
    derivativeSpec.flags = source->notation ? 0 : kCalculationEquationForm;
    ListHeapFree(&parents);
    parents = derivativeParents;
    blueprint.genus = Genus::kApproximateDerivative;
    // The specification is a local variable, so the pointer is good only during the creation call
    // in this function.
    creationContext = &derivativeSpec;
  }

  // Label: taken along when it travels with tools, or in an exact copy when the user gave it.
  const LabelBlock* recordedLabel = LabelOf(recorded);
  const bool labelAlong = recordedLabel->useLabel || (exact && recordedLabel->level >= kLabelGiven);
  LabelTextRecord label{};
  if (labelAlong && !TakeLabelAlong(recorded, &label)) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    if (rebuildDerivative) InitCalculationData(nullptr, &derivativeSpec);
    return kResultOutOfMemory;
  }

  // Reuse needs the class data to compare: classes that flatten their data are always made anew.
  const int allowReuse = context != kDefiningToolContext && !cls.FlattenData ? 1 : 0;
  uint16_t status = 0;
  GObj* object = CreateGObjFromSpec(blueprint, creationContext, parents, data, labelAlong ? &label : nullptr, 1, 0,
                                    &status, allowReuse);
  if (!object) return kResultOutOfMemory;
  // With reuse allowed the call may return an object that was already in the sketch. What follows
  // therefore asks isNew before changing its contents, and failure destroys new objects only.
  const bool isNew = status == kCreatedNew;
  auto fail = [&](ResultCode code) {
    if (isNew) {
      if (labelAlong) FreeLabelTextRecord(&object->label);
      DestroyGObj(object, 1, 1);
    }
    return code;
  };
  if (isNew) {
    object->fillOpacity = recorded->fillOpacity;
    object->colour = recorded->colour;
    if (parts.hasClassData && !ReadClassDataFromBlock(object, parts.classData)) return fail(kResultOutOfMemory);
    // A tick mark's position is a fraction along its path, so on a path running the other way it
    // is mirrored: 0.25 becomes 0.75. The mark's direction flips as well, provided it has a style.
    if (recorded->constraintIndex == Method::kTickMark && firstReversed) {
      TickMarkHead& mark = TickMarkOf(object);
      mark.position = 1.0 - mark.position;
      if (mark.style) mark.reversed = !mark.reversed;
    }
  }

  // Label templates of applied steps.
  if (context == kApplyingToolContext && labelAlong && isNew) {
    int length = 0;
    const char16_t* text = LabelText(LabelOf(object), &length);
    // A lone "=" is an ordinary label. With counterparts labelled A and B, "=Mid {1}{2}" becomes
    // "Mid AB". Other contexts keep the template text, so a copied or newly defined step still
    // carries its references.
    if (text && length > 1 && text[0] == u'=') {
      char16_t expanded[kTemplateLimit + 1];
      ExpandLabelTemplate(text + 1, length - 1, *build, expanded);
      SetGivenLabel(object, expanded, 0);
      // A measurement is switched to the display form that shows its label, so that the expanded
      // text appears with the value.
      if (GenusIsA(object->genus, Genus::kMeasurement)) SetValueDisplayForm(object, kDisplayLabel);
    }
  }
  object->selectable = recorded->selectable;

  if (exact && isNew) {
    object->labelOffsetX = recorded->labelOffsetX;
    object->labelOffsetY = recorded->labelOffsetY;
    LabelOf(object)->anchor = recordedLabel->anchor;
    object->defined = recorded->defined;
    if (const TextFormatOps* format = cls.TextFormatInterface) {
      if (format->TextFormatOf && format->SetObjectTextFormat) {
        if (const TextStyle* style = format->TextFormatOf(recorded)) {
          // The setter receives a local copy, so it does not read from the recorded object's
          // storage while it changes the new one.
          const TextStyle copy = *style;
          format->SetObjectTextFormat(object, &copy);
        }
      }
    }
    // Restores the stored geometry, so that an exact copy has the original's position.
    if (parts.hasGeometry &&
        !TransferGeometry(object, parts.geometry.data(), static_cast<uint32_t>(parts.geometry.size()), false))
      return fail(kResultOutOfMemory);
  }

  // A picture shows the recorded picture's image; a cropped picture makes its own from the picture it crops.
  if (isNew && object->classIndex == ObjClass::kPicture && object->constraintIndex != Method::kCroppedPicture)
    AssignPictureImage(recorded, object);

  // Automatic labels of new objects.
  if (isNew) {
    const DocumentPreferences& preferences = destination->preferences;
    // At most one of the three cases applies: the preference for new points goes first, then a
    // label that was shown on the recorded object, then the labels of a measured object's parents.
    if (object->classIndex == ObjClass::kPoint && preferences.autoLabelPoints && IsShownObject(object) &&
        !IsLabelShown(object)) {
      UpdateObjectLabel(object, 1, nullptr, 1);
    } else if (recordedLabel->shown && !IsLabelShown(object) && cls.LabelFollowsObject &&
               cls.LabelFollowsObject(object)) {
      UpdateObjectLabel(object, 1, nullptr, 1);
    } else if (preferences.autoLabelMeasured && IsShownObject(object) &&
               (GenusIsA(object->genus, Genus::kAnalyticMeasure) ||
                (GenusIsA(object->genus, Genus::kMeasurement) && MeasurementPartOf(object)->displayForm == 0))) {
      // Labels the parents rather than the object itself, so that a value whose text names them
      // can be read in the sketch.
      ShowParentLabels(object);
    }
    // An exact copy keeps its label where the original's stood, also when the label was made anew.
    if (exact && IsLabelShown(object)) {
      object->labelOffsetX = recorded->labelOffsetX;
      object->labelOffsetY = recorded->labelOffsetY;
      LabelOf(object)->anchor = recordedLabel->anchor;
    }
  }
  if (labelAlong && cls.TextKind < 6 && object->constraintIndex != Method::kTextWithReferences &&
      object->constraintIndex != Method::kTextOnPoint && object->toolIndex == -1)
    RefreshObjectPresentation(1, object);

  // Collects the handle for EndToolBuild. A reused object is not added, and a build opened without
  // a pending list skips this.
  if (rebuildDerivative && isNew && build->hasPending && !ListHeapAppend(&build->pendingDerivatives, object->handle))
    return fail(kResultOutOfMemory);

  own->object = object;
  // A new object starts without flags. For a reused one the creation status supplies the reshown
  // and reversed bits, whose positions agree with the map's flags.
  own->flags = static_cast<uint16_t>(isNew ? 0 : (kBuiltNotNew | (status & (kBuiltReshown | kBuiltReversed))));
  // For some constructions the direction follows a parent. The constraint's code is used here as
  // that parent's slot, with 0xFFFF for none, and a reversed parent makes this object reversed
  // too, so that later steps built on it swap sides correctly. It must follow the assignment
  // above, which would wipe the bit.
  if (const ConstraintRecord* record = FindConstraint(object->constraintIndex);
      record && record->ToolGivenCode != 0xFFFF && record->ToolGivenCode < parts.parents.size()) {
    const ToolBuildEntry* inherited = EntryOf(build, GObjOfHandle(parts.parents[record->ToolGivenCode]));
    if (inherited && (inherited->flags & kBuiltReversed)) own->flags |= kBuiltReversed;
  }

  if (placePoints && object->constraintIndex == Method::kPointOnPath && isNew) {
    GObj* path = ParentObjectAt(object, 0);
    const PathInterfaceRecord* ops = path ? PathInterfaceOfGenus(path->genus) : nullptr;
    uint32_t count = 0;
    uint32_t* stored = ListElements(object->data, &count);
    PointD placed{};  // the paths write the point even while they are undefined
    // The parameter is written straight into the object's data list, so the list must have room
    // for all of the path's words. The window rectangle is passed along for the choice of the
    // point.
    if (ops && ops->RandomPoint && stored && count >= ops->ParamWords)
      ops->RandomPoint(path, 1, &destination->windowRect, stored, nullptr, &placed);
  }
  *out = object;
  return kResultOk;
}

ResultCode CreateGivenPlaceholder(ToolBuild* build, int32_t i, GObj** out, int copying) {
  *out = nullptr;
  Sketch* tool = build->tool;
  if (!tool || i < 0 || i >= tool->givenCount) return kResultFailed;
  GObj* recorded = tool->toolGivens[i].object;
  ToolBuildEntry* entry = EntryOf(build, recorded);
  if (!entry) return kResultFailed;
  // The recorded object is made free for the duration of the call, so the builder reads no parents
  // or data and an object constructed in the source becomes an independent copy. Its constraint is
  // put back on success and failure alike.
  if (copying) {
    const ConstraintIndex constraint = recorded->constraintIndex;
    recorded->constraintIndex = Method::kFree;
    ResultCode result = BuildToolObject(recorded, out, build, 0);
    recorded->constraintIndex = constraint;
    // The builder leaves a new object without flags; this marks it as a given instead of something
    // the steps made.
    if (*out) entry->flags = kBuiltNotNew;
    return result;
  }
  // Whatever its recorded class, the given is represented by a free point, unless it is a
  // measurement or calculation, which needs a value object in its place.
  GObjBlueprint blueprint{Method::kFree,
                          0,
                          recorded->hiddenState,
                          ObjClass::kPoint,
                          Genus::kPoint,
                          0,
                          1.0f,
                          recorded->lineWeight,
                          recorded->lineStyle,
                          recorded->pointStyle,
                          0,
                          recorded->colour};
  CalculationSpec spec{};
  void* context = nullptr;
  if (recorded->classIndex == ObjClass::kMeasurement || recorded->classIndex == ObjClass::kCalculation) {
    const int32_t kind = recorded->classIndex == ObjClass::kCalculation ? CalculationPartOf(recorded)->edit.kind
                                                                        : ExpressionKind::kCalculation;
    if (!InitExpressionRecord(kind, &spec)) return kResultOutOfMemory;
    blueprint.classIndex = ObjClass::kCalculation;
    // The genus comes from the given's slot, not from the recorded object, so the placeholder has
    // the genus the tool asks for.
    blueprint.genus = tool->toolGivens[i].genus;
    context = &spec;
  }
  uint16_t status = 0;
  GObj* placeholder = CreateGObjFromSpec(blueprint, context, 0, 0, nullptr, 1, 0, &status, 0);
  if (!placeholder) return kResultOutOfMemory;
  // Marks the placeholder as not existing, since it stands for an object that has yet to be
  // supplied.
  placeholder->defined = 0;
  const LabelBlock* label = LabelOf(recorded);
  if (label->level >= kLabelAutomatic) {
    int length = 0;
    const char16_t* text = LabelText(label, &length);
    std::u16string copy(text ? text : u"", static_cast<size_t>(std::clamp(length, 0, kMaxLabelLength)));
    // A nonzero result is a failure. The placeholder is destroyed before it reaches the map, so
    // the entry stays empty.
    if (SetLabelText(placeholder, copy.c_str(), 0)) {
      DestroyGObj(placeholder, 1, 1);
      return kResultOutOfMemory;
    }
    LabelOf(placeholder)->level = kLabelGiven;
  }
  entry->object = placeholder;
  entry->flags = kBuiltNotNew;
  *out = placeholder;
  return kResultOk;
}

// Compares the whole label text exactly. An object that is shown with its label wins at once;
// otherwise the best scoring one is kept.
GObj* FindObjectByLabel(GObj* given, GenusIndex genus) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || LabelOf(given)->level < kLabelRequest) return nullptr;
  int length = 0;
  const char16_t* text = GetLabelText(given, kLabelRequest, &length);
  if (!text) return nullptr;
  const std::u16string wanted(text, static_cast<size_t>(std::max(length, 0)));
  GObj* best = nullptr;
  int bestScore = -1;
  for (GObj* candidate = sketch->lastObject; candidate; candidate = candidate->previous) {
    // Undefined objects, objects of another genus and labels that merely derive from parents
    // cannot match.
    if (!candidate->defined || !GenusIsA(candidate->genus, genus) || LabelOf(candidate)->level <= kLabelFromParents)
      continue;
    int candidateLength = 0;
    const char16_t* own = GetLabelText(candidate, kLabelRequest, &candidateLength);
    if (!own || std::u16string_view(own, static_cast<size_t>(std::max(candidateLength, 0))) != wanted) continue;
    const bool labelShown = IsLabelShown(candidate) != 0;
    const bool shown = candidate->hiddenState == kShown;
    if (labelShown && shown) return candidate;
    // A visible label outweighs a visible object: a hidden object with its label on scores 2, a
    // shown one with its label off scores 1, and neither gives 0, which still beats the initial
    // -1. The strict comparison keeps the first one met, the newest, when scores are equal.
    const int score = (labelShown ? 2 : 0) + (shown ? 1 : 0);
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  return best;
}

// Returns how many entries this call filled; those that were filled before are left alone and not
// counted.
int MatchAssumedGivens(ToolBuild* build, int32_t* missing, int stopWhenMissing) {
  Sketch* tool = build->tool;
  int matched = 0;
  int32_t absent = 0;
  bool deferred = false;
  for (int pass = 1; pass <= 2 && tool; ++pass) {
    // The second pass is for coordinate systems put off by the first. When the caller stops on
    // missing givens it is skipped as soon as one is absent, so no system is asked for on behalf
    // of a build that will not go on.
    if (pass == 2 && (!deferred || (stopWhenMissing && absent))) break;
    for (int32_t i = 0; i < tool->givenCount; ++i) {
      const ToolGiven& given = tool->toolGivens[i];
      // Relies on the assumed givens being first: the first one without the mark ends the search.
      if (!given.object || !UsesLabelInTools(given.object)) break;
      ToolBuildEntry* entry = EntryOf(build, given.object);
      if (!entry || entry->object) continue;
      if (GenusIsA(given.genus, Genus::kCoordinateSystem)) {
        if (pass == 1) {
          deferred = true;
          continue;
        }
        int made = 0;
        // This lookup can create the system, as its "made" result shows, which is why it waits
        // until the labels have been tried.
        GObj* system = FindMarkedObject(0, 0, 0, 0, &made, 0, 0, 0);
        if (!system) break;
        *entry = {system, kBuiltNotNew};
        ++matched;
        continue;
      }
      // The other givens were settled in the first pass; going through them again would count the
      // absent ones twice.
      if (pass != 1) continue;
      if (GObj* found = FindObjectByLabel(given.object, given.genus)) {
        *entry = {found, kBuiltNotNew};
        ++matched;
      } else {
        ++absent;
      }
    }
  }
  if (missing) *missing = absent;
  return matched;
}

void SelectBuiltObjects(ToolBuild* build) {
  // Covers the steps only: givens lie below first, and the additional construction entries start
  // at end. Steps that were not built have a null object and are passed over.
  for (int32_t i = build->first; i < build->end && i < build->capacity; ++i) {
    GObj* object = build->map[i].object;
    if (object && IsShownObject(object) && object->selectable) SelectGObj(object);
  }
}
