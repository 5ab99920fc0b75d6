// Feeds sketch bodies to the body reader. The first byte picks the save format (bits 0-1), a full or partial
// body (bit 2) and whether the rest is a whole body or a splice (bit 7): a splice keeps the first bytes of a
// round-trip body written at start-up (labelled points in two text styles, segments, a midpoint and a point on
// a segment; the offset in the next two bytes) and puts the remaining input after them, so that damaged, cut
// and extended forms of real bodies are read as well as arbitrary ones. A body that reads without a failure
// is written again and the written body must read again without one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_streams.h"
#include "fuzz/fuzz_text.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/class_table.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "storage/sketch_body.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace {

using fuzz::Make;
using fuzz::StreamOver;

std::vector<uint8_t> WriteBody(Sketch* sketch, int full, int32_t format, ResultCode* result) {
  StreamHandle stream = fuzz::NewWriteStream();
  *result = WriteSketchBody(stream, sketch, full, 0, format);
  return fuzz::TakeBytes(stream);
}

// The round-trip bodies of each format, full and partial, made once.
struct Stage {
  // Labels are made and freed by the text code, as in the program.
  TextServicesScope text;
  std::vector<uint8_t> bodies[3][2];
  Stage() {
    InstallGeometricKinds();
    if (CreateStreamTable() != kResultOk) std::abort();
    Sketch* sketch = NewSketch(nullptr);
    {
      CurrentSketchScope current(sketch);
      GObj* a = Make(Method::kFree, {});
      GObj* b = Make(Method::kFree, {});
      PointGeometryOf(b).position = {100, 50};
      // Labelled points in two text styles: the bodies carry faces, styles and style indexes.
      for (GObj* p : {a, b}) {
        LabelOf(p)->level = kLabelAutomatic;
        SetLabelText(p, p == a ? u"A" : u"B", 0);
      }
      a->textStyle[kStyleWeight] = 2;
      b->textStyle[kStyleSize] = 20;
      GObj* segment = Make(Method::kSegment, {a, b});
      Make(Method::kMidpoint, {segment});
      GObj* on = Make(Method::kPointOnPath, {segment});
      StoreDataDouble(on, 0.5);
      ToolGiven* givens = static_cast<ToolGiven*>(std::calloc(2, sizeof(ToolGiven)));
      givens[0] = {a, a->genus};
      givens[1] = {b, b->genus};
      sketch->toolGivens = givens;
      sketch->givenCount = 2;
    }
    for (int32_t format = 0; format < 3; ++format)
      for (int full = 0; full < 2; ++full) {
        ResultCode result = kResultOk;
        bodies[format][full] = WriteBody(sketch, full, format, &result);
      }
    DestroySketch(sketch);
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

ResultCode ReadBody(const std::vector<uint8_t>& bytes, int32_t format, int full, Sketch** sketch) {
  FormatSettings settings = InitSaveFormatSettings(format);
  settings.sectionKind = full ? kSectionPage : kSectionTool;
  settings.sectionVersion = SectionFormatVersion(format, settings.sectionKind, 1);
  StreamHandle stream = StreamOver(bytes);
  if (stream == kNoStream) return kResultOutOfMemory;
  ResultCode result = ReadSketchBody(settings, stream, nullptr, nullptr, sketch, 0);
  FreeStream(stream);
  return result;
}

}  // namespace

// Labels in their text styles are laid out with fonts, as in the program: an offscreen application and the
// fixed text device stand in for the program's.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartTextFuzzing(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stage& stage = TheStage();
  if (size < 1) return 0;
  const int32_t format = data[0] & 3;
  if (format > 2) return 0;
  const int full = (data[0] >> 2) & 1;
  std::vector<uint8_t> body;
  if (data[0] & 0x80) {
    if (size < 3) return 0;
    const std::vector<uint8_t>& seed = stage.bodies[format][full];
    size_t keep = (size_t{data[1]} | size_t{data[2]} << 8) % (seed.size() + 1);
    body.assign(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(keep));
    body.insert(body.end(), data + 3, data + size);
  } else {
    body.assign(data + 1, data + size);
  }
  Sketch* sketch = nullptr;
  ResultCode result = ReadBody(body, format, full, &sketch);
  if (IsFailure(result)) {
    if (sketch) std::abort();
    return 0;
  }
  if (!sketch) std::abort();
  ResultCode written = kResultOk;
  std::vector<uint8_t> again = WriteBody(sketch, full, format, &written);
  DestroySketch(sketch);
  if (IsFailure(written)) std::abort();
  Sketch* second = nullptr;
  // A partial body without givens was not readable in the first place; any body written reads again.
  if (IsFailure(ReadBody(again, format, full, &second))) std::abort();
  DestroySketch(second);
  return 0;
}
