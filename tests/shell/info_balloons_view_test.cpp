// The palette's Information tool in the running program: a click on a segment opens a balloon beside it that
// names the segment; pointing at a name in it shows the pointing hand; its menu describes the segment's
// children instead; Escape closes it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/info_balloons.h"
#include "interact/tools/tool_dispatch.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/sentences/information_sentences.h"

namespace vmrtest {
namespace info_balloons_view_test {

class InfoBalloonsViewTest : public ProgramTest {
 protected:
  ~InfoBalloonsViewTest() override { SelectTool(ToolType::kArrowTranslate); }

  InfoBalloon* Balloon() const { return FirstBalloon(page()); }
  QPoint Client(int x, int y) const { return view()->SketchPointToClient(Point16{int16_t(x), int16_t(y)}); }
  // The view's pixels of the balloon's body.
  QRect BodyOnView(const InfoBalloon* balloon) const {
    return QRect(Client(balloon->body.left, balloon->body.top), Client(balloon->body.right, balloon->body.bottom));
  }
  // The middle of the balloon's first link of a kind, on the view.
  QPoint LinkOnView(const InfoBalloon* balloon, int32_t kind) const {
    for (BalloonLink* link = balloon->links; link; link = link->next) {
      Rect16 box{};
      if (link->kind != kind || !NodeBoxInRoot(link->linkNode, &box)) continue;
      return Client(balloon->textOrigin.x + (box.left + box.right) / 2,
                    balloon->textOrigin.y + balloon->tree->ascent + (box.top + box.bottom) / 2);
    }
    ADD_FAILURE() << "no link of kind " << kind;
    return {};
  }
  // The object's name as sentences write it.
  static std::string NameOf(GObj* object) {
    MfsNode* name = NameForSentence(object, -1, false);
    if (!name) return {};
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteChosenOnly, 0};
    std::string text(size_t(std::max(WriteMfs(name, nullptr, &options), 0)), '\0');
    WriteMfs(name, text.data(), &options);
    FreeMfsNode(name);
    return text;
  }
  // Pixels of the balloon's fill within a rectangle of the view.
  int FillPixels(const QRect& area) const {
    const QImage image = Shown();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        if (!image.rect().contains(x, y)) continue;
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - 0xF9) <= 2 && std::abs(c.green() - 0xED) <= 2 && std::abs(c.blue() - 0xED) <= 2) ++count;
      }
    return count;
  }
};

TEST_F(InfoBalloonsViewTest, AClickOnASegmentDescribesItInABalloonWhoseLinksAndMenuWork) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 300});
  ClickSketch({340, 300});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  GObj* segment = Made(Method::kSegment)[0];

  ASSERT_TRUE(ChooseTool(ToolType::kInformation));
  const QPoint middle{220, 300};
  ClickSketch(middle);
  ASSERT_TRUE(WaitUntil([&] { return Balloon() != nullptr; }));
  InfoBalloon* balloon = Balloon();
  EXPECT_EQ(BalloonObject(balloon), segment);
  std::string name;
  {
    CurrentSketchScope scope(page());
    name = NameOf(segment);
  }
  ASSERT_FALSE(name.empty());
  EXPECT_NE(BalloonText(balloon).find(name), std::string::npos) << BalloonText(balloon) << " / " << name;

  // Beside the segment: its tail reaches the point clicked, and its fill shows.
  const QRect body = BodyOnView(balloon);
  EXPECT_FALSE(body.contains(middle));
  EXPECT_LE(std::min(std::abs(body.left() - middle.x()), std::abs(body.right() - middle.x())), 20);
  EXPECT_LE(std::min(std::abs(body.top() - middle.y()), std::abs(body.bottom() - middle.y())), 20);
  EXPECT_TRUE(WaitUntil([&] { return FillPixels(body) > body.width() * body.height() / 4; }))
      << "the balloon's fill on the view";

  // A name in it turns the pointer into the pointing hand.
  MoveTo(LinkOnView(balloon, kLinkMentioned));
  EXPECT_TRUE(WaitUntil([&] { return viewport()->cursor().shape() == Qt::PointingHandCursor; }));
  EXPECT_EQ(CurrentHoverKind(), InfoHoverCode::kLink);
  EXPECT_NE(balloon->hoverLink, nullptr);

  // The balloon's menu: Describe Children.
  QStringList items;
  bool chosen = false;
  WhenPopupShows([&](QMenu* menu) {
    for (QAction* action : menu->actions()) items << (action->isSeparator() ? "-" : action->text().remove('&'));
    QAction* children = ItemOf(menu, "Describe Children");
    ASSERT_NE(children, nullptr);
    chosen = true;
    ClickItem(menu, children);
  });
  RightClickSketch(body.center());
  ASSERT_TRUE(WaitUntil([&] { return chosen; }, 8000)) << "the balloon's menu showed";
  EXPECT_EQ(items.join('|'), QString::fromUtf8("Properties…|-|Describe Parents|Describe Children|Describe Both|-|"
                                               "Larger Text|Smaller Text|-|Close this Balloon"));
  ASSERT_TRUE(WaitUntil([&] { return Balloon() && Balloon()->mode == BalloonMode::kChildren; }));
  const std::string children = BalloonText(Balloon());
  EXPECT_NE(children.find(name), std::string::npos) << children;
  EXPECT_TRUE(children.size() > 17 && children.substr(children.size() - 17) == " has no children.") << children;
  EXPECT_EQ(BalloonObject(Balloon()), segment);

  PressSketchKey(Qt::Key_Escape);
  EXPECT_TRUE(WaitUntil([&] { return Balloon() == nullptr; }));
  EXPECT_TRUE(WaitUntil([&] { return FillPixels(body) == 0; })) << "the view no longer shows it";
}

// A window of the program over the view: the host reports the part of the view it covers, and a balloon opened
// next to it keeps out of it.
TEST_F(InfoBalloonsViewTest, ABalloonKeepsClearOfTheProgramsWindowOverTheView) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({300, 400});
  ClickSketch({700, 400});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));

  const QPoint middle{500, 400};
  auto* window = new QWidget(frame(), Qt::Tool);
  window->setGeometry(QRect(viewport()->mapToGlobal(middle + QPoint(0, -200)), QSize(300, 400)));
  window->show();
  ASSERT_TRUE(WaitUntil([&] { return window->isVisible() && window->frameGeometry().width() >= 300; }));
  std::vector<Rect16> covered;
  {
    CurrentSketchScope scope(page());
    void* walk = nullptr;
    Rect16 rect{};
    while (Host().NextCoveredViewRect(&walk, &rect)) covered.push_back(rect);
    EXPECT_EQ(walk, nullptr) << "the walk ends by itself";
  }
  ASSERT_EQ(covered.size(), 1u);
  const QRect onView(Client(covered[0].left, covered[0].top), Client(covered[0].right, covered[0].bottom));
  EXPECT_TRUE(onView.contains(middle + QPoint(10, 0))) << "the window lies right of the segment's middle";

  ASSERT_TRUE(ChooseTool(ToolType::kInformation));
  ClickSketch(middle);
  ASSERT_TRUE(WaitUntil([&] { return Balloon() != nullptr; }));
  const QRect body = BodyOnView(Balloon());
  EXPECT_FALSE(body.intersects(onView)) << "the balloon opened on the uncovered side";
  EXPECT_LE(body.right(), middle.x());
  delete window;
}

}  // namespace info_balloons_view_test
}  // namespace vmrtest
