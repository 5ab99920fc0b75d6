#pragma once
// MFS markup, the one text form of formatted text: `element := '<' tag body '>'`, every character
// significant. Captions and labels in documents are 8-bit markup in the document's encoding, the editor's
// clipboard carries UTF-8 markup and the string table holds 16-bit markup.
//
// A text is 16-bit (encoding index 8, UTF-16 code units) or 8-bit (bytes of the encoding's code page).
// While the structure is read, a 16-bit character above U+00FF never matches a structural character; the
// bodies of text runs and parameter codes are taken character for character.
#include <cstdint>

#include "foundation/text_encodings.h"
#include "platform/result_codes.h"
#include "text/mfs/mfs_node.h"

// Results of ParseMfs. On 2 and 3 no tree is left.
constexpr ResultCode kMfsParseOk = 0;
constexpr ResultCode kMfsParseWarning = 1;
constexpr ResultCode kMfsParseNoMemory = 2;
constexpr ResultCode kMfsParseSyntaxError = 3;

struct MfsParseOptions;
struct MfsWriteOptions;

// Resolves a `<%...>` code: code is length characters of the text's own width (no terminator); the
// callback makes whatever node it likes under parent (free when parent is null) and stores it in *node.
// 2 or more aborts the parse with that result; 0 and 1 go on.
using MfsParameterCallback = ResultCode (*)(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                            MfsParseOptions* options);
// A stored font number (the P attribute) to the running font value.
using MfsFontInCallback = uint16_t (*)(uint16_t stored, MfsParseOptions* options);

// Parse flags.
constexpr uint16_t kMfsParseKeepWrapWidth = 0x1;  // a paragraph map keeps its wrap width (else -1)
constexpr uint16_t kMfsParseIgnoreMaps = 0x2;     // paragraph maps are read over and not applied

struct MfsParseOptions {
  MfsParameterCallback parameter;  // null: a parameter becomes a placeholder and a warning
  MfsFontInCallback fontIn;        // null: font numbers stay as read
  EncodingIndex encoding;          // 8: 16-bit text
  int32_t inexact;                 // set to 1 when an 8-bit run had no exact UTF-16 form; never cleared
  uint16_t flags;
};

// The two predefined parse options: 16-bit text, and 8-bit text in Windows-1252.
inline constexpr MfsParseOptions kMfsParseWide = {nullptr, nullptr, kEncodingUtf16, 0, 0};
inline constexpr MfsParseOptions kMfsParse8Bit = {nullptr, nullptr, kEncodingWindowsLatin, 0, 0};

// Parses one element from text (length characters of the options' width: bytes, or UTF-16 units for
// encoding 8); anything after its closing '>' is ignored. Null options parse as kMfsParseWide. On success
// *tree is a new free tree; on 2 and 3 *tree is null and nothing was left allocated. Nesting deeper than
// kMfsMaxNesting gives 3.
ResultCode ParseMfs(MfsParseOptions* options, MfsNode** tree, const void* text, int32_t length);
// ParseMfs that also answers the characters the element took, through its closing '>' (0 on a failure), so
// that elements written one after another are read in turn.
ResultCode ParseMfsCounted(MfsParseOptions* options, MfsNode** tree, const void* text, int32_t length, int32_t* used);

// The running font value to the stored font number written for the P attribute.
using MfsFontOutCallback = uint16_t (*)(uint16_t font, MfsWriteOptions* options);
// May write a node (with its subtree) in place of the writer: nonzero when it did, with the characters
// it wrote (or would write, when output is null) in *count. Output is the current output position.
using MfsNodeHook = int (*)(const MfsNode* node, void* output, int32_t* count, MfsWriteOptions* options);

// Writer flags.
constexpr uint16_t kMfsWritePlainText = 0x01;         // UTF-8 plain text instead of markup
constexpr uint16_t kMfsWriteDropStyles = 0x02;        // style runs are left out, their content kept
constexpr uint16_t kMfsWriteParagraphsAsRows = 0x04;  // paragraphs as rows with a blank run between lines
constexpr uint16_t kMfsWriteChosenOnly = 0x08;        // each choice as its chosen alternative
constexpr uint16_t kMfsWriteQuoteTexts = 0x10;        // text runs in quotes where they can be
constexpr uint16_t kMfsWriteLossy = 0x20;             // output: an 8-bit conversion was lossy
constexpr uint16_t kMfsWriteAsciiSymbols = 0x40;      // plain text: ASCII names of symbols
constexpr uint16_t kMfsWriteDashAsMinus = 0x80;       // plain text: en dash and minus symbol as '-'

struct MfsWriteOptions {
  MfsFontOutCallback fontOut;
  MfsNodeHook nodeHook;
  uint16_t flags;
  EncodingIndex encoding;  // 8: 16-bit output
};

// Writes the tree as markup (or plain text with kMfsWritePlainText) to output, or only counts when output
// is null: a caller counts first, then writes into a buffer of that many characters. The count is in
// characters of the output's width (UTF-16 units for encoding 8, else bytes; plain text is always UTF-8
// bytes); no terminator is written. Null options write 16-bit markup with flags 0. In markup the writer
// clears kMfsWriteLossy on entry and sets it when an 8-bit conversion was lossy.
int32_t WriteMfs(const MfsNode* tree, void* output, MfsWriteOptions* options);
