/*
 * Builds, refreshes, measures and stores the text of a measurement: name, equals sign, value and
 * unit. Parsing kWholeTemplate calls MeasurementParamCallback for its parameter codes; the
 * callback may parse further templates and enters the nodes that change later in the object's
 * display list. RefreshMeasurementText then writes a new value into its slot and rebuilds the tree
 * when the name slot is empty or a shown unit changed. Captions reach the same pieces through
 * kMeasurementTextRef, and files through FlattenMeasurementData. InstallMeasurementKinds enters
 * all this in the class and constraint tables, while MeasurementKindsScope does so for its own
 * lifetime.
 */
#include "calc/measurement_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calc/calculation_records.h"
#include "calc/expression.h"
#include "calc/measurement_kinds.h"
#include "calc/measurement_object.h"
#include "calc/units.h"
#include "calc/value_text.h"
#include "foundation/string_groups.h"
#include "kinds/kind_support.h"
#include "model/bounds_index.h"
#include "model/class_flatten.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/labels/unit_text.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/live_values.h"
#include "text/objects/text_object_frames.h"
#include "text/objects/text_placement.h"
#include "text/sentences/description_tree.h"
#include "text/styles/styled_text.h"

namespace {

constexpr int kNameTemplateGroup = 6;
constexpr int kValueWordGroup = 7;
constexpr int kItalicNameItem = 1;   // "m "
constexpr int kItalicShortItem = 2;  // "m"
constexpr int kUndefinedItem = 3;    // "undefined"
constexpr int kFieldCaptionGroup = 27;

// The templates nest through the callback: the whole text asks for N and C, C is expanded with one
// of the two value templates, and u with the unit part, which in turn asks for U. The choice nodes
// let the refresh switch the unit off without a new parse.
constexpr char kWholeTemplate[] = "<H<%N><%1xC>>";
constexpr char kValueWithUnits[] = "<?1<H<%=><%V><%u>>>";
constexpr char kValueWithoutUnits[] = "<?1<H<%=><%V>>>";
constexpr char kUnitPart[] = "<?1<%U>>";
constexpr char kNameOnly[] = "<%N>";
constexpr char16_t kAddendNegative[] = u"<H<T' '><!103><T' '><%A>>";
constexpr char16_t kAddendPositive[] = u"<H<T' + '><%A>>";

constexpr int32_t kHighestDisplayForm = kDisplayLabel;
constexpr int32_t kHighestPrecision = 5;

// Option codes of the displays captions show.
constexpr uint32_t kOptionValue = 0;
constexpr uint32_t kOptionWhole = 1;
constexpr uint32_t kOptionName = 2;
constexpr uint32_t kOptionLabel = 10;
constexpr uint32_t kOptionNameOrLabel = 11;
constexpr uint32_t kOptionAddend = 13;
constexpr uint32_t kOptionCalculation = 14;

// What is finally shown for an option code; DisplayOf maps the codes, several to one display.
enum class Display { kWhole, kName, kLabel, kValue, kAddend };

MeasurementPart& Part(GObj* object) { return *MeasurementPartOf(object); }
TextObjectPart& Text(GObj* object) { return *TextObjectPartOf(object); }

int32_t EffectiveForm(const GObj* object) {
  // A pending group member is treated as labelled whatever form it stores. The stored form is left
  // alone, so code that needs the form in effect has to ask here.
  return IsPendingGroupMember(object) ? kDisplayLabel : MeasurementPartOf(object)->displayForm;
}

std::u16string GroupText(int group, int index) {
  char16_t buffer[512] = {};
  const int length = LoadGroupString(group, index, buffer, 512);
  return std::u16string(buffer, static_cast<size_t>(length));
}

// Parses a template with the measurement callback over the object.
ResultCode ParseWith(GObj* object, const void* text, int32_t length, EncodingIndex encoding, MfsNode** tree) {
  // The callback receives only a pointer to the options and casts it back to this record to find
  // the object, so the options must stay the first member.
  MeasurementParseRecord record{{MeasurementParamCallback, nullptr, encoding, 0, 0}, object};
  return ParseMfs(&record.options, tree, text, length);
}
ResultCode Parse8(GObj* object, const char* text, MfsNode** tree) {
  return ParseWith(object, text, static_cast<int32_t>(std::strlen(text)), kEncodingWindowsLatin, tree);
}
ResultCode Parse16(GObj* object, const std::u16string& text, MfsNode** tree) {
  return ParseWith(object, text.data(), static_cast<int32_t>(text.size()), kEncodingUtf16, tree);
}

// A text node of string group 7, italic when labels are italic.
MfsNode* ItalicWord(int item) {
  const std::u16string word = GroupText(kValueWordGroup, item);
  return WrapInItalic(NewTextNode(nullptr, word.data(), static_cast<int32_t>(word.size())));
}

// A label is simple when it is one character, alone, followed only by apostrophes, or followed by one
// bracketed part that ends it (A[12]): such labels run together without a separator.
bool IsSimpleValueLabel(const char16_t* text, int length) {
  if (length <= 1) return true;
  // "A", "A''" and "A[12]" are simple, "AB" and "A[1][2]" are not. For a length of 2 the last
  // character is the opening bracket itself, so the first test fails and length - 3 is never used
  // as a negative count.
  if (text[1] == u'[')
    return text[length - 1] == u']' &&
           std::u16string_view(text + 2, length - 3).find(u'[') == std::u16string_view::npos;
  for (int i = 1; i < length; ++i)
    if (text[i] != u'\'') return false;
  return true;
}

// The separator code: a bar between the parents' names unless every two neighbours have simple labels.
MfsNode* SeparatorNode(GObj* object, const char16_t* digits, int32_t count) {
  bool separate = false;
  // The digits are one-based parent numbers, so '1' is parent 0. For "123" the pairs 1-2 and 2-3
  // are tested, and the first pair with a label that is not simple settles it. A pair with a
  // missing parent is passed over.
  for (int32_t i = 0; i + 1 < count && !separate; ++i) {
    GObj* a = ParentObjectAt(object, digits[i] - u'1');
    GObj* b = ParentObjectAt(object, digits[i + 1] - u'1');
    if (!a || !b) continue;
    int lengthA = 0, lengthB = 0;
    const char16_t* labelA = GetLabelText(a, kLabelFromParents, &lengthA);
    // The first label is held as a copy, so the comparison does not depend on its pointer staying
    // valid through the second lookup.
    const std::u16string first(labelA ? labelA : u"", static_cast<size_t>(lengthA));
    const char16_t* labelB = GetLabelText(b, kLabelFromParents, &lengthB);
    if (!IsSimpleValueLabel(first.data(), lengthA) || !IsSimpleValueLabel(labelB ? labelB : u"", lengthB))
      separate = true;
  }
  if (separate) return NewTextNode(nullptr, u"|", 1);
  // Labels that run together still need a node, because the callback reports a null one as lack of
  // memory.
  return NewMfsNode(kMfsPlaceholder, nullptr, 0);
}

// "M" or "m" followed by parent digits: the description of those parents, with an italic "m" in front when
// the last of them has a label made from its own parents or is an angle marker whose label needs a sign.
ResultCode NamedMeasureWord(MfsNode** node, const char16_t* code, int32_t count, MfsParseOptions* options,
                            GObj* object) {
  MfsParseOptions digits = *options;
  // The code was already widened by the callback, so the copied options must say UTF-16 whatever
  // encoding the template had.
  digits.encoding = kEncodingUtf16;
  auto* record = reinterpret_cast<MeasurementParseRecord*>(options);
  DescriptionParse description{digits, record->object};
  // Codes nested in the description come back to the measurement callback, which reads the object
  // placed after the options, as in its own record.
  description.options.parameter = MeasurementParamCallback;
  const ResultCode result = DescriptionParameter(node, code + 1, count - 1, nullptr, &description.options);
  if (result >= kMfsParseNoMemory || !*node) return result;
  // For "M12" the description gets "12" and the last digit selects parent index 1. That parent
  // alone decides whether the italic word is added.
  GObj* last = ParentObjectAt(object, code[count - 1] - u'1');
  if (!last) return result;
  const bool markerNeedsSign = last->classIndex == ObjClass::kAngleMarker && MarkerLabelNeedsAngleSign(last, nullptr);
  if (LabelOf(last)->level != kLabelFromParents && !markerNeedsSign) return result;
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  MfsNode* word = row ? ItalicWord(code[0] == u'M' ? kItalicNameItem : kItalicShortItem) : nullptr;
  if (!word) {
    // Row and description are not joined yet, so each is released by itself, and the cleared node
    // keeps the caller from using a freed tree.
    FreeMfsNode(row);
    FreeMfsNode(*node);
    *node = nullptr;
    return kMfsParseNoMemory;
  }
  AppendMfsChild(row, word);
  AppendMfsChild(row, *node);
  *node = row;
  return result;
}

// A parameter made to be edited shows its value in a box. A calculation of other values, though made with the
// edit-box word of the sketch's preference, has no value to type over and shows its value plainly.
bool HasLiveValue(const GObj* object) {
  if (object->classIndex != ObjClass::kCalculation || CalculationPartOf(object)->parameter == 0) return false;
  return GenusIsA(object->genus, Genus::kParameter) || GenusIsA(object->genus, Genus::kDistanceParameter) ||
         GenusIsA(object->genus, Genus::kAngleParameter);
}

// The value text node (display-tree slot 4); in a parameter's live value box (slot 7).
ResultCode ValueTextNode(MfsNode** node, GObj* object) {
  ListOffset* list = &Text(object).displayList;
  // Without a live value box the text node stands alone in the value slot. With one it is made as
  // a child of the box, and both get a slot, so the refresh writes the number in the same way for
  // either.
  if (!HasLiveValue(object)) {
    *node = NewValueTextSlot(nullptr, list, static_cast<int>(kSlotValueText));
    return *node ? kMfsParseOk : kMfsParseNoMemory;
  }
  MfsNode* box = NewLiveValueNode(nullptr);
  if (!box || !SetDisplayListNode(object, kSlotLiveValue, box) ||
      !NewValueTextSlot(box, list, static_cast<int>(kSlotValueText))) {
    FreeMfsNode(box);
    // The slot may already name the box that was just freed, so it is emptied before the failure
    // is returned.
    SetDisplayListNode(object, kSlotLiveValue, nullptr);
    return kMfsParseNoMemory;
  }
  *node = box;
  return kMfsParseOk;
}

// The name part by display form.
ResultCode NamePart(MfsNode** node, GObj* object) {
  const int32_t form = EffectiveForm(object);
  switch (form) {
    case kDisplayDescription:
      return Parse16(object, GroupText(kNameTemplateGroup, MeasurementPartOf(object)->nameCode), node);
    case kDisplayValueOnly:
      *node = NewMfsNode(kMfsPlaceholder, nullptr, 0);
      break;
    case kDisplayCustomName:
      *node = Part(object).customName ? CopyMfsTree(Part(object).customName) : NewMfsNode(kMfsPlaceholder, nullptr, 0);
      break;
    case kDisplayLabel:
      *node = BuildObjectNameMfs(object, nullptr, -1, true);
      break;
    default:
      return kMfsParseSyntaxError;
  }
  return *node ? kMfsParseOk : kMfsParseNoMemory;
}

// A calculation whose units do not agree (failure set) is shown like a plain number, without a
// unit.
bool HasUnits(const ValueDimensions& d) { return d.failure == 0 && (d.length != 0 || d.angle != 0); }

// Notes the units the text now matches; RefreshMeasurementText compares them with the current ones
// to see whether the text is out of date.
void RecordUnits(GObj* object) {
  Part(object).textDistanceUnit = CurrentDistanceUnit();
  Part(object).textAngleUnit = CurrentAngleUnit();
}

// A display tree of the value alone (the absolute value for the addend), with its unit.
MfsNode* ValueDisplay(GObj* object, bool addend) {
  const MeasurementPart& part = Part(object);
  // Both flags must be set, the object's own and the part's. Otherwise the word alone is returned,
  // without unit or sign, for the addend too.
  if (!object->defined || !part.defined) {
    const std::u16string text = GroupText(kValueWordGroup, kUndefinedItem);
    return NewTextNode(nullptr, text.data(), static_cast<int32_t>(text.size()));
  }
  // The sign of an addend comes from the markup chosen below, so -3 is built as the number 3
  // behind the negative markup.
  const double value = addend ? std::fabs(part.value) : part.value;
  MfsNode* number = BuildMeasurementText(value, part.precision, part.piFormAllowed);
  if (!number) return nullptr;
  const ValueDimensions d = GetValueDimensions(object);
  MfsNode* shown = number;
  if (HasUnits(d)) {
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    if (!row) {
      FreeMfsNode(number);
      return nullptr;
    }
    AppendMfsChild(row, number);
    if (!UnitText(d.angle, d.length, row)) {
      // The number is already a child of the row and goes with it.
      FreeMfsNode(row);
      return nullptr;
    }
    shown = row;
  }
  if (!addend) return shown;
  // The addend wraps the value: "<%A>" stands for it.
  struct AddendRecord {
    MfsParseOptions options;
    MfsNode* value;
  } record{{[](MfsNode** node, const void*, int32_t, MfsNode*, MfsParseOptions* options) -> ResultCode {
              // Handing the value to the tree clears it in the record, so it has one owner, and
              // the free after the parse releases it only if the parser never asked for it. A
              // second request would get a warning and no node.
              auto* r = reinterpret_cast<AddendRecord*>(options);
              *node = r->value;
              r->value = nullptr;
              return *node ? kMfsParseOk : kMfsParseWarning;
            },
            nullptr, kEncodingUtf16, 0, 0},
           shown};
  const char16_t* markup = part.value < 0 ? kAddendNegative : kAddendPositive;
  MfsNode* tree = nullptr;
  ParseMfs(&record.options, &tree, markup, static_cast<int32_t>(std::char_traits<char16_t>::length(markup)));
  FreeMfsNode(record.value);
  return tree;
}

Display DisplayOf(const GObj* object, uint32_t option) {
  const bool parameter = GenusIsA(object->genus, Genus::kParameter);
  // The meaning can depend on the object: code 11 gives a parameter's label but another object's
  // name, and code 14 a parameter's value but another object's name. Code 0 and unknown codes show
  // the value.
  switch (option) {
    case kOptionWhole:
      return Display::kWhole;
    case kOptionName:
      return Display::kName;
    case 3:
    case kOptionLabel:
      return Display::kLabel;
    case 4:
    case kOptionAddend:
      return Display::kAddend;
    case kOptionNameOrLabel:
      return parameter ? Display::kLabel : Display::kName;
    case kOptionCalculation:
      return parameter ? Display::kValue : Display::kName;
    default:
      return Display::kValue;
  }
}

int ListMeasurementOptions(const GObj* object, TextRefOption* out, int capacity) {
  TextRefOption options[4] = {{kOptionLabel, kFieldCaptionGroup, 0},
                              {kOptionValue, kFieldCaptionGroup, 2},
                              {kOptionAddend, kFieldCaptionGroup, 3},
                              {kOptionNameOrLabel, kFieldCaptionGroup, 4}};
  int count = 3;
  if (!GenusIsA(object->genus, Genus::kParameter)) {
    // Parameters are offered three entries. Others get a fourth, which for a calculation is code
    // 14 in place of 11.
    if (object->classIndex == ObjClass::kCalculation) options[3] = {kOptionCalculation, kFieldCaptionGroup, 8};
    count = 4;
  }
  // A null array just asks for the number. With capacity 2, two entries are written and the full
  // count is still returned.
  for (int i = 0; out && i < std::min(count, capacity); ++i) out[i] = options[i];
  return count;
}

void MeasurementReferenceStatus(const GObj* object, uint32_t option, int* followsStamp, int* isVolatile, int* stop) {
  // Labels and names do not go by the object's stamp and are marked volatile. A value or addend
  // follows the stamp, and an undefined object sets stop. The whole text holds both a name and a
  // value, so it is marked for both.
  switch (DisplayOf(object, option)) {
    case Display::kLabel:
    case Display::kName:
      *followsStamp = 0, *isVolatile = 1, *stop = 0;
      break;
    case Display::kWhole:
      *followsStamp = 1, *isVolatile = 1, *stop = 0;
      break;
    default:
      *followsStamp = 1, *isVolatile = 0, *stop = object->defined ? 0 : 1;
      break;
  }
}

MfsNode* BuildMeasurementDisplay(GObj* object, uint32_t option, TextRefDisplay* out, int) {
  *out = {};
  out->style = Text(object).format;
  out->owned = 1;
  switch (DisplayOf(object, option)) {
    case Display::kLabel:
      EnsureLabelLevel(kLabelRequest, object);
      return CopyObjectLabelTree(object);
    case Display::kName: {
      MfsNode* tree = nullptr;
      if (Parse16(object, GroupText(kNameTemplateGroup, Part(object).nameCode), &tree) >= kMfsParseNoMemory)
        return nullptr;
      return tree;
    }
    case Display::kWhole:
      // A refresh can replace the tree, so it has to run before the pointer is read. The tree
      // remains the object's, hence the cleared owned flag.
      if (Part(object).staleText) RefreshMeasurementText(object);
      out->owned = 0;
      out->wrap = 1;
      return Text(object).tree;
    case Display::kAddend:
      return ValueDisplay(object, true);
    case Display::kValue:
      return ValueDisplay(object, false);
  }
  return nullptr;
}

constexpr TextRefInterface kMeasurementTextRef = {ListMeasurementOptions, MeasurementReferenceStatus,
                                                  BuildMeasurementDisplay};

// A label change rebuilds a measurement's text when its own label changed or when its name is a
// description of its parents.
int ValueTextChangeApplies(GObj* object, int kind) {
  return TextObjectChangeApplies(object, kind, Part(object).displayForm);
}
constexpr TextFormatOps kValueTextFormat = {TextFormatOf, WriteObjectText, SetObjectTextFormat, ValueTextChangeApplies,
                                            RefreshStaleTextObject};

// Lays the text out again in the object's text format and takes the object's style words and colour from
// that format.
void RelayoutValueText(GObj* object) {
  MfsNode* tree = Text(object).tree;
  const TextStyle& format = Text(object).format;
  if (tree) {
    // The whole subtree is marked before the layout, so that sizes measured under an earlier
    // format are not kept.
    MarkMfsSubtreeDirty(tree);
    DrawPort* port = AcquireSketchPort(nullptr);
    MfsDrawContext context = MakeMfsDrawContext(port, &format, 0, 0);
    LayoutMfsTree(tree, &context);
    ReleaseSketchPort(port);
  }
  for (int i = 0; i < kTextStyleWordCount; ++i) object->textStyle[i] = static_cast<uint16_t>(format.word[i]);
  uint32_t colour = 0;
  // The mask keeps the top byte of the object's colour and replaces the lower 24 bits. If the
  // format's colour cannot be packed, the old colour stays.
  if (PackStoredColour(&format.word[kStyleRed], &colour)) object->colour = (object->colour & 0xFF000000u) | colour;
}

// --- the stored data block ---

constexpr uint32_t kCurrentFormatBytes = 6;
constexpr uint32_t kFormatBlockSpace = 8;
constexpr uint32_t kVersion2BlockSpace = 12;
constexpr uint32_t kOlderEditionPrecision = 4;
// Read failures from this code on release what the block gave the object.
constexpr ResultCode kFormatReleasingFailure = 20;

bool IsRecordSide(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

uint32_t FormatBlockSpace(uint32_t version) { return version == 2 ? kVersion2BlockSpace : kFormatBlockSpace; }

// The tree the text block of a measurement stores: its custom name in display form 2 (from version 3 on),
// else a placeholder.
std::string StoredNameText(GObj* object, uint32_t version, EncodingIndex encoding, ResultCode* result) {
  MfsNode* placeholder = nullptr;
  const MfsNode* tree = nullptr;
  if (version >= kTextBlockMarkupVersion && Part(object).displayForm == kDisplayCustomName && Part(object).customName) {
    tree = Part(object).customName;
  } else {
    placeholder = NewMfsNode(kMfsPlaceholder, nullptr, 0);
    tree = placeholder;
  }
  std::string text = TextBlockText(tree, version, encoding, result);
  // Only the placeholder made here is released; a custom name still belongs to the object.
  FreeMfsNode(placeholder);
  return text;
}

ResultCode WriteMeasurementBlock(FlattenContext* context) {
  GObj* object = context->source.object;
  FlattenSide& target = context->target;
  const uint32_t version = context->settings.sectionVersion;
  const auto encoding = static_cast<EncodingIndex>(context->settings.encodingIndex);
  ResultCode result = kResultOk;
  const std::string text = StoredNameText(object, version, encoding, &result);
  const uint32_t written =
      WriteTextBlock(text, object->bounds.left, object->bounds.top, version, target.cursor, FlattenBytesLeft(target));
  // Room for the format words is checked before they are cleared and written, so a target that is
  // too small is refused without writing past its end. A text block of zero bytes counts as
  // failure too.
  if (!written || FlattenBytesLeft(target) < written + kFormatBlockSpace) return kFlattenRecordDamaged;
  uint8_t* cursor = target.cursor + written;
  uint8_t* end = cursor + kFormatBlockSpace;
  std::memset(cursor, 0, kFormatBlockSpace);
  const MeasurementPart& part = Part(object);
  if (version <= 1) {
    PutU16(&cursor, end, 0);
    PutU16(&cursor, end, 0);
    PutU16(&cursor, end, 1);
    // Version 1 blocks hold at most precision 4, so an object with 5 is stored with 4.
    PutU16(&cursor, end, static_cast<uint16_t>(std::min<int32_t>(part.precision, kOlderEditionPrecision)));
  } else {
    PutU16(&cursor, end, kCurrentFormatBytes);
    PutU16(&cursor, end, static_cast<uint16_t>(part.displayForm));
    PutU16(&cursor, end, static_cast<uint16_t>(part.precision));
  }
  AdvanceRecordSide(context, &target, written + kFormatBlockSpace);
  return result;
}

// The display form of an older block: from where its value part starts in the stored text.
int32_t FormFromValuePosition(const StoredTextBlock& block, uint32_t flag, int32_t position, uint32_t* nameBytes) {
  *nameBytes = 0;
  // The value's place in the text tells the form. At 0 nothing stands before it, so only the value
  // was shown; further on, the bytes before it are the custom name and their number goes back to
  // the caller. With a flag set, no text or no value found, the form is the description.
  if (flag != 0 || !block.text) return kDisplayDescription;
  uint32_t count = block.count;
  if (!FindValueTextStart(block.text, &count, &position)) return kDisplayDescription;
  if (position == 0) return kDisplayValueOnly;
  *nameBytes = count;
  return kDisplayCustomName;
}

ResultCode ReadMeasurementBlock(FlattenContext* context) {
  FlattenSide& source = context->source;
  GObj* object = context->target.object;
  const uint32_t version = context->settings.sectionVersion;
  const auto encoding = static_cast<EncodingIndex>(context->settings.encodingIndex);
  StoredTextBlock block{};
  ResultCode result = ParseTextBlock(source.cursor, FlattenBytesLeft(source), version, &block);
  if (IsFailure(result)) return result;
  const uint8_t* words = source.cursor + block.space;
  const uint8_t* end = source.cursor + FlattenBytesLeft(source);
  const uint32_t space = FormatBlockSpace(version);
  // The least number of bytes each version must supply, which can be less than the space it
  // reserves: 6 of 8 for the current form, 10 of 12 for version 2.
  const uint32_t needed = version == 1 ? 8 : version == 2 ? 10 : kCurrentFormatBytes;
  if (static_cast<uint32_t>(end - words) < needed) return kFlattenRecordDamaged;
  uint16_t w[5] = {};
  const uint8_t* cursor = words;
  // Five words cover the longest form. For a current block only w[1] and w[2] are used afterwards,
  // so words beyond its 6 bytes do not matter.
  for (uint16_t& word : w) TakeU16(&cursor, end, &word);
  int32_t form = kDisplayDescription;
  int32_t precision = 0;
  uint32_t nameBytes = 0;
  if (version == 1) {
    // Version 1 has position, flag and precision in words 0, 2 and 3. Version 2 has the same
    // fields one word further on, in 1, 3 and 4.
    form = FormFromValuePosition(block, w[2], w[0], &nameBytes);
    precision = w[3];
  } else if (version == 2) {
    form = FormFromValuePosition(block, w[3], w[1], &nameBytes);
    precision = w[4];
  } else {
    form = w[1];
    precision = w[2];
  }
  MeasurementPart& part = Part(object);
  // An upper limit is enough, because both numbers come from unsigned words and cannot be
  // negative. A stored precision of 9 becomes 5.
  part.displayForm = std::min(form, kHighestDisplayForm);
  part.precision = std::min(precision, kHighestPrecision);
  FreeMfsNode(part.customName);
  part.customName = nullptr;
  if (part.displayForm == kDisplayCustomName) {
    ResultCode parsed = kResultOk;
    // Before the markup version the stored text also contains the value, so only the bytes in
    // front of it form the name. Later blocks hold the name alone and are read whole.
    const uint32_t count = version < kTextBlockMarkupVersion ? nameBytes : block.count;
    part.customName = TextBlockTree(block.text ? block.text : "", count, version, encoding, &parsed);
    if (parsed >= kTextBlockNoMemory) return kTextBlockNoMemory;
    result = std::max(result, parsed);
    // A custom form without a name tree would show nothing in front of the value, so the
    // description is used.
    if (!part.customName) part.displayForm = kDisplayDescription;
  }
  // The block stores just a position. The rectangle starts empty there and
  // MeasureValueObjectBounds later extends it to the right and down.
  object->bounds = {block.x, block.y, block.x, block.y};
  NoteBoundsChanged(object);
  ResetReferenceEntries(object);
  // The last block may end after its used bytes, 6 where 8 are reserved, so the step is limited to
  // what is left and the cursor cannot pass the end.
  AdvanceRecordSide(context, &source, block.space + std::min<uint32_t>(space, static_cast<uint32_t>(end - words)));
  return result;
}

}  // namespace

// --- dimensions and formats ---

ValueDimensions GetValueDimensions(const GObj* object) {
  // Calculations and functions take their dimensions from the units of their expression, including
  // a mismatch as the failure member. Other measurements take fixed ones from the row of their
  // kind. No definition, units or row gives all zeros, which means a plain number.
  const uint32_t kind = MeasurementKindOf(object, true);
  if (kind == ValueKind::kCalculation || kind == ValueKind::kFunction) {
    ExpressionDefinition definition{};
    if (DefinitionOf(object, &definition) && definition.units)
      return {definition.units->length, definition.units->angle, definition.units->mismatch};
    return {0, 0, 0};
  }
  const MeasurementKind* row = MeasurementKindAt(kind);
  return row ? ValueDimensions{row->dimension, row->angle, 0} : ValueDimensions{0, 0, 0};
}

// A value that is both a length and an angle, or neither, uses the third, general precision.
int GetValuePrecision(bool isLength, bool isAngle) {
  const DocumentPreferences& preferences = PreferencesInForce();
  if (isLength && !isAngle) return preferences.precisions[0];
  if (isAngle && !isLength) return preferences.precisions[1];
  return preferences.precisions[2];
}

int InitValueFormat(uint32_t kind, ValueFormat* out) {
  *out = {};
  // The caller owns this tree until an object takes it over. If creation does not succeed, it must
  // be released through InitMeasurementDisplay with a null object.
  out->content.tree = NewMfsNode(kMfsPlaceholder, nullptr, 0);
  if (!out->content.tree) return 0;
  const uint16_t* words = PreferencesInForce().textStyles[TextKind::kValue];
  for (int i = 0; i < kTextStyleWordCount; ++i) out->content.format.word[i] = static_cast<int16_t>(words[i]);
  const MeasurementKind* row = MeasurementKindAt(kind);
  out->precision = GetValuePrecision(row && row->dimension != 0, row && row->angle != 0);
  out->displayForm = kDisplayDescription;
  const Point16 place = PlaceNewTextObject(ObjClass::kMeasurement);
  out->content.x = place.x;
  out->content.y = place.y;
  return 1;
}

// --- the object's life ---

int InitMeasurementDisplay(GObj* object, void* context) {
  auto* format = static_cast<ValueFormat*>(context);
  // Without an object this call is the clean-up: it releases the text content and the custom name
  // the format still holds.
  if (!object) {
    if (format) {
      SetTextObjectContent(nullptr, &format->content);
      FreeMfsNode(format->customName);
      format->customName = nullptr;
    }
    return 1;
  }
  const bool calculation = format && format->expressionKind == kCalculationExpressionKind;
  const uint32_t kind = MeasurementKindOf(object, calculation);
  ValueFormat built{};
  if (!format) {
    if (!InitValueFormat(kind, &built)) return 0;
    format = &built;
  } else if (CurrentSketch() && CurrentSketch()->operationCode == kApplyingCustomTool) {
    const Point16 place = PlaceNewTextObject(ObjClass::kMeasurement);
    format->content.x = place.x;
    format->content.y = place.y;
    for (int i = 0; i < kTextStyleWordCount; ++i)
      format->content.format.word[i] = static_cast<int16_t>(object->textStyle[i]);
  }
  // Clears the class part before anything is put in it; after the next call this would wipe the
  // text content just set.
  std::memset(ClassPartOf(object), 0, sizeof(MeasurementObject));
  if (!SetTextObjectContent(object, &format->content)) {
    // A format built here has no other owner and must be released. One passed in stays with the
    // caller, who can release it with a null object.
    if (format == &built) InitMeasurementDisplay(nullptr, &built);
    return 0;
  }
  // The object owns the tree now. Clearing the pointer, as is done for the custom name below,
  // keeps a later clean-up of the format from freeing it again.
  format->content.tree = nullptr;
  MeasurementPart& part = Part(object);
  part.value = 0;  // undefined until the first compute
  uint32_t count = 0;
  ListCount(object->parents, &count);
  // The name code depends on the number of parents as well as on kind and construction, so the
  // object's parents must be in place before this call.
  part.nameCode = MeasurementNameCodeFor(kind, object->constraintIndex, count);
  part.precision = std::clamp(format->precision, 0, kHighestPrecision);
  part.displayForm = format->displayForm;
  part.customName = format->customName;
  format->customName = nullptr;
  part.piFormAllowed = 0;
  // No text has been built yet, so no unit is on record.
  part.textDistanceUnit = -1;
  part.textAngleUnit = -1;
  return 1;
}

void FreeMeasurementData(GObj* object) {
  FreeMfsNode(Part(object).customName);
  Part(object).customName = nullptr;
  FreeTextObjectContent(object);
}

GObj* MakeMeasurementTwin(void* ignored, GObj* object) {
  GObj* twin = CloneGObjSharingData(ignored, object);
  if (!twin) return nullptr;
  std::memcpy(ClassPartOf(twin), ClassPartOf(object), sizeof(MeasurementObject));
  // The copied bytes include pointers to trees the original owns. Clearing them keeps the twin
  // from freeing or changing those trees, and the value-only form lets it do without a custom
  // name.
  Text(twin).displayList = 0;
  Text(twin).tree = nullptr;
  Part(twin).textBuildGuard = 0;
  Part(twin).customName = nullptr;
  Part(twin).displayForm = kDisplayValueOnly;
  return twin;
}

void SetValueDisplayForm(GObj* object, int32_t form) {
  MeasurementPart& part = Part(object);
  // The name is freed only when leaving the custom form. Turning to that form does not create one
  // here, and without one the name part is an empty placeholder.
  if (part.displayForm == kDisplayCustomName && form != kDisplayCustomName) {
    FreeMfsNode(part.customName);
    part.customName = nullptr;
  }
  if (part.displayForm == form) return;
  part.displayForm = form;
  ResetReferenceEntries(object);
  if (!IsPendingGroupMember(object)) {
    // Invalidated on both sides of the recompute, because the bounds can change: first the old
    // area, then the new one.
    InvalidateObject(object);
    RecomputeGObj(object, nullptr, 1);
    InvalidateObject(object);
  }
  // Reached for pending group members too, whose own redraw is skipped.
  PropagateLabelChange(object);
}

// --- the text ---

ResultCode MeasurementParamCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                    MfsParseOptions* options) {
  *node = nullptr;
  auto* record = reinterpret_cast<MeasurementParseRecord*>(options);
  GObj* object = record->object;
  char16_t text[64];
  const int32_t count = WidenParameterCode(code, length, options, text, 64);
  // A code that does not widen, or a record without an object, goes on unchanged to the general
  // description handler.
  if (count == 0 || !object) return DescriptionParameter(node, code, length, parent, options);
  const char16_t letter = text[0];
  if (count == 1) {
    switch (letter) {
      case u'=':
        *node = EffectiveForm(object) == kDisplayValueOnly ? NewMfsNode(kMfsPlaceholder, nullptr, 0)
                                                           : NewTextNode(nullptr, u" = ", 3);
        return *node ? kMfsParseOk : kMfsParseNoMemory;
      case u'C': {
        const ResultCode result =
            Parse8(object, HasUnits(GetValueDimensions(object)) ? kValueWithUnits : kValueWithoutUnits, node);
        if (result >= kMfsParseNoMemory) return result;
        if (!SetDisplayListNode(object, kSlotValueChoice, *node)) return kMfsParseNoMemory;
        return result;
      }
      case u'N': {
        const ResultCode result = NamePart(node, object);
        if (result >= kMfsParseNoMemory) return result;
        if (!SetDisplayListNode(object, kSlotName, *node)) return kMfsParseNoMemory;
        return result;
      }
      case u'U': {
        const ValueDimensions d = GetValueDimensions(object);
        *node = UnitText(d.angle, d.length, nullptr);
        return *node ? kMfsParseOk : kMfsParseNoMemory;
      }
      case u'V':
        return ValueTextNode(node, object);
      case u'u': {
        const ResultCode result = Parse8(object, kUnitPart, node);
        if (result >= kMfsParseNoMemory) return result;
        if (!SetDisplayListNode(object, kSlotUnitChoice, *node)) return kMfsParseNoMemory;
        return result;
      }
      case u'M':
      case u'm':
        *node = ItalicWord(letter == u'M' ? kItalicNameItem : kItalicShortItem);
        return *node ? kMfsParseOk : kMfsParseNoMemory;
      default:
        break;
    }
  }
  // Zero is not accepted since parents count from one. "M12" is a measure word for parents 1 and
  // 2, "-12" the separator between them, and "M1x" or a lone "-" is left to the description
  // handler.
  const bool digitsFollow =
      count >= 2 && std::all_of(text + 1, text + count, [](char16_t c) { return c >= u'1' && c <= u'9'; });
  if ((letter == u'M' || letter == u'm') && digitsFollow) return NamedMeasureWord(node, text, count, options, object);
  if (letter == u'-' && digitsFollow) {
    *node = SeparatorNode(object, text + 1, count - 1);
    return *node ? kMfsParseOk : kMfsParseNoMemory;
  }
  return DescriptionParameter(node, code, length, parent, options);
}

MfsNode* MakeMeasurementNameText(GObj* object, MfsNode* parent) {
  MfsNode* name = nullptr;
  // The value-only form has an empty name part, so the label serves as the name here.
  if (EffectiveForm(object) == kDisplayValueOnly) {
    int length = 0;
    const char16_t* label = GetLabelText(object, kLabelAutomatic, &length);
    name = NewTextNode(nullptr, label ? label : u"", length);
  } else {
    // Parsing the name enters the new node in the object's name slot. The old entry is put back,
    // or the slot would point into a tree that belongs to the caller.
    MfsNode* saved = DisplayListNode(object, kSlotName);
    if (Parse8(object, kNameOnly, &name) >= kMfsParseNoMemory) name = nullptr;
    SetDisplayListNode(object, kSlotName, saved);
  }
  if (name && parent) AppendMfsChild(parent, name);
  return name;
}

ResultCode BuildMeasurementTextTree(GObj* object) {
  MeasurementPart& part = Part(object);
  TextObjectPart& text = Text(object);
  // The guard is set for the whole build and must be cleared on the failure path as well as at the
  // end.
  part.textBuildGuard = 1;
  ResetReferenceEntries(object);
  MfsNode* tree = nullptr;
  const ResultCode result = Parse8(object, kWholeTemplate, &tree);
  // The parse may have entered nodes of the failed tree, so the entries are reset. The previous
  // tree has not been freed yet and stays in place.
  if (result > kMfsParseWarning) {
    ResetReferenceEntries(object);
    part.textBuildGuard = 0;
    return result;
  }
  FreeMfsNode(text.tree);
  text.tree = NormalizeMfsTree(tree, &text.format);
  // Normalisation may merge the name part into the text around it: the text then stands for it.
  if (!DisplayListNode(object, kSlotName)) SetDisplayListNode(object, kSlotName, text.tree);
  RecordUnits(object);
  const ValueDimensions d = GetValueDimensions(object);
  // Pi multiples are allowed for a pure angle of power one under angle unit 0. A squared angle, or
  // one combined with a length, keeps decimals.
  part.piFormAllowed = CurrentAngleUnit() == 0 && d.length == 0 && d.angle == 1 && d.failure == 0 ? 1 : 0;
  part.textBuildGuard = 0;
  // A parameter whose value is typed over keeps its new value box in line with the editor.
  SyncEditedParameterFrame(object);
  return result;
}

int RefreshMeasurementText(GObj* object) {
  MeasurementPart& part = Part(object);
  bool relayout = false;
  const bool hasName = DisplayListNode(object, kSlotName) != nullptr;
  const bool sameUnits = part.textDistanceUnit == CurrentDistanceUnit() && part.textAngleUnit == CurrentAngleUnit();
  if (!hasName || !sameUnits) {
    // A text that has no unit choice looks the same in any unit, so the new units are just noted
    // and the tree is kept.
    if (hasName && !DisplayListNode(object, kSlotUnitChoice)) {
      RecordUnits(object);
    } else {
      BuildMeasurementTextTree(object);
      relayout = true;
      // The build left no name slot, so there is nothing to write the value into. The stale mark
      // is cleared and 0 reported.
      if (!DisplayListNode(object, kSlotName)) {
        part.staleText = 0;
        return 0;
      }
    }
  }
  ListOffset* list = &Text(object).displayList;
  const bool defined = object->defined && part.defined;
  // Describes this refresh only, so it is cleared before the form is chosen. A value that is no
  // suitable multiple of pi falls through to decimals at the part's precision.
  part.shownAsPi = 0;
  if (defined) {
    int32_t numerator = 0, denominator = 0;
    int negative = 0;
    if (part.piFormAllowed && FormatPiMultiple(part.value, &numerator, &denominator, &negative)) {
      FormatIntegerText(list, static_cast<int>(kSlotValueText), numerator, denominator, negative);
      part.shownAsPi = 1;
    } else {
      FormatValueText(part.value, list, static_cast<int>(kSlotValueText), part.precision, kSignPlain);
    }
  } else {
    const std::u16string undefined = GroupText(kValueWordGroup, kUndefinedItem);
    SetValueText(list, static_cast<int>(kSlotValueText), undefined.c_str());
  }
  // Selection 1 shows the unit and 0 hides it, so the word for an undefined value stands without
  // one.
  if (MfsNode* units = DisplayListNode(object, kSlotUnitChoice)) SetChoiceSelection(units, defined ? 1 : 0);
  if (MfsNode* value = DisplayListNode(object, kSlotValueChoice)) {
    // The text inside the choice has changed, so the choice is refreshed before the measuring
    // below.
    if (ChoiceSelection(value) == 1) RefreshChoiceDirty(value);
  }
  if (!IsPendingGroupMember(object)) MeasureValueObjectBounds(object);
  if (relayout) RelayoutValueText(object);
  part.staleText = 0;
  return 1;
}

void MeasureValueObjectBounds(GObj* object) {
  MfsNode* tree = Text(object).tree;
  if (!tree) return;
  DrawPort* port = AcquireSketchPort(nullptr);
  MfsDrawContext context = MakeMfsDrawContext(port, &Text(object).format, 0, 0);
  LayoutMfsTree(tree, &context);
  ReleaseSketchPort(port);
  // The left and top edges stay fixed and the margin counts on both sides: left 100, width 50 and
  // margin 3 give right 156. The sums are made in 64 bits and then limited to the range of the
  // bounds.
  const int64_t width = static_cast<int64_t>(tree->width) + 2 * DrawingMetrics.OtherTextMarginX;
  const int64_t height = static_cast<int64_t>(tree->ascent) + tree->descent + 2 * DrawingMetrics.OtherTextMarginY;
  Rect16& b = object->bounds;
  b.right = SaturateMfsPosition(b.left + width);
  b.bottom = SaturateMfsPosition(b.top + height);
}

const TextRefInterface* MeasurementTextRefInterface(const GObj*) { return &kMeasurementTextRef; }

ResultCode FlattenMeasurementData(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const uint32_t version = context->settings.sectionVersion;
  const auto encoding = static_cast<EncodingIndex>(context->settings.encodingIndex);
  if (context->mode == kFlattenSize) {
    // Sizing serves both directions. From an object it adds what WriteMeasurementBlock will use,
    // so the two must change together; from a record it adds the space the stored block reserves.
    if (!IsRecordSide(source) && source.object) {
      ResultCode ignored = kResultOk;
      const std::string text = StoredNameText(source.object, version, encoding, &ignored);
      target.size += TextBlockSpace(static_cast<uint32_t>(text.size()), version) + kFormatBlockSpace;
      return kResultOk;
    }
    if (IsRecordSide(source) && source.cursor) {
      StoredTextBlock block{};
      const ResultCode code = ParseTextBlock(source.cursor, FlattenBytesLeft(source), version, &block);
      if (IsFailure(code)) return code;
      target.size += block.space + FormatBlockSpace(version);
      return kResultOk;
    }
    return kFlattenMessageRefused;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  // A transfer runs from object to record or from record to object. Other pairings, or a missing
  // cursor or object, are refused.
  if (!IsRecordSide(source) && IsRecordSide(target) && source.object && target.cursor)
    return WriteMeasurementBlock(context);
  if (IsRecordSide(source) && !IsRecordSide(target) && source.cursor && target.object) {
    const ResultCode result = ReadMeasurementBlock(context);
    if (result >= kFormatReleasingFailure) {
      // A failure of 20 or more leaves the object without a usable format.
      FreeMfsNode(Part(target.object).customName);
      Part(target.object).customName = nullptr;
      Part(target.object).displayForm = kDisplayDescription;
    }
    return result;
  }
  return kFlattenMessageRefused;
}

int MeasurementObjectValue(const GObj* object, double* out) { return MeasurementValue(object, out); }

void CopyMeasurementState(const GObj* from, GObj* to) {
  to->defined = from->defined;
  // From an undefined source just the undefined state is taken over; the target keeps its old
  // number, which the cleared flag keeps from being shown.
  if (!from->defined) return;
  MeasurementPartOf(to)->defined = MeasurementPartOf(from)->defined;
  MeasurementPartOf(to)->value = MeasurementPartOf(from)->value;
}

GObjClass MeasurementClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kMeasurementObjectSize;
  ops.Draw = DrawTextObjectFrame;
  ops.DrawSelected = DrawTextObjectFrameSelected;
  ops.DrawScaled = DrawTextObjectScaled;
  ops.RemeasureText = RemeasureTextObject;
  ops.TextFormatInterface = &kValueTextFormat;
  ops.InitData = InitMeasurementDisplay;
  ops.FreeData = FreeMeasurementData;
  ops.MakeTwin = MakeMeasurementTwin;
  ops.FlattenData = FlattenMeasurementData;
  ops.StyleCaps = TextLikeStyleCaps;
  ops.DefaultStyleSlot = TextLikeStyleSlot;
  ops.GetTextRefInterface = MeasurementTextRefInterface;
  ops.ObjectValue = MeasurementObjectValue;
  ops.CopyState = CopyMeasurementState;
  return ops;
}

namespace {

// The constructions whose value kind is a measurement kind with a compute operation of its own.
std::vector<ConstraintIndex> MeasurementMethods() {
  std::vector<ConstraintIndex> methods;
  for (uint32_t i = 0; i < static_cast<uint32_t>(kConstraintCount); ++i) {
    const ConstraintIndex method{i};
    // Constructions without a kind row, or whose kind has no compute, are left out, so the
    // registration does not replace their operations.
    const MeasurementKind* row = MeasurementKindAt(ConstraintAt(method).ValueKind);
    if (row && row->compute) methods.push_back(method);
  }
  return methods;
}

}  // namespace

GObjClass CalculationValueOps() {
  GObjClass ops{};
  // Shares drawing, text format, data and value operations with measurements. Twin, flattening,
  // style, text reference and state copying stay empty in this row.
  ops.ObjectSize = kMeasurementObjectSize;
  ops.Draw = DrawTextObjectFrame;
  ops.DrawSelected = DrawTextObjectFrameSelected;
  ops.DrawScaled = DrawTextObjectScaled;
  ops.RemeasureText = RemeasureTextObject;
  ops.TextFormatInterface = &kValueTextFormat;
  ops.InitData = InitMeasurementDisplay;
  ops.FreeData = FreeMeasurementData;
  ops.ObjectValue = MeasurementObjectValue;
  return ops;
}

namespace {

// A measurement shown with its description is named by its measurement name; any other display form names
// it by its label, and so are calculations, whose name part is their definition.
MfsNode* MeasurementNameForNaming(GObj* object) {
  if (!object || object->classIndex != ObjClass::kMeasurement || Part(object).displayForm != kDisplayDescription)
    return nullptr;
  return MakeMeasurementNameText(object, nullptr);
}

}  // namespace

void InstallMeasurementKinds() {
  InstallMeasurementNameOps(MeasurementNameOps{.MeasurementName = MeasurementNameForNaming});
  RegisterGObjClass(ObjClass::kMeasurement, MeasurementClassOps());
  RegisterGObjClass(ObjClass::kCalculation, CalculationValueOps());
  // These constructions all get the same compute operation and no extra flatten step.
  for (ConstraintIndex method : MeasurementMethods()) RegisterConstraintOperations(method, ComputeMeasurement, nullptr);
  RegisterTextKindHandler(TextKind::kValue, MeasureValueObjectBounds);
}

// Holds what the scope has to put back. Its members are initialised before the scope's constructor
// body runs, so the merges start from the class rows then in force and the handler saved is the
// one from before the new registration.
struct MeasurementKindsScope::Saved {
  MeasurementNameOpsInstaller names{MeasurementNameOps{.MeasurementName = MeasurementNameForNaming}};
  GObjClassRowInstaller row{ObjClass::kMeasurement,
                            MergeGObjClassOps(GObjClassOf(ObjClass::kMeasurement), MeasurementClassOps())};
  GObjClassRowInstaller calculationRow{ObjClass::kCalculation,
                                       MergeGObjClassOps(GObjClassOf(ObjClass::kCalculation), CalculationValueOps())};
  struct Method {
    ConstraintIndex index;
    ConstraintComputeOp compute;
    ConstraintFlattenOp flattenExtra;
  };
  std::vector<Method> methods;
  TextKindHandlerOp handler = TextKindHandlerOf(TextKind::kValue);
};

MeasurementKindsScope::MeasurementKindsScope() : saved_(std::make_unique<Saved>()) {
  for (ConstraintIndex method : MeasurementMethods()) {
    const ConstraintRecord& record = ConstraintAt(method);
    // The record is a reference into the table, so its operations must be saved before the next
    // line replaces them.
    saved_->methods.push_back({method, record.Compute, record.FlattenExtra});
    RegisterConstraintOperations(method, ComputeMeasurement, nullptr);
  }
  RegisterTextKindHandler(TextKind::kValue, MeasureValueObjectBounds);
}

MeasurementKindsScope::~MeasurementKindsScope() {
  // Handler and constraint operations are put back here, the constraints in reverse order. The
  // installers for names and class rows are members of Saved and are destroyed after this body,
  // the last declared first.
  RegisterTextKindHandler(TextKind::kValue, saved_->handler);
  for (auto it = saved_->methods.rbegin(); it != saved_->methods.rend(); ++it)
    RestoreConstraintOperations(it->index, it->compute, it->flattenExtra);
}
