// A graphing lesson: Graph › Define Coordinate System, a parameter a from Number › New Parameter…, f(x) = a·sin(x)
// typed into Graph › Plot New Function…, a point put on the plot with the point tool and its coordinates
// measured; a typed on its Value page of Edit › Properties…, and the plot and the point follow; f's derivative
// from Number › Define Derivative Function plotted beside it; the x axis stretched by a tick label dragged with
// the arrow tool; saved and opened again, a typed once more still moves the plot.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/expression.h"
#include "calc/expression_text.h"
#include "calc/function_plots.h"
#include "calc/measurement_object.h"
#include "dialogs/commands/parameter_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/grid_forms.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace graph_journey_test {

// A place clear of every object, where a click selects nothing and the pointer rests for screenshots.
constexpr QPoint kEmpty{30, 400};
// The value box of the Value page.
constexpr int kValueEdit = 1252;

class GraphJourney : public JourneyTest {
 protected:
  GObj* Find(ConstraintIndex method) const {
    const std::vector<GObj*> made = Made(method);
    return made.empty() ? nullptr : made.back();
  }
  GObj* Parameter() const {
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && GenusIsA(o->genus, Genus::kParameter)) return o;
    return nullptr;
  }
  GObj* System() const {
    CurrentSketchScope scope(page());
    return CurrentCoordinateSystem();
  }
  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  QPoint MiddleOf(const GObj* object) const {
    const Rect16& r = object->bounds;
    return view()->SketchPointToClient({int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)});
  }
  // The sketch point of a plot at x; far away when the plot has none there.
  PointD PlotAt(GObj* plot, double x) const {
    CurrentSketchScope scope(page());
    PointD point{-1e9, -1e9};
    FunctionPlotPointAt(plot, x, &point);
    return point;
  }
  // Where (x, y) of the current coordinate system lies in the sketch.
  PointD InSketch(double x, double y) const {
    const CoordinateSystemGeometry& g = CoordinateSystemOf(System());
    return {g.originX + g.unitX * x, g.originY - g.unitY * y};
  }
  // A sketch point in the units of the current coordinate system.
  PointD InUnits(PointD at) const {
    const CoordinateSystemGeometry& g = CoordinateSystemOf(System());
    return {(at.x - g.originX) / g.unitX, (g.originY - at.y) / g.unitY};
  }
  static bool Near(PointD a, PointD b, double within) { return std::hypot(a.x - b.x, a.y - b.y) <= within; }
  std::u16string Definition(GObj* function) const {
    CurrentSketchScope scope(page());
    char16_t text[128] = {};
    ExpressionToText(function, text, 128);
    return text;
  }
  static std::string Plain(const GObj* object) {
    const MfsNode* tree = TextObjectPartOf(object)->tree;
    if (!tree) return {};
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteDashAsMinus, kEncodingUtf16};
    std::string text(static_cast<size_t>(WriteMfs(tree, nullptr, &options)), '\0');
    WriteMfs(tree, text.data(), &options);
    return text;
  }
  // A point on a parameter's name (a click on its value box edits the value in place).
  QPoint NameOf(const GObj* parameter) const {
    const Rect16& r = parameter->bounds;
    return view()->SketchPointToClient({int16_t(r.left + 4), int16_t((r.top + r.bottom) / 2)});
  }
  // The object alone selected by a click on it with the arrow tool.
  bool Select(GObj* object, QPoint at) {
    SelectNothing(kEmpty);
    ClickSketch(at);
    return WaitUntil([&] { return page()->selectionHead == object && object->nextSelected == nullptr; });
  }

  // Number › New Parameter…: the name, Tab, the value, OK.
  bool NewParameter(const QString& name, const QString& value) {
    bool typed = false;
    WhenModalShows("QDialog", [&](QWidget* widget) {
      auto* dialog = dynamic_cast<ParameterDlg*>(widget);
      if (!dialog) {
        widget->close();
        return;
      }
      dialog->activateWindow();
      if (!WaitUntil([dialog] { return dialog->isActiveWindow() && dialog->focusWidget(); }, 2000)) {
        dialog->close();
        return;
      }
      QTest::keyClicks(dialog->focusWidget(), name);
      QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
      QTest::keyClicks(dialog->focusWidget(), value);
      QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
      typed = true;
    });
    return ChooseOnceEnabled("Number", "New Parameter…") && WaitUntil([&] { return typed && Parameter(); });
  }
  // Graph › Plot New Function…, the keys typed into the calculator's expression, OK; a trigonometric function
  // in a sketch that measures angles in degrees asks to switch to radians, which Yes does.
  bool PlotNewFunction(const std::function<void(QWidget*)>& type) {
    // The calculator moved aside, clear of the sketch's objects.
    const size_t plots = Made(Method::kFunctionPlot).size();
    bool typed = false;
    WhenModalShows("QMessageBox", [this](QWidget* message) {
      asked_ = true;
      QAbstractButton* yes = static_cast<QMessageBox*>(message)->button(QMessageBox::Yes);
      if (yes) {
        QTest::mouseClick(yes, Qt::LeftButton);
      } else {
        message->close();
      }
    });
    WhenModalShows("QDialog", [&](QWidget* dialog) {
      QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
      auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk));
      if (!area || !ok) {
        dialog->close();
        return;
      }
      dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
      type(area);
      if (!WaitUntil([ok] { return ok->isEnabled(); })) {
        dialog->close();
        return;
      }
      QTest::mouseClick(ok, Qt::LeftButton);
      typed = true;
    });
    return ChooseOnceEnabled("Graph", "Plot New Function…") &&
           WaitUntil([&] { return typed && Made(Method::kFunctionPlot).size() == plots + 1; });
  }
  // The parameter selected by a click on its name, Edit › Properties…, its Value tab, the value typed, OK.
  bool TypeParameterValue(GObj* parameter, const QString& value) {
    if (!Select(parameter, NameOf(parameter))) return false;
    bool typed = false;
    WhenSheetShows([&](CPropDlg* sheet) {
      QTabBar* bar = sheet->tabs()->tabBar();
      for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i).remove('&') == QStringLiteral("Value"))
          QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
      auto* edit = qobject_cast<QLineEdit*>(FindControl(sheet, kValueEdit));
      if (!edit || !WaitUntil([edit] { return edit->isVisible(); })) {
        sheet->close();
        return;
      }
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, value);
      QTest::mouseClick(FindControl(sheet, kIdOk), Qt::LeftButton);
      typed = true;
    });
    return ChooseMenuItem({"Edit", "Properties"}) && WaitUntil([&] { return typed && !CPropDlgOpen(); });
  }
  bool asked_ = false;

  static bool CPropDlgOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<CPropDlg*>(w) && w->isVisible()) return true;
    return false;
  }
};

TEST_F(GraphJourney, AParameterDrivesAPlotItsPointAndItsDerivativeThroughASaveAndAStretchedAxis) {
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready(); }));
  ASSERT_TRUE(Objects().empty());

  // Graph › Define Coordinate System; Number › New Parameter… a = 2.
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return System() != nullptr; }));
  SelectNothing(kEmpty);
  ASSERT_TRUE(NewParameter("a", "2"));
  GObj* a = Parameter();
  ASSERT_EQ(MeasurementPartOf(a)->value, 2);

  // Graph › Plot New Function…: a clicked in the sketch (a typed alone would start the name of abs), then
  // *sin(x) typed.
  SelectNothing(kEmpty);
  ASSERT_TRUE(PlotNewFunction([&](QWidget* area) {
    ClickSketch(NameOf(a));
    if (!WaitUntil([] { return TheCalcEditor().count == 1; })) return;
    QTest::keyClick(area, Qt::Key_Asterisk);
    QTest::keyClicks(area, "si");
    QTest::keyClicks(area, "x");
  }));
  EXPECT_TRUE(asked_) << "sin in a sketch of degrees asks for radians";
  EXPECT_EQ(page()->preferences.angleUnit, 0) << "radians";
  GObj* plot = Find(Method::kFunctionPlot);
  GObj* f = nullptr;
  {
    CurrentSketchScope scope(page());
    f = ParentObjectAt(plot, 0);
  }
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Definition(f), u"f(x)=a*sin(x)");
  for (double x : {-2.0, 1.0, 2.5}) EXPECT_TRUE(Near(PlotAt(plot, x), InSketch(x, 2 * std::sin(x)), 0.01)) << x;

  // A point on the plot at x = 1 with the point tool, its coordinates from Measure › Coordinates.
  ClickPaletteButton(kPointButton);
  ClickSketch(Pixel(PlotAt(plot, 1)));
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kPointOnPath) != nullptr; }));
  GObj* p = Find(Method::kPointOnPath);
  {
    CurrentSketchScope scope(page());
    ASSERT_EQ(ParentObjectAt(p, 0), plot);
  }
  const double px = InUnits(PointGeometryOf(p).position).x;
  EXPECT_NEAR(px, 1, 0.1);
  EXPECT_NEAR(InUnits(PointGeometryOf(p).position).y, 2 * std::sin(px), 1e-6);
  ASSERT_TRUE(Select(p, Pixel(PointGeometryOf(p).position)));
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Coordinates"));
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kCoordinates) != nullptr; }));
  GObj* coordinates = Find(Method::kCoordinates);
  const std::string before = Plain(coordinates);

  // a = 3 typed on its Value page: the plot and the point follow, and so do the coordinates.
  ASSERT_TRUE(TypeParameterValue(a, "3"));
  ASSERT_TRUE(WaitUntil([&] { return MeasurementPartOf(a)->value == 3; }));
  EXPECT_TRUE(WaitUntil([&] { return Near(PlotAt(plot, 1), InSketch(1, 3 * std::sin(1.0)), 0.01); }));
  EXPECT_NEAR(InUnits(PointGeometryOf(p).position).x, px, 1e-6) << "the point keeps its place along the plot";
  EXPECT_NEAR(InUnits(PointGeometryOf(p).position).y, 3 * std::sin(px), 1e-6);
  EXPECT_TRUE(WaitUntil([&] { return Plain(coordinates) != before; })) << Plain(coordinates);

  // f's derivative from Number › Define Derivative Function, plotted by Graph › Plot Function.
  ASSERT_TRUE(Select(f, MiddleOf(f)));
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Define Derivative Function"));
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kDerivative) != nullptr; }));
  GObj* derivative = Find(Method::kDerivative);
  EXPECT_EQ(Definition(derivative), u"f'(x)=a*cos(x)");
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == derivative; }));
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Function"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 2; }));
  GObj* slope = Find(Method::kFunctionPlot);
  for (double x : {-1.0, 0.5, 2.0}) EXPECT_TRUE(Near(PlotAt(slope, x), InSketch(x, 3 * std::cos(x)), 0.01)) << x;

  // The x axis's first label right of the origin dragged 40 pixels further right with the arrow tool: the unit
  // along x grows so that the label's value stands under the pointer, and the plots and the point follow.
  SelectNothing(kEmpty);
  GObj* axis = nullptr;
  Rect16 box{};
  double labelValue = 0;
  {
    CurrentSketchScope scope(page());
    axis = ParentObjectAt(System(), 0);
    ASSERT_TRUE(axis && AxisGeometryOf(axis).horizontal);
    RefreshAxisTicks(axis);
    ASSERT_TRUE(TickLabelRect(axis, 1, &box));
    const Point16 middle{int16_t((box.left + box.right) / 2), int16_t((box.top + box.bottom) / 2)};
    ASSERT_TRUE(HitAxisTickLabel(axis, middle, &labelValue));
  }
  ASSERT_GT(labelValue, 0);
  const QPoint press =
      view()->SketchPointToClient({int16_t((box.left + box.right) / 2), int16_t((box.top + box.bottom) / 2)});
  const QPoint release = press + QPoint(40, 0);
  const double unitBefore = CoordinateSystemOf(System()).unitX;
  std::vector<QPoint> through;
  for (int step = 0; step <= 8; ++step) through.push_back(press + QPoint(5 * step, 0));
  DragThrough(through);
  const double releaseX = view()->ClientToSketchPoint(release).x;
  EXPECT_TRUE(WaitUntil([&] {
    const CoordinateSystemGeometry& g = CoordinateSystemOf(System());
    return std::fabs(g.originX + labelValue * g.unitX - releaseX) < (box.right - box.left) / 2.0 + 1;
  })) << CoordinateSystemOf(System()).unitX
      << " from " << unitBefore;
  EXPECT_GT(CoordinateSystemOf(System()).unitX, unitBefore + 1);
  EXPECT_TRUE(WaitUntil([&] { return Near(PlotAt(plot, 1), InSketch(1, 3 * std::sin(1.0)), 0.01); }));
  EXPECT_NEAR(InUnits(PointGeometryOf(p).position).x, px, 1e-6);
  EXPECT_NEAR(InUnits(PointGeometryOf(p).position).y, 3 * std::sin(px), 1e-6);

  // Saved and opened again: the derivative is still named after f, a typed once more still moves the plot,
  // its point and the derivative's plot.
  const std::string derivativeText = Plain(derivative);
  ASSERT_TRUE(SaveCloseAndReopen(QStringLiteral("graph.vmr")));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 2 && Parameter(); }));
  derivative = Find(Method::kDerivative);
  ASSERT_NE(derivative, nullptr);
  EXPECT_EQ(Definition(derivative), u"f'(x)=a*cos(x)");
  EXPECT_EQ(Plain(derivative), derivativeText);
  a = Parameter();
  plot = Made(Method::kFunctionPlot).front();
  slope = Made(Method::kFunctionPlot).back();
  p = Find(Method::kPointOnPath);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return view()->ready() && a->bounds.right > a->bounds.left; }));
  ASSERT_TRUE(TypeParameterValue(a, "1.5"));
  ASSERT_TRUE(WaitUntil([&] { return MeasurementPartOf(a)->value == 1.5; }));
  EXPECT_TRUE(WaitUntil([&] { return Near(PlotAt(plot, 1), InSketch(1, 1.5 * std::sin(1.0)), 0.01); }));
  EXPECT_TRUE(Near(PlotAt(slope, 0.5), InSketch(0.5, 1.5 * std::cos(0.5)), 0.01));
  // The Properties of a, which list the derivative among a's children, leave it named after f.
  EXPECT_EQ(Plain(derivative), derivativeText);
  EXPECT_EQ(Definition(derivative), u"f'(x)=a*cos(x)");
  EXPECT_NEAR(InUnits(PointGeometryOf(p).position).y, 1.5 * std::sin(InUnits(PointGeometryOf(p).position).x), 1e-6);

  SelectNothing(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("graph-a-sin-x-and-its-derivative");
}

}  // namespace graph_journey_test
}  // namespace vmrtest
