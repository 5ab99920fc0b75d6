// The running program in everyday use: it rests when nothing moves, every tap of an arrow key moves the
// selection one pixel, Paste is offered only for what the program can paste, Page Setup chooses the page
// that Print Preview lays the sketch out on, the main window fits its screen, and a point merged onto another
// hands its dependents over.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygon>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "dialogs/windows/error_dialog.h"
#include "interact/commands/edit_commands.h"
#include "interact/tools/keyboard_input.h"
#include "kinds/geometry/points.h"
#include "model/engine_state.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace everyday_use_test {

// Runs the program's event loop for a while with nothing else waking it.
void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A printer that keeps what is drawn on it: where each stroke, fill, text or picture lands on the page,
// as far as the clip in force lets it (in the page's device pixels). Its pages are counted, never printed.
class InkPrinter : public QPrinter {
 public:
  InkPrinter() : QPrinter(QPrinter::HighResolution) { setOutputFormat(QPrinter::PdfFormat); }
  QPaintEngine* paintEngine() const override { return &engine_; }
  bool newPage() override {
    ++engine_.pages;
    return true;
  }
  // The smallest rectangle that holds every mark.
  QRectF inked() const { return engine_.inked; }
  int pages() const { return engine_.pages; }

 private:
  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override {
      const QPaintEngine::DirtyFlags dirty = state.state();
      if (dirty & DirtyTransform) transform = state.transform();
      if (dirty & DirtyClipEnabled) clipOn = state.isClipEnabled();
      if (dirty & (DirtyClipRegion | DirtyClipPath)) {
        const QRectF given = transform.mapRect(dirty & DirtyClipPath ? state.clipPath().boundingRect()
                                                                     : QRectF(state.clipRegion().boundingRect()));
        switch (state.clipOperation()) {
          case Qt::NoClip:
            clipOn = false;
            break;
          case Qt::ReplaceClip:
            clip = given;
            clipOn = true;
            break;
          case Qt::IntersectClip:
            clip = clipOn ? clip.intersected(given) : given;
            clipOn = true;
            break;
        }
      }
    }
    void Mark(const QRectF& local) {
      QRectF at = transform.mapRect(local);
      if (clipOn) at = at.intersected(clip);
      if (at.isEmpty()) return;
      inked = inked.isNull() ? at : inked.united(at);
    }
    void drawPath(const QPainterPath& path) override { Mark(path.boundingRect()); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
      Mark(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode) override {
      Mark(QRectF(QPolygon(QList<QPoint>(points, points + count)).boundingRect()));
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { Mark(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { Mark(r); }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      Mark(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
    }

    QTransform transform;
    QRectF clip;
    bool clipOn = false;
    QRectF inked;
    int pages = 1;
  };
  mutable Engine engine_;
};

// Calls back at each paint of the widget it watches.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(std::function<void()> painted) : painted_(std::move(painted)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted_();
    return false;
  }

 private:
  std::function<void()> painted_;
};

class EverydayUseTest : public ProgramTest {
 protected:
  PointD At(const GObj* point) const { return PointGeometryOf(point).position; }

  // A point made with the point tool, then selected alone with the arrow tool.
  GObj* SelectedPoint(QPoint at) {
    ClickPaletteButton(kPointButton);
    ClickSketch(at);
    const std::vector<GObj*> objects = Objects();
    if (objects.empty()) return nullptr;
    GObj* point = objects.back();
    ClickPaletteButton(kArrowButton);
    ClickSketch({at.x() + 150, at.y() + 150});  // empty space: nothing selected
    ClickSketch(at);
    return page()->selectionHead == point ? point : nullptr;
  }

  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }
};

TEST_F(EverydayUseTest, AfterADragTheIdleProgramDoesNoWork) {
  GObj* point = SelectedPoint({150, 150});
  ASSERT_NE(point, nullptr);
  MovePointer({150, 150});
  QTest::mousePress(viewport(), Qt::LeftButton, {}, {150, 150});
  for (int x = 160; x <= 220; x += 10) MovePointer({x, 170});
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, {220, 170});
  ASSERT_TRUE(RunLoopUntil([&] { return At(point).x == 220; })) << At(point).x;

  // The sketch's tick leaves once nothing moves, and the idle pump stops.
  ASSERT_TRUE(RunLoopUntil([&] { return !page()->tick.task.active && !shell()->pump().timerActive(); }));
  const uint32_t ticks = page()->tick.tickCounter;
  const PumpWakeCounts wakes = shell()->pump().wakes();
  const IdlePassCounts passes = shell()->passCauses();
  Idle(1000);
  EXPECT_EQ(page()->tick.tickCounter, ticks) << "no tick in a second of rest";
  const PumpWakeCounts& wakesNow = shell()->pump().wakes();
  EXPECT_EQ(wakesNow.untimedTask + wakesNow.timedTaskDue + wakesNow.withoutCause,
            wakes.untimedTask + wakes.timedTaskDue + wakes.withoutCause)
      << "the idle pump's timer rests";
  // Each window-system event that arrives wakes the loop for one idle pass, however many the machine brings;
  // a pass that asked for the next at once with nothing due would keep the loop turning.
  EXPECT_EQ(shell()->passCauses().withoutCause, passes.withoutCause) << "the idle passes sleep";
  EXPECT_EQ(shell()->passCauses().workDue, passes.workDue) << "no idle work is due in rest";

  // Undo moves the point back, and the program rests again.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(RunLoopUntil([&] { return At(point).x == 150; }));
  EXPECT_TRUE(RunLoopUntil([&] { return !page()->tick.task.active && !shell()->pump().timerActive(); }));
}

// A segment's end merged onto a point with Edit > Merge: the end glides onto the point with the segment's
// midpoint following it frame by frame, the midpoint then hangs on the point, follows it when the arrow drags
// it, and Undo gives the end back its midpoint.
TEST_F(EverydayUseTest, AMergedPointHandsItsDependentsToThePointItJoins) {
  constexpr QPoint kEnd{120, 300}, kOther{320, 340}, kJoined{260, 160}, kEmpty{40, 40};
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kEnd);
  ClickSketch(kOther);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ClickPaletteButton(kPointButton);
  ClickSketch(kJoined);
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ClickSketch((kEnd + kOther) / 2);
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 1; }));
  GObj* midpoint = Made(Method::kMidpoint)[0];
  auto freeAt = [&](QPoint at) -> GObj* {
    for (GObj* o : Made(Method::kFree))
      if (At(o).x == at.x() && At(o).y == at.y()) return o;
    return nullptr;
  };
  GObj* end = freeAt(kEnd);
  GObj* joined = freeAt(kJoined);
  ASSERT_NE(end, nullptr);
  ASSERT_NE(joined, nullptr);
  auto midpointOf = [&](PointD a, PointD b) { return PointD{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const PointD other{double(kOther.x()), double(kOther.y())};
  auto midpointIsAt = [&](PointD p) {
    return std::abs(At(midpoint).x - p.x) < 1e-9 && std::abs(At(midpoint).y - p.y) < 1e-9;
  };

  // Each frame of the glide paints the view: where the end and the midpoint stand then.
  struct Frame {
    PointD end, midpoint;
  };
  std::vector<Frame> frames;
  PaintWatch watch([&] { frames.push_back({At(end), At(midpoint)}); });
  viewport()->installEventFilter(&watch);
  ClickSketch(kEmpty);
  ClickSketch(kEnd);
  ClickSketch(kJoined, Qt::ShiftModifier);
  frames.clear();
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Merge"));
  ASSERT_TRUE(RunLoopUntil([&] { return Made(Method::kFree).size() == 2; }));
  viewport()->removeEventFilter(&watch);
  EXPECT_EQ(freeAt(kEnd), nullptr);
  int between = 0;
  for (const Frame& f : frames) {
    if (f.end.x <= kEnd.x() || f.end.x >= kJoined.x()) continue;
    ++between;
    const PointD expected = midpointOf(f.end, other);
    EXPECT_NEAR(f.midpoint.x, expected.x, 1e-9);
    EXPECT_NEAR(f.midpoint.y, expected.y, 1e-9);
  }
  EXPECT_GE(between, 2) << "frames painted on the way";
  EXPECT_TRUE(midpointIsAt(midpointOf(At(joined), other))) << At(midpoint).x << ", " << At(midpoint).y;

  // The arrow drags the point 60 right and 40 up, the midpoint half as far.
  ClickSketch(kEmpty);
  MovePointer(kJoined);
  QTest::mousePress(viewport(), Qt::LeftButton, {}, kJoined);
  for (int step = 1; step <= 4; ++step) MovePointer(kJoined + QPoint(15 * step, -10 * step));
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, kJoined + QPoint(60, -40));
  ASSERT_TRUE(RunLoopUntil([&] { return At(joined).x == kJoined.x() + 60; })) << At(joined).x;
  EXPECT_TRUE(midpointIsAt(midpointOf(At(joined), other))) << At(midpoint).x << ", " << At(midpoint).y;

  // Undo the drag, then the merge: the end is back where it was, and the midpoint hangs on it again.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(RunLoopUntil([&] { return At(joined).x == kJoined.x(); }));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(RunLoopUntil([&] { return Made(Method::kFree).size() == 3; }));
  ASSERT_NE(freeAt(kEnd), nullptr);
  EXPECT_TRUE(midpointIsAt(midpointOf(At(freeAt(kEnd)), other))) << At(midpoint).x << ", " << At(midpoint).y;
}

TEST_F(EverydayUseTest, EveryTapOfAnArrowKeyMovesTheSelectedPointOnePixel) {
  GObj* point = SelectedPoint({150, 150});
  ASSERT_NE(point, nullptr);
  const PointD start = At(point);
  for (int tap = 0; tap < 5; ++tap) {
    QTest::keyClick(view(), Qt::Key_Right);
    Pause(100);
  }
  EXPECT_TRUE(RunLoopUntil([&] { return !NudgeRunning() && At(point).x == start.x + 5; }))
      << "moved " << At(point).x - start.x;
  EXPECT_EQ(At(point).y, start.y);

  // A held key repeats: pressed, repeated by the keyboard (twenty times, and on until the run has stepped past
  // its two pauses, however slowly the machine runs), released.
  const uint32_t ticks = page()->tick.tickCounter;
  QTest::keyPress(view(), Qt::Key_Down);
  for (int repeat = 0; repeat < 20 || (At(point).y <= start.y + 2 && repeat < 500); ++repeat) {
    Pause(40);
    QTest::simulateEvent(view(), true, Qt::Key_Down, Qt::NoModifier, QString(), true);
  }
  QTest::keyRelease(view(), Qt::Key_Down);
  ASSERT_TRUE(RunLoopUntil([] { return !NudgeRunning(); }));
  EXPECT_GT(At(point).y, start.y + 2) << "the run repeats while the key is held";
  // The press steps once, the run after that once a sketch tick at most, however many ticks the machine's pace
  // brings: neither the keyboard's repeats nor the run's own turns between the ticks add steps.
  const uint32_t ticksHeld = page()->tick.tickCounter - ticks;
  EXPECT_LE(At(point).y - start.y, 1.0 + ticksHeld) << ticksHeld << " ticks while the key was held";
  EXPECT_EQ(At(point).x, start.x + 5);
}

int gPictures = 0;

TEST_F(EverydayUseTest, PasteIsOfferedOnlyForWhatTheProgramCanPaste) {
  // The clipboard is given up at the end: a program started later would wait on this process for it.
  struct ClipboardGivenUp {
    ~ClipboardGivenUp() { QGuiApplication::clipboard()->clear(); }
  } givenUp;
  GObj* point = SelectedPoint({150, 150});
  ASSERT_NE(point, nullptr);
  // A program that cannot paste pictures: copied objects paste as objects, while a picture from another
  // program leaves Paste grey, and its key shows no message.
  EditCommandLinks links = InstalledEditCommandLinks();
  links.PastePicture = nullptr;
  {
    EditCommandLinksInstaller without(links);
    ASSERT_TRUE(ChooseOnceEnabled("Edit", "Copy"));
    EXPECT_TRUE(MenuItemEnabled("Edit", "Paste")) << "copied objects";
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    ASSERT_TRUE(WaitUntil([] { return CurrentClipboardAvailability().hasPicture != 0; }));
    EXPECT_FALSE(MenuItemEnabled("Edit", "Paste")) << "a picture";
    PressSketchKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 300)) << "no message";
    EXPECT_EQ(Objects().size(), 1u);
  }
  // Where pictures can be pasted, the picture is offered and Paste hands it on.
  gPictures = 0;
  links.PastePicture = [](GObj*, int) -> ResultCode {
    ++gPictures;
    return kResultOk;
  };
  EditCommandLinksInstaller with(links);
  // Another program puts its picture on the clipboard afresh.
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(WaitUntil([] { return CurrentClipboardAvailability().hasPicture == 0; }));
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  QGuiApplication::clipboard()->setImage(picture);
  ASSERT_TRUE(WaitUntil([] { return CurrentClipboardAvailability().hasPicture != 0; }));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste"));
  EXPECT_TRUE(WaitUntil([] { return gPictures == 1; }));
}

TEST_F(EverydayUseTest, PageSetupChoosesThePageThatPrintPreviewLaysTheSketchOutOn) {
  // Two points further apart than a portrait page is wide.
  ClickPaletteButton(kPointButton);
  ClickSketch({20, 100});
  ClickSketch({880, 120});
  ASSERT_EQ(Objects().size(), 2u);
  const auto previewPages = [this] {
    int pages = -1;
    WhenModalShows("QPrintPreviewDialog", [&pages](QWidget* dialog) {
      if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
        EXPECT_TRUE(WaitUntil([&] { return preview->pageCount() > 0; })) << "the preview laid out no page";
        pages = preview->pageCount();
      }
      static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_TRUE(ChooseMenuItem("File", "Print Preview"));
    EXPECT_TRUE(WaitUntil([&] { return pages >= 0; })) << "no print preview showed";
    return pages;
  };
  EXPECT_EQ(previewPages(), 2) << "portrait: the sketch runs over two pages";

  bool answered = false;
  WhenModalShows("QPageSetupDialog", [&answered](QWidget* dialog) {
    for (QRadioButton* button : dialog->findChildren<QRadioButton*>()) {
      // A click on the button's round mark.
      if (button->text().remove('&') == "Landscape")
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
      if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) QTest::mouseClick(ok, Qt::LeftButton);
    }
    answered = true;
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Page Setup"));
  ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(window()->appDocument()->printer()->pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(previewPages(), 1) << "landscape, as Page Setup chose: one page";
}

TEST_F(EverydayUseTest, TheMainWindowFitsTheScreen) {
  const QRect available = frame()->screen()->availableGeometry();
  EXPECT_TRUE(available.contains(frame()->frameGeometry())) << "as the program opened it";
  // A size meant for a larger screen is brought inside this one.
  frame()->resize(available.width() + 600, available.height() + 400);
  frame()->FitToScreen();
  EXPECT_TRUE(WaitUntil([&] { return available.contains(frame()->frameGeometry()); }));
  const QRect statusLine(frame()->statusBar()->mapToGlobal(QPoint(0, 0)), frame()->statusBar()->size());
  EXPECT_TRUE(available.contains(statusLine)) << "the status line is on the screen";
}

TEST_F(EverydayUseTest, ADocumentOpenedASecondTimeIsTitledByItsNameAlone) {
  const QString folder = QString::fromStdString(home_.PathOf("Lessons"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + "/Circle.vmr";
  ClickPaletteButton(kPointButton);
  ClickSketch({100, 100});
  ASSERT_TRUE(window()->appDocument()->DoSave(path, true));
  const qsizetype before = frame()->children().size();

  // The file is open already: the program says so and opens a copy.
  CChildFrame* copy = OpenDocumentAsCopy(path);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(frame()->children().size(), before + 1);
  EXPECT_TRUE(copy->appDocument()->openedAsCopy());
  EXPECT_EQ(copy->appDocument()->title(), "Circle copy");
  EXPECT_TRUE(copy->windowTitle().startsWith("Circle copy")) << copy->windowTitle().toStdString();
  EXPECT_FALSE(copy->windowTitle().contains(folder)) << "no folder path in the title";
}

// A sketch wider than the page prints on two pages, each inside the printer's printable area.
TEST_F(EverydayUseTest, ASketchWiderThanThePagePrintsInsideThePrintableArea) {
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch({20, 100});
  ClickSketch({880, 300});
  ASSERT_EQ(Objects().size(), 3u) << "a segment and its two points";
  InkPrinter printer;
  const QRect printable = printer.pageLayout().paintRectPixels(printer.resolution());
  EXPECT_EQ(view()->PrintSketch(&printer, false), 2);
  EXPECT_EQ(printer.pages(), 2);
  ASSERT_FALSE(printer.inked().isNull()) << "something was drawn";
  EXPECT_GE(printer.inked().left(), 0);
  EXPECT_GE(printer.inked().top(), 0);
  EXPECT_LE(printer.inked().right(), printable.width()) << "the segment stops at the printable area";
  EXPECT_LE(printer.inked().bottom(), printable.height());
}

TEST(WindowFit, AWindowIsMadeNoLargerThanTheAreaAndMovedInsideIt) {
  const QRect area(0, 30, 1600, 970);
  const struct {
    QRect wanted, expected;
  } cases[] = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}},   // fits: unchanged
      {{0, 0, 2048, 1536}, {0, 30, 1600, 970}},       // too large: the whole area
      {{1200, 800, 800, 600}, {800, 400, 800, 600}},  // off the bottom right: moved in
      {{-300, -50, 800, 600}, {0, 30, 800, 600}},     // off the top left: moved in
      {{500, 100, 1800, 400}, {0, 100, 1600, 400}},   // too wide only
  };
  for (const auto& c : cases) EXPECT_EQ(CMainFrame::FittedToArea(c.wanted, area), c.expected) << c.wanted.x();
  EXPECT_EQ(CMainFrame::FittedToArea({10, 10, 50, 50}, QRect()), QRect(10, 10, 50, 50)) << "no area known";
}

}  // namespace everyday_use_test
}  // namespace vmrtest
