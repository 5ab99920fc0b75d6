// The question Define Custom Transform asks for the new transformation's name reads as its dialog does.
#include <gtest/gtest.h>

#include <QLabel>

#include <string>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "foundation/host_services.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace custom_transform_name_view_test {

// The handler is set up before the host asks, because the question is modal: it reads the dialog's
// texts into locals and cancels, and the checks run once the call has returned.
class CustomTransformNameTest : public ProgramTest {};

TEST_F(CustomTransformNameTest, TheNameFieldIsLabelledCustomTransformName) {
  QString label;
  QString caption;
  bool shown = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    // A missing or non-label control leaves the text empty, so the comparison below fails instead
    // of a null pointer being read.
    if (auto* text = qobject_cast<QLabel*>(FindControl(dialog, CustomToolControl::kNameLabel))) label = text->text();
    caption = dialog->windowTitle();
    shown = true;
    // Rejecting ends the modal question, so the host call below can return, with false.
    static_cast<QDialog*>(dialog)->reject();
  });
  std::u16string name = u"Fold";
  EXPECT_FALSE(Host().AskCustomTransformName(&name));
  ASSERT_TRUE(shown);
  EXPECT_EQ(label, "Custom Transform Name:");
  EXPECT_EQ(caption, "Define Custom Transform");
  EXPECT_EQ(name, u"Fold") << "Cancel leaves the name";
}

}  // namespace custom_transform_name_view_test
}  // namespace vmrtest
