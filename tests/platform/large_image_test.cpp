#include "platform/large_image.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace large_image_test {

// The same drawing on an image of each kind.
void Draw(QImage* image) {
  image->fill(QColor(250, 240, 230));
  QPainter painter(image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(20, 120, 220, 160));
  painter.drawEllipse(QRectF(3.5, 2.25, image->width() - 7.0, image->height() - 4.5));
  painter.drawLine(0, image->height() - 1, image->width() - 1, 0);
}

// Small and large images, rows padded or not, are made with the size, form and rows an ordinary image has, and
// take a drawing as it does.
TEST(LargeImageTest, AnImageOfAnySizeBehavesAsAnOrdinaryOne) {
  const struct {
    int width;
    int height;
    QImage::Format format;
  } cases[] = {
      {40, 30, QImage::Format_ARGB32_Premultiplied},     // small: an ordinary image
      {1000, 600, QImage::Format_ARGB32_Premultiplied},  // a view's back buffer
      {1024, 512, QImage::Format_RGB32},                 // exactly 2 MiB
      {2101, 1003, QImage::Format_Grayscale8},           // rows padded to whole words
      {1301, 900, QImage::Format_RGB888},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " form " << int(c.format));
    QImage large = NewLargeImage(c.width, c.height, c.format);
    QImage ordinary(c.width, c.height, c.format);
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.size(), ordinary.size());
    EXPECT_EQ(large.format(), ordinary.format());
    EXPECT_EQ(large.bytesPerLine(), ordinary.bytesPerLine());
    Draw(&large);
    Draw(&ordinary);
    EXPECT_EQ(large, ordinary);
    // A copy outlives the image it was taken from.
    const QImage copy = large;
    large = QImage();
    EXPECT_EQ(copy, ordinary);
  }
}

// Prepared memory is taken by the next image that fits in it, which behaves as an ordinary one; an image too
// large for it makes its own and leaves it; a small image never takes it; preparing again or releasing lets
// it go.
TEST(LargeImageTest, PreparedMemoryIsTakenByTheNextImageThatFits) {
  ReleasePreparedLargeImage();
  PrepareLargeImage(40, 30, QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(PreparedLargeImageMemory(), nullptr);

  PrepareLargeImage(1024, 768, QImage::Format_ARGB32_Premultiplied);
  const void* memory = PreparedLargeImageMemory();
  ASSERT_NE(memory, nullptr);
  const QImage larger = NewLargeImage(1300, 900, QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(larger.isNull());
  EXPECT_NE(larger.constBits(), memory);
  const QImage small = NewLargeImage(40, 30, QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(PreparedLargeImageMemory(), memory);

  QImage taken = NewLargeImage(953, 700, QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(taken.isNull());
  EXPECT_EQ(taken.constBits(), memory);
  EXPECT_EQ(PreparedLargeImageMemory(), nullptr);
  QImage ordinary(953, 700, QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(taken.bytesPerLine(), ordinary.bytesPerLine());
  Draw(&taken);
  Draw(&ordinary);
  EXPECT_EQ(taken, ordinary);
  const QImage next = NewLargeImage(953, 700, QImage::Format_ARGB32_Premultiplied);
  EXPECT_NE(next.constBits(), memory);

  PrepareLargeImage(1024, 768, QImage::Format_RGB32);
  ASSERT_NE(PreparedLargeImageMemory(), nullptr);
  PrepareLargeImage(1100, 800, QImage::Format_RGB32);
  ASSERT_NE(PreparedLargeImageMemory(), nullptr);
  ReleasePreparedLargeImage();
  EXPECT_EQ(PreparedLargeImageMemory(), nullptr);
}

}  // namespace large_image_test
