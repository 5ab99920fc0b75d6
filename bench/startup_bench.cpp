// Start-up time and memory: from starting the program to its main window's first expose, velmorand against a
// minimal program that shows a Qt-only main window (a menu bar of eight titled menus and a status bar with a
// message, its centre empty: startup/minimal_window.cpp), alternated in one run on the same display (both quit
// on their first expose). Run it under the virtual X server. The goals: velmorand takes at most 1.5x the
// minimal program's time to its first window, and its peak memory is at most 1.5x the minimal program's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
  double milliseconds = -1;  // negative when the program failed
  double peakMebibytes = 0;
};

// One run of a program to its exit, timed from before its start; its peak resident memory from the system's
// accounting of the finished process.
Run RunOnce(const char* program) {
  Run run;
  QElapsedTimer timer;
  timer.start();
  pid_t child = 0;
  char* argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
  run.peakMebibytes = double(usage.ru_maxrss) / 1024.0;  // kibibytes on Linux
  return run;
}

void BM_StartToFirstExpose(benchmark::State& state) {
  QTemporaryDir home;
  setenv("VMR_QUIT_ON_EXPOSE", "1", 1);
  setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  double program = 0, minimal = 0, programPeak = 0, minimalPeak = 0;
  int runs = 0;
  for (auto _ : state) {
    const Run a = RunOnce(VMR_PROGRAM_PATH);
    const Run b = RunOnce(VMR_MINIMAL_PATH);
    if (a.milliseconds < 0 || b.milliseconds < 0) {
      state.SkipWithError("a program did not start (is there a display?)");
      return;
    }
    program += a.milliseconds;
    minimal += b.milliseconds;
    programPeak += a.peakMebibytes;
    minimalPeak += b.peakMebibytes;
    ++runs;
  }
  state.counters["velmorand_ms"] = program / runs;
  state.counters["minimal_ms"] = minimal / runs;
  state.counters["ratio"] = program / minimal;
  state.counters["velmorand_peak_MiB"] = programPeak / runs;
  state.counters["minimal_peak_MiB"] = minimalPeak / runs;
  state.counters["peak_ratio"] = programPeak / minimalPeak;
}
BENCHMARK(BM_StartToFirstExpose)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
