/*
 * Holds the content of text objects (a node tree, a style and a display list of node handles) and
 * supplies the operations of the caption class. Content arrives through SetTextObjectContent or
 * from a stored block through FlattenTextContent; both leave an empty box at the text's place and
 * then set up the display list. Changes mark the tree dirty, and the handler registered for the
 * text kind lays it out and fits the bounds. The object owns its tree and list, while display list
 * entries are handles to nodes. The rest converts trees to and from the stored text block, whose
 * layout depends on the section version.
 */
#include "text/objects/text_objects.h"
#include "model/bounds_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/object_handles.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraph_layout.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_references.h"
#include "text/objects/live_values.h"
#include "text/objects/text_object_frames.h"
#include "text/objects/text_placement.h"
#include "text/objects/text_references.h"
#include "text/objects/text_snapshots.h"
#include "text/styles/object_styles.h"
#include "text/styles/styled_text.h"

namespace {

// Sketch operation codes during which objects are read or rebuilt: no display-tree list is made.
bool IsReadingOrRebuilding() {
  const Sketch* sketch = CurrentSketch();
  return sketch && (sketch->operationCode == 2 || sketch->operationCode == 3);
}

// The list-size field of a construction: the entries of the display-tree list, computed by the text class.
constexpr uint16_t kListSizeComputed = 0xFFFE;
constexpr uint16_t kListSizeNone = 0xFFFF;

bool IsReferenceCaption(const GObj* object) {
  return object->classIndex == ObjClass::kCaption &&
         (object->constraintIndex == Method::kTextWithReferences || object->constraintIndex == Method::kTextOnPoint);
}

// Gives the number of entries, 0 meaning no list. Measurements, calculations and reference
// captions are settled by class first; for the others the construction's own size counts, and
// kListSizeComputed leaves the choice to the genus.
uint32_t DisplayListSizeOf(const GObj* object) {
  if (object->classIndex == ObjClass::kMeasurement || object->classIndex == ObjClass::kCalculation)
    return kValueDisplayListSize;
  if (IsReferenceCaption(object)) return CountReferenceWords(object);
  const ConstraintRecord* method = FindConstraint(object->constraintIndex);
  const uint16_t size = method ? method->ValueTextCode : kListSizeNone;
  if (size == kListSizeNone) return 0;
  if (size != kListSizeComputed) return size;
  if (GenusIsA(object->genus, Genus::kMeasurement)) return kValueDisplayListSize;
  return GenusIsA(object->genus, Genus::kFunction) ? 1 : 0;
}

// Gives the next multiple of 4: 13 becomes 16, and 16 stays.
uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }

// The counted text's size in a block: the count word, the bytes, a 0 and a pad to an even size.
uint32_t CountedSize(uint32_t textBytes) { return (2 + textBytes + 1 + 1) & ~1u; }

}  // namespace

int InitTextObjectDisplayList(GObj* object) {
  TextObjectPart* part = TextObjectPartOf(object);
  // The old list goes first and its offset is cleared, so an early return or a failed allocation
  // does not leave the object with a freed list. Having no list counts as success.
  ListHeapFree(&part->displayList);
  part->displayList = 0;
  const uint32_t size = DisplayListSizeOf(object);
  if (size == 0 || IsReadingOrRebuilding()) return 1;
  if (!ListHeapAllocList(size, &part->displayList, size)) return 0;
  // A caption's references fill the list in tree order.
  if (IsReferenceCaption(object))
    ForEachReference(object->parents, kFillReferenceEntries, part->displayList, part->tree);
  return 1;
}

int SetUpTextObjectDisplays(GObj* object) {
  if (!InitTextObjectDisplayList(object)) return 0;
  // The first refresh builds the displays of a caption's references anew.
  if (IsReferenceCaption(object)) {
    ClearReferenceDisplays(object);
  } else {
    // Clears the entries, so that no value from before is taken for a node.
    ResetReferenceEntries(object);
  }
  return 1;
}

int SetTextObjectContent(GObj* object, TextContent* content) {
  // The caller hands over the tree with the call, so without an object to take it the tree is
  // freed here.
  if (!object) {
    if (content) {
      FreeMfsNode(content->tree);
      content->tree = nullptr;
    }
    return 1;
  }
  TextObjectPart* part = TextObjectPartOf(object);
  // The offset is overwritten and not freed, as is the tree further down. The function is
  // therefore meant for a part that holds neither yet.
  part->displayList = 0;
  part->refreshRunning = 0;
  part->refreshPending = 0;
  part->highlightedReference = 0;
  part->referencesUsable = 1;
  TextContent made{};
  const Sketch* sketch = CurrentSketch();
  const bool applyingTool = sketch && sketch->operationCode == kApplyingCustomTool;
  if (!content) {
    // Without content the object gets a placeholder, so that it has a tree to lay out from the
    // start.
    made.tree = NewMfsNode(kMfsPlaceholder, nullptr, 0);
    if (!made.tree) return 0;
    made.format = part->format;
    const Point16 place = PlaceNewTextObject(object->classIndex);
    made.x = place.x;
    made.y = place.y;
    content = &made;
  } else if (applyingTool && object->classIndex == ObjClass::kCaption) {
    // A caption made by a custom tool takes a new place and the object's own style in place of
    // those in the content.
    const Point16 place = PlaceNewTextObject(object->classIndex);
    content->x = place.x;
    content->y = place.y;
    std::memcpy(content->format.word, object->textStyle, sizeof content->format.word);
  }
  // From here on the tree belongs to the object, even when the set-up at the end fails, so the
  // caller must not free it.
  part->tree = content->tree;
  part->format = content->format;
  // The box starts empty at the text's place; FitTextObjectBounds later works out right and bottom
  // from this left and top.
  object->bounds = {content->x, content->y, content->x, content->y};
  NoteBoundsChanged(object);
  return SetUpTextObjectDisplays(object);
}

void ResetReferenceEntries(GObj* object) {
  if (object->classIndex == ObjClass::kCaption && GenusIsA(object->genus, Genus::kLinkedText)) {
    InvalidateVolatileDisplays(object);
    return;
  }
  uint32_t count = 0;
  uint32_t* entries = ListElements(TextObjectPartOf(object)->displayList, &count);
  // Zero is the value SetDisplayListNode stores for no node. An object without a list has nothing
  // to clear.
  if (entries) std::fill(entries, entries + count, 0u);
}

void FreeTextObjectContent(GObj* object) {
  TextObjectPart* part = TextObjectPartOf(object);
  ListHeapFree(&part->displayList);
  // Both fields are cleared after freeing, so that the object does not go on pointing to released
  // memory.
  part->displayList = 0;
  FreeMfsNode(part->tree);
  part->tree = nullptr;
}

MfsNode* DisplayListNode(const GObj* object, uint32_t entry) {
  uint32_t count = 0;
  const uint32_t* entries = ListElements(TextObjectPartOf(object)->displayList, &count);
  // An entry past the end of the list is treated like an empty one, so callers may ask for a fixed
  // entry without checking the list's size.
  if (!entries || entry >= count) return nullptr;
  return MfsNodeOfHandle(entries[entry]);
}

int SetDisplayListNode(GObj* object, uint32_t entry, MfsNode* node) {
  TextObjectPart* part = TextObjectPartOf(object);
  const ObjectHandle handle = node ? MfsNodeHandle(node) : 0;
  // A node that gets no handle is refused before the list is touched.
  if (node && !handle) return 0;
  uint32_t count = 0;
  ListCount(part->displayList, &count);
  // The list grows with empty entries up to the one wanted: with 2 entries, storing into entry 4
  // appends three zeros.
  while (count <= entry) {
    if (!ListHeapAppend(&part->displayList, 0)) return 0;
    ++count;
  }
  // The elements are looked up after the appends, because appending may change the list's offset
  // and move its contents.
  ListElements(part->displayList, &count)[entry] = handle;
  return 1;
}

bool IsPendingGroupMember(const GObj* object) {
  const Sketch* sketch = CurrentSketch();
  // A pendingGroup of -1 means no group; any other value counts while it is below the sketch's
  // pendingCount.
  return object->pendingGroup != -1 && sketch && object->pendingGroup < sketch->pendingCount;
}

// --- the text-format interface ---

const TextStyle* TextFormatOf(const GObj* object) { return &TextObjectPartOf(object)->format; }

int32_t WriteObjectText(const GObj* object, void* output, MfsWriteOptions* writer) {
  const MfsNode* tree = TextObjectPartOf(object)->tree;
  return tree ? WriteMfs(tree, output, writer) : 0;
}

void SetObjectTextFormat(GObj* object, const TextStyle* format) {
  TextObjectPart* part = TextObjectPartOf(object);
  // The style is held twice, in the part and in the object's own words, and both must be written
  // to stay equal. The whole tree is marked dirty because its measures depend on the style.
  part->format = *format;
  for (int i = 0; i < kTextStyleWordCount; ++i) object->textStyle[i] = static_cast<uint16_t>(format->word[i]);
  if (part->tree) MarkMfsSubtreeDirty(part->tree);
}

int TextObjectChangeApplies(GObj* object, int kind, int32_t valueDisplayForm) {
  // refreshRunning keeps a change that arrives during a refresh from starting another one on the
  // same object.
  if (IsPendingGroupMember(object) || IsReadingOrRebuilding() || TextObjectPartOf(object)->refreshRunning) return 0;
  const GenusIndex genus = object->genus;
  // The tests run in order and the first match decides, so moving one changes the answer for
  // objects that belong to several of these genera. A free caption does not react to label
  // changes.
  if (IsCompoundGenus(genus)) return 1;
  if (GenusIsA(genus, Genus::kAnalyticMeasure) && !GenusIsA(genus, Genus::kFunction))
    return kind == kRefreshParentLabel ? 1 : 0;
  if (GenusIsA(genus, Genus::kMeasurement)) return kind == kRefreshOwnLabel || valueDisplayForm == 0 ? 1 : 0;
  if (GenusIsA(genus, Genus::kCaption))
    return object->constraintIndex != Method::kFree && kind != kRefreshOwnLabel ? 1 : 0;
  return 1;
}

// Passes display form 0, with which an object that gets as far as the kMeasurement test reacts to
// each kind of change.
int TextChangeApplies(GObj* object, int kind) { return TextObjectChangeApplies(object, kind, 0); }

void RefreshStaleTextObject(GObj* object) {
  if (IsPendingGroupMember(object) || IsReadingOrRebuilding() || TextObjectPartOf(object)->refreshRunning) return;
  // The old entries are dropped before the recompute, so that it does not work from outdated
  // displays.
  ResetReferenceEntries(object);
  if (!IsPendingGroupMember(object)) RecomputeAndInvalidate(object);
}

const TextFormatOps* TextObjectFormatOps() {
  // The table is static, so the pointer handed out stays valid.
  static constexpr TextFormatOps kOps = {TextFormatOf, WriteObjectText, SetObjectTextFormat, TextChangeApplies,
                                         RefreshStaleTextObject};
  return &kOps;
}

void SetTextObjectColour(GObj* object, uint32_t rgb) {
  if (!object) return;
  TextStyle change{};
  // The lowest byte comes first: 0x0000FF gives 255, 0, 0. The style words other than the colour's
  // stay 0 in the change.
  const uint8_t bytes[3] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)};
  StoreColourTriple(&change.word[kStyleRed], bytes);
  SetObjectStyle(0, object, &change);
}

void SyncEditorFrame(GObj* object, const MfsNode* editorTree) {
  MfsNode* box = DisplayListNode(object, kValueDisplayBoxEntry);
  if (!box || box->type != kMfsLiveValue || !editorTree) return;
  // Invalidated here at the old bounds and again at the end, so that both the area left and the
  // area newly covered are repainted.
  InvalidateObject(object);
  BoxedValueData* data = BoxedValueOf(box);
  // The value itself is hidden while the box takes the size of the editor's text, overhang
  // included.
  data->flags |= kBoxedValueHidden;
  const auto clamp = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); };
  const int16_t width = clamp(int64_t{editorTree->width} + editorTree->overhang);
  const int16_t ascent = clamp(editorTree->ascent);
  const int16_t descent = clamp(editorTree->descent);
  if (data->width != width || data->ascent != ascent || data->descent != descent) {
    data->width = width;
    data->ascent = ascent;
    data->descent = descent;
    MarkMfsDirty(box);
  }
  RemeasureTextObject(object);
  InvalidateObject(object);
}

// --- the class operations of captions ---

void FitTextObjectBounds(GObj* object) {
  TextObjectPart* part = TextObjectPartOf(object);
  MfsNode* tree = part->tree;
  if (!tree) return;
  // A clean tree is not laid out again, so whoever changes the text or style must mark it dirty
  // first. The port is borrowed for measuring and must be released.
  if (tree->layoutState != kMfsClean) {
    DrawPort* port = AcquireSketchPort(nullptr);
    MfsDrawContext context = MakeMfsDrawContext(port, &part->format, 0, 0);
    LayoutMfsTree(tree, &context);
    ReleaseSketchPort(port);
    // Layout may have normalised the tree: the reference list names the reference nodes anew.
    if (IsReferenceCaption(object)) ForEachReference(object->parents, kStoreReferenceNodes, part->displayList, tree);
  }
  // The margins count on both sides: a tree 80 wide with overhang 2 and a margin of 3 gives 88.
  // Left and top stay, so the box grows to the right and downwards.
  const int64_t width = int64_t{tree->width} + tree->overhang + 2 * int64_t{DrawingMetrics.TextMarginX};
  const int64_t height = int64_t{tree->ascent} + tree->descent + 2 * int64_t{DrawingMetrics.TextMarginY};
  Rect16& b = object->bounds;
  b.right = SaturateMfsPosition(b.left + width);
  b.bottom = SaturateMfsPosition(b.top + height);
}

void RemeasureTextObject(GObj* object) {
  if (MfsNode* tree = TextObjectPartOf(object)->tree) MarkMfsSubtreeDirty(tree);
  // A member of a pending group is left dirty and keeps its bounds for now.
  if (IsPendingGroupMember(object)) return;
  // For captions this is FitTextObjectBounds while a CaptionClassScope is alive; a text kind
  // without a handler is just left dirty.
  if (TextKindHandlerOp handler = TextKindHandlerOf(GObjClassOf(object->classIndex).TextKind)) handler(object);
}

int HitTextObject(int16_t x, int16_t y, const GObj* object) {
  if (!PointInObjectBounds(x, y, object)) return 0;
  MfsNode* tree = TextObjectPartOf(object)->tree;
  const bool selected = object->nextSelected != kGObjUnlinked;
  // Only unselected text of several lines is tested line by line, so that the blank space beside a
  // short line does not count as a hit. In the other cases the bounds decide alone.
  MfsNode* paragraph = tree && !selected ? FindParagraphNode(tree) : nullptr;
  if (!paragraph || ParagraphLineCount(paragraph) <= 1 || tree->layoutState != kMfsClean) return 1;
  // Relative to the text's origin: the left margin and the first baseline.
  const Point16 margin = ReferenceTextMargin(object);
  const int64_t px = int64_t{x} - object->bounds.left - margin.x;
  const int64_t py = int64_t{y} - object->bounds.top - margin.y - tree->ascent;
  // The reach to the left and right of a line grows with the preference: a magnetism of 4 gives
  // 11. Above and below it is one unit.
  const int64_t widen = 2 * int64_t{LivePreferences().selectionMagnetism} + 3;
  for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) {
    Rect16 box{};
    // A line whose box cannot be found counts as hit, which falls back to the answer from the
    // bounds.
    if (!NodeBoxInRoot(line, &box)) return 1;
    if (px >= box.left - widen && px < box.right + widen && py >= box.top - 1 && py < box.bottom + 1) return 1;
  }
  return 0;
}

GObj* MakeTextObjectTwin(void* ignored, GObj* object) {
  GObj* twin = CloneGObjSharingData(ignored, object);
  if (!twin) return nullptr;
  // The byte copy also brings over the original's tree pointer and list offset. They are cleared
  // below, because otherwise both objects would free the same memory.
  std::memcpy(ClassPartOf(twin), ClassPartOf(object), sizeof(TextObjectPart));
  TextObjectPart* part = TextObjectPartOf(twin);
  part->displayList = 0;
  part->tree = nullptr;
  part->refreshRunning = 0;
  return twin;
}

void DrawTextObjectScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  MfsNode* tree = TextObjectPartOf(object)->tree;
  if (!draw) return;
  if (tree) {
    // Marking the tree dirty forces a new layout for this port even when the one for the screen is
    // clean.
    MarkMfsSubtreeDirty(tree);
    // Reflow is off for this layout alone; the earlier setting comes back right after it.
    const bool reflow = SetReflowEnabled(false);
    MfsDrawContext context = MakeMfsDrawContext(port, &TextObjectPartOf(object)->format, 0, 0);
    LayoutMfsTree(tree, &context);
    SetReflowEnabled(reflow);
  }
  const Rect16 saved = object->bounds;
  const Point16 origin = PrintOrigin();
  const double scale = PrintScale();
  auto device = [&](int16_t value, int16_t offset) {
    // An edge at 100 with offset 10 and scale 4 lands on 440. The limit of 30000 stays below the
    // 16-bit maximum, which leaves room for frames drawn a little outside the bounds.
    return static_cast<int16_t>(std::clamp(std::lround((offset + value) * scale), -30000L, 30000L));
  };
  // The draw operation reads the object's bounds, so they are replaced by device coordinates for
  // the call and restored straight after.
  object->bounds = {device(saved.left, origin.x), device(saved.top, origin.y), device(saved.right, origin.x),
                    device(saved.bottom, origin.y)};
  draw(port, object);
  object->bounds = saved;
  // The tree now has print measures, so it is marked dirty to be laid out again before its next
  // use on screen.
  if (tree) MarkMfsSubtreeDirty(tree);
}

uint32_t TextLikeStyleCaps(const GObj*) { return kTextLikeStyleCaps; }
uint32_t TextLikeStyleSlot(const GObj*) { return kTextLikeStyleSlot; }

namespace {

void FreeCaptionData(GObj* object) { FreeTextObjectContent(object); }

int InitCaptionData(GObj* object, void* content) {
  // A null content is allowed: SetTextObjectContent then makes a placeholder.
  return SetTextObjectContent(object, static_cast<TextContent*>(content));
}

// The displays of a caption: its own tree for every option.
int NoCaptionOptions(const GObj*, TextRefOption*, int) { return 0; }
void CaptionReferenceStatus(const GObj* object, uint32_t, int* followsStamp, int* isVolatile, int* stop) {
  *followsStamp = 1;
  *isVolatile = 1;
  *stop = object->defined ? 0 : 1;
}
// The innermost first descendant of a tree: the node reached through first children.
MfsNode* InnermostFirst(MfsNode* node) {
  // The depth limit bounds the walk, so on a very deep tree the result may still have children.
  for (int depth = 0; node->firstChild && depth < kMfsWalkDepthLimit; ++depth) node = node->firstChild;
  return node;
}

MfsNode* CaptionDisplay(GObj* object, uint32_t option, TextRefDisplay* display, int) {
  TextObjectPart* part = TextObjectPartOf(object);
  // A waiting refresh is done first, so that the display shows current references, but not from
  // within a running refresh, which would re-enter it.
  if (part->refreshPending && !part->refreshRunning) RefreshLiveReferences(object);
  *display = {};
  // Option 0 asks for a flattened display without font, size or wrapping; any other option keeps
  // these and wraps.
  display->dropFontAndSize = option == 0 ? 1 : 0;
  display->flatten = option == 0 ? 1 : 0;
  display->wrap = option == 0 ? 0 : 1;
  display->style = part->format;
  MfsNode* tree = part->tree;
  // An analytic measure whose chosen form holds a choice of its own shows that part without it.
  if (!tree || tree->type != kMfsChoice || IsCompoundGenus(object->genus) ||
      !GenusIsA(object->genus, Genus::kAnalyticMeasure))
    return tree;
  MfsNode* chosen = GetChosenAlternative(tree);
  MfsNode* inner = chosen ? InnermostFirst(chosen) : nullptr;
  if (!inner || inner->type != kMfsChoice) return tree;
  // The inner choice is switched to its first alternative just while the copy is made. It is set
  // to 1 again before the result is checked, so a failed copy does not leave it switched.
  SetChoiceSelection(inner, 0);
  MfsNode* resolved = ResolveMfsTree(tree, display->flatten != 0, display->dropFontAndSize != 0);
  SetChoiceSelection(inner, 1);
  if (!resolved) return tree;
  // Tells the caller that this tree is a copy to free. The other returns hand out the object's own
  // tree, which must not be freed.
  display->owned = 1;
  return resolved;
}
constexpr TextRefInterface kCaptionTextRef = {NoCaptionOptions, CaptionReferenceStatus, CaptionDisplay};
const TextRefInterface* CaptionTextRefInterface(const GObj*) { return &kCaptionTextRef; }

constexpr ResultCode kStoredBlockUnknown = 39;

}  // namespace

ResultCode FlattenTextContent(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const uint32_t version = context->settings.sectionVersion;
  const auto encoding = static_cast<EncodingIndex>(context->settings.encodingIndex);
  const bool fromObject = source.kind == kFlattenSideObject;
  const bool toObject = target.kind == kFlattenSideObject;
  // The size pass adds the space that a transfer will need. From an object it has to build the
  // complete text, since the length is not known otherwise, and it leaves an inexact result for
  // the transfer to report.
  if (context->mode == kFlattenSize) {
    if (fromObject && source.object) {
      ResultCode ignored = kResultOk;
      const std::string text = TextBlockText(TextObjectPartOf(source.object)->tree, version, encoding, &ignored);
      target.size += TextBlockSpace(static_cast<uint32_t>(text.size()), version);
      return kResultOk;
    }
    if (!fromObject && source.cursor) {
      StoredTextBlock block{};
      if (IsFailure(ParseTextBlock(source.cursor, FlattenBytesLeft(source), version, &block)))
        return kStoredBlockUnknown;
      target.size += block.space;
      return kResultOk;
    }
    return kFlattenMessageRefused;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  if (fromObject && !toObject && source.object && target.cursor) {
    GObj* object = source.object;
    ResultCode result = kResultOk;
    const std::string text = TextBlockText(TextObjectPartOf(object)->tree, version, encoding, &result);
    const uint32_t written =
        WriteTextBlock(text, object->bounds.left, object->bounds.top, version, target.cursor, FlattenBytesLeft(target));
    // Nothing is written when the block does not fit in the remaining room.
    if (!written) return kFlattenRecordDamaged;
    AdvanceRecordSide(context, &target, written);
    // May be kTextBlockInexact although the block was written, so the caller learns that
    // characters were lost.
    return result;
  }
  if (!fromObject && toObject && source.cursor && target.object) {
    GObj* object = target.object;
    StoredTextBlock block{};
    const ResultCode parsed = ParseTextBlock(source.cursor, FlattenBytesLeft(source), version, &block);
    // A parse that fails outright returns before the object is touched. A block merely marked
    // damaged goes on with empty text.
    if (IsFailure(parsed)) return parsed;
    ResultCode result = kResultOk;
    MfsNode* tree =
        TextBlockTree(block.damaged ? "" : block.text, block.damaged ? 0 : block.count, version, encoding, &result);
    TextObjectPart* part = TextObjectPartOf(object);
    // The object may already have a tree, so it is freed here; InitTextObjectDisplayList does the
    // same for an old list.
    FreeMfsNode(part->tree);
    part->tree = tree;
    // The block holds a position and text but no style, so the format comes from the caption style
    // of the preferences in force.
    const uint16_t* words = PreferencesInForce().textStyles[TextKind::kCaption];
    for (int i = 0; i < kTextStyleWordCount; ++i) part->format.word[i] = static_cast<int16_t>(words[i]);
    object->bounds = {block.x, block.y, block.x, block.y};
    NoteBoundsChanged(object);
    // An earlier failure is not overwritten, so the first cause is the one reported.
    if (!SetUpTextObjectDisplays(object) && !IsFailure(result)) result = kTextBlockNoMemory;
    // The cursor moves on even if the markup was bad, so that the next record is read from its
    // proper start.
    AdvanceRecordSide(context, &source, block.space);
    return result;
  }
  return kFlattenMessageRefused;
}

GObjClass CaptionClassOps() {
  // Operations not set here stay null in this row, which the scope merges with the one the caption
  // class has.
  GObjClass ops{};
  ops.ObjectSize = kTextObjectSize;
  ops.Draw = DrawTextObjectFrame;
  ops.DrawSelected = DrawTextObjectFrameSelected;
  ops.DrawScaled = DrawTextObjectScaled;
  ops.RemeasureText = RemeasureTextObject;
  ops.HitTest = HitTextObject;
  ops.InitData = InitCaptionData;
  ops.FreeData = FreeCaptionData;
  ops.MakeTwin = MakeTextObjectTwin;
  ops.FlattenData = FlattenTextContent;
  ops.WriteExtraRecords = TransferTextObjectRefs;
  ops.StyleCaps = TextLikeStyleCaps;
  ops.DefaultStyleSlot = TextLikeStyleSlot;
  ops.GetTextRefInterface = CaptionTextRefInterface;
  ops.TextFormatInterface = TextObjectFormatOps();
  return ops;
}

CaptionClassScope::CaptionClassScope()
    : row_(ObjClass::kCaption, MergeGObjClassOps(GObjClassOf(ObjClass::kCaption), CaptionClassOps())),
      copies_(SnapshotKindIndex::kTexts,
              MergeSnapshotKindOps(SnapshotKindOf(SnapshotKindIndex::kTexts), TextSnapshotOps())),
      previousHandler_(RegisterTextKindHandler(TextKind::kCaption, FitTextObjectBounds)) {}

// The body runs before the members are destroyed, so the handler goes back before the class row
// and snapshot operations do. Nested scopes must end in reverse order for each to restore the
// right handler.
CaptionClassScope::~CaptionClassScope() { RegisterTextKindHandler(TextKind::kCaption, previousHandler_); }

// --- the stored text block ---

std::string TextBlockText(const MfsNode* tree, uint32_t version, EncodingIndex encoding, ResultCode* result) {
  if (!tree) return {};
  if (version >= kTextBlockMarkupVersion) {
    // The result is a string of bytes, so UTF-16 is replaced by the Windows Latin encoding.
    // TextBlockTree makes the same replacement when reading, and the two must agree.
    MfsWriteOptions options{nullptr, nullptr, 0, encoding == kEncodingUtf16 ? kEncodingWindowsLatin : encoding};
    // The first call has no output and just counts; the second writes into a string of that size.
    const int32_t count = WriteMfs(tree, nullptr, &options);
    if (count <= 0) return {};
    std::string text(static_cast<size_t>(count), '\0');
    WriteMfs(tree, text.data(), &options);
    // The larger code wins, so an earlier, higher result is not lowered.
    if ((options.flags & kMfsWriteLossy) && result) *result = std::max(*result, kTextBlockInexact);
    return text;
  }
  // Versions before markup store plain text, which is written as UTF-8 first and then converted to
  // the stored encoding, again by counting and then filling.
  MfsWriteOptions plain{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf8};
  const int32_t count = WriteMfs(tree, nullptr, &plain);
  if (count <= 0) return {};
  std::string utf8(static_cast<size_t>(count), '\0');
  WriteMfs(tree, utf8.data(), &plain);
  int32_t inexact = 0;
  const int units = ConvertTextEncoding(encoding, kEncodingUtf8, utf8.data(), count, nullptr, &inexact);
  // If nothing can be converted, the text is empty and the result says that it is inexact.
  if (units <= 0) {
    if (result) *result = std::max(*result, kTextBlockInexact);
    return {};
  }
  std::string text(static_cast<size_t>(units), '\0');
  ConvertTextEncoding(encoding, kEncodingUtf8, utf8.data(), count, text.data(), &inexact);
  if (inexact && result) *result = std::max(*result, kTextBlockInexact);
  return text;
}

uint32_t TextBlockSpace(uint32_t textBytes, uint32_t version) {
  // Six bytes of text need a counted size of 10: version 1 gives 14, rounded to 16, and a later
  // version gives 12 + 4 + 10 = 26, rounded to 28.
  if (version <= 1) return RoundUp4(4 + CountedSize(textBytes));
  return RoundUp4(kTextBlockHeaderSize + 4 + CountedSize(textBytes));
}

uint32_t WriteTextBlock(const std::string& text, int16_t x, int16_t y, uint32_t version, uint8_t* out, uint32_t room) {
  // The count is stored in 16 bits, so text beyond 65535 bytes is cut off.
  const auto n = static_cast<uint32_t>(std::min<size_t>(text.size(), 0xFFFF));
  const uint32_t space = TextBlockSpace(n, version);
  if (space > room) return 0;
  // The zeros provide the byte that ends the text and the padding, neither of which is written
  // separately.
  std::memset(out, 0, space);
  uint8_t* cursor = out;
  uint8_t* end = out + space;
  if (version > 1) {
    PutU32(&cursor, end, kTextBlockTag);
    // The length is stored before rounding, 26 for six bytes of text, and ParseTextBlock rounds it
    // up again to find the space of 28.
    PutU32(&cursor, end, kTextBlockHeaderSize + 4 + CountedSize(n));
    // The offset from the end of the header to the counted text, which skips the 4 bytes of x and
    // y.
    PutU32(&cursor, end, 4);
  }
  PutU16(&cursor, end, static_cast<uint16_t>(x));
  PutU16(&cursor, end, static_cast<uint16_t>(y));
  PutU16(&cursor, end, static_cast<uint16_t>(n));
  std::memcpy(cursor, text.data(), n);
  return space;
}

ResultCode ParseTextBlock(const uint8_t* block, uint32_t available, uint32_t version, StoredTextBlock* out) {
  *out = {};
  const uint8_t* end = block + available;
  if (version <= 1) {
    const uint8_t* cursor = block;
    uint16_t x = 0, y = 0, n = 0;
    if (!TakeU16(&cursor, end, &x) || !TakeU16(&cursor, end, &y) || !TakeU16(&cursor, end, &n))
      return kFlattenRecordDamaged;
    // The count must fit in what is left. The space is limited to the bytes available, so a last
    // block may lack its padding. The text pointer refers into the caller's buffer and is valid
    // only as long as that is.
    if (static_cast<uint32_t>(end - cursor) < n) return kFlattenRecordDamaged;
    *out = {static_cast<int16_t>(x),
            static_cast<int16_t>(y),
            reinterpret_cast<const char*>(cursor),
            n,
            std::min(available, RoundUp4(n + 7u)),
            0};
    return kResultOk;
  }
  const uint8_t* cursor = block;
  uint32_t tag = 0, length = 0, offset = 0;
  if (!TakeU32(&cursor, end, &tag) || !TakeU32(&cursor, end, &length) || !TakeU32(&cursor, end, &offset))
    return kFlattenRecordDamaged;
  // Computed in 64 bits, so that a length close to the 32-bit maximum does not wrap to a small
  // number and pass the test below.
  const uint64_t space = (static_cast<uint64_t>(length) + 3) & ~3ull;
  // The counted text starts at 12 + offset.
  if (tag != kTextBlockTag || static_cast<uint64_t>(length) < static_cast<uint64_t>(offset) + 12 || space > available) {
    // With the right tag, a bad length is reported as success with the damaged flag, and space
    // tells how far to skip. A wrong tag is an error, since the bytes may not be a text block at
    // all.
    out->damaged = 1;
    out->space = static_cast<uint32_t>(std::min<uint64_t>(space, available));
    return tag != kTextBlockTag ? kFlattenRecordDamaged : kResultOk;
  }
  // The position always follows the header, whatever the offset. The reads need no test: an offset
  // below 4 is rejected further down, and a larger one has already proved the block to be at least
  // 16 bytes long.
  const uint8_t* position = block + kTextBlockHeaderSize;
  uint16_t x = 0, y = 0, n = 0;
  TakeU16(&position, end, &x);
  TakeU16(&position, end, &y);
  const uint8_t* text = block + kTextBlockHeaderSize + offset;
  const uint8_t* blockEnd = block + space;
  // An offset below 4 would make the counted text overlap the position. The count word and then
  // the text must also end within the block.
  if (offset < 4 || text + 2 > blockEnd || !TakeU16(&text, blockEnd, &n) ||
      static_cast<uint32_t>(blockEnd - text) < n) {
    out->damaged = 1;
    out->space = static_cast<uint32_t>(space);
    return kResultOk;
  }
  *out = {static_cast<int16_t>(x),
          static_cast<int16_t>(y),
          reinterpret_cast<const char*>(text),
          n,
          static_cast<uint32_t>(space),
          0};
  return kResultOk;
}

MfsNode* ReadOldFormatText(const char* bytes, uint32_t count, EncodingIndex encoding) {
  std::vector<std::pair<uint32_t, uint32_t>> lines;  // start, length
  uint32_t start = 0;
  for (uint32_t i = 0; i < count;) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back({start, i - start});
      const char first = bytes[i++];
      // A pair of different break characters is one break, two equal ones are two: a, CR, LF, b,
      // CR, CR, c gives the lines a, b, an empty one and c.
      if (i < count && (bytes[i] == '\r' || bytes[i] == '\n') && bytes[i] != first) ++i;
      start = i;
    } else {
      ++i;
    }
  }
  // A break at the very end does not add an empty line, but an empty text still gives one line, so
  // the list has at least one entry.
  if (start < count || lines.empty()) lines.push_back({start, count - start});
  auto run = [&](MfsNode* parent, uint32_t from, uint32_t length) -> MfsNode* {
    // An empty line needs a node of its own to take up a line in the paragraph.
    if (length == 0) return NewMfsNode(kMfsPlaceholder, parent, 0);
    char16_t* wide = nullptr;
    const int units = EncodingToWide(encoding, 0, bytes + from, static_cast<int>(length), &wide, nullptr);
    // If the conversion yields nothing, the node is made from the raw bytes instead. The wide
    // buffer is freed in both cases.
    MfsNode* node = units > 0 ? NewTextNode(parent, wide, units) : NewTextNodeA(parent, bytes + from, length);
    std::free(wide);
    return node;
  };
  // A single line is returned as a bare node without a paragraph round it.
  if (lines.size() == 1) return run(nullptr, lines[0].first, lines[0].second);
  MfsNode* paragraph = NewParagraphNode(nullptr, 0);
  if (!paragraph) return nullptr;
  for (const auto& line : lines) {
    if (!run(paragraph, line.first, line.second)) {
      // The lines made so far are children of the paragraph and are freed with it.
      FreeMfsNode(paragraph);
      return nullptr;
    }
  }
  return paragraph;
}

MfsNode* TextBlockTree(const char* text, uint32_t count, uint32_t version, EncodingIndex encoding, ResultCode* result) {
  *result = kResultOk;
  // Before kTextBlockMarkupVersion the bytes are plain text, from then on markup, matching the
  // choice in TextBlockText.
  if (version < kTextBlockMarkupVersion) {
    MfsNode* tree = ReadOldFormatText(text, count, encoding);
    if (!tree) *result = kTextBlockNoMemory;
    return tree;
  }
  MfsParseOptions options{nullptr, nullptr, encoding == kEncodingUtf16 ? kEncodingWindowsLatin : encoding, 0, 0};
  MfsNode* tree = nullptr;
  const ResultCode parsed = ParseMfs(&options, &tree, text, static_cast<int32_t>(count));
  if (parsed == kMfsParseNoMemory) {
    *result = kTextBlockNoMemory;
  } else if (parsed >= kMfsParseSyntaxError) {
    *result = kTextBlockBadMarkup;
  } else if (options.inexact) {
    *result = kTextBlockInexact;
  }
  // The tree is returned whatever the result says, and it is null if the parser set none.
  return tree;
}

// Moves *position back over spaces and equals signs and cuts *count there: in "x = 5" position 4
// becomes 1, leaving "x". A null text or a position outside 0 to *count returns 0 and changes
// nothing.
int FindValueTextStart(const char* text, uint32_t* count, int32_t* position) {
  if (!text || *position < 0 || static_cast<uint32_t>(*position) > *count) return 0;
  int32_t p = *position;
  while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '=')) --p;
  *position = p;
  *count = static_cast<uint32_t>(p);
  return 1;
}
