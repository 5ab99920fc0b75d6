// Parameters in the running program, through the Parameter dialog as a user fills it: Number › New
// Parameter… opens it with the name box focused; the name "k" and the value "2p" typed, OK makes the
// parameter k = 2π, shown in the sketch; "+" typed in the view raises it by its step and its text follows;
// Edit › Undo puts 2π back; a double click on it opens "Edit Parameter Value" over it, where Cancel changes
// nothing and 3 with OK sets k = 3 in one undoable step. Renamed shorter, through that dialog or its Label
// page, a parameter leaves nothing of its longer text on the view, nor does a new one named in its dialog of
// the text it showed while the dialog was open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "calc/measurement_object.h"
#include "dialogs/commands/parameter_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "model/genera.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/view_paint.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace parameter_view_test {

namespace P = ParameterControl;

// What a Parameter dialog showed as it opened.
struct Opened {
  int count = 0;
  QString caption;
  QString focused;  // the text of the edit with the focus, when all of it was selected
  int focusedId = 0;
  bool units = false;
};

class ParameterViewTest : public ProgramTest {
 protected:
  std::vector<GObj*> Parameters() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && GenusIsA(o->genus, Genus::kParameter)) found.push_back(o);
    return found;
  }
  QRect BoundsOf(const GObj* object) const {
    const Rect16& r = object->bounds;
    return QRect(r.left - page()->windowRect.left, r.top - page()->windowRect.top, r.right - r.left, r.bottom - r.top);
  }
  // The page drawn again over the whole view.
  void RepaintWhole() const {
    CurrentSketchScope scope(page());
    const Rect16 whole = view()->ClientRectToSketch(viewport()->rect());
    InvalidateRectArea(&whole);
    FlushSketchViews(1);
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
  static std::u16string LabelOf(GObj* p) {
    int length = 0;
    const char16_t* label = GetLabelText(p, kLabelGiven, &length);
    return label ? std::u16string(label, static_cast<size_t>(length)) : std::u16string();
  }

  // The next Parameter dialog is noted as it opens, then filled as a user does: each text typed into the box
  // that has the focus (the first replacing its selected text, Tab to the next box), then the button pressed.
  void AnswerDialog(Opened* opened, QStringList typed, int button) {
    WhenModalShows("QDialog", [opened, typed, button](QWidget* widget) {
      auto* dialog = dynamic_cast<ParameterDlg*>(widget);
      if (!dialog) {
        widget->close();
        return;
      }
      dialog->activateWindow();
      EXPECT_TRUE(WaitUntil([dialog] { return dialog->isActiveWindow(); }, 2000)) << "the dialog took no keys";
      ++opened->count;
      opened->caption = dialog->windowTitle();
      opened->units = FindControl(dialog, P::kUnitsGroup)->isVisible();
      if (auto* edit = qobject_cast<QLineEdit*>(dialog->focusWidget()); edit && edit->selectedText() == edit->text()) {
        opened->focused = edit->text();
        opened->focusedId = ControlId(edit);
      }
      for (qsizetype k = 0; k < typed.size(); ++k) {
        if (k > 0) QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(dialog->focusWidget(), typed[k]);
      }
      QTest::mouseClick(FindControl(dialog, button), Qt::LeftButton);
    });
  }
  // On the parameter's name: a press on its value box edits the value in place instead.
  void DoubleClick(GObj* object) {
    const QPoint middle(BoundsOf(object).left() + 4, BoundsOf(object).center().y());
    ClickSketch(middle);
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, middle);
  }
};

TEST_F(ParameterViewTest, NewParameterPlusUndoAndADoubleClickThroughTheParameterDialog) {
  frame()->resize(1000, 800);
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready(); }));
  constexpr double kTwoPi = 2 * std::numbers::pi;

  // Number › New Parameter…: the name box has the focus with t[1] selected; "k", Tab, "2p", OK.
  Opened added;
  AnswerDialog(&added, {"k", "2p"}, kIdOk);
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Number"), QStringLiteral("New Parameter…")));
  ASSERT_TRUE(WaitUntil([&] { return Parameters().size() == 1; }));
  EXPECT_EQ(added.count, 1);
  EXPECT_EQ(added.caption, "New Parameter");
  EXPECT_EQ(added.focusedId, P::kName);
  EXPECT_EQ(added.focused, "t[1]") << "the first automatic label of a parameter, t with subscript 1";
  EXPECT_TRUE(added.units);
  GObj* k = Parameters().front();
  EXPECT_NEAR(ValueOf(k), kTwoPi, 1e-12);
  EXPECT_EQ(LabelOf(k), u"k");
  ASSERT_TRUE(WaitUntil([&] { return !BoundsOf(k).isEmpty() && AnyInk(ShownOver(k)); }));
  ASSERT_EQ(page()->selectionHead, k);
  const QImage atTwoPi = ShownOver(k);
  const double twoPi = ValueOf(k);  // as the parameter's number text holds it

  // "+" typed in the view: one step up (the step of two decimals), and the text shows the new value.
  ClickPaletteButton(kArrowButton);
  PressSketchKey(Qt::Key_Plus);
  ASSERT_TRUE(WaitUntil([&] { return ValueOf(k) > twoPi; }));
  EXPECT_NEAR(ValueOf(k), kTwoPi + 0.01, 1e-12);
  EXPECT_TRUE(WaitUntil([&] { return ShownOver(k) != atTwoPi; })) << "the value text follows";

  // Edit › Undo: 2π again.
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Undo Change")));
  ASSERT_TRUE(WaitUntil([&] { return ValueOf(k) == twoPi; }));
  EXPECT_TRUE(WaitUntil([&] { return ShownOver(k) == atTwoPi; }));

  // A double click on k opens the dialog over it, its value focused; Cancel changes nothing.
  Opened cancelled;
  AnswerDialog(&cancelled, {"7"}, kIdCancel);
  DoubleClick(k);
  ASSERT_TRUE(WaitUntil([&] { return cancelled.count == 1; }));
  EXPECT_EQ(cancelled.caption, "Edit Parameter Value");
  EXPECT_EQ(cancelled.focusedId, P::kValue);
  EXPECT_FALSE(cancelled.units) << "an existing parameter keeps its unit kind";
  ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));
  EXPECT_EQ(ValueOf(k), twoPi);
  EXPECT_EQ(LabelOf(k), u"k");

  // Again, 3 and OK: k = 3, and one Undo takes it back.
  Opened edited;
  AnswerDialog(&edited, {"3"}, kIdOk);
  DoubleClick(k);
  ASSERT_TRUE(WaitUntil([&] { return edited.count == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return ValueOf(k) == 3; }));
  EXPECT_EQ(Parameters().size(), 1u);
  EXPECT_TRUE(WaitUntil([&] { return ShownOver(k) != atTwoPi; })) << "the value text follows";
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Undo")));
  EXPECT_TRUE(WaitUntil([&] { return ValueOf(k) == twoPi; }));
  EXPECT_EQ(Parameters().size(), 1u) << "the parameter stays: only its value went back";
}

// A parameter renamed to a shorter name, through the Parameter dialog over it (with a new value) or its Label
// page: the view shows what a whole repaint shows, with nothing left of the longer text or its value box.
TEST_F(ParameterViewTest, ARenamedParameterLeavesNothingOfItsLongerText) {
  frame()->resize(1000, 800);
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready(); }));
  struct Rename {
    const char* way;
    std::function<void(GObj*)> rename;  // renames the selected parameter "a"
  };
  const Rename ways[] = {{"the Parameter dialog",
                          [&](GObj* parameter) {
                            WhenModalShows("QDialog", [](QWidget* dialog) {
                              auto* name = qobject_cast<QLineEdit*>(FindControl(dialog, P::kName));
                              if (!name) {
                                dialog->close();
                                return;
                              }
                              name->selectAll();
                              QTest::keyClicks(name, "a");
                              auto* value = qobject_cast<QLineEdit*>(FindControl(dialog, P::kValue));
                              value->selectAll();
                              QTest::keyClicks(value, "3");
                              QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
                            });
                            DoubleClick(parameter);
                          }},
                         {"the Label page", [&](GObj*) {
                            WhenSheetShows([](CPropDlg* sheet) {
                              QTabBar* bar = sheet->tabs()->tabBar();
                              for (int i = 0; i < bar->count(); ++i)
                                if (bar->tabText(i).remove(u'&') == QStringLiteral("Label"))
                                  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
                              auto* edit = qobject_cast<QLineEdit*>(FindControl(sheet, 1064));
                              if (!edit || !edit->isVisible()) {
                                sheet->close();
                                return;
                              }
                              QTest::mouseClick(edit, Qt::LeftButton);
                              edit->selectAll();
                              QTest::keyClicks(edit, "a");
                              QTest::mouseClick(FindControl(sheet, kIdOk), Qt::LeftButton);
                            });
                            ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
                          }}};
  for (const Rename& way : ways) {
    SCOPED_TRACE(way.way);
    Opened added;
    AnswerDialog(&added, {"longname[12]", "2"}, kIdOk);
    ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Number"), QStringLiteral("New Parameter…")));
    ASSERT_TRUE(WaitUntil([&] { return Parameters().size() == 1; }));
    GObj* parameter = Parameters().front();
    ASSERT_TRUE(WaitUntil([&] { return !BoundsOf(parameter).isEmpty() && AnyInk(ShownOver(parameter)); }));
    const QRect longer = BoundsOf(parameter);
    ASSERT_EQ(page()->selectionHead, parameter);

    way.rename(parameter);
    ASSERT_TRUE(WaitUntil([&] { return LabelOf(parameter) == u"a"; }));
    ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));
    ASSERT_LT(BoundsOf(parameter).width(), longer.width());
    const QImage shown = Shown().copy(longer);
    RepaintWhole();
    EXPECT_TRUE(WaitUntil([&] { return Shown().copy(longer) == shown; }))
        << "the view over the longer text differs from a whole repaint";

    ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
    ASSERT_TRUE(ChooseMenuItem({"Edit", "Clear"}));
    ASSERT_TRUE(WaitUntil([&] { return Parameters().empty(); }));
  }
}

// A new parameter named in its dialog (Number › New Parameter…, "a", Tab, "2", OK), then Number › New
// Function…: under the calculator the view shows what a whole repaint shows, with nothing left beside "a = 2"
// of the text "t[1] = 1" the parameter showed with while the dialog was open.
TEST_F(ParameterViewTest, ANewParameterNamedInItsDialogLeavesNothingBesideItsText) {
  frame()->resize(1000, 800);
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready(); }));
  Opened added;
  AnswerDialog(&added, {"a", "2"}, kIdOk);
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Number"), QStringLiteral("New Parameter…")));
  ASSERT_TRUE(WaitUntil([&] { return Parameters().size() == 1; }));
  GObj* parameter = Parameters().front();
  ASSERT_TRUE(WaitUntil([&] { return LabelOf(parameter) == u"a" && AnyInk(ShownOver(parameter)); }));
  ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));
  bool calculator = false, same = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    calculator = true;
    const QImage shown = Shown();
    RepaintWhole();
    same = WaitUntil([&] { return Shown() == shown; });
    dialog->close();
  });
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Number"), QStringLiteral("New Function…")));
  ASSERT_TRUE(WaitUntil([&] { return calculator && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(same) << "the view differs from a whole repaint";
}

}  // namespace parameter_view_test
}  // namespace vmrtest
