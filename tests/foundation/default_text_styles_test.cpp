/*
 * Checks the six default text styles and the default face. A style is built from an attribute text
 * such as B24 and a face name, which the host turns into a font index; the style stores that index
 * plus one. The six are built together on first use and kept until ForgetDefaultTextStyles, so the
 * fixture has to forget them whenever it changes the host.
 */
#include "foundation/default_text_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "tests/support/support.h"

namespace default_text_styles_test {

// A font table in which "Times New Roman" is at 4 and "Arial" at 7; it records the faces it is asked for.
class FontTableHost : public HostServices {
 public:
  int FindFontIndexByFace(const std::u16string& face) override {
    faceQueries.push_back(face);
    // Index 0 stands for the first font and is also the answer for an unknown face.
    return face == u"Arial" ? 7 : face == u"Times New Roman" ? 4 : 0;
  }
  int FindFirstInstalledFace(const std::u16string& faces) override {
    listQueries.push_back(faces);
    return faces == u"Arial" ? 7 : faces == u"Times New Roman" ? 4 : 0;
  }
  std::vector<std::u16string> faceQueries;
  std::vector<std::u16string> listQueries;
};

class DefaultTextStylesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetHostServices(&host_);
    // Styles kept from an earlier test would hold another host's font numbers and leave the query
    // lists empty.
    ForgetDefaultTextStyles();
  }
  void TearDown() override {
    SetHostServices(previous_);
    ForgetDefaultTextStyles();
  }
  FontTableHost host_;

 private:
  HostServices* previous_ = nullptr;
};

// Words in order: font, size, weight, slant, underline, overmark, width, red, green, blue, level.
using Words = std::vector<int16_t>;

Words WordsOf(const TextStyle& style) { return Words(std::begin(style.word), std::end(style.word)); }

TEST_F(DefaultTextStylesTest, TheSixStylesFromTheStringTable) {
  // The font word is the host's index plus one: 4 becomes 5 for Times New Roman and 7 becomes 8
  // for Arial.
  const Words expected[] = {
      {5, 24, 2, 1, 1, 1, 1, 1, 1, 1, 0},  // bold 24-point Times New Roman
      {5, 16, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {8, 18, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {8, 16, 1, 1, 1, 1, 1, 1, 1, 1, 0},
      {8, 14, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {8, 14, 1, 1, 1, 1, 1, 1, 1, 1, 0},
  };
  for (int n = 0; n < kDefaultTextStyleCount; ++n) {
    TextStyle style;
    GetDefaultTextStyle(n, &style);
    EXPECT_EQ(WordsOf(style), expected[n]) << "style " << n;
  }
  const std::vector<std::u16string> faces = {u"Times New Roman", u"Times New Roman", u"Arial",
                                             u"Arial",           u"Arial",           u"Arial"};
  // One query for each style in order, even where the face repeats.
  EXPECT_EQ(host_.listQueries, faces);
}

TEST_F(DefaultTextStylesTest, OtherNumbersGiveThePlainStyle) {
  const Words plain = {1, 9, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  // 6 is the first number past the last style.
  for (int n : {6, -1, 1000}) {
    TextStyle style;
    GetDefaultTextStyle(n, &style);
    EXPECT_EQ(WordsOf(style), plain) << n;
  }
}

TEST_F(DefaultTextStylesTest, BuiltOnceUntilForgotten) {
  TextStyle style;
  GetDefaultTextStyle(0, &style);
  GetDefaultTextStyle(3, &style);
  // The first request built all six styles, so asking for style 3 added no query. After
  // forgetting, style 5 alone brings the count to 12.
  EXPECT_EQ(host_.listQueries.size(), 6u);
  ForgetDefaultTextStyles();
  GetDefaultTextStyle(5, &style);
  EXPECT_EQ(host_.listQueries.size(), 12u);
}

TEST_F(DefaultTextStylesTest, AttributeTexts) {
  struct Row {
    const char16_t* attributes;
    int16_t weight;
    int16_t slant;
    int16_t size;
  };
  const Row rows[] = {
      {u"B24", 2, 1, 24}, {u"bi12", 2, 2, 12}, {u"Ib7", 2, 2, 7}, {u"I", 1, 2, 9},      {u"6", 1, 1, 9},
      {u"7", 1, 1, 7},    {u"", 1, 1, 9},      {u"x30", 1, 1, 9}, {u"B30pt", 2, 1, 30}, {u"99999999", 1, 1, 32767},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(vmrtest::Utf8(row.attributes));
    TextStyle style = BuildDefaultTextStyle(row.attributes, u"Arial");
    EXPECT_EQ(style.word[kStyleWeight], row.weight);
    EXPECT_EQ(style.word[kStyleSlant], row.slant);
    EXPECT_EQ(style.word[kStyleSize], row.size);
    EXPECT_EQ(style.word[kStyleFont], 8);
  }
  // A face that is not installed gives the first font.
  EXPECT_EQ(BuildDefaultTextStyle(u"12", u"No Such Face").word[kStyleFont], 1);
}

TEST_F(DefaultTextStylesTest, DefaultFaceIsArialAtThirteen) {
  int16_t font = 0;
  int16_t size = 0;
  GetDefaultFace(&font, &size);
  EXPECT_EQ(font, 8);
  EXPECT_EQ(size, 13);
  GetDefaultFace(&font, &size);
  // Two calls made one query, so the face is kept after the first.
  EXPECT_EQ(host_.faceQueries, std::vector<std::u16string>{u"Arial"});
}

}  // namespace default_text_styles_test
