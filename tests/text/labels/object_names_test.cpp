// Object names with marks and genus names, name lists and the cached label trees of objects.
#include "text/labels/object_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/sketch.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/labels/genus_names.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace object_names_test {

class ObjectNamesTest : public ::testing::Test {
 protected:
  // The genus words are loaded for names such as "segment AB", and italics are turned off so that
  // the expected markup carries no italic runs. The fixture members already exist when SetUp runs,
  // so the sketch can be used here.
  void SetUp() override {
    LoadGenusNameForms();
    f_.sketch()->preferences.italicLabels = 0;
  }
  // Members are built in this order and destroyed in reverse, so the kinds and text services are
  // there for the sketch's whole life.
  vmrtest::FixtureKinds kinds_;
  TextServiceOpsInstaller text_{TextServicesRecord()};
  vmrtest::FixtureSketch f_;
};

// Form 0 and form -1 give the name without a genus word, and form 2 puts the word in front.
std::u16string Name(GObj* object, int form) {
  mfstest::Tree tree(BuildObjectNameMfs(object, nullptr, form, false));
  return tree ? mfstest::Write(tree.get()) : u"(null)";
}

TEST_F(ObjectNamesTest, SegmentsTakeABarAndTheGenusNameInTheAskedForm) {
  GObj* a = f_.AddFreePoint();
  GObj* b = f_.AddFreePoint();
  GObj* segment = f_.AddSegment(a, b);
  EXPECT_EQ(Name(segment, 0), u"<SO2<T'AB'>>");
  EXPECT_EQ(Name(segment, 2), u"<H<T'segment '><SO2<T'AB'>>>");
  EXPECT_EQ(Name(a, -1), u"<T'A'>");
}

TEST_F(ObjectNamesTest, ParentListsEndWithAndOrAnEllipsis) {
  GObj* p[7];
  for (GObj*& point : p) point = f_.AddFreePoint();
  GObj* three = f_.AddInterior(kLayerOrderUnassigned, {p[0], p[1], p[2]});
  mfstest::Tree list(BuildObjectList(three, kListParents));
  ASSERT_TRUE(list);
  EXPECT_EQ(mfstest::PlainText(list.get()), "A, B and C");

  GObj* seven = f_.AddInterior(kLayerOrderUnassigned, {p[0], p[1], p[2], p[3], p[4], p[5], p[6]});
  mfstest::Tree longList(BuildObjectList(seven, kListParents));
  ASSERT_TRUE(longList);
  std::string text = mfstest::PlainText(longList.get());
  // The last five bytes are a comma, a blank and the three UTF-8 bytes of the ellipsis.
  EXPECT_EQ(text.substr(text.size() - 5), ", \xE2\x80\xA6") << text;
  // Five commas between six names and one before the ellipsis: the seventh parent is the one left
  // out.
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 6) << text;
}

TEST_F(ObjectNamesTest, ObjectLabelTreesAreCachedAndDropped) {
  GObj* a = f_.AddFreePoint();
  SetLabelText(a, u"P[1]", 0);
  // The label keeps this tree, so it is not put in an owning holder; the copy below belongs to the
  // test and is.
  MfsNode* tree = GetObjectLabelTree(a);
  ASSERT_TRUE(tree);
  EXPECT_EQ(mfstest::Write(tree), u"<-<T'P'><T'1'>>");
  mfstest::Tree copy(CopyObjectLabelTree(a));
  EXPECT_NE(copy.get(), LabelOf(a)->tree);
  // Dropped before the preference changes, so that the next request builds the tree anew, now with
  // the italic run.
  DropObjectLabelTree(a);
  EXPECT_EQ(LabelOf(a)->tree, nullptr);
  EXPECT_LT(a->labelWidth, 0);
  f_.sketch()->preferences.italicLabels = 1;
  EXPECT_EQ(mfstest::Write(GetObjectLabelTree(a)), u"<-<SS2<T'P'>><T'1'>>");
}

}  // namespace object_names_test
