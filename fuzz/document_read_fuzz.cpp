// Feeds whole document files to the document reader. The first byte picks one of the round-trip documents
// written at start-up (bits 0-1: format 2 with pages, a tool and menus; format 2 with one page; format 1;
// format 0), a tools-only read (bit 2) and whether the rest is a whole file or a splice (bit 7): a splice
// keeps the first bytes of the chosen document (their count in the next two bytes) and puts the remaining
// input after them, so that damaged, cut and extended forms of real files are read as well as arbitrary
// ones. A document that opens is written again, and what is written must open again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_streams.h"
#include "kinds/geometric_kinds.h"
#include "kinds/kind_support.h"
#include "kinds/points.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "storage/document_file.h"

namespace {

using fuzz::Make;
using fuzz::StreamOver;

std::vector<uint8_t> WriteDocument(SketchDocument* document, int32_t format, ResultCode* result) {
  StreamHandle stream = fuzz::NewWriteStream();
  *result = WriteSketchDocument(stream, document, format);
  return fuzz::TakeBytes(stream);
}

// Two points, the segment between them, its midpoint and a point on it; with givens the first two points are
// the sketch's givens (a tool).
void Construct(Sketch* sketch, bool givens) {
  CurrentSketchScope current(sketch);
  GObj* a = Make(Method::kFree, {});
  GObj* b = Make(Method::kFree, {});
  PointGeometryOf(b).position = {100, 50};
  GObj* segment = Make(Method::kSegment, {a, b});
  Make(Method::kMidpoint, {segment});
  GObj* on = Make(Method::kPointOnPath, {segment});
  StoreDataDouble(on, 0.5);
  if (!givens) return;
  auto* list = static_cast<ToolGiven*>(std::calloc(2, sizeof(ToolGiven)));
  list[0] = {a, a->genus};
  list[1] = {b, b->genus};
  sketch->toolGivens = list;
  sketch->givenCount = 2;
}

struct Stage {
  std::vector<uint8_t> files[4];
  Stage() {
    InstallGeometricKinds();
    if (CreateStreamTable() != kResultOk) std::abort();
    SketchDocument* document = nullptr;
    if (NewSketchDocument(nullptr, &document) != kResultOk) std::abort();
    Sketch* page = nullptr;
    for (int i = 0; i < 2; ++i) {
      if (AddDocumentPage(kDocumentPages, document, nullptr, 0, &page) != kResultOk) std::abort();
      Construct(page, false);
    }
    SetSketchName(u"Page", page);
    Sketch* tool = NewSketch(nullptr);
    Construct(tool, true);
    if (AttachDocumentItem(kDocumentTools, tool, document, nullptr) != kResultOk) std::abort();
    const uint8_t menu[] = {1, 2, 3, 4, 5};
    if (AddDocumentMenu(document, menu, sizeof menu) != kResultOk) std::abort();
    ResultCode result = kResultOk;
    files[0] = WriteDocument(document, kSaveCurrent, &result);
    files[2] = WriteDocument(document, kSavePreviousVersion, &result);
    files[3] = WriteDocument(document, kSaveOlderEdition, &result);
    DestroySketchDocument(document);
    if (NewSketchDocument(nullptr, &document) != kResultOk) std::abort();
    if (AddDocumentPage(kDocumentPages, document, nullptr, 0, &page) != kResultOk) std::abort();
    Construct(page, false);
    files[1] = WriteDocument(document, kSaveCurrent, &result);
    DestroySketchDocument(document);
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

ResultCode Open(const std::vector<uint8_t>& bytes, int toolsOnly, SketchDocument** document) {
  StreamHandle stream = StreamOver(bytes);
  if (stream == kNoStream) return kResultOutOfMemory;
  int copy = 0;
  char16_t* text = nullptr;
  ResultCode result = OpenDocumentFromStream(stream, document, &copy, nullptr, toolsOnly, &text);
  std::free(text);
  FreeStream(stream);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stage& stage = TheStage();
  if (size < 1) return 0;
  const std::vector<uint8_t>& seed = stage.files[data[0] & 3];
  const int toolsOnly = (data[0] >> 2) & 1;
  std::vector<uint8_t> file;
  if (data[0] & 0x80) {
    if (size < 3) return 0;
    const size_t keep = (size_t{data[1]} | size_t{data[2]} << 8) % (seed.size() + 1);
    file.assign(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(keep));
    file.insert(file.end(), data + 3, data + size);
  } else {
    file.assign(data + 1, data + size);
  }
  SketchDocument* document = nullptr;
  const ResultCode result = Open(file, toolsOnly, &document);
  if (IsFailure(result)) {
    if (document) std::abort();
    return 0;
  }
  if (!document) std::abort();
  if (toolsOnly && DocumentPageCount(document) != 0) std::abort();
  ResultCode written = kResultOk;
  const std::vector<uint8_t> again = WriteDocument(document, kSaveCurrent, &written);
  DestroySketchDocument(document);
  if (IsFailure(written) || toolsOnly) return 0;
  SketchDocument* second = nullptr;
  const ResultCode reread = Open(again, 0, &second);
  if (IsFailure(reread) && reread != kResultOutOfMemory && reread != kResultOtherVersion) std::abort();
  DestroySketchDocument(second);
  return 0;
}
