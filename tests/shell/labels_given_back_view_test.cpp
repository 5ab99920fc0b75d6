// Dialogs that name the objects they show leave the sketch as it was once they are cancelled: Edit › Action
// Buttons › Movement…, Edit › Properties…, Transform › Translate… and the context menu's Label Segment…, each
// answered with Cancel, find the sketch's bytes as they were, labels and next labels alike, and the step made
// before still the one to take back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace labels_given_back_view_test {

constexpr QPoint kA{160, 160}, kB{360, 160}, kF{260, 340};
constexpr QPoint kEmpty{600, 440};

// Answers every window the command opens with a click on its Cancel button, as soon as it shows; counts them.
class CancelEveryWindow {
 public:
  CancelEveryWindow() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  int cancelled = 0;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) modal = SemiModalMode::WatchingWindow();
    if (!modal || !modal->isVisible() || answered_.contains(modal)) return;
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || button->text().remove(u'&') != u"Cancel") continue;
      answered_.insert(modal);
      ++cancelled;
      QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
      return;
    }
  }
  QTimer timer_;
  QSet<QWidget*> answered_;
};

class LabelsGivenBackViewTest : public ProgramTest {
 protected:
  int SelectedCount() const {
    int count = 0;
    for (GObj* o = page()->selectionHead; o; o = o->nextSelected) ++count;
    return count;
  }
};

TEST_F(LabelsGivenBackViewTest, CancelledDialogsLeaveTheLabelsAndTheNextLabelsAsTheyWere) {
  // A segment AB and a point F.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kPointButton);
  ClickSketch(kF);
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 4; }));
  const QPoint ab = (kA + kB) / 2;
  // AB's length measured, which names A and B.
  SelectInOrder(kEmpty, {ab});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 5; }));

  struct Case {
    const char* what;
    std::vector<QPoint> selection;
    std::function<bool()> choose;
  };
  const Case cases[] = {
      {"Edit › Action Buttons › Movement…", {kA, kF}, [&] { return ChooseButtonItem("Movement"); }},
      {"Edit › Properties… of a segment", {ab}, [&] { return ChooseOnceEnabled("Edit", "Properties"); }},
      {"Transform › Translate… of a point", {kF}, [&] { return ChooseOnceEnabled("Transform", "Translate"); }},
      {"context menu over a segment › Label Segment…", {}, [&] { return ChooseContextMenuItem(ab, "Label Segment"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectNothing(kEmpty);
    const QByteArray before = PageBytesSelecting({});
    ASSERT_FALSE(before.isEmpty());
    UndoEntry* const stepBefore = page()->undoPosition;
    ASSERT_NE(stepBefore, nullptr);
    SelectInOrder(kEmpty, c.selection);
    ASSERT_TRUE(WaitUntil([&] { return SelectedCount() == int(c.selection.size()); }));
    CancelEveryWindow cancel;
    ASSERT_TRUE(c.choose());
    ASSERT_TRUE(WaitUntil([&] { return cancel.cancelled == 1; })) << "no window to cancel";
    ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition == stepBefore; }))
        << "the step before is no longer the one to take back";
    // The objects stand as they stood: no label handed out, the next labels as they were.
    SelectNothing(kEmpty);
    EXPECT_TRUE(WaitUntil([&] { return PageBytesSelecting({}) == before; }))
        << FirstDifference(PageBytesSelecting({}), before);
  }
}

}  // namespace labels_given_back_view_test
}  // namespace vmrtest
