/*
 * Turns markup into owned trees and trees back into strings for the text tests. Each writer calls
 * WriteMfs twice with the same options, first without a buffer to get the size and then into a
 * string of that size, and expects both counts to agree. Parsing hands the tree to a Tree, which
 * frees it at the end of its scope.
 */
#include "tests/text/mfs_test_helpers.h"

#include <gtest/gtest.h>

#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"

namespace mfstest {

std::u16string RunText(const MfsNode* node) {
  int32_t length = 0;
  const char16_t* text = GetTextNodeText(node, &length);
  // A run without text gives null, which a string must not be built from even with length 0.
  return std::u16string(text ? text : u"", static_cast<size_t>(length));
}

Tree Parse(std::u16string_view markup, ResultCode* result, MfsParseOptions* options) {
  // ParseMfs takes its options through a non-const pointer, so the shared default is copied first.
  MfsParseOptions wide = kMfsParseWide;
  MfsNode* tree = nullptr;
  ResultCode code = ParseMfs(options ? options : &wide, &tree, markup.data(), static_cast<int32_t>(markup.size()));
  if (result) *result = code;
  return Tree(tree);
}

Tree Parse8(std::string_view markup, ResultCode* result, MfsParseOptions* options) {
  MfsParseOptions narrow = kMfsParse8Bit;
  MfsNode* tree = nullptr;
  ResultCode code = ParseMfs(options ? options : &narrow, &tree, markup.data(), static_cast<int32_t>(markup.size()));
  if (result) *result = code;
  return Tree(tree);
}

std::u16string WriteWith(const MfsNode* tree, MfsWriteOptions* options) {
  int32_t count = WriteMfs(tree, nullptr, options);
  std::u16string text(static_cast<size_t>(count), u'\0');
  EXPECT_EQ(WriteMfs(tree, text.data(), options), count);
  return text;
}

std::u16string Write(const MfsNode* tree, uint16_t flags) {
  MfsWriteOptions options{nullptr, nullptr, flags, kEncodingUtf16};
  return WriteWith(tree, &options);
}

std::string Write8(const MfsNode* tree, EncodingIndex encoding, uint16_t flags, uint16_t* flagsAfter) {
  MfsWriteOptions options{nullptr, nullptr, flags, encoding};
  int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(count), '\0');
  EXPECT_EQ(WriteMfs(tree, text.data(), &options), count);
  // Read after the write because WriteMfs may change the flags in the options.
  if (flagsAfter) *flagsAfter = options.flags;
  return text;
}

std::string PlainText(const MfsNode* tree, uint16_t flags) {
  MfsWriteOptions options{nullptr, nullptr, static_cast<uint16_t>(flags | kMfsWritePlainText), kEncodingUtf16};
  int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(count), '\0');
  EXPECT_EQ(WriteMfs(tree, text.data(), &options), count);
  return text;
}

std::u16string Normalized(std::u16string_view markup) {
  ResultCode result = 0;
  Tree tree = Parse(markup, &result);
  // Codes below kMfsParseNoMemory are accepted, so a tree parsed with a lesser complaint is still
  // normalised.
  EXPECT_LT(result, kMfsParseNoMemory);
  // The root may change here, so the old owner lets go first and the returned root gets a new one.
  MfsNode* normal = NormalizeMfsTree(tree.release(), nullptr);
  Tree owner(normal);
  return Write(normal);
}

}  // namespace mfstest
