// The popup of a live reference's displays in the running program: a measurement made with the tools and the
// Measure menu offers its displays as formatted items, the one in use checked and under the point.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/objects/live_references.h"

namespace vmrtest {
namespace reference_popup_view_test {

class ReferencePopupViewTest : public ProgramTest {
 protected:
  GObj* Distance() const {
    for (GObj* o : Objects())
      if (o->constraintIndex == Method::kMeasureDistance) return o;
    return nullptr;
  }
};

TEST_F(ReferencePopupViewTest, TheCheckedDisplayOpensUnderThePointAndTheChosenOneComesBack) {
  constexpr QPoint kA{100, 100}, kB{260, 110}, kEmpty{420, 420}, kAt{300, 260};
  ClickPaletteButton(kPointButton);
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ClickSketch(kA);
  ClickSketch(kB, Qt::ShiftModifier);
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  ASSERT_TRUE(WaitUntil([this] { return Distance() != nullptr; }));

  const Point16 point = view()->ClientToSketchPoint(kAt);
  const QPoint global = viewport()->mapToGlobal(view()->SketchPointToClient(point));
  int items = 0;
  bool checkedUnderPoint = false;
  WhenPopupShows([&](QMenu* menu) {
    items = int(menu->actions().size());
    for (QAction* action : menu->actions()) {
      if (!action->isChecked()) continue;
      checkedUnderPoint = menu->actionGeometry(action).contains(menu->mapFromGlobal(global));
    }
    ClickItem(menu, menu->actions().value(2));
  });
  CurrentSketchScope scope(page());
  int32_t option = 99;
  ASSERT_EQ(
      ChooseReferenceDisplay(&option, Distance(), uint32_t(uint16_t(point.x)) | (uint32_t(uint16_t(point.y)) << 16)),
      1);
  EXPECT_EQ(items, 4);
  EXPECT_TRUE(checkedUnderPoint);
  EXPECT_EQ(option, 13) << "the third item: the value as an addend";
}

}  // namespace reference_popup_view_test
}  // namespace vmrtest
