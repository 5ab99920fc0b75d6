// Start-up time and memory: from starting the program to its main window's first expose, velmorand against
// two minimal programs alternated in one run on the same display: an empty Qt main window, and a Qt-only main
// window with what any such window draws (a menu bar of eight titled menus and a status bar with a message,
// its centre empty: startup/minimal_window.cpp). All write down the moment their main window's first expose
// has been handled, and quit; the time is to that moment, and to the process's exit as well. Run it under the
// virtual X server. The goals: velmorand takes at most 1.5x the empty window's time to its first window, and
// its peak memory is at most 1.5x the empty window's (the minimal program's is counted beside it). Each time is the
// median of the runs, with the lowest and the highest.
//
// Opening a document: velmorand started with a document of one page, empty, of 1,000 and of 100,000 objects
// (free points and segments in rows, written beforehand by the engine), and of 100,000 objects spread over the
// window as a user's large sketch is (small figures of points, segments, circles, grey translucent interiors,
// midpoints and points on paths made as the tools make them, with labels shown: spread_document.h), timed from before
// its start to the first paint of the document's view (the moment the program writes down as it quits), alternated in
// one run; and the engine's own read of the same files in this process, warm from the page cache, between them. The
// goal: the 100,000 objects cost to the first paint, over the empty document, at most 3x the engine's read of their
// file (the spread document is the one a user has; the rows, drawn into a strip, cost little to paint). The
// same ratio in processor time is counted too (the program's to its exit, the read's on its own thread): on a
// busy machine the wall clock of both sides waits for processors. A large page's first paint is drawn in
// stages: the window answers after the first, and the time to that answer is counted beside the time to the
// whole picture (goal: the window answers within 100 ms of processor, the rest follows).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/point_segment_document.h"
#include "bench/series_counters.h"
#include "bench/spread_document.h"
#include "foundation/stream_handles.h"
#include "kinds/geometric_kinds.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"

extern char** environ;

namespace {

struct Run {
  double milliseconds = -1;  // negative when the program failed
  double peakMebibytes = 0;
  double cpuMilliseconds = 0;         // the whole process's, to its exit
  double exitMilliseconds = -1;       // from before its start to its exit
  double answerMilliseconds = -1;     // to the first paint of a document drawn in stages; else as milliseconds
  double answerCpuMilliseconds = -1;  // the processor time the program had taken by its first paint
};

// The numbers written in a stamp file: the moment, and the processor time when it was written with one.
QList<QByteArray> StampWords(const QString& stamp) {
  QFile file(stamp);
  return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().split(' ') : QList<QByteArray>();
}

// The moment written in a stamp file, in milliseconds from the start; negative when there is none.
double StampMilliseconds(const QString& stamp, std::chrono::steady_clock::time_point started) {
  const QList<QByteArray> words = StampWords(stamp);
  bool read = false;
  const qint64 at = words.isEmpty() ? 0 : words.front().toLongLong(&read);
  const qint64 from = std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
  return read ? double(at - from) / 1e6 : -1;
}

// The processor time written in a stamp file, in milliseconds; negative when there is none.
double StampProcessorMilliseconds(const QString& stamp) {
  const QList<QByteArray> words = StampWords(stamp);
  bool read = false;
  const qint64 cpu = words.size() > 1 ? words[1].toLongLong(&read) : 0;
  return read ? double(cpu) / 1e6 : -1;
}

// One run of a program to its exit, timed from before its start; its peak resident memory from the system's
// accounting of the finished process. With a stamp file, the time is to the moment the program wrote there;
// with an answer stamp file, the moment written there is the first answer of a document drawn in stages.
Run RunOnce(const char* program, const char* argument = nullptr, const QString& stamp = QString(),
            const QString& answerStamp = QString()) {
  Run run;
  QFile::remove(stamp);
  if (!answerStamp.isEmpty()) QFile::remove(answerStamp);
  QElapsedTimer timer;
  timer.start();
  const auto started = std::chrono::steady_clock::now();
  pid_t child = 0;
  std::vector<char*> argv = {const_cast<char*>(program)};
  if (argument) argv.push_back(const_cast<char*>(argument));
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
  if (!stamp.isEmpty()) run.milliseconds = StampMilliseconds(stamp, started);
  run.answerMilliseconds = answerStamp.isEmpty() ? -1 : StampMilliseconds(answerStamp, started);
  run.answerCpuMilliseconds = answerStamp.isEmpty() ? -1 : StampProcessorMilliseconds(answerStamp);
  if (run.answerMilliseconds < 0) run.answerMilliseconds = run.milliseconds;
  return run;
}

void BM_StartToFirstExpose(benchmark::State& state) {
  QTemporaryDir home;
  QTemporaryDir folder;
  setenv("VMR_QUIT_ON_EXPOSE", "1", 1);
  setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  const QString stamp = folder.filePath(QStringLiteral("first_expose"));
  setenv("VMR_QUIT_STAMP", stamp.toLocal8Bit().constData(), 1);
  // Per run: velmorand, the empty window, the window with menus; to the first expose and to the exit.
  std::vector<double> program, empty, minimal, programExit, emptyExit, minimalExit;
  std::vector<double> toEmpty, toMinimal;
  double programPeak = 0, emptyPeak = 0, minimalPeak = 0;
  int runs = 0;
  for (auto _ : state) {
    const Run a = RunOnce(VMR_PROGRAM_PATH, nullptr, stamp);
    const Run e = RunOnce(VMR_MINIMAL_PATH, "--empty", stamp);
    const Run b = RunOnce(VMR_MINIMAL_PATH, nullptr, stamp);
    if (a.milliseconds < 0 || e.milliseconds < 0 || b.milliseconds < 0) {
      state.SkipWithError("a program did not start (is there a display?)");
      unsetenv("VMR_QUIT_STAMP");
      return;
    }
    program.push_back(a.milliseconds);
    empty.push_back(e.milliseconds);
    minimal.push_back(b.milliseconds);
    programExit.push_back(a.exitMilliseconds);
    emptyExit.push_back(e.exitMilliseconds);
    minimalExit.push_back(b.exitMilliseconds);
    toEmpty.push_back(a.milliseconds / e.milliseconds);
    toMinimal.push_back(a.milliseconds / b.milliseconds);
    programPeak += a.peakMebibytes;
    emptyPeak += e.peakMebibytes;
    minimalPeak += b.peakMebibytes;
    ++runs;
  }
  unsetenv("VMR_QUIT_STAMP");
  SeriesCounters(state, "velmorand_ms", program);
  SeriesCounters(state, "empty_window_ms", empty);
  SeriesCounters(state, "minimal_ms", minimal);
  // The ratios of the medians, and the spread of the ratios of the runs (each run's programs side by side).
  state.counters["ratio_to_empty_window"] = Median(program) / Median(empty);
  SeriesCounters(state, "ratio_to_empty_window_of_run", toEmpty);
  state.counters["ratio"] = Median(program) / Median(minimal);
  SeriesCounters(state, "ratio_of_run", toMinimal);
  // To the exit as well: what each program does after its first expose, and its way out, are counted too.
  state.counters["velmorand_exit_ms"] = Median(programExit);
  state.counters["empty_window_exit_ms"] = Median(emptyExit);
  state.counters["minimal_exit_ms"] = Median(minimalExit);
  state.counters["ratio_to_exit"] = Median(programExit) / Median(minimalExit);
  state.counters["velmorand_peak_MiB"] = programPeak / runs;
  state.counters["empty_window_peak_MiB"] = emptyPeak / runs;
  state.counters["minimal_peak_MiB"] = minimalPeak / runs;
  state.counters["peak_ratio_to_empty_window"] = programPeak / emptyPeak;
  state.counters["peak_ratio"] = programPeak / minimalPeak;
}
BENCHMARK(BM_StartToFirstExpose)->Iterations(30)->Unit(benchmark::kMillisecond);

// A document written by the engine into the folder, and its path as the engine and the program take it.
struct DocumentFile {
  std::string path;
  std::u16string widePath;
};

DocumentFile WriteDocument(const QTemporaryDir& folder, int objects, bool spread = false) {
  DocumentFile file;
  file.path = folder.filePath(QStringLiteral("open_%1%2.vmr").arg(objects).arg(spread ? "_spread" : "")).toStdString();
  file.widePath.assign(file.path.begin(), file.path.end());
  SketchDocument* document = spread ? BuildSpreadDocument(objects) : BuildPointSegmentDocument(objects);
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
  const QString answerStamp = folder.filePath(QStringLiteral("first_answer"));
  setenv("VMR_FIRST_ANSWER_STAMP", answerStamp.toLocal8Bit().constData(), 1);
  // The engine's kinds stay for the whole run, so that each read is timed alone.
  GeometricKindsScope kinds;
  if (!StreamTableExists() && CreateStreamTable() != kResultOk) std::abort();
  const std::vector<DocumentFile> files = {WriteDocument(folder, 0), WriteDocument(folder, 1000),
                                           WriteDocument(folder, 100000), WriteDocument(folder, 100000, true)};
  constexpr int kFiles = 4;
  // Once each before the clocks run: the files come from the page cache, as the program's read of them does.
  for (int i = 1; i < kFiles; ++i) ReadOnce(files[size_t(i)]);
  setenv("VMR_QUIT_STAMP", stamp.toLocal8Bit().constData(), 1);
  std::vector<double> open[kFiles], openCpu[kFiles], answer[kFiles], answerCpu[kFiles], read[kFiles], readCpu[kFiles];
  for (auto _ : state) {
    for (int i = 0; i < kFiles; ++i) {
      const Run run = RunOnce(VMR_PROGRAM_PATH, files[size_t(i)].path.c_str(), stamp, answerStamp);
      if (run.milliseconds < 0) {
        state.SkipWithError("the program did not paint a document (is there a display?)");
        unsetenv("VMR_QUIT_STAMP");
        return;
      }
      open[i].push_back(run.milliseconds);
      openCpu[i].push_back(run.cpuMilliseconds);
      answer[i].push_back(run.answerMilliseconds);
      answerCpu[i].push_back(run.answerCpuMilliseconds);
    }
    for (int i = 1; i < kFiles; ++i) {
      const ReadTimes times = ReadOnce(files[size_t(i)]);
      read[i].push_back(times.milliseconds);
      readCpu[i].push_back(times.cpuMilliseconds);
    }
  }
  unsetenv("VMR_QUIT_STAMP");
  unsetenv("VMR_FIRST_ANSWER_STAMP");
  const char* const names[kFiles] = {"empty", "1k", "100k", "spread_100k"};
  for (int i = 0; i < kFiles; ++i) {
    SeriesCounters(state, std::string("open_") + names[i] + "_ms", open[i]);
    if (i > 0) SeriesCounters(state, std::string("read_") + names[i] + "_ms", read[i]);
  }
  for (int i : {2, 3}) {
    const std::string name = names[i];
    state.counters["open_" + name + "_over_empty_to_read"] = (Median(open[i]) - Median(open[0])) / Median(read[i]);
    // The same in processor time, steadier on a busy machine: the program's is counted to its exit, so that
    // its way out (the documents freed) counts against it.
    state.counters["open_" + name + "_cpu_ms"] = Median(openCpu[i]);
    state.counters["read_" + name + "_cpu_ms"] = Median(readCpu[i]);
    state.counters["open_" + name + "_over_empty_to_read_cpu"] =
        (Median(openCpu[i]) - Median(openCpu[0])) / Median(readCpu[i]);
  }
  state.counters["open_empty_cpu_ms"] = Median(openCpu[0]);
  // The same ratios run by run (each run's opening beside the read that followed it): their spread.
  for (int i : {2, 3}) {
    std::vector<double> ratios, cpuRatios, answerRatios, answerCpuOverEmpty;
    for (size_t run = 0; run < read[i].size(); ++run) {
      answerCpuOverEmpty.push_back(answerCpu[i][run] - answerCpu[0][run]);
      ratios.push_back((open[i][run] - open[0][run]) / read[i][run]);
      cpuRatios.push_back((openCpu[i][run] - openCpu[0][run]) / readCpu[i][run]);
      answerRatios.push_back((answer[i][run] - open[0][run]) / read[i][run]);
    }
    SeriesCounters(state, std::string("open_") + names[i] + "_over_empty_to_read_of_run", ratios);
    SeriesCounters(state, std::string("open_") + names[i] + "_over_empty_to_read_cpu_of_run", cpuRatios);
    // A page drawn in stages answers at its first stage: the same ratio to that moment.
    SeriesCounters(state, std::string("answer_") + names[i] + "_ms", answer[i]);
    SeriesCounters(state, std::string("answer_") + names[i] + "_over_empty_to_read_of_run", answerRatios);
    // The processor time to that answer over the empty document's to its first paint (goal: 100 ms).
    SeriesCounters(state, std::string("answer_") + names[i] + "_cpu_over_empty_ms", answerCpuOverEmpty);
  }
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
