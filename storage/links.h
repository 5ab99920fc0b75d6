#pragma once
// Links: texts that name something to open (a help page, a document beside the program or beside the
// current document, a web page, a document or a collection index on a server). This decides what kind of
// link a text is and turns it into an address; it builds web links that carry query pairs describing the
// program, and fetches an address into memory with progress. Opening is the host's (HostServices::OpenLink).
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/stream_handles.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"

// Link kinds: the positions of the scheme table, and 8 and 9 also for a document and a collection index
// named by their extension.
constexpr int kLinkPlain = 0;
constexpr int kLinkOther = 1;
constexpr int kLinkProgramFile = 2;   // "sketchapp://"
constexpr int kLinkDocumentFile = 3;  // "sketchdoc://"
constexpr int kLinkHelp = 4;          // "help://"
constexpr int kLinkHttp = 5;
constexpr int kLinkHttps = 6;
constexpr int kLinkFile = 7;
constexpr int kLinkDocument = 8;    // "rdl://", or a ".vmr" file
constexpr int kLinkCollection = 9;  // "rdb://", or a ".rdb" index
constexpr int kLinkKindCount = 10;

// The alert codes of links.
constexpr ResultCode kResultLinkNotOpened = 403;  // "That URL cannot be opened in a browser."
constexpr ResultCode kResultNoDocumentFolder = 412;
constexpr ResultCode kResultHelpMissing = 416;

// A link scheme: its text, whether it may name a document or index by extension, and the icon category of
// its kind in the library list (0 a document, 1 another page or file, 2 a collection index).
struct LinkScheme {
  const char16_t* scheme;
  bool byExtension;
  int category;
};
extern const LinkScheme kLinkSchemeTable[kLinkKindCount];

// The kind of the text's scheme (kLinkOther when none matches) and, in *rest, the text after the scheme.
int LinkKindOf(std::u16string_view text, std::u16string_view* rest);
// The kind with documents and indexes named by extension: 8 for ".vmr", 9 for ".rdb".
int LinkKindWithExtension(std::u16string_view text);

// What a link is resolved against: the folders of the current document's file and of the program (paths,
// each ending in "/"; the document's empty when it has no file), and where the kind goes (may be null).
struct LinkBases {
  std::u16string documentFolder;
  std::u16string programFolder;
  int* linkKind = nullptr;
};
// The address of a link; empty with *error 412 (a "sketchdoc://" link in a document without a file), 416
// (no help folder) or 100.
std::u16string LinkToUrl(const LinkBases& bases, std::u16string_view link, ResultCode* error);

// The web link's capacity in characters.
constexpr size_t kWebLinkCapacity = 2048;
// Turns the "?X" codes at the front of a web link into query pairs at its end.
void AppendWebLinkQuery(std::u16string& text);
// Percent-encodes a value (its UTF-8 bytes); 1 done, 0 (the text unchanged) when it would pass 255
// characters.
int PercentEncode(std::u16string& text);

// Opens a link of the program's own (a "?X" link gets its query pairs first) and shows the alert of any
// failure. The result.
ResultCode OpenWebLink(const std::u16string& text);
// Opens help link n (string group 21) through OpenWebLink.
ResultCode OpenWebLinkById(int n);

// Downloads an address with progress ("Downloading…"), keeping the sketch's idle work going: 0 and a memory
// read stream over the bytes, 105 when the user cancelled, or the alert code of the failure (a download
// that brings no byte gives 404).
ResultCode FetchUrl(const std::u16string& address, StreamHandle* stream);

// Copies a support file by kind (0 the applet archive, 1 the example tools) into a folder through the
// host; 0 or the alert code.
ResultCode CopySupportFileByKind(int kind, const std::u16string& folder);

// What a collection index needs of its owner once the link opener has its stream.
struct CollectionLinkOps {
  // Reads the collection index of the stream (fetched from address) and lets the user choose from it: 0,
  // 105 or the alert code. Neutral: 403, nothing shown.
  ResultCode (*ShowCollection)(StreamHandle stream, const std::u16string& address);
};
CollectionLinkOps InstallCollectionLinkOps(const CollectionLinkOps& ops);
const CollectionLinkOps& CollectionLinks();
using CollectionLinkOpsInstaller = OperationInstaller<CollectionLinkOps, InstallCollectionLinkOps>;
