// Object names and lists of names as formatted text.
#include "text/object_names.h"

#include <cstring>
#include <string>

#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/genus_names.h"
#include "text/label_text.h"
#include "text/labels.h"
#include "text/mfs_markup.h"
#include "text/mfs_normalize.h"
#include "text/text_runs.h"

namespace {

// Group and item numbers that NewGroupText passes to GroupString; the comma item serves both
// between names and before the ellipsis.
constexpr int kMiscGroup = 3;
constexpr int kCommaItem = 20;
constexpr int kAndItem = 29;
constexpr int kEllipsisItem = 31;
constexpr int32_t kRightArrowSymbol = 174;
// Counts list items, not parents: in a list of pairs, six items cover twelve parents.
constexpr int32_t kParentListMaximum = 6;

// The name templates: "<%>" stands for the object's label tree.
constexpr const char* kNameTemplates[] = {
    "<%>", "<SO5<%>>", "<SO4<%>>", "<SO2<%>>", "<SO3<%>>", "<H<!D0><%>>", "<H<!100><%>>", "<H<!102><%>>",
};
// The values index kNameTemplates, so both lists must keep the same order.
enum NameTemplate : int {
  kPlainName,
  kArcName,
  kLineName,
  kSegmentName,
  kRayName,
  kAngleName,
  kCircleName,
  kTriangleName,
};

struct NameParse {
  MfsParseOptions options;  // first: the parser hands the callback these options
  GObj* object;
};

ResultCode NameParamCallback(MfsNode** node, const void*, int32_t length, MfsNode* parent,
                             MfsParseOptions* options) {
  // The cast holds only while options is the first member of NameParse.
  auto* parse = reinterpret_cast<NameParse*>(options);
  *node = nullptr;
  if (length != 0) return kMfsParseSyntaxError;
  MfsNode* tree = LabelTreeAtLevel2(parse->object);
  if (!tree) return kMfsParseNoMemory;
  // The label tree is a fresh copy, so the parsed tree can own it; without a parent it is handed
  // over through *node alone.
  if (parent) AppendMfsChild(parent, tree);
  *node = tree;
  return kMfsParseOk;
}

bool StartsAngleName(const GObj* object) {
  int length = 0;
  const char16_t* text = LabelText(LabelOf(object), &length);
  if (!text || length == 0) return false;
  char16_t c = text[0];
  // Accepts a lower-case Latin letter, a character from the Greek range or the angle sign U+2220.
  return (c >= u'a' && c <= u'z') || (c >= 0x0380 && c <= 0x03FF) || c == 0x2220;
}

// The template and whether it shows the object's kind by a sign or mark.
int ChooseTemplate(const GObj* object, bool* symbolForm) {
  *symbolForm = false;
  int level = LabelOf(object)->level;
  uint32_t cls = object->classIndex;
  if (cls == ObjClass::kAngleMarker) {
    // The angle sign is left out only when the label has reached kLabelDerived and already reads
    // as an angle name. A derived label "α" stays plain, while "ABC" gets the sign.
    if (level < kLabelDerived || !StartsAngleName(object)) {
      *symbolForm = true;
      return kAngleName;
    }
    return kPlainName;
  }
  // Signs and bars go only with labels made from the parents' labels. At any other level the name
  // is plain and symbolForm stays false, so form 0 puts the genus name in front.
  if (level != kLabelFromParents) return kPlainName;
  if (cls == ObjClass::kStraight) {
    *symbolForm = true;
    if (object->genus == Genus::kSegment) return kSegmentName;
    if (object->genus == Genus::kLine) return kLineName;
    if (object->genus == Genus::kRay) return kRayName;
    return kPlainName;
  }
  if (cls == ObjClass::kCircle || cls == ObjClass::kCircleInterior) {
    *symbolForm = true;
    return kCircleName;
  }
  if (cls == ObjClass::kPolygon && GenusIsA(object->genus, Genus::kTriangle)) {
    *symbolForm = true;
    return kTriangleName;
  }
  if (cls == ObjClass::kArc || cls == ObjClass::kArcInterior) {
    *symbolForm = true;
    return kArcName;
  }
  return kPlainName;
}

MfsNode* NewGroupText(int group, int item) {
  std::u16string text = GroupString(group, item);
  return NewTextNode(nullptr, text.data(), static_cast<int32_t>(text.size()));
}

struct ParentContext {
  GObj* object;
};

MfsNode* ParentName(void* context, int32_t index) {
  GObj* parent = ParentObjectAt(static_cast<ParentContext*>(context)->object, index);
  return parent ? BuildObjectNameMfs(parent, nullptr, -1, true) : nullptr;
}

// Item i joins parents 2i and 2i + 1, so item 1 names parents 2 and 3. When the second name fails,
// the first is freed here, since no row owns it yet.
MfsNode* ParentPairName(void* context, int32_t index) {
  MfsNode* first = ParentName(context, 2 * index);
  MfsNode* second = first ? ParentName(context, 2 * index + 1) : nullptr;
  if (!second) {
    FreeMfsNode(first);
    return nullptr;
  }
  return BuildArrowPair(first, second);
}

}  // namespace

MfsNode* LabelTreeAtLevel2(GObj* object) {
  EnsureLabelLevel(kLabelFromParents, object);
  return CopyObjectLabelTree(object);
}

// Raises the label level first, because ChooseTemplate reads it, then parses the chosen template
// with NameParamCallback supplying the label. The result is normalised before it is attached, so
// the parent receives the final root.
MfsNode* BuildObjectNameMfs(GObj* object, MfsNode* parent, int form, bool) {
  if (!object) return nullptr;
  EnsureLabelLevel(kLabelFromParents, object);
  bool symbolForm = false;
  int chosen = ChooseTemplate(object, &symbolForm);
  NameParse parse{};
  parse.options = kMfsParse8Bit;
  parse.options.parameter = NameParamCallback;
  parse.object = object;
  const char* markup = kNameTemplates[chosen];
  MfsNode* tree = nullptr;
  if (ParseMfs(&parse.options, &tree, markup, static_cast<int32_t>(std::strlen(markup))) >= kMfsParseNoMemory ||
      !tree) {
    return nullptr;
  }
  // Form 0 depends on the template: a circle labelled from its parents has its sign and gets no
  // genus name, while forms 1 and 2 add the name regardless.
  if (form > 0 || (form == 0 && !symbolForm)) {
    char16_t genus[256] = {};
    int length = GenusName(genus, static_cast<int>(ToU32(EffectiveGenus(object))), 0, form);
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    if (!row || !NewTextNode(row, genus, length) || !NewTextNode(row, u" ", 1)) {
      // The texts were created under the row and go with it; the label tree is not linked yet and
      // must be freed separately.
      FreeMfsNode(row);
      FreeMfsNode(tree);
      return nullptr;
    }
    AppendMfsChild(row, tree);
    tree = row;
  }
  tree = NormalizeMfsTree(tree, nullptr);
  if (tree && parent) AppendMfsChild(parent, tree);
  return tree;
}

// Three items with useAnd read "A, B and C". With count 8 and maximum 6, six names are followed by
// a comma and the ellipsis, and no "and" appears because the last item is never reached. A count
// of 0 gives an empty row, not null.
MfsNode* BuildNameList(NameItemFunction item, void* context, int32_t count, int32_t maximum, bool useAnd) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (i >= maximum) {
      MfsNode* comma = NewGroupText(kMiscGroup, kCommaItem);
      MfsNode* ellipsis = comma ? NewGroupText(kMiscGroup, kEllipsisItem) : nullptr;
      if (!ellipsis) {
        FreeMfsNode(comma);
        FreeMfsNode(row);
        return nullptr;
      }
      AppendMfsChild(row, comma);
      AppendMfsChild(row, ellipsis);
      break;
    }
    if (i > 0) {
      MfsNode* separator = NewGroupText(kMiscGroup, useAnd && i == count - 1 ? kAndItem : kCommaItem);
      if (!separator) {
        FreeMfsNode(row);
        return nullptr;
      }
      AppendMfsChild(row, separator);
    }
    MfsNode* name = item(context, i);
    if (!name) {
      // One missing name discards the whole row, including the names already appended to it.
      FreeMfsNode(row);
      return nullptr;
    }
    AppendMfsChild(row, name);
  }
  return row;
}

MfsNode* BuildArrowPair(MfsNode* first, MfsNode* second) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  // Everything that can fail happens before the two names are linked, so on failure the row and
  // the names are freed separately and nothing is freed twice.
  if (!row || !first || !second || !NewTextNode(row, u" ", 1) || !NewSymbolNode(row, kRightArrowSymbol) ||
      !NewTextNode(row, u" ", 1)) {
    FreeMfsNode(row);
    FreeMfsNode(first);
    FreeMfsNode(second);
    return nullptr;
  }
  // The row already holds blank, arrow, blank; the first name goes in front of them and the second
  // behind.
  LinkMfsChildAfter(row, nullptr, first);
  AppendMfsChild(row, second);
  return row;
}

MfsNode* BuildObjectList(GObj* object, int kind) {
  if (!object) return nullptr;
  uint32_t count = 0;
  ListElements(object->parents, &count);
  ParentContext context{object};
  auto total = static_cast<int32_t>(count);
  switch (kind) {
    case kListParents:
      return BuildNameList(ParentName, &context, total, kParentListMaximum, true);
    case kListParentPairs:
      // Halving drops an unpaired last parent: five parents give two pairs.
      return BuildNameList(ParentPairName, &context, total / 2, kParentListMaximum, true);
    default:
      return nullptr;
  }
}
