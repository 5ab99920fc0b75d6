// An untagged older document with a coordinate system on a unit circle, its axes and a point plotted at (2, 3),
// opened as a user opens one through File > Open: the copy's view draws both axes, the square grid and the
// point where the coordinates put it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "dialogs/error_dialog.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/storage/older_file_builder.h"

namespace vmrtest {
namespace {

class OlderGraphViewTest : public ProgramTest {};

TEST_F(OlderGraphViewTest, ACoordinateSystemShowsItsAxesGridAndPlottedPoint) {
  const Bytes bytes = CoordinateSystemFile(false).File(8);
  const std::string path = home_.PathOf("graph.vmr");
  {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
  }
  WhenModalShows("QFileDialog", [path](QWidget* dialog) {
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
      name->setText(QString::fromStdString(path));
      QTest::keyClick(name, Qt::Key_Return);
    }
  });
  bool told = false;
  WhenMessageDialogShows([&told](QWidget* widget) {
    told = true;
    const QList<QAbstractButton*> buttons = static_cast<ErrorDialog*>(widget)->buttonBox()->buttons();
    QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Open"));
  CChildFrame* copy = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (CChildFrame* child : frame()->children())
      if (child->appDocument() && child->appDocument()->openedAsCopy()) copy = child;
    return copy && told;
  }));
  ASSERT_TRUE(WaitUntil([&] { return frame()->activeChild() == copy; }));

  int systems = 0, axes = 0;
  GObj* plotted = nullptr;
  for (GObj* object : Objects()) {
    if (object->classIndex == ObjClass::kCoordinateSystem) ++systems;
    if (object->classIndex == ObjClass::kAxis) ++axes;
    if (object->constraintIndex == Method::kPlottedPoint) plotted = object;
  }
  EXPECT_EQ(systems, 1);
  EXPECT_EQ(axes, 2);
  ASSERT_NE(plotted, nullptr);
  // O stands at (200, 200) with a unit of 50 pixels: the axes run through it, grid lines every 50 pixels,
  // and the point two units right and three up.
  auto inkedAt = [&](int x, int y) {
    return WaitUntil([&] { return Inked(Shown(), view()->SketchPointToClient({int16_t(x), int16_t(y)})); });
  };
  EXPECT_TRUE(inkedAt(125, 200)) << "the first axis";
  EXPECT_TRUE(inkedAt(200, 125)) << "the second axis";
  EXPECT_TRUE(inkedAt(350, 175)) << "a vertical grid line";
  EXPECT_TRUE(inkedAt(325, 100)) << "a horizontal grid line";
  EXPECT_TRUE(inkedAt(300, 50)) << "the plotted point";
  EXPECT_FALSE(Inked(Shown(), view()->SketchPointToClient({int16_t(325), int16_t(125)}))) << "between grid lines";
}

}  // namespace
}  // namespace vmrtest
