// The comparison the journeys' screenshots go through: a few pixels drawn apart pass, a changed picture fails.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "tests/journeys/journey_fixture.h"

namespace vmrtest {
namespace image_compare_test {

// Paints a known number of pixels onto a white image and checks that CompareImages counts just
// those with a channel more than 48 away from the blank one.
QImage Paper() {
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

TEST(JourneyImages, DifferencesAreCountedBeyondTheTolerance) {
  const QImage paper = Paper();
  struct Case {
    const char* what;
    QRgb colour;
    int pixels;
    qint64 differing;
  };
  // 255 - 230 = 25 stays within 48, so none of the 50 count; 255 - 160 = 95 in blue alone is
  // enough to count a pixel.
  const Case cases[] = {
      {"an edge drawn a shade lighter", qRgb(230, 230, 230), 50, 0},
      {"a caret of a few black pixels", qRgb(0, 0, 0), 12, 12},
      {"one channel beyond the tolerance", qRgb(255, 255, 160), 30, 30},
  };
  for (const Case& c : cases) {
    QImage shown = Paper();
    for (int i = 0; i < c.pixels; ++i) shown.setPixel(i % 200, i / 200, c.colour);
    const ImageDifference difference = CompareImages(shown, paper, 48);
    EXPECT_TRUE(difference.sameSize) << c.what;
    EXPECT_EQ(difference.differing, c.differing) << c.what;
    EXPECT_EQ(difference.total, 200 * 100) << c.what;
  }
  // Sizes are compared before any pixel is read, so this image can stay unfilled.
  EXPECT_FALSE(CompareImages(QImage(201, 100, QImage::Format_RGB32), paper, 48).sameSize);
}

}  // namespace image_compare_test
}  // namespace vmrtest
