// Transform and iterate: a triangle drawn with the polygon tool (its interior), a centre and an angle of three points
// marked from the Transform menu; the triangle rotated by the marked angle (the Rotate dialog's Marked Angle), dilated
// by a ratio typed into the Dilate dialog, translated by a marked vector (the Translate dialog's Marked Vector);
// then a point iterated to the midpoint of its segment through the Iterate dialog, its depth changed with '+' and
// '-' while an image is selected. Saved and opened again, the images follow a dragged vertex and the depth still
// answers the keys.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/commands/iterate_dialog.h"
#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/commands/iterate_command.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/polygons.h"
#include "kinds/loci/iterations.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"

namespace vmrtest {
namespace transform_journey_test {

// View pixels. The triangle T, the centre O, the angle A V B of a quarter turn (A right of V, B above it), the
// vector from U to W, and the segment from P to Q whose midpoint P is iterated to.
constexpr QPoint kT1{400, 240}, kT2{480, 240}, kT3{400, 180};
constexpr QPoint kO{300, 250};
constexpr QPoint kA{160, 420}, kV{60, 420}, kB{60, 320};
constexpr QPoint kU{560, 420}, kW{660, 370};
constexpr QPoint kP{620, 520}, kQ{240, 520};
constexpr QPoint kBlank{20, 20};

// The triangle's vertices turned a quarter turn counter-clockwise about O, halved towards O, and moved by U W.
QPoint Turned(QPoint p) { return kO + QPoint(p.y() - kO.y(), -(p.x() - kO.x())); }
QPoint Halved(QPoint p) { return (p + kO) / 2; }
QPoint Moved(QPoint p) { return p + (kW - kU); }

class TransformJourney : public JourneyTest {
 protected:
  ~TransformJourney() override {
    TransformDialogPlace() = transformPlace_;
    IterateDialogPlace() = iteratePlace_;
  }

  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  QPoint PixelOf(const GObj* point) const { return Pixel(PointGeometryOf(point).position); }
  static bool Near(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2; }
  // Whether the polygon's vertices stand at the pixels, in order.
  bool PolygonAt(const GObj* polygon, std::initializer_list<QPoint> at) const {
    const PolygonGeometry& geometry = PolygonGeometryOf(polygon);
    if (geometry.count != at.size()) return false;
    int i = 0;
    for (QPoint p : at)
      if (!Near(Pixel(geometry.vertices[i++]), p)) return false;
    return true;
  }
  GObj* Only(ConstraintIndex method) const {
    const std::vector<GObj*> made = Made(method);
    return made.size() == 1 ? made.front() : nullptr;
  }
  GObj* OfClass(uint32_t classIndex) const {
    for (GObj* o : Objects())
      if (o->classIndex == classIndex) return o;
    return nullptr;
  }
  int Count(uint32_t classIndex) const {
    int n = 0;
    for (GObj* o : Objects()) n += o->classIndex == classIndex ? 1 : 0;
    return n;
  }
  uint32_t Depth() const {
    const GObj* rule = OfClass(ObjClass::kIterationRule);
    return rule ? IterationRuleOf(rule).depth : 0;
  }
  // Whether one of the iterated images (of the midpoint, of the segment) is selected.
  bool AnImageSelected() const {
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kIteratedImage && o->nextSelected != kGObjUnlinked) return true;
    return false;
  }
  // The arrow tool, nothing selected, then the objects at the points selected in their order.
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kBlank);
    bool first = true;
    for (QPoint p : at) {
      ClickSketch(p, first ? Qt::NoModifier : Qt::ShiftModifier);
      first = false;
    }
  }
  // The window pixel of the k-th point of the midpoint's orbit, Q + (P - Q) / 2^k.
  static QPoint Orbit(int k) { return kQ + (kP - kQ) / std::ldexp(1.0, k); }
  // A drag with the arrow tool from one point to another (the view reads the pointer where it is).
  void Drag(QPoint from, QPoint to) {
    ClickPaletteButton(kArrowButton);
    MoveTo(from);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
    MoveTo((from + to) / 2);
    MoveTo(to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
    Pause(20);
  }

  // Runs steps on the semi-modal dialog of the class once it is open and watches the sketch; it is moved to the
  // window's lower right corner first, clear of the figure. Steps end it.
  template <typename Dialog>
  void WhenOpen(std::function<void(Dialog*)> steps) {
    auto* timer = new QTimer(frame());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, clock, steps] {
      Dialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<Dialog*>(w); d && d->isVisible() && SemiModalMode::WatchingWindow() == d) dialog = d;
      if (!dialog && clock->elapsed() < 10000) return;
      timer->stop();
      timer->deleteLater();
      if (!dialog) return;
      dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
      steps(dialog);
    });
    timer->start(10);
  }
  static void Click(QWidget* dialog, int id) {
    QWidget* control = FindControl(dialog, id);
    ASSERT_NE(control, nullptr) << id;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
  }
  static void TypeInto(QWidget* dialog, int id, const QString& text) {
    QWidget* edit = FindControl(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  }
  // Once a transformation dialog closed, it hands the activation back to the main window, whose palette then
  // takes clicks again.
  bool BackInTheWindow() const {
    return WaitUntil([&] { return QApplication::activeWindow() == frame() && view()->hasFocus(); });
  }
  // Without a window manager nothing hands the activation back after the file dialog: the user's click on the
  // window's title would, which activateWindow stands for.
  bool WindowActivatedAfterFileDialog() const {
    if (WaitUntil([&] { return QApplication::activeWindow() == frame(); }, 1000)) return true;
    frame()->activateWindow();
    return WaitUntil([&] { return QApplication::activeWindow() == frame(); });
  }
  static bool Checked(QWidget* dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, id));
    return button && button->isChecked();
  }

  RememberedPlace transformPlace_ = TransformDialogPlace();
  RememberedPlace iteratePlace_ = IterateDialogPlace();
};

TEST_F(TransformJourney, MarkRotateDilateTranslateAndIterate) {
  // The triangle, closed with a click on its first vertex; the centre, the angle's and the vector's points.
  ASSERT_TRUE(ChooseTool(ToolType::kPolygonInterior));
  for (QPoint p : {kT1, kT2, kT3, kT1}) ClickSketch(p);
  GObj* triangle = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (triangle = OfClass(ObjClass::kPolygon)) != nullptr; }));
  ASSERT_TRUE(PolygonAt(triangle, {kT1, kT2, kT3}));
  ClickPaletteButton(kPointButton);
  for (QPoint p : {kO, kA, kV, kB, kU, kW}) ClickSketch(p);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 9; })) << Made(Method::kFree).size();
  const QPoint inTriangle = (kT1 + kT2 + kT3) / 3;

  // Mark Center with O, Mark Angle with A, V and B.
  SelectOnly({kO});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  SelectOnly({kA, kV, kB});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Angle"));

  // Rotate… with the marked angle chosen in the dialog.
  SelectOnly({inTriangle});
  bool markedEnabled = false;
  WhenOpen<CRotateDlg>([&](CRotateDlg* dialog) {
    markedEnabled = FindControl(dialog, RotateControl::kMarkedAngle)->isEnabled();
    Click(dialog, RotateControl::kMarkedAngle);
    Click(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Rotate"));
  ASSERT_TRUE(BackInTheWindow());
  EXPECT_TRUE(markedEnabled) << "the marked angle can be chosen";
  GObj* rotated = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (rotated = Only(Method::kRotateByPointAngle)) != nullptr; }));
  EXPECT_EQ(rotated->classIndex, ObjClass::kPolygon);
  EXPECT_TRUE(PolygonAt(rotated, {Turned(kT1), Turned(kT2), Turned(kT3)})) << "a quarter turn about O";

  // Dilate… by 1/2 typed in.
  SelectOnly({inTriangle});
  WhenOpen<CDilateDlg>([&](CDilateDlg* dialog) {
    Click(dialog, DilateControl::kFixedRatio);
    TypeInto(dialog, DilateControl::kNumeratorEdit, "1");
    TypeInto(dialog, DilateControl::kDenominatorEdit, "2");
    Click(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Dilate"));
  ASSERT_TRUE(BackInTheWindow());
  GObj* dilated = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (dilated = Only(Method::kDilateByStoredRatio)) != nullptr; }));
  EXPECT_TRUE(PolygonAt(dilated, {Halved(kT1), Halved(kT2), Halved(kT3)})) << "halfway to O";

  // Mark Vector from U to W, then Translate… by the marked vector.
  SelectOnly({kU, kW});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Vector"));
  SelectOnly({inTriangle});
  bool vectorChosen = false;
  WhenOpen<CTranslateDlg>([&](CTranslateDlg* dialog) {
    Click(dialog, TranslateControl::kMarkedVector);
    vectorChosen = Checked(dialog, TranslateControl::kMarkedVector);
    Click(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Translate"));
  ASSERT_TRUE(BackInTheWindow());
  EXPECT_TRUE(vectorChosen);
  GObj* moved = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (moved = Only(Method::kTranslateByVector)) != nullptr; }));
  EXPECT_TRUE(PolygonAt(moved, {Moved(kT1), Moved(kT2), Moved(kT3)})) << "moved by U W";

  // The segment P Q and its midpoint M; P iterated to M through the Iterate dialog, M clicked in the sketch.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kP);
  ClickSketch(kQ);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; })) << Made(Method::kSegment).size();
  SelectOnly({(kP + kQ) / 2 + QPoint(60, 0)});
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  GObj* m = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (m = Only(Method::kMidpoint)) != nullptr; }));
  SelectOnly({kP});
  bool assigned = false;
  WhenOpen<CIterateDlg>([&](CIterateDlg* dialog) {
    const QPoint onM = Orbit(1);
    MoveTo(onM);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, onM);
    assigned =
        WaitUntil([&] { return ImageOf(*dialog->mapping(), 0, 0) == m && FindControl(dialog, kIdOk)->isEnabled(); });
    Click(dialog, kIdOk);
    if (dialog->isVisible()) Click(dialog, kIdCancel);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Iterate…"));
  ASSERT_TRUE(BackInTheWindow());
  EXPECT_TRUE(assigned) << "the click on M makes it P's image";
  ASSERT_TRUE(WaitUntil([&] { return Count(ObjClass::kIterationRule) == 1 && Count(ObjClass::kIteratedImage) >= 1; }));
  EXPECT_EQ(Depth(), 3u);
  for (int k = 2; k <= 4; ++k) EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), Orbit(k)); })) << k;

  // '+' with an image selected goes one deeper, '-' back.
  SelectOnly({Orbit(2)});
  ASSERT_TRUE(WaitUntil([&] { return AnImageSelected(); }));
  PressSketchKey(Qt::Key_Plus);
  EXPECT_TRUE(WaitUntil([&] { return Depth() == 4; })) << Depth();
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), Orbit(5)); }));
  PressSketchKey(Qt::Key_Minus);
  PressSketchKey(Qt::Key_Minus);
  EXPECT_TRUE(WaitUntil([&] { return Depth() == 2; })) << Depth();
  PressSketchKey(Qt::Key_Plus);
  EXPECT_TRUE(WaitUntil([&] { return Depth() == 3; })) << Depth();

  // Saved and opened again: the images follow the triangle's dragged vertex, and the depth the keys.
  ASSERT_TRUE(SaveCloseAndReopen("transform.vmr"));
  ASSERT_TRUE(WaitUntil([&] { return view()->ready(); }));
  ASSERT_TRUE(WindowActivatedAfterFileDialog());
  rotated = Only(Method::kRotateByPointAngle);
  dilated = Only(Method::kDilateByStoredRatio);
  moved = Only(Method::kTranslateByVector);
  ASSERT_TRUE(rotated && dilated && moved);
  EXPECT_TRUE(PolygonAt(rotated, {Turned(kT1), Turned(kT2), Turned(kT3)}));
  EXPECT_TRUE(PolygonAt(dilated, {Halved(kT1), Halved(kT2), Halved(kT3)}));
  EXPECT_TRUE(PolygonAt(moved, {Moved(kT1), Moved(kT2), Moved(kT3)}));
  EXPECT_EQ(Depth(), 3u);
  const QPoint t2 = kT2 + QPoint(20, 20);
  Drag(kT2, t2);
  EXPECT_TRUE(WaitUntil([&] { return PolygonAt(rotated, {Turned(kT1), Turned(t2), Turned(kT3)}); }));
  EXPECT_TRUE(PolygonAt(dilated, {Halved(kT1), Halved(t2), Halved(kT3)}));
  EXPECT_TRUE(PolygonAt(moved, {Moved(kT1), Moved(t2), Moved(kT3)}));
  SelectOnly({Orbit(2)});
  ASSERT_TRUE(WaitUntil([&] { return AnImageSelected(); }));
  PressSketchKey(Qt::Key_Plus);
  EXPECT_TRUE(WaitUntil([&] { return Depth() == 4; })) << Depth();
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), Orbit(5)); }));

  ClickSketch(kBlank);
  MoveTo(kBlank);
  ExpectLooksLike("transform-rotate-dilate-translate-iterate");
}

}  // namespace transform_journey_test
}  // namespace vmrtest
