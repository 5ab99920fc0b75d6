#include "storage/page_duplicate.h"

#include <cstdlib>

#include "foundation/stream_handles.h"
#include "foundation/text_encodings.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"
#include "storage/sketch_body.h"

namespace {

constexpr uint32_t kCopyBlockSize = 2048;
// The settings the copy is read with: a page section of UTF-8 texts, section version 4, format version 5.
constexpr uint32_t kPageSectionVersion = 4;
constexpr uint32_t kFormatVersion = 5;

// The page's body in a new block; 0, or the error.
ResultCode WritePageBody(Sketch* page, DelayedProgress* progress, void** body, uint32_t* size) {
  StreamHandle stream = kNoStream;
  if (OpenMemoryWriteStream(kCopyBlockSize, &stream, 1) != kResultOk) {
    if (stream != kNoStream) FreeStream(stream);
    return kResultOutOfMemory;
  }
  // Link buttons store their target pages by place in the body, as a saved page does.
  DocumentFileLinks().RemapLinkButtonPages(page, 1);
  ResultCode result = WriteSketchBody(stream, page, 1, 0, kSaveCurrent, progress);
  DocumentFileLinks().RemapLinkButtonPages(page, 0);
  if (!IsFailure(result)) {
    *body = TakeStreamContents(stream, size);
    if (*body) return kResultOk;
    result = kResultOutOfMemory;
  }
  FreeStream(stream);
  return result;
}

}  // namespace

ResultCode DuplicatePage(Sketch* page, DelayedProgress* progress, Sketch** copy) {
  if (copy) *copy = nullptr;
  SketchDocument* document = page ? page->document : nullptr;
  if (!document) return kResultFailed;
  CurrentSketchScope current(page);
  void* body = nullptr;
  uint32_t size = 0;
  ResultCode result = WritePageBody(page, progress, &body, &size);
  if (result != kResultOk) return result;
  StreamHandle stream = kNoStream;
  if (OpenMemoryReadStream(body, &stream, size) != kResultOk) {
    if (stream != kNoStream) {
      FreeStream(stream);
    } else {
      std::free(body);
    }
    return kResultOutOfMemory;
  }
  const FormatSettings settings{kSectionPage, uint32_t(kEncodingUtf8), kPageSectionVersion, kFormatVersion};
  Sketch* made = nullptr;
  result = ReadSketchBody(settings, stream, document, page->hostDocument, &made, 0, progress);
  FreeStream(stream);
  if (IsFailure(result) || !made) {
    if (made) DestroySketch(made);
    return IsFailure(result) ? result : kResultFailed;
  }
  if (const ResultCode attached = AttachDocumentItem(kDocumentPages, made, document, page->hostDocument)) {
    DestroySketch(made);
    return attached;
  }
  made->document = document;
  // The copy's link buttons name the same pages as the original's.
  DocumentFileLinks().RemapLinkButtonPages(made, 0);
  SetDocumentModified(document, 1);
  if (copy) *copy = made;
  return kResultOk;
}
