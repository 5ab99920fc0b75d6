/*
 * Builds formatted-text trees from strings and wraps them in style nodes. The wrapping functions
 * take a root and return the root to use from then on, which is the same tree when no wrapper was
 * made. ParseStyledMfs combines parsing with the global style, which GlobalTextStyleScope replaces
 * for a while. ResolveMfsTree makes its plain copy by writing a tree as markup and parsing that
 * again.
 */
#include "text/styles/styled_text.h"

#include <string>
#include <vector>

#include "foundation/string_groups.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"

namespace {

constexpr int16_t kDefaultFormatFont = 1;
constexpr int kMenuTextFormat = 2;

TextStyle InitialGlobalStyle() {
  TextStyle style{};
  style.word[kStyleFont] = kDefaultFormatFont;
  return style;
}

// The program-wide style of formatted menu texts (user-interface thread only).
TextStyle& GlobalStyle() {
  static TextStyle style = InitialGlobalStyle();
  return style;
}

bool AnyWordSet(const TextStyle& style) {
  for (int16_t word : style.word)
    if (word) return true;
  return false;
}

// Clears the font and size words of every style node of a tree.
void StripFontAndSize(MfsNode* tree) {
  // An explicit stack replaces recursion, so deep nesting does not use up the call stack; the
  // visiting order does not matter.
  std::vector<MfsNode*> pending{tree};
  while (!pending.empty()) {
    MfsNode* node = pending.back();
    pending.pop_back();
    if (node->type == kMfsStyle) {
      // A zero word means unset, so the node no longer imposes a font or size of its own.
      SetStyleWord(node, kStyleFont, 0);
      SetStyleWord(node, kStyleSize, 0);
    }
    for (MfsNode* child = node->firstChild; child; child = child->nextSibling) pending.push_back(child);
  }
}

}  // namespace

MfsNode* ParseGroupMfs(int item, int group) {
  std::u16string text = GroupString(group, item);
  if (text.empty()) return nullptr;
  MfsParseOptions options = kMfsParseWide;
  MfsNode* tree = nullptr;
  if (ParseMfs(&options, &tree, text.data(), static_cast<int32_t>(text.size())) >= kMfsParseNoMemory) return nullptr;
  return tree;
}

MfsNode* NewTextFromGroup(int item, int group) {
  std::u16string text = GroupString(group, item);
  return NewTextNode(nullptr, text.data(), static_cast<int32_t>(text.size()));
}

MfsNode* WrapInItalic(MfsNode* tree) {
  if (!tree || !PreferencesInForce().italicLabels) return tree;
  TextStyle words{};
  words.word[kStyleSlant] = 2;
  MfsNode* style = NewStyleNode(nullptr, &words);
  if (!style) return tree;
  AppendMfsChild(style, tree);
  return style;
}

const TextStyle& GlobalTextStyle() { return GlobalStyle(); }

// The old style is copied before the new one is stored. Nested scopes must therefore end in
// reverse order, as local objects do.
GlobalTextStyleScope::GlobalTextStyleScope(const TextStyle& style) : previous_(GlobalStyle()) { GlobalStyle() = style; }
GlobalTextStyleScope::~GlobalTextStyleScope() { GlobalStyle() = previous_; }

MfsNode* WrapInGlobalTextStyle(MfsNode* tree) {
  // Works on a copy, so putting in the preference font below leaves the global style with its font
  // word 1, and a later call reads the preference anew.
  TextStyle words = GlobalStyle();
  if (!tree || !AnyWordSet(words)) return tree;
  if (words.word[kStyleFont] == kDefaultFormatFont)
    words.word[kStyleFont] = static_cast<int16_t>(PreferencesInForce().textStyles[kMenuTextFormat][kStyleFont]);
  MfsNode* style = NewStyleNode(nullptr, &words);
  if (!style) return tree;
  AppendMfsChild(style, tree);
  return style;
}

ResultCode ParseStyledMfs(MfsNode** out, MfsNode* parent, MfsParseOptions* options, const char16_t* text,
                          int32_t length) {
  MfsNode* tree = nullptr;
  ResultCode result = ParseMfs(options, &tree, text, length);
  // Results below kMfsParseNoMemory count as usable, but a missing tree is a failure whatever the
  // result says. It is then reported as kMfsParseNoMemory, so callers need to test just the
  // result.
  if (result >= kMfsParseNoMemory || !tree) {
    FreeMfsNode(tree);
    if (out) *out = nullptr;
    return result >= kMfsParseNoMemory ? result : kMfsParseNoMemory;
  }
  tree = WrapInGlobalTextStyle(tree);
  if (parent) AppendMfsChild(parent, tree);
  // With a parent given, *out points to a node inside the parent's tree, not to a separate tree
  // for the caller to free.
  if (out) *out = tree;
  return result;
}

MfsNode* ResolveMfsTree(const MfsNode* tree, bool flattenParagraphs, bool stripFontAndSize) {
  if (!tree) return nullptr;
  MfsNode* stripped = nullptr;
  if (stripFontAndSize) {
    // The caller's tree is const, so the words are cleared in a copy.
    stripped = CopyMfsTree(tree);
    if (!stripped) return nullptr;
    StripFontAndSize(stripped);
    tree = stripped;
  }
  MfsWriteOptions write{};
  write.flags = static_cast<uint16_t>(kMfsWriteChosenOnly | (flattenParagraphs ? kMfsWriteParagraphsAsRows : 0));
  write.encoding = kEncodingUtf16;
  // The call without a buffer gives the length, and the second call fills a buffer of that size;
  // both need the same tree and options.
  int32_t count = WriteMfs(tree, nullptr, &write);
  std::u16string markup(static_cast<size_t>(count > 0 ? count : 0), u'\0');
  if (count > 0) WriteMfs(tree, markup.data(), &write);
  // The copy can go only now, because tree points to it during both writes.
  FreeMfsNode(stripped);
  MfsParseOptions parse = kMfsParseWide;
  MfsNode* resolved = nullptr;
  // A tree that writes no markup gives null, just as a failed parse does.
  if (count <= 0 || ParseMfs(&parse, &resolved, markup.data(), count) >= kMfsParseNoMemory) {
    FreeMfsNode(resolved);
    return nullptr;
  }
  return resolved;
}
