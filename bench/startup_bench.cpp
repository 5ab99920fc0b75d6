// Start-up time and memory: from starting the program to its main window's first expose, velmorand against a
// minimal program that shows a Qt-only main window (a menu bar of eight titled menus and a status bar with a
// message, its centre empty: startup/minimal_window.cpp), alternated in one run on the same display. Both
// write down the moment their main window's first expose has been handled, and quit; the time is to that
// moment, and to the process's exit as well. Run it under the virtual X server. The goals: velmorand takes at
// most 1.5x the minimal program's time to its first window, and its peak memory is at most 1.5x the minimal
// program's.
//
// Opening a document: velmorand started with a document of one page, empty, of 1,000 and of 100,000 objects
// (free points and segments, written beforehand by the engine), timed from before its start to the first
// paint of the document's view (the moment the program writes down as it quits), alternated in one run; and
// the engine's own read of the same two files in this process, warm from the page cache, between them. The
// goal: the 100,000 objects cost to the first paint, over the empty document, at most 3x the engine's read
// of their file. The same ratio in processor time is counted too (the program's to its exit, the read's on
// its own thread): on a busy machine the wall clock of both sides waits for processors.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/point_segment_document.h"
#include "foundation/stream_handles.h"
#include "kinds/geometric_kinds.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"

extern char** environ;

namespace {

struct Run {
  double milliseconds = -1;  // negative when the program failed
  double peakMebibytes = 0;
  double cpuMilliseconds = 0;    // the whole process's, to its exit
  double exitMilliseconds = -1;  // from before its start to its exit
};

// One run of a program to its exit, timed from before its start; its peak resident memory from the system's
// accounting of the finished process. With a stamp file, the time is to the moment the program wrote there.
Run RunOnce(const char* program, const char* document = nullptr, const QString& stamp = QString()) {
  Run run;
  QFile::remove(stamp);
  QElapsedTimer timer;
  timer.start();
  const auto started = std::chrono::steady_clock::now();
  pid_t child = 0;
  std::vector<char*> argv = {const_cast<char*>(program)};
  if (document) argv.push_back(const_cast<char*>(document));
  argv.push_back(nullptr);
  if (posix_spawn(&child, program, nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
  run.exitMilliseconds = run.milliseconds;
  run.peakMebibytes = double(usage.ru_maxrss) / 1024.0;  // kibibytes on Linux
  run.cpuMilliseconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  if (!stamp.isEmpty()) {
    QFile file(stamp);
    bool read = false;
    const qint64 at = file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong(&read) : 0;
    const qint64 from = std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    run.milliseconds = read ? double(at - from) / 1e6 : -1;
  }
  return run;
}

void BM_StartToFirstExpose(benchmark::State& state) {
  QTemporaryDir home;
  QTemporaryDir folder;
  setenv("VMR_QUIT_ON_EXPOSE", "1", 1);
  setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  const QString stamp = folder.filePath(QStringLiteral("first_expose"));
  setenv("VMR_QUIT_STAMP", stamp.toLocal8Bit().constData(), 1);
  double program = 0, minimal = 0, programExit = 0, minimalExit = 0, programPeak = 0, minimalPeak = 0;
  int runs = 0;
  for (auto _ : state) {
    const Run a = RunOnce(VMR_PROGRAM_PATH, nullptr, stamp);
    const Run b = RunOnce(VMR_MINIMAL_PATH, nullptr, stamp);
    if (a.milliseconds < 0 || b.milliseconds < 0) {
      state.SkipWithError("a program did not start (is there a display?)");
      unsetenv("VMR_QUIT_STAMP");
      return;
    }
    program += a.milliseconds;
    minimal += b.milliseconds;
    programExit += a.exitMilliseconds;
    minimalExit += b.exitMilliseconds;
    programPeak += a.peakMebibytes;
    minimalPeak += b.peakMebibytes;
    ++runs;
  }
  unsetenv("VMR_QUIT_STAMP");
  state.counters["velmorand_ms"] = program / runs;
  state.counters["minimal_ms"] = minimal / runs;
  state.counters["ratio"] = program / minimal;
  // To the exit as well: what each program does after its first expose, and its way out, are counted too.
  state.counters["velmorand_exit_ms"] = programExit / runs;
  state.counters["minimal_exit_ms"] = minimalExit / runs;
  state.counters["ratio_to_exit"] = programExit / minimalExit;
  state.counters["velmorand_peak_MiB"] = programPeak / runs;
  state.counters["minimal_peak_MiB"] = minimalPeak / runs;
  state.counters["peak_ratio"] = programPeak / minimalPeak;
}
// Thirty alternated pairs: single starts vary by several milliseconds on a shared machine, and with fewer pairs
// the ratio moved with that noise as much as with the programs.
BENCHMARK(BM_StartToFirstExpose)->Iterations(30)->Unit(benchmark::kMillisecond);

// A document written by the engine into the folder, and its path as the engine and the program take it.
struct DocumentFile {
  std::string path;
  std::u16string widePath;
};

DocumentFile WriteDocument(const QTemporaryDir& folder, int objects) {
  DocumentFile file;
  file.path = folder.filePath(QStringLiteral("open_%1.vmr").arg(objects)).toStdString();
  file.widePath.assign(file.path.begin(), file.path.end());
  SketchDocument* document = BuildPointSegmentDocument(objects);
  if (SaveDocumentFile(file.widePath, document, kSaveCurrent) != kResultOk) std::abort();
  DestroySketchDocument(document);
  return file;
}

struct ReadTimes {
  double milliseconds = 0;
  double cpuMilliseconds = 0;  // the thread's own
};

double ThreadCpuMilliseconds() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
}

// The engine's read of the file into a document, destroyed afterwards; its wall-clock and processor times.
ReadTimes ReadOnce(const DocumentFile& file) {
  QElapsedTimer timer;
  timer.start();
  const double cpuFrom = ThreadCpuMilliseconds();
  SketchDocument* document = nullptr;
  int copy = 0;
  if (ReadDocumentFile(file.widePath, &document, &copy, nullptr, 0, nullptr) != kResultOk) std::abort();
  const ReadTimes times{double(timer.nsecsElapsed()) / 1e6, ThreadCpuMilliseconds() - cpuFrom};
  DestroySketchDocument(document);
  return times;
}

void BM_OpenToFirstPaint(benchmark::State& state) {
  QTemporaryDir home;
  QTemporaryDir folder;
  setenv("VMR_QUIT_ON_EXPOSE", "1", 1);
  setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  const QString stamp = folder.filePath(QStringLiteral("first_paint"));
  // The engine's kinds stay for the whole run, so that each read is timed alone.
  GeometricKindsScope kinds;
  if (!StreamTableExists() && CreateStreamTable() != kResultOk) std::abort();
  const std::vector<DocumentFile> files = {WriteDocument(folder, 0), WriteDocument(folder, 1000),
                                           WriteDocument(folder, 100000)};
  // Once each before the clocks run: the files come from the page cache, as the program's read of them does.
  ReadOnce(files[1]);
  ReadOnce(files[2]);
  setenv("VMR_QUIT_STAMP", stamp.toLocal8Bit().constData(), 1);
  double open[3] = {0, 0, 0}, openCpu[3] = {0, 0, 0};
  ReadTimes read1k, read100k;
  int runs = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const Run run = RunOnce(VMR_PROGRAM_PATH, files[size_t(i)].path.c_str(), stamp);
      if (run.milliseconds < 0) {
        state.SkipWithError("the program did not paint a document (is there a display?)");
        unsetenv("VMR_QUIT_STAMP");
        return;
      }
      open[i] += run.milliseconds;
      openCpu[i] += run.cpuMilliseconds;
    }
    const ReadTimes small = ReadOnce(files[1]);
    const ReadTimes large = ReadOnce(files[2]);
    read1k.milliseconds += small.milliseconds;
    read1k.cpuMilliseconds += small.cpuMilliseconds;
    read100k.milliseconds += large.milliseconds;
    read100k.cpuMilliseconds += large.cpuMilliseconds;
    ++runs;
  }
  unsetenv("VMR_QUIT_STAMP");
  state.counters["open_empty_ms"] = open[0] / runs;
  state.counters["open_1k_ms"] = open[1] / runs;
  state.counters["open_100k_ms"] = open[2] / runs;
  state.counters["read_1k_ms"] = read1k.milliseconds / runs;
  state.counters["read_100k_ms"] = read100k.milliseconds / runs;
  state.counters["open_100k_over_empty_to_read"] = (open[2] - open[0]) / read100k.milliseconds;
  // The same in processor time, steadier on a busy machine: the program's is counted to its exit, so that
  // its way out (the documents freed) counts against it.
  state.counters["open_empty_cpu_ms"] = openCpu[0] / runs;
  state.counters["open_100k_cpu_ms"] = openCpu[2] / runs;
  state.counters["read_100k_cpu_ms"] = read100k.cpuMilliseconds / runs;
  state.counters["open_100k_over_empty_to_read_cpu"] = (openCpu[2] - openCpu[0]) / read100k.cpuMilliseconds;
}
BENCHMARK(BM_OpenToFirstPaint)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
