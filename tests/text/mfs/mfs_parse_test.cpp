// Reading markup: the grammar, the results, paragraph maps, envelopes, parameters and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine_memory.h"
#include "tests/support/heap_failures.h"
#include "tests/support/support.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"

using namespace mfstest;

namespace {

// Parse options whose parameter callback records every code it is handed and answers a text run of the
// code under the parent.
struct RecordingOptions {
  // This must stay the first member. The parser knows only a pointer to MfsParseOptions, and
  // RecordParameter casts that pointer back to the whole struct to reach codes and answer.
  MfsParseOptions options;
  std::vector<std::u16string>* codes;
  ResultCode answer;
};

ResultCode RecordParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                           MfsParseOptions* options) {
  auto* recording = reinterpret_cast<RecordingOptions*>(options);
  std::u16string text;
  // The code arrives untyped, and the encoding tells whether length counts 16-bit units or bytes.
  // Bytes are widened through unsigned char, so that values above 0x7F do not turn negative first.
  if (options->encoding == kEncodingUtf16) {
    text.assign(static_cast<const char16_t*>(code), static_cast<size_t>(length));
  } else {
    for (int32_t i = 0; i < length; ++i) text.push_back(static_cast<unsigned char>(static_cast<const char*>(code)[i]));
  }
  recording->codes->push_back(text);
  // The code is recorded before this test, but a failing answer returns without building a node,
  // so nothing is left under the parent.
  if (recording->answer >= kMfsParseNoMemory) return recording->answer;
  *node = NewTextNode(parent, text.data(), static_cast<int32_t>(text.size()));
  return recording->answer;
}

}  // namespace

// A run is either quoted or counted. A quoted one ends at the quote mark that opened it, so the
// other kind may stand inside. A counted one takes exactly the given number of characters, even
// '<', '>' and quotes. The count is hexadecimal: 10 announces 16 characters, and no digits mean
// none.
TEST(MfsParse, TextRunsQuotedAndCounted) {
  struct Case {
    std::u16string markup;
    std::u16string text;
  } cases[] = {
      {u"<T3x<>'>", u"<>'"},
      {u"<Tx>", u""},
      {u"<T''>", u""},
      {u"<T'a\"b'>", u"a\"b"},
      {u"<T\"it's\">", u"it's"},
      {u"<T10x0123456789abcdef>", u"0123456789abcdef"},
      {u"<T2x\u00e9\u2225>", u"\u00e9\u2225"},
  };
  for (const Case& c : cases) {
    ResultCode result = -1;
    Tree tree = Parse(c.markup, &result);
    ASSERT_TRUE(tree) << vmrtest::Utf8(c.markup);
    EXPECT_EQ(result, kMfsParseOk);
    EXPECT_EQ(tree->type, kMfsTextRun);
    EXPECT_EQ(RunText(tree.get()), c.text) << vmrtest::Utf8(c.markup);
  }
  EXPECT_EQ(Write(Parse(u"<Tx>").get()), u"<T''>");
  EXPECT_EQ(Write(Parse(u"<T''>").get(), 0), u"<T''>");
}

TEST(MfsParse, ResultsAndTrees) {
  struct Case {
    std::u16string markup;
    ResultCode result;
  } cases[] = {
      {u"<VQ<T'a'>>", kMfsParseWarning},    {u"<?2<T'a'>>", kMfsParseSyntaxError},
      {u"<?0<T'a'>>", kMfsParseOk},         {u"<0>", kMfsParseOk},
      {u"<%A>", kMfsParseWarning},  // no parameter callback: a placeholder
      {u"T'a'>", kMfsParseSyntaxError},     {u"<Q>", kMfsParseSyntaxError},
      {u"<H<T'a'>", kMfsParseSyntaxError},  {u"<T'a>", kMfsParseSyntaxError},
      {u"<T5xab>", kMfsParseSyntaxError},   {u"<T>", kMfsParseSyntaxError},
      {u"<S#14W2", kMfsParseSyntaxError},   {u"<V", kMfsParseSyntaxError},
      {u"<%2L1>", kMfsParseSyntaxError},    {u"<\u0100>", kMfsParseSyntaxError},
      {u"<H\u0148>", kMfsParseSyntaxError}, {u"<H<T'a'>>trailing text is ignored", kMfsParseOk},
  };
  for (const Case& c : cases) {
    ResultCode result = -1;
    Tree tree = Parse(c.markup, &result);
    EXPECT_EQ(result, c.result) << vmrtest::Utf8(c.markup);
    // A tree comes back exactly when the result is below kMfsParseNoMemory. A warning, such as for
    // an unknown alignment letter, therefore still gives a tree, while choosing alternative 2 of
    // one gives none.
    EXPECT_EQ(tree != nullptr, c.result < kMfsParseNoMemory) << vmrtest::Utf8(c.markup);
  }
}

// Elements written one after another are read in turn: each parse answers the characters up to and with its
// closing '>', even where a text run holds a '>' of its own.
TEST(MfsParse, CountedParsesAnswerTheCharactersOfTheirElement) {
  // The first element takes 7 characters, since its count of 2 covers the inner '>' and the a. The
  // second takes 2 + 6 + 4 + 1 = 13. Reading then stands at 20, on the '0', which no parse has
  // touched.
  const std::string text = "<T2x>a><H<T'b'><Tx>>0<V";
  std::vector<int32_t> used;
  int32_t at = 0;
  for (int i = 0; i < 2; ++i) {
    MfsParseOptions options = kMfsParse8Bit;
    MfsNode* tree = nullptr;
    int32_t count = -1;
    ASSERT_EQ(ParseMfsCounted(&options, &tree, text.data() + at, static_cast<int32_t>(text.size()) - at, &count),
              kMfsParseOk);
    FreeMfsNode(tree);
    used.push_back(count);
    at += count;
  }
  EXPECT_EQ(used, (std::vector<int32_t>{7, 13}));
  EXPECT_EQ(text[static_cast<size_t>(at)], '0');
  MfsParseOptions options = kMfsParse8Bit;
  MfsNode* tree = nullptr;
  int32_t count = -1;
  EXPECT_EQ(ParseMfsCounted(&options, &tree, "<V", 2, &count), kMfsParseSyntaxError);
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(count, 0) << "a failed parse took nothing";
}

TEST(MfsParse, ParagraphAlignmentChoiceAndPlaceholder) {
  Tree centred = Parse(u"<VQ<T'a'>>");
  ASSERT_TRUE(centred);
  EXPECT_EQ(ParagraphAlignmentOf(centred.get()), kAlignCentre);
  EXPECT_EQ(ParagraphAlignmentOf(Parse(u"<VR<T'a'>>").get()), kAlignRight);

  Tree none = Parse(u"<?0<T'a'>>");
  // Choosing 0 is valid: the alternative is kept and counted, but none is chosen.
  ASSERT_TRUE(none);
  EXPECT_EQ(CountChoiceAlternatives(none.get()), 1);
  EXPECT_EQ(GetChosenAlternative(none.get()), nullptr);
  Tree chosen = Parse(u"<?2x1F<T'a'><T'b'>>");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->value, 0x1F);
  EXPECT_EQ(RunText(GetChosenAlternative(chosen.get())), u"b");
  // The alternatives hang outside the child list, so a walk along firstChild and nextSibling does
  // not meet them.
  EXPECT_EQ(chosen->firstChild, nullptr);

  EXPECT_EQ(Parse(u"<0>")->type, kMfsPlaceholder);
}

// The size is read as hexadecimal, so #14 is 20 in decimal. Z7 does not keep the level after it
// from being read.
TEST(MfsParse, StyleAttributes) {
  Tree tree = Parse(u"<SP2#14W2Z7+1<T'x'>>");
  ASSERT_TRUE(tree);
  const TextStyle* words = StyleNodeWords(tree.get());
  EXPECT_EQ(words->word[kStyleFont], 2);
  EXPECT_EQ(words->word[kStyleSize], 0x14);
  EXPECT_EQ(words->word[kStyleWeight], 2);
  EXPECT_EQ(words->word[kStyleLevel], 1);
  Tree wide = Parse(u"<S#12345<0>>");  // only the low 16 bits are kept
  EXPECT_EQ(static_cast<uint16_t>(StyleNodeWords(wide.get())->word[kStyleSize]), 0x2345);
}

// A style with several children gets a row to hold them, so the tree is written with an <H that
// the markup did not have.
TEST(MfsParse, StyleWithSeveralChildrenHoldsThemInOneRow) {
  Tree tree = Parse(u"<S#14<T'a'><!70><T'b'>>");
  ASSERT_TRUE(tree);
  MfsNode* row = tree->firstChild;
  ASSERT_TRUE(row);
  EXPECT_EQ(row->type, kMfsRow);
  EXPECT_EQ(row->nextSibling, nullptr);
  EXPECT_EQ(row->parent, tree.get());
  EXPECT_EQ(Write(tree.get()), u"<S#14<H<T'a'><!70><T'b'>>>");
}

TEST(MfsParse, FontNumbersGoThroughTheCallback) {
  MfsParseOptions options = kMfsParseWide;
  options.fontIn = [](uint16_t stored, MfsParseOptions*) { return static_cast<uint16_t>(stored + 10); };
  Tree tree = Parse(u"<SP3<0>>", nullptr, &options);
  EXPECT_EQ(StyleNodeWords(tree.get())->word[kStyleFont], 13);
}

// A code may be counted, quoted, put in square brackets or given bare. In <%1> the digit has no x
// after it, so it is the code itself and not a count. Brackets let a code hold whole elements with
// their '>'. An empty code still reaches the callback, once.
TEST(MfsParse, ParameterCodes) {
  struct Case {
    std::u16string markup;
    std::u16string code;
  } cases[] = {
      {u"<%2xL1>", u"L1"}, {u"<%''>", u""},     {u"<%>", u""},           {u"<%A>", u"A"},
      {u"<%1>", u"1"},     {u"<%'ab'>", u"ab"}, {u"<%\"x'y\">", u"x'y"}, {u"<%[R<T'a'>]>", u"R<T'a'>"},
      {u"<%'>'>", u">"},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> codes;
    RecordingOptions recording{{RecordParameter, nullptr, kEncodingUtf16, 0, 0}, &codes, kMfsParseOk};
    ResultCode result = -1;
    Tree tree = Parse(c.markup, &result, &recording.options);
    EXPECT_EQ(result, kMfsParseOk) << vmrtest::Utf8(c.markup);
    ASSERT_EQ(codes.size(), 1u) << vmrtest::Utf8(c.markup);
    EXPECT_EQ(codes[0], c.code) << vmrtest::Utf8(c.markup);
  }
  // The same codes in 8-bit text.
  for (std::string markup : {"<%2xL1>", "<%''>"}) {
    std::vector<std::u16string> codes;
    // The encoding has to match the 8-bit markup, because RecordParameter chooses the character
    // width by it; the wide value would make it read past the two bytes of L1.
    RecordingOptions recording{{RecordParameter, nullptr, kEncodingUtf8, 0, 0}, &codes, kMfsParseOk};
    ResultCode result = -1;
    Tree tree = Parse8(markup, &result, &recording.options);
    EXPECT_EQ(result, kMfsParseOk);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], markup == "<%''>" ? u"" : u"L1");
  }
}

TEST(MfsParse, ParameterCallbackBuildsUnderTheParentAndMayAbort) {
  std::u16string markup = u"<H<T'a'><%2xL1><T'b'>>";
  std::vector<std::u16string> codes;
  RecordingOptions recording{{RecordParameter, nullptr, kEncodingUtf16, 0, 0}, &codes, kMfsParseOk};
  ResultCode result = -1;
  Tree tree = Parse(markup, &result, &recording.options);
  EXPECT_EQ(result, kMfsParseOk);
  EXPECT_EQ(Write(tree.get()), u"<H<T'a'><T'L1'><T'b'>>");

  // The callback's answer becomes the result of the parse unchanged, even the 7. A warning lets
  // the parse go on and keeps the tree; any answer from kMfsParseNoMemory upwards drops it, the
  // run already read included.
  for (ResultCode answer : {kMfsParseWarning, kMfsParseNoMemory, kMfsParseSyntaxError, ResultCode{7}}) {
    RecordingOptions aborting{{RecordParameter, nullptr, kEncodingUtf16, 0, 0}, &codes, answer};
    Tree kept = Parse(markup, &result, &aborting.options);
    EXPECT_EQ(result, answer);
    EXPECT_EQ(kept != nullptr, answer < kMfsParseNoMemory);
  }
}

TEST(MfsParse, ParagraphMap) {
  const std::u16string markup = u"<VL<T'ab'><T'cd'><T'e'><F19xx64x20x8x>>";
  MfsParseOptions keep = kMfsParseWide;
  keep.flags = kMfsParseKeepWrapWidth;
  Tree tree = Parse(markup, nullptr, &keep);
  ASSERT_TRUE(tree);
  EXPECT_EQ(ParagraphLineCount(tree.get()), 3);
  EXPECT_EQ(ParagraphWrapWidth(tree.get()), 100);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 0), 0x20);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 1), 0);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 2), 0);
  EXPECT_EQ(Write(tree.get()), markup);
  EXPECT_EQ(PlainText(tree.get()), "ab cd\r\ne");

  Tree natural = Parse(markup);
  // Without kMfsParseKeepWrapWidth the width is -1 instead of 100, but the line breaks of the map
  // are still taken.
  EXPECT_EQ(ParagraphWrapWidth(natural.get()), -1);
  EXPECT_EQ(LineBreakEntryAt(natural.get(), 0), 0x20);

  MfsParseOptions ignore = kMfsParseWide;
  ignore.flags = kMfsParseIgnoreMaps | kMfsParseKeepWrapWidth;
  Tree ignored = Parse(markup, nullptr, &ignore);
  ASSERT_TRUE(ignored);
  // Ignoring maps wins over keeping the width: nothing of the map is used, and the width is 0
  // rather than -1.
  EXPECT_EQ(ParagraphWrapWidth(ignored.get()), 0);
  EXPECT_EQ(LineBreakEntryCount(ignored.get()), 0);
}

TEST(MfsParse, NestedParagraphMapsAddValues) {
  // Lines 0 and 2 break softly at a blank, line 1 with value 1; the 1 map nests the 0x20 map.
  const std::u16string markup = u"<VC<T'a'><T'b'><T'c'><T'd'><F18xx64x1x4x<F19xx64x20xAx>>>";
  MfsParseOptions keep = kMfsParseWide;
  keep.flags = kMfsParseKeepWrapWidth;
  Tree tree = Parse(markup, nullptr, &keep);
  ASSERT_TRUE(tree);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 0), 0x20);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 1), 1);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 2), 0x20);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 3), 0);
  EXPECT_EQ(Write(tree.get()), markup);
}

TEST(MfsParse, MalformedParagraphMapsAreSyntaxErrors) {
  for (std::u16string markup : {
           u"<VL<T'a'><T'b'><F19xx0x20x8x>>",         // zero wrap width
           u"<VL<T'a'><T'b'><F18xx64x20x8x>>",        // count one short: the character there is 'x'
           u"<VL<T'a'><T'b'><F19xx64x20xGx>>",        // not a hex digit
           u"<VL<T'a'><T'b'><F1FFxx64x20x8x>>",       // count past the end
           u"<VL<T'a'><T'b'><F19xx64x20x8x<T'a'>>>",  // an element nested in a map
       }) {
    ResultCode result = 0;
    EXPECT_FALSE(Parse(markup, &result)) << vmrtest::Utf8(markup);
    EXPECT_EQ(result, kMfsParseSyntaxError) << vmrtest::Utf8(markup);
  }
}

TEST(MfsParse, MapBitsOfLinesNotYetReadAreIgnored) {
  MfsParseOptions keep = kMfsParseWide;
  keep.flags = kMfsParseKeepWrapWidth;
  // The bits F mark four lines, but the map stands after the first one, and only lines already
  // read can take a value. The lines added later start with 0.
  Tree tree = Parse(u"<VL<T'a'><F19xx64x20xFx><T'b'><T'c'>>", nullptr, &keep);
  ASSERT_TRUE(tree);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 0), 0x20);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 1), 0);
  EXPECT_EQ(LineBreakEntryAt(tree.get(), 2), 0);
}

TEST(MfsParse, Envelopes) {
  struct Case {
    std::u16string markup;
    std::u16string written;
  } cases[] = {
      {u"<FPDx<T'a'><T'bc'>>", u"<T'bc'>"},    // the last element of the region
      {u"<FP0>", u"<0>"},                      // an empty region
      {u"<FP9x<T'a'><T>>", u"<T'a'>"},         // an error ends the region, the result so far stays
      {u"<FP6x<T'a'><T'other'>>", u"<T'a'>"},  // elements after the region are dropped
      {u"<FQ3xabc<T'x'>>", u"<0>"},            // other envelopes give a placeholder
      {u"<H<T'a'><FP6x<T'b'>><T'c'>>", u"<H<T'a'><T'b'><T'c'>>"},
  };
  // The count of the region is hexadecimal: D is 13, the 6 characters of <T'a'> and the 7 of
  // <T'bc'>. Of several elements in the region the last one wins, and what follows the region is
  // read but not kept.
  for (const Case& c : cases) {
    ResultCode result = -1;
    Tree tree = Parse(c.markup, &result);
    ASSERT_TRUE(tree) << vmrtest::Utf8(c.markup);
    EXPECT_LT(result, kMfsParseNoMemory);
    EXPECT_EQ(Write(tree.get()), c.written) << vmrtest::Utf8(c.markup);
  }
  ResultCode result = 0;
  // Elements after the region are dropped but must still be well formed. A broken one fails the
  // whole parse, unlike the error inside a region above.
  EXPECT_FALSE(Parse(u"<FP0<T'a>>", &result));
  EXPECT_EQ(result, kMfsParseSyntaxError);
}

TEST(MfsParse, EightBitTextThroughTheEncoding) {
  MfsParseOptions utf8 = kMfsParse8Bit;
  utf8.encoding = kEncodingUtf8;
  // In 8-bit text the count is in bytes: 3 + 2 + 1 = 6 bytes give three characters.
  Tree tree = Parse8("<T6x\xE2\x88\xA5\xC3\xA9x>", nullptr, &utf8);
  ASSERT_TRUE(tree);
  EXPECT_EQ(RunText(tree.get()), u"\u2225\u00e9x");
  EXPECT_EQ(utf8.inexact, 0);

  MfsParseOptions latin = kMfsParse8Bit;
  // The default 8-bit encoding reads 0x96 as an en dash, as Windows-1252 does; in Latin-1 it would
  // be a control character.
  Tree quoted = Parse8("<T'caf\xE9 \x96'>", nullptr, &latin);
  ASSERT_TRUE(quoted);
  EXPECT_EQ(RunText(quoted.get()), u"caf\u00e9 \u2013");

  // A long run goes through an allocated buffer; a broken sequence marks the parse inexact.
  std::string longRun = "<T" + std::string("12C") + "x" + std::string(299, 'a') + "\xFF" + ">";
  // The count 12C is 300: 299 letters and the byte 0xFF, which is not valid UTF-8. That byte still
  // yields one character, so the length stays 300 and only the inexact flag tells of the loss.
  Tree converted = Parse8(longRun, nullptr, &utf8);
  ASSERT_TRUE(converted);
  int32_t length = 0;
  GetTextNodeText(converted.get(), &length);
  EXPECT_EQ(length, 300);
  EXPECT_EQ(utf8.inexact, 1);
}

// depth elements, each opened by open and closed by '>', around a placeholder.
static std::u16string Nested(int depth, const std::u16string& open) {
  std::u16string markup;
  for (int i = 0; i < depth - 1; ++i) markup += open;
  markup += u"<0>";
  return markup + std::u16string(static_cast<size_t>(depth - 1), u'>');
}

// Gives upper-case digits without leading zeros, lowest digit first and each next one put in
// front: 165 becomes A5. Zero gives an empty string.
static std::u16string Hex(size_t n) {
  std::u16string digits;
  for (; n; n >>= 4) digits.insert(digits.begin(), u"0123456789ABCDEF"[n & 0xF]);
  return digits;
}

TEST(MfsParse, NestingDeeperThan256IsRefused) {
  for (std::u16string open : {u"<H", u"<?1", u"<S#2", u"</"}) {
    ResultCode result = -1;
    // The placeholder counts as a level, so kMfsMaxNesting allows one opening fewer than its
    // value. Warnings are accepted here; only a refusal would be wrong.
    EXPECT_TRUE(Parse(Nested(kMfsMaxNesting, open), &result)) << vmrtest::Utf8(open);
    EXPECT_LT(result, kMfsParseNoMemory);
    EXPECT_FALSE(Parse(Nested(kMfsMaxNesting + 1, open), &result)) << vmrtest::Utf8(open);
    EXPECT_EQ(result, kMfsParseSyntaxError);
  }
  ResultCode result = -1;
  EXPECT_FALSE(Parse(Nested(300, u"<H"), &result));
  EXPECT_EQ(result, kMfsParseSyntaxError);

  // The content of an envelope counts one level deeper than the envelope.
  for (int inner : {55, 56}) {
    // 200 rows, the envelope and 55 levels of content make 256, which is still allowed; 56 levels
    // make 257.
    std::u16string content = Nested(inner, u"<H");
    std::u16string envelope = u"<FP" + Hex(content.size()) + u"x" + content + u">";
    std::u16string markup;
    for (int i = 0; i < 200; ++i) markup += u"<H";
    markup += envelope + std::u16string(200, u'>');
    Tree tree = Parse(markup, &result);
    EXPECT_EQ(tree != nullptr, inner == 55) << inner;
  }
}

TEST(MfsParse, CountsRunningPastTheEndAllocateNothing) {
  // Every allocation refused: a result of 3 rather than 2 shows the count was checked first.
  for (std::string markup :
       {"<TFFFFFFFFxab>", "<T7FFFFFFFxab>", "<%FFFFFFFFxab>", "<FPFFFFFFFFx<0>>", "<T'abc", "<S#14W2"}) {
    SetEngineHeapFailures(0, -1);
    ResultCode result = -1;
    Tree tree = Parse8(markup, &result);
    SetEngineHeapFailures(0, 0);
    EXPECT_EQ(result, kMfsParseSyntaxError) << markup;
    EXPECT_FALSE(tree);
  }
  // This map is checked with a working heap, since the paragraph and its first run must be
  // allocated before the parser reaches the count.
  ResultCode result = 0;
  EXPECT_FALSE(Parse8("<VL<T'a'><F1FFFFFFFFx>>", &result));
  EXPECT_EQ(result, kMfsParseSyntaxError);
}

TEST(MfsParse, MemoryShortageLeavesNoTree) {
  const std::u16string markup = u"<VL<S#14<H<T'ab'><!101>>><?1x2<H<T'x'><0>></<T'1'><T'2'>>><F18xx64x1x4x>>";
  // The tree lives outside the callbacks, so that the one from the successful run can be written
  // out after the sweep. Each new run replaces what the run before left.
  Tree tree;
  ResultCode result = -1;
  vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(
      200,
      [&](int) {
        MfsParseOptions options = kMfsParseWide;
        options.flags = kMfsParseKeepWrapWidth;
        result = -1;
        tree = Parse(markup, &result, &options);
        return result == kMfsParseOk;
      },
      [&](int skip, bool succeeded) {
        // A failed run must report the shortage itself and not a syntax error, and must not hand
        // out a partial tree.
        if (succeeded) return;
        EXPECT_EQ(result, kMfsParseNoMemory) << skip;
        EXPECT_FALSE(tree);
      });
  ASSERT_TRUE(sweep.succeeded);
  EXPECT_EQ(Write(tree.get()), markup);
  EXPECT_GT(sweep.failedRuns, 5);
}
