/*
 * Fills plain UTF-16 templates, in which a caret and a letter stand for an argument, into buffers
 * of a given size. ExpandTemplate takes arguments from an array and lets ArgumentText turn them
 * into text, while ExpandCaretTemplate asks a callback, first for the length and then for the
 * characters. Both find escapes with ReadEscape, so they share one syntax for letters and
 * variants. They differ when space is short: the former leaves out an argument that does not fit,
 * the latter marks the gap or cut with an ellipsis.
 */
#include "text/sentences/text_templates.h"

#include <algorithm>
#include <string>

#include "foundation/string_groups.h"
#include "foundation/string_utils.h"
#include "text/labels/genus_names.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"

namespace {

constexpr int kMiscGroup = 3;
constexpr int kEllipsisItem = 31;
constexpr int kMaxArgumentText = 256;
constexpr int kMaxNarrowText = 255;

// The kind decides whether a and b are read as a number, a group and item, a genus, an object and
// level, or a text pointer. Only kinds 2 and 3 use the variant; an unknown kind gives empty text.
std::u16string ArgumentText(const TemplateArgument& argument, int variant) {
  char16_t buffer[kMaxArgumentText + 1] = {};
  switch (argument.kind) {
    case 0: {
      std::u16string text;
      for (char c : std::to_string(static_cast<int32_t>(argument.a))) text.push_back(static_cast<char16_t>(c));
      return text;
    }
    case 1:
      return GroupString(static_cast<int>(argument.a), static_cast<int>(argument.b));
    case 2:
      return std::u16string(buffer, GenusName(buffer, static_cast<int>(argument.a), argument.b ? 1 : 0, variant));
    case 3:
      return PlainNameAndLabel(reinterpret_cast<GObj*>(argument.a), variant, static_cast<int>(argument.b));
    case 4:
      return PlainLabelOf(reinterpret_cast<GObj*>(argument.a), static_cast<int>(argument.b));
    case 5: {
      // Reading the bytes as unsigned keeps values from 0x80 up from being sign-extended: 0xE9
      // becomes U+00E9, not U+FFE9.
      const auto* text = reinterpret_cast<const unsigned char*>(argument.a);
      std::u16string out;
      for (int i = 0; text && i < kMaxNarrowText && text[i]; ++i) out.push_back(text[i]);
      return out;
    }
    case 6:
      return argument.a ? std::u16string(reinterpret_cast<const char16_t*>(argument.a)) : std::u16string();
    default:
      return {};
  }
}

// Reads the escape at source[i] (the '^'): the argument letter and an optional variant; returns the index
// after the escape.
size_t ReadEscape(const char16_t* source, size_t length, size_t i, char16_t* letter, int* variant) {
  *letter = i + 1 < length ? source[i + 1] : 0;
  *variant = 0;
  size_t next = std::min(i + 2, length);
  char16_t separator = VariantSeparator();
  // With '|' as the separator, "^A|c" gives variant 2 and skips four units. In "^A|5" no letter a
  // to z follows, so "|5" stays as ordinary text.
  if (next + 1 < length && source[next] == separator && source[next + 1] >= u'a' && source[next + 1] <= u'z') {
    *variant = source[next + 1] - u'a';
    next += 2;
  }
  return next;
}

}  // namespace

std::u16string PlainNameAndLabel(GObj* object, int form, int level) {
  // The texts these templates make are plain: the label reads without its markup.
  if (!object) return {};
  char16_t buffer[kMaxArgumentText + 1] = {};
  int length = GetNameAndLabel(buffer, object, form, level, kMaxArgumentText, 0);
  std::u16string named(buffer, static_cast<size_t>(length));
  int labelLength = 0;
  const char16_t* label = GetLabelText(object, level, &labelLength);
  const std::u16string_view raw(label, static_cast<size_t>(labelLength));
  // Only a label at the very end is replaced. If the name was cut at the limit and no longer ends
  // with the whole label, it stays as it is.
  if (labelLength > 0 && named.ends_with(raw))
    named.replace(named.size() - raw.size(), raw.size(), PlainLabelText(raw));
  return named.substr(0, kMaxArgumentText);
}

std::u16string PlainLabelOf(GObj* object, int level) {
  if (!object) return {};
  int length = 0;
  const char16_t* text = GetLabelText(object, level, &length);
  // The limit applies to the raw label, before its markup is removed, so the plain text can come
  // out shorter.
  return PlainLabelText(std::u16string_view(text, static_cast<size_t>(std::min(length, kMaxArgumentText))));
}

char16_t* ExpandTemplate(char16_t* out, const TemplateArgument* arguments, const char16_t* source, int count,
                         int size) {
  if (!out || size <= 0) return out;
  size_t length = static_cast<size_t>(WideLength(source));
  std::u16string result;
  size_t room = static_cast<size_t>(size - 1);
  for (size_t i = 0; i < length && result.size() < room;) {
    // A caret that ends the template has no letter and is copied as a plain character.
    if (source[i] != u'^' || i + 1 >= length) {
      result.push_back(source[i++]);
      continue;
    }
    char16_t letter = 0;
    int variant = 0;
    size_t next = ReadEscape(source, length, i, &letter, &variant);
    int index = letter - u'A';
    // 'A' is index 0, so with a count of 2 "^C" is index 2 and shows "<?>".
    std::u16string text = arguments && index >= 0 && index < count ? ArgumentText(arguments[index], variant) : u"<?>";
    size_t rest = length - next;
    // The argument goes in whole or not at all, and the unread template must still fit, its later
    // escapes counted unexpanded. With size 11 and "^A = ^B", five units remain after the first
    // escape, so its text may have at most 10 - 5 = 5.
    if (result.size() + text.size() + rest < room + 1) result += text;
    i = next;
  }
  if (result.size() > room) result.resize(room);
  std::copy(result.begin(), result.end(), out);
  out[result.size()] = 0;
  return out;
}

// The callback must return the full length of its text when given size 0 and a null buffer. The
// result excludes the terminator, so a caller that measures first needs one unit more.
int ExpandCaretTemplate(CaretTemplateCallback callback, void* context, const char16_t* source, int length, int cutMode,
                        int size, char16_t* out) {
  if (!source || length <= 0) {
    if (out && size > 0) out[0] = 0;
    return 0;
  }
  std::u16string ellipsis = GroupString(kMiscGroup, kEllipsisItem);
  if (ellipsis.empty()) ellipsis.assign(1, u'\u2026');
  size_t n = static_cast<size_t>(length);
  if (!out) {
    // Measuring: the whole length.
    int needed = 0;
    for (size_t i = 0; i < n;) {
      if (source[i] != u'^' || i + 1 >= n) {
        ++needed;
        ++i;
        continue;
      }
      char16_t letter = 0;
      int variant = 0;
      size_t next = ReadEscape(source, n, i, &letter, &variant);
      if (callback) needed += std::max(0, callback(letter, variant, context, 0, nullptr));
      i = next;
    }
    return needed;
  }
  if (size <= 0) return 0;
  int room = size - 1;
  int written = 0;
  bool cut = false;
  size_t i = 0;
  while (i < n && written < room) {
    if (source[i] != u'^' || i + 1 >= n) {
      out[written++] = source[i++];
      continue;
    }
    char16_t letter = 0;
    int variant = 0;
    size_t next = ReadEscape(source, n, i, &letter, &variant);
    int textLength = callback ? std::max(0, callback(letter, variant, context, 0, nullptr)) : 0;
    int left = room - written;
    // Cut mode may use all the space left; otherwise the unread template is kept free. With size
    // 11 and "^A is on", the limit is 10 - 6 = 4, so a text of five units becomes the ellipsis and
    // " is on" still follows.
    int limit = cutMode ? left : left - static_cast<int>(n - next);
    if (textLength <= limit) {
      if (textLength > 0) callback(letter, variant, context, textLength, out + written);
      written += textLength;
    } else if (cutMode) {
      // The text takes exactly the space left, which ends the loop. The flag is needed because the
      // escape may have been the template's last, and then i < n does not show the cut.
      if (left > 0 && callback) callback(letter, variant, context, left, out + written);
      written += std::max(left, 0);
      cut = true;
    } else if (static_cast<int>(ellipsis.size()) <= left) {
      std::copy(ellipsis.begin(), ellipsis.end(), out + written);
      written += static_cast<int>(ellipsis.size());
    }
    i = next;
  }
  // The buffer filled before the template ended.
  if (i < n) cut = true;
  if (cut) {
    // The ellipsis overwrites the last units written: with 10 written and a one-unit ellipsis it
    // lands at index 9. The bound on at protects tiny buffers; with size 1 only the terminator is
    // stored.
    int at = std::max(0, written - static_cast<int>(ellipsis.size()));
    for (char16_t c : ellipsis)
      if (at < room) out[at++] = c;
    written = std::max(written, at);
  }
  out[written] = 0;
  return written;
}

// A count of 0 or less means the whole text. Returns the number of units added, not the new
// length.
int AppendText(int count, char16_t* buffer, int size, const char16_t* text) {
  if (!buffer || size <= 0 || !text) return 0;
  int end = 0;
  while (end < size - 1 && buffer[end]) ++end;
  int available = WideLength(text);
  if (count > 0) available = std::min(available, count);
  // With size 8 and "Line" in the buffer, 7 - 4 = 3 units are free, so a longer text is cut to
  // three.
  int appended = std::clamp(size - 1 - end, 0, available);
  std::copy_n(text, appended, buffer + end);
  buffer[end + appended] = 0;
  return appended;
}
