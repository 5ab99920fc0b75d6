// Display › Label… with three points selected in the running program: the Label Multiple Objects dialog
// opens, the first label typed is "P1", its example follows the typing, and OK labels the points P1, P2 and
// P3 in the order they were selected.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/commands/label_multiple_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/mfs_button.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/label_sequences.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace label_multiple_view_test {

namespace L = LabelMultipleControl;
// Clicked in this order to make the points; the test later indexes the made points the same way.
constexpr QPoint kPoints[] = {{420, 200}, {160, 320}, {300, 420}};
constexpr QPoint kEmpty{40, 40};

class LabelMultipleViewTest : public ProgramTest {
 protected:
  // Puts back the dialog place and label pattern that the test may change, since both outlive a
  // single test.
  ~LabelMultipleViewTest() override {
    LabelMultiplePlace() = place_;
    // The extra character is the terminating null; without it the tail of a longer pattern would
    // stay behind the restored one.
    std::copy_n(pattern_.c_str(), pattern_.size() + 1, CurrentLabelPattern());
  }
  // A null text reads as an empty string, and a negative length counts as zero.
  static std::u16string LabelOfObject(const GObj* object) {
    int length = 0;
    const char16_t* text = LabelText(LabelOf(object), &length);
    return text ? std::u16string(text, size_t(std::max(length, 0))) : std::u16string();
  }
  // Writes the tree twice: the pass with a null buffer only returns the length, which sizes the
  // string that the second pass fills.
  static std::string PlainText(const MfsNode* tree) {
    if (!tree) return "";
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
    std::string text(size_t(WriteMfs(tree, nullptr, &options)), '\0');
    WriteMfs(tree, text.data(), &options);
    return text;
  }

  RememberedPlace place_ = LabelMultiplePlace();
  std::u16string pattern_{CurrentLabelPattern()};
};

TEST_F(LabelMultipleViewTest, ThreePointsLabelledFromP1ReadP1P2P3) {
  ClickPaletteButton(kPointButton);
  for (QPoint at : kPoints) ClickSketch(at);
  std::vector<GObj*> points;
  ASSERT_TRUE(WaitUntil([&] { return (points = Made(Method::kFree)).size() == 3; }));
  // Selected in an order other than the one they were made in.
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ClickSketch(kPoints[2]);
  ClickSketch(kPoints[0], Qt::ShiftModifier);
  ClickSketch(kPoints[1], Qt::ShiftModifier);

  bool shown = false;
  std::string example;
  // Set up before the menu command below, because the modal dialog has to be answered while it is
  // open.
  WhenModalShows("QDialog", [&](QWidget* modal) {
    shown = dynamic_cast<CLabelMultiple*>(modal) != nullptr;
    auto* edit = qobject_cast<QLineEdit*>(FindControl(modal, L::kFirstLabel));
    if (shown && edit) {
      QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
      // Selects the text already in the field, so that P1 replaces it instead of joining it.
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, "P1");
      if (auto* button = dynamic_cast<CMfsButton*>(FindControl(modal, L::kExample)))
        example = PlainText(button->mfsText());
    }
    // An unexpected dialog is cancelled, so the test goes on to fail at the check of shown.
    QWidget* ok = FindControl(modal, shown ? kIdOk : kIdCancel);
    QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
  });
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Label"));
  EXPECT_TRUE(shown) << "three objects selected open the Label Multiple Objects dialog";
  EXPECT_EQ(example, "Example: P1, P2, P3, P4, P5\u2026");
  // The clicks went to kPoints 2, 0, 1, so points[2] gets P1, points[0] P2 and points[1] P3;
  // labels given in making order would put P1 on points[0].
  EXPECT_TRUE(WaitUntil([&] {
    return LabelOfObject(points[2]) == u"P1" && LabelOfObject(points[0]) == u"P2" && LabelOfObject(points[1]) == u"P3";
  })) << "labelled in the order of selection";
}

}  // namespace label_multiple_view_test
}  // namespace vmrtest
