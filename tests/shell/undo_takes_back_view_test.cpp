// Commands that change labels, tracing and text styles are steps of their own in the running program: Display ›
// Label… over two points, Show Label, Trace and Bold on a caption are each taken back by Edit › Undo, which
// leaves the sketch's bytes as they were, keeps the step made before the command, and leaves new captions
// in the style they had before.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/expression.h"
#include "calc/tables.h"
#include "dialogs/commands/label_multiple_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "foundation/text_style.h"
#include "interact/commands/custom_transforms.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_define.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/tool_dispatch.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "render/colour_utils.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/recording_host.h"
#include "text/editor/mfs_editor.h"
#include "text/labels/label_sequences.h"
#include "text/labels/labels.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace undo_takes_back_view_test {

constexpr QPoint kA{160, 160}, kB{360, 160}, kC{260, 320};
constexpr QPoint kEmpty{40, 40};

class UndoTakesBackViewTest : public ProgramTest {
 protected:
  // Bold makes new captions bold while it is done: the next test starts from the defaults this one found.
  ~UndoTakesBackViewTest() override {
    InstallEngineDefaults(defaults_);
    LabelMultiplePlace() = place_;
    std::copy_n(pattern_.c_str(), pattern_.size() + 1, CurrentLabelPattern());
  }

  QString UndoItemText() {
    QMenu* edit = OpenMenu("Edit");
    QAction* undo = edit ? edit->actions().value(0) : nullptr;
    QString text = undo && undo->isEnabled() ? undo->text() : QString();
    CloseMenus();
    return text.section('\t', 0, 0).remove('&').trimmed();
  }

  MfsEditor* Editor() const {
    CurrentSketchScope scope(page());
    return CurrentTextEditor();
  }
  std::vector<GObj*> Captions() const {
    std::vector<GObj*> captions;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCaption) captions.push_back(o);
    return captions;
  }
  // A caption typed with the text tool and closed.
  GObj* TypeCaption(QPoint at, const QString& text) {
    const size_t before = Captions().size();
    if (!ChooseTool(ToolType::kText)) return nullptr;
    ClickSketch(at);
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (!WaitUntil([&] { return Editor() != nullptr; })) return nullptr;
    QTest::keyClicks(view(), text);
    ClickSketch({at.x(), at.y() + 160});
    if (!WaitUntil([&] { return Editor() == nullptr && Captions().size() == before + 1; })) return nullptr;
    return Captions().back();
  }
  std::vector<GObj*> Points() const {
    std::vector<GObj*> points;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kPoint) points.push_back(o);
    return points;
  }
  QPoint CentreOf(const GObj* object) const { return view()->SketchRectToClient(object->bounds).center(); }

  // A place where nothing stands.
  QPoint empty_ = kEmpty;
  const EngineDefaults defaults_ = EngineDefaultsRecord();
  RememberedPlace place_ = LabelMultiplePlace();
  std::u16string pattern_{CurrentLabelPattern()};
};

TEST_F(UndoTakesBackViewTest, LabelShowLabelTraceAndBoldAreTakenBackWithoutTheStepBefore) {
  ClickPaletteButton(kPointButton);
  for (QPoint at : {kA, kB, kC}) ClickSketch(at);
  ASSERT_TRUE(WaitUntil([&] { return Points().size() == 3; }));
  GObj* caption = TypeCaption({480, 120}, "abc");
  ASSERT_NE(caption, nullptr);
  const int16_t captionWeight = static_cast<int16_t>(caption->textStyle[kStyleWeight]);
  ASSERT_NE(captionWeight, 2) << "a new caption is not bold";

  // Display › Label… over A and B, named P and Q.
  const auto labelAB = [&] {
    WhenModalShows("QDialog", [](QWidget* modal) {
      auto* edit = qobject_cast<QLineEdit*>(FindControl(modal, LabelMultipleControl::kFirstLabel));
      if (edit) {
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "P");
      }
      QWidget* ok = FindControl(modal, edit ? kIdOk : kIdCancel);
      QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    return ChooseOnceEnabled("Display", "Label");
  };
  struct Step {
    const char* what;
    std::vector<QPoint> selection;
    std::function<bool()> run;
    const char* undoText = "Undo Change";
  };
  GObj* const a = Points().front();
  // Display › Color › the first swatch of another colour than A's.
  const auto colourA = [&] {
    int k = 0;
    while (k < 15 && (CustomColours()[size_t(k)] & 0xFFFFFF) == (a->colour & 0xFFFFFF)) ++k;
    QMenu* colours = OpenSubmenu(OpenMenu("Display"), "Color");
    QAction* swatch = colours ? ItemWithId(colours, kCommandPaletteFirst + k) : nullptr;
    if (!swatch) return false;
    ClickItem(colours, swatch);
    return true;
  };
  const int32_t pointStyle = a->pointStyle;
  const uint32_t pointColour = a->colour;
  const Step steps[] = {
      {"Label Multiple Objects", {kA, kB}, labelAB},
      {"Show Label", {kC}, [&] { return ChooseOnceEnabled("Display", "Show Label"); }},
      {"Trace", {kA}, [&] { return ChooseOnceEnabled("Display", "Trace"); }},
      {"Point Style",
       {kA},
       [&] {
         return ChooseMenuItem({"Display", "Point Style", "Large"});
       }},
      {"Color", {kA}, colourA},
      {"Bold on a caption",
       {CentreOf(caption)},
       [&] {
         if (!ChooseMenuItem({"Display", "Text", "Bold"})) return false;
         return WaitUntil([&] { return caption->textStyle[kStyleWeight] == 2; });
       }},
      // Edited in place: its whole text selected and made bold, then closed.
      {"Bold on a caption's whole text edited in place",
       {},
       [&] {
         if (!ChooseTool(ToolType::kText)) return false;
         ClickSketch(CentreOf(caption));
         if (!WaitUntil([&] { return Editor() != nullptr; })) return false;
         if (!ChooseMenuItem({"Edit", "Select All"})) return false;
         if (!WaitUntil([&] { return Editor()->from != Editor()->to; })) return false;
         if (!ChooseMenuItem({"Display", "Text", "Bold"})) return false;
         ClickSketch({480, 300});
         return WaitUntil([&] { return Editor() == nullptr; });
       },
       "Undo Edit Caption"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    SelectNothing(empty_);
    const QByteArray before = PageBytesSelecting({});
    ASSERT_FALSE(before.isEmpty());
    UndoEntry* const stepBefore = page()->undoPosition;
    ASSERT_NE(stepBefore, nullptr);
    const QString undoBefore = UndoItemText();
    SelectInOrder(empty_, s.selection);
    ASSERT_TRUE(s.run());
    ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition != stepBefore; })) << "the command made no undo step";
    EXPECT_TRUE(UndoItemText().startsWith(s.undoText)) << UndoItemText().toStdString();
    ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
    ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition == stepBefore; }));
    // Undo selects what it gave back; the document keeps its selection, which was empty before.
    SelectNothing(empty_);
    EXPECT_TRUE(WaitUntil([&] { return PageBytesSelecting({}) == before; }))
        << FirstDifference(PageBytesSelecting({}), before);
    EXPECT_EQ(UndoItemText(), undoBefore) << "the step before is still there to take back";
  }

  // A point made now is in the style and colour new points had before.
  SelectNothing(empty_);
  ClickPaletteButton(kPointButton);
  ClickSketch({160, 440});
  ASSERT_TRUE(WaitUntil([&] { return Points().size() == 4; }));
  EXPECT_EQ(Points().back()->pointStyle, pointStyle);
  EXPECT_EQ(Points().back()->colour & 0xFFFFFF, pointColour & 0xFFFFFF);
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return Points().size() == 3; }));

  // A caption typed now is in the style new captions had before the Bold.
  GObj* next = TypeCaption({480, 420}, "def");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(static_cast<int16_t>(next->textStyle[kStyleWeight]), captionWeight);
  EXPECT_NE(TextObjectPartOf(next)->format.word[kStyleWeight], 2);

  // The step before the commands, the caption, is still the one Undo takes back.
  const size_t captions = Captions().size();
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return Captions().size() == captions - 1; }));
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Captions().size() == captions - 2; })) << "the first caption is taken back";
  EXPECT_EQ(Points().size(), 3u);
}

// Number › New Function… names the function it will make in the calculator, and an undone function gives its
// name back: made, undone and made again it is f both times, and the next one is g.
TEST_F(UndoTakesBackViewTest, AnUndoneFunctionGivesItsNameBackAndTheCalculatorShowsTheNextName) {
  const auto functions = [&] {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && IsFunctionObject(o)) found.push_back(o);
    return found;
  };
  const auto labelOf = [](const GObj* object) {
    int length = 0;
    const char16_t* text = LabelText(LabelOf(object), &length);
    return text && length > 0 ? QString::fromUtf16(text, length) : QString();
  };
  // New Function… typed "x" and OK; the name the calculator showed.
  const auto newFunction = [&](QString* shown) {
    bool answered = false;
    WhenModalShows("QDialog", [&](QWidget* dialog) {
      const char16_t* heading = TheCalcEditor().heading;
      *shown = heading ? QString::fromUtf16(heading) : QString();
      QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
      auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk));
      if (area && ok) {
        QTest::keyClicks(area, "x");
        if (WaitUntil([ok] { return ok->isEnabled(); })) QTest::mouseClick(ok, Qt::LeftButton);
      } else {
        dialog->close();
      }
      answered = true;
    });
    const size_t before = functions().size();
    return ChooseOnceEnabled("Number", "New Function") && WaitUntil([&] { return answered; }) &&
           WaitUntil([&] { return functions().size() == before + 1; });
  };

  QString shown;
  ASSERT_TRUE(newFunction(&shown));
  EXPECT_EQ(shown, "f");
  EXPECT_EQ(labelOf(functions().back()), "f");
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return functions().empty(); }));

  ASSERT_TRUE(newFunction(&shown));
  EXPECT_EQ(shown, "f");
  EXPECT_EQ(labelOf(functions().back()), "f") << "the undone function gave its name back";
  ASSERT_TRUE(newFunction(&shown));
  EXPECT_EQ(shown, "g") << "the calculator names the function it will make";
  EXPECT_EQ(labelOf(functions().back()), "g");
}

// Number › Add Table Data… and Remove Table Data… (each answered OK), and their shortcuts (a double click on
// the table, with Shift to remove, and the typed "+" and "-"), are steps of their own: Undo gives the table its
// rows back as they were and leaves the step before.
TEST_F(UndoTakesBackViewTest, AddingAndRemovingTableDataAreTakenBackByUndo) {
  // The table stands at the top left.
  empty_ = {600, 480};
  ClickPaletteButton(kPointButton);
  ClickSketch(kA);
  ClickSketch(kB);
  ASSERT_TRUE(WaitUntil([&] { return Points().size() == 2; }));
  SelectInOrder(empty_, {kA, kB});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 1; }));
  GObj* distance = Made(Method::kMeasureDistance).front();
  ASSERT_TRUE(WaitUntil([&] { return distance->bounds.right > distance->bounds.left; }));
  SelectInOrder(empty_, {CentreOf(distance)});
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Tabulate"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* table = Made(Method::kTable).front();
  const auto rows = [table] { return TablePartOf(table)->rows; };
  ASSERT_TRUE(WaitUntil([&] { return rows() == 3 && table->bounds.bottom > table->bounds.top; }));
  const auto pressOk = [this] {
    WhenModalShows("QDialog", [](QWidget* dialog) {
      QWidget* ok = FindControl(dialog, kIdOk);
      if (ok)
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
      else
        dialog->close();
    });
  };

  struct Step {
    const char* what;
    std::function<bool()> run;
    int32_t rowsAfter;
  };
  const auto item = [&](const char* text) {
    return [this, text, pressOk] {
      pressOk();
      return ChooseOnceEnabled("Number", text);
    };
  };
  const auto key = [&](Qt::Key k) {
    return [this, k] {
      PressSketchKey(k);
      return true;
    };
  };
  // An adding step starts from the table's three rows, a removing step from four (an entry added or removed
  // with the menu item in between).
  const Step steps[] = {
      {"Add Table Data", item("Add Table Data…"), 4},
      {"Remove Table Data", item("Remove Table Data…"), 3},
      {"a double click on the table",
       [&] {
         DoubleClickSketch(CentreOf(table));
         return true;
       },
       4},
      {"a double click on the table with Shift",
       [&] {
         DoubleClickSketch(CentreOf(table), Qt::ShiftModifier);
         return true;
       },
       3},
      {"\"+\" typed", key(Qt::Key_Plus), 4},
      {"\"-\" typed", key(Qt::Key_Minus), 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (rows() == s.rowsAfter) {
      SelectInOrder(empty_, {CentreOf(table)});
      pressOk();
      ASSERT_TRUE(ChooseOnceEnabled("Number", s.rowsAfter == 4 ? "Remove Table Data…" : "Add Table Data…"));
      ASSERT_TRUE(WaitUntil([&] { return rows() == 7 - s.rowsAfter; }));
    }
    SelectNothing(empty_);
    const QByteArray before = PageBytesSelecting({});
    UndoEntry* const stepBefore = page()->undoPosition;
    const QString undoBefore = UndoItemText();
    SelectInOrder(empty_, {CentreOf(table)});
    ASSERT_TRUE(s.run());
    ASSERT_TRUE(WaitUntil([&] { return rows() == s.rowsAfter; }));
    EXPECT_EQ(UndoItemText(), "Undo Change Table");
    ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
    ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition == stepBefore; }));
    SelectNothing(empty_);
    EXPECT_TRUE(WaitUntil([&] { return PageBytesSelecting({}) == before; }))
        << FirstDifference(PageBytesSelecting({}), before);
    EXPECT_EQ(UndoItemText(), undoBefore) << "the step before is still there to take back";
  }
}

// Transform › Define Custom Transform… over a point and its mirror image, named "Flip", is a step of its own:
// Undo takes the transformation out of the Transform menu and of the sketch, and leaves the step before.
TEST_F(UndoTakesBackViewTest, DefiningACustomTransformIsTakenBackByUndo) {
  constexpr QPoint kMirrorTop{450, 80}, kMirrorBottom{450, 420}, kP{350, 200}, kImage{550, 200};
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kMirrorTop);
  ClickSketch(kMirrorBottom);
  ClickPaletteButton(kPointButton);
  ClickSketch(kP);
  SelectInOrder(empty_, {(kMirrorTop + kMirrorBottom) / 2});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Mirror"));
  SelectInOrder(empty_, {kP});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Reflect"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kReflect).size() == 1; }));
  SelectNothing(empty_);
  const QByteArray before = PageBytesSelecting({});
  UndoEntry* const stepBefore = page()->undoPosition;
  const QString undoBefore = UndoItemText();

  SelectInOrder(empty_, {kP, kImage});
  WhenModalShows("QDialog", [](QWidget* dialog) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kTransformName));
    if (!edit) {
      dialog->close();
      return;
    }
    edit->selectAll();
    QTest::keyClicks(edit, "Flip");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Define Custom Transform"));
  ASSERT_TRUE(WaitUntil([&] { return CustomTransformCount(page()) == 1; }));
  EXPECT_TRUE(UndoItemText().startsWith("Undo Change")) << UndoItemText().toStdString();
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return CustomTransformCount(page()) == 0; }));
  EXPECT_EQ(page()->undoPosition, stepBefore);
  EXPECT_EQ(UndoItemText(), undoBefore) << "the step before is still there to take back";
  QMenu* transform = OpenMenu("Transform");
  EXPECT_EQ(ItemOf(transform, "Flip"), nullptr) << "the transformation left the menu";
  CloseMenus();
  SelectNothing(empty_);
  EXPECT_TRUE(WaitUntil([&] { return PageBytesSelecting({}) == before; }))
      << FirstDifference(PageBytesSelecting({}), before);
  // Redo gives it back.
  ASSERT_TRUE(ChooseMenuItem("Edit", "Redo"));
  EXPECT_TRUE(WaitUntil([&] { return CustomTransformCount(page()) == 1; }));

  // Transform › Edit Custom Transforms…, renaming it "Turn" or removing it, then OK, is a step of its own too:
  // Undo gives the transformation back under its name.
  const auto editTransforms = [&](bool remove) {
    WhenModalShows("QDialog", [remove](QWidget* dialog) {
      auto* list = qobject_cast<QListWidget*>(FindControl(dialog, CustomToolControl::kTransformList));
      auto* name = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kTransformEdit));
      QWidget* removeButton = FindControl(dialog, CustomToolControl::kRemove);
      QWidget* ok = FindControl(dialog, kIdOk);
      if (!list || !name || !removeButton || !ok || list->count() == 0) {
        dialog->close();
        return;
      }
      const QRect first = list->visualItemRect(list->item(0));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
      if (remove) {
        QTest::mouseClick(removeButton, Qt::LeftButton, Qt::NoModifier, removeButton->rect().center());
      } else {
        QTest::mouseClick(name, Qt::LeftButton, Qt::NoModifier, name->rect().center());
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, "Turn");
      }
      QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    return ChooseOnceEnabled("Transform", "Edit Custom Transforms");
  };
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removed" : "renamed");
    SelectNothing(empty_);
    const QByteArray edited = PageBytesSelecting({});
    UndoEntry* const definedStep = page()->undoPosition;
    ASSERT_TRUE(editTransforms(remove));
    ASSERT_TRUE(WaitUntil(
        [&] { return remove ? CustomTransformCount(page()) == 0 : CustomTransformName(page(), 0) == u"Turn"; }));
    EXPECT_TRUE(UndoItemText().startsWith("Undo Change")) << UndoItemText().toStdString();
    ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
    ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition == definedStep; }));
    EXPECT_EQ(CustomTransformCount(page()), 1);
    EXPECT_TRUE(CustomTransformName(page(), 0) == u"Flip");
    SelectNothing(empty_);
    EXPECT_TRUE(WaitUntil([&] { return PageBytesSelecting({}) == edited; }))
        << FirstDifference(PageBytesSelecting({}), edited);
  }
}

// Names the new tool while the tool is being defined.
class ToolNamingHost : public RecordingHost {
 public:
  bool AskNewToolName(std::u16string* name) override {
    *name = std::u16string(u"T");
    return true;
  }
};

// A custom tool given up on with Escape after its first given, a point clicked on empty paper, keeps that point
// as a step of its own: Undo takes it away and leaves the step before.
TEST_F(UndoTakesBackViewTest, APointGivenToACustomToolGivenUpOnIsAStepOfItsOwn) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({220, 80});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  SketchDocument* document = nullptr;
  {
    CurrentSketchScope current(page());
    document = page()->document;
    DeselectAll();
    for (GObj* o : Objects()) SelectGObj(o);
    ToolNamingHost naming;
    ASSERT_EQ(CreateNewToolCommand(), kResultOk);
  }
  ToolList* tools = DocumentToolList(document);
  ASSERT_TRUE(tools && tools->count == 1);
  SelectNothing(empty_);
  const QByteArray before = PageBytesSelecting({});
  UndoEntry* const stepBefore = page()->undoPosition;
  ASSERT_NE(stepBefore, nullptr);
  {
    CurrentSketchScope current(page());
    ASSERT_EQ(SelectCustomTool(tools, 0), 1);
  }
  ClickSketch({400, 400});
  ASSERT_TRUE(WaitUntil([&] { return Points().size() == 3; }));
  PressSketchKey(Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolTracking().entryEnd == 0 || page()->undoPosition != stepBefore; }));
  EXPECT_EQ(Points().size(), 3u) << "the given stays";
  ASSERT_TRUE(WaitUntil([&] { return page()->undoPosition != stepBefore; })) << "the given has no undo step";
  EXPECT_EQ(UndoItemText(), "Undo Construct Point");
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return Points().size() == 2; }));
  EXPECT_EQ(page()->undoPosition, stepBefore);
  SelectNothing(empty_);
  EXPECT_TRUE(WaitUntil([&] { return PageBytesSelecting({}) == before; }))
      << FirstDifference(PageBytesSelecting({}), before);
}

}  // namespace undo_takes_back_view_test
}  // namespace vmrtest
