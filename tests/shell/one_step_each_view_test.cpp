// Every change a user makes in the running program is one undo step that takes all of it back, and Redo gives
// back exactly what Undo took: a table of short sequences, each replayed from a fresh start through the menus,
// the tools and the context menu, compares the page's bytes, the labels the page shows and the defaults of new
// objects before the step, after Undo and after Redo. A command that changes nothing that is saved (Copy) makes
// no step and leaves the document unmodified.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "dialogs/commands/calc_dialog.h"
#include "dialogs/commands/label_multiple_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/engine_defaults.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/style_defaults_undo.h"
#include "model/undo_groups.h"
#include "render/colour_utils.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/label_sequences.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace one_step_each_view_test {

constexpr QPoint kA{160, 160}, kB{360, 160}, kC{260, 320}, kD{460, 320};
constexpr QPoint kEmpty{600, 460};
// The Hidden box of an object's Properties sheet.
constexpr int kHiddenBox = 1066;

class ProgramSteps : public ProgramTest {
 protected:
  // The styles of new objects and the Label Multiple Objects dialog's choices outlive the program: the next
  // test starts from those this one found.
  ~ProgramSteps() override {
    InstallEngineDefaults(defaults_);
    LabelMultiplePlace() = place_;
    std::copy_n(pattern_.c_str(), pattern_.size() + 1, CurrentLabelPattern());
  }
  const EngineDefaults defaults_ = EngineDefaultsRecord();
  RememberedPlace place_ = LabelMultiplePlace();
  std::u16string pattern_{CurrentLabelPattern()};

  void SelectInOrder(const std::vector<QPoint>& points) { ProgramTest::SelectInOrder(kEmpty, points); }
  uint32_t Depth() const {
    CurrentSketchScope current(page());
    return UndoDepth();
  }
  StyleDefaults Defaults() const {
    CurrentSketchScope current(page());
    return StyleDefaultsNow();
  }
  static bool SameDefaults(const StyleDefaults& a, const StyleDefaults& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  // What every object's text reads (a measurement's name, a caption) and its label, in the page's order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    CurrentSketchScope current(page());
    for (GObj* o : Objects()) {
      std::string text;
      if (HasTextObjectPart(o) && TextObjectPartOf(o)->tree) {
        MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
        text.resize(size_t(std::max(WriteMfs(TextObjectPartOf(o)->tree, nullptr, &options), 0)));
        WriteMfs(TextObjectPartOf(o)->tree, text.data(), &options);
      }
      int length = 0;
      const char16_t* label = LabelText(LabelOf(o), &length);
      texts.push_back(text + " / " + QString::fromUtf16(label, std::max(length, 0)).toStdString());
    }
    return texts;
  }
  // The page as it is saved, its object texts and the defaults of new objects, nothing selected.
  struct State {
    QByteArray bytes;
    std::vector<std::string> texts;
    StyleDefaults defaults;
  };
  State Now() {
    SelectInOrder({});
    return {PageBytesSelecting({}), Texts(), Defaults()};
  }
  void ExpectState(const State& expected, const char* when) {
    SCOPED_TRACE(when);
    const State now = Now();
    EXPECT_TRUE(WaitUntil([&] { return PageBytesSelecting({}) == expected.bytes; }))
        << FirstDifference(PageBytesSelecting({}), expected.bytes);
    EXPECT_EQ(Texts(), expected.texts);
    EXPECT_TRUE(SameDefaults(now.defaults, expected.defaults)) << "the defaults of new objects differ";
  }

  // Segments AB and BC drawn with the segment tool (the second starts on B), and A hidden.
  void TwoSegmentsMeetingAtHiddenA() {
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch(kA);
    ClickSketch(kB);
    ClickSketch(kB);
    ClickSketch(kC);
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2 && Objects().size() == 5; }));
    // A hidden: the angle's first side has no shown point to name it by.
    SelectInOrder({kA});
    ASSERT_TRUE(ChooseOnceEnabled("Display", "Hide"));
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).front()->hiddenState != kShown; }));
  }
  // A free point B with three segments to A, C and D.
  void PointWithThreeSegments() {
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    for (QPoint to : {kA, kC, kD}) {
      ClickSketch(kB);
      ClickSketch(to);
    }
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 3 && Objects().size() == 7; }));
  }
  // Points A, B, C, the angle BAC measured and a calculation of it.
  void MeasuredAngle() {
    ClickPaletteButton(kPointButton);
    for (QPoint at : {kA, kB, kC}) ClickSketch(at);
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 3; }));
    SelectInOrder({kB, kA, kC});
    ASSERT_TRUE(ChooseOnceEnabled("Measure", "Angle"));
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureAngle).size() == 1; }));
    GObj* angle = Made(Method::kMeasureAngle).front();
    ASSERT_TRUE(WaitUntil([&] { return angle->bounds.right > angle->bounds.left; }));
    // A calculation of twice the angle, the measurement clicked into the calculator.
    SelectInOrder({});
    bool answered = false;
    WhenModalShows("QDialog", [&](QWidget* dialog) {
      dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
      ClickSketch(view()->SketchRectToClient(angle->bounds).center());
      QWidget* area = FindControl(dialog, CalcControl::kExpression);
      QWidget* ok = FindControl(dialog, kIdOk);
      if (area && ok && WaitUntil([] { return TheCalcEditor().count == 1; })) {
        QTest::keyClicks(area, "*2");
        answered = WaitUntil([ok] { return ok->isEnabled(); });
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
      } else {
        dialog->close();
      }
    });
    ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    ASSERT_TRUE(WaitUntil([&] { return Objects().back()->classIndex == ObjClass::kCalculation; }));
  }
  void TwoSegments() {
    OneSegment();
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch(kC);
    ClickSketch(kD);
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2; }));
  }
  void OneSegment() {
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch(kA);
    ClickSketch(kB);
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  }
  // A point of the coordinate system's x axis, two and a half grid steps right of the origin.
  QPoint OnXAxis() const {
    for (GObj* o : Objects()) {
      if (o->classIndex != ObjClass::kCoordinateSystem) continue;
      const CoordinateSystemGeometry& g = CoordinateSystemOf(o);
      return view()->SketchPointToClient({ToSketchCoord(g.originX + 2.5 * g.gridStepX), ToSketchCoord(g.originY)});
    }
    return kEmpty;
  }
  // A double click of the text tool, and OK on the Label page it opens.
  bool DoubleClickWithTextTool(QPoint at) {
    if (!ChooseTool(ToolType::kText)) return false;
    bool seen = false;
    WhenSheetShowsPressOk(&seen);
    DoubleClickSketch(at);
    return WaitUntil([&] { return seen; });
  }
  // Display › Label… over the selection, the first label typed.
  bool LabelMultiple(const QString& first) {
    WhenModalShows("QDialog", [first](QWidget* modal) {
      auto* edit = qobject_cast<QLineEdit*>(FindControl(modal, LabelMultipleControl::kFirstLabel));
      if (edit) {
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, first);
      }
      QWidget* ok = FindControl(modal, edit ? kIdOk : kIdCancel);
      QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    return ChooseOnceEnabled("Display", "Label");
  }
  // Display › Color › the first swatch of the colour the object already has, or of another.
  bool ColourItAlreadyHas(const GObj* object) { return ChooseSwatch(object, true); }
  bool ColourOtherThan(const GObj* object) { return ChooseSwatch(object, false); }
  bool ChooseSwatch(const GObj* object, bool same) {
    QMenu* colours = OpenSubmenu(OpenMenu("Display"), "Color");
    for (int k = 0; colours && k < 16; ++k) {
      if (((CustomColours()[size_t(k)] & 0xFFFFFF) == (object->colour & 0xFFFFFF)) != same) continue;
      if (QAction* swatch = ItemWithId(colours, kCommandPaletteFirst + k)) {
        ClickItem(colours, swatch);
        return true;
      }
    }
    CloseMenus();
    return false;
  }
};

class OneStepEachViewTest : public ProgramSteps, public ::testing::WithParamInterface<int> {
 protected:
  // One sequence of the table: what it starts from, what it selects, the step, and what the Edit menu then
  // offers to take back (none: not compared). A sequence with steps 0 changes nothing that is saved.
  struct Sequence {
    const char* name;
    std::function<void()> build;
    std::vector<QPoint> selection;
    std::function<bool()> step;
    const char* undoText = nullptr;
    int steps = 1;
  };
  std::vector<Sequence> Table();
};

const char* const kNames[] = {
    "AngleBisectorOfTwoSegments",
    "MeasureAngleOfTwoSegments",
    "LabelMultipleUnderAMeasurement",
    "SplitPoint",
    "TextToolClickOnSegment",
    "TextToolDoubleClickOnSegment",
    "TextToolDoubleClickOnLabelledSegment",
    "TextToolClickOnAxis",
    "TextToolDoubleClickOnAxis",
    "LineStyleObjectsHave",
    "ColourObjectsHave",
    "HideGrid",
    "CopyAllOfAnOpenedDocument",
};

std::vector<OneStepEachViewTest::Sequence> OneStepEachViewTest::Table() {
  const QPoint ab = (kA + kB) / 2, bc = (kB + kC) / 2, cd = (kC + kD) / 2;
  return {
      {"AngleBisectorOfTwoSegments",
       [=, this] { TwoSegmentsMeetingAtHiddenA(); },
       {ab, bc},
       [=, this] { return ChooseOnceEnabled("Construct", "Angle Bisector"); }},
      {"MeasureAngleOfTwoSegments",
       [=, this] { TwoSegmentsMeetingAtHiddenA(); },
       {ab, bc},
       [=, this] { return ChooseOnceEnabled("Measure", "Angle"); }},
      {"LabelMultipleUnderAMeasurement",
       [=, this] { MeasuredAngle(); },
       {kA, kB},
       [=, this] { return LabelMultiple("P"); },
       "Undo Change Points"},
      {"SplitPoint",
       [=, this] { PointWithThreeSegments(); },
       {},
       [=, this] { return ChooseContextMenuItem(kB, "Split Point"); },
       "Undo Split Point"},
      {"TextToolClickOnSegment",
       [=, this] { OneSegment(); },
       {},
       [=, this] {
         if (!ChooseTool(ToolType::kText)) return false;
         ClickSketch(ab);
         return true;
       }},
      {"TextToolDoubleClickOnSegment",
       [=, this] { OneSegment(); },
       {},
       [=, this] { return DoubleClickWithTextTool(ab); }},
      {"TextToolDoubleClickOnLabelledSegment",
       [=, this] {
         OneSegment();
         SelectInOrder({ab});
         ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Label"));
       },
       {},
       [=, this] { return DoubleClickWithTextTool(ab); }},
      {"TextToolClickOnAxis",
       [=, this] { ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System")); },
       {},
       [=, this] {
         if (!ChooseTool(ToolType::kText)) return false;
         ClickSketch(OnXAxis());
         return true;
       }},
      {"TextToolDoubleClickOnAxis",
       [=, this] { ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System")); },
       {},
       [=, this] { return DoubleClickWithTextTool(OnXAxis()); }},
      // Segments AB and CD; AB restyled, which makes its style the default; CD then given the style it has.
      {"LineStyleObjectsHave",
       [=, this] {
         TwoSegments();
         SelectInOrder({ab});
         ASSERT_TRUE(ChooseMenuItem({"Display", "Line Style", "Dashed"}));
         ASSERT_TRUE(WaitUntil(
             [&] { return Made(Method::kSegment).front()->lineStyle != Made(Method::kSegment).back()->lineStyle; }));
       },
       {cd},
       [=, this] {
         return ChooseMenuItem({"Display", "Line Style", "Solid"});
       },
       "Undo Change Segment"},
      {"ColourObjectsHave",
       [=, this] {
         TwoSegments();
         SelectInOrder({ab});
         ASSERT_TRUE(ColourOtherThan(Made(Method::kSegment).front()));
         ASSERT_TRUE(WaitUntil(
             [&] { return Made(Method::kSegment).front()->colour != Made(Method::kSegment).back()->colour; }));
       },
       {cd},
       [=, this] { return ColourItAlreadyHas(Made(Method::kSegment).back()); },
       "Undo Change Segment"},
      {"HideGrid",
       [=, this] { ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System")); },
       {},
       [=, this] { return ChooseOnceEnabled("Graph", "Hide Grid"); },
       "Undo Hide Grid"},
      {"CopyAllOfAnOpenedDocument",
       [=, this] {
         OneSegment();
         SelectInOrder({ab});
         ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
         ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
         const QString path = QString::fromStdString(home_.PathOf("copied.vmr"));
         ASSERT_TRUE(window()->appDocument()->DoSave(path, true));
         CChildFrame* saved = window();
         ASSERT_NE(OpenDocumentAsCopy(path), nullptr);
         ASSERT_TRUE(WaitUntil([&] { return window() != saved && page() && Objects().size() == 4; }));
       },
       {},
       [=, this] {
         PressSketchKey(Qt::Key_A, Qt::ControlModifier);
         PressSketchKey(Qt::Key_C, Qt::ControlModifier);
         return WaitUntil([&] { return page()->selectionHead != nullptr; });
       },
       nullptr,
       0},
  };
}

TEST_P(OneStepEachViewTest, IsOneStepThatUndoTakesBackAndRedoGivesBack) {
  const std::vector<Sequence> table = Table();
  ASSERT_EQ(table.size(), std::size(kNames));
  const Sequence& s = table[size_t(GetParam())];
  ASSERT_STREQ(s.name, kNames[GetParam()]);
  s.build();
  ASSERT_FALSE(HasFatalFailure());
  // The document stands as saved: what follows alone counts as a change.
  {
    CurrentSketchScope current(page());
    page()->savedPosition = page()->undoPosition;
    SetDocumentModified(page()->document, 0);
  }
  const State before = Now();
  UndoEntry* const stepBefore = page()->undoPosition;
  const uint32_t depth = Depth();
  SelectInOrder(s.selection);
  ASSERT_TRUE(s.step());
  if (s.steps == 0) {
    EXPECT_EQ(page()->undoPosition, stepBefore) << "a step was made";
    ExpectState(before, "after the command");
    EXPECT_FALSE(IsDocumentModified(page()->document, nullptr)) << "the document counts as changed";
    return;
  }
  ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition != stepBefore; })) << "the change made no undo step";
  EXPECT_EQ(Depth(), depth + 1) << "one choice, one step";
  if (s.undoText) {
    EXPECT_EQ(UndoItemText().toStdString(), s.undoText);
  }
  const State after = Now();

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition == stepBefore; }));
  ExpectState(before, "after Undo");
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
  ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition != stepBefore; }));
  ExpectState(after, "after Redo");
}

INSTANTIATE_TEST_SUITE_P(Sequences, OneStepEachViewTest, ::testing::Range(0, int(std::size(kNames))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kNames[info.param]); });

using ProgramStepsViewTest = ProgramSteps;

// A segment hidden with the Hidden box of its Properties sheet and OK leaves the view at once: no selection
// outline stays painted where it was once a click on empty paper took the selection away.
TEST_F(ProgramStepsViewTest, ASegmentHiddenThroughItsSheetLeavesTheView) {
  OneSegment();
  const QPoint ab = (kA + kB) / 2;
  const QPoint along = (3 * kA + kB) / 4;
  // Ink across the segment's place, its selection outline's width included, as the screen shows it (a
  // grab of the view would paint it whole anew).
  const auto inkedAcross = [&](QPoint at) {
    const QPoint corner = viewport()->mapTo(frame(), QPoint(0, 0));
    const QImage image =
        QGuiApplication::primaryScreen()
            ->grabWindow(frame()->winId(), corner.x(), corner.y(), viewport()->width(), viewport()->height())
            .toImage();
    for (int dy = -8; dy <= 8; dy += 2)
      if (Inked(image, at + QPoint(0, dy))) return true;
    return false;
  };
  SelectInOrder({ab});
  ASSERT_TRUE(WaitUntil([&] { return inkedAcross(along); })) << "the screen shows the segment";
  bool ran = false;
  // The sheet stays where it opened, over the sketch.
  WhenSheetWatches([&](CPropDlg* sheet) {
    ran = true;
    auto* hidden = qobject_cast<QCheckBox*>(FindControl(sheet, kHiddenBox));
    ASSERT_NE(hidden, nullptr);
    QTest::mouseClick(hidden, Qt::LeftButton, Qt::NoModifier, QPoint(8, hidden->height() / 2));
    ASSERT_TRUE(WaitUntil([&] { return hidden->isChecked(); }));
    auto* ok = qobject_cast<QAbstractButton*>(FindControl(sheet, kIdOk));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Properties"));
  ASSERT_TRUE(ran);
  GObj* segment = Made(Method::kSegment).front();
  ASSERT_TRUE(WaitUntil([&] { return segment->hiddenState != kShown; }));
  ClickSketch(kEmpty);
  EXPECT_TRUE(WaitUntil([&] { return !inkedAcross(along) && !inkedAcross(ab); })) << "the hidden segment still shows";
}

// Construct › Locus over a selection it cannot use (a point on a segment alone, or with a free point that
// does not depend on it) is disabled, or says why it makes nothing: it never does nothing silently.
TEST_F(ProgramStepsViewTest, LocusOverASelectionItCannotUseSaysWhy) {
  OneSegment();
  ClickPaletteButton(kPointButton);
  const QPoint onSegment = (kA + 3 * kB) / 4;
  ClickSketch(onSegment);
  ClickSketch(kD);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPointOnPath).size() == 1 && Made(Method::kFree).size() == 3; }));
  struct Selection {
    const char* what;
    std::vector<QPoint> points;
  };
  const Selection selections[] = {
      {"a point on a segment alone", {onSegment}},
      {"a point on a segment and a free point", {onSegment, kD}},
      {"a free point and a point on a segment", {kD, onSegment}},
  };
  for (const Selection& selection : selections) {
    SCOPED_TRACE(selection.what);
    SelectInOrder(selection.points);
    UndoEntry* const stepBefore = page()->undoPosition;
    bool told = false;
    WhenMessageDialogShows([&](QWidget* message) {
      told = true;
      message->close();
    });
    // Chosen when the menu shows it enabled.
    if (!ChooseMenuItem("Construct", "Locus")) continue;
    EXPECT_TRUE(WaitUntil([&] { return told || page()->undoPosition != stepBefore; }))
        << "Locus was offered, made nothing and said nothing";
    EXPECT_EQ(page()->undoPosition, stepBefore) << "a locus of a selection that defines none";
  }
}

// A Translate… given up on after an Undo leaves the step taken back to Redo (its preview's own steps drop
// nothing); and Undo all, step by step, then Redo all over a sketch holding a value plotted on an axis and a
// Link button leaves each step taken back to be redone.
TEST_F(ProgramStepsViewTest, UndoAllThenRedoAllKeepsEveryStepToRedo) {
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  SelectInOrder({});
  const auto pressInModal = [this](int id) {
    WhenModalShows("QDialog", [id](QWidget* dialog) {
      QWidget* button = FindControl(dialog, id);
      if (!button) button = FindControl(dialog, kIdCancel);
      if (button && WaitUntil([button] { return button->isEnabled(); })) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
      } else {
        dialog->close();
      }
    });
  };
  const size_t objects = Objects().size();
  pressInModal(kIdOk);
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Value"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() > objects; })) << "no value plotted";
  SelectInOrder({});
  bool sheetSeen = false;
  WhenSheetShowsPressOk(&sheetSeen);
  ASSERT_TRUE(ChooseButtonItem("Link"));
  ASSERT_TRUE(WaitUntil([&] { return sheetSeen && Buttons().size() == 1; }));
  ClickPaletteButton(kPointButton);
  ClickSketch(kD);
  ClickSketch(kC);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() >= 2; }));
  UndoEntry* const pointC = page()->undoPosition;
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return page()->redoPosition == pointC; }));
  SelectInOrder({kD});
  UndoEntry* const beforeTranslate = page()->undoPosition;
  pressInModal(kIdCancel);
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Translate"));
  ASSERT_TRUE(WaitUntil([&] { return !QApplication::activeModalWidget(); }));
  EXPECT_EQ(page()->undoPosition, beforeTranslate);
  EXPECT_EQ(page()->redoPosition, pointC) << "the Translate… given up on dropped the step Undo took back";
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
  ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition == pointC; }));

  // Undo all, step by step: each step taken back is the one Redo offers.
  std::vector<UndoEntry*> undone;
  while (UndoEntry* entry = page()->undoPosition) {
    SCOPED_TRACE("undo step " + std::to_string(undone.size() + 1));
    ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
    ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition != entry; }));
    undone.push_back(entry);
    SelectInOrder({});
    ASSERT_EQ(page()->redoPosition, entry) << "the step just taken back is not offered to Redo";
  }
  // Redo all, likewise.
  for (auto it = undone.rbegin(); it != undone.rend(); ++it) {
    SCOPED_TRACE("redo step " + std::to_string(undone.rend() - it));
    ASSERT_EQ(page()->redoPosition, *it) << "Redo no longer offers a step taken back";
    ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
    ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition == *it; }));
    SelectInOrder({});
  }
  EXPECT_EQ(page()->redoPosition, nullptr);
}

}  // namespace one_step_each_view_test
}  // namespace vmrtest
