/*
 * Defines custom transforms from a pre-image point and its image, then applies, edits, reloads and
 * removes them. Define selects the two points, lets the search behind the menu item finish and
 * runs the command, while a scripted host plays the user who names the transform or answers
 * questions. The resulting entries hang on the sketch in a list, and the tests reach them by index
 * or through its head. An entry depends on its two points, so tests that delete or destroy a point
 * also check what becomes of the entry.
 */
#include "interact/commands/custom_transforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/locus_commands.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace custom_transforms_test {

constexpr int kDefineCustomTransformKind = 135;

// Answers the name question with the names given, in turn (cancelled when none is left), and records the
// names proposed.
class NamingHost : public RecordingHost {
 public:
  bool AskCustomTransformName(std::u16string* name) override {
    // The proposal arrives in the same string that takes the reply, so it has to be recorded
    // before it is overwritten.
    proposed.push_back(*name);
    if (replies.empty()) return false;
    *name = replies.front();
    // Each reply is used once, so a question that is repeated gets the next name in the list.
    replies.erase(replies.begin());
    return true;
  }
  // The Edit Custom Transforms dialog: the script edits the entries, then OK or Cancel.
  bool RunDialogByKind(void*, void*, int kind, void* data, uint32_t) override {
    // The kind is tested before the cast because it decides what data points to. Without a script
    // the dialog counts as cancelled.
    if (kind != kEditCustomTransformsDialogKind || !edit) return false;
    return edit(static_cast<CustomTransformEdit*>(data));
  }
  std::vector<std::u16string> replies;
  std::vector<std::u16string> proposed;
  std::function<bool(CustomTransformEdit*)> edit;
};

class CustomTransformsTest : public InteractTest {
 protected:
  // The members are initialised before this body runs, so the two points and the slot already
  // exist when the sketch is activated.
  CustomTransformsTest() {
    ActivateCurrentSketch();
    sketch_.sketch()->windowRect = {0, 0, 400, 300};
  }
  // The loop frees the head until the list is empty, which relies on each call unlinking its
  // entry. It runs before the members are destroyed, while the scopes are still installed.
  ~CustomTransformsTest() override {
    while (CustomTransform* e = CustomTransformsOf(sketch_.sketch())) FreeCustomTransform(e, true);
    DeselectAll();
    DiscardUndoLog();
  }

  // The image of the point under the translation by the vector from (0, 0) to (30, 40).
  GObj* Translated(GObj* object) { return Image(Method::kTranslateByVector, {object, from_, to_}, 0); }
  // A transformation image as the factory makes it (its class that of the pre-image).
  static GObj* Image(ConstraintIndex method, std::initializer_list<GObj*> parents, ListOffset data) {
    // The parents are stored by handle in the order given, and the pre-image has to come first,
    // followed by what the method needs, such as the two ends of the vector.
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    uint16_t status = 0;
    GObj* image = NewGObj(kShown, method, list, nullptr, data, 1, 0, &status);
    // Computed at once, so that the image has its geometry before a test selects it.
    RecomputeGObj(image, nullptr, 0);
    return image;
  }
  // Define with the two points selected (pre-image first), the search of the menu item run first.
  ResultCode Define(GObj* preImage, GObj* image) {
    // The order matters: the search looks at the current selection, so the points are selected
    // before the slot is refreshed, and the command comes last. The loop makes twenty calls and
    // ignores what they return.
    Select({preImage, image});
    RefreshSlotNow(slot_);
    for (int turns = 0; turns < 20; ++turns) LocusSearchDone();
    return DefineCustomTransformCommand(0);
  }
  std::vector<std::u16string> Titles() const {
    std::vector<std::u16string> titles;
    for (const auto& d : host_.dialogs) titles.push_back(d.title);
    for (const auto& q : host_.questions) titles.push_back(q.title);
    return titles;
  }

  // Initialisation follows this order, so the command, locus and transform scopes are in place
  // before the points are made and the slot is bound.
  MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
  LocusCommandsScope loci_;
  CustomTransformsScope transforms_;
  NamingHost host_;
  GObj* from_ = Point(0, 0);
  GObj* to_ = Point(30, 40);
  int slot_ = BindCommandSlot(0, 0, kFirstMenuItemId, kDefineCustomTransformKind);
};

// The transform keeps the steps that lead from p to its image and repeats them on another object.
// Here that is one translation by (30, 40), which takes p from (100, 100) to (130, 140).
TEST_F(CustomTransformsTest, APointAndItsTranslatedImageDefineATransformThatCopiesTheChain) {
  GObj* p = Point(100, 100);
  GObj* image = Translated(p);
  host_.replies = {u"T"};
  ASSERT_EQ(Define(p, image), kResultOk);
  ASSERT_EQ(CustomTransformCount(sketch_.sketch()), 1);
  EXPECT_EQ(CustomTransformName(sketch_.sketch(), 0), u"T");
  EXPECT_EQ(host_.proposed, std::vector<std::u16string>{u"Transform 1"}) << "labels are not shown";

  GObj* segment = Construct(Method::kSegment, {Point(200, 0), Point(200, 100)});
  // This list already holds the image of p, so the copy is recognised by the count growing by one
  // and by its place at the end.
  const std::vector<GObj*> before = Made(Method::kTranslateByVector);
  Select({segment});
  ApplyCustomTransformByIndex(0);
  const std::vector<GObj*> after = Made(Method::kTranslateByVector);
  ASSERT_EQ(after.size(), before.size() + 1);
  GObj* copy = after.back();
  EXPECT_EQ(Parents(copy), (std::vector<GObj*>{segment, from_, to_})) << "the same translation step";
  // The image takes the class of its own pre-image: a straight object here, although the transform
  // was defined with points.
  EXPECT_EQ(copy->classIndex, ObjClass::kStraight);
  // The objects built by the test itself add no undo steps.
  EXPECT_EQ(UndoDepth(), 2) << "the definition and the copy, a step each";
}

TEST_F(CustomTransformsTest, TheSamePointsAgainAskBeforeADuplicate) {
  GObj* p = Point(100, 100);
  GObj* image = Translated(p);
  host_.replies = {u"T"};
  ASSERT_EQ(Define(p, image), kResultOk);
  host_.answer = false;
  // A name is at hand, so the cancelled result comes from the answer No and not from a lack of
  // replies.
  host_.replies = {u"U"};
  EXPECT_EQ(Define(p, image), kResultCancelled);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].title, u"Custom Transform");
  EXPECT_EQ(host_.questions[0].text,
            u"Those two points already define the \u201cT\u201d transformation.\n\nDo you want to define a duplicate "
            u"transformation with a new name?");
  EXPECT_EQ(CustomTransformCount(sketch_.sketch()), 1);

  // Yes goes on; a used or blank name is asked for again.
  host_.answer = true;
  // Three replies serve one definition: T is taken and raises the alert, the blank name is asked
  // for again without one, and U is accepted.
  host_.replies = {u"T", u"  ", u"U"};
  ASSERT_EQ(Define(p, image), kResultOk);
  EXPECT_EQ(CustomTransformName(sketch_.sketch(), 1), u"U");
  EXPECT_EQ(host_.dialogs.size(), 1u) << "one alert for the used name";
  EXPECT_EQ(host_.dialogs[0].text,
            u"That name is already used by another custom transform. Please choose a unique name.");
}

// With ratio 0 each coordinate of the image is 50 + 0 * (100 - 50) = 50, and it stays 50 wherever
// p goes. Finding this out means moving p, hence the check of its position at the end.
TEST_F(CustomTransformsTest, AnImageThatStaysAtOnePointAsksOnDefine) {
  GObj* p = Point(100, 100);
  GObj* centre = Point(50, 50);
  // A dilation by the ratio 0: every pre-image goes to the centre.
  GObj* image = Image(Method::kDilateByStoredRatio, {p, centre}, DoubleList({0.0}));
  host_.answer = false;
  host_.replies = {u"T"};
  EXPECT_EQ(Define(p, image), kResultCancelled);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].text.rfind(u"That transformation appears to collapse all pre-images", 0), 0u);
  EXPECT_EQ(CustomTransformCount(sketch_.sketch()), 0);
  EXPECT_EQ(PointGeometryOf(p).position.x, 100) << "the pre-image is put back";
}

TEST_F(CustomTransformsTest, ApplyingAfterThePointsLeftShowsTheAlertAndADestroyedPointRemovesIt) {
  GObj* p = Point(100, 100);
  GObj* image = Translated(p);
  host_.replies = {u"T"};
  ASSERT_EQ(Define(p, image), kResultOk);
  Select({p});
  // Deleting can be undone, so the transform stays in the list while its points are away; applying
  // it then gives an alert. After the undo it is still there, and only destroying a point removes
  // it.
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kDelete)(0), kResultOk);
  GObj* q = Point(10, 10);
  Select({q});
  ApplyCustomTransformByIndex(0);
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].text.rfind(u"Your sketch has been edited so that the points defining this "
                                        u"transformation no longer exist",
                                        0),
            0u);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  ASSERT_EQ(CustomTransformCount(sketch_.sketch()), 1);
  DeselectAll();  // Undo selected what it brought back; a destroyed object may not stay selected
  DestroyGObj(image, 1, 1);
  EXPECT_EQ(CustomTransformCount(sketch_.sketch()), 0) << "destroying a defining point removes the transformation";
}

TEST_F(CustomTransformsTest, RecordsOfBadLengthsAreDamagedOrIgnored) {
  GObj* p = Point(100, 100);
  GObj* image = Translated(p);
  // Place 0 is empty, so the numbers 1 and 2 written into the payload name p and its image.
  std::vector<GObj*> objects = {nullptr, p, image};
  struct Case {
    const char* name;
    uint32_t length;
    // The byte count of the name, stored at offset 12 with the name itself from offset 16. In 32
    // bits 16 + 0xFFFFFFF0 wraps to 0, so a plain sum would seem to fit into 20 bytes.
    uint32_t nameBytes;
    ResultCode expected;
  };
  const Case cases[] = {
      {"19 bytes", 19, 0, 3},
      {"20 bytes naming 5", 20, 5, kResultOk},
      {"a length that wraps", 20, 0xFFFFFFF0u, kResultOk},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> payload(c.length, 0);
    payload[0] = 1;
    payload[4] = 2;
    std::memcpy(payload.data() + 12, &c.nameBytes, 4);
    // An ignored record also returns kResultOk, so the count below is what shows that nothing was
    // added.
    EXPECT_EQ(ReadCustomTransformRecord(c.length, payload.data(), objects), c.expected) << c.name;
    EXPECT_EQ(CustomTransformCount(sketch_.sketch()), 0) << c.name;
  }
  // A sound record is kept under its name.
  std::vector<uint8_t> payload(19 + 1, 0);
  payload[0] = 1;
  payload[4] = 2;
  // Sets the low byte of the count: one byte of name, the T at offset 16. The record is still 20
  // bytes long, since 19 are refused as damaged.
  payload[12] = 1;
  payload[16] = 'T';
  EXPECT_EQ(ReadCustomTransformRecord(20, payload.data(), objects), kResultOk);
  EXPECT_EQ(CustomTransformName(sketch_.sketch(), 0), u"T");
}

TEST_F(CustomTransformsTest, EditRenamesReordersAndDropsEntries) {
  GObj* p = Point(100, 100);
  GObj* image = Translated(p);
  GObj* q = Point(200, 100);
  GObj* other = Translated(q);
  host_.replies = {u"T"};
  ASSERT_EQ(Define(p, image), kResultOk);
  host_.replies = {u"U"};
  ASSERT_EQ(Define(q, other), kResultOk);
  bool highlighted = false;
  host_.edit = [&](CustomTransformEdit* edit) {
    edit->highlight(edit, edit->entries[1]);
    // The flags have to be read inside the script, because the highlight is gone once the dialog
    // has closed.
    highlighted = (q->hotFlags & kHotFlagHot) && (other->hotFlags & kHotFlagHot);
    // Names go with entries by position. After the swap place 0 holds the former U, which becomes
    // Moved, and place 1 holds T, whose blank new name is refused.
    std::swap(edit->entries[0], edit->entries[1]);
    edit->names[0] = u"Moved";
    edit->names[1] = u"   ";  // refused: the old name stays
    EXPECT_FALSE(edit->validate(edit->names[1]));
    return true;
  };
  ASSERT_EQ(EditCustomTransformsCommand(0), kResultOk);
  EXPECT_TRUE(highlighted);
  EXPECT_FALSE(q->hotFlags & kHotFlagHot) << "the highlight goes with the dialog";
  ASSERT_EQ(CustomTransformCount(sketch_.sketch()), 2);
  EXPECT_EQ(CustomTransformName(sketch_.sketch(), 0), u"Moved");
  EXPECT_EQ(CustomTransformName(sketch_.sketch(), 1), u"T");
  // The new order reaches the sketch's own list: its head is now the entry defined by q.
  EXPECT_EQ(CustomTransformsOf(sketch_.sketch())->preImage, q);

  host_.edit = [](CustomTransformEdit* edit) {
    // Entries at or beyond the count are dropped, so T goes and Moved, at place 0, stays.
    edit->count = 1;
    return true;
  };
  ASSERT_EQ(EditCustomTransformsCommand(0), kResultOk);
  ASSERT_EQ(CustomTransformCount(sketch_.sketch()), 1);
  EXPECT_EQ(CustomTransformName(sketch_.sketch(), 0), u"Moved");
}

}  // namespace custom_transforms_test
}  // namespace vmrtest
