// The grid in the running program: Graph > Show Grid draws the grid and the axes of a coordinate system in
// their default greys; and a question the program asks shows the question icon.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace grid_and_question_test {

// Columns of the view that a line crosses from top to bottom (90 % of their pixels away from the background),
// and of those the ones as dark as an axis.
struct LineColumns {
  int any = 0, dark = 0;
};
LineColumns CountLineColumns(const QImage& image, QRgb background) {
  LineColumns columns;
  for (int x = 0; x < image.width(); ++x) {
    int drawn = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y) {
      const QRgb pixel = image.pixel(x, y);
      if ((pixel & 0xFFFFFF) != (background & 0xFFFFFF)) ++drawn;
      if (qGray(pixel) < 0xB0) ++dark;
    }
    if (drawn * 10 >= image.height() * 9) ++columns.any;
    if (dark * 10 >= image.height() * 9) ++columns.dark;
  }
  return columns;
}

class GridAndQuestionTest : public ProgramTest {
 protected:
  QImage Shot() const { return viewport()->grab().toImage(); }

  GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents, void* spec = nullptr) const {
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    uint16_t status = 0;
    GObj* object = NewGObj(kShown, method, list, spec, 0, 1, 0, &status);
    if (object) RecomputeAndInvalidate(object);
    return object;
  }
  GObj* Point(double x, double y) const {
    GObj* point = Make(Method::kFree, {});
    if (point) {
      SetPointPosition(point, x, y, 1, nullptr, 0);
      RecomputeAndInvalidate(point);
    }
    return point;
  }
  // A coordinate system about (200, 150) with a unit of 40 pixels and a rectangular grid.
  GObj* System() const {
    CurrentSketchScope scope(page());
    GObj* origin = Point(200, 150);
    AxisInitPair right{1, 0}, up{0, 0};
    GObj* horizontal = Make(Method::kAxisByUnitPoint, {origin, Point(240, 150)}, &right);
    GObj* vertical = Make(Method::kAxisByUnitPoint, {origin, Point(200, 110)}, &up);
    CoordinateSystemInitPair grid{kGridRectangular, 0};
    return horizontal && vertical ? Make(Method::kCoordinateSystem, {horizontal, vertical}, &grid) : nullptr;
  }

  // Opens the menu and clicks the first of the items (by their text) that the open menu shows enabled (menus
  // follow the page at the idle steps they run while open); the text clicked, empty when none was.
  QString ChooseOnceEnabled(const QString& menuTitle, const QStringList& texts) {
    QMenu* menu = OpenMenu(menuTitle);
    QAction* item = nullptr;
    QString chosen;
    WaitUntil([&] {
      for (const QString& text : texts) {
        item = menu ? ItemOf(menu, text) : nullptr;
        chosen = text;
        if (item && item->isEnabled()) return true;
      }
      return false;
    });
    if (!item || !item->isEnabled()) {
      CloseMenus();
      return QString();
    }
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    WaitUntil([menu] { return !menu->isVisible(); });
    return chosen;
  }
};

TEST_F(GridAndQuestionTest, TheGridDrawsGreyLinesAndAQuestionShowsTheQuestionIcon) {
  const QImage before = Shot();
  ASSERT_NE(System(), nullptr);
  // Graph > Show Grid (hidden first when the system shows it already).
  const QString first = ChooseOnceEnabled("Graph", {"Show Grid", "Hide Grid"});
  ASSERT_FALSE(first.isEmpty());
  if (first == "Hide Grid") {
    ASSERT_EQ(ChooseOnceEnabled("Graph", {"Show Grid"}), "Show Grid");
  }
  // The default grid (light grey) crosses the view at every unit, the vertical axis (dark grey) once.
  const QRgb background = before.pixel(before.width() - 3, before.height() - 3);
  LineColumns columns;
  EXPECT_TRUE(WaitUntil([&] {
    columns = CountLineColumns(Shot(), background);
    return columns.any >= 10 && columns.dark >= 1;
  })) << "line columns "
      << columns.any << ", axis columns " << columns.dark;

  // Closing a changed document asks whether to save it: the box shows the question icon, and Cancel keeps
  // the document open.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString question;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    answer.stop();
    icon = box->icon();
    question = box->text();
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) {
      QTest::mouseClick(cancel, Qt::LeftButton);
    } else {
      box->done(QMessageBox::Cancel);
    }
  });
  answer.start(20);
  // A point made with the point tool leaves the document changed; File > Close asks whether to save it.
  ClickPaletteButton(1);
  const size_t made = Objects().size();
  ClickSketch(QPoint(320, 260));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == made + 1; }));
  ASSERT_EQ(ChooseOnceEnabled("File", {"Close"}), "Close");
  EXPECT_TRUE(WaitUntil([&] { return !question.isEmpty(); }));
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_TRUE(question.startsWith("Save changes to ")) << question.toStdString();
  EXPECT_TRUE(WaitUntil([this] { return window() != nullptr && page() != nullptr; }));
}

}  // namespace grid_and_question_test
}  // namespace vmrtest
