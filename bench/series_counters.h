#pragma once
// Counters of a series of times in a benchmark: the median, and the lowest and the highest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The median, lowest and highest of a series, as counters named after the series.
inline void SeriesCounters(benchmark::State& state, const std::string& name, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return;
  state.counters[name] = values[values.size() / 2];
  state.counters[name + "_lowest"] = values.front();
  state.counters[name + "_highest"] = values.back();
}
