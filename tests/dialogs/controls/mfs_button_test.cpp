// Formatted-text windows: a text too wide is drawn smaller by script levels, the ideal size, and the lists
// of formatted-text entries.
#include "dialogs/controls/mfs_button.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QPainter>

#include "dialogs/controls/mfs_list_box.h"
#include "tests/support/fake_text_port.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace mfs_button_test {

// Fixed metrics whose advance is the selected font's pixel size, so that a smaller script level is a
// narrower text.
class ScalingTextPort : public FakeTextPort {
 public:
  bool MeasureText(DeviceContext* dc, const char16_t* text, int length, int* width, int* height) override {
    if (!FakeTextPort::MeasureText(dc, text, length, width, height)) return false;
    if (width) *width = length * Advance(dc);
    return true;
  }
  bool MeasureTextFit(DeviceContext* dc, const char16_t* text, int length, int maxExtent, int* fit,
                      int* extents) override {
    if (!FakeTextPort::MeasureTextFit(dc, text, length, maxExtent, fit, extents)) return false;
    int fitting = 0;
    for (int i = 0; i < length; ++i) {
      if (extents) extents[i] = (i + 1) * Advance(dc);
      if ((i + 1) * Advance(dc) <= maxExtent) fitting = i + 1;
    }
    if (fit) *fit = fitting;
    return true;
  }

 private:
  static int Advance(DeviceContext* dc) {
    const QFont* font = FontOfObject(GetCurrentObject(dc, kObjFont));
    return font && font->pixelSize() > 0 ? font->pixelSize() : 10;
  }
};

MfsNode* Text(std::u16string_view markup) {
  MfsParseOptions options = kMfsParseWide;
  MfsNode* tree = nullptr;
  EXPECT_EQ(ParseMfs(&options, &tree, markup.data(), int32_t(markup.size())), 0);
  return tree;
}

TEST(MfsButtonTest, ATooWideTextIsLaidOutUpToThreeScriptLevelsSmaller) {
  ScalingTextPort text;
  // Four characters at size 15: 60 pixels wide at level 0, 48 at level 1, 40 at level 2, 32 at level 3.
  const struct {
    int width;
    int raised;
  } cases[] = {{60, 0}, {50, 1}, {45, 2}, {40, 2}, {35, 3}, {20, 3}};
  for (const auto& c : cases) {
    MfsNode* tree = Text(u"<T'abcd'>");
    ASSERT_NE(tree, nullptr);
    TextStyle style{};
    std::fill(std::begin(style.word), std::end(style.word), int16_t{1});
    style.word[kStyleSize] = 15;
    style.word[kStyleLevel] = 0;
    MfsDrawContext context = MakeMfsDrawContext(text.port(), &style, 0, 0);
    EXPECT_EQ(CMfsButton::FitText(tree, &context, c.width, 100), c.raised) << c.width;
    EXPECT_EQ(context.text.Style.word[kStyleLevel], c.raised) << c.width;
    if (c.width == 20) {
      EXPECT_GT(tree->width, c.width) << "wider even at the smallest level: clipped when drawn";
    }
    FreeMfsNode(tree);
  }
}

// Fitted whole (the Calculator's preview), a text too wide at three levels keeps shrinking until it fits;
// one that fits sooner is raised no further than without.
TEST(MfsButtonTest, ATextFittedWholeShrinksPastThreeLevelsUntilItFits) {
  ScalingTextPort text;
  const struct {
    int width;
    int height;
    int raised;  // -1: more than three levels, as far as it takes
  } cases[] = {{60, 100, 0}, {45, 100, 2}, {35, 100, 3}, {20, 100, -1}, {16, 100, -1}};
  for (const auto& c : cases) {
    MfsNode* tree = Text(u"<T'abcd'>");
    ASSERT_NE(tree, nullptr);
    TextStyle style{};
    std::fill(std::begin(style.word), std::end(style.word), int16_t{1});
    style.word[kStyleSize] = 15;
    style.word[kStyleLevel] = 0;
    MfsDrawContext context = MakeMfsDrawContext(text.port(), &style, 0, 0);
    const int raised = CMfsButton::FitText(tree, &context, c.width, c.height, true);
    if (c.raised >= 0) {
      EXPECT_EQ(raised, c.raised) << c.width << " x " << c.height;
    } else {
      EXPECT_GT(raised, 3) << c.width << " x " << c.height;
    }
    EXPECT_EQ(context.text.Style.word[kStyleLevel], raised);
    EXPECT_LE(tree->width + std::max(tree->overhang, 0), c.width) << c.width << " x " << c.height;
    EXPECT_LE(tree->ascent + tree->descent, c.height) << c.width << " x " << c.height;
    FreeMfsNode(tree);
  }
}

TEST(MfsButtonTest, TheIdealSizeIsTheTextsWithAMarginAndTheTextCanBeReplaced) {
  CMfsButton button;
  EXPECT_EQ(button.GetIdealSize(), QSize(8, 8));
  EXPECT_FALSE(button.SetMfsText(nullptr));
  EXPECT_TRUE(button.SetMfsText(Text(u"<T'abc'>")));
  const QSize ideal = button.GetIdealSize();
  EXPECT_GT(ideal.width(), 8);
  EXPECT_GT(ideal.height(), 8);
  // Links without an actor leave the window enabled only when a list is given.
  EXPECT_TRUE(button.SetMfsTextWithLinks(nullptr, Text(u"<T'x'>")));
  EXPECT_FALSE(button.isEnabled());
  // Without a text only the background is drawn.
  button.SetMfsText(nullptr);
  button.resize(40, 20);
  button.SetBackgroundColor(QColor(10, 20, 30));
  const QImage shown = button.grab().toImage();
  EXPECT_EQ(shown.pixelColor(20, 10), QColor(10, 20, 30));
}

// A list of two entries of fixed sizes, drawing each as a filled box.
class BoxList : public CMFSListBox {
 public:
  int measured = 0;

 protected:
  void MeasureEntry(MfsDrawContext*, int index, QSize* size) override {
    ++measured;
    *size = QSize(30 + index * 10, 14);
  }
  void DrawEntry(MfsDrawContext*, int, const QRect&) override {}
};

TEST(MfsButtonTest, AFormattedTextListMeasuresEveryEntryAndSelectsTheFirst) {
  BoxList list;
  list.SetItemCount(2);
  EXPECT_EQ(list.measured, 2);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.currentRow(), 0);
  EXPECT_EQ(list.MeasureItemContent(1), QSize(42, 16));
  COwnerDrawListBox plain;
  EXPECT_EQ(plain.MeasureItemContent(0), QSize(100, 12));
  // An item of index -1 draws only its background.
  QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  plain.DrawItem(&painter, -1, image.rect(), false, false);
  painter.end();
  EXPECT_EQ(image.pixelColor(5, 5), plain.palette().color(QPalette::Base));
}

}  // namespace mfs_button_test
}  // namespace vmrtest
