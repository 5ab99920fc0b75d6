// The program's style draws scroll bars and tool bars in bands of rows, with the pixels of the style it wraps.
#include "shell/app/banded_paint_style.h"

#include <gtest/gtest.h>

#include <QCommonStyle>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QStyleOptionToolBar>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace banded_paint_style_test {

// What a scroll bar and a tool bar look like in one state: the option and the size of the control.
struct Control {
  const char* name;
  QSize size;
  std::function<void(QStyle*, QPainter*)> draw;
};

QStyleOptionSlider ScrollBar(Qt::Orientation orientation, QSize size, int maximum, int value,
                             QStyle::State extra = {}) {
  QStyleOptionSlider option;
  option.rect = QRect(QPoint(0, 0), size);
  option.state = QStyle::State_Enabled | extra;
  if (orientation == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  option.orientation = orientation;
  option.minimum = 0;
  option.maximum = maximum;
  option.sliderPosition = option.sliderValue = value;
  option.pageStep = 100;
  option.singleStep = 10;
  option.subControls = QStyle::SC_All;
  return option;
}

Control ScrollBarControl(const char* name, Qt::Orientation orientation, QSize size, int maximum, int value,
                         QStyle::State extra = {}, QStyle::SubControls active = QStyle::SC_None) {
  return {name, size, [=](QStyle* style, QPainter* painter) {
            QStyleOptionSlider option = ScrollBar(orientation, size, maximum, value, extra);
            option.activeSubControls = active;
            style->drawComplexControl(QStyle::CC_ScrollBar, &option, painter);
          }};
}

Control ToolBarControl(const char* name, Qt::ToolBarArea area, QSize size) {
  return {name, size, [=](QStyle* style, QPainter* painter) {
            QStyleOptionToolBar option;
            option.rect = QRect(QPoint(0, 0), size);
            option.state = QStyle::State_Enabled;
            if (area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea) option.state |= QStyle::State_Horizontal;
            option.toolBarArea = area;
            option.positionOfLine = QStyleOptionToolBar::OnlyOne;
            option.positionWithinLine = QStyleOptionToolBar::OnlyOne;
            style->drawControl(QStyle::CE_ToolBar, &option, painter);
          }};
}

// The control drawn on an image of its size plus a margin, moved by the offset and clipped as asked.
QImage Drawn(QStyle* style, const Control& control, QPoint offset, const QRect& clip) {
  QImage image(control.size + QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(200, 30, 160));
  QPainter painter(&image);
  if (!clip.isNull()) painter.setClipRect(clip);
  painter.translate(offset);
  control.draw(style, &painter);
  return image;
}

// In every state, moved and clipped or not, the banded style draws the pixels of the style it wraps.
TEST(BandedPaintStyleTest, ScrollBarsAndToolBarsLookAsTheWrappedStyleDrawsThem) {
  std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_TRUE(plain);
  BandedPaintStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
  const Control controls[] = {
      ScrollBarControl("tall vertical bar", Qt::Vertical, {14, 711}, 1000, 0),
      ScrollBarControl("vertical bar, slider lower down", Qt::Vertical, {14, 711}, 1000, 640),
      ScrollBarControl("vertical bar, nothing to scroll", Qt::Vertical, {14, 711}, 0, 0),
      ScrollBarControl("vertical bar, slider pressed", Qt::Vertical, {16, 300}, 1000, 500,
                       QStyle::State_Sunken | QStyle::State_MouseOver, QStyle::SC_ScrollBarSlider),
      ScrollBarControl("short vertical bar", Qt::Vertical, {14, 60}, 1000, 200),
      ScrollBarControl("wide horizontal bar", Qt::Horizontal, {953, 14}, 1000, 300),
      ScrollBarControl("horizontal bar, nothing to scroll", Qt::Horizontal, {953, 14}, 0, 0),
      ToolBarControl("tool palette at the left", Qt::LeftToolBarArea, {44, 700}),
      ToolBarControl("tool bar at the top", Qt::TopToolBarArea, {1200, 38}),
  };
  const struct {
    QPoint offset;
    QRect clip;
  } placements[] = {
      {{0, 0}, {}},
      {{7, 5}, {}},
      {{3, 9}, {2, 40, 30, 150}},
  };
  for (const Control& control : controls) {
    for (const auto& placement : placements) {
      SCOPED_TRACE(testing::Message() << control.name << " at " << placement.offset.x() << "," << placement.offset.y()
                                      << (placement.clip.isNull() ? "" : ", clipped"));
      EXPECT_EQ(Drawn(&banded, control, placement.offset, placement.clip),
                Drawn(plain.get(), control, placement.offset, placement.clip));
    }
  }
}

// A style that notes the clip each drawing is made under.
class ClipRecordingStyle final : public QCommonStyle {
 public:
  explicit ClipRecordingStyle(std::vector<QRect>* clips) : clips_(clips) {}
  void drawComplexControl(ComplexControl, const QStyleOptionComplex*, QPainter* painter,
                          const QWidget*) const override {
    clips_->push_back(painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect() : QRect());
  }
  void drawControl(ControlElement, const QStyleOption*, QPainter* painter, const QWidget*) const override {
    clips_->push_back(painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect() : QRect());
  }

 private:
  std::vector<QRect>* clips_;
};

// A tall tool bar is drawn band by band, each showing fewer than the 96 rows at which Qt hands a fill to its
// thread pool, the bands covering the bar once and reaching beyond it at the sides and ends; a scroll bar that
// fits one band is drawn once, clipped; other controls are drawn unclipped.
TEST(BandedPaintStyleTest, TallToolBarsAreDrawnInBandsAndShortScrollBarsClipped) {
  std::vector<QRect> clips;
  BandedPaintStyle banded(new ClipRecordingStyle(&clips));
  QImage image(60, 800, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);

  QStyleOptionToolBar palette;
  palette.rect = QRect(0, 0, 44, 700);
  banded.drawControl(QStyle::CE_ToolBar, &palette, &painter);
  ASSERT_EQ(clips.size(), 8u);
  int next = 0;
  for (const QRect& clip : clips) {
    const QRect shown = clip & palette.rect;
    EXPECT_EQ(shown.top(), next);
    EXPECT_LE(shown.height(), 95);
    EXPECT_EQ(shown.width(), 44);
    EXPECT_LT(clip.left(), 0);
    next = shown.bottom() + 1;
  }
  EXPECT_EQ(next, 700);
  EXPECT_LT(clips.front().top(), 0);
  EXPECT_GT(clips.back().bottom(), 700);
  EXPECT_FALSE(painter.hasClipping());

  clips.clear();
  const QStyleOptionSlider wide = ScrollBar(Qt::Horizontal, {953, 14}, 1000, 0);
  banded.drawComplexControl(QStyle::CC_ScrollBar, &wide, &painter);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_TRUE(clips.front().contains(wide.rect));

  clips.clear();
  QStyleOptionComplex other;
  other.rect = QRect(0, 0, 40, 400);
  banded.drawComplexControl(QStyle::CC_Slider, &other, &painter);
  EXPECT_EQ(clips, (std::vector<QRect>{QRect()}));
}

// A style that notes, for each scroll bar it draws, the rows of the image the drawing can reach.
class BandRecordingStyle final : public QCommonStyle {
 public:
  struct Band {
    int top;
    int rows;
    bool clipped;
  };
  explicit BandRecordingStyle(std::vector<Band>* bands) : bands_(bands) {}
  void drawComplexControl(ComplexControl, const QStyleOptionComplex*, QPainter* painter,
                          const QWidget*) const override {
    bands_->push_back({-int(painter->deviceTransform().dy()), painter->device()->height(), painter->hasClipping()});
  }

 private:
  std::vector<Band>* bands_;
};

// A tall scroll bar drawn on an image is drawn once for each band of the image's rows, each band an image of at
// most 95 rows of the bar, the first reaching to the image's top and the last to its bottom; under a clip of
// the painter's own it is drawn whole.
TEST(BandedPaintStyleTest, TallScrollBarsAreDrawnInBandsOfTheImage) {
  std::vector<BandRecordingStyle::Band> bands;
  BandedPaintStyle banded(new BandRecordingStyle(&bands));
  QImage image(60, 800, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.translate(0, -5);  // the bar's rows 5..715 are the image's 0..710

  const QStyleOptionSlider tall = ScrollBar(Qt::Vertical, {14, 716}, 1000, 0);
  banded.drawComplexControl(QStyle::CC_ScrollBar, &tall, &painter);
  ASSERT_EQ(bands.size(), 8u);
  int next = 5;
  for (const auto& band : bands) {
    EXPECT_EQ(band.top, next);
    EXPECT_FALSE(band.clipped);
    const int barRows = std::min(band.top + band.rows, 716) - std::max(band.top, 5);
    EXPECT_LE(barRows, 95);
    next = band.top + band.rows;
  }
  EXPECT_EQ(next, 805);
  EXPECT_FALSE(painter.hasClipping());

  bands.clear();
  painter.setClipRect(QRect(0, 0, 60, 400));
  banded.drawComplexControl(QStyle::CC_ScrollBar, &tall, &painter);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_TRUE(bands.front().clipped);
  EXPECT_EQ(bands.front().rows, 800);
}

// A scroll bar widget painted in part: the banded style draws the pixels the wrapped style draws, inside the
// part asked for as that style does.
TEST(BandedPaintStyleTest, AScrollBarPaintedInPartKeepsToThePart) {
  std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
  BandedPaintStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
  const auto painted = [](QStyle* style, const QRegion& part) {
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(style);
    bar.setRange(0, 1000);
    bar.setValue(420);
    bar.resize(16, 600);
    QImage image(40, 640, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 30, 160));
    bar.render(&image, QPoint(10, 20), part);
    return image;
  };
  const QRegion parts[] = {QRegion(0, 0, 16, 600), QRegion(0, 130, 16, 250),
                           QRegion(0, 0, 16, 40) + QRegion(4, 300, 9, 200)};
  for (const QRegion& part : parts) {
    SCOPED_TRACE(testing::Message() << "part " << part.boundingRect().y() << "+" << part.boundingRect().height());
    EXPECT_EQ(painted(&banded, part), painted(plain.get(), part));
  }
}

}  // namespace banded_paint_style_test
