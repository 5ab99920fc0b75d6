// Dragging a free point in the program's own view: the main window as the program starts it, three documents
// whose pages hold 1,000, 10,000 and 100,000 objects (the point, 50 segments from it to other points with
// their midpoints, and pairs of points with their segments in the right part of the view, away from the drag),
// and a drag of the point with the arrow tool by pointer events sent to the view's window, the pointer placed
// where each event says as a real pointer is. The sizes run in turn in the same run. In a drag the pointer takes a new
// place at a steady pace whether or not the program has finished with the last one, as a hand on a mouse does; a step
// the program is still busy with when the next comes is passed over, as the window system passes over the moves it has
// not delivered yet. At 60 steps a second the page's tick (one step of the drag each 33 ms) paints every other place on
// any page; at 25 a second it can paint each. Counters: frames_<count> is the number of the drag's 50 places painted
// (the dragged point's place at each paint of the view), ms_step_<count> the milliseconds of the steps over 50,
// cpu_ms_step_<count> the processor time of the program's thread per step, with the ratios of 100,000 objects to 1,000.
// The platform is Qt's offscreen one (QT_QPA_PLATFORM=offscreen), which paints the widgets into memory.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "bench/bench_objects.h"
#include "dialogs/windows/splash_window.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/sketch.h"
#include "shell/app/app_shell.h"
#include "shell/app/vmr_app.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/preferences_file.h"

namespace {

constexpr int kSteps = 50;
constexpr int kNeighbours = 50;
// The drag runs from here and back, in view pixels.
const QPoint kDragStart(150, 150);
const QPoint kDragStep(4, 2);

// Runs the event loop until done holds or ms have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Counts the places of the dragged point that the view paints.
class PaintWatch : public QObject {
 public:
  PaintWatch(QWidget* viewport, GObj* point) : viewport_(viewport), point_(point) {
    const auto p = PointGeometryOf(point_).position;
    start_ = {p.x, p.y};
    viewport_->installEventFilter(this);
  }
  ~PaintWatch() override { viewport_->removeEventFilter(this); }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  // The places painted other than where the point was when the watch began.
  int placesPainted() const { return int(places_.size() - places_.count(start_)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::Paint) {
      const auto p = PointGeometryOf(point_).position;
      places_.insert({p.x, p.y});
    }
    return false;
  }

 private:
  QWidget* viewport_;
  GObj* point_;
  std::pair<double, double> start_;
  std::set<std::pair<double, double>> places_;
};

// Processor seconds of the calling thread.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct DragResult {
  int painted = 0;
  double seconds = 0, cpuSeconds = 0;
};

// One document window and its page.
struct Scene {
  CChildFrame* window = nullptr;
  GObj* dragged = nullptr;
  bool forward = true;  // the next drag runs away from the start (else back to it)

  CVMRView* view() const { return window->view(); }
  QWidget* viewport() const { return view()->viewport(); }

  void Build(CChildFrame* child, int objects) {
    window = child;
    window->showMaximized();
    Sketch* page = view()->sketch();
    CurrentSketchScope current(page);
    const QRect client = viewport()->rect();
    auto at = [this](double x, double y) {
      const Point16 p = view()->ClientToSketchPoint(QPointF(x, y));
      return std::pair<double, double>(p.x, p.y);
    };
    const auto [dx, dy] = at(kDragStart.x(), kDragStart.y());
    dragged = CreateBenchPoint(dx, dy);
    int made = 1;
    for (int i = 0; i < kNeighbours; ++i, made += 3) {
      const auto [qx, qy] = at(40 + BenchRandom(400), 40 + BenchRandom(400));
      GObj* segment = CreateBenchObject(Method::kSegment, {dragged, CreateBenchPoint(qx, qy)});
      CreateBenchObject(Method::kMidpoint, {segment});
    }
    const double left = client.width() * 0.6, width = client.width() - left - 40;
    for (; made + 3 <= objects; made += 3) {
      const auto [ax, ay] = at(left + BenchRandom(width), 20 + BenchRandom(client.height() - 60));
      GObj* a = CreateBenchPoint(ax, ay);
      GObj* b = CreateBenchPoint(ax + BenchRandom(30), ay + BenchRandom(30));
      CreateBenchObject(Method::kSegment, {a, b});
    }
    view()->InvalidateViewRect(nullptr, true, true);
  }

  // The scene's window comes to the front and has painted its page.
  void Activate(CMainFrame* frame);

  // Where the pointer is at step k of this drag.
  QPoint Place(int k) const {
    const QPoint end = kDragStart + kDragStep * kSteps;
    return forward ? kDragStart + kDragStep * k : end - kDragStep * k;
  }

  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }

  // A drag of 50 steps, each when its time comes. The places painted, the seconds of the steps and the
  // processor seconds of the program's thread.
  DragResult Drag(double paceMs) {
    const QPoint from = Place(0);
    MovePointer(from + QPoint(1, 1));
    MovePointer(from);
    QCoreApplication::processEvents();
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QCoreApplication::processEvents();
    PaintWatch watch(viewport(), dragged);
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = ThreadSeconds();
    int last = 0;
    QEventLoop loop;
    QTimer next;
    next.setSingleShot(true);
    next.setTimerType(Qt::PreciseTimer);
    QObject::connect(&next, &QTimer::timeout, &loop, [&] {
      const int due = std::min(kSteps, int(double(clock.nsecsElapsed()) / 1e6 / paceMs));
      if (due > last) {
        last = due;
        MovePointer(Place(last));
      }
      if (last == kSteps) {
        loop.quit();
        return;
      }
      const double wait = (last + 1) * paceMs - double(clock.nsecsElapsed()) / 1e6;
      next.start(std::max(0, int(std::ceil(wait))));
    });
    next.start(int(std::ceil(paceMs)));
    loop.exec();
    DragResult result;
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.cpuSeconds = ThreadSeconds() - cpu0;
    result.painted = watch.placesPainted();
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, Place(kSteps));
    QCoreApplication::processEvents();
    forward = !forward;
    return result;
  }
};

void Scene::Activate(CMainFrame* frame) {
  frame->mdiArea()->setActiveSubWindow(window);
  window->showMaximized();
  WaitFor([this, frame] {
    return frame->activeChild() == window && view()->isVisible() && view()->isActiveWindow() &&
           view()->sketch() == ActiveSketch() && view()->hasBackBuffer();
  });
  // The idle passes that follow a change of window run before the drag.
  QElapsedTimer settle;
  settle.start();
  WaitFor([&] { return settle.elapsed() > 200; });
}

constexpr std::array<int, 3> kCounts = {1000, 10000, 100000};

// The program and its three documents, made once.
struct Program {
  QTemporaryDir home;
  AppShell shell;
  std::array<Scene, 3> scenes;
  bool up = false;

  Program() {
    qputenv("HOME", home.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + "/config");
    SetPreferencesFilePath((home.path() + "/prefs.dat").toStdU16String());
    EnableSplashWindow(false);
    if (!shell.InitInstance({})) return;
    CMainFrame* frame = shell.mainWindow();
    frame->resize(1000, 760);
    if (!WaitFor([frame] { return frame->windowHandle() && frame->windowHandle()->isExposed(); })) return;
    frame->activateWindow();
    StoreToolType(ToolType::kArrowTranslate);
    scenes[0].Build(frame->activeChild(), kCounts[0]);
    for (size_t i = 1; i < scenes.size(); ++i) {
      shell.NewDocumentWindow();
      scenes[i].Build(frame->activeChild(), kCounts[i]);
    }
    for (Scene& scene : scenes) scene.Activate(frame);
    up = true;
  }
  ~Program() { shell.ExitInstance(); }

  static std::unique_ptr<Program>& Instance() {
    static std::unique_ptr<Program> program;
    return program;
  }
  static Program& Get() {
    if (!Instance()) Instance() = std::make_unique<Program>();
    return *Instance();
  }
};

// paceMs: milliseconds between the pointer's steps.
void BM_ViewDrag(benchmark::State& state, double paceMs) {
  Program& program = Program::Get();
  if (!program.up) {
    state.SkipWithError("the program's window did not come up");
    return;
  }
  std::array<double, 3> seconds{}, cpu{}, frames{};
  for (auto _ : state) {
    double total = 0;
    for (size_t i = 0; i < kCounts.size(); ++i) {
      program.scenes[i].Activate(program.shell.mainWindow());
      const DragResult result = program.scenes[i].Drag(paceMs);
      frames[i] += result.painted;
      seconds[i] += result.seconds;
      cpu[i] += result.cpuSeconds;
      total += result.seconds;
    }
    state.SetIterationTime(total);
  }
  const double runs = double(state.iterations());
  for (size_t i = 0; i < kCounts.size(); ++i) {
    const std::string count = std::to_string(kCounts[i]);
    state.counters["frames_" + count] = frames[i] / runs;
    state.counters["ms_step_" + count] = seconds[i] / runs / kSteps * 1e3;
    state.counters["cpu_ms_step_" + count] = cpu[i] / runs / kSteps * 1e3;
  }
  state.counters["frames_ratio_100k_1k"] = frames[0] > 0 ? frames[2] / frames[0] : 0;
  state.counters["ms_ratio_100k_1k"] = seconds[0] > 0 ? seconds[2] / seconds[0] : 0;
  state.counters["cpu_ratio_100k_1k"] = cpu[0] > 0 ? cpu[2] / cpu[0] : 0;
}

BENCHMARK_CAPTURE(BM_ViewDrag, paced_60Hz, 1000.0 / 60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ViewDrag, paced_25Hz, 40.0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  CVMRApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The program ends before the application does, as the program's own end runs.
  Program::Instance().reset();
  return 0;
}
