#include "interact/commands/plot_commands.h"

#include "interact/menus/census_services.h"
#include "interact/commands/command_actions.h"
#include "interact/tools/keyboard_input.h"
#include "kinds/graphs/plots.h"
#include "model/recompute.h"
#include "model/sketch.h"

namespace {

int ScaleAndRecompute(GObj* plot, int more) {
  const int32_t before = PlotGeometryOf(plot).sampleCount;
  if (!ScalePlotSamples(plot, more) || PlotGeometryOf(plot).sampleCount == before) return 0;
  RecomputeDependents(plot);
  return 1;
}

KeyboardLinkOps WithPlotKeys() {
  KeyboardLinkOps ops = InstalledKeyboardLinkOps();
  ops.ScalePlotSamples = ScaleSelectedPlotSamples;
  return ops;
}

CensusKindServiceOps WithPlotMode() {
  CensusKindServiceOps ops = InstalledCensusKindServiceOps();
  ops.PlotMode = PlotModeOf;
  return ops;
}

}  // namespace

ResultCode ChangeResolutionCommand(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected)
    if (o->classIndex == ObjClass::kPlot) ScaleAndRecompute(o, parameter == 0);
  return kResultOk;
}

int ScaleSelectedPlotSamples(GObj* plot, double factor) {
  if (!plot || plot->classIndex != ObjClass::kPlot) return 0;
  return ScaleAndRecompute(plot, factor > 1);
}

int32_t PlotModeOf(const GObj* plot) {
  return plot && plot->classIndex == ObjClass::kPlot ? PlotGeometryOf(plot).sampleClass : 0;
}

struct PlotCommandsScope::Saved {
  CommandActionRegistrar resolution{CommandActionIndex::kChangeResolution, ChangeResolutionCommand};
  KeyboardLinkOpsInstaller keys{WithPlotKeys()};
  CensusKindServiceOpsInstaller census{WithPlotMode()};
};

PlotCommandsScope::PlotCommandsScope() : saved_(std::make_unique<Saved>()) {}

PlotCommandsScope::~PlotCommandsScope() = default;
