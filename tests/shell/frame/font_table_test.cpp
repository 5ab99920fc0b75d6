/*
 * Checks the table of font faces and the code that reads it: lookup by name, the face records of
 * documents, the font made from a text style, and the font menu with its commands. The host's
 * table is filled by Build and then Finish before it is read, and some tests fill it again. A face
 * goes by its position in the table, or by a face number one higher in styles and records.
 * Position 0 holds the default face, which has a second place among the sorted families.
 */
#include "shell/frame/font_table.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QMenu>

#include <vector>

#include "foundation/host_services.h"
#include "foundation/text_style.h"
#include "shell/app/shell_host.h"
#include "shell/frame/font_menu.h"
#include "storage/font_name_record.h"
#include "tests/shell/shell_fixture.h"
#include "text/styles/current_text_format.h"

namespace vmrtest {
namespace font_table_test {

// The zero is the family's flags and true marks an outline face, so no bitmap faces come from
// here.
std::vector<FontFamilyInfo> Families(std::initializer_list<const char*> names) {
  std::vector<FontFamilyInfo> families;
  for (const char* name : names) families.push_back({QString::fromUtf8(name), 0, true});
  return families;
}

// The program's host with a font table of four families, "Zeta" the desktop's general font.
class FontTableTest : public ShellTest {
 protected:
  FontTableTest() {
    fonts().Build(Families({"Zeta", "Arial", "alpha", "Symbol"}), QStringLiteral("Zeta"));
    fonts().Finish();
  }
  FontTable& fonts() { return host_.fontTable(); }

  // A face record as documents store it: flags, then the name with its zero.
  static std::vector<uint8_t> Record(const char* name) {
    std::vector<uint8_t> record{0, 0};
    for (const char* c = name; *c; ++c) record.push_back(uint8_t(*c));
    record.push_back(0);
    return record;
  }

  ShellHost host_;
};

// Code units put capitals before small letters, so "Zeta" sorts ahead of "alpha". Four families
// give five positions because position 0 repeats the default face, which also stands at 3. With no
// Times face in the table its position falls back to 0.
TEST_F(FontTableTest, FamiliesAreSortedByCodeUnitsAndTheDefaultFaceCarriesItsFamily) {
  ASSERT_EQ(fonts().size(), 5);
  const std::vector<std::u16string> expected = {u"Zeta", u"Arial", u"Symbol", u"Zeta", u"alpha"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fonts().Face(i), expected[size_t(i)]) << i;
  EXPECT_EQ(fonts().defaultPosition(), 3);
  EXPECT_EQ(fonts().arialPosition(), 1);
  EXPECT_EQ(fonts().symbolPosition(), 2);
  EXPECT_EQ(fonts().timesPosition(), 0);
  EXPECT_EQ(fonts().Face(5), u"");
}

// The outline "Beta" replaces the bitmap one before it and is not replaced by the one after it, so
// its flags are 1, not 4 or 2. The nameless family is dropped, which leaves two families and the
// default at position 0.
TEST_F(FontTableTest, AFamilyIsKeptOnceAndAnOutlineFaceReplacesABitmapOne) {
  std::vector<FontFamilyInfo> families = {
      {"Beta", 4, false}, {"Tahoma", 0, true}, {"Beta", 1, true}, {"Beta", 2, false}, {"", 0, true}};
  fonts().Build(families, QStringLiteral("Gamma"));
  fonts().Finish();
  ASSERT_EQ(fonts().size(), 3);
  EXPECT_EQ(fonts().Flags(1), 1);
  EXPECT_TRUE(fonts().IsOutline(1));
  // "Tahoma" is the default face when installed, whatever the general font is.
  EXPECT_EQ(fonts().Face(0), u"Tahoma");
  EXPECT_EQ(fonts().defaultPosition(), 2);
}

// "ZETA" gives its sorted place, 3, not position 0 with the same name. In a list parted by bars
// the first installed name wins: "Nope|alpha|Arial" passes over "Nope" and stops at alpha, 4. An
// empty text or a list without a match gives 0.
TEST_F(FontTableTest, FacesAreFoundWithoutCaseAndListsGiveTheirFirstInstalledFace) {
  const struct {
    const char16_t* faces;
    int position;
  } kCases[] = {{u"arial", 1},        {u"ZETA", 3},           {u"Times New Roman", 0},  {u"", 0},
                {u"MS Shell Dlg", 3}, {u"MS Shell Dlg 2", 3}, {u"Nope|alpha|Arial", 4}, {u"Nope|None", 0}};
  for (const auto& c : kCases) {
    EXPECT_EQ(Host().FindFirstInstalledFace(c.faces), c.position) << QString::fromUtf16(c.faces).toStdString();
  }
  EXPECT_EQ(Host().FindFontIndexByFace(u"alpha"), 4);
  EXPECT_EQ(fonts().DialogFontFace(), u"Arial");  // "Segoe UI|Arial"
}

// Records answer with face numbers, so "arial" at position 1 reads as 2. "Geneva" is not in the
// table and reads as Arial. "zeta" gives 1, the default place at the front, although the lookup by
// face list gives its sorted position, 3.
TEST_F(FontTableTest, FaceRecordsNameTheirFaceOrItsSubstituteOrTheDefaultFace) {
  const struct {
    const char* name;
    int16_t face;
  } kCases[] = {{"arial", 2},   {"Geneva", 2}, {"Times", 1}, {"Symbol", 3},
                {"Courier", 1}, {"", 1},       {"zeta", 1},  {"ALPHA", 5}};
  for (const auto& c : kCases) {
    const std::vector<uint8_t> record = Record(c.name);
    EXPECT_EQ(ReadFontNameRecord(record.data(), uint32_t(record.size())), c.face) << c.name;
  }
  // A name that runs to the end of its record is read only up to there.
  const std::vector<uint8_t> cut = Record("alphabet");
  // Seven bytes are the two flag bytes and "alpha", which is face 5. One byte does not even hold
  // the flags and gives the default face.
  EXPECT_EQ(ReadFontNameRecord(cut.data(), 7), 5);
  EXPECT_EQ(ReadFontNameRecord(cut.data(), 1), 1);
}

TEST_F(FontTableTest, WritingAFaceRecordReadsBackAndAFacePastTheTableWritesNothing) {
  // The answer is the name's length with its zero plus 4; the record is padded to (that length + 5) rounded
  // down to even bytes.
  const struct {
    int16_t face;
    uint32_t size, bytes;
  } kCases[] = {{1, 9, 10}, {2, 10, 10}, {5, 10, 10}, {3, 11, 12}};
  for (const auto& c : kCases) {
    std::vector<uint8_t> record;
    const uint32_t size = WriteFontNameRecord(c.face, &record);
    EXPECT_EQ(size, c.size) << c.face;
    ASSERT_EQ(record.size(), c.bytes) << c.face;
    const int16_t face = c.face;
    const int16_t read = ReadFontNameRecord(record.data(), uint32_t(record.size()));
    // Names are compared, not numbers, because "Zeta" is both face 1 and face 4.
    EXPECT_EQ(fonts().Face(read - 1), fonts().Face(face - 1)) << face;
  }
  std::vector<uint8_t> record;
  EXPECT_EQ(WriteFontNameRecord(6, &record), 0u);
  EXPECT_TRUE(record.empty());
}

// Face 2 is position 1, Arial. Zero, negative numbers and 99 lead to no position and must not be
// used as an index.
TEST_F(FontTableTest, AStyleOutsideTheTableIsDrawnInTheDefaultFace) {
  const struct {
    int16_t face;
    const char* family;
  } kCases[] = {{0, "Zeta"}, {-3, "Zeta"}, {2, "Arial"}, {99, "Zeta"}};
  for (const auto& c : kCases) {
    TextStyle style{};
    style.word[kStyleFont] = c.face;
    style.word[kStyleSize] = 12;
    QFont font;
    Host().TextStyleToLogFont(&font, style);
    EXPECT_EQ(font.families().value(0), QString::fromUtf8(c.family)) << c.face;
  }
}

TEST_F(FontTableTest, AFaceShowsWhatItCanAndMapsTheRestToTheSymbolFace) {
  std::vector<FontFamilyInfo> families = {{"DejaVu Sans", 0, true}};
  fonts().Build(families, QStringLiteral("DejaVu Sans"));
  fonts().Finish();
  // The face has a glyph for alpha: no Symbol code, no brace name.
  EXPECT_EQ(fonts().GetFontMapValue(u'\u03B1', 1), 0);
  EXPECT_EQ(fonts().GetFontMapText(u'\u03B1', 1), nullptr);
  // A character outside the Symbol face never maps.
  EXPECT_EQ(fonts().GetFontMapValue(u'Q', 1), 0);
  EXPECT_FALSE(fonts().braceNames().empty());
}

// --- the font menu and its command ---

struct FormatCalls {
  std::vector<TextStyle> changes;
  std::vector<int> recentAdded;
  std::vector<int> recent;
};
// The recording operations capture nothing, so they reach the running test's lists through this
// pointer, which is null outside a FontMenuTest.
FormatCalls* gFormat = nullptr;

CurrentTextFormatOps RecordingFormatOps() {
  CurrentTextFormatOps ops{};
  ops.SetCurrentTextFormat = [](const TextStyle* change, int, int) { gFormat->changes.push_back(*change); };
  ops.AddRecentFont = [](int position) { gFormat->recentAdded.push_back(position); };
  ops.GetRecentFont = [](int index) {
    return index < int(gFormat->recent.size()) ? gFormat->recent[size_t(index)] : -1;
  };
  return ops;
}

class FontMenuTest : public FontTableTest {
 protected:
  FontMenuTest() { gFormat = &calls_; }
  ~FontMenuTest() override { gFormat = nullptr; }
  FormatCalls calls_;
  CurrentTextFormatOpsInstaller ops_{RecordingFormatOps()};
};

// Four-digit numbers make the sorted order the counting order. Position 0 gets no item, so
// position 1 has id 32900 and position 1000 has 33899. Without recent fonts no title or separator
// adds to the count.
TEST_F(FontMenuTest, TheMenuListsAtMostAThousandFaces) {
  std::vector<FontFamilyInfo> families;
  for (int i = 0; i < 1200; ++i)
    families.push_back({QStringLiteral("Face %1").arg(i, 4, 10, QLatin1Char('0')), 0, true});
  fonts().Build(families, QString());
  fonts().Finish();
  QMenu menu;
  BuildFontMenu(&menu, nullptr, 0, fonts(), nullptr);
  ASSERT_EQ(menu.actions().size(), 1000);
  EXPECT_EQ(menu.actions().first()->data().toInt(), 32900);
  EXPECT_EQ(menu.actions().last()->data().toInt(), 33899);
}

// The recent positions 3 and 1 give "Zeta" and "Arial" in that order. The 2 passed in is the
// position to check, "Symbol", item 5 of the menu. An id is 32899 plus the position, so the recent
// "Zeta" runs 32902.
TEST_F(FontMenuTest, RecentFontsComeFirstUnderTheirTitleAndChoosingAnItemRunsItsCommand) {
  calls_.recent = {3, 1};
  QMenu menu;
  QAction* anchor = menu.addAction(QStringLiteral("after"));
  std::vector<int> chosen;
  BuildFontMenu(&menu, anchor, 2, fonts(), [&](int id) { chosen.push_back(id); });
  QStringList texts;
  for (QAction* action : menu.actions()) texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(texts, (QStringList{"Recent Fonts", "Zeta", "Arial", "-", "Arial", "Symbol", "Zeta", "alpha", "after"}));
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
  EXPECT_TRUE(menu.actions()[5]->isChecked());
  menu.actions()[1]->trigger();
  EXPECT_EQ(chosen, std::vector<int>{32902});
}

// 32902 is position 3: the change carries face 4, while the recent list gets the position itself.
// Of the refused ids, 32899 would be position 0 and 32904 is position 5, one past the table.
TEST_F(FontMenuTest, AFontCommandAppliesItsFaceAndRecordsItAsRecent) {
  EXPECT_TRUE(ApplyFontCommand(32902, 0, fonts()));
  ASSERT_EQ(calls_.changes.size(), 1u);
  EXPECT_EQ(calls_.changes[0].word[kStyleFont], 4);
  EXPECT_EQ(calls_.changes[0].word[kStyleSize], 0);
  EXPECT_EQ(calls_.recentAdded, std::vector<int>{3});
  // Ids that name no face of the table change nothing.
  for (int id : {32899, 32904, 33900, 40000}) EXPECT_FALSE(ApplyFontCommand(id, 0, fonts())) << id;
  EXPECT_EQ(calls_.changes.size(), 1u);
}

}  // namespace font_table_test
}  // namespace vmrtest
