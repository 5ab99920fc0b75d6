// The sketch view: a page drawn at its pixels, scrolling by lines and by the wheel, the conversions between
// pixels and sketch units, the pointer handed to the tool entries, and printing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>
#include <vector>

#include "foundation/engine_memory.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/drag_over.h"
#include "interact/tools/tool_dispatch.h"
#include "model/class_table.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "render/paint_pass.h"
#include "render/view_paint.h"
#include "shell/app/app_document.h"
#include "shell/view/sketch_view.h"
#include "shell/view/view_tool_entries.h"
#include "tests/shell/document_fixture.h"
#include "tests/support/fixture_kinds.h"

namespace sketch_view_test {

using vmrtest::DocumentTest;

// QRgb holds alpha in its top byte, so a comparison with these also requires the pixel to be
// opaque.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

class SketchViewTest : public DocumentTest {
 protected:
  // A shown window whose page holds a fixture point at (100, 80).
  CChildFrame* WindowWithPoint() {
    // The point is added before the window is shown, so the first paint already contains it.
    CChildFrame* window = NewWindow();
    AddPoint(window->appDocument()->frontPage(), 100, 80);
    Show(window);
    return window;
  }
};

TEST_F(SketchViewTest, NewDocumentsAreNumberedOnAndNamesInUseAreSkipped) {
  CChildFrame* first = NewWindow();
  EXPECT_EQ(first->appDocument()->title(), "Untitled 1");
  // Closing the first window does not give its number back: the next document is 2, not 1 again.
  windows_.clear();
  EXPECT_EQ(NewWindow()->appDocument()->title(), "Untitled 2");
  // A name some document has taken is passed over.
  windows_.front()->appDocument()->SetTitle("Untitled 3");
  // The counter would give 3 here, but the open document was just renamed to that, so the search
  // moves on to 4.
  EXPECT_EQ(NewWindow()->appDocument()->title(), "Untitled 4");
}

TEST_F(SketchViewTest, APointIsDrawnAtItsClientPixel) {
  CChildFrame* window = WindowWithPoint();
  const QImage shown = Grab(window);
  // The dot covers its own pixel and ends less than four pixels away to the right and below.
  EXPECT_EQ(shown.pixel(100, 80), kBlack);
  EXPECT_EQ(shown.pixel(104, 80), kWhite);
  EXPECT_EQ(shown.pixel(100, 84), kWhite);
}

TEST_F(SketchViewTest, TheBackBufferIsMadeAtTheFirstPaintAtTheWindowsSizeWithTheWholeSketch) {
  CChildFrame* window = NewWindow();
  AddPoint(window->appDocument()->frontPage(), 100, 80);
  // A window still settling its size has no buffer to make again.
  EXPECT_FALSE(window->view()->hasBackBuffer());
  Show(window);
  // The first paint comes from the event loop, so the buffer is waited for rather than expected
  // right after Show.
  ASSERT_TRUE(vmrtest::WaitUntil([&] { return window->view()->hasBackBuffer(); }));
  const QImage& buffer = window->view()->backBuffer();
  EXPECT_EQ(buffer.size(), window->view()->viewport()->size());
  EXPECT_EQ(buffer.pixel(100, 80), kBlack);
  EXPECT_EQ(buffer.pixel(104, 80), kWhite);
  // A later size makes the buffer again at once, the sketch drawn into it.
  window->resize(500, 420);
  // The buffer is fetched anew on each turn of the wait, and its size is compared with the
  // viewport, not with the window, whose frame and bars take space of their own.
  EXPECT_TRUE(
      vmrtest::WaitUntil([&] { return window->view()->backBuffer().size() == window->view()->viewport()->size(); }));
  EXPECT_EQ(window->view()->backBuffer().pixel(100, 80), kBlack);
}

TEST_F(SketchViewTest, OneLineDownMovesThePageUpByEightPixels) {
  CChildFrame* window = WindowWithPoint();
  Grab(window);
  window->view()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // One line is 8 pixels. The origin is the sketch position at the view's top left, so the point
  // at y 80 is now drawn at 80 - 8 = 72.
  EXPECT_EQ(window->view()->scrollOrigin(), QPoint(0, 8));
  const QImage shown = Grab(window);
  EXPECT_EQ(shown.pixel(100, 72), kBlack);
  EXPECT_EQ(shown.pixel(100, 80), kWhite);
  // The page's visible rectangle follows.
  EXPECT_EQ(window->appDocument()->frontPage()->windowRect.top, 8);
}

TEST_F(SketchViewTest, AWheelNotchOfThreeLinesMovesTheOriginBy24) {
  CChildFrame* window = WindowWithPoint();
  CVMRView* view = window->view();
  const QPointF at(50, 50);
  // An angle delta of 120 is one notch, and a positive one scrolls up. The pixel delta is left
  // empty so that the angle alone decides the distance.
  QWheelEvent notch(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &notch);
  // Three lines of 8 pixels take the origin to -24: the view may go above the sketch's zero. The
  // point then appears at 80 + 24 = 104.
  EXPECT_EQ(view->scrollOrigin(), QPoint(0, -24));
  EXPECT_EQ(Grab(window).pixel(100, 104), kBlack);
}

TEST_F(SketchViewTest, ScrollingToTheBottomStopsAtTheLastPosition) {
  CChildFrame* window = WindowWithPoint();
  CVMRView* view = window->view();
  view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  const ViewScrollInfo first = view->scrollInfo(Qt::Vertical);
  // As in a Windows scroll bar, the thumb takes up nPage of the range, so the last position is
  // nMax - nPage and not nMax.
  EXPECT_EQ(first.nPos, first.nMax - first.nPage);
  // Asking for the end a second time must neither move the view nor widen the range; only the line
  // step below does.
  view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  const ViewScrollInfo second = view->scrollInfo(Qt::Vertical);
  EXPECT_EQ(second.nPos, first.nPos);
  EXPECT_EQ(second.nMax, first.nMax);
  // Lines go on past the end: the range grows to take them.
  view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view->scrollInfo(Qt::Vertical).nPos, first.nPos + 8);
  EXPECT_EQ(view->scrollInfo(Qt::Vertical).nMax, first.nMax + 8);
}

TEST_F(SketchViewTest, TheEnginesRedrawReachesTheViewsBackBufferAtOnce) {
  CChildFrame* window = WindowWithPoint();
  // Paints the point at its old place first, so that the white pixel expected there at the end
  // shows that it was erased.
  Grab(window);
  Sketch* page = window->appDocument()->frontPage();
  GObj* point = page->firstObject;
  // The engine calls below work on the current sketch, so the page is made current until the test
  // ends.
  CurrentSketchScope scope(page);
  // The object is invalidated twice: here for the area it leaves, and after the recompute for the
  // area it has moved to. Without this first call the old dot could stay in the buffer.
  InvalidateObject(point);
  vmrtest::SetPointPosition(point, 200, 150);
  RecomputeAllObjects(0);
  InvalidateObject(point);
  FlushSketchViews(1);
  // The flush has to do all the work itself: no event loop runs before these checks, so an empty
  // dirty rectangle and no pending repaint show that nothing was put off.
  EXPECT_TRUE(RectIsEmpty(page->dirtyRect));
  const QImage& buffer = window->view()->backBuffer();
  EXPECT_EQ(buffer.pixel(200, 150), kBlack);
  EXPECT_EQ(buffer.pixel(100, 80), kWhite);
  EXPECT_FALSE(window->appDocument()->repaintPending());
  EXPECT_EQ(window->appDocument()->boundsStamp(), page->changeCounter);
}

TEST_F(SketchViewTest, TheDeferredExtentUpdateGivesTheBarsTheContent) {
  CChildFrame* window = NewWindow();
  AddPoint(window->appDocument()->frontPage(), 900, 700);
  Show(window);
  CVMRAppDoc* document = window->appDocument();
  Sketch* page = document->frontPage();
  // The task runs once, 500 ms after it was first asked for (the clock starts before that ask, so that a
  // machine that stalls between the steps only makes the wait look longer).
  QElapsedTimer timer;
  timer.start();
  {
    CurrentSketchScope scope(page);
    CheckContentBoundsChanged();
  }
  EXPECT_TRUE(document->scrollRangeUpdatePending());
  // A second request while one is pending must leave the task pending; the loop below then runs
  // events until it is done.
  document->ScheduleScrollRangeUpdate();
  // The limit of 5 seconds keeps a task that never runs from hanging the test.
  while (document->scrollRangeUpdatePending() && timer.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  // The bound is below the nominal 500 ms because a timer may fire a little early.
  EXPECT_GE(timer.elapsed(), 400);
  // The content's last pixel and 5 more.
  ASSERT_GE(page->contentBounds.right, 900);
  EXPECT_EQ(window->view()->scrollInfo(Qt::Horizontal).nMax, page->contentBounds.right + 6);
  EXPECT_EQ(window->view()->scrollInfo(Qt::Vertical).nMax, page->contentBounds.bottom + 6);
}

// The replacement StopMotions captures nothing, so it reaches the test's vector through this
// pointer, which must be set before the command is triggered.
std::vector<Sketch*>* gStopped = nullptr;

TEST_F(SketchViewTest, CtrlBackslashStopsTheMotionsOfEveryOpenDocument) {
  std::vector<Sketch*> stopped;
  gStopped = &stopped;
  // Starts from a copy of the installed operations, so that only StopMotions differs while the
  // others go on working.
  MotionServiceOps motion = InstalledMotionServiceOps();
  motion.StopMotions = [](int) { gStopped->push_back(CurrentSketch()); };
  MotionServiceOpsInstaller installed(motion);
  CChildFrame* first = NewWindow();
  CChildFrame* second = NewWindow();
  QAction* stop = nullptr;
  // The action is looked up by its shortcut on the second window alone, yet triggering it must
  // reach the first document too.
  for (QAction* action : second->actions()) {
    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Backslash)) stop = action;
  }
  ASSERT_NE(stop, nullptr);
  Sketch* before = CurrentSketch();
  stop->trigger();
  // Each call records the sketch that is current at that moment, so this checks that every page is
  // made current for its own stop, in the order the documents were opened.
  EXPECT_EQ(stopped, (std::vector<Sketch*>{first->appDocument()->frontPage(), second->appDocument()->frontPage()}));
  // Walking through the documents changes the current sketch, and the command must put the earlier
  // one back.
  EXPECT_EQ(CurrentSketch(), before);
  gStopped = nullptr;
}

// A pixel converts as (pixel + origin) / scale, rounded and then limited to 30000 either way,
// which keeps it within int16_t. Halves round up, towards the larger value: 10.5 gives 11 but
// -10.5 gives -10, and -59999 / 2 = -29999.5 gives -29999. With an origin, (100 - 20) / 2 = 40.
TEST(SketchCoordinates, PixelsRoundAndClampAsSketchCoordinates) {
  const struct {
    double pixel;
    int origin;
    double scale;
    int16_t sketch;
  } cases[] = {
      {15000.2, 0, 0.5, 30000}, {-59999, 0, 2, -29999}, {-70000, 0, 1, -30000}, {40000, 0, 1, 30000},
      {10.5, 0, 1, 11},         {10.4, 20, 1, 30},      {-10.5, 0, 1, -10},     {100, -20, 2, 40},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SketchFromPixel(c.pixel, c.origin, c.scale), c.sketch) << c.pixel << " " << c.origin << " " << c.scale;
  }
  // The way back multiplies first and then takes off the origin: 40 * 2 + 20 = 100.
  EXPECT_EQ(PixelFromSketch(40, -20, 2), 100);
}

TEST_F(SketchViewTest, TheMappingIsPlainOnlyAtScaleOne) {
  CChildFrame* window = NewWindow();
  CVMRView* view = window->view();
  EXPECT_TRUE(view->plainMapping());
  // Scales that differ from one by 0.0004 still count as plain, so small rounding errors in a
  // computed scale do not turn on the scaled mapping.
  view->SetViewMapping(1.0004, 0.9996);
  EXPECT_TRUE(view->plainMapping());
  view->SetViewMapping(0.5, 0.5);
  EXPECT_FALSE(view->plainMapping());
  // At half scale a client distance doubles in the sketch, 15000.2 / 0.5 = 30000.4, which rounds
  // to 30000, and a sketch distance halves in the client.
  EXPECT_EQ(view->ClientToSketchPoint({15000.2, 0}).x, 30000);
  EXPECT_EQ(view->SketchPointToClient({100, 40}), QPoint(50, 20));
}

// --- the pointer ---

struct ToolCall {
  char entry;  // 'm' move, 'd' down, 'u' up, 'c' double click
  uint8_t modifiers;
  // Both coordinates in one value, in the form that PackSketchPoint makes.
  uint32_t point;
  // Lets EXPECT_EQ compare whole vectors of calls, so that an extra, missing or reordered call
  // fails a test.
  bool operator==(const ToolCall&) const = default;
};
// The recording entries capture nothing and write through this pointer. It is set only while a
// PointerTest exists, so no entry may be called outside that time.
std::vector<ToolCall>* gCalls = nullptr;

// Replaces the tool entries with recorders, so that the tests see which entry the view calls, with
// which modifiers and point, without running a tool.
class PointerTest : public SketchViewTest {
 protected:
  PointerTest() { gCalls = &calls_; }
  ~PointerTest() override { gCalls = nullptr; }

  // Sends a press and its release straight to the viewport. Delivery is synchronous, so the calls
  // are recorded on return. As Qt reports the buttons held after an event, the press lists the
  // button and the release lists none.
  static void Press(CVMRView* view, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), button, button, modifiers);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), button, Qt::NoButton,
                        modifiers);
    QApplication::sendEvent(view->viewport(), &release);
  }

  std::vector<ToolCall> calls_;
  // The entries are filled by position: move, down, up and double click come first, and their
  // order must match the fields of ViewToolEntries. The rest are left null, so a test that needs
  // one installs its own.
  ViewToolEntriesInstaller entries_{{
      [](uint8_t m, uint32_t p) {
        gCalls->push_back({'m', m, p});
      },
      [](uint8_t m, uint32_t p) {
        gCalls->push_back({'d', m, p});
      },
      [](uint8_t m, uint32_t p) {
        gCalls->push_back({'u', m, p});
      },
      [](uint8_t m, uint32_t p) {
        gCalls->push_back({'c', m, p});
      },
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  }};
};

TEST_F(PointerTest, PressesCarryTheirModifierBitsAndTheSketchPoint) {
  CChildFrame* window = WindowWithPoint();
  CVMRView* view = window->view();
  // The document has to be active first, because a click that activates a document does not reach
  // the tools.
  window->appDocument()->Activate(false);
  window->view()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The view was scrolled down one line of 8 pixels, so client y 40 is sketch y 48.
  const uint32_t point = PackSketchPoint(30, 48);
  Press(view, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, {30, 40});
  // A left press is preceded by a move to the same point. The move and the press carry bit 0x10,
  // which is gone in the release: 0x33 becomes 0x23.
  EXPECT_EQ(calls_, (std::vector<ToolCall>{{'m', 0x33, point}, {'d', 0x33, point}, {'u', 0x23, point}}));
  calls_.clear();
  Press(view, Qt::RightButton, Qt::ShiftModifier, {30, 40});
  // A right press gives a single down call, with no move before it and no up after it. Shift adds
  // 0x23 to the 0x04 of the plain right press below.
  EXPECT_EQ(calls_, (std::vector<ToolCall>{{'d', 0x27, point}}));
  calls_.clear();
  Press(view, Qt::RightButton, Qt::NoModifier, {30, 40});
  EXPECT_EQ(calls_, (std::vector<ToolCall>{{'d', 0x04, point}}));
}

TEST_F(PointerTest, TheClickThatActivatesAnotherDocumentReachesNoTool) {
  CChildFrame* first = NewWindow();
  CChildFrame* second = NewWindow();
  Show(first);
  Show(second);
  first->appDocument()->Activate(false);
  ASSERT_FALSE(second->appDocument()->isActive());
  Press(second->view(), Qt::LeftButton, Qt::NoModifier, {10, 10});
  EXPECT_TRUE(second->appDocument()->isActive());
  EXPECT_FALSE(first->appDocument()->isActive());
  const size_t pointerCalls =
      std::count_if(calls_.begin(), calls_.end(), [](const ToolCall& c) { return c.entry != 'u'; });
  EXPECT_EQ(pointerCalls, 0u);
  calls_.clear();
  Press(second->view(), Qt::LeftButton, Qt::NoModifier, {10, 10});
  // Guards the index below: the first call is the move that goes before the press, and the second
  // is the press itself.
  ASSERT_GE(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].entry, 'd');
}

// The program's own pointer entries under the arrow tool, with the fixture points hit within 3 pixels and
// the memory reserve a press needs.
class ArrowClickTest : public PointerTest {
 protected:
  ArrowClickTest() { AllocateMemoryReserve(); }
  // The body runs while the entries, tool and hit test below are still installed, so an
  // interaction left open is ended under the same setup that began it. Only then is the saved
  // record put back.
  ~ArrowClickTest() override {
    EndOleDragOver();
    AbortInteraction();
    MutableInteraction() = saved_;
    SetHoverKind(0);
    if (!reserveHeld_) FreeMemoryReserve();
  }
  static GObjClass PointsHitNearby() {
    GObjClass row = GObjClassOf(ObjClass::kPoint);
    // A hit is at most 3 pixels off on both axes, the limit included: a click at (101, 79) is one
    // pixel off each way and hits the point at (100, 80). The const_cast is there only because
    // GeometryOf takes a non-const pointer; the geometry is just read.
    row.HitTest = [](int16_t x, int16_t y, const GObj* point) {
      const vmrtest::FixtureGeometry& g = vmrtest::GeometryOf(const_cast<GObj*>(point));
      return std::abs(x - g.x1) <= 3 && std::abs(y - g.y1) <= 3 ? 1 : 0;
    };
    return row;
  }

  InteractionRecord saved_ = CurrentInteraction();
  // Member initialisers run before the constructor's body, so this notes whether the reserve was
  // held before the fixture asked for it. The destructor frees it only when it was not.
  bool reserveHeld_ = SmallReserveHeld() && LargeReserveHeld();
  // Installed after the recorders of the base class, so clicks run the real tool code.
  ViewToolEntriesInstaller pointer_{PointerToolEntries()};
  ToolTypeScope tool_{ToolType::kArrowTranslate};
  GObjClassRowInstaller points_{ObjClass::kPoint, PointsHitNearby()};
};

TEST_F(ArrowClickTest, AClickOnThePointSelectsItAndAClickBesideItDeselects) {
  CChildFrame* window = NewWindow();
  Sketch* page = window->appDocument()->frontPage();
  GObj* point = AddPoint(page, 100, 80);
  Show(window);
  window->appDocument()->Activate(false);
  Press(window->view(), Qt::LeftButton, Qt::NoModifier, {101, 79});
  EXPECT_EQ(page->selectionHead, point);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle) << "the release ended the press";
  EXPECT_FALSE(CurrentInteraction().buttonDown);
  // This click is a hundred pixels to the right of the point, far outside the hit distance, so it
  // counts as a click on empty sketch.
  Press(window->view(), Qt::LeftButton, Qt::NoModifier, {200, 150});
  EXPECT_EQ(page->selectionHead, nullptr);
}

TEST_F(ArrowClickTest, ADragFromAnotherProgramOverTheViewSuspendsThePointer) {
  CChildFrame* window = NewWindow();
  Show(window);
  QWidget* viewport = window->view()->viewport();
  QMimeData text;
  text.setText(QStringLiteral("a"));
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  // The pointer is suspended even though the text is refused: the state follows the drag being
  // over the view, not whether it can be dropped.
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kOleDragOver);
  EXPECT_FALSE(enter.isAccepted()) << "only documents are taken";
  QDragMoveEvent move(QPoint(60, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kOleDragOver);
  // Qt hands a leave only to the target of a real drag: the fixture ends this one.
}

std::vector<uint16_t>* gTyped = nullptr;

TEST_F(PointerTest, CommittedInputMethodTextIsTypedUnitByUnit) {
  std::vector<uint16_t> typed;
  gTyped = &typed;
  // Copies the entries in force and changes only the character one, which the fixture leaves null.
  ViewToolEntries entries = ToolEntries();
  entries.TypeCharacter = [](uint16_t unit) { gTyped->push_back(unit); };
  ViewToolEntriesInstaller typing(entries);
  CChildFrame* window = NewWindow();
  // Text still being composed is only a preview and must not be typed; only the commit string
  // counts.
  QInputMethodEvent composing(QStringLiteral("\u3131"), {});
  QApplication::sendEvent(window->view(), &composing);
  EXPECT_TRUE(typed.empty());
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("a\u00E9\U0001D400"));
  QApplication::sendEvent(window->view(), &committed);
  // Three characters give four calls, since U+1D400 lies beyond 16 bits and is split into a
  // surrogate pair: 0x1D400 - 0x10000 = 0xD400, whose upper ten bits give 0xD835 and lower ten
  // 0xDC00.
  EXPECT_EQ(typed, (std::vector<uint16_t>{'a', 0xE9, 0xD835, 0xDC00}));
  gTyped = nullptr;
}

// --- printing ---

class PrintTest : public SketchViewTest {
 protected:
  // A PDF printer at 96 pixels per inch without margins, with a page of 240 by 360 pixels.
  void SetUpPrinter(QPrinter* printer) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(home_.PathOf("page.pdf")));
    printer->setResolution(96);
    // The size is given in points of 1/72 inch: 180 / 72 * 96 = 240 pixels across and 270 / 72 *
    // 96 = 360 down.
    printer->setPageLayout(
        QPageLayout(QPageSize(QSizeF(180, 270), QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  }
};

TEST_F(PrintTest, ASketchTwoPagesAcrossAndThreeDownOffersSixPages) {
  CChildFrame* window = NewWindow();
  Sketch* page = window->appDocument()->frontPage();
  // With the margin of a quarter inch the printed area is 24 pixels larger on every side.
  AddPoint(page, 0, 0);
  // With 24 pixels of margin on both sides the area is about 348 by 848 pixels. That takes two
  // pages of 240 across and three of 360 down, so six in all.
  AddPoint(page, 300, 800);
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(&printer);
  EXPECT_EQ(window->view()->PrintSketch(&printer, false), 6);
  // SetUpPrinter sets no page range, so the range found here was set by PrintSketch from its own
  // page count.
  EXPECT_EQ(printer.fromPage(), 1);
  EXPECT_EQ(printer.toPage(), 6);
  EXPECT_TRUE(QFile::exists(printer.outputFileName()));
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(PrintTest, AnEmptySketchPrintsNothing) {
  CChildFrame* window = NewWindow();
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(&printer);
  EXPECT_EQ(window->view()->PrintSketch(&printer, false), 0);
  // Exactly one message is expected, and the missing file below shows that printing stopped before
  // the printer was started.
  EXPECT_EQ(host_.messages, std::vector<std::u16string>{AlertText(456)});
  EXPECT_FALSE(QFile::exists(printer.outputFileName()));
}

}  // namespace sketch_view_test
