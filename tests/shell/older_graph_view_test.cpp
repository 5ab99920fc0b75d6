// Older documents opened as a user opens one through File > Open: an untagged one with a coordinate system on
// a unit circle, its axes and a point plotted at (2, 3) draws both axes, the square grid and the point where the
// coordinates put it; a tagged one with an animate button shows the button, and a click on it sets its point
// running round its circle; one with a labelled circle, a random animation and a line at a coordinate value
// shows each as stored, and once saved and cut short it is refused as damaged.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/storage/older_file_builder.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace older_graph_view_test {

class OlderGraphViewTest : public ProgramTest {
 protected:
  // Writes the file and opens it through File > Open; whether the copy became the active window.
  bool OpenOlder(const Bytes& bytes, const std::string& name) {
    const std::string path = home_.PathOf(name);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
      return false;
    file.close();
    return OpenDocumentAsCopy(QString::fromStdString(path)) != nullptr;
  }
};

TEST_F(OlderGraphViewTest, ACoordinateSystemShowsItsAxesGridAndPlottedPoint) {
  const Bytes bytes = CoordinateSystemFile(false).File(8);
  const std::string path = home_.PathOf("graph.vmr");
  {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
  }
  ASSERT_NE(OpenDocumentAsCopy(QString::fromStdString(path)), nullptr);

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

TEST_F(OlderGraphViewTest, AnAnimateButtonShowsAndSetsItsPointRunning) {
  OlderFileBuilder b(true);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(200, 200), 0, 0, 0, 0, "A"});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(280, 200), 0, 0, 0, 0, "B"});
  b.objects.push_back({3, 8, 24, {1, 2}, b.CircleBody()});
  b.objects.push_back({1, 9, 3, {3}, b.PointBody(200, 120), 5, 0, 0, 0, "D"});
  OlderFileBuilder::Object animate{7, 0, 19, {}, b.ButtonBody(3, 1, {{4, 3}}), 0, 0, 0, 0, "Animate Point"};
  animate.rect = {50, 60, 150, 80};
  b.objects.push_back(animate);
  ASSERT_TRUE(OpenOlder(b.File(6), "buttons.vmr"));

  GObj* button = nullptr;
  GObj* point = nullptr;
  for (GObj* object : Objects()) {
    if (object->classIndex == ObjClass::kButton) button = object;
    if (object->constraintIndex == Method::kPointOnPath) point = object;
  }
  ASSERT_NE(button, nullptr);
  ASSERT_NE(point, nullptr);
  const ButtonHead& head = *ButtonHeadOf(button);
  const QPoint face = view()->SketchPointToClient({int16_t(button->bounds.left + head.textLeft + head.innerWidth / 2),
                                                   int16_t(button->bounds.top + head.textTop + head.innerHeight / 2)});
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), face); })) << "the button shows";
  const PointD start = PointGeometryOf(point).position;
  ClickPaletteButton(kArrowButton);
  ClickSketch(face);
  EXPECT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20;
  })) << "the point runs round its circle";
  const PointD at = PointGeometryOf(point).position;
  EXPECT_NEAR(std::hypot(at.x - 200, at.y - 200), 80, 1e-6);
}

// The older document of a labelled circle, a random animation and a line at a coordinate value, opened as a
// user opens it: the circle's label, shown with the text tool, stands below the circle where the document put
// it; the button sets D running round its circle (no jumps from place to place); the line stands at x = 2.5
// through the point plotted there. Saved in this version and cut short, the file is refused as damaged.
TEST_F(OlderGraphViewTest, ALabelledCircleARandomAnimationAndAPlottedLineOpenAsStored) {
  ASSERT_TRUE(OpenOlder(LabelledCircleAnimationFile(true).File(12), "circle.vmr"));
  GObj* circle = nullptr;
  GObj* point = nullptr;
  GObj* button = nullptr;
  for (GObj* object : Objects()) {
    if (object->classIndex == ObjClass::kCircle) circle = object;
    if (object->constraintIndex == Method::kPointOnPath && object->hiddenState == kShown) point = object;
    if (object->classIndex == ObjClass::kButton && object->hiddenState == kShown) button = object;
  }
  ASSERT_TRUE(circle && point && button);

  // The label: along the circle at its lowest point (200, 250), ten pixels down as far as a label may stand
  // off its place.
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  ClickSketch(view()->SketchPointToClient({235, 165}));
  ASSERT_TRUE(WaitUntil([&] { return LabelOf(circle)->shown != 0; })) << "a click with the text tool shows it";
  Rect16 label{};
  ASSERT_TRUE(GetLabelRect(circle, &label));
  EXPECT_NEAR(label.left, 200, 1);
  EXPECT_NEAR(label.top, 250 + std::min(10, kLabelReachY), 1);
  EXPECT_TRUE(WaitUntil([&] {
    const QImage shown = Shown();
    for (int y = label.top; y < label.bottom; ++y)
      for (int x = label.left; x < label.right; ++x)
        if (Inked(shown, view()->SketchPointToClient({int16_t(x), int16_t(y)}))) return true;
    return false;
  })) << "the label shows there";

  // The button runs D along the circle: a motion along its path, D on the circle throughout.
  ClickPaletteButton(kArrowButton);
  const QPoint face = FaceOf(button);
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), face); })) << "the button shows";
  const auto motionOfPoint = [&] {
    CurrentSketchScope scope(page());
    return FindMotionOfObject(point);
  };
  const PointD start = PointGeometryOf(point).position;
  ClickSketch(face);
  ASSERT_TRUE(RunLoopUntil([&] { return motionOfPoint() != nullptr; }));
  EXPECT_EQ(motionOfPoint()->kind, MotionKindIndex::kPathMotion) << "along its path, not at random";
  EXPECT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20;
  })) << "the point runs round its circle";
  const PointD at = PointGeometryOf(point).position;
  EXPECT_NEAR(std::hypot(at.x - 200, at.y - 200), 50, 1e-6);
  ClickSketch(face);
  ASSERT_TRUE(WaitUntil([&] { return motionOfPoint() == nullptr; }));

  // The line x = 2.5 through the hidden point plotted at (2.5, 0), its values before its coordinate system.
  const std::vector<GObj*> plotted = Made(Method::kPlottedPointValues);
  ASSERT_EQ(plotted.size(), 1u);
  ASSERT_EQ(plotted[0]->defined, 1);
  {
    CurrentSketchScope scope(page());
    const GObj* system = ParentObjectAt(plotted[0], 2);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->classIndex, ObjClass::kCoordinateSystem);
  }
  EXPECT_NEAR(PointGeometryOf(plotted[0]).position.x, 325, 1e-6);
  EXPECT_NEAR(PointGeometryOf(plotted[0]).position.y, 200, 1e-6);
  EXPECT_TRUE(WaitUntil([&] {
    return Inked(Shown(), view()->SketchPointToClient({325, 125}));
  })) << "the line, between two grid lines";

  // Saved in this version, then cut short anywhere: damaged, never a document of another version.
  const QString saved = QString::fromStdString(home_.PathOf("saved.vmr"));
  WhenModalShows("QFileDialog", [saved](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit) TypeFileName(dialog, edit, saved);
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Save As…"));
  ASSERT_TRUE(WaitUntil([&] { return window()->appDocument()->pathName() == saved; }));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();
  ASSERT_GT(whole.size(), 1000);
  const QList<CChildFrame*> windows = frame()->children();
  for (int percent : {5, 20, 45, 60, 80, 99}) {
    SCOPED_TRACE(percent);
    const QString cut = QString::fromStdString(home_.PathOf("cut" + std::to_string(percent) + ".vmr"));
    {
      QFile out(cut);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(whole.left(qsizetype(whole.size()) * percent / 100));
    }
    QString message;
    WhenMessageDialogShows([&message](QWidget* widget) {
      auto* dialog = static_cast<ErrorDialog*>(widget);
      auto* text = qobject_cast<QLabel*>(FindControl(dialog, kErrorDialogMessage));
      message = text ? text->text() : QStringLiteral("(no message)");
      const QList<QAbstractButton*> buttons = dialog->buttonBox()->buttons();
      QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
    });
    WhenModalShows("QFileDialog", [cut](QWidget* dialog) {
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit) TypeFileName(dialog, edit, cut);
    });
    ASSERT_TRUE(ChooseMenuItem("File", "Open…"));
    ASSERT_TRUE(WaitUntil([&] { return !message.isEmpty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(message, QStringLiteral("That document appears to be damaged, and cannot be opened."));
    EXPECT_EQ(frame()->children(), windows) << "no window for the cut file";
  }
}

}  // namespace older_graph_view_test
}  // namespace vmrtest
