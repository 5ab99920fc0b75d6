/*
 * Changes how many samples plots are drawn with, either for all selected plots through a command
 * or for one plot through a keyboard hook. Both routes meet in ScaleAndRecompute, but only the
 * command writes an undo block, which ExchangeSampleCounts later replays. PlotCommandsScope holds
 * the command registration and the two hook installers as members.
 */
#include "interact/commands/plot_commands.h"

#include <cstring>
#include <vector>

#include "interact/commands/command_actions.h"
#include "interact/menus/census_services.h"
#include "interact/tools/keyboard_input.h"
#include "kinds/graphs/plots.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"

namespace {

// A scaling that succeeds but leaves the count where it was is reported as no change, so nothing
// is recomputed and the command records nothing for that plot.
int ScaleAndRecompute(GObj* plot, int more) {
  const int32_t before = PlotGeometryOf(plot).sampleCount;
  if (!ScalePlotSamples(plot, more) || PlotGeometryOf(plot).sampleCount == before) return 0;
  RecomputeDependents(plot);
  return 1;
}

// A change of resolution in the undo log: a count, then {plot handle, samples before, samples after} per plot.
struct SampleCountChange {
  uint32_t plot;
  int32_t before, after;
};

void ExchangeSampleCounts(void* data, int undo) {
  uint32_t count = 0;
  std::memcpy(&count, data, sizeof count);
  const auto* bytes = static_cast<const uint8_t*>(data) + sizeof count;
  for (uint32_t i = 0; i < count; ++i) {
    SampleCountChange change{};
    std::memcpy(&change, bytes + sizeof change * i, sizeof change);
    GObj* plot = GObjOfHandle(change.plot);
    if (!plot || plot->classIndex != ObjClass::kPlot) continue;
    if (SetPlotSampleCount(plot, undo ? change.before : change.after)) RecomputeDependents(plot);
    // Visible plots are selected even if their count did not need setting; hidden ones are left
    // out.
    if (plot->hiddenState == kShown) SelectGObj(plot);
  }
}

KeyboardLinkOps WithPlotKeys() {
  // Starting from the installed table and replacing one entry keeps the other hooks in force.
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
  if (!CurrentSketch()) return kResultFailed;
  std::vector<SampleCountChange> changes;
  for (GObj* o : SelectionInOrderMade()) {
    if (o->classIndex != ObjClass::kPlot) continue;
    // Read before scaling, which changes the count in place. Parameter 0 asks for more samples,
    // any other value for fewer.
    const int32_t before = PlotGeometryOf(o).sampleCount;
    if (ScaleAndRecompute(o, parameter == 0)) changes.push_back({o->handle, before, PlotGeometryOf(o).sampleCount});
  }
  if (changes.empty()) return kResultOk;
  // One undo step, "Change" and the genus of the selection, gives every plot its sample count back.
  const auto count = static_cast<uint32_t>(changes.size());
  std::vector<uint8_t> block(sizeof count + count * sizeof(SampleCountChange));
  std::memcpy(block.data(), &count, sizeof count);
  std::memcpy(block.data() + sizeof count, changes.data(), count * sizeof(SampleCountChange));
  PushNamedUndoBlock({kUndoChange, kUndoGenusFromSelection}, static_cast<uint32_t>(block.size()), block.data(),
                     ExchangeSampleCounts, 0);
  return kResultOk;
}

int ScaleSelectedPlotSamples(GObj* plot, double factor) {
  if (!plot || plot->classIndex != ObjClass::kPlot) return 0;
  // Only the direction of the factor matters: 2 and 1.1 both ask for one step up.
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
