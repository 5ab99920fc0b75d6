#include "text/description_tree.h"

#include "model/engine_defaults.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/mfs_normalize.h"
#include "text/object_names.h"
#include "text/style_runs.h"
#include "text/text_runs.h"

namespace {

constexpr int32_t kCodeRoom = 512;

bool ItalicLabels() {
  const DocumentPreferences* preferences = ActivePreferences();
  return (preferences ? *preferences : LivePreferences().documentPreferences).italicLabels != 0;
}

// The node inside a new italic style run; null (the node freed) when memory is short.
MfsNode* InItalics(MfsNode* node) {
  if (!node) return nullptr;
  TextStyle words{};
  words.word[kStyleSlant] = 2;
  MfsNode* style = NewStyleNode(nullptr, &words);
  if (!style) {
    FreeMfsNode(node);
    return nullptr;
  }
  AppendMfsChild(style, node);
  return style;
}

// The object a parent digit names: 0 the object, n parent n - 1; null beyond the parents.
GObj* NamedObject(GObj* object, char16_t digit) {
  if (!object || digit < u'0' || digit > u'9') return nullptr;
  if (digit == u'0') return object;
  return ParentObjectAt(object, digit - u'1');
}

// The name of the horizontal (X) or vertical (Y) axis of a coordinate system: the label of its axis, or the
// generic letter (italic when labels are) when the object belongs to a custom tool's construction or has no
// axes.
MfsNode* AxisName(GObj* object, GObj* system, char16_t letter) {
  const Sketch* sketch = CurrentSketch();
  const bool inTool = object && object->toolIndex != -1 && sketch && object->toolIndex < sketch->toolObjectCount;
  GObj* axis = nullptr;
  if (!inTool && system && system->constraintIndex == Method::kCoordinateSystem)
    axis = ParentObjectAt(system, letter == u'X' ? 0 : 1);
  if (axis) return BuildObjectNameMfs(axis, nullptr, -1, true);
  const char16_t generic = letter == u'X' ? u'x' : u'y';
  return WrapInItalic(NewTextNode(nullptr, &generic, 1));
}

// Parses the embedded markup (the code after its letter) with the same options, so that its own parameters
// resolve through the same callback.
ResultCode ParseEmbedded(MfsNode** node, const void* code, int32_t length, MfsParseOptions* options, bool italic) {
  const int32_t width = options->encoding == kEncodingUtf16 ? 2 : 1;
  MfsNode* tree = nullptr;
  const ResultCode result =
      ParseMfs(options, &tree, static_cast<const char*>(code) + width, length - 1);
  if (result >= kMfsParseNoMemory) return result;
  tree = NormalizeMfsTree(tree, nullptr);
  if (italic && !(tree = InItalics(tree))) return kMfsParseNoMemory;
  *node = tree;
  return result;
}

}  // namespace

MfsNode* WrapInItalic(MfsNode* node) { return ItalicLabels() ? InItalics(node) : node; }

int32_t WidenParameterCode(const void* code, int32_t length, const MfsParseOptions* options, char16_t* out,
                           int32_t room) {
  int32_t count = 0;
  for (; count < length && count < room - 1; ++count) {
    out[count] = options->encoding == kEncodingUtf16 ? static_cast<const char16_t*>(code)[count]
                                                      : static_cast<char16_t>(static_cast<const uint8_t*>(code)[count]);
  }
  out[count] = 0;
  return count;
}

ResultCode BuildDescriptionTree(MfsNode** node, const void* code, int32_t length, MfsNode*, MfsParseOptions* options) {
  *node = nullptr;
  auto* record = reinterpret_cast<DescriptionParseRecord*>(options);
  char16_t text[kCodeRoom];
  const int32_t count = WidenParameterCode(code, length, options, text, kCodeRoom);
  if (count >= 1 && (text[0] == u'R' || text[0] == u'I'))
    return ParseEmbedded(node, code, length, options, text[0] == u'I' && ItalicLabels());
  GObj* named = nullptr;
  int form = -1;
  if (count == 1) {
    named = NamedObject(record->object, text[0]);
  } else if (count == 2) {
    named = NamedObject(record->object, text[1]);
    if (text[0] == u'L') form = 0;
    if ((text[0] == u'X' || text[0] == u'Y') && named) {
      *node = AxisName(record->object, named, text[0]);
      return *node ? kMfsParseOk : kMfsParseNoMemory;
    }
  }
  if (named) {
    *node = BuildObjectNameMfs(named, nullptr, form, true);
    return *node ? kMfsParseOk : kMfsParseNoMemory;
  }
  *node = NewMfsNode(kMfsPlaceholder, nullptr, 0);
  return *node ? kMfsParseWarning : kMfsParseNoMemory;
}

ResultCode DescriptionParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                MfsParseOptions* options) {
  return BuildDescriptionTree(node, code, length, parent, options);
}
