/*
 * Checks the fixed tables behind the commands: the map from menu codes to kinds, the columns of a
 * kind's row, the byte-coded rule programs and the string groups. A row's word has two readings.
 * Under the selection-rules handler it is an offset into the program area, where clauses are
 * chained by their length bytes; for the other rows unpacked here it holds a text index and an
 * action index. The program tests lean on one another, since a plain walk over the area works only
 * if the programs leave no gaps.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "foundation/string_groups.h"
#include "interact/commands/command_kinds.h"
#include "interact/menus/rule_programs.h"

namespace command_kinds_test {

TEST(CommandKindsTest, MenuCodesMapToKinds) {
  struct Case {
    int code;
    bool found;
    int kind;
  };
  for (Case c : {Case{144, true, 147}, Case{139, true, 17}, Case{17, true, 18}, Case{5, true, 5}, Case{0, true, 0},
                 Case{16, true, 16}, Case{145, false, kNoCommandKind}, Case{84, false, kNoCommandKind},
                 Case{85, false, kNoCommandKind}, Case{86, false, kNoCommandKind}, Case{-1, false, kNoCommandKind},
                 Case{100000, false, kNoCommandKind}}) {
    // Starting from a value that no case expects exposes a lookup that fails without writing its
    // output.
    int kind = -7;
    EXPECT_EQ(KindOfMenuCode(c.code, &kind), c.found) << c.code;
    EXPECT_EQ(kind, c.kind) << c.code;
  }
}

TEST(CommandKindsTest, EveryKindButTheMarkerEndsHasOneMenuCode) {
  std::vector<int> codesOf(kCommandKindCount, 0);
  for (int code = 0; code < kMenuCodeCount; ++code) {
    int kind = 0;
    // A found kind indexes the vector directly, so it must lie between 0 and kCommandKindCount -
    // 1.
    if (KindOfMenuCode(code, &kind)) ++codesOf[kind];
  }
  for (int kind = 0; kind < kCommandKindCount; ++kind)
    EXPECT_EQ(codesOf[kind], kind >= 139 && kind <= 144 ? 0 : 1) << kind;
}

TEST(CommandKindsTest, ColumnsReadAsTheRowsGiveThem) {
  // Undo and Redo run without the reserve, in the empty-space menu, and leave caption editing running.
  EXPECT_EQ(CommandKindFlags(24), kKindRunsWithoutReserve | kKindInEmptySpaceMenu | kKindKeepsCaptionEditing);
  EXPECT_EQ(CommandKindFlags(25), 0x25);
  EXPECT_EQ(CommandKindWord(25), 1);
  EXPECT_EQ(CommandKindCategory(24), 6);
  // Quit: text 46, action 6; Plot Parametric Curve: text 276, action 79 under the current-sketch handler.
  EXPECT_EQ(PackedTextIndex(CommandKindWord(15)), 46);
  EXPECT_EQ(PackedActionIndex(CommandKindWord(15)), 6);
  EXPECT_EQ(CommandKindUpdateHandler(146), UpdateHandler::kCurrentSketchPackedText);
  // 276 is too large for eight bits, so this row also covers the upper part of the packed text
  // index.
  EXPECT_EQ(PackedTextIndex(CommandKindWord(146)), 276);
  EXPECT_EQ(PackedActionIndex(CommandKindWord(146)), 79);
  EXPECT_EQ(CommandKindCategory(81), 9);
  EXPECT_EQ(CommandKindFlags(81), 0x35);
  EXPECT_EQ(CommandKindRowOf(148), nullptr);
  EXPECT_EQ(CommandKindRowOf(-1), nullptr);
  // A kind without a row reads as word 0, which is also the offset of the first rule program, so
  // the word alone cannot tell whether a kind exists.
  EXPECT_EQ(CommandKindWord(148), 0);
}

// Walks a program from its offset: the clause offsets up to and including its unconditional clause.
std::vector<uint32_t> ClausesOf(uint32_t offset) {
  std::vector<uint32_t> clauses;
  const uint8_t* area = RuleProgramArea();
  for (uint32_t at = offset; at < RuleProgramAreaSize(); at += area[at]) {
    // The first byte is the clause length and counts itself. Below 2 there is no room for an
    // operation, and 0 would keep the walk in place forever, so the program is reported as
    // malformed by an empty list.
    if (area[at] < 2) return {};
    clauses.push_back(at);
    // A clause is unconditional when its first operation already gives the outcome, with no test
    // before it.
    if (area[at + 1] == RuleOp::kResult || area[at + 1] == RuleOp::kStyleItem) return clauses;
  }
  return {};
}

TEST(RuleProgramsTest, ProgramsTileTheAreaAndEndUnconditionally) {
  std::set<uint32_t> starts;
  int ruleKinds = 0;
  for (int kind = 0; kind < kCommandKindCount; ++kind) {
    if (CommandKindUpdateHandler(kind) != UpdateHandler::kSelectionRules) continue;
    ++ruleKinds;
    starts.insert(CommandKindWord(kind));
  }
  EXPECT_EQ(ruleKinds, 107);
  EXPECT_EQ(CommandKindWord(86), CommandKindWord(92));
  EXPECT_EQ(CommandKindWord(93), CommandKindWord(96));
  EXPECT_NE(CommandKindWord(86), CommandKindWord(93));
  // Shared programs collapse in the set. Seven kinds from 86 to 92 on one program save 6 and four
  // from 93 to 96 on another save 3, which leaves 98 distinct offsets.
  EXPECT_EQ(starts.size(), 107u - 6u - 3u);
  uint32_t expected = 0;
  // The set iterates in ascending order, so each start must equal the end of the program before
  // it; a gap or an overlap fails here.
  for (uint32_t start : starts) {
    EXPECT_EQ(start, expected);
    const std::vector<uint32_t> clauses = ClausesOf(start);
    ASSERT_FALSE(clauses.empty()) << start;
    expected = clauses.back() + RuleProgramArea()[clauses.back()];
  }
  EXPECT_EQ(expected, RuleProgramAreaSize());
}

TEST(RuleProgramsTest, EveryResultTextIsACommandText) {
  const uint8_t* area = RuleProgramArea();
  int results = 0;
  for (uint32_t at = 0; at < RuleProgramAreaSize(); at += area[at]) {
    if (area[at] < 8) continue;  // a style-item clause
    // A result takes the last seven bytes of its clause. For a clause at 100 with length 12 it
    // starts at 105; with length 8 it directly follows the length byte.
    const uint32_t result = at + area[at] - 7;
    if (area[result] != RuleOp::kResult) continue;
    ++results;
    // The text index has nine bits: the low eight in one byte and the ninth in the top bit of the
    // next. A low byte of 20 with that bit set gives 276.
    const int text = area[result + 1] + ((area[result + 2] & 0x80) ? 256 : 0);
    EXPECT_FALSE(GroupString(kCommandTextGroup, text).empty()) << "text " << text << " at " << at;
  }
  // Without a minimum count, a walk that recognised no results would pass.
  EXPECT_GT(results, 300);
}

TEST(CommandTextsTest, GroupsHoldTheirTexts) {
  for (int kind = 0; kind < kCommandKindCount; ++kind)
    EXPECT_FALSE(GroupString(kCommandPromptGroup, kind).empty()) << kind;
  EXPECT_EQ(GroupString(kCommandPromptGroup, 61), u"XXXXXX");
  for (int title = 0; title < 22; ++title) EXPECT_FALSE(GroupString(kMenuTitleGroup, title).empty()) << title;
  EXPECT_EQ(GroupString(kMenuTitleGroup, 21), u"&Point Style");
  EXPECT_EQ(GroupString(kCommandTextGroup, 179), u"D&otted");
  EXPECT_EQ(GroupString(kCommandTextGroup, 189), u"&Large");
  EXPECT_EQ(GroupString(kCommandTextGroup, 280), u"&Edit Custom Transforms…");
  EXPECT_EQ(GroupString(kCommandTextGroup, 245), u"&Paste Caption");
}

}  // namespace command_kinds_test
