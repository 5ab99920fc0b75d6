// A large document opened as a user opens one, through File > Open and the file dialog, or named on the
// command line: its window comes up with every object of the file and the view shows them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <QTimer>

#include "foundation/stream_handles.h"
#include "kinds/geometric_kinds.h"
#include "model/bounds_index.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "render/colour_utils.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/document_file.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/splash_start.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/scratch_folder.h"

namespace vmrtest {
namespace document_open_view_test {

constexpr int kRows = 5;
constexpr int kPointsPerRow = 400;
constexpr int kRowGap = 40;
constexpr QPoint kFirst{60, 60};

// A document of one page: rows of points a pixel apart, rowGap apart, each joined to the one before by a
// segment (the last of a row to the first of the next), saved at path.
void SaveZigzagDocument(const std::u16string& path, int rows = kRows, int rowGap = kRowGap) {
  SketchDocument* document = nullptr;
  ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
  Sketch* page = nullptr;
  ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
  // On white paper also where the program's preferences are not in force.
  page->preferences.colourSlots[kBackgroundColourSlot] = 0xFFFFFF;
  {
    CurrentSketchScope scope(page);
    GObj* previous = nullptr;
    for (int i = 0; i < rows * kPointsPerRow; ++i) {
      GObj* point = FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
      InsertIntoObjectList(point, kGObjUnlinked);
      SetPointPosition(point, kFirst.x() + i % kPointsPerRow, kFirst.y() + rowGap * (i / kPointsPerRow));
      if (previous) {
        InsertIntoObjectList(
            FixtureSketch::Make(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {previous, point}),
            kGObjUnlinked);
      }
      previous = point;
    }
  }
  EXPECT_EQ(SaveDocumentFile(path, document, kSaveCurrent), kResultOk);
  DestroySketchDocument(document);
}

class DocumentOpenViewTest : public ProgramTest {
 protected:
  // Each row shows along its length in the front view, and the paper below the last row stays bare.
  void ExpectEveryRowShown() {
    ASSERT_TRUE(WaitUntil([&] { return Objects().size() == size_t(2 * kRows * kPointsPerRow - 1); }));
    auto at = [&](int x, int y) { return view()->SketchPointToClient({int16_t(x), int16_t(y)}); };
    for (int row = 0; row < kRows; ++row) {
      SCOPED_TRACE(row);
      const int y = kFirst.y() + kRowGap * row;
      for (int x : {kFirst.x() + 5, kFirst.x() + kPointsPerRow / 2, kFirst.x() + kPointsPerRow - 5})
        EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), at(x, y)); })) << x;
    }
    EXPECT_FALSE(Inked(Shown(), at(kFirst.x() + kPointsPerRow / 2, kFirst.y() + kRowGap * kRows + 20)));
  }
};

TEST_F(DocumentOpenViewTest, ALargeDocumentOpensThroughTheFileMenuAndShowsEveryRow) {
  const std::string path = home_.PathOf("rows.vmr");
  SaveZigzagDocument(home_.WidePathOf("rows.vmr"));
  ASSERT_FALSE(HasFailure());

  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  ExpectEveryRowShown();
}

// The rows document written before the program starts (with the engine's kinds and streams for the time it
// takes), and the next program started with it named on its command line, as a file manager starts it.
class RowsDocumentNamedAtStart {
 public:
  RowsDocumentNamedAtStart() {
    GeometricKindsScope kinds;
    const bool madeStreams = !StreamTableExists() && CreateStreamTable() == kResultOk;
    SaveZigzagDocument(folder_.WidePathOf("rows.vmr"));
    if (madeStreams) FreeStreamTable();
    StartNextProgramWith({QString::fromStdString(folder_.PathOf("rows.vmr"))});
  }

 private:
  ScratchFolder folder_;
};

class DocumentNamedAtStartViewTest : private StartWithSplash,
                                     private RowsDocumentNamedAtStart,
                                     public DocumentOpenViewTest {};

// The document's window is laid out only after it opens, and its view's first paint comes while the page is
// being drawn for the new size: that paint draws the page too.
TEST_F(DocumentNamedAtStartViewTest, ADocumentNamedOnTheCommandLineShowsEveryRowAtStart) {
  ASSERT_NE(window(), nullptr);
  ExpectEveryRowShown();
}

// A document taller than its window: the page is drawn from its index as the first paint builds it, the
// scroll bar reaches the last row (the bounds of the page taken before any paint), and the rows scrolled
// to show.
TEST_F(DocumentOpenViewTest, ADocumentTallerThanItsWindowScrollsToItsLastRow) {
  constexpr int kTallRows = 4;
  constexpr int kTallGap = 900;
  const std::string path = home_.PathOf("tall.vmr");
  SaveZigzagDocument(home_.WidePathOf("tall.vmr"), kTallRows, kTallGap);
  ASSERT_FALSE(HasFailure());

  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == size_t(2 * kTallRows * kPointsPerRow - 1); }));
  auto at = [&](int x, int y) { return view()->SketchPointToClient({int16_t(x), int16_t(y)}); };
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), at(kFirst.x() + kPointsPerRow / 2, kFirst.y())); }));
  EXPECT_TRUE(BoundsIndexAgreesWithWalk(view()->sketch()));
  // The scroll bar at its end brings the last row into the window.
  const int lastY = kFirst.y() + kTallGap * (kTallRows - 1);
  QScrollBar* bar = view()->verticalScrollBar();
  ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 0; }));
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  ASSERT_TRUE(WaitUntil([&] { return at(0, lastY).y() < view()->viewport()->height(); }));
  for (int x : {kFirst.x() + 5, kFirst.x() + kPointsPerRow / 2, kFirst.x() + kPointsPerRow - 5})
    EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), at(x, lastY)); })) << x;
  EXPECT_FALSE(Inked(Shown(), at(kFirst.x() + kPointsPerRow / 2, lastY - 40)));
}

// Paints of the program's document views, each looked at once it was handled: whether one came while the
// view's first picture still had stages to draw.
class StagePaintWatcher : public QObject {
 public:
  StagePaintWatcher() { qApp->installEventFilter(this); }
  ~StagePaintWatcher() override { qApp->removeEventFilter(this); }
  bool paintedWithStagesPending = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* view = widget ? dynamic_cast<CVMRView*>(widget->parentWidget()) : nullptr;
    if (event->type() == QEvent::Paint && view && view->viewport() == widget) {
      QPointer<QWidget> painted(widget);
      QTimer::singleShot(0, this, [this, painted] {
        if (painted && painted->property("vmrStagesPending").toBool()) paintedWithStagesPending = true;
      });
    }
    return false;
  }
};

// A page too large to draw at once: the window answers after the first stage of its first picture, the
// rest follows, and the finished picture is the one a paint in one go gives.
TEST_F(DocumentOpenViewTest, ALargePageIsFirstDrawnInStagesThatEndInTheWholePicture) {
  constexpr int kStagedRows = 26;  // 20,799 objects
  constexpr int kStagedGap = 20;
  const std::string path = home_.PathOf("staged.vmr");
  SaveZigzagDocument(home_.WidePathOf("staged.vmr"), kStagedRows, kStagedGap);
  ASSERT_FALSE(HasFailure());
  StagePaintWatcher watcher;

  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == size_t(2 * kStagedRows * kPointsPerRow - 1); }));
  // The window shows its first stage while the others are pending; they follow.
  ASSERT_TRUE(WaitUntil([&] { return watcher.paintedWithStagesPending; }));
  ASSERT_TRUE(WaitUntil([&] { return !viewport()->property("vmrStagesPending").toBool(); }));
  const QImage staged = Shown();
  auto at = [&](int x, int y) { return view()->SketchPointToClient({int16_t(x), int16_t(y)}); };
  const QPoint lastRow = at(kFirst.x() + kPointsPerRow / 2, kFirst.y() + kStagedGap * (kStagedRows - 1));
  if (lastRow.y() < staged.height() - 2) {
    EXPECT_TRUE(Inked(staged, lastRow));
  }
  // The whole window drawn again in one go.
  view()->InvalidateViewRect(nullptr, true, true);
  QImage whole;
  ASSERT_TRUE(WaitUntil([&] {
    whole = Shown();
    return RectIsEmpty(view()->sketch()->dirtyRect);
  }));
  EXPECT_EQ(staged, whole);
}

}  // namespace document_open_view_test
}  // namespace vmrtest
