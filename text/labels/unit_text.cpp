// Unit texts from the angle and length exponents of a value.
#include "text/labels/unit_text.h"

#include <cstring>
#include <string>

#include "foundation/string_groups.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"

namespace {

constexpr int kUnitGroup = 7;
// Each of these is the first of kUnitChoices consecutive items, and the unit index is added to it:
// distance unit 2 gives long item 12, just before the angle items start at 13.
constexpr int kLongDistanceItem = 10;
constexpr int kLongAngleItem = 13;
constexpr int kShortDistanceItem = 16;
constexpr int kShortAngleItem = 19;
constexpr int kUnitChoices = 3;

struct UnitParse {
  MfsParseOptions options;  // first: the parser hands the callback these options
  int32_t angle;            // exponents as written (already made positive for a fraction's parts)
  int32_t length;
  int32_t distanceUnit;
  int32_t angleUnit;
};

// Handles the one-letter parameters of the unit markup: a capital takes the long unit text and a
// small letter the short one, for angle (A, a) or length (L, l). An exponent other than 1 is
// raised after the unit.
ResultCode UnitParamCallback(MfsNode** node, const void* code, int32_t count, MfsNode* parent,
                             MfsParseOptions* options) {
  auto* parse = reinterpret_cast<UnitParse*>(options);
  *node = nullptr;
  // Checked first because the switch reads the code's first byte.
  if (count != 1) return kMfsParseSyntaxError;
  int item = 0;
  int32_t exponent = 1;
  switch (static_cast<const char*>(code)[0]) {
    case 'A':
      item = kLongAngleItem + parse->angleUnit;
      exponent = parse->angle;
      break;
    case 'a':
      item = kShortAngleItem + parse->angleUnit;
      exponent = parse->angle;
      break;
    case 'L':
      item = kLongDistanceItem + parse->distanceUnit;
      exponent = parse->length;
      break;
    case 'l':
      item = kShortDistanceItem + parse->distanceUnit;
      exponent = parse->length;
      break;
    default:
      return kMfsParseSyntaxError;
  }
  std::u16string unit = GroupString(kUnitGroup, item);
  MfsNode* text = NewTextNode(nullptr, unit.data(), static_cast<int32_t>(unit.size()));
  if (!text) return kMfsParseNoMemory;
  MfsNode* made = text;
  if (exponent != 1) {
    made = NewMfsNode(kMfsSuperscript, nullptr, 0);
    std::u16string digits;
    for (char c : std::to_string(exponent)) digits.push_back(static_cast<char16_t>(c));
    if (!made || !NewTextNode(made, digits.data(), static_cast<int32_t>(digits.size()))) {
      FreeMfsNode(made);
      FreeMfsNode(text);
      return kMfsParseNoMemory;
    }
    // The digits are already in the superscript node, so the unit text is linked in front of them
    // as its first child.
    LinkMfsChildAfter(made, nullptr, text);
  }
  if (parent) AppendMfsChild(parent, made);
  *node = made;
  return kMfsParseOk;
}

// An unknown unit falls back to choice 0, so the item number cannot run into the next block of
// texts.
int32_t UnitIndex(int32_t unit) { return unit >= 0 && unit < kUnitChoices ? unit : 0; }

}  // namespace

// Picks a markup by the signs of the exponents and lets UnitParamCallback fill in the units.
// Exponent 1 of a single quantity uses the long text or the sign without a leading blank; other
// exponents use the short text after a blank.
MfsNode* UnitText(int32_t angle, int32_t length, MfsNode* parent) {
  const DocumentPreferences* preferences = ActivePreferences();
  if (!preferences) preferences = &kBuiltInPreferences.documentPreferences;
  UnitParse parse{};
  parse.options = kMfsParse8Bit;
  parse.options.parameter = UnitParamCallback;
  parse.angle = angle;
  parse.length = length;
  parse.distanceUnit = UnitIndex(preferences->distanceUnit);
  parse.angleUnit = UnitIndex(preferences->angleUnit);

  const char* markup = nullptr;
  if (length == 0) {
    if (angle == 0) {
      markup = "<0>";
    } else if (angle == 1) {
      markup = parse.angleUnit == 0 ? "<%A>" : "<!b0>";
    } else {
      markup = "<H<T' '><%a>>";
    }
  } else if (angle == 0) {
    markup = length == 1 ? "<%L>" : "<H<T' '><%l>>";
  } else if ((angle > 0) == (length > 0)) {
    // A product only when both exponents have the same sign; otherwise one side goes under the other.
    markup = "<H<T' '><%l><!d7><%a>>";
  } else if (length < 0) {
    // The place under the bar already expresses the minus, so the exponent is made positive: angle
    // 1 and length -2 give the angle unit over the distance unit with a raised 2.
    parse.length = -length;
    markup = "<H<T' '><S+2</<%a><%l>>>>";
  } else {
    // Only a negative angle with a positive length is left here: length 1 and angle -1 give the
    // distance unit over the plain angle unit.
    parse.angle = -angle;
    markup = "<H<T' '><S+2</<%l><%a>>>>";
  }
  MfsNode* tree = nullptr;
  ResultCode result = ParseMfs(&parse.options, &tree, markup, static_cast<int32_t>(std::strlen(markup)));
  if (result >= kMfsParseNoMemory || !tree) return nullptr;
  tree = NormalizeMfsTree(tree, nullptr);
  if (tree && parent) AppendMfsChild(parent, tree);
  return tree;
}
