// Reads bytes as a tool body (a partial sketch body with its givens) and pastes what was read into a fresh
// page through the real object builder. With bit 7 of the first byte the body is a splice: the first bytes
// of a real copied body made at start-up (two points, their segment, its midpoint and a circle) followed by
// the rest of the input, so that cut, damaged and extended forms of real bodies are read as well as
// arbitrary ones; bit 0 reads it as the previous version's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_streams.h"
#include "interact/custom_tools/tool_define.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "storage/clipboard_formats.h"
#include "storage/sketch_body.h"
#include "storage/tool_clipboard.h"
#include "text/text_services.h"

namespace {

using fuzz::Make;

struct Stage {
  // Labels are made and freed by the text code, as in the program.
  TextServicesScope text;
  GeometricKindsScope kinds;
  CustomToolClipboardScope customTools;
  std::vector<uint8_t> seed;
  Stage() {
    if (CreateStreamTable() != kResultOk) std::abort();
    Sketch* sketch = NewSketch(nullptr);
    {
      CurrentSketchScope current(sketch);
      GObj* a = Make(Method::kFree, {});
      GObj* b = Make(Method::kFree, {});
      PointGeometryOf(b).position = {100, 50};
      RecomputeGObj(b, nullptr, 0);
      GObj* segment = Make(Method::kSegment, {a, b});
      GObj* middle = Make(Method::kMidpoint, {segment});
      Make(Method::kCircleByCentreAndPoint, {middle, b});
      for (GObj* o = sketch->firstObject; o; o = o->next) SelectGObj(o);
      DeselectGObj(a);
      void* body = nullptr;
      uint32_t length = 0;
      if (CopySelectionAsToolBody(0, &body, &length) != kResultOk || !body) std::abort();
      seed.assign(static_cast<uint8_t*>(body), static_cast<uint8_t*>(body) + length);
      std::free(body);
      DeselectAll();
    }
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
  std::vector<uint8_t> body;
  if (!fuzz::SpliceInput(data, size, stage.seed, &body)) return 0;
  void* block = std::malloc(body.empty() ? 1 : body.size());
  if (!block) return 0;
  if (!body.empty()) std::memcpy(block, body.data(), body.size());
  Sketch* page = NewSketch(nullptr);
  if (!page) std::abort();
  page->windowRect = {0, 0, 800, 600};
  {
    CurrentSketchScope current(page);
    const Rect16 bounds{0, 0, 100, 50};
    PasteSketchData(block, static_cast<uint32_t>(body.size()), bounds, data[0] & 1);
  }
  DestroySketch(page);
  return 0;
}
