// Reads bytes as a custom tool (a partial sketch body with its givens), applies the tool to a selection of a
// fresh page fitted to its givens, undoes the application, and then steps through the tool in the script
// view's model on the same selection until stepping ends. The first byte picks the save format (bits 0-1),
// the seed tool a splice starts from (bit 2: the plain one or the one with an assumed given) and whether the
// rest is a whole body or a splice (bit 7): a splice keeps the first bytes of the chosen seed tool's body
// (their count in the next two bytes) and puts the remaining input after them. The seed tools have two point
// givens, their segment, its hidden midpoint, a circle about the midpoint and a perpendicular; the other
// also assumes a point labelled P, which the page holds.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "fuzz/fuzz_streams.h"
#include "fuzz/fuzz_text.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_apply.h"
#include "interact/custom_tools/tool_build.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/genus_table.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "platform/time_stamp.h"
#include "storage/sketch_body.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace {

using fuzz::Make;

GObj* Point(double x, double y) {
  GObj* p = Make(Method::kFree, {});
  PointGeometryOf(p).position = {x, y};
  RecomputeGObj(p, nullptr, 0);
  return p;
}

GObj* Made(ConstraintIndex method, std::initializer_list<GObj*> parents, int32_t hidden = kShown) {
  GObj* object = Make(method, parents);
  object->hiddenState = hidden;
  RecomputeGObj(object, nullptr, 0);
  return object;
}

// The seed tool's body in the format; with assumed, a third given that is the point labelled P.
std::vector<uint8_t> SeedTool(int32_t format, bool assumed) {
  Sketch* sketch = NewSketch(nullptr);
  std::vector<uint8_t> bytes;
  {
    CurrentSketchScope current(sketch);
    std::vector<GObj*> givens{Point(0, 0), Point(100, 50)};
    if (assumed) {
      givens.push_back(Point(40, 90));
      SetGivenLabel(givens.back(), u"P", 0);
      SetUsesLabelInTools(givens.back(), 1);
    }
    GObj* segment = Made(Method::kSegment, {givens[0], givens[1]});
    GObj* middle = Made(Method::kMidpoint, {segment}, kHiddenByUser);
    Made(Method::kCircleByCentreAndPoint, {middle, assumed ? givens[2] : givens[1]});
    Made(Method::kPerpendicularLine, {middle, segment});
    auto* list = static_cast<ToolGiven*>(std::calloc(givens.size(), sizeof(ToolGiven)));
    for (size_t i = 0; i < givens.size(); ++i) list[i] = {givens[i], givens[i]->genus};
    sketch->toolGivens = list;
    sketch->givenCount = static_cast<int32_t>(givens.size());
    StreamHandle stream = fuzz::NewWriteStream();
    if (WriteSketchBody(stream, sketch, 0, 0, format) != kResultOk) std::abort();
    bytes = fuzz::TakeBytes(stream);
  }
  DestroySketch(sketch);
  return bytes;
}

// Stepping lingers a moment after its last step; this clock's milliseconds pass quickly, so that no input
// waits on it.
class HurryingClock final : public TimeStampClock {
 public:
  int64_t CounterFrequency() override { return 0; }
  int64_t ReadCounter() override { return 0; }
  uint32_t TickCount() override { return tick_ += 100; }

 private:
  uint32_t tick_ = 0;
};

struct Stage {
  HurryingClock clock;
  // Labels are made and freed by the text code, as in the program.
  TextServicesScope text;
  GeometricKindsScope kinds;
  CustomToolsScope tools;
  ScriptViewModelScope script;
  std::vector<uint8_t> seeds[3][2];
  Stage() {
    SetTimeStampClock(&clock);
    if (CreateStreamTable() != kResultOk) std::abort();
    // Stepping starts only with the memory reserve in place.
    if (!AllocateMemoryReserve()) std::abort();
    for (int32_t format = 0; format < 3; ++format)
      for (int assumed = 0; assumed < 2; ++assumed) seeds[format][assumed] = SeedTool(format, assumed != 0);
  }
  ~Stage() { SetTimeStampClock(nullptr); }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

Sketch* ReadTool(const std::vector<uint8_t>& bytes, int32_t format) {
  FormatSettings settings = InitSaveFormatSettings(format);
  settings.sectionKind = kSectionTool;
  settings.sectionVersion = SectionFormatVersion(format, settings.sectionKind, 1);
  StreamHandle stream = fuzz::StreamOver(bytes);
  if (stream == kNoStream) return nullptr;
  Sketch* tool = nullptr;
  const ResultCode result = ReadSketchBody(settings, stream, nullptr, nullptr, &tool, 0);
  FreeStream(stream);
  if (IsFailure(result)) {
    if (tool) std::abort();
    return nullptr;
  }
  return tool;
}

// The page the tool is applied to: points (one labelled P), a segment, a ray, a perpendicular, a circle, its
// interior and a triangle; each given takes the first unused of them it fits, else a free object of its own
// class and genus made for it. The objects for the givens in given order.
std::vector<GObj*> FitSelection(Sketch* tool) {
  GObj* a = Point(10, 10);
  GObj* b = Point(300, 200);
  GObj* c = Point(80, 260);
  GObj* p = Point(150, 40);
  SetGivenLabel(p, u"P", 0);
  GObj* ab = Made(Method::kSegment, {a, b});
  GObj* bisector = Made(Method::kAngleBisector, {a, b, c});
  GObj* perpendicular = Made(Method::kPerpendicularLine, {c, ab});
  GObj* circle = Made(Method::kCircleByCentreAndPoint, {c, p});
  GObj* interior = Made(Method::kCircleInterior, {circle});
  GObj* triangle = Made(Method::kPolygon, {a, b, c});
  std::vector<GObj*> pool{a, b, c, ab, bisector, perpendicular, circle, interior, triangle};
  std::vector<GObj*> fitted;
  for (int32_t i = 0; i < tool->givenCount && i < kMostMatchedGivens; ++i) {
    const ToolGiven& given = tool->toolGivens[i];
    if (!given.object || UsesLabelInTools(given.object)) continue;
    GObj* chosen = nullptr;
    for (GObj*& candidate : pool) {
      if (!candidate || !GenusIsA(candidate->genus, given.genus)) continue;
      chosen = candidate;
      candidate = nullptr;
      break;
    }
    if (!chosen) {
      const GObjBlueprint blueprint{
          Method::kFree, 0, kShown, given.object->classIndex, given.genus, 0, 1.0f, 1, 0, 0, 0, 0};
      chosen = CreateGObjFromSpec(blueprint, nullptr, 0, 0, nullptr, 1, 0, nullptr, 0);
    }
    if (chosen) fitted.push_back(chosen);
  }
  return fitted;
}

void Select(const std::vector<GObj*>& objects) {
  DeselectAll();
  for (GObj* o : objects) SelectGObj(o);
}

}  // namespace

// Labels are laid out with fonts, as in the program: an offscreen application and the fixed text device
// stand in for the program's.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartTextFuzzing(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stage& stage = TheStage();
  if (size < 1) return 0;
  const int32_t format = data[0] & 3;
  if (format > 2) return 0;
  std::vector<uint8_t> body;
  if (!fuzz::SpliceInput(data, size, stage.seeds[format][(data[0] >> 2) & 1], &body)) return 0;
  Sketch* tool = ReadTool(body, format);
  if (!tool) return 0;
  Sketch* page = NewSketch(nullptr);
  if (!page) std::abort();
  page->windowRect = {0, 0, 800, 600};
  {
    CurrentSketchScope current(page);
    ActivateCurrentSketch();
    const std::vector<GObj*> fitted = FitSelection(tool);
    // Applied at once, then undone.
    Select(fitted);
    if (ApplyCustomTool(tool) == kResultOk) ApplyUndoEntry(1);
    // Stepped through on the same selection.
    ShowToolInScriptView(nullptr, tool);
    Select(fitted);
    UpdateMatchProgress();
    for (int32_t step = 0; step <= tool->toolObjectCount; ++step) {
      StepCustomTool(0);
      if (ScriptStepState() != ScriptState::kStepping) break;
    }
    if (ScriptStepState() == ScriptState::kStepping) std::abort();
    ShowToolInScriptView(nullptr, nullptr);
  }
  {
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }
  DestroySketch(page);
  DestroySketch(tool);
  return 0;
}
