/*
 * Writes the sentences that describe how an object is built and why it may not exist.
 * DescriptionStringIndex turns the object's constraint and state into a string item, and
 * FormatGroupString expands that template in two passes, measuring and then filling. Each
 * directive letter goes through ExpandDescriptionDirective to DirectiveText, which reads the
 * object's parents, data list or class operations. The clause directive expands a second template
 * through the same path, so these functions are mutually recursive.
 */
#include "text/sentences/description_sentences.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/labels/genus_names.h"
#include "text/labels/labels.h"
#include "text/sentences/description_tree.h"
#include "text/sentences/text_templates.h"

namespace {

constexpr int kMiscGroup = 3;
constexpr int kCommaItem = 20;
constexpr int kEllipsisItem = 31;
constexpr int kObjectWordItem = 50;  // "This value|This button|..." by variant
constexpr int kArrowItem = 51;
constexpr int kRepeatMarkerItem = 52;
constexpr int kUnitWordGroup = 7;
// The unit code is added to the base: lengths use items 10 to 12 and angles 13 to 15 for codes 0
// to 2.
constexpr int kLengthUnitWords = 10;  // + unit
constexpr int kAngleUnitWords = 13;   // + unit; unit 0 is " radians"
constexpr int kLastUnit = 2;
constexpr int kVariableNameGroup = 14;
constexpr int kIndependentNames = 32;  // + expression kind
constexpr int kMappingWordGroup = 18;
constexpr int kMappingWordItem = 14;  // " to "
constexpr int kListMaximum = 6;
constexpr int kLengthPrecision = 0;
constexpr int kAnglePrecision = 1;
constexpr int kValuePrecision = 2;

// Clauses of group 12.
constexpr int kOneParentMissing = 2;
constexpr int kParentsMissing = 3;
constexpr int kDoesNotExist = 1;
constexpr int kReasonOfPointOnPath = 21;

// Sentence indices that stand for a choice the object's state makes.
enum PlaceholderSentence : int {
  // These values are matched only against a constraint record's SentenceIndex.
  // DescriptionStringIndex also returns 158 and 159, but as string items, which have nothing to do
  // with the placeholders of the same number.
  kRatioSentence = 152,
  kArcLengthSentence = 153,
  kArcAngleSentence = 154,
  kButtonSentence = 155,
  kFreeObjectSentence = 156,
  kCalculationSentence = 157,
  kFunctionPlotSentence = 158,
  kIterationRuleSentence = 159,
  kParametricColourSentence = 160,
  kPictureSentence = 161,
};
constexpr uint16_t kButtonToggleFlag = 0x4;  // hide and show buttons that toggle

int ParentCount(const GObj* object) {
  uint32_t count = 0;
  ListElements(object->parents, &count);
  return static_cast<int>(count);
}

// Parent i, or null beyond the parents (documents may hold fewer than a sentence names).
GObj* Parent(const GObj* object, int i) {
  return i >= 0 && i < ParentCount(object) ? ParentObjectAt(object, i) : nullptr;
}

void CountWordsOf(const GObj* object, int32_t* pairs, int32_t* rows) {
  *pairs = *rows = 0;
  // Both counts stay 0 for a class without this operation.
  if (CountWordsOp words = GObjClassOf(object->classIndex).CountWords) words(object, pairs, rows);
}

// The pair count and the leading parents tables keep apart, kept within the parents.
int32_t PairCount(const GObj* object, int32_t* skip) {
  int32_t pairs = 0, rows = 0;
  CountWordsOf(object, &pairs, &rows);
  *skip = object->classIndex == ObjClass::kTable ? 1 : 0;
  // The clamp keeps a count reported by the class from reaching past the parents the object really
  // has. With 7 parents and 3 pairs, a table skips parent 0, its first list is parents 1 to 3 and
  // its second is 4 to 6.
  return std::clamp(pairs, 0, ParentCount(object));
}

std::u16string Label(GObj* object) { return PlainLabelOf(object, kLabelNumbered); }

// Items joined by ", ", at most six of them, then ", …" when more remain.
std::u16string JoinList(const std::vector<std::u16string>& items) {
  std::u16string text;
  const std::u16string comma = GroupString(kMiscGroup, kCommaItem);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += comma;
    // The comma is already added here, so seven items give six, a comma and the ellipsis, while
    // exactly six give no ellipsis.
    if (i == kListMaximum) {
      text += GroupString(kMiscGroup, kEllipsisItem);
      break;
    }
    text += items[i];
  }
  return text;
}

// Labels of the parents from first on, count of them, every step-th.
std::u16string LabelList(GObj* object, int first, int count, int step = 1) {
  std::vector<std::u16string> labels;
  // With first 1 and step 2 this takes parents 1, 3, 5 and so on. A count of zero or less gives an
  // empty list, so callers may pass a difference that goes negative.
  for (int i = 0; i < count; ++i) labels.push_back(Label(Parent(object, first + i * step)));
  return JoinList(labels);
}

// Serves two arrangements of parents. Step 2 with starts 0 and 1 pairs neighbours, 0 with 1 and 2
// with 3; step 1 pairs two consecutive blocks, so six parents with starts 0 and 3 give 0 with 3, 1
// with 4 and 2 with 5.
std::u16string MappingList(GObj* object, int count, int firstFrom, int firstTo, int step) {
  std::vector<std::u16string> pairs;
  const std::u16string to = GroupString(kMappingWordGroup, kMappingWordItem);
  for (int i = 0; i < count; ++i)
    pairs.push_back(Label(Parent(object, firstFrom + i * step)) + to + Label(Parent(object, firstTo + i * step)));
  return JoinList(pairs);
}

// The genus every one of the parents from first on (count, every step-th) belongs to, by name.
std::u16string CommonGenusName(GObj* object, int first, int count, int step, int form, bool plural) {
  GenusIndex common = Genus::kNone;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    GObj* parent = Parent(object, first + i * step);
    if (!parent) continue;
    // The first parent present sets the genus and later ones narrow it to what they share. The
    // flag keeps the initial kNone out of that combination; absent parents are passed over.
    common = any ? CommonGenus(common, EffectiveGenus(parent)) : EffectiveGenus(parent);
    any = true;
  }
  if (!any) return {};
  char16_t name[kGenusNameMaxLength + 1] = {};
  return std::u16string(name,
                        static_cast<size_t>(GenusName(name, static_cast<int>(ToU32(common)), plural ? 1 : 0, form)));
}

// Falls back to the live preferences when no set is active, so callers always get a usable
// reference.
const DocumentPreferences& Preferences() {
  const DocumentPreferences* active = ActivePreferences();
  return active ? *active : LivePreferences().documentPreferences;
}

// The precision is an index into the preferences (0 lengths, 1 angles, 2 plain values), not a
// number of digits.
std::u16string Number(double value, int precision) {
  char16_t text[64] = {};
  const int32_t length =
      NumberTexts().FormatNumber(text, value, 64, Preferences().precisions[std::clamp(precision, 0, 2)]);
  // The reported length is held within the 64-unit buffer, leaving out its last unit, and a
  // negative one gives an empty string.
  return std::u16string(text, static_cast<size_t>(std::clamp(length, 0, 63)));
}

// A value stored in the data list at a byte offset (a real, a 32-bit unit index); false past the list.
template <typename T>
bool DataAt(const GObj* object, size_t offset, T* value) {
  uint32_t count = 0;
  const uint32_t* words = ListElements(object->data, &count);
  // The list is counted in 4-byte words. Six words are 24 bytes, so a double at offset 16 just
  // fits and one at offset 20 is refused.
  if (!words || offset + sizeof(T) > size_t{count} * 4) return false;
  // Offsets such as 4 and 12 need not be aligned for a double, so the bytes are copied instead of
  // read through a cast pointer.
  std::memcpy(value, reinterpret_cast<const uint8_t*>(words) + offset, sizeof *value);
  return true;
}

// What a number directive reads: the byte of its real, the unit it carries and the byte of the unit's code.
struct StoredNumber {
  char16_t letter;
  size_t offset;
  enum Unit { kNone, kLength, kAngle, kRadians, kPercent } unit;
  size_t unitOffset;
};
// Row '4', for example, reads its real at byte 16 and its unit code at byte 24, so the data list
// must hold at least 28 bytes. Rows of kind kNone, kRadians and kPercent do not use the last
// column.
constexpr StoredNumber kStoredNumbers[] = {
    {u'0', 12, StoredNumber::kNone, 0},    {u'1', 8, StoredNumber::kLength, 16}, {u'2', 40, StoredNumber::kLength, 48},
    {u'3', 32, StoredNumber::kLength, 16}, {u'4', 16, StoredNumber::kAngle, 24}, {u'5', 8, StoredNumber::kRadians, 0},
    {u'Q', 0, StoredNumber::kRadians, 0},  {u'6', 0, StoredNumber::kNone, 0},    {u'7', 8, StoredNumber::kNone, 0},
    {u'8', 0, StoredNumber::kPercent, 0},  {u'9', 4, StoredNumber::kNone, 0},
};

std::u16string StoredNumberText(const GObj* object, const StoredNumber& stored) {
  double value = 0;
  if (!DataAt(object, stored.offset, &value)) return {};
  int32_t unit = 0;
  switch (stored.unit) {
    case StoredNumber::kLength:
      // A missing unit code drops the whole text, whereas a code outside 0 to 2 keeps the number
      // and leaves off the word.
      if (!DataAt(object, stored.unitOffset, &unit)) return {};
      return Number(value, kLengthPrecision) +
             (unit >= 0 && unit <= kLastUnit ? GroupString(kUnitWordGroup, kLengthUnitWords + unit) : std::u16string());
    case StoredNumber::kAngle:
      if (!DataAt(object, stored.unitOffset, &unit)) return {};
      return Number(value, kAnglePrecision) +
             (unit >= 0 && unit <= kLastUnit ? GroupString(kUnitWordGroup, kAngleUnitWords + unit) : std::u16string());
    case StoredNumber::kRadians:
      // No unit is stored for these rows; the value is printed as it stands with the word of unit
      // 0.
      return Number(value, kAnglePrecision) + GroupString(kUnitWordGroup, kAngleUnitWords);
    case StoredNumber::kPercent:
      // A stored 0.25 comes out as 25; any percent sign has to come from the template.
      return Number(value * 100, kValuePrecision);
    default:
      return Number(value, kValuePrecision);
  }
}

// The lower (upper false) or upper end of a plot's parameter range in the page's units, with the unit word.
std::u16string RangeText(const GObj* object, bool upper) {
  ParameterRangeOp range = GObjClassOf(object->classIndex).ParameterRange;
  double lower = 0, higher = 0;
  uint32_t measures = 0;
  if (!range || !range(object, &lower, &higher, &measures)) return {};
  double value = upper ? higher : lower;
  const DocumentPreferences& preferences = Preferences();
  // Angles are tested first, so a range flagged as both is shown as an angle. The unit is clamped
  // because it also selects the word's string item.
  if (measures & kRangeOfAngles) {
    const int unit = std::clamp(preferences.angleUnit, 0, kLastUnit);
    return Number(RadiansToAngleUnit(unit, value, true), kAnglePrecision) +
           GroupString(kUnitWordGroup, kAngleUnitWords + unit);
  }
  if (measures & kRangeOfDistances) {
    const int unit = std::clamp(preferences.distanceUnit, 0, kLastUnit);
    return Number(ToDistanceUnit(unit, DistanceUnitPixelLength(unit), value), kLengthPrecision) +
           GroupString(kUnitWordGroup, kLengthUnitWords + unit);
  }
  return Number(value, kValuePrecision);
}

std::u16string Decimal(int32_t value) {
  std::u16string text;
  // The digits and the minus sign are plain ASCII, so widening them one by one is exact.
  for (char c : std::to_string(value)) text.push_back(static_cast<char16_t>(c));
  return text;
}

std::u16string ExpressionText(GObj* object, int limit) {
  // One unit beyond the limit leaves room for a terminator, and the clamp below keeps a longer
  // reported length inside the buffer.
  std::vector<char16_t> buffer(static_cast<size_t>(limit) + 1, 0);
  const int32_t length = DefinitionTexts().ExpressionText(object, buffer.data(), limit + 1);
  return std::u16string(buffer.data(), static_cast<size_t>(std::clamp(length, 0, limit)));
}

// A parent directive: B..Z and b..z that no other directive takes.
bool IsParentDirective(char16_t letter) {
  // The excluded letters differ by case: 'Q' is a stored number while 'q' is a parent, and 'R' is
  // a parent while 'r' is the arrow. A new directive letter inside these ranges must be added to
  // the matching list, or it will be taken for a parent.
  if (letter >= u'B' && letter <= u'Z')
    return std::u16string_view(u"IQTUVWXYZ").find(letter) == std::u16string_view::npos;
  if (letter >= u'b' && letter <= u'z')
    return std::u16string_view(u"irtuvwxyz").find(letter) == std::u16string_view::npos;
  return false;
}

// Declared ahead because DirectiveText calls it, and it comes back to DirectiveText through the
// template expander.
std::u16string ClauseText(GObj* object, int limit);

// Tries parent letters first, then the stored numbers, then the switch. An unknown letter or a
// null object gives empty text, so the directive simply vanishes from the sentence.
std::u16string DirectiveText(char16_t letter, int variant, GObj* object, int limit) {
  if (!object) return {};
  const int parents = ParentCount(object);
  int32_t skip = 0;
  const int32_t pairs = PairCount(object, &skip);
  if (IsParentDirective(letter)) {
    bool upper = letter <= u'Z';
    // The parent number is the distance from B or b, and letters taken by other directives still
    // count: 'J' is parent 8 although 'I' is not a parent letter.
    GObj* parent = Parent(object, letter - (upper ? u'B' : u'b'));
    // A capital gives the name with the label, a small letter the label alone.
    return upper ? PlainNameAndLabel(parent, variant, kLabelNumbered) : Label(parent);
  }
  for (const StoredNumber& stored : kStoredNumbers)
    if (stored.letter == letter) return StoredNumberText(object, stored);
  switch (letter) {
    case u'A':
      return PlainNameAndLabel(object, variant, kLabelNumbered);
    case u'a':
      return Label(object);
    case u'#':
      return ClauseText(object, limit);
    case u'*': {
      char16_t word[kGenusNameMaxLength + 1] = {};
      return std::u16string(word, static_cast<size_t>(PickGroupVariant(kObjectWordItem, kMiscGroup, word, variant)));
    }
    case u':':
    case u';': {
      int32_t counts[2] = {};
      CountWordsOf(object, &counts[0], &counts[1]);
      // A colon gives the pair count, a semicolon the row count.
      return Decimal(counts[letter == u':' ? 0 : 1]);
    }
    case u'I':
      return LabelList(object, skip, std::min(pairs, parents - skip));
    case u'i':
      return LabelList(object, pairs + skip, parents - pairs - skip);
    case u'W':
    case u'w': {
      const int first = letter == u'W' ? 0 : 1;
      // The parents alternate between two roles. With five of them, 'W' covers parents 0, 2 and 4
      // and 'w' covers 1 and 3; rounding up gives the odd one to 'W'.
      const int count = (parents - first + 1) / 2;
      std::u16string text = CommonGenusName(object, first, count, 2, variant, count > 1);
      return text + u" " + LabelList(object, first, count, 2);
    }
    case u'y':
      return LabelList(object, 0, parents);
    case u'T':
      return GroupString(kMiscGroup, kRepeatMarkerItem);
    case u'U':
    case u'u':
      return RangeText(object, letter == u'U');
    case u'V':
      // Sources come after the skipped parents and images after the sources. The smaller count
      // wins, so a document with too few images lists only complete pairs.
      return MappingList(object, std::min(pairs, std::max(0, parents - skip - pairs)), skip, skip + pairs, 1);
    case u'v':
      return MappingList(object, parents / 2, 0, 1, 2);
    case u'X':
      // Never less than 1, even when no neighbours are counted.
      return Decimal(static_cast<int32_t>(std::max(1u, CountDistinctNeighbours(object->parents))));
    case u'x':
      return Decimal(parents);
    case u'Y':
      return CommonGenusName(object, 0, parents, 1, variant, parents > 1);
    case u't':
      return CommonGenusName(object, skip, std::min(pairs, parents - skip), 1, variant, pairs != 1);
    case u'Z':
      return ExpressionText(object, limit);
    case u'r':
      return GroupString(kMiscGroup, kArrowItem);
    case u'z': {
      ObjectFormOp kindOf = GObjClassOf(object->classIndex).PlotForm;
      // The clamp keeps the choice within the four name items 32 to 35, and a class without the
      // operation uses the first.
      const int kind = kindOf ? std::clamp<int>(kindOf(object), 0, 3) : 0;
      return GroupString(kVariableNameGroup, kIndependentNames + kind);
    }
    default:
      return {};
  }
}

// The trailing clause: nothing while the sketch is busy or when the object exists; otherwise why it does
// not, its directives naming the missing parent when exactly one is missing.
std::u16string ClauseText(GObj* object, int limit) {
  // While defaults are pending the clause is left out even for an undefined object.
  if (SketchIsBusy() || object->defined) return {};
  std::u16string clause;
  int oneMissing = 0;
  GObj* missing = nullptr;
  if (!UndefinedClause(object, &clause, &oneMissing, &missing) || clause.empty()) return {};
  // With exactly one parent undefined, that parent becomes the object of the expansion, so
  // directive 'A' in the clause names the parent and not the object being described.
  GObj* named = oneMissing && missing ? missing : object;
  std::vector<char16_t> out(static_cast<size_t>(limit) + 1, 0);
  const int length = ExpandCaretTemplate(ExpandDescriptionDirective, named, clause.data(),
                                         static_cast<int>(clause.size()), 0, limit + 1, out.data());
  return std::u16string(out.data(), static_cast<size_t>(std::clamp(length, 0, limit)));
}

}  // namespace

int SketchIsBusy() {
  const Sketch* sketch = CurrentSketch();
  // Without a current sketch the answer is 0, not busy.
  return sketch && sketch->pendingDefaults > 0 ? 1 : 0;
}

// Gives an item of the sentence group, or 0 for a null object or one whose constraint has no
// record. Ordinary constraints return their SentenceIndex unchanged; the placeholders are resolved
// from parent count, class, genus or stored data.
int DescriptionStringIndex(GObj* object, int stepMode) {
  if (!object) return 0;
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  if (!record) return 0;
  const int n = ParentCount(object);
  const uint32_t cls = object->classIndex;
  switch (record->SentenceIndex) {
    case kRatioSentence:
      return n == 3 ? 57 : 56;
    case kArcLengthSentence: {
      if (n == 4) return 53;
      if (n == 3) return 52;
      // With neither three nor four parents, the class of the first parent decides; an absent one
      // counts as not an arc.
      GObj* path = Parent(object, 0);
      return path && path->classIndex == ObjClass::kArc ? 109 : 111;
    }
    case kArcAngleSentence:
      return n == 4 ? 51 : n == 3 ? 50 : 110;
    case kButtonSentence: {
      if (cls != ObjClass::kButton) return 84;
      const ButtonHead* head = ButtonHeadOf(object);
      const int32_t k = head->kind;
      const bool toggles = (head->flags & 0xFF & kButtonToggleFlag) != 0;
      // The special sentences must be tested before the general 84 + kind. A button of kind 1 with
      // one parent gives 98, or 100 when it toggles; with two parents and no toggle it falls
      // through to 85.
      if (k == 3 && n >= 3) return 94;
      if (k == 2 && n == 1) return 96;
      if ((k == 0 || k == 1) && toggles) return n == 1 ? 100 : 95;
      if (k == 0 && n == 1) return 97;
      if (k == 1 && n == 1) return 98;
      if (k == 7 && n == 1) return 99;
      // A kind outside 0 to 9 would run into unrelated sentences, so it gets 84.
      return k >= 0 && k <= 9 ? 84 + k : 84;
    }
    case kFreeObjectSentence:
      switch (cls) {
        case ObjClass::kCaption:
          return 126;
        case ObjClass::kButton:
          // The same items that 84 + kind gives for kinds 5 and 6; other kinds have no sentence
          // without a construction.
          return ButtonHeadOf(object)->kind == 5 ? 89 : ButtonHeadOf(object)->kind == 6 ? 90 : 0;
        case ObjClass::kCalculation:
          return GenusIsA(object->genus, Genus::kFunction) ? 127 : 128;
        case ObjClass::kPicture:
          return GenusIsA(object->genus, Genus::kDrawing) ? 124 : 118;
        default:
          return 0;
      }
    case kCalculationSentence: {
      // The step of a calculation shown with its description restates its definition.
      return stepMode && DefinitionTexts().ShowsDescription(object) ? 158 : 58;
    }
    case kFunctionPlotSentence:
      return stepMode && LabelOf(object)->level < kLabelAutomatic ? 159 : 79;
    case kIterationRuleSentence: {
      int32_t skip = 0;
      const bool byValue = object->constraintIndex == Method::kIterationRuleByValue;
      // A single pair has sentences of its own, 14 and 15; any other count takes 16 or 17.
      if (PairCount(object, &skip) == 1) return byValue ? 15 : 14;
      return byValue ? 17 : 16;
    }
    case kParametricColourSentence: {
      if (n == 2) return 101;
      uint32_t count = 0;
      const uint32_t* words = ListElements(object->data, &count);
      const uint8_t first = words && count ? *reinterpret_cast<const uint8_t*>(words) : 0;
      // The high four bits of the first data byte decide: 0x35 gives 3 and so sentence 102. An
      // empty data list counts as 0 and gives 103.
      return first >> 4 == 3 ? 102 : 103;
    }
    case kPictureSentence:
      // The item follows the constraint's number, so renumbering those constraints would change
      // the sentences. An index of 101 would give 118, or 124 for a drawing, the pair used for
      // free pictures above.
      return static_cast<int>(ToU32(object->constraintIndex)) + 17 + (GenusIsA(object->genus, Genus::kDrawing) ? 6 : 0);
    default:
      return record->SentenceIndex;
  }
}

std::u16string DescriptionDirectiveText(char16_t letter, int variant, GObj* object, int limit) {
  std::u16string text = DirectiveText(letter, variant, object, limit);
  // Cuts the text to the limit; a negative limit leaves nothing, and the maximum keeps it from
  // turning into a huge size.
  if (static_cast<int>(text.size()) > limit) text.resize(static_cast<size_t>(std::max(limit, 0)));
  return text;
}

int ExpandDescriptionDirective(char16_t letter, int variant, void* context, int capacity, char16_t* out) {
  const std::u16string text =
      DescriptionDirectiveText(letter, variant, static_cast<GObj*>(context), kDirectiveTextLimit);
  // Copies what fits and writes no terminator. The full length is returned even when the copy is
  // cut or there is no buffer, which the caller needs to tell how much room the text takes.
  if (out && capacity > 0) std::copy_n(text.data(), std::min(static_cast<size_t>(capacity), text.size()), out);
  return static_cast<int>(text.size());
}

char16_t* FormatGroupString(int group, int item, GObj* object) {
  const std::u16string source = GroupString(group, item);
  const int length = static_cast<int>(source.size());
  // A first pass without a buffer only measures. The second pass runs the same directives again,
  // so the object must not change between the two.
  const int needed = ExpandCaretTemplate(ExpandDescriptionDirective, object, source.data(), length, 0, 0, nullptr);
  // The expander keeps room for the rest of the template while it fills in a directive, so the buffer has
  // that room besides the text.
  const int size = needed + length + 1;
  // The zero fill ends the string whatever the second pass writes short of the end. The caller
  // owns the buffer and releases it with std::free, as DescribeObjectText does.
  auto* out = static_cast<char16_t*>(EngineAlloc(static_cast<size_t>(size) * sizeof(char16_t), AllocZeroFill));
  if (!out) return nullptr;
  ExpandCaretTemplate(ExpandDescriptionDirective, object, source.data(), length, 0, size, out);
  return out;
}

std::u16string DescribeObjectText(GObj* object) {
  char16_t* text = FormatGroupString(kSentenceGroup, DescriptionStringIndex(object, 0), object);
  // Null comes back only when the allocation failed.
  if (!text) return {};
  std::u16string result(text);
  std::free(text);
  return result;
}

// Returns 1 for each undefined object, even when the clause text turns out empty, so ClauseText
// tests for that separately. The outputs are optional and are cleared first, so a return of 0
// never leaves old values in them.
int UndefinedClause(GObj* object, std::u16string* out, int* outOneMissing, GObj** outMissingParent) {
  if (outOneMissing) *outOneMissing = 0;
  if (outMissingParent) *outMissingParent = nullptr;
  if (out) out->clear();
  if (!object || object->defined) return 0;
  int missingCount = 0;
  GObj* missing = nullptr;
  for (int i = 0, n = ParentCount(object); i < n; ++i) {
    GObj* parent = ParentObjectAt(object, i);
    if (parent && !parent->defined) {
      ++missingCount;
      // Holds the last undefined parent found, so it is meaningful only when the count ends at
      // one. Null parents are not counted.
      missing = parent;
    }
  }
  int clause = 0;
  if (missingCount == 1) {
    clause = kOneParentMissing;
    if (outOneMissing) *outOneMissing = 1;
    if (outMissingParent) *outMissingParent = missing;
  } else if (missingCount > 1) {
    clause = kParentsMissing;
  } else {
    // All parents present are defined, so the reason lies in the construction itself and the
    // constraint record supplies the clause.
    const ConstraintRecord* record = FindConstraint(object->constraintIndex);
    clause = record ? record->UndefinedTextIndex : kDoesNotExist;
    // This item stands for a question to the object's class, whose answer replaces it; a class
    // without the operation gets the general clause.
    if (clause == kReasonOfPointOnPath) {
      UndefinedReasonOp why = GObjClassOf(object->classIndex).WhyUndefined;
      clause = why ? why(object) : kDoesNotExist;
    }
  }
  if (out) *out = GroupString(kClauseGroup, clause);
  return 1;
}
