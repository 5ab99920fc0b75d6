// The marker tool in the running program: on a triangle drawn with the segment tool, a drag from a vertex
// into the triangle marks its angle there (the arc shows in the marker's colour, and one Edit > Undo takes
// the marker away again), and a click on a side puts a tick mark across it.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/tick_marks.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace marker_tool_view_test {

// The triangle's corners (window pixels): A bottom left, B bottom right, C at the top.
constexpr QPoint kA{150, 320}, kB{390, 320}, kC{270, 120};

class MarkerToolViewTest : public ProgramTest {
 protected:
  std::vector<GObj*> OfClass(uint32_t objectClass) const {
    std::vector<GObj*> out;
    for (GObj* o : Objects())
      if (o->classIndex == objectClass) out.push_back(o);
    return out;
  }
  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  bool ShowsColourNear(QPoint at, uint32_t colour) const {
    return vmrtest::ShowsColourNear(viewport()->grab().toImage(), at, colour);
  }
  // Whether a pixel inside the tick mark's outline, more than 3 pixels from the side BC's line, shows the
  // colour.
  bool ShowsTickStroke(const TickMarkHead& head, uint32_t colour) const {
    const QImage shown = viewport()->grab().toImage();
    const Point16* c = head.corners;
    const int left = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), right = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    const int top = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), bottom = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    const double length = std::hypot(kC.x() - kB.x(), kC.y() - kB.y());
    const QColor want(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        const Point16 p{int16_t(x), int16_t(y)};
        if (!PointInPolygon(p, c, 4)) continue;
        const QPoint pixel = view()->SketchPointToClient(p);
        const double fromLine =
            std::fabs((pixel.x() - kB.x()) * (kC.y() - kB.y()) - (pixel.y() - kB.y()) * (kC.x() - kB.x())) / length;
        if (fromLine <= 3 || !shown.rect().contains(pixel)) continue;
        const QColor seen = shown.pixelColor(pixel);
        if (std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                std::abs(seen.blue() - want.blue()) <
            60)
          return true;
      }
    }
    return false;
  }
};

TEST_F(MarkerToolViewTest, ADragFromAVertexMarksItsAngleAndAClickOnASidePutsATickMarkAcrossIt) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  for (auto [from, to] : {std::pair{kA, kB}, std::pair{kB, kC}, std::pair{kC, kA}}) {
    ClickSketch(from);
    ClickSketch(to);
  }
  ASSERT_EQ(OfClass(ObjClass::kStraight).size(), 3u);
  ASSERT_EQ(OfClass(ObjClass::kPoint).size(), 3u);

  // A drag from A into the triangle marks the angle at A.
  ASSERT_TRUE(ChooseTool(ToolType::kMarker));
  Drag(kA, kA + QPoint(60, -30));
  ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kAngleMarker).size() == 1; }));
  GObj* marker = OfClass(ObjClass::kAngleMarker).front();
  const AngleMarkerGeometry& g = AngleMarkerOf(marker);
  const double interior = std::atan2(kA.y() - kC.y(), kC.x() - kA.x());
  EXPECT_NEAR(std::fabs(g.angle), interior, 0.02);
  // The arc shows half way round, at the marker's radius; well beyond it there is none of its colour.
  const double middle = g.firstDirection + std::fabs(g.angle) / 2;
  const auto along = [&](double distance) {
    return Pixel({g.vertex.x + distance * std::cos(middle), g.vertex.y + distance * std::sin(middle)});
  };
  const uint32_t colour = marker->colour;
  EXPECT_TRUE(WaitUntil([&] { return ShowsColourNear(along(g.radius), colour); }));
  EXPECT_FALSE(ShowsColourNear(along(3 * g.radius), colour));

  // One Edit > Undo takes the marker, and only the marker, away.
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kAngleMarker).empty(); }));
  EXPECT_EQ(OfClass(ObjClass::kStraight).size(), 3u);
  EXPECT_TRUE(WaitUntil([&] { return !ShowsColourNear(along(g.radius), colour); }));

  // A click on the side BC puts a tick mark across it: its strokes show beside the side's own line.
  ASSERT_TRUE(ChooseTool(ToolType::kMarker));
  const QPoint onSide = (kB + kC) / 2;
  ClickSketch(onSide);
  ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kTickMark).size() == 1; }));
  GObj* tick = OfClass(ObjClass::kTickMark).front();
  // Inside the tick mark's outline, clear of the side's own line, its strokes show (in whatever style new tick
  // marks take now).
  const TickMarkHead& head = TickMarkOf(tick);
  const uint32_t tickColour = tick->colour;
  EXPECT_TRUE(WaitUntil([&] { return ShowsTickStroke(head, tickColour); }));
  EXPECT_TRUE(OfClass(ObjClass::kAngleMarker).empty()) << "a click marks no angle";
}

}  // namespace marker_tool_view_test
}  // namespace vmrtest
