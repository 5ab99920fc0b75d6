// A large document opened as a user opens one, through File > Open and the file dialog: its window comes up
// with every object of the file and the view shows them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QScrollBar>
#include <QString>

#include "kinds/geometric_kinds.h"
#include "model/bounds_index.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/document_file.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {
namespace {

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

class DocumentOpenViewTest : public ProgramTest {};

TEST_F(DocumentOpenViewTest, ALargeDocumentOpensThroughTheFileMenuAndShowsEveryRow) {
  const std::string path = home_.PathOf("rows.vmr");
  SaveZigzagDocument(home_.WidePathOf("rows.vmr"));
  ASSERT_FALSE(HasFailure());

  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == size_t(2 * kRows * kPointsPerRow - 1); }));
  // Each row shows along its length, and the paper below the last row stays bare.
  auto at = [&](int x, int y) { return view()->SketchPointToClient({int16_t(x), int16_t(y)}); };
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    const int y = kFirst.y() + kRowGap * row;
    for (int x : {kFirst.x() + 5, kFirst.x() + kPointsPerRow / 2, kFirst.x() + kPointsPerRow - 5})
      EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), at(x, y)); })) << x;
  }
  EXPECT_FALSE(Inked(Shown(), at(kFirst.x() + kPointsPerRow / 2, kFirst.y() + kRowGap * kRows + 20)));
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

}  // namespace
}  // namespace vmrtest
