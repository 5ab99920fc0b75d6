#include "platform/device_context.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace device_context_test {

constexpr QRgb kWhite = 0xFFFFFFFF;

using Pixels = std::set<std::pair<int, int>>;

// A white image with a device context over it.
struct Surface {
  QImage image;
  DeviceContext* dc;
  explicit Surface(int size = 24) : image(size, size, QImage::Format_ARGB32_Premultiplied) {
    image.fill(kWhite);
    dc = CreateDeviceContext(&image);
  }
  ~Surface() { DeleteDeviceContext(dc); }
  Pixels Marked() const {
    Pixels marked;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != kWhite) marked.insert({x, y});
    return marked;
  }
  std::string Row(int y) const {
    std::string row;
    for (int x = 0; x < image.width(); ++x) row += image.pixel(x, y) == kWhite ? '.' : '#';
    return row;
  }
};

Pixels DrawLine(QPoint from, QPoint to) {
  Surface surface;
  MoveToEx(surface.dc, from.x(), from.y());
  LineTo(surface.dc, to.x(), to.y());
  return surface.Marked();
}

TEST(DeviceContextLines, LeftAndUpLeaveOutTheEndPixelLikeRightAndDown) {
  struct Case {
    QPoint from, to;
    Pixels expected;
  };
  const Case cases[] = {
      {{4, 3}, {12, 3}, {{4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}, {11, 3}}},
      {{12, 3}, {4, 3}, {{12, 3}, {11, 3}, {10, 3}, {9, 3}, {8, 3}, {7, 3}, {6, 3}, {5, 3}}},
      {{3, 2}, {3, 6}, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
      {{3, 6}, {3, 2}, {{3, 6}, {3, 5}, {3, 4}, {3, 3}}},
      {{5, 5}, {5, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y() << " to " << c.to.x() << "," << c.to.y());
    EXPECT_EQ(DrawLine(c.from, c.to), c.expected);
  }
}

TEST(DeviceContextLines, SlantedLinePicksTheNearestPixelOfEachColumn) {
  // From (1,1) to (8,4): the true line rises 3 over 7, so the rows are 1 + round(3i/7).
  Surface surface;
  MoveToEx(surface.dc, 1, 1);
  LineTo(surface.dc, 8, 4);
  EXPECT_EQ(surface.Row(1), ".##.....................");
  EXPECT_EQ(surface.Row(2), "...##...................");
  EXPECT_EQ(surface.Row(3), ".....##.................");
  EXPECT_EQ(surface.Row(4), ".......#................");
  EXPECT_EQ(surface.Row(5), "........................");
}

TEST(DeviceContextLines, EveryOctantDrawsOnePixelPerStepNearestTheLine) {
  const QPoint centre(11, 11);
  const QPoint ends[] = {{7, 3}, {3, 7}, {-3, 7}, {-7, 3}, {-7, -3}, {-3, -7}, {3, -7}, {7, -3}};
  for (QPoint delta : ends) {
    SCOPED_TRACE(testing::Message() << "towards " << delta.x() << "," << delta.y());
    const QPoint end = centre + delta;
    Pixels drawn = DrawLine(centre, end);
    const bool xMajor = std::abs(delta.x()) >= std::abs(delta.y());
    const int steps = xMajor ? std::abs(delta.x()) : std::abs(delta.y());
    EXPECT_EQ(int(drawn.size()), steps);
    EXPECT_EQ(drawn.count({centre.x(), centre.y()}), 1u);
    EXPECT_EQ(drawn.count({end.x(), end.y()}), 0u);
    for (const auto& [x, y] : drawn) {
      // Each pixel is less than half a pixel from the true line along the minor axis (the odd deltas leave
      // no halfway cases), on a step between the start and the end.
      double t = xMajor ? double(x - centre.x()) / delta.x() : double(y - centre.y()) / delta.y();
      EXPECT_GE(t, 0.0);
      EXPECT_LT(t, 1.0);
      double minorTrue = xMajor ? centre.y() + t * delta.y() : centre.x() + t * delta.x();
      EXPECT_LT(std::abs((xMajor ? y : x) - minorTrue), 0.5) << x << "," << y;
    }
    // Drawn the other way, the line covers the same pixels with the other end left out.
    Pixels reversed = DrawLine(end, centre);
    drawn.erase({centre.x(), centre.y()});
    drawn.insert({end.x(), end.y()});
    EXPECT_EQ(reversed, drawn);
  }
}

TEST(DeviceContextLines, XorLineDrawnTwiceInEitherDirectionLeavesTheSurface) {
  Surface surface;
  SetROP2(surface.dc, kR2Not);
  MoveToEx(surface.dc, 20, 2);
  LineTo(surface.dc, 3, 9);
  EXPECT_EQ(surface.Marked().size(), 17u);
  // The caret is erased by drawing it again the same way.
  MoveToEx(surface.dc, 20, 2);
  LineTo(surface.dc, 3, 9);
  EXPECT_TRUE(surface.Marked().empty());
}

TEST(DeviceContextLines, LinesReachingFarOffTheSurfaceDrawOnlyWhatShows) {
  Surface surface;
  MoveToEx(surface.dc, -2000000000, 5);
  LineTo(surface.dc, 2000000000, 5);
  EXPECT_EQ(surface.Row(5), std::string(24, '#'));
  // The window origin moves the line with the logical coordinates.
  Surface shifted;
  SetWindowOrg(shifted.dc, 100, 100);
  MoveToEx(shifted.dc, 110, 103);
  LineTo(shifted.dc, 104, 103);
  EXPECT_EQ(shifted.Row(3), ".....######.............");
}

TEST(DeviceContextLines, DashedOnePixelPenFollowsTheSameRule) {
  GdiHandle dashed = CreatePen(kPenDash, 1, 0);
  for (bool leftwards : {false, true}) {
    SCOPED_TRACE(leftwards);
    Surface surface;
    SelectObject(surface.dc, dashed);
    MoveToEx(surface.dc, leftwards ? 20 : 2, 4);
    LineTo(surface.dc, leftwards ? 2 : 20, 4);
    std::string row = surface.Row(4);
    // The start pixel begins a dash; the end pixel stays out.
    EXPECT_EQ(row[leftwards ? 20 : 2], '#') << row;
    EXPECT_EQ(row[leftwards ? 2 : 20], '.') << row;
    EXPECT_NE(row.find("#."), std::string::npos) << row;
  }
  DeleteObject(dashed);
}

}  // namespace device_context_test
