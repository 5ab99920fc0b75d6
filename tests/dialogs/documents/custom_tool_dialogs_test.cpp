// The custom-tool and custom-transform dialogs: the transform name that must hold more than spaces and is
// cut to 255 characters, the New Tool box that shows the script view, the missing-objects message that grows
// its dialog, and the transform list edited into the command's record on OK only.
#include "dialogs/documents/custom_tool_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "dialogs/controls/mfs_button.h"
#include "interact/commands/custom_transforms.h"
#include "interact/custom_tools/script_view.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace custom_tool_dialogs_test {

// Three spaces leave OK off, while " a " turns it on: spaces around a name do no harm as long as
// something else is there.
TEST(CustomTransformNameTest, OkNeedsACharacterOtherThanASpace) {
  const struct {
    const char* typed;
    bool ok;
  } cases[] = {{"", false}, {"   ", false}, {" a ", true}, {"Shift", true}};
  for (const auto& c : cases) {
    // The braces matter: with QString() in their place the line would declare a function, not a
    // dialog.
    CCustToolDialog dialog(QString{});
    dialog.nameEdit()->setText(c.typed);
    EXPECT_EQ(dialog.okButton()->isEnabled(), c.ok) << '"' << c.typed << '"';
  }
}

TEST(CustomTransformNameTest, ALongNameComesBackCutTo255Characters) {
  CCustToolDialog dialog(QString(300, 'n'));
  EXPECT_EQ(dialog.name(), QString(255, 'n'));
}

// A script view that is only a flag.
struct FakeScriptView {
  // Static, because the lambdas below capture nothing. The value outlasts the object, so a test
  // sets it before use.
  static inline int visible = 0;
  ScriptViewOpsInstaller installer{[] {
    // Starts from the operations now in place and replaces two, so the others keep working as they
    // did.
    ScriptViewOps ops = ScriptView();
    ops.IsScriptViewVisible = [] { return visible; };
    ops.ShowScriptView = [](int show) { visible = show; };
    return ops;
  }()};
};

TEST(NewToolDialogTest, TheBoxFollowsAndSwitchesTheScriptView) {
  FakeScriptView view;
  FakeScriptView::visible = 0;
  CNameDialog dialog("Edge");
  EXPECT_EQ(dialog.nameEdit()->text(), "Edge");
  EXPECT_FALSE(dialog.scriptViewBox()->isChecked());
  dialog.resize(300, 120);
  // A real click at the left end, on the box itself, takes the same path as the user's; setChecked
  // would not prove that.
  QTest::mouseClick(dialog.scriptViewBox(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(6, dialog.scriptViewBox()->height() / 2));
  EXPECT_EQ(FakeScriptView::visible, 1) << "checking the box shows the view";
  QTest::mouseClick(dialog.scriptViewBox(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(6, dialog.scriptViewBox()->height() / 2));
  EXPECT_EQ(FakeScriptView::visible, 0);

  // The flag is raised before the second dialog is built, which shows that the box takes its first
  // state from the view.
  FakeScriptView::visible = 1;
  CNameDialog shown("Edge");
  EXPECT_TRUE(shown.scriptViewBox()->isChecked());
}

// Parses markup into a tree that the caller frees with FreeMfsNode. A failed parse is recorded
// with EXPECT, since ASSERT cannot be used in a function that returns a value; the caller
// therefore checks for null.
MfsNode* Text(const std::u16string& markup) {
  MfsParseOptions options = kMfsParseWide;
  MfsNode* tree = nullptr;
  EXPECT_EQ(ParseMfs(&options, &tree, markup.data(), int32_t(markup.size())), 0);
  return tree;
}

TEST(MissingGivensDialogTest, ALongMessageGrowsTheDialogDownwardWithContinueBelowIt) {
  MfsNode* shortText = Text(u"<T'Point A is missing.'>");
  std::u16string words;
  for (int i = 0; i < 90; ++i) words += u"missing ";
  MfsNode* longText = Text(u"<T'" + words + u"'>");
  ASSERT_TRUE(shortText && longText);

  CMissingGivens one(shortText, 0);
  CMissingGivens many(longText, 0);
  one.adjustSize();
  many.adjustSize();
  EXPECT_EQ(one.messageBox()->height(), CMissingGivens::kMessageHeight) << "one line keeps the first height";
  EXPECT_GE(many.messageBox()->height(), 3 * CMissingGivens::kMessageHeight);
  // The dialog grows by exactly what its message box grew, so nothing else in it was stretched or
  // squeezed.
  EXPECT_EQ(many.height() - one.height(), many.messageBox()->height() - one.messageBox()->height());
  EXPECT_EQ(many.width(), one.width());
  for (CMissingGivens* dialog : {&one, &many}) {
    QWidget* proceed = FindControl(dialog, kIdOk);
    ASSERT_NE(proceed, nullptr);
    EXPECT_EQ(static_cast<QPushButton*>(proceed)->text(), "Continue");
    // The button may sit inside another widget, so its top is mapped to the dialog's coordinates
    // before it is compared.
    EXPECT_GT(proceed->mapTo(dialog, QPoint(0, 0)).y(), dialog->messageBox()->geometry().bottom());
    EXPECT_EQ(FindControl(dialog, kIdHelp), nullptr) << "no help topic, no Help";
    EXPECT_NE(dialog->messageBox()->mfsText(), nullptr);
  }
  EXPECT_NE(one.messageBox()->mfsText(), shortText) << "the dialog shows a copy";
  // The test still owns the trees it parsed. They are freed while both dialogs are alive, which is
  // sound as long as the dialogs keep to their copies.
  FreeMfsNode(shortText);
  FreeMfsNode(longText);
}

class EditCustomTransformsTest : public ::testing::Test {
 protected:
  EditCustomTransformsTest() {
    // Stands in for the drawing of the points: the entry that the dialog asks to highlight is kept
    // in shown, where the tests read it.
    edit_.highlight = [](CustomTransformEdit* edit, CustomTransform* entry) { edit->shown = entry; };
  }
  // C dragged above A, B renamed "Turn", A removed.
  void Edit(CEditCustTransDialog& dialog) {
    VMRUserStringListBox* list = dialog.listBox();
    // Row 2 goes in front of row 0, so A, B, C becomes C, A, B and B is now at row 2.
    list->DropAt(2, 0);
    list->setCurrentRow(2);
    EXPECT_EQ(edit_.shown, &b_) << "the selected entry's points are shown";
    dialog.nameEdit()->selectAll();
    QTest::keyClicks(dialog.nameEdit(), "Turn");
    list->setCurrentRow(1);
    EXPECT_EQ(edit_.shown, &a_);
    // A leaves row 1 of C, A, Turn, and Turn moves up into that row.
    dialog.RemoveSelected();
    EXPECT_EQ(list->currentRow(), 1) << "the selection moves to the new last item";
  }

  CustomTransform a_{}, b_{}, c_{};
  std::vector<CustomTransform*> entries_{&a_, &b_, &c_};
  std::vector<std::u16string> names_{u"A", u"B", u"C"};
  // Declared after the vectors it is built from, since members are initialised in the order of
  // their declaration. An accepted dialog writes through it into those vectors.
  CustomTransformEdit edit_{entries_, names_, 3, nullptr, nullptr, nullptr};
};

TEST_F(EditCustomTransformsTest, OkHandsTheNewOrderNamesAndCountBack) {
  CEditCustTransDialog dialog(&edit_);
  Edit(dialog);
  dialog.accept();
  EXPECT_EQ(dialog.result(), kIdOk);
  // Three entries less the removed A; this count says how many leading items of entries_ and
  // names_ to read.
  ASSERT_EQ(edit_.count, 2);
  EXPECT_EQ(entries_[0], &c_);
  EXPECT_EQ(entries_[1], &b_);
  EXPECT_EQ(names_[0], u"C");
  EXPECT_EQ(names_[1], u"Turn");
}

// The same edits as in the OK test, so order, names and count must have been held in the dialog
// until it was accepted.
TEST_F(EditCustomTransformsTest, CancelLeavesTheEditUntouched) {
  CEditCustTransDialog dialog(&edit_);
  Edit(dialog);
  dialog.reject();
  EXPECT_EQ(edit_.count, 3);
  EXPECT_EQ(entries_, (std::vector<CustomTransform*>{&a_, &b_, &c_}));
  EXPECT_EQ(names_, (std::vector<std::u16string>{u"A", u"B", u"C"}));
}

}  // namespace custom_tool_dialogs_test
}  // namespace vmrtest
