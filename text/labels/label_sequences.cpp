/*
 * Produces successive labels, such as P1, P2, P3, from one pattern text. NextLabelInSequence hands
 * out the current label and rewrites the pattern buffer into a working form, "=" + counter +
 * marker + tail, so repeated calls on the same buffer walk the sequence. LabelPatternChanged
 * stores the typed text in the program-wide gCurrentPattern, and LabelExampleText runs the
 * sequence on a copy to build a tree of sample labels. Pattern and label buffers need
 * kLabelPatternRoom units, because CopyOut may fill that many.
 */
#include "text/labels/label_sequences.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/field_descriptor.h"
#include "foundation/string_groups.h"
#include "model/sketch.h"
#include "text/labels/label_text.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"

namespace {

constexpr int kMiscGroup = 3;
constexpr int kSequenceMarkerItem = 52;  // "{...}"
constexpr int kPropertyGroup = 17;
constexpr int kExampleItem = 100;
constexpr int kExampleSeparatorItem = 101;
constexpr int kEmptyExampleItem = 102;
constexpr int kExampleLabelCount = 5;

// The program-wide pattern the dialog edits.
char16_t gCurrentPattern[kLabelPatternRoom] = {};

std::u16string Bounded(const char16_t* text, size_t limit) {
  std::u16string s;
  for (size_t i = 0; text && i < limit && text[i]; ++i) s.push_back(text[i]);
  return s;
}

void CopyOut(const std::u16string& text, char16_t* out) {
  const size_t n = std::min(text.size(), size_t(kLabelPatternRoom - 1));
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAlphanumeric(char16_t c) { return IsLetter(c) || IsDigit(c); }

// "=" + text with the marker placed before the closing brackets of the subscripts that end the text.
std::u16string WorkingForm(const std::u16string& text, const std::u16string& marker) {
  // FindLabelSubscript takes its last unit inclusively and answers relative to its start. For 4
  // units with a subscript from 1 to 3, close equals insert - 1, so the marker goes in at 3 and
  // the search goes on from 2 for a nested subscript. A subscript that closes earlier is stepped
  // over.
  size_t insert = text.size();
  size_t from = 0;
  while (from < insert) {
    LabelSubscript sub{};
    if (!FindLabelSubscript(text.data() + from, text.data() + insert - 1, &sub)) break;
    const size_t open = from + size_t(sub.open), close = from + size_t(sub.close);
    if (close == insert - 1) {
      insert = close;
      from = open + 1;
    } else {
      from = close + 1;
    }
  }
  std::u16string form(1, u'=');
  form.append(text, 0, insert).append(marker).append(text, insert);
  return form;
}

// Needs a counter ending in an ASCII letter or digit, which NextLabelInSequence ensures. Letters
// do not carry: A becomes B, but Z becomes Z1.
void Advance(std::u16string& counter) {
  const char16_t last = counter.back();
  if (IsLetter(last)) {
    if (last == u'Z' || last == u'z') {
      counter.push_back(u'1');
    } else {
      counter.back() = char16_t(last + 1);
    }
    return;
  }
  size_t nines = counter.size();
  while (nines > 0 && counter[nines - 1] == u'9') --nines;
  if (nines == counter.size()) {
    counter.back() = char16_t(last + 1);
    return;
  }
  // In A99 the nines start at index 1 and the text turns to A00; A is no digit, so the first zero
  // becomes 1 and another is added, giving A100. In A19 the 1 is a digit and is raised instead,
  // giving A20.
  std::fill(counter.begin() + std::ptrdiff_t(nines), counter.end(), u'0');
  if (nines > 0 && IsDigit(counter[nines - 1])) {
    ++counter[nines - 1];
  } else {
    counter[nines] = u'1';
    counter.push_back(u'0');
  }
}

bool IsBlank(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
}

// options must stay the first member: ExampleRowArgument gets a pointer to it and casts that back
// to the whole struct.
struct ExampleParse {
  MfsParseOptions options;
  MfsNode* row;
};

ResultCode ExampleRowArgument(MfsNode** node, const void*, int32_t, MfsNode* parent, MfsParseOptions* options) {
  auto* parse = reinterpret_cast<ExampleParse*>(options);
  *node = parse->row;
  if (!*node) return kMfsParseSyntaxError;
  // The tree owns the row from here on; clearing the pointer keeps LabelExampleText from freeing
  // it again and makes a second request for it fail.
  parse->row = nullptr;
  AppendMfsChild(parent, *node);
  return kMfsParseOk;
}

MfsNode* ParseGroupItem(int item, ExampleParse* parse) {
  const std::u16string markup = GroupString(kPropertyGroup, item);
  MfsNode* tree = nullptr;
  const ResultCode result = ParseMfs(&parse->options, &tree, markup.data(), int32_t(markup.size()));
  if (result != kMfsParseOk) {
    FreeMfsNode(tree);
    tree = nullptr;
  }
  return tree;
}

}  // namespace

void NextLabelInSequence(char16_t* pattern, char16_t* out) {
  const std::u16string marker = GroupString(kMiscGroup, kSequenceMarkerItem);
  std::u16string text = Bounded(pattern, kLabelPatternRoom - 1);
  size_t at = text.rfind(marker);
  if (text.empty() || text.front() != u'=' || at == std::u16string::npos) {
    text = WorkingForm(text, marker);
    at = text.rfind(marker);
  }
  std::u16string counter = text.substr(1, at - 1);
  const std::u16string tail = text.substr(at + marker.size());
  // Gives Advance something to count: an empty pattern starts at 1, and P' becomes P'1.
  if (counter.empty() || !IsAlphanumeric(counter.back())) counter.push_back(u'1');
  CopyOut(counter + tail, out);
  Advance(counter);
  CopyOut(u"=" + counter + marker + tail, pattern);
}

int HasLabelText(const char16_t* text) { return IsBlank(Bounded(text, kLabelPatternRoom)) ? 0 : 1; }

// Gives the live buffer, so passing it to NextLabelInSequence moves the program-wide pattern on.
char16_t* CurrentLabelPattern() { return gCurrentPattern; }

int LabelPatternChanged(FieldDescriptor* record) {
  if (!record || !record[kLabelDialogText].value.text) return 0;
  char16_t typed[kLabelPatternRoom] = {};
  CopyOut(Bounded(record[kLabelDialogText].value.text, kLabelPatternMaxTyped), typed);
  ExpandLabelEscapes(typed, kLabelPatternRoom);
  // Compared after the escapes are expanded, since the stored pattern is the expanded one; an
  // unchanged text leaves the OK flags alone.
  if (std::u16string_view(typed) == std::u16string_view(gCurrentPattern)) return 0;
  std::copy_n(typed, kLabelPatternRoom, gCurrentPattern);
  record[kLabelDialogOk].flags = IsBlank(typed) ? kFieldVisible : (kFieldVisible | kFieldEnabled);
  return 1;
}

MfsNode* LabelExampleText(const char16_t* pattern) {
  ExampleParse parse{{ExampleRowArgument, nullptr, kEncodingUtf16, 0, 0}, nullptr};
  const std::u16string typed = Bounded(pattern, kLabelPatternMaxTyped);
  if (IsBlank(typed)) return ParseGroupItem(kEmptyExampleItem, &parse);
  const DocumentPreferences* preferences = ActivePreferences();
  const bool italic = preferences && preferences->italicLabels;
  parse.row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!parse.row) return nullptr;
  // The sequence rewrites its pattern, so it runs on a copy and the caller's text stays as typed.
  char16_t copy[kLabelPatternRoom] = {};
  CopyOut(typed, copy);
  const std::u16string separator = GroupString(kPropertyGroup, kExampleSeparatorItem);
  for (int i = 0; i < kExampleLabelCount; ++i) {
    char16_t label[kLabelPatternRoom] = {};
    NextLabelInSequence(copy, label);
    if (i > 0 && !NewTextNode(parse.row, separator.data(), int32_t(separator.size()))) break;
    const size_t length = std::char_traits<char16_t>::length(label);
    if (!BuildLabelMfs(label, label + length - 1, parse.row, nullptr, italic)) break;
  }
  MfsNode* tree = ParseGroupItem(kExampleItem, &parse);
  // The pointer is still set here only if the parse did not take the row over.
  FreeMfsNode(parse.row);
  return tree ? NormalizeMfsTree(tree, nullptr) : nullptr;
}
