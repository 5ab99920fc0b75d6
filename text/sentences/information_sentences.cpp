/*
 * Turns sentences and markup templates about an object into formatted trees, with the objects they
 * mention wrapped as links. A sentence is cut at its caret directives, and each directive becomes
 * a subtree: a name, a list, a definition or plain text. The balloon templates go through the
 * markup parser instead and call back into the same builders. Both paths share one list of link
 * records, newest first, which the hover functions later use to find, restyle and release links.
 * The list points into the tree but does not own its nodes, so the two are freed separately.
 */
#include "text/sentences/information_sentences.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/labels/genus_names.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/check_boxes.h"
#include "text/sentences/description_sentences.h"
#include "text/sentences/description_tree.h"
#include "text/styles/text_style_ops.h"

namespace {

// The items of this group are parsed as markup with parameter codes, except kItItem, whose text
// goes into a text node as it stands.
constexpr int kInformationGroup = 25;
constexpr int kNoChildrenItem = 9;
constexpr int kOneChildItem = 10;
constexpr int kChildrenItem = 11;
constexpr int kBalloonLineItem = 12;
constexpr int kItItem = 13;
constexpr int kHiddenMarkItem = 14;
constexpr int32_t kArrowSymbol = 174;
constexpr int32_t kChildrenByLabelOnly = 4;  // from this many children on, they are named by label only

// --- trees ---

MfsNode* TextNode(const std::u16string& text) {
  return NewTextNode(nullptr, text.data(), static_cast<int32_t>(text.size()));
}

// The object's own name in bold: a style node of weight 2 around the name.
MfsNode* Bold(MfsNode* tree) {
  // Null passes straight through, so a name that could not be built can be handed in unchecked.
  // The tree is taken either way: it is freed when the style node cannot be made.
  if (!tree) return nullptr;
  TextStyle bold{};
  bold.word[kStyleWeight] = 2;
  MfsNode* style = NewStyleNode(nullptr, &bold);
  if (!style) {
    FreeMfsNode(tree);
    return nullptr;
  }
  AppendMfsChild(style, tree);
  return style;
}

// A row of the trees in order; takes them all (null when one is missing).
MfsNode* Row(std::initializer_list<MfsNode*> parts) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  // Nothing is attached until all parts are known to exist, so on failure the row is still empty
  // and freeing the parts one by one frees none of them twice.
  bool complete = row != nullptr;
  for (MfsNode* part : parts) complete = complete && part;
  if (!complete) {
    FreeMfsNode(row);
    for (MfsNode* part : parts) FreeMfsNode(part);
    return nullptr;
  }
  for (MfsNode* part : parts) AppendMfsChild(row, part);
  return row;
}

// The link node of the newest record, after a successful AddLink.
MfsNode* Linked(BalloonLink** links, MfsNode* tree, int32_t kind, GObj* object, int findLiveNode = 0) {
  // AddLink puts its record at the head of the list, which is why the head's node is the one just
  // made. The tree is given up even when linking fails, so callers must not free it afterwards.
  if (!tree) return nullptr;
  return AddLink(links, tree, findLiveNode, kind, object) ? (*links)->linkNode : nullptr;
}

// The kind counts as well as the object: an object can have a link for its name and another for
// its Hidden mark in the same list.
bool HasLink(const BalloonLink* links, int32_t kind, const GObj* object) {
  for (const BalloonLink* link = links; link; link = link->next)
    if (link->kind == kind && link->object == object) return true;
  return false;
}

// Releases the handle and the record but leaves the choice node alone, since that belongs to the
// tree.
void FreeLink(BalloonLink* link) {
  ReleaseObjectHandle(link->handle);
  std::free(link);
}

// Frees the records added to the list after head (the newer ones), when what they link is gone.
void DropLinksSince(BalloonLink** links, BalloonLink* head) {
  // Works because new records go in at the front: popping until head is reached removes just those
  // added since head was read. A null head empties the list.
  while (*links && *links != head) {
    BalloonLink* link = *links;
    *links = link->next;
    FreeLink(link);
  }
}

// Depth-first search in document order, without recursion, that tests the root too. The climb back
// up stops at the root, so siblings of the given tree are not searched.
MfsNode* FirstLiveNode(MfsNode* tree) {
  for (MfsNode* node = tree; node;) {
    if (node->type == kMfsLiveValue) return node;
    if (node->firstChild) {
      node = node->firstChild;
      continue;
    }
    while (node && node != tree && !node->nextSibling) node = node->parent;
    if (!node || node == tree) return nullptr;
    node = node->nextSibling;
  }
  return nullptr;
}

// --- the Hidden mark ---

struct HiddenMarkParse {
  // The options must stay the first member: the parser hands the callback a pointer to them, which
  // is cast back to the whole record.
  MfsParseOptions options;
  BalloonLink** links;
  GObj* object;
  MfsNode* name;  // the own name, until the template takes it
};

ResultCode HiddenMarkParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                               MfsParseOptions* options) {
  auto* parse = reinterpret_cast<HiddenMarkParse*>(options);
  *node = nullptr;
  char16_t widened[2] = {};
  // Only the first character selects the code. The buffer has room for two because the widened
  // text is terminated.
  WidenParameterCode(code, std::min(length, 1), options, widened, 2);
  const char16_t first = widened[0];
  MfsNode* made = nullptr;
  if (first == u'1' && parse->name) {
    made = parse->name;
    // Clearing the field marks the name as taken. WithHiddenMark frees whatever is still there
    // after parsing, so leaving it set would free a node that already sits in the tree.
    parse->name = nullptr;
  } else if (first == u'2') {
    made = NewCheckBoxNode();
    if (made) CheckBoxOf(made)->state = kCheckBoxTicked;
  } else if (first == u'H') {
    MfsNode* mark = nullptr;
    // The text after the H is parsed with the same options, so codes inside it come back to this
    // function. Stepping by one char16_t is right because WithHiddenMark parses its template as
    // wide text.
    ResultCode result = ParseMfs(options, &mark, static_cast<const char16_t*>(code) + 1, length - 1);
    if (result >= kMfsParseNoMemory) return result;
    // The last argument asks AddLink to look for a live node in the mark, so that a check box
    // inside it can follow the pointer.
    made = Linked(parse->links, mark, kLinkHiddenMark, parse->object, 1);
  } else {
    return kMfsParseSyntaxError;
  }
  if (!made) return kMfsParseNoMemory;
  if (parent) AppendMfsChild(parent, made);
  *node = made;
  return kMfsParseOk;
}

// The name followed by " [", a ticked check box and "Hidden" as a link of kind 3, and "]"; takes the name.
MfsNode* WithHiddenMark(BalloonLink** links, MfsNode* name, GObj* object) {
  const std::u16string markup = GroupString(kInformationGroup, kHiddenMarkItem);
  HiddenMarkParse parse{kMfsParseWide, links, object, name};
  parse.options.parameter = HiddenMarkParameter;
  MfsNode* tree = nullptr;
  const ResultCode result = ParseMfs(&parse.options, &tree, markup.data(), static_cast<int32_t>(markup.size()));
  FreeMfsNode(parse.name);  // not taken when the template failed
  return result < kMfsParseNoMemory ? tree : nullptr;
}

// --- arguments ---

// A name of the sentence: the described object's own one in bold (a link only when asked, with the Hidden
// mark when asked and not shown yet), every other one a link.
MfsNode* NameArgument(BalloonLink** links, const SentenceContext* context, GObj* named, int form) {
  MfsNode* name = NameForSentence(named, form, true);
  if (!name) return nullptr;
  // With boldOwnName 0 the described object is linked like any other. The clause about a missing
  // parent relies on this to make that parent a link.
  if (named != context->object || !context->boldOwnName) return Linked(links, name, kLinkMentioned, named);
  MfsNode* own = Bold(name);
  // The link is made before the mark is added, so the mark stands beside the name as a second link
  // and not inside the first one.
  if (own && context->linkOwnName) own = Linked(links, own, kLinkDescribed, named);
  if (own && context->markHidden && !HasLink(*links, kLinkHiddenMark, named)) own = WithHiddenMark(links, own, named);
  return own;
}

struct ListItemContext {
  BalloonLink** links;
  int form;
};

// Called by BuildObjectList for an item of the list. A name that could not be built gives null,
// which Linked passes on.
MfsNode* LinkedListItem(void* context, GObj* object) {
  auto* item = static_cast<ListItemContext*>(context);
  return Linked(item->links, NameForSentence(object, item->form, true), kLinkMentioned, object);
}

// The parent a name directive (A..H, a..h) names: the object itself or parents 0..6.
bool NameDirective(char16_t letter, const GObj* object, GObj** named) {
  const char16_t lower = letter >= u'A' && letter <= u'Z' ? static_cast<char16_t>(letter - u'A' + u'a') : letter;
  if (lower < u'a' || lower > u'h') return false;
  *named = lower == u'a' ? const_cast<GObj*>(object) : ParentObjectAt(object, lower - u'b');
  // A letter whose parent is absent counts as no name directive, so BalloonArgument goes on and
  // shows the directive's plain text.
  return *named != nullptr;
}

// 0 means the letter stands for no list; BalloonArgument tests for that.
int ListKindOf(char16_t letter) {
  switch (letter) {
    case u'I':
      return kListPreImages;
    case u'T':
      return kListRows;
    case u'V':
      return kListMappings;
    case u'v':
      return kListParentPairs;
    case u'y':
      return kListParents;
    default:
      return 0;
  }
}

// A calculation's expression; a function's heading, " = " and expression.
MfsNode* DefinitionArgument(GObj* object) {
  const DefinitionTextOps& ops = DefinitionTexts();
  MfsNode* body = ops.DefinitionBody(object);
  // Null here, or from Row when the heading is missing, makes the caller fall back to the plain
  // text of the directive. Row frees the body in that case.
  if (!body || !GenusIsA(object->genus, Genus::kFunction)) return body;
  return Row({ops.DefinitionHeading(object), TextNode(u" = "), body});
}

// --- balloon templates ---

MfsNode* ParseBalloonTemplate(int item, BalloonTemplateContext* balloon) {
  const std::u16string markup = GroupString(kInformationGroup, item);
  balloon->options = kMfsParseWide;
  balloon->options.parameter = BalloonParameter;
  // Remembers where the list stood, so a failure removes the records made by this template and
  // keeps older ones.
  BalloonLink* head = *balloon->links;
  MfsNode* tree = nullptr;
  // Results below kMfsParseNoMemory, warnings among them, still give a usable tree.
  if (ParseMfs(&balloon->options, &tree, markup.data(), static_cast<int32_t>(markup.size())) >= kMfsParseNoMemory) {
    // The links made before the template failed lead nowhere now.
    if (*balloon->links) DropLinksSince(balloon->links, head);
    return nullptr;
  }
  return tree;
}

int32_t ChildCount(const GObj* object) {
  uint32_t count = 0;
  ListElements(object->children, &count);
  return static_cast<int32_t>(count);
}

}  // namespace

// Parameter callback of the balloon templates. The options pointer is the one inside the
// BalloonTemplateContext that ParseBalloonTemplate passed on, hence the cast. An unknown code is a
// syntax error and a null subtree counts as memory failure.
ResultCode BalloonParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                            MfsParseOptions* options) {
  auto* balloon = reinterpret_cast<BalloonTemplateContext*>(options);
  *node = nullptr;
  char16_t widened[2] = {};
  WidenParameterCode(code, std::min(length, 1), options, widened, 2);
  const char16_t first = widened[0];
  GObj* object = balloon->object;
  MfsNode* made = nullptr;
  switch (first) {
    case u'A': {
      const std::u16string it = GroupString(kInformationGroup, kItItem);
      // An empty string item falls back to the object's name, so the sentence does not lose its
      // subject.
      if (balloon->useIt && !it.empty()) {
        made = TextNode(it);
      } else {
        SentenceContext context{object, balloon->boldOwnName, (balloon->flags & kBalloonLinkOwnName) ? 1 : 0,
                                (balloon->flags & kBalloonMarkHidden) ? 1 : 0, balloon->links};
        made = NameArgument(balloon->links, &context, object, 0);
      }
      break;
    }
    case u'B': {
      // Form 0 puts the genus before the label and -1 shows the label alone: three children are
      // named with their genus, four by label only.
      ListItemContext item{balloon->links, balloon->childCount < kChildrenByLabelOnly ? 0 : -1};
      made = BuildObjectList(object, kListChildren, LinkedListItem, &item);
      break;
    }
    case u'C': {
      const std::string count = std::to_string(balloon->childCount);
      made = TextNode(std::u16string(count.begin(), count.end()));
      break;
    }
    case u'0':
      made = BuildObjectDescription(object, balloon->links, (balloon->flags & kBalloonLinkOwnName) ? 1 : 0,
                                    (balloon->flags & kBalloonMarkHidden) ? 1 : 0);
      break;
    case u'1':
      // This starts a second template on the same link list. Its context has no flags, so the own
      // name there is bold but neither linked nor given a Hidden mark.
      made = BuildChildrenSentence(object, balloon->links, 1, (balloon->flags & kBalloonSayIt) ? 1 : 0);
      break;
    default:
      return kMfsParseSyntaxError;
  }
  if (!made) return kMfsParseNoMemory;
  if (parent) AppendMfsChild(parent, made);
  *node = made;
  return kMfsParseOk;
}

// Names an object without giving it a label. One with its own label, or with a label that can be
// derived from its parents, gets its normal name; otherwise the numbered placeholder is shown,
// after the genus unless form is -1.
MfsNode* NameForSentence(GObj* object, int form, bool compact) {
  if (!object) return nullptr;
  bool named = LabelOf(object)->level > kLabelNumbered;
  if (!named) {
    // A label that follows from parents that all have labels of their own is shown as it reads.
    uint32_t count = 0;
    const uint32_t* parents = ListElements(object->parents, &count);
    bool labelled = parents && count > 0;
    // One parent without its own label is enough to rule out a derived label, and so is having no
    // parents at all, since labelled then starts out false.
    for (uint32_t i = 0; labelled && i < count; ++i) {
      const GObj* parent = GObjOfHandle(parents[i]);
      labelled = parent && LabelOf(parent)->level > kLabelNumbered;
    }
    char16_t derived[kMaxLabelLength + 1] = {};
    int error = 0;
    // The label is derived into a scratch buffer just to learn whether that works;
    // BuildObjectNameMfs then builds the text that is shown.
    named = labelled && LabelFromParents(object, derived, &error, 0);
  }
  if (named) return BuildObjectNameMfs(object, nullptr, form, compact);
  // The placeholder label ("#3"): the object is not given a label of its own for being described.
  int length = 0;
  const char16_t* label = GetLabelText(object, kLabelNumbered, &length);
  MfsNode* text = NewTextNode(nullptr, label, length);
  if (form == -1 || !text) return text;
  char16_t genus[kGenusNameMaxLength + 1] = {};
  const int genusLength = GenusName(genus, static_cast<int>(ToU32(EffectiveGenus(object))), 0, form);
  return Row({TextNode(std::u16string(genus, static_cast<size_t>(genusLength)) + u" "), text});
}

// Splits the sentence into literal text and directives and joins the pieces in a row. "^A is the
// midpoint of ^B." gives the argument A, the text " is the midpoint of ", the argument B and the
// text ".". It returns 0 when a piece cannot be made; the row is then freed, but link records
// already added stay in the list for the caller to drop.
int SentenceToMfs(std::u16string_view sentence, const SentenceContext* context, BalloonLink** links, MfsNode** out) {
  *out = nullptr;
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return 0;
  const char16_t separator = VariantSeparator();
  size_t i = 0;
  while (i < sentence.size()) {
    const size_t caret = sentence.find(u'^', i);
    // A caret in last place has no letter after it, so it is kept as literal text up to the end of
    // the sentence.
    const size_t end = caret == std::u16string_view::npos || caret + 1 >= sentence.size() ? sentence.size() : caret;
    if (end > i && !NewTextNode(row, sentence.data() + i, static_cast<int32_t>(end - i))) {
      FreeMfsNode(row);
      return 0;
    }
    if (end == sentence.size()) break;
    const char16_t letter = sentence[end + 1];
    int variant = 0;
    i = end + 2;
    // The separator is consumed only when a letter a to z follows, giving variants 0 to 25, so c
    // means 2. Otherwise it stays in the sentence as ordinary text.
    if (i + 1 < sentence.size() && sentence[i] == separator && sentence[i + 1] >= u'a' && sentence[i + 1] <= u'z') {
      variant = sentence[i + 1] - u'a';
      i += 2;
    }
    MfsNode* argument = BalloonArgument(links, letter, variant, context);
    if (!argument) {
      FreeMfsNode(row);
      return 0;
    }
    AppendMfsChild(row, argument);
  }
  *out = row;
  return 1;
}

// Builds the subtree of one directive. Names, lists and definitions get structure and, where they
// name objects, links; other letters show their plain expansion.
MfsNode* BalloonArgument(BalloonLink** links, char16_t letter, int variant, const SentenceContext* context) {
  GObj* object = context->object;
  const std::u16string plain = DescriptionDirectiveText(letter, variant, object, kInformationTextLimit);
  // The plain expansion decides first whether there is anything to show. Empty text must become a
  // placeholder and not null, because SentenceToMfs takes null as failure and gives up the whole
  // sentence.
  if (plain.empty()) return NewMfsNode(kMfsPlaceholder, nullptr, 0);
  if (letter == u'#') {
    int oneMissing = 0;
    GObj* missing = nullptr;
    std::u16string clause;
    // With exactly one missing parent, the clause is expanded with that parent as the described
    // object, so ^A in it names the parent. In other cases the plain clause is used.
    if (!SketchIsBusy() && UndefinedClause(object, &clause, &oneMissing, &missing) && oneMissing && missing) {
      // The missing parent is named by a link of its own.
      SentenceContext parentContext{missing, 0, 0, 0, links};
      MfsNode* tree = nullptr;
      return SentenceToMfs(clause, &parentContext, links, &tree) ? tree : nullptr;
    }
    return TextNode(plain);
  }
  GObj* named = nullptr;
  if (NameDirective(letter, object, &named))
    return NameArgument(links, context, named, letter >= u'A' && letter <= u'Z' ? variant : -1);
  if (const int kind = ListKindOf(letter)) {
    ListItemContext item{links, -1};
    return BuildObjectList(object, kind, LinkedListItem, &item);
  }
  switch (letter) {
    case u'Z':
      if (MfsNode* definition = DefinitionArgument(object)) return definition;
      return TextNode(plain);
    case u'r':
      return NewSymbolNode(nullptr, kArrowSymbol);
    case u'*':
      return Linked(links, Bold(TextNode(plain)), kLinkDescribed, object);
    default:
      return TextNode(plain);
  }
}

MfsNode* BuildObjectDescription(GObj* object, BalloonLink** links, int linkOwnName, int markHidden) {
  if (!object || !links) return nullptr;
  const std::u16string sentence = GroupString(kSentenceGroup, DescriptionStringIndex(object, 0));
  SentenceContext context{object, 1, linkOwnName, markHidden, links};
  MfsNode* tree = nullptr;
  // On failure the whole list is emptied, including records that were in it before the call, so a
  // caller must not keep pointers to them.
  if (!SentenceToMfs(sentence, &context, links, &tree)) {
    FreeBalloonLinks(links);
    return nullptr;
  }
  return tree;
}

MfsNode* BuildChildrenSentence(GObj* object, BalloonLink** links, int ownNameBold, int useIt) {
  if (!object || !links) return nullptr;
  BalloonTemplateContext balloon{};
  balloon.object = object;
  balloon.links = links;
  balloon.childCount = ChildCount(object);
  balloon.boldOwnName = ownNameBold;
  balloon.useIt = useIt;
  // None, one and several children have separate templates, since the wording differs.
  const int item = balloon.childCount == 0 ? kNoChildrenItem : balloon.childCount == 1 ? kOneChildItem : kChildrenItem;
  return ParseBalloonTemplate(item, &balloon);
}

MfsNode* BuildBalloonLine(GObj* object, BalloonLink** links, uint32_t flags) {
  if (!object || !links) return nullptr;
  BalloonTemplateContext balloon{};
  balloon.object = object;
  balloon.links = links;
  balloon.childCount = ChildCount(object);
  balloon.boldOwnName = 1;
  balloon.flags = flags;
  return ParseBalloonTemplate(kBalloonLineItem, &balloon);
}

// Wraps the tree as style node inside choice node and records it at the head of the list. The
// choice node carries a handle to the record, which is how LinkOfNode gets from a node back to its
// link. Returns 0 on failure, with the tree freed and the list unchanged.
int AddLink(BalloonLink** links, MfsNode* tree, int findLiveNode, int32_t kind, GObj* object) {
  auto* link = static_cast<BalloonLink*>(EngineAlloc(sizeof(BalloonLink), AllocZeroFill));
  MfsNode* style = link ? NewStyleNode(nullptr, nullptr) : nullptr;
  const ObjectHandle handle = style ? NewObjectHandle(link) : kNoHandle;
  MfsNode* choice = handle ? NewChoiceNode(nullptr, static_cast<int32_t>(handle)) : nullptr;
  // Each allocation above is tried only if the one before it succeeded, so this single test covers
  // all four.
  if (!choice) {
    FreeMfsNode(style);
    ReleaseObjectHandle(handle);
    std::free(link);
    FreeMfsNode(tree);
    return 0;
  }
  AppendMfsChild(style, tree);
  if (!AddChoiceAlternative(choice, style)) {
    // The tree already hangs under the style node here, so it goes with it and needs no call of
    // its own.
    FreeMfsNode(style);
    FreeMfsNode(choice);
    ReleaseObjectHandle(handle);
    std::free(link);
    return 0;
  }
  // Selection and linkNode must be set before StyleLinkNode runs, because it reaches the style
  // node through the chosen alternative.
  SetChoiceSelection(choice, 1);
  link->linkNode = choice;
  link->liveNode = findLiveNode ? FirstLiveNode(tree) : nullptr;
  std::copy_n(kLinkNormalColour, 3, link->colour);
  link->kind = kind;
  link->object = object;
  link->handle = handle;
  link->next = *links;
  *links = link;
  StyleLinkNode(kHoverNone, link, nullptr);
  return 1;
}

// Gives a link the look of a hover state: underline 2 while the pointer is involved with it, 1 at
// rest. Null colours keep those stored in the record. The changed nodes are marked dirty.
void StyleLinkNode(int32_t state, BalloonLink* link, const int32_t* colours) {
  if (!link) return;
  if (colours) std::copy_n(colours, 3, link->colour);
  if (link->liveNode) {
    // The check box looks hot while pointed at and pushed while pressed; held off it, it looks normal.
    CheckBoxData* box = CheckBoxOf(link->liveNode);
    const auto press = static_cast<uint16_t>(state == kHoverPressedOff ? 0 : state);
    // An unchanged press state is skipped, so the check box is not marked dirty for nothing.
    if (box && box->press != press) {
      box->press = press;
      MarkMfsDirty(link->liveNode);
    }
  }
  MfsNode* style = link->linkNode ? GetChosenAlternative(link->linkNode) : nullptr;
  if (!style || style->type != kMfsStyle) return;
  TextStyle words = *StyleNodeWords(style);
  TextStyle look{};
  look.word[kStyleUnderline] = static_cast<int16_t>(state != kHoverNone ? 2 : 1);
  look.word[kStyleRed] = static_cast<int16_t>(link->colour[0]);
  look.word[kStyleGreen] = static_cast<int16_t>(link->colour[1]);
  look.word[kStyleBlue] = static_cast<int16_t>(link->colour[2]);
  MergeTextStyle(&words, &words, &look);
  SetStyleNodeWords(style, &words);
  MarkMfsDirty(style);
  MarkMfsDirty(link->linkNode);
}

// Ties the records to the nodes of the given tree again. All node pointers are cleared, the tree
// is walked for choice nodes whose handle leads to a record of this list, and records left without
// a node are freed. With a null tree that is all of them.
void RefreshLinkTargets(MfsNode* tree, BalloonLink** links) {
  if (!links) return;
  for (BalloonLink* link = *links; link; link = link->next) link->linkNode = nullptr;
  for (MfsNode* node = tree; node;) {
    if (node->type == kMfsChoice) {
      if (BalloonLink* link = LinkOfNode(node, *links)) link->linkNode = node;
    }
    if (node->firstChild) {
      node = node->firstChild;
      continue;
    }
    while (node && node != tree && !node->nextSibling) node = node->parent;
    node = node && node != tree ? node->nextSibling : nullptr;
  }
  // Walking by the address of the next pointer lets a record be unhooked without a special case
  // for the head.
  for (BalloonLink** at = links; *at;) {
    BalloonLink* link = *at;
    if (!link->linkNode) {
      *at = link->next;
      FreeLink(link);
      continue;
    }
    // The old live node may belong to another tree, so it is searched again inside the link's own
    // content.
    if (link->liveNode) link->liveNode = FirstLiveNode(GetChosenAlternative(link->linkNode));
    at = &link->next;
  }
}

BalloonLink* LinkOfNode(const MfsNode* node, BalloonLink* links) {
  if (!node || node->type != kMfsChoice) return nullptr;
  // The handle's target is compared with the records in the list and not used directly, so a
  // choice node that is no link of this list gives null.
  const void* record = HandleTarget(static_cast<ObjectHandle>(node->value));
  for (BalloonLink* link = links; link; link = link->next)
    if (link == record) return link;
  return nullptr;
}

// Follows the point down through nested boxes, entering the first child that holds it and not
// trying that child's siblings later. Only the node where the descent ends is checked for a link.
BalloonLink* FindLinkAtPoint(MfsNode* tree, Point16 point, Point16 origin, BalloonLink* links) {
  MfsNode* node = tree;
  int x = origin.x, y = origin.y;
  for (bool descended = true; node && descended;) {
    descended = false;
    for (MfsNode* child = node->firstChild; child; child = child->nextSibling) {
      const int cx = x + child->x, cy = y + child->y;
      // Child positions are relative to the parent and y is the baseline: at baseline 20 with
      // ascent 10 and descent 3, the box covers 10 to 23, edges included.
      if (point.x >= cx && point.x <= cx + child->width && point.y >= cy - child->ascent &&
          point.y <= cy + child->descent) {
        node = child;
        x = cx;
        y = cy;
        descended = true;
        break;
      }
    }
  }
  return node && node != tree ? LinkOfNode(node, links) : nullptr;
}

// Moves the hover state on for the link now under the pointer and the button. Pressing on a link
// and dragging off it gives kHoverPressedOff; releasing there lets go of the link without a click,
// while releasing over the link reports one. Returns 0 when nothing changed.
int UpdateHoverLink(BalloonLink* link, HoverLinkState* state, int pressed, int* outClicked) {
  if (outClicked) *outClicked = 0;
  BalloonLink* current = link;
  int32_t next = link ? kHoverOver : kHoverNone;
  if (pressed) {
    // The link the button went down on stays current until the button comes up.
    if (state->link && state->state != kHoverNone) current = state->link;
    // The pointer counts as pressed only over the link that is being held; over another link, or
    // none, the held link shows as pressed off.
    next = !current ? kHoverNone : link == current ? kHoverPressed : kHoverPressedOff;
  }
  if (current == state->link) {
    if (next == state->state) return 0;
    // The next state can be kHoverOver only with the button up, so this is the moment of release
    // over the same link.
    if (outClicked && current && next == kHoverOver &&
        (state->state == kHoverPressed || state->state == kHoverPressedOff))
      *outClicked = 1;
  } else {
    // The link left behind gets its normal look back and the hot object is cleared before the new
    // link sets its own. While the sketch is busy the hot object is not touched.
    if (state->link) StyleLinkNode(kHoverNone, state->link, kLinkNormalColour);
    if (!SketchIsBusy()) HotObjects().SetHotObject(nullptr);
  }
  state->link = current;
  state->state = next;
  if (current) {
    if (!SketchIsBusy()) HotObjects().SetHotObject(current->object);
    StyleLinkNode(next, current, next == kHoverPressed ? kLinkPressedColour : kLinkNormalColour);
  }
  Host().SetViewCursor(current ? kLinkCursor : kArrowCursor);
  return 1;
}

// Restores the look of the current link and forgets it. The state points at a link record, so call
// this before that record is freed.
void ResetHoverLink(HoverLinkState* state) {
  if (!state) return;
  if (state->link) {
    StyleLinkNode(kHoverNone, state->link, kLinkNormalColour);
    if (!SketchIsBusy()) HotObjects().SetHotObject(nullptr);
  }
  state->link = nullptr;
  state->state = kHoverNone;
}

// Frees the records and their handles and leaves the list null; the tree stays the caller's to
// free.
void FreeBalloonLinks(BalloonLink** links) {
  if (links) DropLinksSince(links, nullptr);
}
