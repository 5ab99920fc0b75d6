#pragma once
// The entry point of benchmarks that draw: a QGuiApplication for fonts and images, then every benchmark.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

inline int RunGuiBenchmarks(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
