/*
 * Builds short texts from templates and compares them cell for cell with what a fixed buffer
 * should hold. ExpandTemplate takes its values from an array of typed arguments, while
 * ExpandCaretTemplate asks a callback for the text of each letter. Genus names are checked first,
 * because the typed arguments use them for nouns and object titles. Much of the checking is about
 * room: what is left out, shortened or cut when a text doesn't fit, with a cell kept for the
 * terminating null.
 */
#include "text/sentences/text_templates.h"

#include <gtest/gtest.h>

#include <string>

#include "model/methods.h"
#include "model/obj_class.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "text/labels/genus_names.h"
#include "text/labels/labels.h"

namespace text_templates_test {

// The buffer has 256 cells, so size may be made smaller to test a tight fit but never larger.
std::u16string Expand(const char16_t* source, const TemplateArgument* arguments, int count, int size = 256) {
  char16_t out[256] = {};
  ExpandTemplate(out, arguments, source, count, size);
  return out;
}

TEST(GenusNames, FormsPluralsAndVariants) {
  LoadGenusNameForms();
  char16_t out[kGenusNameMaxLength + 1];
  // Form 1 puts an article before the name and has no plural, so it gives "?". Genus 0 and genus
  // 90 have no name and give an empty string.
  struct Case {
    int genus, plural, form;
    std::u16string name;
  } cases[] = {{4, 0, 1, u"a point"},           {4, 1, 1, u"?"}, {4, 0, 4, u"Point"},
               {14, 1, 2, u"segments"},         {0, 0, 0, u""},  {90, 0, 0, u""},
               {89, 1, 0, u"Rays and Segments"}};
  for (const Case& c : cases) {
    GenusName(out, c.genus, c.plural, c.form);
    EXPECT_EQ(std::u16string(out), c.name) << c.genus << " " << c.form;
  }
  // Names lie in pairs, singular then plural, counted from genus 1. Genus 22 therefore starts at 2
  // * 21 = 42, the singular "circle".
  PickGroupVariant(2 * (22 - 1), 0, out, 2);
  EXPECT_EQ(std::u16string(out), u"circle");
  PickGroupVariant(2 * (22 - 1), 0, out, 9);
  EXPECT_EQ(std::u16string(out), u"Circle");
}

TEST(TextTemplates, ExpandsEachArgumentKind) {
  vmrtest::FixtureKinds kinds;
  vmrtest::FixtureSketch f;
  GObj* a = f.AddFreePoint();
  GObj* b = f.AddFreePoint();
  GObj* segment = f.AddSegment(a, b);
  const char narrow[] = "bytes";
  // The first number is the kind and tells how the second is read: as a number, a genus, an object
  // or a pointer to text. For the genus the third is the plural flag, so 22 with 1 gives
  // "circles".
  TemplateArgument arguments[] = {
      {0, static_cast<uintptr_t>(42), 0},
      {2, 22, 1},
      {3, reinterpret_cast<uintptr_t>(segment), kLabelFromParents},
      {4, reinterpret_cast<uintptr_t>(a), kLabelFromParents},
      {5, reinterpret_cast<uintptr_t>(narrow), 0},
      {6, reinterpret_cast<uintptr_t>(u"wide"), 0},
  };
  EXPECT_EQ(Expand(u"^A ^B|c ^C|b; ^D ^E ^F", arguments, 6), u"42 circles a segment AB; A bytes wide");
  // With a count of 1 the second argument is out of reach even though the array holds it, and ^B
  // becomes "<?>".
  EXPECT_EQ(Expand(u"^A and ^B", arguments, 1), u"42 and <?>");
  // An argument that does not fit with the rest of the template is left out.
  EXPECT_EQ(Expand(u"x^Fyz", arguments, 6, 7), u"xyz");
}

// Always returns the full length, even when room cuts the copy short. With a null output it just
// measures, and it writes no terminating null.
int Letters(char16_t letter, int, void*, int room, char16_t* out) {
  std::u16string text = letter == u'A' ? u"alpha" : u"b";
  if (out) std::copy_n(text.data(), std::min<int>(room, static_cast<int>(text.size())), out);
  return static_cast<int>(text.size());
}

TEST(TextTemplates, CaretTemplatesMeasureCutAndEllipsis) {
  const std::u16string source = u"[^A|^B]";
  const int n = static_cast<int>(source.size());
  // A null output gives the length alone: three fixed characters, five for "alpha" and one for "b"
  // make 9.
  EXPECT_EQ(ExpandCaretTemplate(Letters, nullptr, source.data(), n, 0, 0, nullptr), 9);
  char16_t out[32] = {};
  EXPECT_EQ(ExpandCaretTemplate(Letters, nullptr, source.data(), n, 0, 32, out), 9);
  EXPECT_EQ(std::u16string(out), u"[alpha|b]");
  // Too little room: the text gives way to "…" so the rest of the template fits.
  EXPECT_EQ(ExpandCaretTemplate(Letters, nullptr, source.data(), n, 0, 7, out), 5);
  EXPECT_EQ(std::u16string(out), u"[…|b]");
  // Cut mode: as much as fits, ending in "…".
  ExpandCaretTemplate(Letters, nullptr, source.data(), n, 1, 5, out);
  EXPECT_EQ(std::u16string(out), u"[al…");
}

// With a first argument of 0 the buffer is the limit: "ab" plus three letters fills five of six
// cells. With 2 at most two letters are added, although the buffer has room for a third.
TEST(TextTemplates, AppendTextStopsBeforeTheLastCell) {
  char16_t buffer[6] = u"ab";
  EXPECT_EQ(AppendText(0, buffer, 6, u"cdefg"), 3);
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  char16_t other[8] = u"x";
  EXPECT_EQ(AppendText(2, other, 8, u"yzw"), 2);
  EXPECT_EQ(std::u16string(other), u"xyz");
}

}  // namespace text_templates_test
