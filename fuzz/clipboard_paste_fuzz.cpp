// Feeds clipboard blocks to the paste path: the block is offered as the current (first byte bit 0 clear) or
// the previous version's script data and pasted into a fresh page. With bit 7 of the first byte the block
// is a splice: the first bytes of a real script block made at start-up (two points, a segment and its
// midpoint; the offset in the next two bytes) followed by the rest of the input, so that cut, damaged and
// extended forms of real blocks are pasted as well as arbitrary ones. Pasted free points are rebuilt as free
// points of the page.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_streams.h"
#include "interact/commands/edit_commands.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "platform/clipboard.h"
#include "storage/clipboard_formats.h"
#include "storage/sketch_body.h"
#include "text/text_services.h"

namespace {

using fuzz::Make;

// A clipboard that offers one block.
class OneBlockClipboard final : public ClipboardPort {
 public:
  QString format;
  QByteArray block;
  bool Open() override { return false; }
  bool PutBytes(const QString&, const QByteArray&) override { return false; }
  bool PutText(const QString&) override { return false; }
  bool PutImage(const QImage&) override { return false; }
  bool Close() override { return false; }
  bool HasFormat(const QString& name) override { return name == format; }
  QByteArray Bytes(const QString& name) override { return name == format ? block : QByteArray(); }
  bool HasText() override { return false; }
  QString Text() override { return {}; }
  bool HasImage() override { return false; }
  QImage Image() override { return {}; }
};

ResultCode RebuildFreePoints(Sketch* pasted, GObj** created) {
  *created = nullptr;
  GObj* last = nullptr;
  for (GObj* o = pasted->firstObject; o; o = o->next) {
    if (o->constraintIndex != Method::kFree) continue;
    GObj* point = Make(Method::kFree, {});
    PointGeometryOf(point).position = PointGeometryOf(o).position;
    RecomputeGObj(point, nullptr, 0);
    point->chainLink = nullptr;
    (last ? last->chainLink : *created) = point;
    last = point;
  }
  return kResultOk;
}

struct Stage {
  // Labels are made and freed by the text code, as in the program.
  TextServicesScope text;
  OneBlockClipboard clipboard;
  std::vector<uint8_t> seed;
  Stage() {
    InstallGeometricKinds();
    if (CreateStreamTable() != kResultOk) std::abort();
    SetClipboardPort(&clipboard);
    EditCommandLinks links{};
    links.RebuildPastedBody = RebuildFreePoints;
    InstallEditCommandLinks(links);
    Sketch* sketch = NewSketch(nullptr);
    {
      CurrentSketchScope current(sketch);
      GObj* a = Make(Method::kFree, {});
      GObj* b = Make(Method::kFree, {});
      PointGeometryOf(b).position = {100, 50};
      GObj* segment = Make(Method::kSegment, {a, b});
      Make(Method::kMidpoint, {segment});
      auto* givens = static_cast<ToolGiven*>(std::calloc(2, sizeof(ToolGiven)));
      givens[0] = {a, a->genus};
      givens[1] = {b, b->genus};
      sketch->toolGivens = givens;
      sketch->givenCount = 2;
    }
    StreamHandle stream = fuzz::NewWriteStream();
    if (IsFailure(WriteSketchBody(stream, sketch, 0, 0, kSaveCurrent))) std::abort();
    std::vector<uint8_t> body = fuzz::TakeBytes(stream);
    seed = {8, 0, 0, 0, 0, 0, 0, 0, 100, 0, 50, 0};
    seed.insert(seed.end(), body.begin(), body.end());
    DestroySketch(sketch);
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stage& stage = TheStage();
  std::vector<uint8_t> block;
  if (!fuzz::SpliceInput(data, size, stage.seed, &block)) return 0;
  stage.clipboard.format = ClipboardFormatName((data[0] & 1) ? kClipboardOlderScript : kClipboardScript);
  stage.clipboard.block = QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
  Sketch* page = NewSketch(nullptr);
  if (!page) std::abort();
  page->windowRect = {0, 0, 800, 600};
  {
    CurrentSketchScope current(page);
    void* body = nullptr;
    uint32_t length = 0;
    Rect16 bounds{};
    int older = 0;
    if (PasteFromClipboard(&body, &length, &bounds, &older)) PasteSketchData(body, length, bounds, older);
  }
  DestroySketch(page);
  return 0;
}
