/*
 * Cuts one form out of string-table items that hold several, parted by a separator character. At
 * start-up the position of each common form in each genus name is tabled; a later lookup fetches
 * the string again and copies the tabled span, or searches for the span when the table cannot
 * answer. Group variants are searched for on each call.
 */
#include "text/labels/genus_names.h"

#include <algorithm>
#include <string>

#include "foundation/string_groups.h"

namespace {

constexpr int kMiscGroup = 3;
constexpr int kVariantSeparatorItem = 49;
constexpr int kNamedGenera = kLastNamedGenus - kFirstNamedGenus + 1;

struct FormSpan {
  uint16_t start;
  uint16_t length;
};

// {start, length} of each form inside each genus name, filled at start-up: [genus - 1][plural][form].
struct GenusNameFormTable {
  FormSpan spans[kNamedGenera][2][kTabledGenusNameForms];
  bool loaded;
};
GenusNameFormTable gForms;

// The variant-th separated part of text; the first part when there are fewer.
FormSpan FindVariant(std::u16string_view text, int variant, char16_t separator) {
  // For "Point|a point|point" and variant 1, the separators at 5 and 13 give start 6 and length 7.
  size_t start = 0;
  for (int i = 0; i < variant; ++i) {
    size_t bar = text.find(separator, start);
    // Too few parts: the search restarts for part 0, which never enters this loop, so the
    // recursion goes one level deep.
    if (bar == std::u16string_view::npos) return FindVariant(text, 0, separator);
    start = bar + 1;
  }
  size_t end = std::min(text.find(separator, start), text.size());
  return {static_cast<uint16_t>(std::min<size_t>(start, UINT16_MAX)),
          static_cast<uint16_t>(std::min<size_t>(end - start, UINT16_MAX))};
}

int CopyOut(char16_t* out, std::u16string_view text, FormSpan span) {
  if (!out) return 0;
  int length = std::min<int>(span.length, kGenusNameMaxLength);
  // The text is fetched anew while a tabled span dates from loading, so a span that reaches past
  // the text's end is shortened or emptied.
  if (span.start > text.size()) length = 0;
  length = std::min<int>(length, static_cast<int>(text.size()) - std::min<int>(span.start, text.size()));
  std::copy_n(text.data() + (length > 0 ? span.start : 0), std::max(length, 0), out);
  out[std::max(length, 0)] = 0;
  return std::max(length, 0);
}

int NameItem(int genus, int plural) { return 2 * (genus - 1) + (plural ? 1 : 0); }

}  // namespace

char16_t VariantSeparator() {
  std::u16string text = GroupString(kMiscGroup, kVariantSeparatorItem);
  return text.empty() ? u'|' : text[0];
}

void LoadGenusNameForms() {
  char16_t separator = VariantSeparator();
  for (int genus = kFirstNamedGenus; genus <= kLastNamedGenus; ++genus) {
    for (int plural = 0; plural < 2; ++plural) {
      std::u16string text = GroupString(kGenusNameGroup, NameItem(genus, plural));
      for (int form = 0; form < kTabledGenusNameForms; ++form)
        gForms.spans[genus - 1][plural][form] = FindVariant(text, form, separator);
    }
  }
  gForms.loaded = true;
}

int GenusName(char16_t* out, int genus, int plural, int form) {
  if (!out) return 0;
  out[0] = 0;
  if (genus < kFirstNamedGenus || genus > kLastNamedGenus || form < 0) return 0;
  std::u16string text = GroupString(kGenusNameGroup, NameItem(genus, plural));
  // The table answers only once it is loaded and only for forms below kTabledGenusNameForms.
  FormSpan span = gForms.loaded && form < kTabledGenusNameForms ? gForms.spans[genus - 1][plural ? 1 : 0][form]
                                                                : FindVariant(text, form, VariantSeparator());
  return CopyOut(out, text, span);
}

int PickGroupVariant(int item, int group, char16_t* out, int variant) {
  if (!out) return 0;
  std::u16string text = GroupString(group, item);
  return CopyOut(out, text, FindVariant(text, std::max(variant, 0), VariantSeparator()));
}
