#include "text/sentences/description_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "foundation/text_encodings.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"
#include "text/styles/styled_text.h"

namespace {

constinit OperationRecord<DefinitionTextOps> gDefinitionTexts{DefinitionTextOps{
    .DefinitionHeading = [](GObj*) -> MfsNode* { return nullptr; },
    .DefinitionBody = [](GObj*) -> MfsNode* { return nullptr; },
    .VariableName = [](GObj*, int) -> MfsNode* { return nullptr; },
    .ExpressionText = [](GObj*, char16_t*, int32_t) -> int32_t { return 0; },
    .ShowsDescription = [](GObj*) -> int32_t { return 1; },
}};
const OperationRecordListing kDefinitionTextsListed{gDefinitionTexts};

int32_t ShortestNumber(char16_t* out, double value, int32_t size, int32_t) {
  char buffer[40];
  const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
  int32_t count = 0;
  for (; count < length && count + 1 < size; ++count) out[count] = static_cast<unsigned char>(buffer[count]);
  if (size > 0) out[count] = 0;
  return count;
}
constinit OperationRecord<NumberTextOps> gNumberTexts{NumberTextOps{.FormatNumber = ShortestNumber}};
const OperationRecordListing kNumberTextsListed{gNumberTexts};

constexpr int kMaxParentDigit = 9;
// The angle stored with a construction: a real at byte 16 of its data words and the unit at byte 24.
constexpr uint32_t kStoredAngleWords = 8;
constexpr size_t kStoredAngleOffset = 16;
constexpr size_t kStoredAngleUnitOffset = 24;
constexpr int kUnitWordGroup = 7;
constexpr int kAngleUnitWords = 13;  // + unit: " radians", the degree sign twice
constexpr int32_t kLastAngleUnit = 2;
constexpr int kAnglePrecision = 1;  // the precision preference of angles
constexpr int kVariableNameGroup = 14;
constexpr int kIndependentNames = 32;  // + form: x, y, theta, r
constexpr int kDependentNames = 36;    // + form: y, x, r, theta

// The code as UTF-16, whatever the template's width.
std::u16string CodeText(const void* code, int32_t length, const MfsParseOptions& options) {
  std::u16string text;
  if (length <= 0) return text;
  if (options.encoding == kEncodingUtf16) {
    text.assign(static_cast<const char16_t*>(code), static_cast<size_t>(length));
  } else {
    const auto* bytes = static_cast<const unsigned char*>(code);
    for (int32_t i = 0; i < length; ++i) text.push_back(bytes[i]);
  }
  return text;
}

// The object a parent digit names: 0 the object itself, n parent n - 1; null beyond the parents.
GObj* NamedObject(GObj* object, char16_t digit) {
  if (!object || digit < u'0' || digit > u'0' + kMaxParentDigit) return nullptr;
  int n = digit - u'0';
  return n == 0 ? object : ParentObjectAt(object, n - 1);
}

MfsNode* Placeholder() { return NewMfsNode(kMfsPlaceholder, nullptr, 0); }

// Embedded formatted text, in the template's width. It is parsed with the template's own options, so its
// parameter codes resolve through the same callback over the same record.
MfsNode* ParseEmbedded(const void* code, int32_t length, MfsParseOptions* options, ResultCode* result) {
  size_t unit = options->encoding == kEncodingUtf16 ? sizeof(char16_t) : 1;
  MfsNode* tree = nullptr;
  *result = ParseMfs(options, &tree, static_cast<const char*>(code) + unit, length - 1);
  if (*result >= kMfsParseNoMemory || !tree) {
    FreeMfsNode(tree);
    if (*result < kMfsParseNoMemory) *result = kMfsParseSyntaxError;
    return nullptr;
  }
  return NormalizeMfsTree(tree, nullptr);
}

// A belongs to a custom tool's construction: its place among the tool's objects is set.
bool InToolConstruction(const GObj* object) {
  const Sketch* sketch = CurrentSketch();
  return sketch && object->toolIndex >= 0 && object->toolIndex < sketch->toolObjectCount;
}

// The name of a coordinate system's horizontal (axis 0) or vertical (axis 1) axis: the generic letter when
// the described object belongs to a custom tool's construction or the system has no such axis.
MfsNode* AxisName(GObj* described, GObj* system, int axis) {
  GObj* axisObject = nullptr;
  if (!(described && InToolConstruction(described)) && system && system->constraintIndex == Method::kCoordinateSystem)
    axisObject = ParentObjectAt(system, axis);
  if (axisObject) return LabelTreeAtLevel2(axisObject);
  const char16_t* generic = axis == 0 ? u"x" : u"y";
  return WrapInItalic(NewTextNode(nullptr, generic, 1));
}

// The codes of a calculation's or function's definition: its left side (N), its right side (+), the name of
// its (or a function plot's) independent (d) or dependent (r) variable.
// The variable names of a function plot: in forms 0 (y = f(x)) and 1 (x = f(y)) the names of its
// coordinate system's axes, in forms 2 and 3 the polar variables.
MfsNode* PlotVariableName(GObj* described, GObj* plot, bool dependent) {
  ObjectFormOp formOf = GObjClassOf(plot->classIndex).PlotForm;
  const int form = formOf ? std::clamp<int>(formOf(plot), 0, 3) : 0;
  if (form <= 1) return AxisName(described, ParentObjectAt(plot, 1), (form == 0) == dependent ? 1 : 0);
  const std::u16string name = GroupString(kVariableNameGroup, (dependent ? kDependentNames : kIndependentNames) + form);
  return WrapInItalic(NewTextNode(nullptr, name.data(), static_cast<int32_t>(name.size())));
}

MfsNode* DefinitionPart(char16_t code, GObj* described, GObj* named) {
  if ((code == u'd' || code == u'r') && named->constraintIndex == Method::kFunctionPlot)
    return PlotVariableName(described, named, code == u'r');
  const DefinitionTextOps& ops = DefinitionTexts();
  switch (code) {
    case u'N':
      return ops.DefinitionHeading(named);
    case u'+':
      return ops.DefinitionBody(named);
    case u'd':
      return ops.VariableName(named, 0);
    default:
      return ops.VariableName(named, 1);
  }
}

// The angle stored with the object's construction, in its unit and with the angle precision in force;
// null when the object's data holds none.
MfsNode* StoredAngleText(const GObj* object) {
  uint32_t count = 0;
  const uint32_t* words = object ? ListElements(object->data, &count) : nullptr;
  if (!words || count < kStoredAngleWords) return nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(words);
  double value = 0;
  int32_t unit = 0;
  std::memcpy(&value, bytes + kStoredAngleOffset, sizeof value);
  std::memcpy(&unit, bytes + kStoredAngleUnitOffset, sizeof unit);
  if (unit < 0 || unit > kLastAngleUnit) return nullptr;
  const DocumentPreferences* active = ActivePreferences();
  const DocumentPreferences& preferences = active ? *active : LivePreferences().documentPreferences;
  char16_t number[64] = {};
  const int32_t length = NumberTexts().FormatNumber(number, value, 64, preferences.precisions[kAnglePrecision]);
  std::u16string text(number, static_cast<size_t>(std::clamp(length, 0, 63)));
  text += GroupString(kUnitWordGroup, kAngleUnitWords + unit);
  return NewTextNode(nullptr, text.data(), static_cast<int32_t>(text.size()));
}

bool IsDefinitionCode(char16_t code) { return code == u'N' || code == u'+' || code == u'd' || code == u'r'; }

}  // namespace

const NumberTextOps& NumberTexts() { return gNumberTexts.Active(); }
NumberTextOps InstallNumberTextOps(const NumberTextOps& ops) { return gNumberTexts.Install(ops); }
const NumberTextOps& InstalledNumberTextOps() { return gNumberTexts.Given(); }

const DefinitionTextOps& DefinitionTexts() { return gDefinitionTexts.Active(); }
DefinitionTextOps InstallDefinitionTextOps(const DefinitionTextOps& ops) { return gDefinitionTexts.Install(ops); }
const DefinitionTextOps& InstalledDefinitionTextOps() { return gDefinitionTexts.Given(); }

ResultCode BuildDescriptionTree(MfsNode** out, const void* code, int32_t length, MfsNode* parent,
                                DescriptionParse* parse) {
  *out = nullptr;
  std::u16string text = CodeText(code, length, parse->options);
  GObj* object = parse->object;
  MfsNode* made = nullptr;
  ResultCode result = kMfsParseOk;
  char16_t first = text.empty() ? 0 : text[0];
  if (first == u'R' || first == u'I') {
    made = ParseEmbedded(code, length, &parse->options, &result);
    if (!made) return result;
    if (first == u'I') made = WrapInItalic(made);
    result = kMfsParseOk;
  } else if (first >= u'0' && first <= u'9') {
    // A digit, or a prefix and the parent digit after it.
    GObj* named = NamedObject(object, text.size() >= 2 ? text[1] : first);
    made = named ? BuildObjectNameMfs(named, nullptr, -1, InlineNameDepth() > 0) : nullptr;
  } else if (first == u'T' && text.size() >= 2 && text[1] == u'A') {
    made = StoredAngleText(object);
  } else if (IsDefinitionCode(first) && text.size() >= 2) {
    if (GObj* named = NamedObject(object, text[1])) made = DefinitionPart(first, object, named);
  } else if ((first == u'L' || first == u'X' || first == u'Y' || first == u'@') && text.size() >= 2) {
    if (first == u'@') {
      made = object ? BuildObjectList(object, text[1] - u'0') : nullptr;
    } else if (GObj* named = NamedObject(object, text[1])) {
      if (first == u'L') {
        int form = text.size() >= 4 && text[2] == u'|' ? text[3] - u'a' : 0;
        made = BuildObjectNameMfs(named, nullptr, form, InlineNameDepth() > 0);
      } else {
        made = AxisName(object, named, first == u'X' ? 0 : 1);
      }
    }
  }
  if (!made) {
    // A code that names nothing shows nothing.
    made = Placeholder();
    if (!made) return kMfsParseNoMemory;
    result = kMfsParseWarning;
  }
  if (parent) AppendMfsChild(parent, made);
  *out = made;
  return result;
}

int32_t WidenParameterCode(const void* code, int32_t length, const MfsParseOptions* options, char16_t* out,
                           int32_t room) {
  const std::u16string text = CodeText(code, length, *options);
  const int32_t count = std::min(static_cast<int32_t>(text.size()), room - 1);
  std::copy_n(text.data(), count, out);
  out[count] = 0;
  return count;
}
