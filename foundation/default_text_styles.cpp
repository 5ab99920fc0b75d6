/*
 * Turns short attribute texts and face lists into text styles, and keeps the results with the
 * default face in one file-wide cache. The styles are built together at the first request for a
 * valid index, while the face is looked up at its own first request. Both then stay as they are
 * until the cache is cleared.
 */
#include "foundation/default_text_styles.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/host_services.h"
#include "foundation/string_groups.h"

namespace {

// String group 3 holds the styles' texts: attributes at 71 + 2k, face at 72 + 2k.
constexpr int kInterfaceTextGroup = 3;
constexpr int kFirstStyleText = 71;

constexpr int16_t kDefaultFaceSize = 13;  // 12.5 rounded up

struct DefaultStyleCache {
  bool built = false;
  TextStyle styles[kDefaultTextStyleCount];
  bool faceKnown = false;
  int16_t faceWord = 0;
};

DefaultStyleCache gCache;

TextStyle PlainTextStyle() {
  TextStyle style;
  std::fill(std::begin(style.word), std::end(style.word), int16_t{1});
  style.word[kStyleSize] = 9;
  style.word[kStyleLevel] = 0;
  return style;
}

// The word is the font index plus one, so index 4 gives 5. A negative index is clamped to 0 and
// gives 1; the upper clamp keeps the sum within int16_t.
int16_t FontWord(int fontIndex) { return static_cast<int16_t>(std::clamp(fontIndex, 0, INT16_MAX - 1) + 1); }

}  // namespace

TextStyle BuildDefaultTextStyle(const char16_t* attributes, const char16_t* faces) {
  TextStyle style = PlainTextStyle();
  style.word[kStyleFont] = FontWord(Host().FindFirstInstalledFace(faces ? faces : u""));
  const char16_t* p = attributes ? attributes : u"";
  // Letters count only before the digits: "IB24" sets both, but "24B" gives size 24 without bold.
  for (;; ++p) {
    if (*p == u'B' || *p == u'b') {
      style.word[kStyleWeight] = 2;
    } else if (*p == u'I' || *p == u'i') {
      style.word[kStyleSlant] = 2;
    } else {
      break;
    }
  }
  int size = 0;
  // Capping at each digit keeps long numbers from overflowing: 99999 ends as 32767.
  for (; *p >= u'0' && *p <= u'9'; ++p) size = std::min(size * 10 + (*p - u'0'), int{INT16_MAX});
  // A size of 6 or less, or no digits, leaves the plain size 9.
  if (size > 6) style.word[kStyleSize] = static_cast<int16_t>(size);
  return style;
}

void GetDefaultTextStyle(int n, TextStyle* style) {
  if (!style) return;
  if (n < 0 || n >= kDefaultTextStyleCount) {
    *style = PlainTextStyle();
    return;
  }
  if (!gCache.built) {
    for (int k = 0; k < kDefaultTextStyleCount; ++k) {
      std::u16string attributes = GroupString(kInterfaceTextGroup, kFirstStyleText + 2 * k);
      std::u16string face = GroupString(kInterfaceTextGroup, kFirstStyleText + 2 * k + 1);
      gCache.styles[k] = BuildDefaultTextStyle(attributes.c_str(), face.c_str());
    }
    gCache.built = true;
  }
  *style = gCache.styles[n];
}

void GetDefaultFace(int16_t* fontWord, int16_t* size) {
  if (!gCache.faceKnown) {
    gCache.faceWord = FontWord(Host().FindFontIndexByFace(u"Arial"));
    gCache.faceKnown = true;
  }
  if (fontWord) *fontWord = gCache.faceWord;
  if (size) *size = kDefaultFaceSize;
}

void ForgetDefaultTextStyles() { gCache = DefaultStyleCache{}; }
