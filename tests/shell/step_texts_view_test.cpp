// A triangle made with the point tool and the Construct menu lists its steps in words: the points as given
// objects, the segments as steps that name their end points, each drawn on one line in a real font with
// the object's name bold.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <vector>

#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/style_runs.h"
#include "text/sentences/step_texts.h"

namespace vmrtest {
namespace step_texts_view_test {

constexpr int kLineHeight = 28;
constexpr int kLeft = 10;

class StepTextsViewTest : public ProgramTest {
 protected:
  static QString Label(GObj* object) {
    int length = 0;
    const char16_t* text = GetLabelText(object, 0, &length);
    return QString::fromUtf16(text, length);
  }
  static QString Plain(const MfsNode* tree) {
    const int32_t count = tree ? WriteMfs(tree, nullptr, &plain_) : 0;
    std::string text(static_cast<size_t>(count), '\0');
    if (tree) WriteMfs(tree, text.data(), &plain_);
    return QString::fromStdString(text);
  }
  static inline MfsWriteOptions plain_{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf8};
};

// The first style node of a tree (the name's), depth first.
MfsNode* FirstStyle(MfsNode* node) {
  if (!node) return nullptr;
  if (node->type == kMfsStyle) return node;
  for (MfsNode* child = node->firstChild; child; child = child->nextSibling)
    if (MfsNode* style = FirstStyle(child)) return style;
  return nullptr;
}

TEST_F(StepTextsViewTest, ATrianglesStepsAreListedInWordsOneLineEach) {
  ClickPaletteButton(kPointButton);
  ClickSketch({100, 320});
  ClickSketch({340, 320});
  ClickSketch({220, 120});
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Segments"));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  ASSERT_TRUE(ChooseMenuItem({"Display", "Show Labels"}));
  ASSERT_EQ(Made(Method::kFree).size(), 3u);
  ASSERT_EQ(Made(Method::kSegment).size(), 3u);

  CurrentSketchScope scope(page());
  std::vector<MfsNode*> steps;
  int number = 0;
  for (GObj* object : Objects()) {
    steps.push_back(BuildStepDescription(object, ++number));
    ASSERT_NE(steps.back(), nullptr) << number;
    const QString text = Plain(steps.back());
    if (object->constraintIndex == Method::kSegment) {
      GObj* from = ParentObjectAt(object, 0);
      GObj* to = ParentObjectAt(object, 1);
      EXPECT_EQ(
          text,
          QString("%1. Let %2 connect Point %3 and Point %4.").arg(number).arg(Label(object), Label(from), Label(to)));
    } else {
      EXPECT_EQ(text, QString("%1. Point %2").arg(number).arg(Label(object)));
    }
  }

  // The steps drawn in DejaVu Sans, one below the other.
  QImage image(600, kLineHeight * static_cast<int>(steps.size()) + 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFFFFFFFF);
  DeviceContext* dc = CreateDeviceContext(&image);
  TextStyle style{};
  for (int16_t& word : style.word) word = 1;
  style.word[kStyleSize] = 16;
  style.word[kStyleLevel] = 0;
  std::vector<Rect16> boxes;
  for (size_t k = 0; k < steps.size(); ++k) {
    DrawPort port;
    TextDrawContext textContext;
    InitPortForTextStyle(&port, &style, &textContext, dc, 0);
    MfsDrawContext context = MakeMfsDrawContext(&port, &style, kLeft, kLineHeight * static_cast<int>(k + 1));
    LayoutMfsTree(steps[k], &context);
    DrawMfsTree(steps[k], &context, nullptr);
    FreeGraphicsHolder(&port);
    Rect16 box{};
    ASSERT_TRUE(NodeBoxInRoot(steps[k], &box));
    boxes.push_back(box);
  }
  DeleteDeviceContext(dc);
  for (size_t k = 0; k < steps.size(); ++k) {
    // One line: the text fits in its band, and something is drawn there.
    EXPECT_LT(boxes[k].bottom - boxes[k].top, kLineHeight) << k;
    int inked = 0;
    const int top = kLineHeight * static_cast<int>(k + 1) + boxes[k].top;
    for (int y = std::max(0, top); y < top + (boxes[k].bottom - boxes[k].top); ++y)
      for (int x = kLeft; x < kLeft + boxes[k].right && x < image.width(); ++x)
        inked += image.pixel(x, y) != 0xFFFFFFFF;
    EXPECT_GT(inked, 0) << k;
    // The name is bold.
    MfsNode* name = FirstStyle(steps[k]);
    ASSERT_NE(name, nullptr) << k;
    EXPECT_EQ(StyleNodeWords(name)->word[kStyleWeight], 2) << k;
  }
  for (MfsNode* step : steps) FreeMfsNode(step);
}

}  // namespace step_texts_view_test
}  // namespace vmrtest
