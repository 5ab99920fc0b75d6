// Writing markup and plain text: quoting, attributes, the writer flags, hooks, 8-bit output, paragraph maps
// and symbol names.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/support.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/labels/symbol_names.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_values.h"

using namespace mfstest;

// Compares the writer's exact output with expected strings, mostly from tables of markup, flags
// and result. Markup is parsed into a tree and written back, either as markup or as plain text.
// The writer can run without a buffer to return a count and then with one to fill it, so several
// tests check that both passes agree. Numbers in markup are hexadecimal: <!101> is the symbol the
// name test calls 257. The writer prefers single quotes, turns to double quotes around an
// apostrophe, and falls back on a counted text when both occur; zero attributes are left out.
TEST(MfsWrite, QuotingAndAttributes) {
  struct Case {
    std::u16string markup;
    uint16_t flags;
    std::u16string written;
  } cases[] = {
      {u"<S#14W2<T'x'>>", kMfsWriteQuoteTexts, u"<S#14W2<T'x'>>"},
      {u"<S#14W2<T'x'>>", 0, u"<S#14W2<T1xx>>"},
      {u"<S#0<T'x'>>", kMfsWriteQuoteTexts, u"<S<T'x'>>"},
      {u"<SP1#0W2S2U2O3T2R100G1L1+2<0>>", 0, u"<SP1W2S2U2O3T2R100G1L1+2<0>>"},
      {u"<T\"it's\">", kMfsWriteQuoteTexts, u"<T\"it's\">"},
      {u"<T5xa'b\"c>", kMfsWriteQuoteTexts, u"<T5xa'b\"c>"},
      {u"<T''>", 0, u"<T''>"},
      {u"<!101>", 0, u"<!101>"},
      {u"<!12C>", 0, u"<!12C>"},  // codes past the program's symbols are kept
      {u"<!0>", 0, u"<!>"},
      {u"<VX<T'a'>>", kMfsWriteQuoteTexts, u"<VC<T'a'>>"},
      {u"<?2x1F<T'a'><T'b'>>", kMfsWriteQuoteTexts, u"<?2x1F<T'a'><T'b'>>"},
      {u"<?0<T'a'>>", kMfsWriteQuoteTexts, u"<?<T'a'>>"},
      {u"<(<[<{<|<R</<T'1'><T'2'>>>>>>>", kMfsWriteQuoteTexts, u"<(<[<{<|<R</<T'1'><T'2'>>>>>>>"},
  };
  for (const Case& c : cases) {
    Tree tree = Parse(c.markup);
    ASSERT_TRUE(tree) << vmrtest::Utf8(c.markup);
    EXPECT_EQ(Write(tree.get(), c.flags), c.written) << vmrtest::Utf8(c.markup);
  }
}

// The blank between rows is written in the counted form, <T1x >, even when quoting is on. Choices
// count from one, so ?2 keeps the second alternative with its style, and ?0, with nothing chosen,
// gives <0>.
TEST(MfsWrite, Flags) {
  struct Case {
    std::u16string markup;
    uint16_t flags;
    std::u16string written;
  } cases[] = {
      // Paragraphs as rows, a blank run between lines whatever they hold, no map.
      {u"<VC<T'a'><H<T'b'><!70>><T'c'><F19xx64x20x8x>>", kMfsWriteParagraphsAsRows | kMfsWriteQuoteTexts,
       u"<H<T'a'><T1x ><H<T'b'><!70>><T1x ><T'c'>>"},
      // Style runs dropped, their content kept; an empty one leaves nothing.
      {u"<H<S#14<T'a'>><S#2><T'b'>>", kMfsWriteDropStyles | kMfsWriteQuoteTexts, u"<H<T'a'><T'b'>>"},
      {u"<S#14<H<T'a'><T'b'>>>", kMfsWriteDropStyles | kMfsWriteQuoteTexts, u"<H<T'a'><T'b'>>"},
      // Choices as their chosen alternative, or a placeholder.
      {u"<H<?2<T'a'><S#2<T'b'>>><?0<T'c'>>>", kMfsWriteChosenOnly | kMfsWriteQuoteTexts, u"<H<S#2<T'b'>><0>>"},
  };
  for (const Case& c : cases) {
    Tree tree = Parse(c.markup);
    ASSERT_TRUE(tree) << vmrtest::Utf8(c.markup);
    EXPECT_EQ(Write(tree.get(), c.flags), c.written) << vmrtest::Utf8(c.markup);
  }
}

// A count pass that came out too small would make callers allocate short buffers, so each text is
// tried with combinations of encoding and flags.
TEST(MfsWrite, CountEqualsWrittenLength) {
  for (std::u16string markup : {u"<VR<S#14W2<T'ab'>><?1x7<T'\u2225'><!101>><-<T'x'><T'i'>><F18xx64x1x4x>>",
                                u"<T'caf\u00e9 \u2013 \U0001D400'>", u"<H<T\"'\"><T3x'\"x>>"}) {
    Tree tree = Parse(markup);
    ASSERT_TRUE(tree);
    for (EncodingIndex encoding : {kEncodingUtf16, kEncodingUtf8, kEncodingWindowsLatin}) {
      for (uint16_t flags : {0, 0x10, 0x1E, 0x01, 0xC5}) {
        // Built anew for each combination, so a flag the writer sets, such as the one for loss,
        // does not carry over to the next.
        MfsWriteOptions options{nullptr, nullptr, flags, encoding};
        int32_t counted = WriteMfs(tree.get(), nullptr, &options);
        // The count is in output units, not bytes. UTF-16 markup takes two bytes a unit, but plain
        // text is 8-bit even when the encoding says UTF-16.
        int width = encoding == kEncodingUtf16 && !(flags & kMfsWritePlainText) ? 2 : 1;
        // Eight extra bytes of '#' follow the counted space and reveal a write past it.
        std::string buffer(static_cast<size_t>(counted) * width + 8, '#');
        EXPECT_EQ(WriteMfs(tree.get(), buffer.data(), &options), counted);
        EXPECT_EQ(buffer.substr(static_cast<size_t>(counted) * width), "########");  // nothing past the count
      }
    }
  }
}

// Counted texts give the length in output bytes: 'café –' has six characters, but é takes two
// bytes and the dash three in UTF-8, hence T9x.
TEST(MfsWrite, EightBitOutputConvertsAndReportsLoss) {
  Tree tree = Parse(u"<H<T'caf\u00e9 \u2013'><T'\u2225'>>");
  uint16_t flags = 0;
  // The loss flag is passed in already set, which shows that the writer clears it when everything
  // converts.
  EXPECT_EQ(Write8(tree.get(), kEncodingUtf8, kMfsWriteQuoteTexts | kMfsWriteLossy, &flags),
            "<H<T'caf\xC3\xA9 \xE2\x80\x93'><T'\xE2\x88\xA5'>>");
  EXPECT_EQ(flags & kMfsWriteLossy, 0);
  EXPECT_EQ(Write8(tree.get(), kEncodingUtf8, 0), "<H<T9xcaf\xC3\xA9 \xE2\x80\x93><T3x\xE2\x88\xA5>>");
  // The Windows encoding has no parallel sign, so it becomes '?' and the loss is reported.
  EXPECT_EQ(Write8(tree.get(), kEncodingWindowsLatin, kMfsWriteQuoteTexts, &flags), "<H<T'caf\xE9 \x96'><T'?'>>");
  EXPECT_EQ(flags & kMfsWriteLossy, kMfsWriteLossy);
}

// The first hook maps font numbers: 2 * 16 = 32, written in hexadecimal as 20. The second may
// replace a node's output, here for the symbol only.
TEST(MfsWrite, NodeHookAndFontNumbers) {
  Tree tree = Parse(u"<H<SP2<T'a'>><!70><T'b'>>");
  MfsWriteOptions options{[](uint16_t font, MfsWriteOptions*) { return static_cast<uint16_t>(font * 16); },
                          [](const MfsNode* node, void* output, int32_t* count, MfsWriteOptions*) {
                            // Returning 0 leaves the node to the normal writer; 1 means that the
                            // hook has written it.
                            if (node->type != kMfsSymbol) return 0;
                            // The output is null in the counting pass, so the copy is skipped, but
                            // the count must be set in both passes.
                            if (output) std::char_traits<char16_t>::copy(static_cast<char16_t*>(output), u"<0>", 3);
                            *count = 3;
                            return 1;
                          },
                          kMfsWriteQuoteTexts, kEncodingUtf16};
  EXPECT_EQ(WriteWith(tree.get(), &options), u"<H<SP20<T'a'>><0><T'b'>>");
}

namespace {

MfsNode* ContentOfX(const MfsNode*) { return NewTextNode(nullptr, u"x", 1); }

}  // namespace

// A live value is written as the content its callback supplies. Without a callback it becomes <0>
// in markup and nothing in plain text. Copying the tree keeps the callback, so the copy writes the
// same.
TEST(MfsWrite, LiveValuesWriteTheirContent) {
  Tree row(NewMfsNode(kMfsRow, nullptr, 0));
  // The nodes are created under the row, whose holder owns them, so they need no holders of their
  // own.
  MfsNode* bare = NewMfsNode(kMfsLiveValue, row.get(), 0);
  MfsNode* live = NewMfsNode(kMfsLiveValue, row.get(), 0);
  ASSERT_TRUE(bare && live);
  EXPECT_EQ(bare->width, 52);
  EXPECT_EQ(bare->ascent, 50);
  LivePayload(live)->content = ContentOfX;
  EXPECT_EQ(Write(row.get()), u"<H<0><T'x'>>");
  EXPECT_EQ(PlainText(row.get()), "x");
  Tree copy(CopyMfsTree(row.get()));
  EXPECT_EQ(Write(copy.get()), u"<H<0><T'x'>>");
}

// Structures become linear text: a fraction or power gets brackets, and a subscript part that is
// absent leaves none behind. The symbol flag picks names, some with a trailing blank, instead of
// characters. An unpaired surrogate is written as U+FFFD. The dash literal is split before its "2"
// because that digit would otherwise be read as part of the hexadecimal escape.
TEST(MfsWrite, PlainText) {
  struct Case {
    std::u16string markup;
    uint16_t flags;
    std::string text;
  } cases[] = {
      {u"</<T'1'><T'2'>>", 0, "(1/2)"},
      {u"<+<T'x'><T'2'>>", 0, "(x^2)"},
      {u"<-<T'x'><T'i'>>", 0, "x[i]"},
      {u"<-<T'x'>>", 0, "x"},
      {u"<R<T'2'>>", 0, "\xE2\x88\x9A(2)"},
      {u"<H<(<T'a'>><[<T'b'>><{<T'c'>><|<T'd'>>>", 0, "(a)[b]{c}|d|"},
      {u"<H<S#14<T'a'>><0><?2<T'x'><T'b'>><?0<T'y'>>>", 0, "ab"},
      {u"<VL<T'a'><T'b'><T'c'>>", 0, "a\r\nb\r\nc"},
      {u"<VL<T'a'><T'b'><T'c'>>", kMfsWriteParagraphsAsRows, "a b c"},
      {u"<T'1\u20132'>", 0,
       "1\xE2\x80\x93"
       "2"},
      {u"<T'1\u20132\u2013'>", kMfsWriteDashAsMinus, "1-2-"},
      {u"<!103>", 0, "-"},
      {u"<!103>", kMfsWriteDashAsMinus, "-"},
      {u"<!101>", 0, "\xE2\x88\xA5"},
      {u"<!101>", kMfsWriteAsciiSymbols, "Parallel "},
      {u"<!21>", 0, "?"},
      {u"<!21>", kMfsWriteAsciiSymbols, "?"},
      {u"<!70>", 0, "\xCF\x80"},
      {u"<!70>", kMfsWriteAsciiSymbols, "pi"},
      {u"<!100>", 0, "Circle "},
      {u"<!D0>", kMfsWriteAsciiSymbols, "Angle "},
      {u"<!12C>", 0, "?"},
      {u"<T2x\xD800x>", 0, "\xEF\xBF\xBDx"},
  };
  for (const Case& c : cases) {
    Tree tree = Parse(c.markup);
    ASSERT_TRUE(tree) << vmrtest::Utf8(c.markup);
    EXPECT_EQ(PlainText(tree.get(), c.flags), c.text) << vmrtest::Utf8(c.markup);
  }
}

// Of the breaks between the four lines, the first and last come out as blanks and the middle one
// as a line end, so the text follows the stored entries and not the number of lines.
TEST(MfsWrite, PlainTextOfWrappedParagraphShowsSoftBreaks) {
  MfsParseOptions keep = kMfsParseWide;
  keep.flags = kMfsParseKeepWrapWidth;
  Tree tree = Parse(u"<VL<T'ab'><T'cd'><T'e'><T'f'><F19xx64x20xAx<F1Axx64x100x1x>>>", nullptr, &keep);
  ASSERT_TRUE(tree);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 3), 0x100);
  EXPECT_EQ(PlainText(tree.get()), "ab cd\r\ne f");
}

// A map is written only once the paragraph has both a wrap width and a non-zero entry. Setting the
// width alone, as the second check shows, changes nothing in the markup.
TEST(MfsWrite, ParagraphMapsFollowTheEntries) {
  Tree tree = Parse(u"<VL<T'a'><T'b'><T'c'><T'd'><T'e'>>");
  MfsNode* paragraph = tree.get();
  EXPECT_EQ(Write(paragraph), u"<VL<T'a'><T'b'><T'c'><T'd'><T'e'>>");  // no wrap width, no map
  // The call takes the address of a root pointer. The tree is a paragraph already, so the test
  // goes on using its own pointer to it.
  MfsNode* root = paragraph;
  ASSERT_TRUE(SetParagraphWrap(&root, 1, 0x50));
  EXPECT_EQ(Write(paragraph), u"<VL<T'a'><T'b'><T'c'><T'd'><T'e'>>");  // no non-zero entry, no map
  ASSERT_TRUE(SetLineBreakEntry(paragraph, 4, 0x20));
  ASSERT_TRUE(SetLineBreakEntry(paragraph, 1, 0x20));
  ASSERT_TRUE(SetLineBreakEntry(paragraph, 2, 1));
  EXPECT_EQ(Write(paragraph), u"<VL<T'a'><T'b'><T'c'><T'd'><T'e'><F19xx50x1x20x<F1Axx50x20x48x>>>");
  // Null options count as flags 0, so the count equals the length of the unquoted UTF-16 markup.
  EXPECT_EQ(WriteMfs(paragraph, nullptr, nullptr), int32_t(Write(paragraph, 0).size()));
}

// The same code can differ in length by mode: 257 takes three UTF-8 bytes as a character and nine
// as "Parallel ". Codes with neither name nor character, negative ones included, give "?".
TEST(SymbolNames, GroupsGiveNamesThenCharactersThenTheDefault) {
  struct Case {
    int32_t code;
    bool ascii;
    std::string text;
  } cases[] = {
      {257, false, "\xE2\x88\xA5"},
      {257, true, "Parallel "},
      {33, false, "?"},
      {33, true, "?"},
      {32, false, " "},
      {32, true, " "},
      {259, true, "-"},
      {259, false, "-"},
      {222, true, "->"},
      {222, false, "\xE2\x87\x92"},
      {258, false, "\xE2\x96\xB3"},
      {-5, false, "?"},
  };
  for (const Case& c : cases) {
    // The first call only measures; the second fills a string of exactly that size and must return
    // the same count.
    int32_t count = SymbolPlainText(c.code, nullptr, c.ascii);
    std::string text(static_cast<size_t>(count), '\0');
    EXPECT_EQ(SymbolPlainText(c.code, text.data(), c.ascii), count);
    EXPECT_EQ(text, c.text) << c.code << (c.ascii ? " ascii" : "");
  }
}
