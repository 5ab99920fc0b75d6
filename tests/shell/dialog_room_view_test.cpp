// Every window of the program shows its texts whole at the default font, and its captions' mnemonics on their
// controls. The menu census checks each window its items open; the windows its construction cannot open
// (Rotate and Dilate about a marked centre, Iterate, the Animate page of a point on a circle, Add and Remove
// Table Data, Plot Table Data, Plot Parametric Curve, a new presentation, the sheets of a point, a table, an action
// button, a parameter, a function, its plot and an axis, a function's calculator, the question a new sound button
// asks and its sheet; Define and Edit Custom Transforms, Label Multiple Objects, the three-value Parametric Color,
// the custom tools' New Tool, Tool Options and Script View and a given's sheet opened from it, the sheets of a tick
// mark, an angle marker, a picture, an iterated image and a locus) are opened here through the menus over a
// construction made by clicks, checked as they show (every page of a sheet) and cancelled.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calc/function_plots.h"
#include "dialogs/commands/calc_dialog.h"
#include "dialogs/commands/colour_dialogs.h"
#include "dialogs/commands/iterate_dialog.h"
#include "dialogs/commands/label_multiple_dialog.h"
#include "dialogs/commands/parameter_dialog.h"
#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "dialogs/documents/script_step_list.h"
#include "dialogs/documents/script_view.h"
#include "dialogs/vmr_dialog.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/commands/custom_transforms.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/widgets/dialog_check.h"

namespace vmrtest {
namespace dialog_room_view_test {

// View pixels: a segment AB (and BC), a circle about D through E with a point P on it, clear of one another.
constexpr QPoint kA{140, 140}, kB{300, 140}, kC{220, 280}, kD{520, 180}, kE{600, 180}, kP{520, 260}, kBlank{700, 420};

class DialogRoomTest : public ProgramTest {
 protected:
  // The windows opened here remember where they stood: that goes back as it was, for the tests after.
  // The tool the Script View shows and the tool chosen go back as well.
  ~DialogRoomTest() override {
    ShowToolInScriptView(nullptr, nullptr);
    SelectTool(ToolType::kArrowTranslate);
    for (const auto& [place, was] : places_) *place = was;
  }
  const std::vector<std::pair<RememberedPlace*, RememberedPlace>> places_ = [] {
    std::vector<std::pair<RememberedPlace*, RememberedPlace>> places;
    for (RememberedPlace* place :
         {&TransformDialogPlace(), &IterateDialogPlace(), &CalcDialogPlace(), &ParameterDialogPlace(),
          &ThreeValueColourPlace(), &LabelMultiplePlace(), &SharedDialogPlace(), &SharedSheetPlace()})
      places.emplace_back(place, *place);
    return places;
  }();

  // A point just inside a text's left end, on its name rather than on a value box it may show.
  QPoint NameAt(const GObj* object) const {
    const QRect box = view()->SketchRectToClient(object->bounds);
    return {box.left() + 6, box.center().y()};
  }
  // The view point of a function plot at x.
  QPoint PlotAt(GObj* plot, double x) const {
    CurrentSketchScope scope(page());
    PointD point{};
    if (!FunctionPlotPointAt(plot, x, &point)) return QPoint(-1, -1);
    return view()->SketchPointToClient({ToSketchCoord(point.x), ToSketchCoord(point.y)});
  }
  // The object alone selected by a click of the arrow tool there.
  void Select(GObj* object, QPoint at) { EXPECT_EQ(SelectAt(at), object) << "at " << at.x() << ", " << at.y(); }
  // What a click of the arrow tool there selects alone (nothing selected before); null when it is not one
  // object.
  GObj* SelectAt(QPoint at) {
    ClickPaletteButton(kArrowButton);
    SelectNothing(kBlank);
    ClickSketch(at);
    WaitUntil([&] { return page()->selectionHead && !page()->selectionHead->nextSelected; });
    GObj* selected = page()->selectionHead;
    return selected && !selected->nextSelected ? selected : nullptr;
  }

  // The class of what a click of the arrow tool there selects alone.
  uint32_t ClassAt(QPoint at) {
    GObj* selected = SelectAt(at);
    return selected ? selected->classIndex : ObjClass::kNone;
  }
  // The colour strip left of a button's face: a click there selects the button without pressing it.
  QPoint StripOf(const GObj* button) const {
    const ButtonHead& head = *ButtonHeadOf(button);
    const int x = button->bounds.left + head.textLeft / 2;
    const int y = button->bounds.top + head.textTop + head.innerHeight / 2;
    return view()->SketchPointToClient({int16_t(x), int16_t(y)});
  }

  // A text dragged with the arrow tool from near its left end towards there, clear of the texts that come in
  // the same corner.
  void DragText(GObj* text, QPoint to) {
    ClickPaletteButton(kArrowButton);
    SelectNothing(kBlank);
    const QPoint from = NameAt(text);
    Drag(from, to);
    EXPECT_TRUE(WaitUntil([&] { return NameAt(text) != from; }))
        << "the text at " << from.x() << ", " << from.y() << " did not move";
  }

  // Opens a window by open (a menu item chosen with clicks) and checks its texts as soon as it holds the
  // program (modally, or watching the sketch), then cancels it. The window's title; empty when none opened.
  QString Check(const std::function<bool()>& open) {
    QString title;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* shown = QApplication::activeModalWidget();
      if (!shown) shown = SemiModalMode::WatchingWindow();
      if (!shown || !shown->isVisible() || !title.isEmpty()) return;
      title = shown->windowTitle();
      faults_ << TextFaults(shown);
      if (auto* dialog = qobject_cast<QDialog*>(shown))
        dialog->reject();
      else
        shown->close();
    });
    poll.start();
    if (!open()) return {};
    WaitUntil(
        [&] { return !title.isEmpty() && !QApplication::activeModalWidget() && !SemiModalMode::WatchingWindow(); });
    return title;
  }

  // The calculator that shows next takes "x" and OK.
  void TypeXAndOk() { WhenCalculatorShows("x"); }

  // The objects selected in turn by clicks of the arrow tool there, the first plain and the others with Shift.
  void SelectInTurn(const std::vector<std::pair<GObj*, QPoint>>& objects) {
    ClickPaletteButton(kArrowButton);
    SelectNothing(kBlank);
    for (size_t i = 0; i < objects.size(); ++i) ClickSketch(objects[i].second, i ? Qt::ShiftModifier : Qt::NoModifier);
    std::vector<GObj*> wanted;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) wanted.push_back(it->first);
    EXPECT_TRUE(WaitUntil([&] {
      std::vector<GObj*> selected;
      for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
      return selected == wanted;
    })) << objects.size()
        << " objects selected in turn";
  }

  // The next dialog that asks for a name takes the name typed into its field (the control id) and Enter.
  void WhenNameAsked(int field, const QString& name) {
    WhenModalShows("QDialog", [field, name](QWidget* dialog) {
      auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, field));
      if (!edit) {
        dialog->close();
        return;
      }
      edit->selectAll();
      QTest::keyClicks(edit, name);
      QTest::keyClick(edit, Qt::Key_Return);
    });
  }

  // Holds the palette's custom-tools button down until its drop-down shows, clicks the item that starts with
  // text there, and lets go; whether the item was there and enabled.
  bool ChooseFromToolsDropDown(const QString& text) {
    int group = 0;
    QToolButton* button =
        frame()->toolPalette()->buttonWidget(FindPaletteButtonOfTool(ToolType::kCustomToolsButton, &group));
    if (!button) return false;
    bool answered = false, chosen = false;
    WhenPopupShows([&](QMenu* menu) {
      QAction* item = ItemOf(menu, text);
      chosen = item && item->isEnabled();
      if (chosen)
        ClickItem(menu, item);
      else
        menu->close();
      answered = true;
    });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    WaitUntil([&] { return answered; });
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return chosen;
  }

  // A window to check: what is selected (or made and so selected) first, and the choice that opens it.
  struct Case {
    const char* name;
    std::function<void()> select;
    std::function<bool()> open;
  };
  // Each case's window checked and cancelled, its title printed; those that opened no window are noted.
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      c.select();
      if (HasFatalFailure()) return;
      const QString title = Check(c.open);
      std::printf("  %s: \"%s\"\n", c.name, title.toUtf8().constData());
      if (title.isEmpty()) notOpened_.push_back(c.name);
    }
  }
  bool Properties() { return ChooseMenuItem({"Edit", "Properties"}); }

  QStringList faults_;
  std::vector<std::string> notOpened_;
};

TEST_F(DialogRoomTest, EveryWindowTheCensusCannotOpenShowsItsTextsWhole) {
  // AB with its midpoint, the circle with P on it, D marked as the centre, AB's length tabulated twice.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kCompassButton);
  ClickSketch(kD);
  ClickSketch(kE);
  ClickPaletteButton(kPointButton);
  ClickSketch(kP);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPointOnPath).size() == 1; }));
  GObj* const segment = Made(Method::kSegment).empty() ? nullptr : Made(Method::kSegment)[0];
  GObj* const p = Made(Method::kPointOnPath)[0];
  GObj* const a = SelectAt(kA);
  ASSERT_NE(a, nullptr);
  Select(segment, (kA + kB) / 2);
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_NE(SelectAt(kD), nullptr);
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  Select(segment, (kA + kB) / 2 + QPoint(30, 0));
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
  GObj* const length = Made(Method::kMeasureLength)[0];
  ASSERT_TRUE(WaitUntil([&] { return length->bounds.right > length->bounds.left; }));
  DragText(length, {200, 330});
  Select(length, NameAt(length));
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Tabulate"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* const table = Made(Method::kTable)[0];
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.right > table->bounds.left; }));
  DragText(table, {200, 420});
  // A second entry, by a double click on the table: an entry to remove.
  const int oneEntry = table->bounds.bottom - table->bounds.top;
  ClickPaletteButton(kArrowButton);
  DoubleClickSketch(NameAt(table));
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.bottom - table->bounds.top > oneEntry; }));

  const auto properties = [&] { return Properties(); };
  const std::vector<Case> geometric = {
      {"Rotate", [&] { Select(a, kA); }, [&] { return ChooseOnceEnabled("Transform", "Rotate"); }},
      {"Dilate", [&] { Select(a, kA); }, [&] { return ChooseOnceEnabled("Transform", "Dilate"); }},
      {"Iterate", [&] { Select(a, kA); }, [&] { return ChooseOnceEnabled("Transform", "Iterate"); }},
      {"a new animation button of a point on a circle", [&] { Select(p, kP); },
       [&] { return ChooseButtonItem("Animation"); }},
      {"the point's sheet", [&] { Select(p, kP); }, properties},
      {"the table's sheet", [&] { Select(table, NameAt(table)); }, properties},
      {"Add Table Data", [&] { Select(table, NameAt(table)); },
       [&] { return ChooseOnceEnabled("Number", "Add Table Data"); }},
      {"Remove Table Data", [&] { Select(table, NameAt(table)); },
       [&] { return ChooseOnceEnabled("Number", "Remove Table Data"); }},
  };
  Run(geometric);
  if (HasFatalFailure()) return;

  // An animation button of P kept with OK, then selected by its colour strip (a click on its face would
  // press it): its sheet, and a presentation of it.
  Select(p, kP);
  bool kept = false;
  WhenSheetShowsPressOk(&kept);
  ASSERT_TRUE(ChooseButtonItem("Animation"));
  ASSERT_TRUE(WaitUntil([&] { return kept && Buttons().size() == 1; }));
  GObj* const button = Buttons()[0];
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(button)); }));
  Run({
      {"the button's sheet", [&] { Select(button, StripOf(button)); }, properties},
      {"a new presentation of the button", [&] { Select(button, StripOf(button)); },
       [&] { return ChooseButtonItem("Presentation"); }},
  });
  if (HasFatalFailure()) return;

  // A parameter by Number › New Parameter… and OK: it is selected then.
  WhenModalShows("QDialog", [](QWidget* dialog) {
    if (auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk)))
      QTest::mouseClick(ok, Qt::LeftButton);
    else
      dialog->close();
  });
  ASSERT_TRUE(ChooseOnceEnabled("Number", "New Parameter"));
  GObj* parameter = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    parameter = page()->selectionHead;
    return parameter && parameter->classIndex == ObjClass::kCalculation &&
           parameter->bounds.right > parameter->bounds.left;
  }));
  // y = x plotted by Graph › Plot New Function….
  TypeXAndOk();
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot New Function"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 1; }));
  GObj* const plot = Made(Method::kFunctionPlot)[0];
  // The function the plot draws: the calculation made with it.
  GObj* function = nullptr;
  for (GObj* o : Objects())
    if (o->classIndex == ObjClass::kCalculation && o != parameter) function = o;
  ASSERT_NE(function, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return function->bounds.right > function->bounds.left; }));
  DragText(function, {140, 560});
  Run({
      {"the parameter's sheet", [&] { Select(parameter, NameAt(parameter)); }, properties},
      {"the function's sheet", [&] { Select(function, NameAt(function)); }, properties},
      {"the function's calculator", [&] { Select(function, NameAt(function)); },
       [&] { return ChooseOnceEnabled("Edit", "Edit Function"); }},
      {"the plot's sheet", [&] { Select(plot, PlotAt(plot, 1.3)); }, properties},
      // The x-axis between its ticks, right of the origin.
      {"the axis's sheet",
       [&] {
         EXPECT_EQ(ClassAt({PlotAt(plot, 2.5).x(), PlotAt(plot, 0).y()}), ObjClass::kAxis);
       },
       properties},
  });
  if (HasFatalFailure()) return;

  // A second function, y = x again, by Number › New Function…: Plot Parametric Curve takes the two. Plot Table
  // Data takes the table.
  TypeXAndOk();
  ASSERT_TRUE(ChooseOnceEnabled("Number", "New Function"));
  GObj* second = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && o != parameter && o != function) second = o;
    return second && second->bounds.right > second->bounds.left;
  }));
  DragText(second, {300, 600});
  Run({
      {"Plot Parametric Curve",
       [&] {
         SelectInTurn({{function, NameAt(function)}, {second, NameAt(second)}});
       },
       [&] { return ChooseOnceEnabled("Graph", "Plot Parametric Curve"); }},
      {"Plot Table Data", [&] { Select(table, NameAt(table)); },
       [&] { return ChooseOnceEnabled("Graph", "Plot Table Data"); }},
  });
  if (HasFatalFailure()) return;

  // Edit › Action Buttons › Sound with the function selected asks whether a function that does not oscillate is
  // to be heard; answered Yes, it makes the sound button, selected then by its colour strip for its sheet.
  Run({{"the question a new sound button asks", [&] { Select(function, NameAt(function)); },
        [&] { return ChooseButtonItem("Sound"); }}});
  if (HasFatalFailure()) return;
  Select(function, NameAt(function));
  WhenModalShows("QMessageBox", [](QWidget* question) {
    auto* box = static_cast<QMessageBox*>(question);
    QAbstractButton* yes = box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->button(QMessageBox::Ok);
    if (yes)
      QTest::mouseClick(yes, Qt::LeftButton);
    else
      box->reject();
  });
  ASSERT_TRUE(ChooseButtonItem("Sound"));
  ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 2; }));
  GObj* const sound = Buttons()[1];
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(sound)); }));
  Run({{"the sound button's sheet", [&] { Select(sound, StripOf(sound)); }, properties}});
  if (HasFatalFailure()) return;

  EXPECT_TRUE(notOpened_.empty()) << "no window opened for: " << testing::PrintToString(notOpened_);
  EXPECT_TRUE(faults_.isEmpty()) << "texts shown wrong:\n  " << faults_.join("\n  ").toStdString();
}

TEST_F(DialogRoomTest, TheWindowsOfTransformsToolsMarkersPicturesAndLociShowTheirTextsWhole) {
  // Segments AB and BC, AB's midpoint M, the circle about D through E with P on it, the lengths of AB and BC
  // and the circle's radius.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ClickSketch(kB);
  ClickSketch(kC);
  ClickPaletteButton(kCompassButton);
  ClickSketch(kD);
  ClickSketch(kE);
  ClickPaletteButton(kPointButton);
  ClickSketch(kP);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPointOnPath).size() == 1 && Made(Method::kSegment).size() == 2; }));
  GObj* const a = SelectAt(kA);
  GObj* const c = SelectAt(kC);
  GObj* const p = SelectAt(kP);
  const QPoint onAB = kA + QPoint(40, 0), onBC = (kB + kC) / 2, onCircle = kD - QPoint(0, kE.x() - kD.x());
  ASSERT_TRUE(a && c && p);
  const auto measure = [&](QPoint at, const char* item, QPoint to) -> GObj* {
    GObj* const measured = SelectAt(at);
    EXPECT_NE(measured, nullptr) << item;
    const size_t before = Objects().size();
    EXPECT_TRUE(ChooseOnceEnabled("Measure", item)) << item;
    EXPECT_TRUE(WaitUntil([&] { return Objects().size() == before + 1 && page()->selectionHead; })) << item;
    GObj* const value = Objects().back();
    EXPECT_TRUE(WaitUntil([&] { return value->bounds.right > value->bounds.left; })) << item;
    DragText(value, to);
    return value;
  };
  GObj* const lengthAB = measure(onAB, "Length", {140, 360});
  GObj* const lengthBC = measure(onBC, "Length", {140, 410});
  GObj* const radius = measure(onCircle, "Radius", {140, 460});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(SelectAt(onAB), nullptr);
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 1; }));
  GObj* const m = Made(Method::kMidpoint)[0];
  const QPoint kM = (kA + kB) / 2;

  Run({
      {"Define Custom Transform",
       [&] {
         SelectInTurn({{a, kA}, {m, kM}});
       },
       [&] { return ChooseOnceEnabled("Transform", "Define Custom Transform"); }},
      {"Label Multiple Objects",
       [&] {
         SelectInTurn({{a, kA}, {c, kC}});
       },
       [&] { return ChooseOnceEnabled("Display", "Label"); }},
      {"Parametric Color of three values",
       [&] {
         SelectInTurn({{lengthAB, NameAt(lengthAB)}, {lengthBC, NameAt(lengthBC)}, {radius, NameAt(radius)}, {a, kA}});
       },
       [&] {
         return ChooseMenuItem({"Display", "Color", "Parametric"});
       }},
  });
  if (HasFatalFailure()) return;
  // A custom transformation of A to M, named and kept: the one Edit Custom Transforms lists.
  SelectInTurn({{a, kA}, {m, kM}});
  WhenNameAsked(CustomToolControl::kTransformName, "Fold");
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Define Custom Transform"));
  ASSERT_TRUE(WaitUntil([&] { return CustomTransformCount(page()) == 1; }));
  Run({{"Edit Custom Transforms", [&] { SelectNothing(kBlank); },
        [&] { return ChooseOnceEnabled("Transform", "Edit Custom Transforms"); }}});
  if (HasFatalFailure()) return;

  // The custom tools: New Tool for B, C and BC, then the tool "Edge" kept, Tool Options and the Script View.
  GObj* const b = SelectAt(kB);
  GObj* const bc = SelectAt(onBC);
  Run({{"New Tool",
        [&] {
          SelectInTurn({{b, kB}, {c, kC}, {bc, onBC}});
        },
        [&] { return ChooseFromToolsDropDown("Create New Tool"); }}});
  if (HasFatalFailure()) return;
  SelectInTurn({{b, kB}, {c, kC}, {bc, onBC}});
  WhenNameAsked(CustomToolControl::kToolName, "Edge");
  ASSERT_TRUE(ChooseFromToolsDropDown("Create New Tool"));
  SketchDocument* const document = page()->document;
  ASSERT_TRUE(WaitUntil([&] { return DocumentToolList(document) && DocumentToolList(document)->count == 1; }));
  Run({{"Tool Options", [&] { SelectNothing(kBlank); }, [&] { return ChooseFromToolsDropDown("Tool Options"); }}});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ChooseFromToolsDropDown("Show Script View"));
  CScriptView* const script = frame()->scriptView();
  ASSERT_TRUE(WaitUntil([&] { return script && script->isVisible(); }));
  faults_ << TextFaults(script);
  // A double click on the tool's first given in the Script View opens its sheet.
  Run({{"the sheet of the tool's given", [] {},
        [&] {
          QListWidget* rows = script->list();
          if (!rows || rows->count() < 2) return false;
          const QPoint given = rows->visualItemRect(rows->item(1)).center();
          QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, given);
          return true;
        }}});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ChooseFromToolsDropDown("Hide Script View"));
  ASSERT_TRUE(WaitUntil([&] { return !script->isVisible(); }));

  // A tick mark on AB and the angle ABC marked by the marker tool, a picture pasted from the clipboard: each
  // selected as it is made.
  const auto marked = [&](uint32_t classIndex) {
    ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead && page()->selectionHead->classIndex == classIndex; }));
  };
  QImage picture(60, 40, QImage::Format_ARGB32);
  picture.fill(0xFF2040C0);
  Run({
      {"the tick mark's sheet",
       [&] {
         ASSERT_TRUE(ChooseTool(ToolType::kMarker));
         ClickSketch(onAB);
         marked(ObjClass::kTickMark);
       },
       [&] { return Properties(); }},
      {"the angle marker's sheet",
       [&] {
         ASSERT_TRUE(ChooseTool(ToolType::kMarker));
         Drag(kB, kB + QPoint(-50, 30));
         marked(ObjClass::kAngleMarker);
       },
       [&] { return Properties(); }},
      {"the picture's sheet",
       [&] {
         QApplication::clipboard()->setImage(picture);
         ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
         marked(ObjClass::kPicture);
       },
       [&] { return Properties(); }},
  });
  if (HasFatalFailure()) return;
  QApplication::clipboard()->clear();

  // A iterated to M through the Iterate dialog (M clicked in the sketch, then Iterate): the sheet of the image
  // of M, a quarter of AB from B.
  Select(a, kA);
  bool iterated = false;
  WhenWindowHolds(
      frame(), [](QWidget* w) { return dynamic_cast<CIterateDlg*>(w) != nullptr; },
      [&](QWidget* dialog) {
        ClickSketch(kM);
        if (WaitUntil([&] { return FindControl(dialog, kIdOk)->isEnabled(); }))
          QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
        else
          static_cast<QDialog*>(dialog)->reject();
        iterated = true;
      });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Iterate"));
  ASSERT_TRUE(WaitUntil([&] { return iterated && !SemiModalMode::WatchingWindow(); }));
  const QPoint image = kB + (kA - kB) / 4;
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), image); }));
  // The segment DP and its locus as P runs along the circle, selected as it is made.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kD);
  ClickSketch(kP);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 3; }));
  GObj* const dp = Made(Method::kSegment)[2];
  Run({
      {"the iterated image's sheet", [&] { EXPECT_EQ(ClassAt(image), ObjClass::kIteratedImage); },
       [&] { return Properties(); }},
      {"the locus's sheet",
       [&] {
         SelectInTurn({{p, kP}, {dp, (kD + kP) / 2}});
         ASSERT_TRUE(ChooseOnceEnabled("Construct", "Locus"));
         ASSERT_TRUE(
             WaitUntil([&] { return page()->selectionHead && page()->selectionHead->classIndex == ObjClass::kPlot; }));
       },
       [&] { return Properties(); }},
  });
  if (HasFatalFailure()) return;

  EXPECT_TRUE(notOpened_.empty()) << "no window opened for: " << testing::PrintToString(notOpened_);
  EXPECT_TRUE(faults_.isEmpty()) << "texts shown wrong:\n  " << faults_.join("\n  ").toStdString();
}

}  // namespace dialog_room_view_test
}  // namespace vmrtest
