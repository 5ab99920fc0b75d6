// What the Color menu and the Transform menu offer for a point alone, in the running program: the colour
// swatches recolour it, but Color › Parametric… wants a value as well and stays grey, also after the selection
// changes back and forth; with a length and the point it opens the "Parametric Color" dialog. Define Custom
// Transform… stays grey for a plain free point; the point's parametric-colour copy, selected alone, offers
// "Define Custom Color Transform…", which asks for the name and defines the transformation.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/commands/colour_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "interact/commands/custom_transforms.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace colour_transform_offer_view_test {

// Window pixels: the segment's ends, the point to colour, and a place of nothing.
constexpr QPoint kP{150, 300}, kQ{450, 300}, kF{300, 420}, kEmpty{40, 40};

class ColourTransformOfferTest : public ProgramTest {
 protected:
  ~ColourTransformOfferTest() override {
    OneValueColourPlace() = onePlace_;
    ThreeValueColourPlace() = threePlace_;
  }
  // The segment PQ with its length measured, and the free point F; the length.
  GObj* Build() {
    ClickPaletteButton(kStraightObjectsButton);
    ClickSketch(kP);
    ClickSketch(kQ);
    ClickPaletteButton(kPointButton);
    ClickSketch(kF);
    SelectOnly({(kP + kQ) / 2});
    EXPECT_TRUE(ChooseOnceEnabled("Measure", "Length"));
    GObj* length = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (length = One(Method::kMeasureLength)) != nullptr; }));
    return length;
  }
  GObj* One(ConstraintIndex method) const {
    const std::vector<GObj*> made = Made(method);
    return made.size() == 1 ? made.front() : nullptr;
  }
  QPoint CentreOf(const GObj* object) const {
    const Rect16 box = object->bounds;
    return view()->SketchPointToClient({int16_t((box.left + box.right) / 2), int16_t((box.top + box.bottom) / 2)});
  }
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    for (QPoint p : at) ClickSketch(p, p == *at.begin() ? Qt::NoModifier : Qt::ShiftModifier);
  }
  std::vector<GObj*> Selected() const {
    std::vector<GObj*> selected;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
    return selected;
  }
  // Whether Display › Color shows Parametric… and its first swatch enabled, read from the open menu once the
  // menu has followed the selection (the idle steps run while it is open).
  std::pair<bool, bool> ColourMenuOffers(bool parametricWanted) {
    QMenu* display = OpenMenu("Display");
    QMenu* colour = display ? OpenSubmenu(display, "Color") : nullptr;
    QAction* parametric = colour ? ItemOf(colour, "Parametric") : nullptr;
    if (!parametric || colour->actions().isEmpty()) {
      CloseMenus();
      return {false, false};
    }
    QAction* swatch = colour->actions().first();
    WaitUntil([&] { return parametric->isEnabled() == parametricWanted; }, 1000);
    const std::pair<bool, bool> offers{parametric->isEnabled(), swatch->isEnabled()};
    CloseMenus();
    WaitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    return offers;
  }
  // The Transform menu's Define Custom … item: its text and whether it is enabled, as for the colour menu.
  std::pair<std::string, bool> DefineItem(bool enabledWanted) {
    QMenu* menu = OpenMenu("Transform");
    QAction* define = menu ? ItemOf(menu, "Define Custom") : nullptr;
    if (!define) {
      CloseMenus();
      return {};
    }
    WaitUntil([&] { return define->isEnabled() == enabledWanted; }, 1000);
    const std::pair<std::string, bool> item{define->text().remove(u'&').toStdString(), define->isEnabled()};
    CloseMenus();
    WaitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    return item;
  }

  RememberedPlace onePlace_ = OneValueColourPlace();
  RememberedPlace threePlace_ = ThreeValueColourPlace();
};

TEST_F(ColourTransformOfferTest, ParametricWantsAValueWhileTheSwatchesTakeAPointAlone) {
  GObj* length = Build();
  ASSERT_NE(length, nullptr);
  // The point alone, then the segment, then the point again: each time the swatches are offered and
  // Parametric… is not.
  for (QPoint at : {kF, (kP + kQ) / 2, kF}) {
    SelectOnly({at});
    ASSERT_TRUE(WaitUntil([&] { return Selected().size() == 1; }));
    EXPECT_EQ(ColourMenuOffers(false), std::make_pair(false, true)) << "selected at " << at.x() << "," << at.y();
  }
  // With the length as well, Parametric… opens its dialog.
  SelectOnly({kF, CentreOf(length)});
  EXPECT_EQ(ColourMenuOffers(true), std::make_pair(true, true));
  QString opened;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    opened = dialog->windowTitle();
    QTest::mouseClick(FindControl(dialog, kIdCancel), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseMenuItem({"Display", "Color", "Parametric"}));
  EXPECT_TRUE(WaitUntil([&] { return !opened.isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(opened, "Parametric Color");
}

TEST_F(ColourTransformOfferTest, APointAloneDefinesAColourTransformOnlyAsItsParametricColour) {
  GObj* length = Build();
  ASSERT_NE(length, nullptr);
  SelectOnly({kF});
  EXPECT_EQ(DefineItem(false), std::make_pair(std::string("Define Custom Transform…"), false));

  // F coloured by the length: OK with the dialog's domain.
  SelectOnly({kF, CentreOf(length)});
  WhenModalShows("QDialog", [](QWidget* dialog) { QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton); });
  ASSERT_TRUE(ChooseMenuItem({"Display", "Color", "Parametric"}));
  GObj* coloured = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (coloured = One(Method::kParametricColour)) != nullptr; }));

  // The coloured copy, the top one at F, selected alone.
  SelectOnly({kF});
  ASSERT_TRUE(WaitUntil([&] { return Selected() == std::vector<GObj*>{coloured}; }));
  EXPECT_EQ(DefineItem(true), std::make_pair(std::string("Define Custom Color Transform…"), true));
  QString asked;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    asked = dialog->windowTitle();
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kTransformName));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Shade");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Define Custom Color Transform"));
  ASSERT_TRUE(WaitUntil([&] { return CustomTransformCount(page()) == 1; }));
  EXPECT_EQ(asked, "Define Custom Transform");
  EXPECT_EQ(CustomTransformName(page(), 0), u"Shade");
}

}  // namespace colour_transform_offer_view_test
}  // namespace vmrtest
