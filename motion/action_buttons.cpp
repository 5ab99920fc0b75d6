/*
 * Gives action buttons their whole life as objects: creating them over a list of targets,
 * captioning and sizing them, writing and reading their stored record, and carrying out their
 * action when pressed. The button's kind, kept in its data head, steers nearly everything:
 * PerformButton picks the action by it and ButtonCaptionImpl picks the caption template. A new
 * button is recomputed, labelled and then sized, in that order, because its size follows from its
 * label. Hide and show buttons can change kind later, and their caption follows.
 * ActionButtonsScope hooks these functions into the class row, the motion, keyboard, command and
 * page link services, and the construction's record handling.
 */
#include "motion/action_buttons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "foundation/string_utils.h"
#include "foundation/text_encodings.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/edit_commands.h"
#include "interact/commands/properties_command.h"
#include "interact/tools/keyboard_input.h"
#include "model/bounds_index.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/document_options.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "motion/action_button_pages.h"
#include "motion/animate_targets.h"
#include "motion/button_targets.h"
#include "motion/motion_engine.h"
#include "motion/page_links.h"
#include "motion/running_buttons.h"
#include "motion/sound_player.h"
#include "render/box_renderers.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"
#include "render/view_paint.h"
#include "text/labels/genus_names.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_placement.h"
#include "text/sentences/text_templates.h"

namespace {

// String group 18: the captions of buttons.
constexpr int kCaptionGroup = 18;
namespace Caption {
enum : int {
  kHide = 0,
  kShow = 1,
  kAnimate = 2,
  kAnimateGenus = 3,
  kMove = 4,
  kMoveFromTo = 5,
  kScroll = 6,
  kLink = 7,
  kLinkTo = 8,
  kLinkText = 9,
  kDefaultUrl = 10,
  kPresent = 11,
  kPresentOne = 12,
  kSequence = 13,
  kHear = 15,
  kHearTwo = 16,
  kFirstVerb = 17,  // five pairs of hide and show verbs: 17/18 ... 25/26
};
}  // namespace Caption
constexpr int kVerbPairs = 5;
// Longest caption in characters, not counting the terminator; the caption buffers here are
// declared one longer, and ExpandTemplate is given 257.
constexpr int kCaptionRoom = 256;
constexpr int32_t kCoordinateLimit = 30000;
constexpr int kScrollSteps = 8;

// Alerts of pressing.
constexpr AlertCode kAlertLinkNotLast = 149;
constexpr AlertCode kAlertUrlPresented = 150;
constexpr AlertCode kAlertNoUrl = 403;

std::u16string CaptionText(int index) { return GroupString(kCaptionGroup, index); }

// --- class data ---

int InitButtonData(GObj* object, void* context) {
  if (!object) return 1;  // the creation record is the caller's
  ButtonData& data = *ButtonDataOf(object);
  // The assignment drops whatever the block held without freeing it, so it suits data that owns no
  // link text yet. It also leaves the link text null, which FreeButtonData can free without harm.
  data = ButtonData{};
  data.timerLink = kButtonNotInTimerList;
  const auto* creation = static_cast<const ButtonCreation*>(context);
  if (creation) {
    data.head.kind = creation->kind;
    data.head.spare = creation->spare;
    data.head.flags = creation->flags;
    data.head.option = creation->option;
    data.head.x = creation->x;
    data.head.y = creation->y;
    data.targetPage = creation->targetPage;
    if (creation->linkText) {
      // The button gets its own copy, terminator included, because the creation record merely
      // borrows its text: CreateActionButton passes a pointer into a local string that is gone
      // once it returns.
      const int length = WideLength(creation->linkText);
      auto* text = static_cast<char16_t*>(EngineAlloc(sizeof(char16_t) * (length + 1), 0));
      if (!text) return 0;
      std::copy_n(creation->linkText, length + 1, text);
      data.head.linkText = text;
    }
  }
  // The bounds start as an empty rectangle at the button's place; FitButtonBoundsImpl keeps left
  // and top and works out right and bottom from the label.
  object->bounds = {static_cast<int16_t>(data.head.x), static_cast<int16_t>(data.head.y),
                    static_cast<int16_t>(data.head.x), static_cast<int16_t>(data.head.y)};
  object->visibleBounds = object->bounds;
  return 1;
}

void FreeButtonData(GObj* object) {
  ButtonHead* head = ButtonHeadOf(object);
  std::free(head->linkText);
  // Cleared so that a second call, or a later SetLinkText, frees null, which does nothing.
  head->linkText = nullptr;
}

// Takes ownership of the text, and null leaves the button without one. The old text is freed
// first, so the pointer handed in must not be the one the button already holds.
void SetLinkText(GObj* button, char16_t* text) {
  ButtonHead* head = ButtonHeadOf(button);
  std::free(head->linkText);
  head->linkText = text;
}

// An animate button holds one target record per target. A list of one old word per target is converted;
// any other list keeps the records it holds for the first targets, gets default ones for the rest and drops
// those past the last target. 0 when memory is short.
int MendAnimateRecords(GObj* button, int olderWords) {
  uint32_t targets = 0;
  ListCount(button->parents, &targets);
  uint32_t words = 0;
  if (button->data) ListCount(button->data, &words);
  // The right length means the list is taken as it stands; this also covers a button with no
  // targets and no list, where both sides are 0.
  if (words == targets * kAnimateTargetWords) return 1;
  // One word per target is the sole mark of the old form, so it is looked at just when the caller
  // says old data is possible. Otherwise such a list falls through to the general rebuild below.
  if (olderWords && targets > 0 && words == targets) {
    ListOffset records = 0;
    if (!ConvertOldTargetRecords(button->data, &records)) return 0;
    ListHeapFree(&button->data);
    button->data = records;
    return 1;
  }
  ListOffset records = 0;
  if (targets > 0 && !ListHeapAllocList(targets * kAnimateTargetWords, &records, targets * kAnimateTargetWords))
    return 0;
  // The division ignores a trailing partial record. With 3 targets and records for 5, kept is 3
  // and two records are dropped; with records for 2, kept is 2 and the third target gets default
  // settings.
  const uint32_t kept = std::min(words / kAnimateTargetWords, targets);
  for (uint32_t i = 0; i < targets; ++i) {
    AnimateTargetRecord record{};
    if (i < kept) {
      for (uint32_t w = 0; w < kAnimateTargetWords; ++w)
        reinterpret_cast<uint32_t*>(&record)[w] = ListElementAt(button->data, i * kAnimateTargetWords + w);
    } else {
      InitAnimateTargetRecord(&record);
    }
    uint32_t count = 0;
    uint32_t* out = ListElements(records, &count);
    std::memcpy(out + i * kAnimateTargetWords, &record, sizeof record);
  }
  // The old list goes after the new one is filled, so a failed allocation above leaves the button
  // with the list it had.
  ListHeapFree(&button->data);
  button->data = records;
  return 1;
}

// --- caption ---

int LabelLevelOf(const GObj* object) { return LabelOf(object)->level; }

// Writes the caption the button would have by default, whatever label it has now, and returns its
// length. The out buffer needs room for 257 characters. The switch picks a template and fills its
// arguments in the order the template names them, and the expansion comes last.
int ButtonCaptionImpl(const GObj* constButton, char16_t* out) {
  auto* button = const_cast<GObj*>(constButton);
  const ButtonData& data = *ButtonDataOf(button);
  const std::vector<GObj*> targets = ButtonTargets(button);
  std::u16string source;
  TemplateArgument arguments[2] = {};
  int argumentCount = 0;
  // Declared outside the switch because an argument carries a bare pointer to its characters; the
  // string must stay alive and unchanged until ExpandTemplate has run.
  std::u16string text;  // a text argument
  auto named = [&](std::size_t from, std::size_t count) {
    // ^A (and ^B): one labelled target gives its label, several targets their common genus.
    if (count == 1 && targets.size() > from && targets[from] && LabelLevelOf(targets[from]) > 2) {
      arguments[argumentCount++] = {4, reinterpret_cast<uintptr_t>(targets[from]),
                                    static_cast<uintptr_t>(LabelLevelOf(targets[from]))};
      return;
    }
    // Both ends are clamped to the number of targets, so a range beyond the list becomes empty
    // instead of an invalid iterator. A kSoundOfTwo button with a single target asks for one
    // target from index 1 and gets an empty vector here.
    std::vector<GObj*> some(targets.begin() + static_cast<std::ptrdiff_t>(std::min(from, targets.size())),
                            targets.begin() + static_cast<std::ptrdiff_t>(std::min(from + count, targets.size())));
    arguments[argumentCount++] = {2, ToU32(CommonGenusOf(some)), some.size() > 1 ? 1u : 0u};
  };
  switch (data.head.kind) {
    case ButtonKind::kHide:
    case ButtonKind::kShow:
      source = CaptionText(data.head.kind == ButtonKind::kHide ? Caption::kHide : Caption::kShow);
      named(0, targets.size());
      break;
    case ButtonKind::kAnimate:
      source = CaptionText(Caption::kAnimate);
      break;
    case ButtonKind::kMove:
      // Move targets come in pairs, the moving object first and its destination second. A single
      // pair with labels on both names the two objects; anything else is described by genus.
      if (targets.size() == 2 && targets[0] && targets[1] && LabelLevelOf(targets[0]) > 2 &&
          LabelLevelOf(targets[1]) > 2) {
        source = CaptionText(Caption::kMoveFromTo);
        named(0, 1);
        named(1, 1);
      } else {
        source = CaptionText(Caption::kMove);
        if (targets.size() == 2) {
          arguments[argumentCount++] = {2, targets[0] ? ToU32(targets[0]->genus) : 0u, 0};
        } else {
          std::vector<GObj*> moving;
          // Takes the moving object of each pair: for six targets these are indexes 0, 2 and 4,
          // and more than one of them asks for the plural.
          for (std::size_t i = 0; i < targets.size(); i += 2) moving.push_back(targets[i]);
          arguments[argumentCount++] = {2, ToU32(CommonGenusOf(moving)), moving.size() > 1 ? 1u : 0u};
        }
      }
      break;
    case ButtonKind::kScroll:
      source = CaptionText(Caption::kScroll);
      break;
    case ButtonKind::kLinkToPage: {
      const Sketch* sketch = CurrentSketch();
      const Sketch* page = sketch && sketch->document
                               ? FindPageById(sketch->document, static_cast<uint16_t>(data.targetPage), nullptr)
                               : nullptr;
      // A button that is one of a tool's objects names no page: the page is the using document's.
      const bool toolObject = button->toolIndex != -1;
      if (!toolObject && page && page->pageName && page->pageName[0]) {
        source = CaptionText(Caption::kLinkTo);
        text = page->pageName;
        arguments[argumentCount++] = {6, reinterpret_cast<uintptr_t>(text.c_str()), 0};
      } else {
        source = CaptionText(Caption::kLink);
      }
      break;
    }
    case ButtonKind::kLinkToUrl:
      // An address of 256 characters or more would not fit the caption, so it gets the plain link
      // caption, as a missing or empty one does.
      if (data.head.linkText && data.head.linkText[0] && WideLength(data.head.linkText) < kCaptionRoom) {
        source = CaptionText(Caption::kLinkText);
        text = data.head.linkText;
        arguments[argumentCount++] = {6, reinterpret_cast<uintptr_t>(text.c_str()), 0};
      } else {
        source = CaptionText(Caption::kLink);
      }
      break;
    case ButtonKind::kPresentation:
      // The sequential flag is looked at before the count, so a sequence of one target is still
      // captioned as a sequence.
      source = CaptionText((data.head.flags & kPresentationSequential) ? Caption::kSequence
                           : targets.size() == 1                       ? Caption::kPresentOne
                                                                       : Caption::kPresent);
      arguments[argumentCount++] = {0, targets.size(), 0};
      break;
    case ButtonKind::kSound:
      source = CaptionText(Caption::kHear);
      named(0, 1);
      break;
    case ButtonKind::kSoundOfTwo:
      source = CaptionText(Caption::kHearTwo);
      named(0, 1);
      named(1, 1);
      break;
    default:
      source = CaptionText(Caption::kLink);
      break;
  }
  ExpandTemplate(out, arguments, source.c_str(), argumentCount, kCaptionRoom + 1);
  return WideLength(out);
}

// --- layout ---

// The face starts right of the colour strip (its width and the two edges) below the top edge; the label sits
// inside the face with the bevel and a margin on each side.
void FitButtonBoundsImpl(GObj* button) {
  ButtonHead& head = *ButtonHeadOf(button);
  const int32_t edge = DrawingMetrics.TextRuleWidths[0];
  const int32_t bevel = DrawingMetrics.TextRuleWidths[1];
  const int32_t strip = DrawingMetrics.ButtonMetrics[2];
  const int32_t marginX = DrawingMetrics.ButtonMetrics[6];
  // Already the sum of two metrics, so it enters the height once, while marginX is added twice to
  // the width.
  const int32_t marginY = DrawingMetrics.ButtonMetrics[3] + DrawingMetrics.ButtonMetrics[4];
  int32_t width = 0, height = 0;
  // Below this label level nothing is measured and the face shrinks to its bevels and margins.
  if (LabelLevelOf(button) >= kLabelRequest) {
    DrawObjectLabel(button, nullptr, 0, 0, 1, 1.0f);
    // A negative label size means it has not been measured (DrawButtonScaled tests for the same),
    // and it counts as 0 here.
    width = std::max<int32_t>(button->labelWidth, 0);
    height = std::max<int32_t>(button->labelHeight, 0);
  }
  head.textLeft = static_cast<int16_t>(strip + 2 * edge);
  head.textTop = static_cast<int16_t>(edge);
  // With an edge of 1, a bevel of 2, a strip of 10, a marginX of 4 and a label 60 wide, textLeft
  // is 12, innerWidth is 60 + 4 + 8 = 72 and the right side lies 84 from the left. The cap of
  // 20000 keeps the value within 16 bits when it is narrowed.
  head.innerWidth = static_cast<int16_t>(std::min<int32_t>(width + 2 * bevel + 2 * marginX, 20000));
  head.innerHeight = static_cast<int16_t>(std::min<int32_t>(height + 2 * bevel + marginY, 20000));
  Rect16& b = button->bounds;
  // Near the end of the coordinate range the rectangle is cut short; without the clamp the
  // narrowing would wrap right or bottom to a negative value, before left or top.
  b.right = static_cast<int16_t>(std::clamp<int32_t>(b.left + head.textLeft + head.innerWidth, -32768, 32767));
  b.bottom = static_cast<int16_t>(std::clamp<int32_t>(b.top + head.textTop + head.innerHeight, -32768, 32767));
  button->visibleBounds = b;
  // Reported once the new bounds are in place, so that whatever keeps track of bounds sees the
  // final rectangle.
  NoteBoundsChanged(button);
}

// Invalidates twice on purpose: the first call covers the area the button leaves, the second the
// area it takes up afterwards. Without the first, a button that shrinks would leave part of its
// old picture behind.
void RemeasureButton(GObj* button) {
  InvalidateObject(button);
  FitButtonBoundsImpl(button);
  InvalidateObject(button);
}

void DrawButtonScaled(DrawPort* port, GObj* button, const PrintScaleRecord*) {
  const Rect16 saved = button->bounds;
  // Mapped as every other object is: shifted by the print origin, then scaled.
  button->bounds = {PrintMapX16(saved.left), PrintMapY16(saved.top), PrintMapX16(saved.right),
                    PrintMapY16(saved.bottom)};
  // The label is measured here if that has not happened yet, because the drawing below goes by the
  // bounds just mapped and does not pass through FitButtonBoundsImpl.
  if (button->labelWidth < 0) DrawObjectLabel(button, nullptr, 0, 0, 1, 1.0f);
  DrawActionButtonObject(port, button);
  // The mapped bounds serve this one drawing; the button must get its sketch coordinates back
  // before anything else reads them.
  button->bounds = saved;
}

uint32_t ButtonStyleCaps(const GObj*) { return 2; }
uint32_t ButtonStyleSlot(const GObj*) { return 10; }

// --- the stored record ---

EncodingIndex EightBitEncoding(const FlattenContext* context) {
  const auto encoding = static_cast<EncodingIndex>(context->settings.encodingIndex);
  // The stored link text is a byte string that ends at its first zero byte. UTF-16 puts zero bytes
  // inside ordinary text, so Windows Latin takes its place; writing and reading both ask here and
  // so agree on the encoding.
  return encoding == kEncodingUtf16 ? kEncodingWindowsLatin : encoding;
}

std::string StoredLinkText(const GObj* button, const FlattenContext* context, int32_t* inexact) {
  const char16_t* text = ButtonHeadOf(button)->linkText;
  *inexact = 0;
  if (!text || !text[0]) return {};
  const int length = WideLength(text);
  const EncodingIndex encoding = EightBitEncoding(context);
  // The conversion runs twice: without an output buffer it just tells how many bytes are needed,
  // then it fills a string of that size. A text that yields no bytes is stored as if the button
  // had none.
  const int bytes = ConvertTextEncoding(encoding, kEncodingUtf16, text, length, nullptr, inexact);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ConvertTextEncoding(encoding, kEncodingUtf16, text, length, out.data(), inexact);
  return out;
}

// The text is padded to a multiple of four: 5 bytes take 8, 4 take 4 and none take 0. A text that
// fills its last word has no zero byte behind it, which is why the reader also stops at the
// record's end.
uint32_t StoredRecordSize(std::size_t textBytes) {
  return kSubHeaderSize + kButtonRecordFixedSize + ((static_cast<uint32_t>(textBytes) + 3u) & ~3u);
}

// A side of the transfer is either a live object or a run of record bytes; the direction of a pass
// follows from which side is which.
bool IsRecord(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

// Documents of format versions before 5 (0: a pass that names no document format).
bool OlderFormat(uint32_t formatVersion) { return formatVersion > 0 && formatVersion < 5; }

// Writes a sub-header, six 16-bit values and the padded link text. The size is worked out the same
// way as in the size pass of FlattenButtonDataImpl, so the room counted there matches what is used
// here.
ResultCode WriteButtonRecord(FlattenContext* context) {
  GObj* button = context->source.object;
  FlattenSide& target = context->target;
  ButtonHead& head = *ButtonHeadOf(button);
  // The bounds hold the live position, and the head's copy may be stale after the button was
  // moved. It is refreshed here because reading rebuilds the bounds from these two values.
  head.x = button->bounds.left;
  head.y = button->bounds.top;
  int32_t inexact = 0;
  const std::string text = StoredLinkText(button, context, &inexact);
  const uint32_t size = StoredRecordSize(text.size());
  if (FlattenBytesLeft(target) < size) return kFlattenRecordDamaged;
  uint8_t* cursor = target.cursor;
  const uint8_t* end = cursor + size;
  PutSubHeader(&cursor, end, {kButtonRecordTag, size, kButtonRecordFixedSize});
  // ReadButtonRecord takes the values back by position, so the order is part of the format.
  // Negative numbers keep their low 16 bits: an x of -5 is stored as 0xFFFB, and the reader's cast
  // to int16_t makes it -5 again.
  for (uint32_t value : {uint32_t(head.kind), uint32_t(head.flags), uint32_t(head.option), uint32_t(head.spare),
                         uint32_t(head.x), uint32_t(head.y)})
    PutU16(&cursor, end, static_cast<uint16_t>(value));
  std::memcpy(cursor, text.data(), text.size());
  std::memset(cursor + text.size(), 0, static_cast<std::size_t>(end - cursor) - text.size());
  AdvanceRecordSide(context, &target, size);
  // An inexact conversion is reported although the record is complete and the target side has
  // already moved past it.
  return inexact ? kTextBlockInexact : kResultOk;
}

// Checks the header and the kind before it changes the button, then fills the head, the link text
// and, for an animate button, the target records, and finally sizes the button. The source moves
// on at the end, on success alone.
ResultCode ReadButtonRecord(FlattenContext* context) {
  FlattenSide& source = context->source;
  GObj* button = context->target.object;
  const uint32_t available = FlattenBytesLeft(source);
  SubHeader header{};
  if (IsFailure(ParseSubHeader(source.cursor, available, &header))) return kFlattenRecordDamaged;
  // Added in 64 bits, since a huge size in a damaged header could wrap a 32-bit sum to a small
  // number and pass the comparison with endOffset.
  const uint64_t fixedEnd = uint64_t{kSubHeaderSize} + header.size;
  if (header.value != kButtonRecordTag || header.endOffset > available || fixedEnd > header.endOffset ||
      header.size < kButtonRecordFixedSize)
    return kFlattenRecordDamaged;
  const uint8_t* cursor = source.cursor + kSubHeaderSize;
  const uint8_t* fixedLimit = source.cursor + fixedEnd;
  uint16_t values[6] = {};
  for (uint16_t& value : values) TakeU16(&cursor, fixedLimit, &value);
  if (values[0] >= ButtonKind::kCount) return kResultUnrecognisedObject;
  // A fixed part longer than the one known here is accepted: its first six values are used, the
  // rest is stepped over by way of fixedEnd, and the result says that the record was long.
  ResultCode result = header.size > kButtonRecordFixedSize ? kResultRecordLong : kResultOk;
  const bool older = context->olderFormat || OlderFormat(context->settings.formatVersion);
  ButtonData& data = *ButtonDataOf(button);
  data.head.kind = values[0];
  data.head.flags = values[1];
  data.head.option = values[2];
  data.head.spare = static_cast<int16_t>(values[3]);
  data.head.x = static_cast<int16_t>(values[4]);
  data.head.y = static_cast<int16_t>(values[5]);
  // The option is what PerformLinkToPage hands to GoToPage, so an old link holding 0xFFFF is
  // turned into one with option 0 before it can be pressed.
  if (older && data.head.kind == ButtonKind::kLinkToPage && data.head.option == 0xFFFF) data.head.option = 0;
  // The text runs from behind the fixed part to its first zero byte or the record's end.
  const auto* text = reinterpret_cast<const char*>(source.cursor + fixedEnd);
  const auto textLimit = static_cast<int>(header.endOffset - fixedEnd);
  const int textBytes = static_cast<int>(std::find(text, text + textLimit, '\0') - text);
  // Stays null when the record has no text or nothing could be converted; SetLinkText then clears
  // any text the button had.
  char16_t* wide = nullptr;
  if (textBytes > 0) {
    int32_t inexact = 0;
    const EncodingIndex encoding = EightBitEncoding(context);
    const int count = ConvertTextEncoding(kEncodingUtf16, encoding, text, textBytes, nullptr, &inexact);
    if (count > 0) {
      wide = static_cast<char16_t*>(EngineAlloc(sizeof(char16_t) * (count + 1), 0));
      // A failure here comes after the head was filled but before the link text is replaced, so
      // the button still owns its former text.
      if (!wide) return kResultOutOfMemory;
      ConvertTextEncoding(kEncodingUtf16, encoding, text, textBytes, wide, &inexact);
      wide[count] = 0;
    }
    if (inexact) AccumulateResult(result, kTextBlockInexact);
  }
  SetLinkText(button, wide);
  // Needs the kind just stored and the button's parents, since the number of targets sets how many
  // records the list must hold. Old documents may bring one-word records, hence the flag.
  if (data.head.kind == ButtonKind::kAnimate && !MendAnimateRecords(button, older ? 1 : 0)) return kResultOutOfMemory;
  button->bounds = {static_cast<int16_t>(data.head.x), static_cast<int16_t>(data.head.y),
                    static_cast<int16_t>(data.head.x), static_cast<int16_t>(data.head.y)};
  FitButtonBoundsImpl(button);
  AdvanceRecordSide(context, &source, header.endOffset);
  return result;
}

// Serves both passes over a button's data, first counting the bytes and then moving them. Each
// pass accepts just object to record and record to object; any other pairing, or a mode it does
// not know, is refused.
ResultCode FlattenButtonDataImpl(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  if (context->mode == kFlattenSize) {
    if (!IsRecord(source) && source.object && IsRecord(target)) {
      int32_t inexact = 0;
      target.size += StoredRecordSize(StoredLinkText(source.object, context, &inexact).size());
      return kResultOk;
    }
    if (IsRecord(source) && source.cursor && !IsRecord(target)) {
      // The room for the live data block alone; the link text is allocated apart from it while the
      // record is read.
      target.size += sizeof(ButtonData);
      return kResultOk;
    }
    return kFlattenMessageRefused;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  if (!IsRecord(source) && source.object && IsRecord(target) && target.cursor) return WriteButtonRecord(context);
  if (IsRecord(source) && source.cursor && !IsRecord(target) && target.object) return ReadButtonRecord(context);
  return kFlattenMessageRefused;
}

// The bytes of the identifier word that stand between the ConstraintId and the data in a stored record.
constexpr uint32_t kDataIdentifierBytes = 2;

// A button's data list (an animate button's target records) is its construction data, stored word for word:
// while an older format is written it holds the one-word records the writing hook put in its place.
ResultCode FlattenButtonConstructionData(FlattenContext* context) {
  const FlattenSide& source = context->source;
  uint32_t bytes = 0;
  if (!IsRecord(source)) {
    if (!source.object) return kFlattenMessageRefused;
    uint32_t words = 0;
    ListCount(source.object->data, &words);
    bytes = words * 4;
  } else {
    const uint32_t left = FlattenBytesLeft(source);
    // Behind the two identifier bytes the rest must be whole 32-bit words: 42 bytes left give 40
    // bytes, or ten words, while 43 are refused as damaged.
    if (left < kDataIdentifierBytes || (left - kDataIdentifierBytes) % 4 != 0) return kFlattenRecordDamaged;
    bytes = left - kDataIdentifierBytes;
    // A record without words ends here and the object's list is left as it is.
    if (bytes == 0) return kResultOk;
  }
  return FlattenObjectData(context, bytes, bytes, 0, FlattenCopyBytes);
}

// --- documents of older formats ---

// While an object is written for an older format: a move button keeps only its point targets (5 when some
// were dropped, 13 when none are left); an animate button whose targets are all points writes its records
// in the one-word form, with other targets it is not written (13). Phase 1 and 2 put the button back.
struct OlderFormBackup {
  GObj* button = nullptr;
  // Non-zero when the button's own list was swapped for a reduced one. The original then belongs
  // to the backup until the closing call of ButtonExtraRecords puts it back; the same goes for
  // data.
  ListOffset parents = 0;
  ListOffset data = 0;
};
// There is a single slot, so a button whose lists were swapped must be put back before the next
// one is swapped. A second swap would overwrite the slot and lose the first button's lists.
OlderFormBackup& Backup() {
  static OlderFormBackup backup;
  return backup;
}

ResultCode ButtonExtraRecords(FlattenContext* context, GObj* button, int after) {
  OlderFormBackup& backup = Backup();
  if (after) {
    // The closing call also comes for buttons that needed no swap; the comparison keeps those from
    // touching the slot.
    if (backup.button == button) {
      if (backup.parents) {
        // What the button holds at this moment is the reduced list made for writing, so it is
        // freed before the original returns.
        ListHeapFree(&button->parents);
        button->parents = backup.parents;
      }
      if (backup.data) {
        ListHeapFree(&button->data);
        button->data = backup.data;
      }
      backup = {};
    }
    return kResultOk;
  }
  if (!OlderFormat(context->settings.formatVersion)) return kResultOk;
  const int32_t kind = ButtonHeadOf(button)->kind;
  const std::vector<GObj*> targets = ButtonTargets(button);
  if (kind == ButtonKind::kMove) {
    ListOffset points = 0;
    // Steps by pairs and keeps or drops both halves together. With three pairs, one of which has a
    // target that is no point, four handles are kept, the list is swapped and the loss is
    // reported.
    for (std::size_t i = 0; i + 1 < targets.size(); i += 2) {
      if (!targets[i] || !targets[i + 1] || targets[i]->classIndex != ObjClass::kPoint ||
          targets[i + 1]->classIndex != ObjClass::kPoint)
        continue;
      if (!ListHeapAppend(&points, targets[i]->handle) || !ListHeapAppend(&points, targets[i + 1]->handle)) {
        ListHeapFree(&points);
        return kResultOutOfMemory;
      }
    }
    uint32_t kept = 0;
    ListCount(points, &kept);
    if (kept == 0) return kResultNotSaveable;
    // Nothing was dropped, so the new list equals the button's own and there is no need to swap.
    if (kept == targets.size()) {
      ListHeapFree(&points);
      return kResultOk;
    }
    backup = {button, button->parents, 0};
    button->parents = points;
    return kResultSavedWithLoss;
  }
  if (kind == ButtonKind::kAnimate) {
    for (const GObj* target : targets)
      if (!target || target->classIndex != ObjClass::kPoint) return kResultNotSaveable;
    ListOffset old = 0;
    if (button->data && !ToOldTargetRecords(button->data, &old)) return kResultOutOfMemory;
    // Without a data list there is nothing to convert, and the button is written as it is.
    if (old) {
      backup = {button, 0, button->data};
      button->data = old;
    }
  }
  return kResultOk;
}

// --- pressing ---

// A presenter's running unit and the sequential presentation whose last target the button is.
bool IsLastOfSequence(const GObj* presenter, const GObj* button) {
  // Decides whether a link to a page may run under this presenter: the presenter must be a
  // sequential presentation, and the last handle of its target list must be this button's.
  if (!presenter || !IsActionButton(presenter)) return false;
  const ButtonHead& head = *ButtonHeadOf(presenter);
  if (head.kind != ButtonKind::kPresentation || !(head.flags & kPresentationSequential)) return false;
  uint32_t count = 0;
  const uint32_t* handles = ListElements(presenter->parents, &count);
  return count > 0 && handles[count - 1] == button->handle;
}

bool PresentedSimultaneously(const GObj* presenter) {
  return presenter && IsActionButton(presenter) && ButtonHeadOf(presenter)->kind == ButtonKind::kPresentation &&
         !(ButtonHeadOf(presenter)->flags & kPresentationSequential);
}

// Gathers the targets whose state really changes into a chain, shows or hides them with or without
// a fade, records the step for Undo and settles the selection. With an empty chain nothing is
// recorded, but the selection is still reset.
AlertCode PerformHideShow(GObj* button, GObj* presenter) {
  const ButtonHead& head = *ButtonHeadOf(button);
  const bool hide = head.kind == ButtonKind::kHide;
  const std::vector<GObj*> targets = ButtonTargets(button);
  GObj* chain = nullptr;
  GObj** tail = &chain;
  for (GObj* target : targets) {
    // Hiding takes just what is shown, and showing takes just what the user hid, so a target that
    // is out of sight for another reason is not brought back.
    if (!target || (hide ? target->hiddenState != kShown : target->hiddenState != kHiddenByUser)) continue;
    // A target may stand in the list twice. Chaining it again would reset its link and lose its
    // followers: A, B, A would end as a chain of A alone.
    bool listed = false;
    for (GObj* o = chain; o; o = o->chainLink) listed = listed || o == target;
    if (listed) continue;
    *tail = target;
    target->chainLink = nullptr;
    tail = &target->chainLink;
  }
  AlertCode result = kResultOk;
  if (chain) {
    // Under a simultaneous presentation the fade is left out and the change happens at once.
    const bool fade = (head.flags & kButtonFade) && !PresentedSimultaneously(presenter);
    bool done = false;
    if (fade) {
      DeselectAll();
      // Objects must be visible before they can fade in, so showing does its work ahead of the
      // fade and marks it done. Objects to hide must still be visible during their fade and are
      // hidden afterwards.
      if (!hide) {
        for (GObj* o = chain; o; o = o->chainLink) HideShowGObj(o, kShown, 0);
        done = true;
      }
      AnimateObjectFade(chain, hide ? 0 : 3, presenter ? 1 : 0);
    } else {
      for (GObj* o = chain; o; o = o->chainLink) InvalidateObject(o);
    }
    const UndoLabel label{static_cast<uint16_t>(hide ? kUndoHide : kUndoShow), kUndoGenusFromSelection};
    // The last argument says whether the change is still to be made: 0 after a faded show, which
    // has already made it, and 1 in the other cases, where no line above has altered the hidden
    // state.
    result = RecordObjectsUndo(label, chain, done ? 0 : 1);
  }
  if (!hide && (ButtonHeadOf(button)->flags & kButtonSelectAfterShow)) {
    DeselectAll();
    // Goes over all targets and not just the chain, so those that were visible before the press
    // are selected too.
    for (GObj* target : targets)
      if (ButtonTargetExists(target) && target->hiddenState == kShown) SelectGObj(target);
  } else {
    DeselectAll();
  }
  return result;
}

// Rounds halves upwards, so 2.5 gives 3 and -2.5 gives -2. The limit of 30000 leaves 2767 units
// below the 16-bit maximum.
int16_t NearestCoordinate(double value) {
  const double rounded = std::floor(value + 0.5);
  return static_cast<int16_t>(std::clamp(rounded, double(-kCoordinateLimit), double(kCoordinateLimit)));
}

AlertCode PerformScroll(GObj* button) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultOk;
  const ButtonHead& head = *ButtonHeadOf(button);
  // The starting corner is fixed before the loop, as each step blends from it and not from where
  // the last step ended. With a start of 0 and a target of 800, step 1 scrolls to 100, step 4 to
  // 400 and step 8 to 800 exactly.
  const Point16 start{sketch->windowRect.left, sketch->windowRect.top};
  for (int k = 1; k <= kScrollSteps; ++k) {
    // The point is looked up again at every step, so the scroll follows one that moves meanwhile
    // and stops early when it is gone or has no position.
    GObj* point = ParentObjectAt(button, 0);
    PointD position{};
    PositionOp positionOf = point ? GObjClassOf(point->classIndex).Position : nullptr;
    if (!ButtonTargetExists(point) || !positionOf || !positionOf(point, &position)) break;
    int32_t tx = NearestCoordinate(position.x), ty = NearestCoordinate(position.y);
    // Non-zero flags bring the point to the middle of the window: half the window's width and
    // height is taken off, after the window's rectangle is brought up to date. With zero flags the
    // point goes to the top left corner.
    if (head.flags != 0) {
      SyncSketchWindowRect(sketch);
      tx -= (sketch->windowRect.right - sketch->windowRect.left) / 2;
      ty -= (sketch->windowRect.bottom - sketch->windowRect.top) / 2;
    }
    const int32_t x = (start.x * (kScrollSteps - k) + tx * k) / kScrollSteps;
    const int32_t y = (start.y * (kScrollSteps - k) + ty * k) / kScrollSteps;
    // x goes into the low half and y into the high half. The casts through uint16_t matter for
    // negative values, as the sign bits of x would otherwise spill over y.
    Host().ScrollSketchTo(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
  }
  return kResultOk;
}

AlertCode PerformLinkToPage(GObj* button, GObj* presenter) {
  // Pressed on its own a link is free to run; under a presenter it must be the last step of a
  // sequence, because it changes the page the presentation runs on.
  if (presenter && !IsLastOfSequence(presenter, button)) return kAlertLinkNotLast;
  Sketch* sketch = CurrentSketch();
  SketchDocument* document = sketch ? sketch->document : nullptr;
  int32_t index = -1;
  if (!document || !FindPageById(document, static_cast<uint16_t>(ButtonDataOf(button)->targetPage), &index) ||
      index < 0)
    return kResultMissingPage;
  const ResultCode result = GoToPage(index, ButtonHeadOf(button)->option);
  // The page was reached even if the button to press there was not found, so that result counts as
  // success and raises no alert.
  return result == kResultMissingButton ? kResultOk : result;
}

AlertCode PerformLinkToUrl(GObj* button, GObj* presenter) {
  if (presenter) return kAlertUrlPresented;
  const char16_t* text = ButtonHeadOf(button)->linkText;
  if (!text || !text[0]) return kAlertNoUrl;
  const std::u16string link(text);
  return Host().OpenLink(nullptr, link, HostServices::kLinkFromDocument);
}

void PerformButtonSeam(GObj* button, int) {
  if (IsActionButton(button)) PerformButton(button, nullptr);
}

void PressButtonSeam(GObj* button) {
  if (IsActionButton(button)) PressButton(button);
}

// A button that is hidden stops; the hide/show buttons of an object hidden or shown bring their verb up to date.
void ButtonShownOrHidden(GObj* object) {
  if (IsActionButton(object) && object->hiddenState != kShown) StopButton(object);
  UpdateToggleButtonsOf(object);
}

// The motions a button runs end with the button; the motions of other objects are detached as usual.
void DetachMotionsOfButton(GObj* object, int stopPositions, int stopParameters) {
  if (IsActionButton(object)) StopMotionsOwnedBy(object);
  DetachMotionsFromObject(object, stopPositions, stopParameters);
}

int32_t ButtonKeyOf(const GObj* button) { return IsActionButton(button) ? ButtonHeadOf(button)->spare : 0; }

// --- hide/show captions ---

bool AnyTargetShown(const GObj* button) {
  for (const GObj* target : ButtonTargets(button))
    if (target && target->hiddenState == kShown) return true;
  return false;
}

// --- shortcuts ---

int SetButtonShortcutKeyImpl(GObj* button, char16_t character) { return SetButtonShortcutKey(character, button); }

void PressWithLook(GObj* button) {
  SetButtonPressed(button, true);
  PerformButton(button, nullptr);
  SetButtonPressed(button, false);
}

// Covers the unaccented Latin letters alone; for any other character 0 says there is no other case
// to try, and PressButtonByKey then stops.
char16_t OtherCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  return 0;
}

// --- the class row ---

GObjClass ButtonClassOps() {
  // Starts from an empty row, so operations not named here stay null; ActionButtonsScope merges
  // this row over the one already installed for buttons.
  GObjClass ops{};
  ops.ObjectSize = kButtonObjectSize;
  ops.Draw = DrawActionButtonObject;
  ops.DrawSelected = DrawActionButtonObjectSelected;
  ops.DrawScaled = DrawButtonScaled;
  ops.RemeasureText = RemeasureButton;
  ops.InitData = InitButtonData;
  ops.FreeData = FreeButtonData;
  ops.FlattenData = FlattenButtonDataImpl;
  ops.WriteExtraRecords = ButtonExtraRecords;
  ops.StyleCaps = ButtonStyleCaps;
  ops.DefaultStyleSlot = ButtonStyleSlot;
  ops.DefaultCaption = ButtonCaptionImpl;
  ops.SetShortcutKey = SetButtonShortcutKeyImpl;
  return ops;
}

// A button made without its dialog leaves the selection as it was. Redo of its creation puts the button back
// selected, as every Redo of a creation does; this block, the entry's last record, then gives back the
// selection the creation left, so that a document saved after the Redo does not hold the button alone selected
// (opening such a document performs its selected buttons).
void RestoreSelectionAfterCreation(void* data, int undo) {
  if (undo) return;
  uint32_t count = 0;
  // The block is a 32-bit count followed by that many handles. It is read with memcpy because its
  // bytes need not be aligned for either type.
  std::memcpy(&count, data, sizeof count);
  DeselectAll();
  const auto* bytes = static_cast<const uint8_t*>(data) + sizeof count;
  for (uint32_t i = 0; i < count; ++i) {
    GObjHandle handle{};
    std::memcpy(&handle, bytes + i * sizeof handle, sizeof handle);
    GObj* object = GObjOfHandle(handle);
    // An object from the block may be out of the sketch, hidden or undefined by the time of the
    // Redo; such objects are passed over.
    if (object && object->next != kGObjUnlinked && object->hiddenState == kShown && object->defined) SelectGObj(object);
  }
}

// Adds the block above to the entry just recorded, with the selection as it is now.
void KeepSelectionOnRedo() {
  // Must run right after the creation's entry is recorded and before the selection changes, since
  // the block joins the latest entry and holds the selection of this moment.
  const std::vector<GObj*> selected = SelectionInOrderMade();
  const auto count = static_cast<uint32_t>(selected.size());
  std::vector<uint8_t> block(sizeof count + count * sizeof(GObjHandle));
  std::memcpy(block.data(), &count, sizeof count);
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(block.data() + sizeof count + i * sizeof(GObjHandle), &selected[i]->handle, sizeof(GObjHandle));
  AppendUndoBlockToLastEntry(static_cast<uint32_t>(block.size()), block.data(), RestoreSelectionAfterCreation);
}

}  // namespace

bool IsActionButton(const GObj* object) { return object && object->classIndex == ObjClass::kButton; }

int ButtonCaption(const GObj* button, char16_t* out) { return ButtonCaptionImpl(button, out); }

ResultCode FlattenButtonData(FlattenContext* context) { return FlattenButtonDataImpl(context); }

void FitButtonBounds(GObj* button) {
  if (IsActionButton(button)) FitButtonBoundsImpl(button);
}

// Takes over both lists: the exits that refuse to build a button free them, so the caller must not
// use them after the call. With dialog set the new button first goes through its Properties sheet,
// where cancelling destroys it and gives null, and it ends up selected. Without recordUndo the
// caller has to record the creation itself, as the hide and show pair does.
GObj* CreateActionButton(int32_t kind, ListOffset targets, ListOffset data, int dialog, int recordUndo) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || kind < 0 || kind >= ButtonKind::kCount) {
    ListHeapFree(&targets);
    ListHeapFree(&data);
    return nullptr;
  }
  // The button's caption and its sheet name the targets, which may hand out labels: they go with the button's
  // step, and back when no button is made.
  LabelChangeRecorder labels;
  const Point16 place = PlaceNewTextObject(ObjClass::kButton);
  ButtonCreation creation{};
  creation.kind = kind;
  creation.x = place.x;
  creation.y = place.y;
  std::u16string url;
  switch (kind) {
    case ButtonKind::kHide:
    case ButtonKind::kShow:
      creation.flags = static_cast<uint16_t>((LivePreferences().newButtonOptions & 0xFF) | kButtonToggle);
      break;
    case ButtonKind::kMove:
      creation.flags = kMoveSpeedMedium;
      break;
    case ButtonKind::kLinkToPage: {
      SketchDocument* document = sketch->document;
      const int32_t pages = document ? DocumentPageCount(document) : 0;
      // With a single page there is no other page to lead to, so the button becomes a link to an
      // address with the default text. From here on creation.kind may differ from the kind asked
      // for.
      if (pages <= 1) {
        creation.kind = ButtonKind::kLinkToUrl;
        url = CaptionText(Caption::kDefaultUrl);
        creation.linkText = url.c_str();
      } else {
        // The first page is proposed, or the second when the first is in front, so the link does
        // not lead to the page it stands on: front index 3 gives page 0, front index 0 gives page
        // 1.
        const int32_t front = FrontPageIndex(document);
        const Sketch* page = DocumentPage(document, front == 0 ? 1 : 0);
        creation.targetPage = page ? page->pageId : 0;
      }
      break;
    }
    case ButtonKind::kPresentation: {
      uint32_t count = 0;
      const uint32_t* handles = ListElements(targets, &count);
      const GObj* last = count ? GObjOfHandle(handles[count - 1]) : nullptr;
      // A link to a page runs just as the last step of a sequence, so a selection ending in one
      // starts out sequential. Otherwise the presentation is simultaneous and gets a default time.
      if (IsActionButton(last) && ButtonHeadOf(last)->kind == ButtonKind::kLinkToPage)
        creation.flags = kPresentationSequential;
      else
        creation.option = kPresentationDefaultTime;
      break;
    }
    default:
      break;
  }
  // The targets are resolved to objects now, since the list itself goes to the new button; the
  // objects are still needed for the default records and the caption.
  const std::vector<GObj*> chosen = [&] {
    std::vector<GObj*> objects;
    uint32_t count = 0;
    const uint32_t* handles = ListElements(targets, &count);
    for (uint32_t i = 0; handles && i < count; ++i) objects.push_back(GObjOfHandle(handles[i]));
    return objects;
  }();
  // Each target needs a record of its settings, so a caller that brings none gets defaults, one
  // per target.
  if (creation.kind == ButtonKind::kAnimate && !data && !chosen.empty()) {
    if (!ListHeapAllocList(static_cast<uint32_t>(chosen.size()) * kAnimateTargetWords, &data,
                           static_cast<uint32_t>(chosen.size()) * kAnimateTargetWords)) {
      ListHeapFree(&targets);
      return nullptr;
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      AnimateTargetRecord record{};
      InitAnimateTargetRecord(&record);
      uint32_t count = 0;
      std::memcpy(ListElements(data, &count) + i * kAnimateTargetWords, &record, sizeof record);
    }
  }
  GObj* button = NewGObj(kShown, Method::kActionButton, targets, &creation, data, 1, 0, nullptr);
  if (!button) return nullptr;
  RecomputeGObj(button, nullptr, 0);
  EnsureLabelLevel(kLabelAutomatic, button);
  if (creation.kind == ButtonKind::kAnimate) {
    MendAnimateRecords(button, 1);
    const GenusIndex genus = CommonGenusOf(chosen);
    // A shared genus of none or plain object says nothing useful, so the general caption from
    // ButtonCaptionImpl stays.
    if (genus != Genus::kNone && genus != Genus::kObject) {
      char16_t caption[kCaptionRoom + 1] = {};
      const TemplateArgument argument{2, ToU32(genus), chosen.size() > 1 ? 1u : 0u};
      ExpandTemplate(caption, &argument, CaptionText(Caption::kAnimateGenus).c_str(), 1, kCaptionRoom + 1);
      SetLabelText(button, caption, 0);
    }
  }
  // Comes after the last change to the label, which decides the size of the face.
  FitButtonBoundsImpl(button);
  if (dialog) {
    const std::vector<GObj*> selected = SelectionInOrderMade();
    const int ok = PropertiesSheetServices().RunPropertiesDialog(button, PropertyPageKindOfButton(button), 1, nullptr);
    DeselectAll();
    // Restores the selection that stood before the sheet was run, without the button, which may be
    // destroyed just below.
    for (GObj* o : selected)
      if (o != button) SelectGObj(o);
    if (!ok) {
      DestroyGObj(button, 1, 1);
      labels.GiveBack();
      return nullptr;
    }
  }
  if (recordUndo) {
    // The pointer is taken from the commit's result, and null means the button is no longer to be
    // used.
    button = CommitCreationUndo(kCreatedNew, button, 1);
    if (!button) {
      labels.GiveBack();
      return nullptr;
    }
    labels.AddToLastUndoEntry();
    // After a dialog the button ends up selected, which is also what a Redo leaves, so the extra
    // block is needed just for buttons made without one.
    if (!dialog) KeepSelectionOnRedo();
  }
  if (dialog) {
    DeselectAll();
    SelectGObj(button);
  }
  InvalidateObject(button);
  return button;
}

// The press by a user: shows the button pressed while PerformButton runs and puts up an alert if
// it fails. PerformButton itself does neither and leaves its result to the caller.
AlertCode PressButton(GObj* button) {
  if (!IsActionButton(button)) return kResultOk;
  // The action may leave another page current, as a link does. The button's own page is made
  // current again to release the pressed look, and the page the action ended on is then put back.
  Sketch* own = CurrentSketch();
  SetButtonPressed(button, true);
  const AlertCode result = PerformButton(button, nullptr);
  Sketch* left = CurrentSketch();
  SetCurrentSketch(own, nullptr);
  SetButtonPressed(button, false);
  // If a link has brought another page to the front, the button's page is no longer on view and
  // needs no flush.
  if (own && IsFrontPage(own)) FlushSketchViews(0);
  SetCurrentSketch(left, nullptr);
  if (result != kResultOk && result != kResultCancelled) ShowAlert(result, 0);
  return result;
}

AlertCode PerformButton(GObj* button, GObj* presenter) {
  if (!IsActionButton(button)) return kResultOk;
  AlertCode result = kResultOk;
  switch (ButtonHeadOf(button)->kind) {
    case ButtonKind::kHide:
    case ButtonKind::kShow:
      result = PerformHideShow(button, presenter);
      break;
    case ButtonKind::kScroll:
      result = PerformScroll(button);
      break;
    case ButtonKind::kLinkToPage:
      result = PerformLinkToPage(button, presenter);
      break;
    case ButtonKind::kLinkToUrl:
      result = PerformLinkToUrl(button, presenter);
      break;
    case ButtonKind::kAnimate:
      result = PerformAnimateButton(button);
      break;
    case ButtonKind::kMove:
      result = PerformMoveButton(button);
      break;
    case ButtonKind::kPresentation:
      result = PerformPresentation(button);
      break;
    case ButtonKind::kSound:
    case ButtonKind::kSoundOfTwo:
      result = PerformSoundButton(button);
      break;
    default:
      break;
  }
  // A button left running holds one running unit of the presentation that presents it.
  ButtonData& data = *ButtonDataOf(button);
  // A button that finished at once has no running units and adds nothing to its presenter. One
  // still running keeps the presenter's handle, or 0 when pressed alone, in its data and counts as
  // one activity of that presenter.
  if (data.head.runningCount > 0) {
    data.presenter = presenter ? presenter->handle : 0;
    if (presenter) ButtonActivityStarted(presenter);
  }
  return result;
}

// Acts just when the selection consists of buttons and nothing else. Links to addresses are passed
// over, and the first failure ends the run; the result is 1 as soon as one button was tried, even
// if it failed.
int PressSelectedButtons() {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !sketch->selectionHead) return 0;
  // A copy is needed because pressing can change the selection: hide and show buttons clear it.
  const std::vector<GObj*> selected = SelectionInOrderMade();
  for (const GObj* o : selected)
    if (!IsActionButton(o)) return 0;
  int performed = 0;
  for (GObj* button : selected) {
    if (ButtonHeadOf(button)->kind == ButtonKind::kLinkToUrl) continue;
    performed = 1;
    if (IsFailure(PerformButton(button, nullptr))) break;
  }
  return performed;
}

int PressButtonByKey(char16_t character) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || character == 0) return 0;
  auto pressAll = [sketch](char16_t key) {
    // The matching buttons are collected before any is pressed, since a press may hide buttons or
    // change the page while the list would still be walked.
    std::vector<GObj*> matched;
    for (GObj* o = sketch->firstObject; o; o = o->next)
      if (IsActionButton(o) && ButtonTargetExists(o) && o->hiddenState == kShown && ButtonDataOf(o)->shortcut == key)
        matched.push_back(o);
    for (GObj* button : matched) PressWithLook(button);
    return !matched.empty();
  };
  // The exact character has precedence; the other case is tried when no button matched. With
  // buttons on both a and A, typing a presses those on a alone.
  if (pressAll(character)) return 1;
  const char16_t other = OtherCase(character);
  return other && pressAll(other) ? 1 : 0;
}

int SetButtonShortcutKey(char16_t character, GObj* button) {
  if (!IsActionButton(button)) return 0;
  // A key is tied to a label the user gave, and a few characters are not accepted. A refusal also
  // clears the key the button had before.
  const bool refused = LabelLevelOf(button) != kLabelGiven || character == 0 || character == u' ' ||
                       character == u'!' || character == u'+' || character == u'-';
  ButtonDataOf(button)->shortcut = refused ? 0 : character;
  return refused ? 0 : 1;
}

void UpdateToggleButtonsOf(GObj* object) {
  if (!object) return;
  uint32_t count = 0;
  const uint32_t* children = ListElements(object->children, &count);
  // Collected first and changed afterwards, so that the bare pointer into the children list is no
  // longer in use while captions and labels change.
  std::vector<GObj*> buttons;
  for (uint32_t i = 0; children && i < count; ++i) {
    GObj* child = GObjOfHandle(children[i]);
    if (!IsActionButton(child)) continue;
    const ButtonHead& head = *ButtonHeadOf(child);
    if ((head.kind == ButtonKind::kHide || head.kind == ButtonKind::kShow) && (head.flags & kButtonToggle))
      buttons.push_back(child);
  }
  for (GObj* button : buttons) UpdateHideShowCaption(button);
}

void UpdateHideShowCaption(GObj* button) {
  if (!IsActionButton(button)) return;
  const int32_t kind = ButtonHeadOf(button)->kind;
  // One visible target is enough to count as shown. With one of three targets visible a hide
  // button stays as it is and a show button turns into hide; a hide button flips to show once none
  // is visible.
  const bool shown = AnyTargetShown(button);
  if (kind == ButtonKind::kHide && !shown) SetHideShowCaptionVerb(ButtonKind::kShow, button);
  if (kind == ButtonKind::kShow && shown) SetHideShowCaptionVerb(ButtonKind::kHide, button);
}

// Changes what the button does as well as what it says. An automatic caption is built anew from
// the new kind; in a caption the user gave, just a known verb at the start is exchanged, and one
// without such a verb keeps its text although the kind has changed.
void SetHideShowCaptionVerb(int32_t kind, GObj* button) {
  if (!IsActionButton(button) || (kind != ButtonKind::kHide && kind != ButtonKind::kShow)) return;
  ButtonHead& head = *ButtonHeadOf(button);
  const int32_t old = head.kind;
  head.kind = kind;
  if (LabelLevelOf(button) != kLabelGiven) {
    char16_t caption[kCaptionRoom + 1] = {};
    ButtonCaptionImpl(button, caption);
    SetLabelText(button, caption, 0);
    RemeasureButton(button);
    return;
  }
  if (old == kind) return;
  int length = 0;
  const char16_t* text = GetLabelText(button, 0, &length);
  const std::u16string caption(text ? text : u"", text ? static_cast<std::size_t>(length) : 0u);
  for (int pair = 0; pair < kVerbPairs; ++pair) {
    // Pair 0 has its hide verb at index 17 and its show verb at 18, pair 4 at 25 and 26. The same
    // pair supplies the old and the new verb, so the user's choice of word and form is kept.
    const int hideVerb = Caption::kFirstVerb + 2 * pair;
    const std::u16string from = CaptionText(old == ButtonKind::kHide ? hideVerb : hideVerb + 1);
    const std::u16string to = CaptionText(kind == ButtonKind::kHide ? hideVerb : hideVerb + 1);
    // An empty verb would match any caption, so it is skipped. The comparison is exact and from
    // the start, and the first pair that fits wins.
    if (from.empty() || caption.compare(0, from.size(), from) != 0) continue;
    const std::u16string changed = to + caption.substr(from.size());
    SetGivenLabel(button, changed.c_str(), button->hiddenState == kShown ? 1 : 0);
    RemeasureButton(button);
    return;
  }
}

// Switches the link buttons of a page between two ways of naming their target: toIndex puts the
// page's position into the flags, and the other direction turns that position back into a page id
// in targetPage.
void RemapLinkButtonPages(Sketch* page, int toIndex) {
  // Every object of the list is in its layer's ring, buttons in their own: a page whose buttons' ring is
  // empty has none, and its list is not walked (a large page's walk costs milliseconds at every read).
  if (!page || !page->ringHeads[DrawLayer::kButtons]) return;
  const SketchDocument* document = page->document;
  for (GObj* o = page->firstObject; o; o = o->next) {
    if (!IsActionButton(o)) continue;
    ButtonData& data = *ButtonDataOf(o);
    if (data.head.kind != ButtonKind::kLinkToPage && data.head.kind != ButtonKind::kLinkToUrl) continue;
    if (toIndex) {
      int32_t index = -1;
      const bool found =
          document && FindPageById(document, static_cast<uint16_t>(data.targetPage), &index) && index >= 0;
      // A page that cannot be found leaves its id in the flags instead of a position; on the way
      // back a number without a page is likewise taken over as it is.
      data.head.flags = found ? static_cast<uint16_t>(index) : static_cast<uint16_t>(data.targetPage);
    } else {
      const Sketch* target = document ? DocumentPage(document, data.head.flags) : nullptr;
      data.targetPage = target ? target->pageId : static_cast<int16_t>(data.head.flags);
    }
  }
}

// --- Edit > Action Buttons ---

ResultCode ActionButtonsCommand(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // The low 16 bits of the command's parameter hold the kind of button to make.
  int32_t kind = static_cast<int32_t>(parameter & 0xFFFF);
  if (kind == ButtonKind::kPackedLink) kind = ButtonKind::kLinkToPage;
  std::vector<GObj*> selected = SelectionInOrderMade();
  if (kind == ButtonKind::kPresentation) {
    // The last presented is the head of the list: a link may stand only there.
    for (std::size_t i = 0; i < selected.size(); ++i) {
      GObj* o = selected[i];
      if (!IsActionButton(o)) continue;
      const int32_t k = ButtonHeadOf(o)->kind;
      if (k == ButtonKind::kLinkToUrl) {
        ShowAlert(kAlertUrlPresented, 0);
        return kResultCancelled;
      }
      if (k == ButtonKind::kLinkToPage && i + 1 != selected.size()) {
        ShowAlert(kAlertLinkNotLast, 0);
        return kResultCancelled;
      }
    }
  }
  if (kind == ButtonKind::kSound || kind == ButtonKind::kSoundOfTwo) {
    // A function plot stands for the function it draws, so it is replaced in the selection by its
    // first parent. The reference in the loop makes the change land in selected itself.
    for (GObj*& o : selected)
      if (o && o->classIndex == ObjClass::kPlot && GenusIsA(o->genus, Genus::kFunctionPlot))
        if (GObj* function = ParentObjectAt(o, 0)) o = function;
    // A function chosen together with its own plot is now in the list twice, and becomes a sound
    // of one function.
    if (selected.size() == 2 && selected[0] == selected[1]) {
      selected.pop_back();
      kind = ButtonKind::kSound;
    }
    for (GObj* function : selected)
      if (!ConfirmSoundFunction(function)) return kResultCancelled;
  }
  // Each call builds a fresh list from the selection, because every button takes over the list it
  // is given. A list that cannot be completed is freed and left to no one.
  auto targetList = [&selected](ListOffset* list) {
    for (GObj* o : selected)
      if (!ListHeapAppend(list, o->handle)) {
        ListHeapFree(list);
        return false;
      }
    return true;
  };
  if (kind == ButtonKind::kAnimate) {
    GObj* chain = SelectionToChain();
    ListOffset targets = 0, records = 0;
    if (!chain || !MotionsToAnimateTargets(chain, &targets, &records)) return kResultFailed;
    return CreateActionButton(kind, targets, records, 1, 1) ? kResultOk : kResultCancelled;
  }
  if (kind == ButtonKind::kHideAndShow) {
    ListOffset hideTargets = 0, showTargets = 0;
    if (!targetList(&hideTargets)) return kResultOutOfMemory;
    if (!targetList(&showTargets)) {
      ListHeapFree(&hideTargets);
      return kResultOutOfMemory;
    }
    // Both buttons are made without a dialog and without an undo entry, so that a single entry can
    // hold the pair and one Undo removes both.
    GObj* hide = CreateActionButton(ButtonKind::kHide, hideTargets, 0, 0, 0);
    GObj* show = hide ? CreateActionButton(ButtonKind::kShow, showTargets, 0, 0, 0) : nullptr;
    // If the first button failed, the second list was never handed over and still has to be freed
    // here.
    if (!hide) ListHeapFree(&showTargets);
    if (!show) {
      if (hide) DestroyGObj(hide, 1, 1);
      return kResultOutOfMemory;
    }
    for (GObj* button : {hide, show}) {
      // CreateActionButton sets the toggle flag on hide and show buttons. In a pair each button
      // keeps its own verb, so the flag is taken off again; otherwise UpdateToggleButtonsOf would
      // turn one into the other.
      ButtonHeadOf(button)->flags = static_cast<uint16_t>(ButtonHeadOf(button)->flags & ~kButtonToggle);
      InvalidateObject(button);
    }
    // The chain makes the two buttons one group of records for the commit below.
    hide->chainLink = show;
    show->chainLink = nullptr;
    const uint16_t types[] = {kUndoConstruct};
    GObj* const chains[] = {hide};
    const UndoLabel label{kUndoConstruct, static_cast<uint16_t>(2 * ToU32(Genus::kActionButton) - 1)};
    if (!CommitObjectRecords(label, types, chains, 1)) {
      DestroyGObj(show, 1, 1);
      DestroyGObj(hide, 1, 1);
      return kResultOutOfMemory;
    }
    KeepSelectionOnRedo();
    return kResultOk;
  }
  ListOffset targets = 0;
  if (!targetList(&targets)) return kResultOutOfMemory;
  // These kinds are complete from the selection alone and are made at once; the others open their
  // Properties sheet, where cancelling makes no button.
  const bool direct = kind == ButtonKind::kHide || kind == ButtonKind::kShow || kind == ButtonKind::kSound ||
                      kind == ButtonKind::kSoundOfTwo;
  return CreateActionButton(kind, targets, 0, direct ? 0 : 1, 1) ? kResultOk : kResultCancelled;
}

// --- installation ---

struct ActionButtonsScope::Saved {
  GObjClassRowInstaller row{ObjClass::kButton, MergeGObjClassOps(GObjClassOf(ObjClass::kButton), ButtonClassOps())};
  // Registering returns the handler that was in place, which the destructor registers again.
  TextKindHandlerOp previousLayout = RegisterTextKindHandler(TextKind::kButton, FitButtonBoundsImpl);
  MotionServiceOpsInstaller motion{[] {
    // Starts from the operations already installed, so the ones not set here keep working as
    // before; the two blocks below do the same.
    MotionServiceOps ops = InstalledMotionServiceOps();
    ops.PerformButton = PerformButtonSeam;
    ops.PressButton = PressButtonSeam;
    ops.ButtonKey = ButtonKeyOf;
    ops.UpdateToggleButtonsOf = ButtonShownOrHidden;
    ops.DetachMotionsFromObject = DetachMotionsOfButton;
    ops.StopButton = StopButton;
    ops.ReleaseSoundButtons = ReleaseSoundButtons;
    ops.ServiceButtonTimers = ServiceButtonTimers;
    return ops;
  }()};
  // Motions a button starts count among its running activities.
  MotionOwnerOpsInstaller owners{[] {
    MotionOwnerOps ops = InstalledMotionOwnerOps();
    ops.ButtonMotionStarted = ButtonActivityStarted;
    ops.ButtonActivityEnded = ButtonActivityEnded;
    return ops;
  }()};
  KeyboardLinkOpsInstaller keys{[] {
    KeyboardLinkOps ops = InstalledKeyboardLinkOps();
    ops.PressButtonByKey = PressButtonByKey;
    return ops;
  }()};
  CommandActionRegistrar command{CommandActionIndex::kActionButtons, ActionButtonsCommand};
  PageLinkOpsInstaller pageLinks{{.FindBrokenPageLinks = FindBrokenPageLinks}};
  ActionButtonPagesScope pages;
  // The construction's own record reads and writes the button's data list.
  ConstraintComputeOp previousCompute = ConstraintAt(Method::kActionButton).Compute;
  ConstraintFlattenOp previousFlatten = ConstraintAt(Method::kActionButton).FlattenExtra;
  // The previous operations are read by the member initializers, which run before this body.
  // Moving the registration ahead of them would save the new functions as the old ones.
  Saved() { RegisterConstraintOperations(Method::kActionButton, nullptr, FlattenButtonConstructionData); }
  // This body runs before the members are destroyed, so the construction's operations and the
  // layout handler are put back while the installers above still hold.
  ~Saved() {
    RestoreConstraintOperations(Method::kActionButton, previousCompute, previousFlatten);
    RegisterTextKindHandler(TextKind::kButton, previousLayout);
  }
};

ActionButtonsScope::ActionButtonsScope() : saved_(std::make_unique<Saved>()) {}
// Defined here because Saved is complete in this file and the owning pointer needs the full type
// to destroy it.
ActionButtonsScope::~ActionButtonsScope() = default;
