/*
 * Moves text between the system clipboard and heap blocks that the program's C-style callers own.
 * Reading picks one of three text kinds, gathers its bytes in a QByteArray and copies them into a
 * new block with a terminating zero. Writing goes the other way and uses up its arguments: the Qt
 * objects take copies, then the block and the record's texts are freed.
 */
#include "shell/frame/frame_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/engine_memory.h"
#include "platform/result_codes.h"

const char kMfsTextMimeType[] = "VMR400MfsFormat";

namespace {

// Clearing the pointers and lengths makes a second call on the same record harmless. The record
// itself stays with the caller.
void FreeTextRecord(ClipboardTextRecord* text) {
  if (!text) return;
  std::free(text->utf8);
  std::free(text->alternative);
  text->utf8 = text->alternative = nullptr;
  text->utf8Length = text->alternativeLength = 0;
}

}  // namespace

int32_t ReadClipboardText(int kind, void** data, uint32_t* size, int* language, int languageIndex) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  if (!data || !size) return kResultFailed;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  if (!mime) return kResultFailed;
  QByteArray bytes;
  // Width of a character as well as of the terminator: at 2, an odd byte count is trimmed below.
  int zeroBytes = 2;
  switch (kind) {
    case kClipboardUnicodeText: {
      if (!mime->hasText()) return kResultFailed;
      const QString text = mime->text();
      bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
      break;
    }
    case kClipboardEightBitText:
      if (!mime->hasText()) return kResultFailed;
      bytes = mime->text().toLocal8Bit();
      zeroBytes = 1;
      if (language) *language = languageIndex;
      break;
    case kClipboardMfsText:
      if (!mime->hasFormat(QString::fromLatin1(kMfsTextMimeType))) return kResultFailed;
      bytes = mime->data(QString::fromLatin1(kMfsTextMimeType));
      break;
    default:
      return kResultFailed;
  }
  if (zeroBytes == 2 && bytes.size() % 2) bytes.chop(1);
  // Tested after the trim, so a single stray byte of formatted text also counts as empty.
  if (bytes.isEmpty()) return kResultFailed;
  if (uint64_t(bytes.size()) + uint64_t(zeroBytes) > std::numeric_limits<uint32_t>::max()) return kResultFailed;
  // "abc" gives 6 + 2 = 8 bytes as Unicode text and 3 + 1 = 4 as plain ASCII 8-bit text.
  const size_t total = size_t(bytes.size()) + size_t(zeroBytes);
  auto* block = static_cast<char*>(EngineAlloc(total, 0));
  if (!block) return kResultOutOfMemory;
  std::memcpy(block, bytes.constData(), size_t(bytes.size()));
  std::memset(block + bytes.size(), 0, size_t(zeroBytes));
  *data = block;
  *size = uint32_t(total);
  return kResultOk;
}

void PutTextDataOnClipboard(ClipboardTextRecord* text, uint32_t size, void* data) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard) {
    auto* mime = new QMimeData;
    if (data && size)
      mime->setData(QString::fromLatin1(kMfsTextMimeType), QByteArray(static_cast<const char*>(data), qsizetype(size)));
    if (text && text->utf8) mime->setText(QString::fromUtf8(text->utf8, qsizetype(text->utf8Length)));
    // The clipboard takes ownership of mime, so it is not deleted here. An empty one still
    // replaces the former contents.
    clipboard->setMimeData(mime);
  }
  std::free(data);
  FreeTextRecord(text);
}
