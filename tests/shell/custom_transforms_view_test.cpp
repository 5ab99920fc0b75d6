// Transform > Edit Custom Transforms… in the running program: of two custom transformations the first removed
// and OK; the Transform menu lists only the second, also once the document is saved under a new name and
// opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include <utility>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "interact/commands/custom_transforms.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace custom_transforms_view_test {

// Window pixels: the mirror runs down x = 450; P and R lie 100 pixels left of it, their images 100 right.
constexpr QPoint kMirrorTop{450, 80}, kMirrorBottom{450, 420}, kP{350, 200}, kR{350, 320}, kEmpty{40, 40};

class CustomTransformsViewTest : public ProgramTest {
 protected:
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    for (QPoint p : at) ClickSketch(p, p == *at.begin() ? Qt::NoModifier : Qt::ShiftModifier);
  }
  // The point and its mirror image defined as a custom transformation of the name.
  void Define(QPoint point, const QString& name) {
    SelectOnly({point, QPoint(900 - point.x(), point.y())});
    WhenModalShows("QDialog", [name](QWidget* dialog) {
      auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kTransformName));
      ASSERT_NE(edit, nullptr);
      edit->selectAll();
      QTest::keyClicks(edit, name);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    const int before = CustomTransformCount(page());
    ASSERT_TRUE(ChooseOnceEnabled("Transform", "Define Custom Transform"));
    ASSERT_TRUE(WaitUntil([&] { return CustomTransformCount(page()) == before + 1; }));
  }
  // Whether the Transform menu has an item of each text.
  std::pair<bool, bool> Listed(const QString& first, const QString& second) {
    QMenu* menu = OpenMenu("Transform");
    const std::pair<bool, bool> listed{ItemOf(menu, first) != nullptr, ItemOf(menu, second) != nullptr};
    CloseMenus();
    WaitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    return listed;
  }
};

TEST_F(CustomTransformsViewTest, TheRemovedTransformLeavesTheMenuAlsoAfterSavingAndOpeningAgain) {
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kMirrorTop);
  ClickSketch(kMirrorBottom);
  ClickPaletteButton(kPointButton);
  ClickSketch(kP);
  ClickSketch(kR);
  SelectOnly({(kMirrorTop + kMirrorBottom) / 2});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Mirror"));
  SelectOnly({kP, kR});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Reflect"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kReflect).size() == 2; }));
  Define(kP, "Flip");
  Define(kR, "Turn");
  EXPECT_EQ(Listed("Flip", "Turn"), std::make_pair(true, true));

  // Edit Custom Transforms…: "Flip" selected and removed, then OK.
  QStringList shown;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Edit Custom Transforms");
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, CustomToolControl::kTransformList));
    QWidget* remove = FindControl(dialog, CustomToolControl::kRemove);
    ASSERT_TRUE(list && remove);
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    ASSERT_EQ(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return list->count() == 1; }));
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Edit Custom Transforms"));
  ASSERT_TRUE(WaitUntil([&] { return CustomTransformCount(page()) == 1 && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(shown, (QStringList{"Flip", "Turn"}));
  EXPECT_EQ(CustomTransformName(page(), 0), u"Turn");
  EXPECT_EQ(Listed("Flip", "Turn"), std::make_pair(false, true));

  // Saved under a new name, closed and opened again.
  const QString path = QString::fromStdString(home_.PathOf("transforms.vmr"));
  WhenModalShows("QFileDialog", [path](QWidget* dialog) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Save As"));
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(path) && !QApplication::activeModalWidget(); }));
  ASSERT_TRUE(ChooseMenuItem("File", "Close"));
  ASSERT_TRUE(WaitUntil([&] { return window() == nullptr; }));
  ASSERT_NE(OpenDocumentFile(path), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return page() && CustomTransformCount(page()) == 1; }));
  EXPECT_EQ(CustomTransformName(page(), 0), u"Turn");
  EXPECT_EQ(Listed("Flip", "Turn"), std::make_pair(false, true));
}

}  // namespace custom_transforms_view_test
}  // namespace vmrtest
