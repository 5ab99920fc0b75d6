// An iteration in the running program: a document holding P, Q, the midpoint M of PQ and the rule P -> M at
// depth 3 is opened with File > Open and shows M's images; Increase Iterations from an image's context menu
// adds the next one, and "-" typed with the image selected takes it away again.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTest>

#include <cmath>
#include <string>

#include "kinds/loci/iterations.h"
#include "model/sketch.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace vmrtest {
namespace iteration_view_test {

constexpr double kPX = 600, kPY = 300, kQX = 100, kQY = 300;

void WriteMidpointIteration(const std::string& path) {
  WriteOnePageDocument(path, [] {
    const MidpointIteration made = MakeMidpointIteration({kPX, kPY}, {kQX, kQY}, 3);
    ASSERT_NE(made.image, nullptr);
    ASSERT_TRUE(made.image->defined);
  });
}

class IterationViewTest : public ProgramTest {
 protected:
  // The window pixel of the k-th point of M's orbit, Q + (P - Q) / 2^k.
  QPoint Orbit(int k) const {
    const double scale = std::ldexp(1.0, -k);
    return view()->SketchPointToClient(
        {ToSketchCoord(kQX + (kPX - kQX) * scale), ToSketchCoord(kQY + (kPY - kQY) * scale)});
  }
  // Whether the view shows something other than the white page within a pixel of the point.
  bool ShowsDotAt(QPoint at) const {
    const QImage shown = viewport()->grab().toImage();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QPoint p = at + QPoint(dx, dy);
        if (shown.rect().contains(p) && shown.pixelColor(p).lightness() < 200) return true;
      }
    return false;
  }
  uint32_t Depth() const { return IterationRuleOf(rule_).depth; }
  bool Selected(const GObj* object) const { return object->nextSelected != kGObjUnlinked; }

  GObj* rule_ = nullptr;
  GObj* image_ = nullptr;
};

TEST_F(IterationViewTest, AnOpenedIterationShowsItsImagesAndGoesDeeperAndBack) {
  frame()->resize(1100, 900);
  const std::string path = home_.PathOf("orbit.vmr");
  WriteMidpointIteration(path);
  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  opened->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && viewport()->width() > 650; }));
  for (GObj* o : Objects()) {
    if (o->classIndex == ObjClass::kIterationRule) rule_ = o;
    if (o->classIndex == ObjClass::kIteratedImage) image_ = o;
  }
  ASSERT_NE(rule_, nullptr);
  ASSERT_NE(image_, nullptr);
  EXPECT_EQ(Depth(), 3u);

  // The images of M stand at k = 2, 3, 4; nothing stands at k = 5 yet.
  for (int k = 2; k <= 4; ++k) EXPECT_TRUE(WaitUntil([&] { return ShowsDotAt(Orbit(k)); })) << k;
  EXPECT_FALSE(ShowsDotAt(Orbit(5)));

  // Increase Iterations from an image's context menu.
  ASSERT_TRUE(ChooseContextMenuItem(Orbit(3), "Increase Iterations"));
  EXPECT_TRUE(WaitUntil([&] { return Depth() == 4; }));
  EXPECT_TRUE(WaitUntil([&] { return ShowsDotAt(Orbit(5)); }));

  // "-" typed with the image selected (the arrow tool selects it where the context menu did not).
  if (!Selected(image_)) {
    ClickSketch(Orbit(2));
    ASSERT_TRUE(WaitUntil([&] { return Selected(image_); }));
  }
  PressSketchKey(Qt::Key_Minus);
  EXPECT_TRUE(WaitUntil([&] { return Depth() == 3; }));
  EXPECT_TRUE(WaitUntil([&] { return !ShowsDotAt(Orbit(5)); }));
  EXPECT_TRUE(ShowsDotAt(Orbit(4)));
}

}  // namespace iteration_view_test
}  // namespace vmrtest
