/*
 * Sorts links by their scheme, turns them into full addresses, opens web links through the host
 * and fetches addresses into memory streams. LinkKindOf finds the row of kLinkSchemeTable that a
 * link begins with, and LinkToUrl uses that kind to choose the base folder or prefix. Links from
 * the program's own texts may start with query codes, which AppendWebLinkQuery replaces with pairs
 * at the end before OpenWebLink passes them on. FetchUrl drives a download job from start to
 * release while idle work goes on.
 */
#include "storage/links.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/alerts.h"
#include "foundation/delayed_progress.h"
#include "foundation/host_services.h"
#include "foundation/os_layer.h"
#include "foundation/string_groups.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "render/view_paint.h"
#include "storage/downloads.h"

// The row number is the link kind, so the rows must keep the order of the kind constants. Rows
// with an empty scheme are never matched by LinkKindOf.
const LinkScheme kLinkSchemeTable[kLinkKindCount] = {
    {u"", false, 1},        {u"", false, 1},       {u"sketchapp://", true, 1}, {u"sketchdoc://", true, 1},
    {u"help://", false, 1}, {u"http://", true, 1}, {u"https://", true, 1},     {u"file://", true, 1},
    {u"rdl://", false, 0},  {u"rdb://", false, 2},
};

namespace {

constexpr int kAboutGroup = 5;
constexpr int kProductText = 17;
constexpr int kVariantText = 18;
constexpr int kHelpLinkGroup = 21;
constexpr int kSupportFileGroup = 28;
// Limits connecting only; a stalled body falls under the 30-second default of DownloadOptions.
constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A query pair is added only while it stays under this many characters.
constexpr size_t kPairLimit = 510;
constexpr size_t kEncodedLimit = 255;

// Folds A to Z alone, so comparisons do not depend on the locale.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool EqualFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The file address of a folder path: "file:///", the folder, its trailing "/".
std::u16string FolderUrl(const std::u16string& folder) {
  QString url = QUrl::fromLocalFile(QString::fromStdU16String(folder)).toString(QUrl::FullyEncoded);
  if (!url.endsWith(u'/')) url += u'/';
  return url.toStdU16String();
}

// The value of a query code, or false for a letter that is no code.
bool QueryPair(char16_t code, std::u16string* key, std::u16string* value) {
  switch (code) {
    case u'P':
      *key = u"product";
      *value = GroupString(kAboutGroup, kProductText);
      return true;
    case u'S':
      *key = u"variant";
      *value = GroupString(kAboutGroup, kVariantText);
      return true;
    case u'V':
      *key = u"version";
      *value = u"5.01";
      return true;
    case u'O':
      *key = u"os";
      GetOsNameText(*value);
      return true;
    case u'B':
      *key = u"build";
      *value = u"0984";
      return true;
    default:
      return false;
  }
}

}  // namespace

int LinkKindOf(std::u16string_view text, std::u16string_view* rest) {
  if (rest) *rest = text;
  size_t colon = 0;
  while (colon < text.size() && IsAsciiLetter(text[colon])) ++colon;
  if (colon == 0 || colon >= text.size() || text[colon] != u':') return kLinkOther;
  size_t end = colon + 1;
  if (end < text.size() && text[end] == u'/') {
    ++end;
    if (end < text.size() && text[end] == u'/') ++end;
  }
  const std::u16string_view scheme = text.substr(0, end);
  for (int kind = 0; kind < kLinkKindCount; ++kind) {
    const std::u16string_view entry = kLinkSchemeTable[kind].scheme;
    if (!entry.empty() && EqualFolded(scheme, entry)) {
      if (rest) *rest = text.substr(end);
      return kind;
    }
  }
  return kLinkOther;
}

int LinkKindWithExtension(std::u16string_view text) {
  const int kind = LinkKindOf(text, nullptr);
  if (!kLinkSchemeTable[kind].byExtension || text.size() <= 4) return kind;
  const std::u16string_view extension = text.substr(text.size() - 4);
  if (EqualFolded(extension, u".vmr")) return kLinkDocument;
  if (EqualFolded(extension, u".rdb")) return kLinkCollection;
  return kind;
}

std::u16string LinkToUrl(const LinkBases& bases, std::u16string_view link, ResultCode* error) {
  *error = 0;
  std::u16string_view rest;
  const int kind = LinkKindOf(link, &rest);
  if (bases.linkKind) *bases.linkKind = LinkKindWithExtension(link);
  switch (kind) {
    case kLinkPlain:
      return u"http://" + std::u16string(link);
    case kLinkProgramFile:
      return FolderUrl(bases.programFolder) + std::u16string(rest);
    case kLinkDocumentFile:
      if (bases.documentFolder.empty()) {
        *error = kResultNoDocumentFolder;
        return {};
      }
      return FolderUrl(bases.documentFolder) + std::u16string(rest);
    case kLinkHelp: {
      const std::u16string help = Host().HelpFolderUrl();
      if (help.empty()) {
        *error = kResultHelpMissing;
        return {};
      }
      return help + std::u16string(rest);
    }
    case kLinkDocument:
    case kLinkCollection:
      return u"http://" + std::u16string(rest);
    default:
      return std::u16string(link);
  }
}

// Encodes the UTF-8 bytes, so "é" becomes "%C3%A9". Answers 0 and leaves the text unchanged when
// the bytes or the encoded form exceed 255: 85 blanks still fit, 86 do not.
int PercentEncode(std::u16string& text) {
  const QByteArray bytes = QString::fromStdU16String(text).toUtf8();
  if (bytes.size() > 255) return 0;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string encoded;
  for (const char byte : bytes) {
    // Plain char may be signed; without the cast a byte above 127 could give a negative index into
    // kHex.
    const auto c = static_cast<unsigned char>(byte);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      encoded += char16_t(c);
    } else {
      encoded += u'%';
      encoded += char16_t(kHex[c >> 4]);
      encoded += char16_t(kHex[c & 15]);
    }
    if (encoded.size() > kEncodedLimit) return 0;
  }
  text = std::move(encoded);
  return 1;
}

void AppendWebLinkQuery(std::u16string& text) {
  bool first = true;
  while (text.size() >= 2 && text[0] == u'?') {
    std::u16string key, value;
    if (QueryPair(text[1], &key, &value)) {
      PercentEncode(value);  // a value that does not fit is used as it is
      const std::u16string pair = (first ? u"?" : u"&") + key + u"=" + value;
      // A pair that does not fit is skipped and first stays as it was, so the next one added still
      // gets the right separator.
      if (pair.size() < kPairLimit && text.size() + pair.size() < kWebLinkCapacity) {
        text += pair;
        first = false;
      }
    }
    text.erase(0, 2);
  }
}

ResultCode OpenWebLink(const std::u16string& text) {
  std::u16string link = text.substr(0, kWebLinkCapacity - 1);
  if (!link.empty() && link[0] == u'?') AppendWebLinkQuery(link);
  const ResultCode result = Host().OpenLink(nullptr, link, HostServices::kLinkFromProgram);
  ShowAlert(result, 0);
  return result;
}

ResultCode OpenWebLinkById(int n) { return OpenWebLink(GroupString(kHelpLinkGroup, n).substr(0, kWebLinkCapacity)); }

ResultCode FetchUrl(const std::u16string& address, StreamHandle* stream) {
  *stream = kNoStream;
  DelayedProgressScope progress(kProgressDownloading, 0, 1);
  ResultCode result = 0;
  DownloadJob* job = StartDownload(address, kConnectTimeoutMs, &result);
  if (!job) return result;
  // Progress is asked before the job, so a user's cancel wins even over a download that has just
  // finished.
  while (progress.Update(0)) {
    DownloadResult done{};
    if (PollDownload(job, &done)) {
      // The poll has already joined the thread and detached the buffer, so the bytes outlive the
      // job.
      FreeDownloadJob(job);
      if (done.state != kDownloadComplete) return done.alertCode;
      // A complete but empty body counts as an unavailable address.
      if (done.byteCount == 0) {
        std::free(done.buffer);
        return kResultUrlUnavailable;
      }
      result = OpenMemoryReadStream(done.buffer, stream, done.byteCount);
      if (result) {
        // The buffer is still ours when no stream could be opened; on success it is left to the
        // stream.
        std::free(done.buffer);
        *stream = kNoStream;
      }
      return result;
    }
    std::this_thread::sleep_for(kPollInterval);
    if (RunIdleTasksAdaptive() && CurrentSketch()) FlushSketchViews(1);
  }
  CancelDownload(job);
  return kResultCancelled;
}

ResultCode CopySupportFileByKind(int kind, const std::u16string& folder) {
  // Names are stored in pairs, source then target: kind 3 uses strings 6 and 7.
  const std::u16string name = GroupString(kSupportFileGroup, 2 * kind);
  const std::u16string target = GroupString(kSupportFileGroup, 2 * kind + 1);
  return Host().CopySupportFile(name, folder, target);
}

namespace {

// Stands in until a real handler is installed, so a collection link gives an error code and not a
// call through null.
constexpr CollectionLinkOps kNeutralCollectionLinks = {
    .ShowCollection = [](StreamHandle, const std::u16string&) -> ResultCode { return kResultLinkNotOpened; },
};
// Constant initialisation makes the record usable by code that runs during the start-up of other
// files.
constinit OperationRecord<CollectionLinkOps> gCollectionLinks{kNeutralCollectionLinks};
const OperationRecordListing kCollectionLinksListed{gCollectionLinks};

}  // namespace

CollectionLinkOps InstallCollectionLinkOps(const CollectionLinkOps& ops) { return gCollectionLinks.Install(ops); }
const CollectionLinkOps& CollectionLinks() { return gCollectionLinks.Active(); }
