// Objects made with the tools and menus describe themselves in words: the sentence of a midpoint names its
// segment, the Information line links the names, and pointing at a link turns the sketch view's cursor
// into the link cursor until the pointer leaves it.
#include <gtest/gtest.h>

#include <QCursor>
#include <QString>

#include <vector>

#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_node.h"
#include "text/sentences/description_sentences.h"
#include "text/sentences/information_sentences.h"

namespace vmrtest {
namespace information_sentences_view_test {

class InformationSentencesViewTest : public ProgramTest {
 protected:
  // Hides the Made that the other tests get through the fixture. The result keeps the order of
  // Objects() and is empty when nothing was made by that method.
  std::vector<GObj*> Made(ConstraintIndex method) const {
    std::vector<GObj*> made;
    for (GObj* o : Objects())
      if (o->constraintIndex == method) made.push_back(o);
    return made;
  }
  // The text is read by its reported length, so it need not end in a null, and the returned
  // QString holds its own copy.
  static QString Label(GObj* object) {
    int length = 0;
    const char16_t* text = GetLabelText(object, 0, &length);
    return QString::fromUtf16(text, length);
  }
};

TEST_F(InformationSentencesViewTest, AMidpointMadeFromTheMenuIsDescribedAndItsLinksTurnTheCursor) {
  const QPoint a{80, 300}, b{320, 300}, empty{40, 40};
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(a);
  ClickSketch(b);
  ClickPaletteButton(kArrowButton);
  ClickSketch(empty);
  // The segment runs from x = 80 to 320 at y = 300, so x = 140 lies on it, 60 from the nearer end
  // and clear of both end points.
  ClickSketch({140, 300});
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
  ASSERT_TRUE(ChooseMenuItem({"Display", "Show Labels"}));
  ASSERT_EQ(Made(Method::kMidpoint).size(), 1u);
  ASSERT_EQ(Made(Method::kSegment).size(), 1u);

  CurrentSketchScope scope(page());
  GObj* midpoint = Made(Method::kMidpoint)[0];
  GObj* segment = Made(Method::kSegment)[0];
  const QString sentence = QString::fromStdU16String(DescribeObjectText(midpoint));
  EXPECT_EQ(sentence, "Midpoint " + Label(midpoint) + " is the midpoint of Segment " + Label(segment) + ".");
  // The comparison above takes its names from Label too, so it would hold for any label text; this
  // rules out one that begins with '#'.
  EXPECT_FALSE(Label(segment).startsWith('#')) << sentence.toStdString();

  BalloonLink* links = nullptr;
  MfsNode* line = BuildBalloonLine(midpoint, &links, 0);
  ASSERT_NE(line, nullptr);
  BalloonLink* toSegment = nullptr;
  for (BalloonLink* link = links; link; link = link->next)
    if (link->object == segment) toSegment = link;
  ASSERT_NE(toSegment, nullptr);
  // Both calls below share this state, so the second, with no link, can end the hover that the
  // first began. It runs before the links are freed.
  HoverLinkState state{};
  EXPECT_EQ(UpdateHoverLink(toSegment, &state, 0, nullptr), 1);
  EXPECT_NE(viewport()->cursor().shape(), Qt::ArrowCursor);
  UpdateHoverLink(nullptr, &state, 0, nullptr);
  EXPECT_EQ(viewport()->cursor().shape(), Qt::ArrowCursor);
  // The line and its list of links are freed separately, each by its own function.
  FreeMfsNode(line);
  FreeBalloonLinks(&links);
}

}  // namespace information_sentences_view_test
}  // namespace vmrtest
