// Commands do what they say in the running program: Construct and Measure take the objects in the order the
// user selected them, and Undo takes back everything a command changed (the sketch's bytes are as before)
// while the Edit menu names the step.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/stream_handles.h"
#include "kinds/geometry/points.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "storage/sketch_body.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace commands_in_order_view_test {

class CommandsInOrderTest : public ProgramTest {
 protected:
  // Display > Line Style and Point Style also make their choice the default for new objects: the next test
  // starts from the defaults this one found.
  ~CommandsInOrderTest() override { InstallEngineDefaults(defaults_); }
  const EngineDefaults defaults_ = EngineDefaultsRecord();

  // The page as a document stores it.
  QByteArray PageBytes() const {
    ResultCode opened = kResultOk;
    StreamHandle stream = OpenMemoryWriteStream(4096, 1, &opened);
    if (opened != kResultOk) return {};
    if (WriteSketchBody(stream, page(), 1, 0, kSaveCurrent) != kResultOk) {
      CloseStream(stream);
      return {};
    }
    uint32_t size = 0;
    void* data = TakeStreamContents(stream, &size);
    QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    std::free(data);
    return bytes;
  }

  // The Edit menu's Undo item as it reads (without & marks and shortcut).
  QString UndoItemText() {
    QMenu* edit = OpenMenu("Edit");
    QAction* undo = edit ? edit->actions().value(0) : nullptr;
    QString text = undo ? undo->text() : QString();
    const bool enabled = undo && undo->isEnabled();
    CloseMenus();
    text = text.section('\t', 0, 0).remove('&').trimmed();
    return enabled ? text : QString();
  }

  GObj* PointAt(QPoint at) const {
    for (GObj* o : Objects()) {
      if (o->classIndex != ObjClass::kPoint) continue;
      const PointD p = PointGeometryOf(o).position;
      if (std::abs(p.x - at.x()) < 1 && std::abs(p.y - at.y()) < 1) return o;
    }
    return nullptr;
  }

  std::vector<GObj*> ParentsOf(const GObj* object) const {
    CurrentSketchScope current(page());
    std::vector<GObj*> parents;
    for (int i = 0; GObj* p = ParentObjectAt(object, i); ++i) parents.push_back(p);
    return parents;
  }

  static double ValueOf(const GObj* object) {
    double value = std::nan("");
    const GObjClass& row = GObjClassOf(object->classIndex);
    if (row.ObjectValue) row.ObjectValue(object, &value);
    return value;
  }

  static double Length(QPoint a, QPoint b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

  // Makes the command's object from the selection through the menu and returns it.
  GObj* Choose(const QString& menu, const QString& item, ConstraintIndex method) {
    const size_t made = Made(method).size();
    if (!ChooseMenuItem(menu, item)) return nullptr;
    if (!WaitUntil([&] { return Made(method).size() == made + 1; })) return nullptr;
    return Made(method).back();
  }

  static constexpr QPoint kA{120, 110}, kB{330, 150}, kC{200, 300};
  static constexpr QPoint kD{420, 260}, kE{520, 260}, kF{520, 420};  // two segments: DE, then EF
  static constexpr QPoint kEmpty{40, 40};
  static QPoint Middle(QPoint a, QPoint b) { return (a + b) / 2; }
};

// A line, a ray, a circle by centre and point, a distance, an angle and a ratio from the menus, each over
// objects selected in an order the command reads; undone one by one, the sketch is as it was.
TEST_F(CommandsInOrderTest, ConstructAndMeasureFollowTheSelectionOrderAndUndoLeavesNoTrace) {
  ClickPaletteButton(kPointButton);
  for (QPoint at : {kA, kB, kC}) ClickSketch(at);
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kD);
  ClickSketch(kE);
  ClickSketch(kE);
  ClickSketch(kF);
  ClickPaletteButton(kArrowButton);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2; }));
  GObj* a = PointAt(kA);
  GObj* b = PointAt(kB);
  GObj* c = PointAt(kC);
  ASSERT_TRUE(a && b && c);
  const std::vector<GObj*> segments = Made(Method::kSegment);
  ClickSketch(kEmpty);
  const QByteArray start = PageBytes();
  ASSERT_FALSE(start.isEmpty());

  SelectInOrder(kEmpty, {kA, kB});
  GObj* line = Choose("Construct", "Line", Method::kLine);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(EffectiveGenus(line), Genus::kLine);
  EXPECT_EQ(ParentsOf(line), (std::vector<GObj*>{a, b}));
  EXPECT_EQ(UndoItemText(), "Undo Construct Line");

  SelectInOrder(kEmpty, {kC, kA});
  GObj* ray = Choose("Construct", "Ray", Method::kRay);
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(EffectiveGenus(ray), Genus::kRay);
  EXPECT_EQ(ParentsOf(ray), (std::vector<GObj*>{c, a})) << "from the first point through the second";
  EXPECT_EQ(UndoItemText(), "Undo Construct Ray");

  SelectInOrder(kEmpty, {kB, kC});
  GObj* circle = Choose("Construct", "Circle by Center+Point", Method::kCircleByCentreAndPoint);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(EffectiveGenus(circle), Genus::kCircle);
  EXPECT_EQ(ParentsOf(circle), (std::vector<GObj*>{b, c})) << "centred on the first point";

  SelectInOrder(kEmpty, {kA, kC});
  GObj* distance = Choose("Measure", "Distance", Method::kMeasureDistance);
  ASSERT_NE(distance, nullptr);
  EXPECT_EQ(EffectiveGenus(distance), Genus::kDistanceMeasurement);
  EXPECT_EQ(ParentsOf(distance), (std::vector<GObj*>{a, c}));
  EXPECT_GT(ValueOf(distance), 0);

  SelectInOrder(kEmpty, {kB, kA, kC});
  GObj* angle = Choose("Measure", "Angle", Method::kMeasureAngle);
  ASSERT_NE(angle, nullptr);
  EXPECT_EQ(EffectiveGenus(angle), Genus::kAngleMeasurement);
  EXPECT_EQ(ParentsOf(angle), (std::vector<GObj*>{b, a, c})) << "the vertex is the middle point";
  const double atA =
      std::acos(((kB - kA).x() * (kC - kA).x() + (kB - kA).y() * (kC - kA).y()) / (Length(kA, kB) * Length(kA, kC))) *
      180 / M_PI;
  EXPECT_NEAR(ValueOf(angle), atA, 0.01);

  SelectInOrder(kEmpty, {Middle(kD, kE), Middle(kE, kF)});
  GObj* ratio = Choose("Measure", "Ratio", Method::kMeasureRatio);
  ASSERT_NE(ratio, nullptr);
  EXPECT_EQ(ParentsOf(ratio), segments);
  EXPECT_NEAR(ValueOf(ratio), Length(kD, kE) / Length(kE, kF), 1e-6) << "the first segment over the second";

  // Six steps back, one command each: nothing of them stays, labels handed out included.
  for (int step = 0; step < 6; ++step) ASSERT_TRUE(ChooseMenuItem("Edit", "Undo")) << step;
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kLine).empty() && Made(Method::kMeasureDistance).empty(); }));
  // Undo selects what it gave back; the document keeps its selection, which was empty at the start.
  SelectNothing(kEmpty);
  const QByteArray end = PageBytes();
  EXPECT_TRUE(end == start) << FirstDifference(end, start);
}

// The steps whose Undo used to leave part of the change behind: each is taken back whole, named in the Edit
// menu.
TEST_F(CommandsInOrderTest, UndoTakesBackDashesLabelsAndStylesAndNamesTheStep) {
  constexpr QPoint kCentre{300, 250}, kRim{380, 250};
  const QPoint onTop{300, 170}, onLeft{220, 250};
  ClickPaletteButton(kPointButton);
  for (QPoint at : {kA, kB}) ClickSketch(at);
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch(onTop);
  ClickSketch(onLeft);
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kD);
  ClickSketch(kE);
  ClickPaletteButton(kArrowButton);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPointOnPath).size() == 2 && Made(Method::kSegment).size() == 1; }));
  GObj* circle = Made(Method::kCircleByCentreAndPoint).front();
  GObj* a = PointAt(kA);
  ASSERT_NE(a, nullptr);

  struct Step {
    const char* what;
    std::vector<QPoint> selection;
    QStringList path;
    const char* undoText;
  };
  const Step steps[] = {
      {"arc on a circle",
       {{kCentre.x(), kCentre.y() + 80}, onTop, onLeft},
       {"Construct", "Arc on Circle"},
       "Undo Construct Arc"},
      {"distance", {kA, kB}, {"Measure", "Distance"}, "Undo Construct Distance Measurement"},
      {"line style", {Middle(kD, kE)}, {"Display", "Line Style", "Dashed"}, "Undo Change Segment"},
      {"point style", {kA}, {"Display", "Point Style", "Large"}, "Undo Change Point"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ClickSketch(kEmpty);
    const QByteArray before = PageBytes();
    const int32_t circleStyle = circle->lineStyle;
    const int32_t labelShown = LabelOf(a)->shown;
    SelectInOrder(kEmpty, s.selection);
    ASSERT_TRUE(ChooseMenuItem(s.path)) << s.path.join(" > ").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return PageBytes() != before; }));
    if (QString(s.what) == "arc on a circle") {
      EXPECT_NE(circle->lineStyle, circleStyle) << "the circle is dashed";
    }
    if (QString(s.what) == "distance") {
      EXPECT_NE(LabelOf(a)->shown, labelShown) << "the measured points are named";
    }
    EXPECT_EQ(UndoItemText(), s.undoText);
    ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
    // Undo selects what it gave back; the document keeps its selection, which was empty before.
    SelectNothing(kEmpty);
    EXPECT_TRUE(WaitUntil([&] { return PageBytes() == before; })) << FirstDifference(PageBytes(), before);
    EXPECT_EQ(circle->lineStyle, circleStyle);
    EXPECT_EQ(LabelOf(a)->shown, labelShown);
  }

  // Graph > Dotted Grid on the coordinate system Define Coordinate System made.
  SelectNothing(kEmpty);
  ASSERT_TRUE(ChooseMenuItem("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return !UndoItemText().isEmpty(); }));
  ClickSketch(kEmpty);
  const QByteArray before = PageBytes();
  ASSERT_TRUE(ChooseMenuItem("Graph", "Dotted Grid"));
  ASSERT_TRUE(WaitUntil([&] { return PageBytes() != before; }));
  EXPECT_EQ(UndoItemText(), "Undo Change Grid Style");
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  SelectNothing(kEmpty);
  EXPECT_TRUE(WaitUntil([&] { return PageBytes() == before; })) << FirstDifference(PageBytes(), before);
}

}  // namespace commands_in_order_view_test
}  // namespace vmrtest
