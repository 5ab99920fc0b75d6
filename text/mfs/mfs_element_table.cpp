// The MfsElementType table: one row per element type, in type order. A slot not named in a row is null.
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_structures.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_values.h"

namespace {

// Binds each element type number to its node size, flags, tag and operations. The drivers fetch a
// node's row with MfsElementTypeOf and call through its slots, so a new kind of element is added
// by adding a row rather than by changing the drivers. A null slot means that the element lacks
// the operation: without draw nothing is drawn, without lineBreak the node stays whole. Some slots
// are shared between rows, and the shared functions then look at the node's type themselves. Two
// small builders make the rows of the delimiter and script families.
template <typename Payload>
constexpr uint32_t NodeSize() {
  // The sum leaves no room for padding between the header and the payload, so a payload type must
  // not need a stricter alignment than the end of MfsNode gives it.
  return static_cast<uint32_t>(sizeof(MfsNode) + sizeof(Payload));
}
// For elements whose whole state is in the common node fields and their children: the row and the
// two scripts.
constexpr uint32_t kHeaderOnly = sizeof(MfsNode);

// Shared by the row and the style run, so a flag added here changes how both are treated.
constexpr uint32_t kRowFlags = kMfsFlagCaretDescends | kMfsFlagTextLike | kMfsFlagInsertInside;

// A delimiter group or the radical: the rows differ only in their tag.
constexpr MfsElementType DelimiterRow(char16_t tag) {
  // Layout and drawing are common to the five types and tell them apart by node type, not by tag.
  // With no lineBreak slot a group is not split across lines, and with no styleOfNode slot its
  // content is laid out in the style around the group.
  return {.nodeSize = NodeSize<MfsDelimiterPayload>(),
          .edgeQuery = ForwardingEdgeQuery,
          .layout = MfsDelimiterLayout,
          .draw = MfsDelimiterDraw,
          .queryWalk = MfsStructureQueryWalk,
          .hitTest = MfsDelimiterHit,
          .caretOfChild = DelimiterCaretOfChild,
          .insertionTemplate = DelimiterTemplate,
          .parseBody = ParseElementListBody,
          .plainTextExport = PlainTextDelimited,
          .copyPayload = DelimiterCopyPayload,
          .isGrouping = KeepsFixedParts,
          .recountCarets = RecountDelimiter,
          .tag = tag};
}

// A superscript or subscript.
constexpr MfsElementType ScriptRow(char16_t tag, MfsPlainTextExportOp plainText) {
  // The styleOfNode slot makes LayoutNode and DrawMfsChildren work out a style for the base and
  // for the script before visiting them. A script has no marks of its own, so drawing its children
  // is enough. Raising and lowering share one layout function, which decides by node type; the
  // plain text export is passed in because it differs.
  return {.nodeSize = kHeaderOnly,
          .edgeQuery = ForwardingEdgeQuery,
          .layout = MfsScriptLayout,
          .draw = MfsChildrenDraw,
          .queryWalk = MfsStructureQueryWalk,
          .hitTest = MfsScriptHit,
          .caretOfChild = ScriptCaretOfChild,
          .styleOfNode = ScriptStyleOfChild,
          .simplifyNode = SimplifyScript,
          .insertionTemplate = TwoPartTemplate,
          .parseBody = ParseElementListBody,
          .plainTextExport = plainText,
          .containsOperator = ScriptContainsOperator,
          .isGrouping = KeepsFixedParts,
          .recountCarets = RecountScript,
          .tag = tag};
}

}  // namespace

// The position in the array is the type number, so a row put in the middle would renumber those
// after it; index 8 must stay the fraction. The designated initialisers have to follow the order
// in which MfsElementType declares its fields, or the code does not compile. A row missing at the
// end would compile, leaving a zeroed entry with null slots. The paragraph alone sets
// laysOutChildren, which stops LayoutNode from visiting its children first. Text run, placeholder
// and envelope share TextRunLayout, which gives carets to the text run type only.
const MfsElementType kMfsElementTypes[kMfsElementTypeCount] = {
    // 0 row
    {.nodeSize = kHeaderOnly,
     .flags = kRowFlags,
     .edgeQuery = ForwardingEdgeQuery,
     .layout = MfsRowLayout,
     .draw = MfsChildrenDraw,
     .queryWalk = MfsRowQueryWalk,
     .hitTest = MfsRowHit,
     .caretOfChild = CaretAfterEarlierChildren,
     .simplifyNode = SimplifyRow,
     .parseBody = ParseElementListBody,
     .plainTextExport = PlainTextOfChildren,
     .containsOperator = AnyChildContainsOperator,
     .lineBreak = MfsRowLineBreak,
     .recountCarets = RecountSumOfChildren,
     .tag = u'H'},
    // 1 paragraph
    {.nodeSize = NodeSize<MfsParagraphPayload>(),
     .flags = kMfsFlagCaretDescends,
     .edgeQuery = ForwardingEdgeQuery,
     .layout = LayoutParagraph,
     .draw = MfsChildrenDraw,
     .initNode = ParagraphInit,
     .destroyNode = ParagraphDestroy,
     .queryWalk = MfsParagraphQueryWalk,
     .hitTest = MfsParagraphHit,
     .caretOfChild = ParagraphCaretOfChild,
     .simplifyNode = SimplifyParagraph,
     .parseBody = ParseParagraphBody,
     .writeAttributes = WriteParagraphAttributes,
     .plainTextExport = PlainTextOfParagraph,
     .copyPayload = ParagraphCopyPayload,
     .containsOperator = AnyChildContainsOperator,
     .recountCarets = RecountParagraph,
     .laysOutChildren = 1,
     .tag = u'V'},
    // 2..6 delimiter groups and the radical
    DelimiterRow(u'('),
    DelimiterRow(u'['),
    DelimiterRow(u'{'),
    DelimiterRow(u'|'),
    DelimiterRow(u'R'),
    // 7 text run
    {.nodeSize = NodeSize<MfsTextRunPayload>(),
     .flags = kMfsFlagTextLike,
     .edgeQuery = TextEdgeQuery,
     .layout = TextRunLayout,
     .draw = TextRunDraw,
     .initNode = TextRunInit,
     .destroyNode = TextRunDestroy,
     .queryWalk = MfsTextRunQueryWalk,
     .hitTest = MfsTextRunHit,
     .parseBody = ParseTextRunBody,
     .writeAttributes = WriteTextRunAttributes,
     .plainTextExport = PlainTextOfRun,
     .copyPayload = TextRunCopyPayload,
     .containsOperator = TextRunContainsOperator,
     .lineBreak = TextRunLineBreak,
     .recountCarets = RecountTextRun,
     .tag = u'T'},
    // 8 fraction
    {.nodeSize = NodeSize<MfsFractionPayload>(),
     .edgeQuery = FractionEdgeQuery,
     .layout = MfsFractionLayout,
     .draw = MfsFractionDraw,
     .queryWalk = MfsStructureQueryWalk,
     .hitTest = MfsFractionHit,
     .caretOfChild = FractionCaretOfChild,
     .simplifyNode = SimplifyFraction,
     .insertionTemplate = TwoPartTemplate,
     .parseBody = ParseElementListBody,
     .plainTextExport = PlainTextOfFraction,
     .isGrouping = KeepsFixedParts,
     .recountCarets = RecountFraction,
     .tag = u'/'},
    // 9 style run
    {.nodeSize = NodeSize<MfsStylePayload>(),
     .flags = kRowFlags,
     .edgeQuery = ForwardingEdgeQuery,
     .layout = MfsStyleLayout,
     .draw = MfsChildrenDraw,
     .queryWalk = MfsStyleQueryWalk,
     .hitTest = MfsStyleHit,
     .caretOfChild = CaretAfterEarlierChildren,
     .styleOfNode = StyleRunStyleOfChild,
     .simplifyNode = SimplifyStyleRun,
     .parseBody = ParseStyleBody,
     .writeAttributes = WriteStyleAttributes,
     .plainTextExport = PlainTextOfChildren,
     .copyPayload = StyleCopyPayload,
     .containsOperator = AnyChildContainsOperator,
     .lineBreak = MfsStyleLineBreak,
     .recountCarets = RecountSumOfChildren,
     .tag = u'S'},
    // 10 superscript
    ScriptRow(u'+', PlainTextOfSuperscript),
    // 11 symbol
    {.nodeSize = NodeSize<MfsSymbolPayload>(),
     .flags = kMfsFlagTextLike,
     .edgeQuery = TextEdgeQuery,
     .layout = SymbolLayout,
     .draw = SymbolDraw,
     .queryWalk = MfsAtomQueryWalk,
     .hitTest = MfsAtomHit,
     .parseBody = ParseSymbolBody,
     .writeAttributes = WriteSymbolAttributes,
     .plainTextExport = PlainTextOfSymbol,
     .copyPayload = SymbolCopyPayload,
     .containsOperator = SymbolContainsOperator,
     .recountCarets = RecountOneCaret,
     .tag = u'!'},
    // 12 subscript
    ScriptRow(u'-', PlainTextOfSubscript),
    // 13 placeholder: a run's payload that never holds text
    {.nodeSize = NodeSize<MfsTextRunPayload>(),
     .edgeQuery = TextEdgeQuery,
     .layout = TextRunLayout,
     .draw = TextRunDraw,
     .initNode = TextRunInit,
     .destroyNode = TextRunDestroy,
     .queryWalk = MfsTextRunQueryWalk,
     .hitTest = MfsTextRunHit,
     .parseBody = ParsePlaceholderBody,
     .plainTextExport = PlainTextOfChildren,
     .recountCarets = RecountNoCarets,
     .tag = u'0'},
    // 14 parameter: parse only, no node
    {.parseBody = ParseParameterBody, .tag = u'%'},
    // 15 choice
    {.nodeSize = NodeSize<MfsChoicePayload>(),
     .edgeQuery = ForwardingEdgeQuery,
     .layout = ChoiceLayout,
     .draw = ChoiceDraw,
     .initNode = ChoiceInit,
     .destroyNode = ChoiceDestroy,
     .queryWalk = MfsAtomQueryWalk,
     .hitTest = MfsAtomHit,
     .parseBody = ParseChoiceBody,
     .writeAttributes = WriteChoiceAttributes,
     .plainTextExport = PlainTextOfChoice,
     .copyPayload = ChoiceCopyPayload,
     .containsOperator = ChoiceContainsOperator,
     .recountCarets = RecountChoiceCarets,
     .tag = u'?'},
    // 16 envelope: parse only, no node
    {.nodeSize = NodeSize<MfsTextRunPayload>(),
     .edgeQuery = TextEdgeQuery,
     .layout = TextRunLayout,
     .draw = TextRunDraw,
     .initNode = TextRunInit,
     .destroyNode = TextRunDestroy,
     .queryWalk = MfsTextRunQueryWalk,
     .hitTest = MfsTextRunHit,
     .parseBody = ParseEnvelopeBody,
     .recountCarets = RecountNoCarets,
     .tag = u'F'},
    // 17 live value: never parsed (the placeholder row's tag comes first)
    {.nodeSize = NodeSize<MfsLivePayload>(),
     .edgeQuery = LiveEdgeQuery,
     .layout = LiveLayout,
     .draw = LiveDraw,
     .initNode = LiveInit,
     .destroyNode = LiveDestroy,
     .queryWalk = MfsAtomQueryWalk,
     .hitTest = MfsAtomHit,
     .plainTextExport = PlainTextOfLiveValue,
     .copyPayload = LiveCopyPayload,
     .recountCarets = RecountOneCaret,
     .tag = u'0'},
};

// Callers must test for null before using a slot: LayoutNode turns a node of unknown type into an
// empty box, and DrawMfsNode skips it. A non-null row is no promise that a given slot is filled,
// since the parameter row has neither layout nor draw.
const MfsElementType* MfsElementTypeOf(int32_t type) {
  // The type is signed, so both ends are checked: -1 and kMfsElementTypeCount itself give null.
  if (type < 0 || type >= kMfsElementTypeCount) return nullptr;
  // The pointer leads into the constant table, so it stays valid while the program runs and is not
  // to be freed.
  return &kMfsElementTypes[type];
}
