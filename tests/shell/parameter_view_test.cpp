// Parameters in the running program: Number › New Parameter… opens the Parameter dialog (a scripted one
// that types 2 and presses OK) and the parameter t₁ = 2 shows in the sketch; "+" typed in the view raises it
// by its step and its text follows; Edit › Undo puts 2 back; a double click on it opens the dialog over it,
// whose 2.5 is set in one undoable step.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTest>

#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/measurement_object.h"
#include "foundation/field_descriptor.h"
#include "model/genera.h"
#include "model/sketch.h"
#include "shell/app/shell_host.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace {

// What the scripted Parameter dialog was shown and what it answers.
struct ScriptedParameterDialog {
  int runs = 0;
  double shownValue = 0;
  std::u16string shownName;
  double answer = 0;
};
ScriptedParameterDialog* gDialog = nullptr;

// The Parameter dialog as a user fills it: the value typed over, OK.
bool RunScriptedParameterDialog(void*, void*, void* data, uint32_t) {
  auto* fields = static_cast<FieldDescriptor*>(data);
  if (!gDialog || !fields) return false;
  ++gDialog->runs;
  gDialog->shownValue = fields[ParameterField::kValue].value.real;
  gDialog->shownName = fields[ParameterField::kName].value.text;
  fields[ParameterField::kValue].value.real = gDialog->answer;
  return true;
}

class ParameterViewTest : public ProgramTest {
 protected:
  ~ParameterViewTest() override {
    if (host()) host()->SetDialogMaker(kParameterDialogKind, previousMaker_);
    gDialog = nullptr;
  }
  ShellHost* host() const { return dynamic_cast<ShellHost*>(&Host()); }
  std::vector<GObj*> Parameters() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && GenusIsA(o->genus, Genus::kParameter)) found.push_back(o);
    return found;
  }
  QRect BoundsOf(const GObj* object) const {
    const Rect16& r = object->bounds;
    return QRect(r.left - page()->windowRect.left, r.top - page()->windowRect.top, r.right - r.left,
                 r.bottom - r.top);
  }
  // The view's pixels over the object's bounds.
  QImage ShownOver(const GObj* object) const { return Shown().copy(BoundsOf(object)); }
  static bool AnyInk(const QImage& image) {
    const QRgb paper = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != paper) return true;
    return false;
  }
  static double ValueOf(const GObj* p) { return MeasurementPartOf(p)->value; }

  ShellHost::DialogMaker previousMaker_ = nullptr;
};

TEST_F(ParameterViewTest, NewParameterPlusUndoAndADoubleClickThroughTheMainWindow) {
  frame()->resize(1000, 800);
  ASSERT_NE(host(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready(); }));
  previousMaker_ = host()->dialogMaker(kParameterDialogKind);
  host()->SetDialogMaker(kParameterDialogKind, RunScriptedParameterDialog);
  ScriptedParameterDialog dialog;
  dialog.answer = 2;
  gDialog = &dialog;

  // Number › New Parameter…: the dialog offers t = 1; OK with 2 makes t = 2, drawn.
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Number"), QStringLiteral("New Parameter…")));
  ASSERT_TRUE(WaitUntil([&] { return Parameters().size() == 1; }));
  EXPECT_EQ(dialog.runs, 1);
  EXPECT_EQ(dialog.shownValue, 1);
  EXPECT_EQ(dialog.shownName, u"t[1]") << "the first automatic label of a parameter, t with subscript 1";
  GObj* t = Parameters().front();
  EXPECT_DOUBLE_EQ(ValueOf(t), 2);
  int length = 0;
  const char16_t* label = GetLabelText(t, kLabelGiven, &length);
  EXPECT_EQ(std::u16string(label, static_cast<size_t>(length)), u"t[1]");
  ASSERT_TRUE(WaitUntil([&] { return !BoundsOf(t).isEmpty() && AnyInk(ShownOver(t)); }));
  ASSERT_EQ(page()->selectionHead, t);
  const QImage atTwo = ShownOver(t);

  // "+" typed in the view: one step up (the step of two decimals), and the text shows the new value.
  ClickPaletteButton(kArrowButton);
  PressSketchKey(Qt::Key_Plus);
  ASSERT_TRUE(WaitUntil([&] { return ValueOf(t) > 2; }));
  EXPECT_NEAR(ValueOf(t), 2.01, 1e-12);
  EXPECT_TRUE(WaitUntil([&] { return ShownOver(t) != atTwo; })) << "the value text follows";

  // Edit › Undo: 2 again.
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Undo Change")));
  ASSERT_TRUE(WaitUntil([&] { return ValueOf(t) == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return ShownOver(t) == atTwo; }));

  // A double click on t opens the dialog over it; 2.5 is set, and one Undo takes it back.
  dialog.answer = 2.5;
  // On its name: a press on the value box edits the value in place instead.
  const QPoint middle(BoundsOf(t).left() + 4, BoundsOf(t).center().y());
  ClickSketch(middle);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, middle);
  ASSERT_TRUE(WaitUntil([&] { return dialog.runs == 2; }));
  EXPECT_EQ(dialog.shownValue, 2);
  ASSERT_TRUE(WaitUntil([&] { return ValueOf(t) == 2.5; }));
  EXPECT_EQ(Parameters().size(), 1u);
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Undo")));
  EXPECT_TRUE(WaitUntil([&] { return ValueOf(t) == 2; }));
  EXPECT_EQ(Parameters().size(), 1u) << "the parameter stays: only its value went back";
}

}  // namespace
}  // namespace vmrtest
