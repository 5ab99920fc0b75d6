// The question Define Custom Transform asks for the new transformation's name reads as its dialog does.
#include <gtest/gtest.h>

#include <QInputDialog>

#include <string>

#include "foundation/host_services.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace {

class CustomTransformNameTest : public ProgramTest {};

TEST_F(CustomTransformNameTest, TheNameFieldIsLabelledCustomTransformName) {
  QString label;
  bool shown = false;
  WhenModalShows("QInputDialog", [&](QWidget* dialog) {
    auto* box = static_cast<QInputDialog*>(dialog);
    label = box->labelText();
    shown = true;
    box->reject();
  });
  std::u16string name = u"Fold";
  EXPECT_FALSE(Host().AskCustomTransformName(&name));
  ASSERT_TRUE(shown);
  EXPECT_EQ(label, "Custom Transform Name:");
}

}  // namespace
}  // namespace vmrtest
