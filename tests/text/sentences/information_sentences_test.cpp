// Information sentences with links: names as links, the Hidden mark, the children sentence, the link under
// the pointer and the look and clicks of hovered and pressed links, and a balloon line drawn in a real font.
#include "text/sentences/information_sentences.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/support.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/labels/genus_names.h"
#include "text/labels/labels.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/style_runs.h"
#include "text/objects/check_boxes.h"
#include "text/text_services.h"

namespace information_sentences_test {

// Log of the objects handed to the hot-object hook, in call order. It is global because the hook
// is a plain function pointer, so the fixture empties it before every test.
std::vector<GObj*> gHot;
// A null object is recorded too, which is how a cleared highlight shows in the log.
GObj* RecordHot(GObj* object) {
  gHot.push_back(object);
  return nullptr;
}

// Real fonts (DejaVu Sans for every face), and the cursors the views are given.
class CursorHost : public HostServices {
 public:
  std::u16string FontTableFace(int) override { return u"DejaVu Sans"; }
  void SetViewCursor(int kind) override { cursors.push_back(kind); }
  // Kept in call order, so a test can compare the whole sequence and notice a cursor set once too
  // often.
  std::vector<int> cursors;
};

// Shared setup: a sketch, hooks that log highlights and cursors, and one list of link records that
// the builders fill through links_. Trees are local to the tests and so are destroyed before this
// fixture's destructor frees the records.
class InformationSentencesTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so host_ is complete when its address is
  // installed and before previousHost_ receives the host to restore. Declaring previousHost_ ahead
  // of host_ would install an object not yet constructed.
  InformationSentencesTest() : previousHost_(SetHostServices(&host_)) {
    LoadGenusNameForms();
    // The markup expected for a bold own name carries the weight alone, so labels must not be set
    // in italics.
    f_.sketch()->preferences.italicLabels = 0;
    gHot.clear();
  }
  // The earlier host is put back while host_ is still alive; the members are destroyed after this
  // body has run.
  ~InformationSentencesTest() override {
    FreeBalloonLinks(&links_);
    SetHostServices(previousHost_);
  }
  // Returns the object so that building and labelling can be nested in one expression.
  GObj* Labelled(GObj* object, const char16_t* label) {
    SetGivenLabel(object, label, 0);
    return object;
  }
  GObj* Point(const char16_t* label) { return Labelled(f_.AddFreePoint(), label); }
  int Links(int32_t kind) const {
    int count = 0;
    for (const BalloonLink* link = links_; link; link = link->next) count += link->kind == kind;
    return count;
  }
  // Object and kind must both match, since one object can have records of several kinds, such as a
  // mention and a Hidden mark. With several matches the first in the list is returned, with none
  // null.
  BalloonLink* LinkTo(const GObj* object, int32_t kind = kLinkMentioned) const {
    for (BalloonLink* link = links_; link; link = link->next)
      if (link->object == object && link->kind == kind) return link;
    return nullptr;
  }
  static std::string Plain(const mfstest::Tree& tree) { return tree ? mfstest::PlainText(tree.get()) : "(null)"; }

  vmrtest::FixtureKinds kinds_;
  TextServicesScope text_;
  vmrtest::FixtureSketch f_;
  HotObjectOpsInstaller hot_{HotObjectOps{RecordHot}};
  CursorHost host_;
  HostServices* previousHost_;
  // Head of the record list. Builds add to it, so a test that builds a second tree and counts
  // again frees the list first.
  BalloonLink* links_ = nullptr;
};

TEST_F(InformationSentencesTest, NamesAreLinksAndTheOwnNameIsBold) {
  GObj* segment = Labelled(f_.AddSegment(Point(u"P"), Point(u"Q")), u"AB");
  GObj* midpoint = Labelled(f_.AddMidpoint(segment), u"M");
  mfstest::Tree tree(BuildObjectDescription(midpoint, &links_, 0, 0));
  EXPECT_EQ(Plain(tree), "Midpoint M is the midpoint of Segment AB.");
  EXPECT_TRUE(mfstest::Write(tree.get()).starts_with(u"<H<SW2<T'Midpoint M'>>"))
      << vmrtest::Utf8(mfstest::Write(tree.get()));
  // The segment is a link; the own name is one only when asked.
  ASSERT_NE(LinkTo(segment), nullptr);
  EXPECT_EQ(Links(kLinkDescribed), 0);
  BalloonLink* link = LinkTo(segment);
  EXPECT_EQ(link->linkNode->type, kMfsChoice);
  // The link node is a choice between looks, and alternative 1 is the idle one. Hovering or
  // pressing selects or restyles an alternative rather than rebuilding the sentence.
  EXPECT_EQ(ChoiceSelection(link->linkNode), 1);
  // The way back from a node to its record must give the same record that was found by object.
  EXPECT_EQ(LinkOfNode(link->linkNode, links_), link);
  const TextStyle* look = StyleNodeWords(GetChosenAlternative(link->linkNode));
  // In a style word 256 is a full colour component, and 1 for underline means it is off. An idle
  // link is therefore blue without a line; the underlined look has 2.
  EXPECT_EQ(look->word[kStyleBlue], 256);
  EXPECT_EQ(look->word[kStyleUnderline], 1);
  // Without this the records of the first tree would be counted together with those of the second.
  FreeBalloonLinks(&links_);
  mfstest::Tree linked(BuildObjectDescription(midpoint, &links_, 1, 0));
  EXPECT_EQ(Links(kLinkDescribed), 1);
}

TEST_F(InformationSentencesTest, AnUnlabelledObjectIsNamedByItsPlaceholderLabel) {
  GObj* point = f_.AddFreePoint();
  ASSERT_LT(LabelOf(point)->level, kLabelFromParents);
  mfstest::Tree tree(BuildObjectDescription(point, &links_, 0, 0));
  const std::string text = Plain(tree);
  EXPECT_TRUE(text.starts_with("Point #")) << text;
  EXPECT_TRUE(text.ends_with(" is an independent object.")) << text;
  // Describing the point must not give it a label as a side effect, so its level is still below
  // kLabelFromParents.
  EXPECT_LT(LabelOf(point)->level, kLabelFromParents);
  // A segment between labelled points reads with the label it derives from them.
  GObj* segment = f_.AddSegment(Point(u"C"), Point(u"D"));
  mfstest::Tree named(NameForSentence(segment, -1, true));
  EXPECT_EQ(Plain(named), "CD");
}

TEST_F(InformationSentencesTest, ChildrenAreNamedByTitleUpToThreeAndByLabelFromFour) {
  struct Case {
    int children;
    const char* sentence;
  } cases[] = {
      {0, "Point A has no children."},
      {1, "Point A has one child: Segment s1."},
      {3, "Point A has 3 children: Segment s1, Segment s2 and Segment s3."},
      {4, "Point A has 4 children: s1, s2, s3 and s4."},
  };
  // Each round makes a new point A, so the segments of earlier rounds are not among its children.
  for (const Case& c : cases) {
    GObj* a = Point(u"A");
    // The digit is made by adding i to '0', which works up to 9 children.
    for (int i = 1; i <= c.children; ++i)
      Labelled(f_.AddSegment(a, Point(u"X")), (u"s" + std::u16string(1, char16_t(u'0' + i))).c_str());
    mfstest::Tree tree(BuildChildrenSentence(a, &links_, 1, 0));
    EXPECT_EQ(Plain(tree), c.sentence);
    // One mention per child: the parent's own name is not among the mentions, so the count is
    // exactly the number of children, and 0 for a childless point.
    EXPECT_EQ(Links(kLinkMentioned), c.children);
    FreeBalloonLinks(&links_);
  }
  GObj* a = Point(u"A");
  // The last argument replaces the name by "It"; everything else in the sentence stays the same.
  mfstest::Tree it(BuildChildrenSentence(a, &links_, 1, 1));
  EXPECT_EQ(Plain(it), "It has no children.");
}

TEST_F(InformationSentencesTest, TheHiddenMarkFollowsTheOwnNameOnce) {
  GObj* point = Point(u"H");
  // The source names the object twice, with ^A and ^a, so a mark added at every naming would show
  // up as a second "Hidden".
  SentenceContext context{point, 1, 0, 1, &links_};
  MfsNode* row = nullptr;
  ASSERT_EQ(SentenceToMfs(u"^A and ^a.", &context, &links_, &row), 1);
  mfstest::Tree tree(row);
  const std::string text = Plain(tree);
  // Equal first and last positions rule out a second occurrence, but they are also equal when the
  // word is absent. The next check closes that gap.
  EXPECT_EQ(text.find("Hidden"), text.rfind("Hidden")) << text;
  EXPECT_NE(text.find("Hidden"), std::string::npos) << text;
  ASSERT_EQ(Links(kLinkHiddenMark), 1);
  BalloonLink* mark = LinkTo(point, kLinkHiddenMark);
  ASSERT_NE(mark->liveNode, nullptr);
  EXPECT_EQ(CheckBoxOf(mark->liveNode)->state, kCheckBoxTicked);
  // Pointing at the mark makes its box look hot.
  StyleLinkNode(kHoverOver, mark, nullptr);
  EXPECT_EQ(CheckBoxOf(mark->liveNode)->press, kCheckBoxHot);
}

TEST_F(InformationSentencesTest, AMissingParentIsNamedByALinkInTheClause) {
  GObj* segment = Labelled(f_.AddSegment(Point(u"P"), Point(u"Q")), u"AB");
  GObj* midpoint = Labelled(f_.AddMidpoint(segment), u"M");
  segment->defined = 0;
  midpoint->defined = 0;
  mfstest::Tree tree(BuildObjectDescription(midpoint, &links_, 0, 0));
  EXPECT_EQ(Plain(tree),
            "Midpoint M is the midpoint of Segment AB. It does not currently exist because Segment AB does not exist.");
  // The segment is mentioned twice, in the description and in the clause, and each mention has its
  // own record although both lead to the same object.
  EXPECT_EQ(Links(kLinkMentioned), 2);
}

TEST_F(InformationSentencesTest, ClicksNeedPressAndReleaseOverOneLink) {
  GObj* segment = Labelled(f_.AddSegment(Point(u"P"), Point(u"Q")), u"AB");
  mfstest::Tree tree(BuildObjectDescription(segment, &links_, 0, 0));
  BalloonLink* p = LinkTo(segment->parents ? ParentObjectAt(segment, 0) : nullptr);
  BalloonLink* q = LinkTo(ParentObjectAt(segment, 1));
  ASSERT_TRUE(p && q);
  // One call of UpdateHoverLink: the link under the pointer, or null for none, and whether the
  // button is down.
  struct Step {
    BalloonLink* under;
    int pressed;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool clicked;
  };
  // A click is reported when the button goes up over the link on which it went down. Leaving and
  // coming back in between keeps the press alive. In the fourth row the press is on p and the
  // release on q, so neither link is clicked.
  const Case cases[] = {
      {"press and release over the link", {{p, 0}, {p, 1}, {p, 0}}, true},
      {"press, move off and back, release", {{p, 0}, {p, 1}, {nullptr, 1}, {p, 1}, {p, 0}}, true},
      {"press, move off, release elsewhere", {{p, 0}, {p, 1}, {nullptr, 1}, {nullptr, 0}}, false},
      {"press, move to another link, release there", {{p, 0}, {p, 1}, {q, 1}, {q, 0}}, false},
      {"hover only", {{p, 0}, {q, 0}, {nullptr, 0}}, false},
  };
  for (const Case& c : cases) {
    // The press is remembered in this state between calls, so every case starts with a zeroed one.
    HoverLinkState state{};
    bool clicked = false;
    for (const Step& step : c.steps) {
      int click = 0;
      UpdateHoverLink(step.under, &state, step.pressed, &click);
      // The click is reported by a single call, so the results are gathered over all steps of the
      // case.
      clicked |= click != 0;
    }
    EXPECT_EQ(clicked, c.clicked) << c.name;
    // Gives the link its idle look again, whatever step the case ended on. The cases share the
    // tree, so a look left behind would carry over into the next one.
    ResetHoverLink(&state);
    EXPECT_EQ(StyleNodeWords(GetChosenAlternative(p->linkNode))->word[kStyleUnderline], 1) << c.name;
  }
  // Held over the link it is magenta; held off it blue and still underlined.
  HoverLinkState state{};
  // The click output may be null when the caller doesn't want it.
  UpdateHoverLink(p, &state, 1, nullptr);
  EXPECT_EQ(state.state, kHoverPressed);
  // Red joins the blue of the link, which makes magenta. Once the pointer is off the link, red
  // falls back to 1, which is no red.
  EXPECT_EQ(StyleNodeWords(GetChosenAlternative(p->linkNode))->word[kStyleRed], 256);
  // The result tells whether anything changed: 1 when the held pointer leaves the link, 0 below
  // when the same input is repeated.
  EXPECT_EQ(UpdateHoverLink(nullptr, &state, 1, nullptr), 1);
  EXPECT_EQ(state.state, kHoverPressedOff);
  EXPECT_EQ(StyleNodeWords(GetChosenAlternative(p->linkNode))->word[kStyleRed], 1);
  EXPECT_EQ(StyleNodeWords(GetChosenAlternative(p->linkNode))->word[kStyleUnderline], 2);
  EXPECT_EQ(UpdateHoverLink(nullptr, &state, 1, nullptr), 0);
  // The link's object was highlighted, and the highlight cleared when the link changed.
  EXPECT_NE(std::find(gHot.begin(), gHot.end(), ParentObjectAt(segment, 0)), gHot.end());
  EXPECT_NE(std::find(gHot.begin(), gHot.end(), nullptr), gHot.end());
}

TEST_F(InformationSentencesTest, RefreshingDropsTheRecordsOfRemovedLinks) {
  GObj* segment = Labelled(f_.AddSegment(Point(u"P"), Point(u"Q")), u"AB");
  GObj* midpoint = Labelled(f_.AddMidpoint(segment), u"M");
  mfstest::Tree tree(BuildBalloonLine(midpoint, &links_, kBalloonLinkOwnName));
  ASSERT_TRUE(tree);
  BalloonLink* own = LinkTo(midpoint, kLinkDescribed);
  ASSERT_NE(own, nullptr);
  // The node is taken from its record before it is freed, as if an edit had removed the link from
  // the sentence. The records are not looked at again until RefreshLinkTargets has matched them
  // against the tree.
  MfsNode* segmentLink = LinkTo(segment)->linkNode;
  FreeMfsNode(segmentLink);
  RefreshLinkTargets(tree.get(), &links_);
  EXPECT_EQ(LinkTo(segment), nullptr);
  // The surviving record is the same one at the same address, so a pointer to it held elsewhere,
  // such as in a hover state, stays good over a refresh.
  EXPECT_EQ(LinkTo(midpoint, kLinkDescribed), own);
  EXPECT_NE(own->linkNode, nullptr);
}

// A balloon line drawn in DejaVu Sans: the own name bold, the Hidden mark's box ticked, the children
// sentence after a blank; the link under the centre of a name is found and turns the cursor into the link
// cursor.
TEST_F(InformationSentencesTest, ABalloonLineDrawnInARealFont) {
  GObj* segment = Labelled(f_.AddSegment(Point(u"P"), Point(u"Q")), u"AB");
  GObj* midpoint = Labelled(f_.AddMidpoint(segment), u"M");
  midpoint->hiddenState = kHiddenByUser;
  mfstest::Tree line(BuildBalloonLine(midpoint, &links_, kBalloonMarkHidden));
  ASSERT_TRUE(line);
  EXPECT_EQ(Plain(line), "Midpoint M [ Hidden] is the midpoint of Segment AB. Midpoint M has no children.");
  EXPECT_EQ(Links(kLinkHiddenMark), 1);

  // Draws a tree at (10, 40) on a white image; the image.
  auto draw = [](MfsNode* tree) {
    // Layout must come before drawing, and it also sets the boxes that NodeBoxInRoot reads
    // afterwards. The port is released before the device context it draws on, and the image is
    // returned after both are gone.
    QImage image(700, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFFFFFFFF);
    DeviceContext* dc = CreateDeviceContext(&image);
    DrawPort port;
    TextDrawContext textContext;
    TextStyle style{};
    // Every word starts at 1, the plain value, and then the size is set to 16 and the level to 0.
    for (int16_t& word : style.word) word = 1;
    style.word[kStyleSize] = 16;
    style.word[kStyleLevel] = 0;
    InitPortForTextStyle(&port, &style, &textContext, dc, 0);
    MfsDrawContext context = MakeMfsDrawContext(&port, &style, 10, 40);
    LayoutMfsTree(tree, &context);
    DrawMfsTree(tree, &context, nullptr);
    FreeGraphicsHolder(&port);
    DeleteDeviceContext(dc);
    return image;
  };
  auto ink = [](const QImage& image, const Rect16& box) {
    // Boxes are relative to the tree's root, so the drawing origin (10, 40) is added: a box with
    // left 0 starts at pixel 10. Right and bottom are exclusive, pixels outside the image are
    // skipped, and anything not pure white counts as ink.
    int inked = 0;
    for (int y = 40 + box.top; y < 40 + box.bottom; ++y)
      for (int x = 10 + box.left; x < 10 + box.right; ++x)
        inked += x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.pixel(x, y) != 0xFFFFFFFF;
    return inked;
  };
  // The own name's style node (bold) and its box.
  MfsNode* bold = line->firstChild;
  while (bold && bold->type != kMfsStyle) bold = bold->firstChild;
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(StyleNodeWords(bold)->word[kStyleWeight], 2);
  QImage image = draw(line.get());
  Rect16 boldBox{};
  ASSERT_TRUE(NodeBoxInRoot(bold, &boldBox));
  // The same name drawn regular inks less.
  mfstest::Tree regular(mfstest::Parse(u"<T'Midpoint M'>"));
  QImage plain = draw(regular.get());
  Rect16 regularBox{};
  ASSERT_TRUE(NodeBoxInRoot(regular.get(), &regularBox));
  // Bold has to ink over a tenth more than regular: with 500 regular pixels the bold name needs at
  // least 551. The margin keeps small differences in smoothing from passing as bold.
  EXPECT_GT(ink(image, boldBox), ink(plain, regularBox) * 11 / 10);

  // The ticked box inks more than the empty one.
  BalloonLink* mark = LinkTo(midpoint, kLinkHiddenMark);
  Rect16 box{};
  ASSERT_TRUE(NodeBoxInRoot(mark->linkNode, &box));
  // Counted before the state changes. The same box is used for both counts, so the comparison
  // depends on the tick and not on the area.
  const int ticked = ink(image, box);
  CheckBoxOf(mark->liveNode)->state = kCheckBoxEmpty;
  // The state was changed behind the tree's back, so the node is marked for the next layout and
  // drawing to take it up.
  MarkMfsDirty(mark->liveNode);
  const int empty = ink(draw(line.get()), box);
  EXPECT_GT(ticked, empty);

  // The link at the centre of "AB" is the segment's; pointing at it gives the link cursor, leaving the arrow.
  BalloonLink* link = LinkTo(segment);
  Rect16 linkBox{};
  ASSERT_TRUE(NodeBoxInRoot(link->linkNode, &linkBox));
  // From root coordinates to image coordinates: the middle of the box plus the origin (10, 40),
  // the same origin that is passed to FindLinkAtPoint.
  const Point16 centre{int16_t(10 + (linkBox.left + linkBox.right) / 2),
                       int16_t(40 + (linkBox.top + linkBox.bottom) / 2)};
  EXPECT_EQ(FindLinkAtPoint(line.get(), centre, Point16{10, 40}, links_), link);
  EXPECT_EQ(FindLinkAtPoint(line.get(), Point16{5, 5}, Point16{10, 40}, links_), nullptr);
  HoverLinkState state{};
  EXPECT_EQ(UpdateHoverLink(link, &state, 0, nullptr), 1);
  EXPECT_EQ(host_.cursors, std::vector<int>{kLinkCursor});
  EXPECT_EQ(gHot.back(), segment);
  UpdateHoverLink(nullptr, &state, 0, nullptr);
  // The list is compared whole: one cursor for entering the link and one for leaving it, with none
  // in between.
  EXPECT_EQ(host_.cursors, (std::vector<int>{kLinkCursor, kArrowCursor}));
}

}  // namespace information_sentences_test
