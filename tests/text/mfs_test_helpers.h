#pragma once
// Helpers of the formatted-text tests: markup in and out of strings, and trees freed at the end of scope.
#include <memory>
#include <string>
#include <string_view>

#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace mfstest {

struct TreeDeleter {
  void operator()(MfsNode* node) const { FreeMfsNode(node); }
};
using Tree = std::unique_ptr<MfsNode, TreeDeleter>;

// Parses 16-bit markup (with kMfsParseWide when options is null); the result code comes back through
// result when given.
Tree Parse(std::u16string_view markup, ResultCode* result = nullptr, MfsParseOptions* options = nullptr);
// Parses 8-bit markup in the options' encoding (Windows-1252 when options is null).
Tree Parse8(std::string_view markup, ResultCode* result = nullptr, MfsParseOptions* options = nullptr);

// Writes 16-bit markup (counting first, then writing into a buffer of that size).
std::u16string Write(const MfsNode* tree, uint16_t flags = kMfsWriteQuoteTexts);
std::u16string WriteWith(const MfsNode* tree, MfsWriteOptions* options);
// Writes 8-bit markup in an encoding.
std::string Write8(const MfsNode* tree, EncodingIndex encoding, uint16_t flags, uint16_t* flagsAfter = nullptr);
// UTF-8 plain text with the given flags besides kMfsWritePlainText.
std::string PlainText(const MfsNode* tree, uint16_t flags = 0);

// The text of a text node (empty for a node without one).
std::u16string RunText(const MfsNode* node);

// Parsed, normalised and written with kMfsWriteQuoteTexts.
std::u16string Normalized(std::u16string_view markup);

}  // namespace mfstest
