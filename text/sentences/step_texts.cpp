/*
 * Parses a markup template about one object into a normalised tree; numbered construction steps
 * are its main use. BuildStepDescription looks up the object's template and passes it to
 * ParseDescriptionTemplate, which keeps the object, step number and pending tree in one parse
 * record. The parser resolves codes through DescriptionParameter, and the "&" and "=" codes start
 * nested parses on the same record, so control can re-enter that callback. The pending tree has
 * one owner at a time: a name code stores it, "$" takes it out, and a leftover is freed at the
 * end.
 */
#include "text/sentences/step_texts.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/string_groups.h"
#include "model/gobj.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"
#include "text/sentences/description_sentences.h"
#include "text/sentences/description_tree.h"
#include "text/styles/styled_text.h"

namespace {

constexpr int32_t kCodeRoom = 512;
// A label custom tools take along shows quoted from this label level on.
constexpr int32_t kQuotedNameLevel = 3;

// Parses UTF-16 markup with the record's own options, so its codes resolve about the same object and step;
// the record's width is put back afterwards.
ResultCode ParseWithRecord(DescriptionParse* parse, const std::u16string& markup, MfsNode** tree) {
  const EncodingIndex width = parse->options.encoding;
  // Codes are widened by the width in these options, so it must match the markup being parsed. If
  // it were not put back, an enclosing parse would go on with the wrong width.
  parse->options.encoding = kEncodingUtf16;
  const ResultCode result = ParseMfs(&parse->options, tree, markup.data(), static_cast<int32_t>(markup.size()));
  parse->options.encoding = width;
  // Success without a tree counts as a syntax error, so callers need only test the tree for null.
  if (result >= kMfsParseNoMemory || !*tree) {
    FreeMfsNode(*tree);
    *tree = nullptr;
    return result >= kMfsParseNoMemory ? result : kMfsParseSyntaxError;
  }
  return result;
}

// The object's name for a step: the code's markup (the object's name when it has none) becomes the pending
// tree, which the name's look then shows.
ResultCode StepName(DescriptionParse* parse, const std::u16string& code, MfsNode** made) {
  MfsNode* name = nullptr;
  ResultCode result = ParseWithRecord(parse, code.size() > 1 ? code.substr(1) : std::u16string(u"<%0>"), &name);
  // On failure the earlier pending tree stays in place, still owned by the record.
  if (!name) return result;
  FreeMfsNode(parse->pendingTree);
  parse->pendingTree = name;
  const LabelBlock* label = parse->object ? LabelOf(parse->object) : nullptr;
  const int item = label && label->level >= kQuotedNameLevel && label->useLabel ? kQuotedNameItem : kPlainNameItem;
  return ParseWithRecord(parse, GroupString(kStepTemplateGroup, item), made);
}

bool IsObjectCode(char16_t first) {
  if (first >= u'0' && first <= u'9') return true;
  for (char16_t code : std::u16string_view(u"RI@TL+NdrXY"))
    if (first == code) return true;
  return false;
}

}  // namespace

ResultCode DescriptionParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                MfsParseOptions* options) {
  // The cast relies on the options being the record's first member, so this callback may only be
  // used with a DescriptionParse.
  auto* parse = reinterpret_cast<DescriptionParse*>(options);
  *node = nullptr;
  char16_t buffer[kCodeRoom];
  const int32_t count = WidenParameterCode(code, length, options, buffer, kCodeRoom);
  const std::u16string text(buffer, static_cast<size_t>(count));
  const char16_t first = text.empty() ? 0 : text[0];
  // Object codes go on in their original width, not as the widened copy, and return before the
  // attachment below, which is why parent is passed along.
  if (IsObjectCode(first)) return BuildDescriptionTree(node, code, length, parent, parse);
  MfsNode* made = nullptr;
  ResultCode result = kMfsParseOk;
  switch (first) {
    case u'#':
      if (parse->stepNumber > 0) {
        const std::string digits = std::to_string(parse->stepNumber) + ". ";
        const std::u16string number(digits.begin(), digits.end());
        made = NewTextNode(nullptr, number.data(), static_cast<int32_t>(number.size()));
      }
      break;
    case u'$':
      // Ownership moves to the new tree, so a second "$" with no name code in between yields only
      // a placeholder.
      made = parse->pendingTree;
      parse->pendingTree = nullptr;
      break;
    case u'&':
      result = StepName(parse, text, &made);
      if (!made) return result;
      break;
    case u'*':
      if (parse->object && parse->object->hiddenState != kShown)
        made = NewTextFromGroup(kHiddenMarkItem, kStepTemplateGroup);
      break;
    case u'=':
      result = ParseWithRecord(parse, GroupString(kStepTemplateGroup, kStepLetItem), &made);
      if (!made) return result;
      break;
    case u'^': {
      if (text.size() < 2) return kMfsParseSyntaxError;
      // "^A|c" has the letter at 1, the bar at 2 and the variant at 3: 'c' - 'a' = 2. Without the
      // bar the variant is 0.
      const int variant = text.size() >= 4 && text[2] == u'|' ? text[3] - u'a' : 0;
      const std::u16string words = DescriptionDirectiveText(text[1], variant, parse->object, kDirectiveTextLimit);
      if (!words.empty()) made = NewTextNode(nullptr, words.data(), static_cast<int32_t>(words.size()));
      break;
    }
    default:
      return kMfsParseSyntaxError;
  }
  // A code with nothing to show, such as "#" at step 0 or "*" for a shown object, still yields a
  // node.
  if (!made) made = NewMfsNode(kMfsPlaceholder, nullptr, 0);
  if (!made) return kMfsParseNoMemory;
  if (parent) AppendMfsChild(parent, made);
  *node = made;
  return result;
}

MfsNode* ParseDescriptionTemplate(GObj* object, int32_t stepNumber, const char16_t* templateText, int32_t length,
                                  MfsNode* pendingTree, ResultCode* outResult) {
  InlineNameScope oneLine;
  DescriptionParse parse{{DescriptionParameter, nullptr, kEncodingUtf16, 0, 0}, object, stepNumber, pendingTree};
  if (length < 0) length = templateText ? static_cast<int32_t>(std::u16string_view(templateText).size()) : 0;
  MfsNode* tree = nullptr;
  ResultCode result = templateText
                          ? ParseWithRecord(&parse, std::u16string(templateText, static_cast<size_t>(length)), &tree)
                          : kMfsParseSyntaxError;
  // Frees the caller's tree or a name that no "$" took, also after a failed parse; once taken, the
  // pointer is null.
  FreeMfsNode(parse.pendingTree);
  if (tree) tree = NormalizeMfsTree(tree, nullptr);
  // A null tree never reports success: a result below 2 is raised to 2, while a syntax error stays
  // 3.
  if (outResult) *outResult = tree ? result : std::max(result, kMfsParseNoMemory);
  return tree;
}

MfsNode* BuildStepDescription(GObj* object, int32_t stepNumber) {
  if (!object) return nullptr;
  const std::u16string markup = GroupString(kStepTemplateGroup, DescriptionStringIndex(object, 1));
  if (markup.empty()) return nullptr;
  return ParseDescriptionTemplate(object, stepNumber, markup.data(), static_cast<int32_t>(markup.size()), nullptr);
}
