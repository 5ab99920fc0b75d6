#pragma once
// What the commands and keys do with plots: Increase and Decrease Resolution (the change-resolution action),
// the "+" and "-" keys on selected plots, and the plot mode the selection census reads.
#include <cstdint>
#include <memory>

#include "platform/result_codes.h"

struct GObj;

// The change-resolution action: every selected plot takes a third more samples (parameter 0) or a quarter
// fewer (parameter 1), within its class minimum and the maximum preference, and what depends on it is
// recomputed.
ResultCode ChangeResolutionCommand(uint32_t parameter);
// One plot's samples times the factor (above 1: more); 1 when the count changed, its dependants recomputed.
int ScaleSelectedPlotSamples(GObj* plot, double factor);
// The plot mode of a plot: the class of the objects its samples copy (1 for point curves).
int32_t PlotModeOf(const GObj* plot);

// Registers the action and installs the keyboard's and the census's plot operations for the scope's
// lifetime, putting back what they replaced.
class PlotCommandsScope {
 public:
  PlotCommandsScope();
  ~PlotCommandsScope();
  PlotCommandsScope(const PlotCommandsScope&) = delete;
  PlotCommandsScope& operator=(const PlotCommandsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
