// The program's idle passes and a question asked in the middle of a command: while the message box asks, the
// passes wait, so that the command goes on in its own sketch after the answer (Plot New Function asks whether
// to switch to radians and then looks for the sketch's coordinate system).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "foundation/host_services.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace idle_pass_view_test {

class IdlePassViewTest : public ProgramTest {};

TEST_F(IdlePassViewTest, AQuestionAskedByACommandLeavesItsSketchCurrentThroughTheAnswer) {
  ASSERT_TRUE(WaitUntil([&] { return page() != nullptr; }));
  Sketch* sketch = page();
  CurrentSketchScope scope(sketch);
  const int passes = shell()->idlePasses();
  bool asked = false, currentWhileAsking = false;
  int passesWhileAsking = -1;
  WhenModalShows("QMessageBox", [&](QWidget* widget) {
    asked = true;
    // The loop under the box runs on: a pass due now would run within this wait.
    WaitUntil([&] { return shell()->idlePasses() != passes; }, 300);
    passesWhileAsking = shell()->idlePasses() - passes;
    currentWhileAsking = CurrentSketch() == sketch;
    QAbstractButton* yes = static_cast<QMessageBox*>(widget)->button(QMessageBox::Yes);
    if (yes) {
      QTest::mouseClick(yes, Qt::LeftButton);
    } else {
      widget->close();
    }
  });
  const bool answer = Host().AskMessageBox(12, 0, u"Question", u"Go on?");
  EXPECT_TRUE(asked);
  EXPECT_TRUE(answer) << "Yes";
  EXPECT_EQ(passesWhileAsking, 0) << "no idle pass while the box asks";
  EXPECT_TRUE(currentWhileAsking);
  EXPECT_EQ(CurrentSketch(), sketch) << "the command goes on in its sketch";
  // Once the box is gone the passes go on.
  EXPECT_TRUE(WaitUntil([&] { return shell()->idlePasses() != passes; }));
}

}  // namespace idle_pass_view_test
}  // namespace vmrtest
