// Start-up time: from starting the program to its main window's first expose, velmorand against a minimal
// program that shows an empty main window, in turn in one run (both quit on their first expose). Run it
// under the virtual X server. The goal: velmorand takes at most twice the minimal program's time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// Milliseconds from start to exit of one program run, or a negative value when it failed.
double RunOnce(const QString& program, const QString& home) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("VMR_QUIT_ON_EXPOSE", "1");
  environment.insert("HOME", home);
  process.setProcessEnvironment(environment);
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

void BM_StartToFirstExpose(benchmark::State& state) {
  QTemporaryDir home;
  double program = 0, minimal = 0;
  int runs = 0;
  for (auto _ : state) {
    const double a = RunOnce(QStringLiteral(VMR_PROGRAM_PATH), home.path());
    const double b = RunOnce(QStringLiteral(VMR_MINIMAL_PATH), home.path());
    if (a < 0 || b < 0) {
      state.SkipWithError("a program did not start (is there a display?)");
      return;
    }
    program += a;
    minimal += b;
    ++runs;
  }
  state.counters["velmorand_ms"] = program / runs;
  state.counters["minimal_ms"] = minimal / runs;
  state.counters["ratio"] = program / minimal;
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
