// Object names and lists of names as formatted text.
#include "text/labels/object_names.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/labels/genus_names.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"
#include "text/objects/hot_objects.h"
#include "text/sentences/description_tree.h"

namespace {

constexpr int kMiscGroup = 3;
constexpr int kCommaItem = 20;
constexpr int kAndItem = 29;
constexpr int kEllipsisItem = 31;
constexpr int32_t kRightArrowSymbol = 174;
constexpr int32_t kParentListMaximum = 6;
constexpr int32_t kCountListMaximum = 4;
constexpr int32_t kRowListMaximum = 3;

// Nesting of single-line name building (user-interface thread only).
int gInlineNameDepth = 0;

// The neutral operation returns null, which BuildObjectNameMfs takes to mean "named by its label",
// so a measurement still gets a name when no other operation is in force.
constinit OperationRecord<MeasurementNameOps> gMeasurementNames{
    MeasurementNameOps{.MeasurementName = [](GObj*) -> MfsNode* { return nullptr; }}};
const OperationRecordListing kMeasurementNamesListed{gMeasurementNames};

// Kept with the names the program always links, so that the record is listed from the program's start.
constinit OperationRecord<HotObjectOps> gHotObjects{
    HotObjectOps{.SetHotObject = [](GObj*) -> GObj* { return nullptr; }}};
const OperationRecordListing kHotObjectsListed{gHotObjects};

// The name templates: "<%>" stands for the object's label tree.
constexpr const char* kNameTemplates[] = {
    "<%>",
    "<SO5<%>>",
    "<SO4<%>>",
    "<SO2<%>>",
    "<SO3<%>>",
    "<H<!D0><%>>",
    "<H<!100><%>>",
    "<H<!102><%>>",
    "<H<%'X2'><T' = '><%'1'><(<%'Y2'>>>",
    "<H<%[I<T'x'>]><T' = '><%'1'><(<%[I<T'y'>]>>>",
    "<H<%'Y2'><T' = '><%'1'><(<%'X2'>>>",
    "<H<%[I<T'y'>]><T' = '><%'1'><(<%[I<T'x'>]>>>",
    "<H<%[I<T'r'>]><T' = '><%'1'><(<%[I<!71>]>>>",
    "<H<%[I<!71>]><T' = '><%'1'><(<%[I<T'r'>]>>>",
};
// The values index kNameTemplates, so both lists must keep the same order and length. For example,
// kAngleName is 5 and picks the sixth template, "<H<!D0><%>>". A template added in the middle
// needs its enumerator at the same place.
enum NameTemplate : int {
  kPlainName,
  kArcName,
  kLineName,
  kSegmentName,
  kRayName,
  kAngleName,
  kCircleName,
  kTriangleName,
  kPlotXOfYAxes,
  kPlotXOfY,
  kPlotYOfXAxes,
  kPlotYOfX,
  kPlotROfTheta,
  kPlotThetaOfR,
};

// ParseMfs calls this for each parameter in a name template. A bare "%" has length 0 and becomes
// the object's label tree; longer codes, such as those in the plot templates, go to
// BuildDescriptionTree with the same parse state.
ResultCode NameParamCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                             MfsParseOptions* options) {
  // The cast holds only because BuildObjectNameMfs hands the parser the options member of a
  // DescriptionParse, which has to stay the first member of that struct.
  auto* parse = reinterpret_cast<DescriptionParse*>(options);
  *node = nullptr;
  if (length != 0) return BuildDescriptionTree(node, code, length, parent, parse);
  // This is a copy, so the new tree can be given to parent without touching the object's own
  // label.
  MfsNode* tree = LabelTreeAtLevel2(parse->object);
  if (!tree) return kMfsParseNoMemory;
  if (parent) AppendMfsChild(parent, tree);
  *node = tree;
  return kMfsParseOk;
}

// The template and whether it shows the object's kind by a sign or mark.
int ChooseTemplate(const GObj* object, bool* symbolForm) {
  *symbolForm = false;
  // The level is read as it stands, so the caller must have brought the label up to date first, as
  // BuildObjectNameMfs does with EnsureLabelLevel.
  int level = LabelOf(object)->level;
  uint32_t cls = object->classIndex;
  // Angle markers are settled before the level is looked at: MarkerLabelNeedsAngleSign alone
  // decides whether the sign is shown.
  if (cls == ObjClass::kAngleMarker) {
    if (MarkerLabelNeedsAngleSign(object, nullptr)) {
      *symbolForm = true;
      return kAngleName;
    }
    return kPlainName;
  }
  if (level == kLabelDerived && GenusIsA(object->genus, Genus::kFunctionPlot)) {
    // A class without a PlotForm operation counts as form 0. The tool index then picks between the
    // two spellings of the same form: form 1 with toolIndex -1 gives kPlotXOfYAxes, and with any
    // other index kPlotXOfY. symbolForm stays false here, so form 0 of BuildObjectNameMfs still
    // adds the genus name to a plot.
    ObjectFormOp formOf = GObjClassOf(cls).PlotForm;
    bool tool = object->toolIndex != -1;
    switch (formOf ? formOf(object) : 0) {
      case 0:
        return tool ? kPlotYOfX : kPlotYOfXAxes;
      case 1:
        return tool ? kPlotXOfY : kPlotXOfYAxes;
      case 2:
        return kPlotROfTheta;
      case 3:
        return kPlotThetaOfR;
      default:
        return kPlotYOfX;
    }
  }
  // From here on only labels made from the parents get a bar or a sign; a label at any other level
  // is shown as it is.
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

// The node is made without a parent, so the caller owns it until it appends or frees it.
MfsNode* NewGroupText(int group, int item) {
  std::u16string text = GroupString(group, item);
  return NewTextNode(nullptr, text.data(), static_cast<int32_t>(text.size()));
}

// The state that BuildObjectList shares with its item callbacks through their void pointer. It
// lives on BuildObjectList's stack, so it is valid only while the list is being built.
struct ListContext {
  GObj* object;
  int kind;
  int32_t pairs;  // n
  int32_t skip;   // t
  int32_t row;    // the row of an inner list of kind 6
  ObjectListItemFunction item;
  void* itemContext;
};

// Without an item function the name is label only (form -1) and compact. A null object gives a
// null name, and BuildNameList then gives up the whole list.
MfsNode* NameOf(const ListContext& list, GObj* named) {
  if (!named) return nullptr;
  return list.item ? list.item(list.itemContext, named) : BuildObjectNameMfs(named, nullptr, -1, true);
}

MfsNode* ParentName(const ListContext& list, int32_t slot) { return NameOf(list, ParentObjectAt(list.object, slot)); }

// The second name is made only when the first one exists, and the first is freed when the second
// fails, so a half-made pair is not leaked.
MfsNode* PairName(const ListContext& list, int32_t first, int32_t second) {
  MfsNode* a = ParentName(list, first);
  MfsNode* b = a ? ParentName(list, second) : nullptr;
  if (!b) {
    FreeMfsNode(a);
    return nullptr;
  }
  return BuildArrowPair(a, b);
}

MfsNode* RowItem(void* context, int32_t k) {
  const auto& list = *static_cast<const ListContext*>(context);
  return ParentName(list, list.row + k * (list.pairs + 1) + list.skip);
}

// Turns item i into parent slots by kind. With 2 pairs in a table (skip 1), kListMappings gives
// parent 1 -> parent 3 for item 0 and parent 2 -> parent 4 for item 1.
MfsNode* ListItem(void* context, int32_t i) {
  auto& list = *static_cast<ListContext*>(context);
  switch (list.kind) {
    case kListParents:
      return ParentName(list, i);
    case kListParentPairs:
      return PairName(list, 2 * i, 2 * i + 1);
    case kListMappings:
      return PairName(list, i + list.skip, i + list.pairs + list.skip);
    case kListPreImages:
      return ParentName(list, i + list.skip);
    case kListImages:
      return ParentName(list, i + list.pairs + list.skip);
    case kListRows: {
      // RowItem receives this same context and reads the row from it, so the row has to be stored
      // before the inner list is built. This write is why the context is not const here.
      list.row = i;
      MfsNode* inner = BuildNameList(RowItem, &list, list.pairs, kCountListMaximum, false);
      // A failed list is passed on as null, and a row with a single name needs no braces to hold
      // it together.
      if (!inner || list.pairs <= 1) return inner;
      MfsNode* braces = NewMfsNode(kMfsBraces, nullptr, 0);
      if (!braces) {
        FreeMfsNode(inner);
        return nullptr;
      }
      AppendMfsChild(braces, inner);
      return braces;
    }
    case kListChildren: {
      uint32_t count = 0;
      const uint32_t* children = ListElements(list.object->children, &count);
      return children && static_cast<uint32_t>(i) < count ? NameOf(list, GObjOfHandle(children[i])) : nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// The label must be raised to its level before it is copied; otherwise the copy would hold the
// older label. The caller owns the copy.
MfsNode* LabelTreeAtLevel2(GObj* object) {
  EnsureLabelLevel(kLabelFromParents, object);
  return CopyObjectLabelTree(object);
}

const MeasurementNameOps& MeasurementNames() { return gMeasurementNames.Active(); }
MeasurementNameOps InstallMeasurementNameOps(const MeasurementNameOps& ops) { return gMeasurementNames.Install(ops); }
const MeasurementNameOps& InstalledMeasurementNameOps() { return gMeasurementNames.Given(); }

const HotObjectOps& HotObjects() { return gHotObjects.Active(); }
HotObjectOps InstallHotObjectOps(const HotObjectOps& ops) { return gHotObjects.Install(ops); }
const HotObjectOps& InstalledHotObjectOps() { return gHotObjects.Given(); }

int InlineNameDepth() { return gInlineNameDepth; }
// A counter rather than a flag, so that scopes can nest: a compact name built inside another takes
// the depth from 1 to 2 and back to 1, and the outer name goes on being built on one line.
InlineNameScope::InlineNameScope() { ++gInlineNameDepth; }
InlineNameScope::~InlineNameScope() { --gInlineNameDepth; }

// Tries the measurement's own name first, then parses the template ChooseTemplate picks, with
// NameParamCallback filling in the label, and finally puts the genus name in front when form asks
// for it. The tree goes to parent only after normalizing, so a failure leaves parent unchanged.
MfsNode* BuildObjectNameMfs(GObj* object, MfsNode* parent, int form, bool compact) {
  if (!object) return nullptr;
  // Lives until the function returns, so the raised depth covers the measurement operation and the
  // parser's callbacks and is lowered again on every return path.
  std::optional<InlineNameScope> inline_;
  if (compact) inline_.emplace();
  if (GenusIsA(object->genus, Genus::kMeasurement) && object->constraintIndex != Method::kMeasureRatio) {
    if (MfsNode* name = MeasurementNames().MeasurementName(object)) {
      name = NormalizeMfsTree(name, nullptr);
      if (name && parent) AppendMfsChild(parent, name);
      return name;
    }
  }
  // Must come before ChooseTemplate, which reads the label's level to decide on signs and marks.
  EnsureLabelLevel(kLabelFromParents, object);
  bool symbolForm = false;
  int chosen = ChooseTemplate(object, &symbolForm);
  DescriptionParse parse{};
  parse.options = kMfsParse8Bit;
  parse.options.parameter = NameParamCallback;
  parse.object = object;
  const char* markup = kNameTemplates[chosen];
  MfsNode* tree = nullptr;
  // Results below kMfsParseNoMemory are accepted as long as a tree was made.
  if (ParseMfs(&parse.options, &tree, markup, static_cast<int32_t>(std::strlen(markup))) >= kMfsParseNoMemory ||
      !tree) {
    return nullptr;
  }
  // A circle whose label comes from its parents has symbolForm set: form 0 gives the sign and
  // label, form 1 adds the genus name as well, and form -1 leaves the genus name out.
  if (form > 0 || (form == 0 && !symbolForm)) {
    char16_t genus[256] = {};
    int length = GenusName(genus, static_cast<int>(ToU32(EffectiveGenus(object))), 0, form);
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    // The tree is not yet linked into the row at this point, so the failure path has to free both.
    if (!row || !NewTextNode(row, genus, length) || !NewTextNode(row, u" ", 1)) {
      FreeMfsNode(row);
      FreeMfsNode(tree);
      return nullptr;
    }
    AppendMfsChild(row, tree);
    tree = row;
  }
  // NormalizeMfsTree hands back the tree to use from here on, so the old pointer must not be kept.
  tree = NormalizeMfsTree(tree, nullptr);
  if (tree && parent) AppendMfsChild(parent, tree);
  return tree;
}

// With maximum 6, seven items give six names, then the comma and the ellipsis; " and " is not
// reached because it stands only before index 6. With three items and useAnd, the separators are a
// comma and then " and ". A count of 0 gives an empty row, not null.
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
    // One missing name drops the whole row with the names already in it, so a list is never shown
    // with a silent gap.
    MfsNode* name = item(context, i);
    if (!name) {
      FreeMfsNode(row);
      return nullptr;
    }
    AppendMfsChild(row, name);
  }
  return row;
}

// Owns both trees from the call on, even when it fails or one of them is null, so callers must not
// free them afterwards.
MfsNode* BuildArrowPair(MfsNode* first, MfsNode* second) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row || !first || !second || !NewTextNode(row, u" ", 1) || !NewSymbolNode(row, kRightArrowSymbol) ||
      !NewTextNode(row, u" ", 1)) {
    FreeMfsNode(row);
    FreeMfsNode(first);
    FreeMfsNode(second);
    return nullptr;
  }
  // The row already holds blank, arrow, blank, so the first name is linked in front of them and
  // the second goes at the end.
  LinkMfsChildAfter(row, nullptr, first);
  AppendMfsChild(row, second);
  return row;
}

MfsNode* BuildObjectList(GObj* object, int kind, ObjectListItemFunction item, void* context) {
  if (!object) return nullptr;
  uint32_t count = 0;
  // Only the number of parents is wanted here; the elements themselves are fetched later, slot by
  // slot.
  ListElements(object->parents, &count);
  auto parents = static_cast<int32_t>(count);
  int32_t pairs = 0, rows = 0;
  // A class without CountWords leaves both counts at 0, so the kinds that depend on them give an
  // empty row.
  if (CountWordsOp words = GObjClassOf(object->classIndex).CountWords) words(object, &pairs, &rows);
  // Counts read from a document are kept within the parents they would name.
  pairs = std::clamp(pairs, 0, parents);
  rows = std::clamp(rows, 0, parents);
  ListContext list{object, kind, pairs, object->classIndex == ObjClass::kTable ? 1 : 0, 0, item, context};
  switch (kind) {
    case kListParents:
      return BuildNameList(ListItem, &list, parents, kParentListMaximum, true);
    // The division drops an odd last parent: 5 parents give 2 pairs.
    case kListParentPairs:
      return BuildNameList(ListItem, &list, parents / 2, kParentListMaximum, true);
    case kListMappings:
    case kListPreImages:
    case kListImages:
      return BuildNameList(ListItem, &list, pairs, kCountListMaximum, true);
    case kListRows:
      return BuildNameList(ListItem, &list, rows, kRowListMaximum, true);
    case kListChildren: {
      uint32_t children = 0;
      ListElements(object->children, &children);
      return BuildNameList(ListItem, &list, static_cast<int32_t>(children), kParentListMaximum, true);
    }
    default:
      return nullptr;
  }
}
