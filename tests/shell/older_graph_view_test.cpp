// Older documents opened as a user opens one through File > Open: an untagged one with a coordinate system on
// a unit circle, its axes and a point plotted at (2, 3) draws both axes, the square grid and the point where the
// coordinates put it; a tagged one with an animate button shows the button, and a click on it sets its point
// running round its circle.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "dialogs/windows/error_dialog.h"
#include "kinds/geometry/points.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/storage/older_file_builder.h"

namespace vmrtest {
namespace older_graph_view_test {

class OlderGraphViewTest : public ProgramTest {
 protected:
  // Writes the file and opens it through File > Open; whether the copy became the active window.
  bool OpenOlder(const Bytes& bytes, const std::string& name) {
    const std::string path = home_.PathOf(name);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
      return false;
    file.close();
    return OpenDocumentAsCopy(QString::fromStdString(path)) != nullptr;
  }
};

TEST_F(OlderGraphViewTest, ACoordinateSystemShowsItsAxesGridAndPlottedPoint) {
  const Bytes bytes = CoordinateSystemFile(false).File(8);
  const std::string path = home_.PathOf("graph.vmr");
  {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
  }
  ASSERT_NE(OpenDocumentAsCopy(QString::fromStdString(path)), nullptr);

  int systems = 0, axes = 0;
  GObj* plotted = nullptr;
  for (GObj* object : Objects()) {
    if (object->classIndex == ObjClass::kCoordinateSystem) ++systems;
    if (object->classIndex == ObjClass::kAxis) ++axes;
    if (object->constraintIndex == Method::kPlottedPoint) plotted = object;
  }
  EXPECT_EQ(systems, 1);
  EXPECT_EQ(axes, 2);
  ASSERT_NE(plotted, nullptr);
  // O stands at (200, 200) with a unit of 50 pixels: the axes run through it, grid lines every 50 pixels,
  // and the point two units right and three up.
  auto inkedAt = [&](int x, int y) {
    return WaitUntil([&] { return Inked(Shown(), view()->SketchPointToClient({int16_t(x), int16_t(y)})); });
  };
  EXPECT_TRUE(inkedAt(125, 200)) << "the first axis";
  EXPECT_TRUE(inkedAt(200, 125)) << "the second axis";
  EXPECT_TRUE(inkedAt(350, 175)) << "a vertical grid line";
  EXPECT_TRUE(inkedAt(325, 100)) << "a horizontal grid line";
  EXPECT_TRUE(inkedAt(300, 50)) << "the plotted point";
  EXPECT_FALSE(Inked(Shown(), view()->SketchPointToClient({int16_t(325), int16_t(125)}))) << "between grid lines";
}

TEST_F(OlderGraphViewTest, AnAnimateButtonShowsAndSetsItsPointRunning) {
  OlderFileBuilder b(true);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(200, 200), 0, 0, 0, 0, "A"});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(280, 200), 0, 0, 0, 0, "B"});
  b.objects.push_back({3, 8, 24, {1, 2}, b.CircleBody()});
  b.objects.push_back({1, 9, 3, {3}, b.PointBody(200, 120), 5, 0, 0, 0, "D"});
  OlderFileBuilder::Object animate{7, 0, 19, {}, b.ButtonBody(3, 1, {{4, 3}}), 0, 0, 0, 0, "Animate Point"};
  animate.rect = {50, 60, 150, 80};
  b.objects.push_back(animate);
  ASSERT_TRUE(OpenOlder(b.File(6), "buttons.vmr"));

  GObj* button = nullptr;
  GObj* point = nullptr;
  for (GObj* object : Objects()) {
    if (object->classIndex == ObjClass::kButton) button = object;
    if (object->constraintIndex == Method::kPointOnPath) point = object;
  }
  ASSERT_NE(button, nullptr);
  ASSERT_NE(point, nullptr);
  const ButtonHead& head = *ButtonHeadOf(button);
  const QPoint face = view()->SketchPointToClient({int16_t(button->bounds.left + head.textLeft + head.innerWidth / 2),
                                                   int16_t(button->bounds.top + head.textTop + head.innerHeight / 2)});
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), face); })) << "the button shows";
  const PointD start = PointGeometryOf(point).position;
  ClickPaletteButton(kArrowButton);
  ClickSketch(face);
  EXPECT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20;
  })) << "the point runs round its circle";
  const PointD at = PointGeometryOf(point).position;
  EXPECT_NEAR(std::hypot(at.x - 200, at.y - 200), 80, 1e-6);
}

}  // namespace older_graph_view_test
}  // namespace vmrtest
