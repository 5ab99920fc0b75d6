// Label texts as formatted text, and the cached label tree of each object.
#include "text/labels/label_text.h"
#include "model/bounds_index.h"

#include <cstring>
#include <string>

#include "foundation/string_groups.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"

namespace {

constexpr int kMiscGroup = 3;
constexpr int kUprightSetItem = 67;
constexpr int kEscapeGroup = 23;
// Escape names sit at even items with their replacements at the next odd one, so this bound allows
// 64 pairs; the first empty name ends the table earlier.
constexpr int kMaxEscapeItems = 128;

bool IsDigitLike(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= 0x0391 && c <= 0x03AB); }

// The escape name starting at text (count characters available), as the index of its name item, or -1.
int MatchEscape(const char16_t* text, int32_t count, std::u16string* replacement) {
  for (int item = 0; item + 1 < kMaxEscapeItems; item += 2) {
    std::u16string name = GroupString(kEscapeGroup, item);
    if (name.empty()) return -1;
    if (static_cast<int32_t>(name.size()) <= count && std::equal(name.begin(), name.end(), text)) {
      if (replacement) *replacement = GroupString(kEscapeGroup, item + 1);
      return item;
    }
  }
  return -1;
}

bool IsFormatted(const std::u16string& replacement) {
  return replacement.size() >= 2 && replacement.front() == u'<' && replacement.back() == u'>';
}

// What the slant of the next character depends on. From kStart a letter leads to kItalic and a
// digit or Greek capital to kUpright, and both hold until a character of the upright set. With
// neither character in that set, the 2 of "x2" is italic and the x of "2x" is upright. After a set
// character, kUprightSet keeps digits upright until a letter starts italics again.
enum class RunState { kStart, kUprightSet, kItalic, kUpright };

// The tree of runs BuildLabelBase grows.
struct RunBuilder {
  MfsNode* root = nullptr;
  bool failed = false;

  MfsNode* RowRoot() {
    if (root && root->type == kMfsRow) return root;
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    if (!row) return nullptr;
    if (root) AppendMfsChild(row, root);
    root = row;
    return row;
  }

  // Takes over the piece: it ends up in the tree or, when a node cannot be made, is freed here
  // with failed set. A null piece counts as such a failure, so callers pass a constructor's result
  // unchecked.
  void Append(MfsNode* piece, bool italic) {
    if (!piece) {
      failed = true;
      return;
    }
    if (!italic) {
      if (!root) {
        root = piece;
        return;
      }
      if (MfsNode* row = RowRoot()) {
        AppendMfsChild(row, piece);
      } else {
        FreeMfsNode(piece);
        failed = true;
      }
      return;
    }
    if (root && root->type == kMfsRow) {
      MfsNode* last = root->firstChild;
      while (last && last->nextSibling) last = last->nextSibling;
      if (last && last->type == kMfsStyle && StyleNodeWords(last)->word[kStyleSlant] == 2) {
        AppendMfsChild(last, piece);
        return;
      }
    }
    TextStyle words{};
    words.word[kStyleSlant] = 2;
    MfsNode* style = NewStyleNode(nullptr, &words);
    if (!style) {
      FreeMfsNode(piece);
      failed = true;
      return;
    }
    AppendMfsChild(style, piece);
    if (!root) {
      root = style;
      return;
    }
    if (MfsNode* row = RowRoot()) {
      AppendMfsChild(row, style);
    } else {
      FreeMfsNode(style);
      failed = true;
    }
  }
};

struct LabelParse {
  MfsParseOptions options;  // first: the parser hands the callback these options
  const char16_t* text;
  LabelSubscript sub;
  int32_t count;
  char16_t* shortcutOut;
  bool italic;
};

// Fills one parameter of the template BuildLabelMfs chose: for "c[1]d" parameter 1 is "c", 2 is
// "1" and 3 is "d". Parts 2 and 3 go back through BuildLabelMfs, which handles nested brackets and
// further subscripts.
ResultCode LabelParamCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                              MfsParseOptions* options) {
  auto* parse = reinterpret_cast<LabelParse*>(options);
  const auto* bytes = static_cast<const char*>(code);
  *node = nullptr;
  if (length != 1) return kMfsParseSyntaxError;
  const char16_t* text = parse->text;
  MfsNode* made = nullptr;
  switch (bytes[0]) {
    case '1': {
      int32_t count = parse->sub.open >= 0 ? parse->sub.open : parse->count;
      made = BuildLabelBase(count, text, parse->shortcutOut, parse->italic);
      // BuildLabelBase knows no parent, so its result is attached here; BuildLabelMfs attaches
      // parts 2 and 3 itself, and a second append would link them twice.
      if (made && parent) AppendMfsChild(parent, made);
      break;
    }
    case '2':
      made = BuildLabelMfs(text + parse->sub.open + 1, text + parse->sub.close - 1, parent, parse->shortcutOut,
                           parse->italic);
      break;
    case '3':
      made = BuildLabelMfs(text + parse->sub.close + 1, text + parse->count - 1, parent, parse->shortcutOut,
                           parse->italic);
      break;
    default:
      return kMfsParseSyntaxError;
  }
  if (!made) return kMfsParseNoMemory;
  *node = made;
  return kMfsParseOk;
}

}  // namespace

// Tries the "[" characters from the left and counts depth up to the matching "]". One that does
// not close is passed over: in "a[b[1]" the bracket at 1 stays open, so the result is open 3,
// close 5. On false, out is left untouched.
bool FindLabelSubscript(const char16_t* start, const char16_t* last, LabelSubscript* out) {
  int32_t count = static_cast<int32_t>(last - start + 1);
  if (count < 4) return false;
  for (int32_t open = 0; open < count; ++open) {
    if (start[open] != u'[') continue;
    int depth = 0;
    for (int32_t i = open; i < count; ++i) {
      if (start[i] == u'[') ++depth;
      if (start[i] == u']' && --depth == 0) {
        if (i == open + 1) break;  // empty brackets: look further
        out->open = open;
        out->close = i;
        return true;
      }
    }
  }
  return false;
}

// Picks a template by where the subscript stands and lets the parser call LabelParamCallback for
// its parameters. The parts share one shortcutOut slot, so once a part has filled it, an "&" in a
// part built later is read as text.
MfsNode* BuildLabelMfs(const char16_t* start, const char16_t* last, MfsNode* parent, char16_t* shortcutOut,
                       bool italic) {
  LabelParse parse{};
  parse.options = kMfsParse8Bit;
  parse.options.parameter = LabelParamCallback;
  parse.text = start;
  parse.count = last >= start ? static_cast<int32_t>(last - start + 1) : 0;
  parse.shortcutOut = shortcutOut;
  parse.italic = italic;
  parse.sub = {-1, -1};
  const char* markup = "<%1>";
  if (parse.count > 0 && FindLabelSubscript(start, last, &parse.sub)) {
    // "a[1]b" has close 3 and count 5, so text follows and three parts are needed; "a[1]" has
    // count 4, which leaves a base and a subscript.
    if (parse.sub.close < parse.count - 1) {
      markup = "<H<-<%1><%2>><%3>>";
    } else if (parse.sub.open > 0) {
      markup = "<-<%1><%2>>";
    } else {
      // The whole text is one bracketed part, as in "[12]", with nothing to hang it under.
      // Resetting sub makes part 1 take the full text; with open left at 0 the base would be empty
      // and turn into a placeholder.
      parse.sub = {-1, -1};
    }
  }
  MfsNode* tree = nullptr;
  ResultCode result = ParseMfs(&parse.options, &tree, markup, static_cast<int32_t>(std::strlen(markup)));
  if (result >= kMfsParseNoMemory || !tree) return nullptr;
  tree = NormalizeMfsTree(tree, nullptr);
  if (tree && parent) AppendMfsChild(parent, tree);
  return tree;
}

// Cuts the text into runs of equal slant, with escapes and the mnemonic as pieces of their own,
// and lets RunBuilder join them. If a piece fails, what was joined is freed and the result is
// null, not a partial label.
MfsNode* BuildLabelBase(int32_t count, const char16_t* text, char16_t* shortcutOut, bool italic) {
  if (count <= 0) return NewPlaceholderText(nullptr);
  std::u16string upright = GroupString(kMiscGroup, kUprightSetItem);
  RunState state = italic ? RunState::kStart : RunState::kUpright;
  RunBuilder builder;
  std::u16string run;
  bool runItalic = false;
  // Flushes the gathered characters with the slant in runItalic, so a change of slant must call it
  // first or the old characters take the new slant.
  auto endRun = [&]() {
    if (run.empty()) return;
    builder.Append(NewTextNode(nullptr, run.data(), static_cast<int32_t>(run.size())), runItalic);
    run.clear();
  };
  auto startsItalic = [&](char16_t c) {
    return state == RunState::kItalic || (state == RunState::kStart && !IsDigitLike(c));
  };
  // Without a slot, or with one already filled, an "&" goes through as ordinary text, doubled or
  // not.
  bool mnemonicOpen = shortcutOut && *shortcutOut == 0;
  int32_t i = 0;
  while (i < count && !builder.failed) {
    char16_t c = text[i];
    if (c == u'&' && mnemonicOpen && i + 1 < count) {
      endRun();
      char16_t next = text[i + 1];
      if (next == u'&') {
        run.push_back(u'&');
        runItalic = state == RunState::kItalic;
        i += 2;
        continue;
      }
      if (next == u' ' || next == u'!' || next == u'+' || next == u'-' || next == 0) {
        run.push_back(u'&');
        runItalic = state == RunState::kItalic;
        i += 1;
        continue;
      }
      *shortcutOut = next;
      mnemonicOpen = false;
      TextStyle words{};
      words.word[kStyleUnderline] = 2;
      MfsNode* style = NewStyleNode(nullptr, &words);
      MfsNode* letter = style ? NewTextNode(style, &next, 1) : nullptr;
      if (!letter) {
        FreeMfsNode(style);
        builder.failed = true;
        break;
      }
      // The letter's slant follows the current state without changing it: after a mnemonic at the
      // very start, the next character still decides as if it came first.
      builder.Append(style, startsItalic(next));
      i += 2;
      continue;
    }
    if (c == u'{') {
      std::u16string replacement;
      int item = MatchEscape(text + i, count - i, &replacement);
      if (item >= 0) {
        endRun();
        // A formatted or empty replacement counts as a letter, one starting with a digit or Greek
        // capital as a digit. The state is settled before Append, so the escape itself already
        // takes the new slant.
        bool digitText = !IsFormatted(replacement) && !replacement.empty() && IsDigitLike(replacement[0]);
        if (state == RunState::kStart || state == RunState::kUprightSet) {
          state = digitText ? RunState::kUpright : RunState::kItalic;
        }
        builder.Append(LabelEscapeNode(item + 1), state == RunState::kItalic);
        i += static_cast<int32_t>(GroupString(kEscapeGroup, item).size());
        continue;
      }
    }
    // A character of this set closes an italic run but joins an upright one. With italics on, it
    // also ends the hold of earlier characters, so a letter after it starts an italic run.
    if (upright.find(c) != std::u16string::npos) {
      if (runItalic) endRun();
      runItalic = false;
      run.push_back(c);
      state = italic ? RunState::kUprightSet : RunState::kUpright;
      ++i;
      continue;
    }
    switch (state) {
      case RunState::kStart:
        state = IsDigitLike(c) ? RunState::kUpright : RunState::kItalic;
        runItalic = state == RunState::kItalic;
        break;
      case RunState::kUprightSet:
        if (!IsDigitLike(c)) {
          endRun();
          state = RunState::kItalic;
          runItalic = true;
        }
        break;
      case RunState::kItalic:
      case RunState::kUpright:
        // An escape or mnemonic leaves the run empty and runItalic as some earlier text set it, so
        // the slant is taken from the state again.
        if (run.empty()) runItalic = state == RunState::kItalic;
        break;
    }
    run.push_back(c);
    ++i;
  }
  if (!builder.failed) endRun();
  if (builder.failed) {
    FreeMfsNode(builder.root);
    return nullptr;
  }
  return builder.root ? NormalizeMfsTree(builder.root, nullptr) : NewPlaceholderText(nullptr);
}

MfsNode* LabelEscapeNode(int32_t index) {
  std::u16string replacement = GroupString(kEscapeGroup, index);
  if (IsFormatted(replacement)) {
    MfsNode* tree = nullptr;
    MfsParseOptions options = kMfsParseWide;
    if (ParseMfs(&options, &tree, replacement.data(), static_cast<int32_t>(replacement.size())) >= kMfsParseNoMemory) {
      return nullptr;
    }
    return tree;
  }
  return NewTextNode(nullptr, replacement.data(), static_cast<int32_t>(replacement.size()));
}

// Makes one replacement per pass, then measures and scans again because length and positions have
// moved. A replacement that would not fit the capacity with the terminator is skipped, as a
// formatted one is, and that name stays as typed.
int ExpandLabelEscapes(char16_t* text, int32_t capacity) {
  if (!text || capacity <= 0) return 0;
  int replaced = 0;
  int32_t from = 0;
  for (;;) {
    int32_t length = 0;
    while (length < capacity && text[length]) ++length;
    if (length >= capacity) return replaced;  // not terminated: left as it is
    bool changed = false;
    for (int32_t i = from; i < length && !changed; ++i) {
      if (text[i] != u'{') continue;
      for (int item = 0; item + 1 < kMaxEscapeItems; item += 2) {
        std::u16string name = GroupString(kEscapeGroup, item);
        if (name.empty()) break;
        auto nameLength = static_cast<int32_t>(name.size());
        if (nameLength > length - i || !std::equal(name.begin(), name.end(), text + i)) continue;
        std::u16string replacement = GroupString(kEscapeGroup, item + 1);
        auto replacementLength = static_cast<int32_t>(replacement.size());
        if (IsFormatted(replacement) || length - nameLength + replacementLength + 1 > capacity) continue;
        // Moves the rest of the text with its terminator, over ranges that may overlap. For
        // "a{alpha}b" and a one-character replacement, length is 9, i is 1 and the name has 7
        // units, so 9 - 1 - 7 + 1 = 2 units move from index 8 to index 2.
        std::memmove(text + i + replacementLength, text + i + nameLength,
                     sizeof(char16_t) * static_cast<size_t>(length - i - nameLength + 1));
        std::copy(replacement.begin(), replacement.end(), text + i);
        changed = true;
        replaced = 1;
        break;
      }
      // A brace that starts no replaceable escape is passed over for good.
      if (!changed) from = i + 1;
    }
    if (!changed) return replaced;
    from = 0;  // the scan starts again from the beginning after each replacement
  }
}

MfsNode* GetObjectLabelTree(GObj* object) {
  LabelBlock* label = LabelOf(object);
  int length = 0;
  // Reading the text may first build the label, which drops the cached tree, so label->tree is not
  // looked at before this.
  const char16_t* text = GetLabelText(object, 0, &length);
  uint32_t textKind = GObjClassOf(object->classIndex).TextKind;
  const DocumentPreferences* preferences = ActivePreferences();
  bool italic = preferences && preferences->italicLabels &&
                (textKind == TextKind::kGeometric || textKind == TextKind::kValue || textKind == TextKind::kAxis);
  char16_t shortcut = 0;
  char16_t* shortcutOut = nullptr;
  if (object->classIndex == ObjClass::kButton && label->level == kLabelGiven) shortcutOut = &shortcut;
  const char16_t* safe = text ? text : u"";
  MfsNode* tree = BuildLabelMfs(safe, safe + length - 1, nullptr, shortcutOut, italic);
  // The caption's accelerator becomes the button's shortcut; one the button refuses is read as text.
  if (shortcutOut) {
    ShortcutKeyOp take = GObjClassOf(object->classIndex).SetShortcutKey;
    if (take) take(object, 0);
    // The second build has no slot, so the "&" appears as typed; a class without SetShortcutKey
    // ends here too.
    if (tree && shortcut && !(take && take(object, shortcut))) {
      FreeMfsNode(tree);
      tree = BuildLabelMfs(safe, safe + length - 1, nullptr, nullptr, italic);
    }
  }
  // When building fails, the tree cached before, if there is one, stays in place and is returned.
  if (!tree) return label->tree;
  FreeMfsNode(label->tree);
  label->tree = tree;
  object->labelWidth = -1;
  NoteBoundsChanged(object);
  return tree;
}

MfsNode* CopyObjectLabelTree(GObj* object) {
  MfsNode* tree = LabelOf(object)->tree ? LabelOf(object)->tree : GetObjectLabelTree(object);
  return tree ? CopyMfsTree(tree) : nullptr;
}

void DropObjectLabelTree(GObj* object) {
  LabelBlock* label = LabelOf(object);
  FreeMfsNode(label->tree);
  label->tree = nullptr;
  object->labelWidth = -1;
  NoteBoundsChanged(object);
}

namespace {

// The subscript form of a character, or 0 when it has none.
char16_t SubscriptOf(char16_t c) {
  // The subscript digits are consecutive in Unicode: 7 gives U+2080 + 7 = U+2087.
  if (c >= u'0' && c <= u'9') return static_cast<char16_t>(u'\u2080' + (c - u'0'));
  switch (c) {
    case u'+':
      return u'\u208A';
    case u'-':
      return u'\u208B';
    case u'=':
      return u'\u208C';
    case u'(':
      return u'\u208D';
    case u')':
      return u'\u208E';
    case u'a':
      return u'\u2090';
    case u'e':
      return u'\u2091';
    case u'o':
      return u'\u2092';
    case u'x':
      return u'\u2093';
    case u'h':
      return u'\u2095';
    case u'k':
      return u'\u2096';
    case u'l':
      return u'\u2097';
    case u'm':
      return u'\u2098';
    case u'n':
      return u'\u2099';
    case u'p':
      return u'\u209A';
    case u's':
      return u'\u209B';
    case u't':
      return u'\u209C';
    case u'i':
      return u'\u1D62';
    case u'r':
      return u'\u1D63';
    case u'u':
      return u'\u1D64';
    case u'v':
      return u'\u1D65';
    case u'j':
      return u'\u2C7C';
    default:
      return 0;
  }
}

// All or nothing: "12" is lowered, while "1b" comes back unchanged because b has no subscript
// form.
std::u16string AsSubscript(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    const char16_t lowered = SubscriptOf(c);
    if (!lowered) return text;
    out.push_back(lowered);
  }
  return out;
}

// The same split as the formatted label: a subscript followed by more text, or one that ends the text
// after at least one character; anything else reads as typed.
std::u16string PlainMarkup(const char16_t* start, int32_t count) {
  LabelSubscript sub{};
  if (count <= 0) return {};
  if (!FindLabelSubscript(start, start + count - 1, &sub)) return std::u16string(start, static_cast<size_t>(count));
  const bool tail = sub.close < count - 1;
  // This must match the template choice in BuildLabelMfs, or the plain and formatted forms of a
  // label would split differently.
  if (!tail && sub.open == 0) return std::u16string(start, static_cast<size_t>(count));
  std::u16string out(start, static_cast<size_t>(sub.open));
  // The inside is resolved first: for "x[n[1]]" it becomes "n₁", and since ₁ has no subscript form
  // of its own, AsSubscript leaves it so and the result is "xn₁".
  out += AsSubscript(PlainMarkup(start + sub.open + 1, sub.close - sub.open - 1));
  if (tail) out += PlainMarkup(start + sub.close + 1, count - sub.close - 1);
  return out;
}

}  // namespace

std::u16string PlainLabelText(std::u16string_view label) {
  std::u16string text(label);
  // Room for the escapes' replacements, which are never longer than their names.
  text.resize(label.size() + 1, u'\0');
  ExpandLabelEscapes(text.data(), static_cast<int32_t>(text.size()));
  // Cuts the buffer back to its terminator, since replacements may have shortened the text; a zero
  // inside the label ends it too.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return PlainMarkup(text.data(), static_cast<int32_t>(text.size()));
}
