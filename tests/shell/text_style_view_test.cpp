// Text styles as a user changes them in the running program: Te&xt Style… from a measurement's context
// menu, Display › Text and its keys on a selected caption and on a word of a caption edited in place, and
// the individual text styles of Edit › Preferences… › Text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "dialogs/commands/text_style_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/pref_dialog.h"
#include "foundation/text_style.h"
#include "interact/custom_tools/tool_type.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/preferences_dialog.h"
#include "tests/shell/program_fixture.h"
#include "text/editor/mfs_editor.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/text_objects.h"
#include "text/styles/current_text_format.h"

namespace vmrtest {
namespace text_style_view_test {

// Drives the running program with synthetic mouse and key input, then compares the text format
// words kept on captions, measurements and the page before and after each command. The helpers
// come in pairs of action and proof: TypeCaption opens and closes the in-place editor and watches
// Editor for both changes, while FormatWord reads what the commands would read from the present
// selection. Dialog answers are registered before the command that opens the dialog, and each
// leaves a flag for the test to wait on. Most changes are awaited with WaitUntil, since the
// program may apply them only after the input has returned.
class TextStyleViewTest : public ProgramTest {
 protected:
  // The remembered preference page outlives a single test, so its value is kept here and put back
  // by the destructor; each test starts from page 0.
  TextStyleViewTest() : lastPage_(LastPreferencePage()) { SetLastPreferencePage(0); }
  ~TextStyleViewTest() override { SetLastPreferencePage(lastPage_); }

  // The format of the selection (or of the edited text), as the commands read it; -1 without one.
  int FormatWord(int word) const {
    // The query below takes no sketch argument, so the page is made the current sketch for the
    // length of this call.
    CurrentSketchScope scope(page());
    TextStyle format{};
    // The value -1 cannot be taken for a real answer here: the tests wait for sizes above 0 or for
    // the words 1 and 2.
    return CurrentTextFormat().GetCurrentTextFormat(&format) ? format.word[word] : -1;
  }
  // Null means that no caption is being edited, which is how TypeCaption tells that its closing
  // click has worked.
  MfsEditor* Editor() const {
    CurrentSketchScope scope(page());
    return CurrentTextEditor();
  }
  QPoint CentreOf(const GObj* object) const { return view()->SketchRectToClient(object->bounds).center(); }
  std::vector<GObj*> Captions() const {
    std::vector<GObj*> captions;
    // The order of Objects() is kept, and TypeCaption relies on it when it takes the last caption
    // as the one just typed.
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCaption) captions.push_back(o);
    return captions;
  }
  // The double click is put together from an ordinary click, the double-click event and a closing
  // release, so the view isn't left with the button down.
  void DoubleClickSketch(QPoint at) {
    ClickSketch(at);
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    Pause(20);
  }
  // A caption typed with the text tool, closed and left selected.
  GObj* TypeCaption(QPoint at, const QString& text) {
    if (!ChooseTool(ToolType::kText)) return nullptr;
    DoubleClickSketch(at);
    if (!WaitUntil([&] { return Editor() != nullptr; })) return nullptr;
    QTest::keyClicks(view(), text);
    Pause(20);
    // A click 200 pixels below the caption ends the editing. That spot has to be empty: a caption
    // typed at (200, 150) is closed by a click at (200, 350).
    ClickSketch({at.x(), at.y() + 200});
    if (!WaitUntil([&] { return Editor() == nullptr; })) return nullptr;
    return Captions().empty() ? nullptr : Captions().back();
  }
  // The next "Text Style" dialog: Bold clicked (from a weight that is set: on), then OK or Cancel.
  void WhenStyleDialogShows(bool ok, bool* answered) {
    // Must be called before the command that opens the dialog. The handler runs later, so the flag
    // behind the pointer has to live until then. Another kind of dialog is closed unanswered,
    // which leaves the flag false and makes the caller's wait fail instead of hanging on an open
    // dialog.
    WhenModalShows("QDialog", [ok, answered](QWidget* widget) {
      auto* dialog = dynamic_cast<CVmrFontDialog*>(widget);
      if (!dialog) {
        widget->close();
        return;
      }
      EXPECT_EQ(dialog->windowTitle(), "Text Style");
      QCheckBox* bold = dialog->box(TextStyleControl::kBold);
      // The click goes to the left end of the control, where the check mark is; the centre of a
      // wide control can lie beyond its label and miss.
      QTest::mouseClick(bold, Qt::LeftButton, {}, QPoint(8, bold->height() / 2));
      EXPECT_EQ(bold->checkState(), Qt::Checked);
      QTest::mouseClick(qobject_cast<QPushButton*>(FindControl(dialog, ok ? kIdOk : kIdCancel)), Qt::LeftButton);
      *answered = true;
    });
  }

  int32_t lastPage_;
};

TEST_F(TextStyleViewTest, TextStyleFromAMeasurementsContextMenuMakesItBoldAndCancelChangesNothing) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({150, 200});
  ClickSketch({350, 200});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  // The first click, in empty space, drops the selection; the next one hits the segment at x =
  // 250, halfway between 150 and 350 and so clear of both end points.
  ClickSketch({500, 400});
  ClickSketch({250, 200});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_EQ(Made(Method::kMeasureLength).size(), 1u);
  GObj* length = Made(Method::kMeasureLength)[0];
  // The context menu is opened at the centre of these bounds, so they must have a width first.
  ASSERT_TRUE(WaitUntil([&] { return length->bounds.right > length->bounds.left; }));
  const uint16_t weight = length->textStyle[kStyleWeight];
  // Weight 2 is what the test later takes as bold, so a measurement that started with it would
  // prove nothing.
  ASSERT_NE(weight, 2);

  bool answered = false;
  WhenStyleDialogShows(false, &answered);
  ASSERT_TRUE(ChooseContextMenuItem(CentreOf(length), "Text Style"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(length->textStyle[kStyleWeight], weight) << "Cancel leaves the weight";

  // Without this reset the second wait would pass at once on the answer given to the first dialog.
  answered = false;
  WhenStyleDialogShows(true, &answered);
  ASSERT_TRUE(ChooseContextMenuItem(CentreOf(length), "Text Style"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_TRUE(WaitUntil([&] { return length->textStyle[kStyleWeight] == 2; }));
}

TEST_F(TextStyleViewTest, DisplayTextAndItsKeysStyleASelectedCaptionAndAWordEditedInPlace) {
  GObj* caption = TypeCaption({200, 150}, "abc");
  ASSERT_NE(caption, nullptr);
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
  ASSERT_TRUE(WaitUntil([&] { return FormatWord(kStyleSize) > 0; }));
  const int size = FormatWord(kStyleSize);
  // The expected sizes come from the program's own stepping function, so the test doesn't depend
  // on the starting size. Both checks below demand a real step upwards; if two of the sizes were
  // equal, the later waits could pass with nothing changed.
  const int larger = StepFontSize(size, 1), largest = StepFontSize(larger, 1);
  ASSERT_GT(larger, size);
  ASSERT_GT(largest, larger);

  ASSERT_TRUE(ChooseMenuItem({"Display", "Text", "Italic"}));
  EXPECT_TRUE(WaitUntil([&] { return FormatWord(kStyleSlant) == 2; }));
  // The same item works as a switch: the slant word goes to 2 the first time and back to 1 the
  // second.
  ASSERT_TRUE(ChooseMenuItem({"Display", "Text", "Italic"}));
  EXPECT_TRUE(WaitUntil([&] { return FormatWord(kStyleSlant) == 1; }));
  PressSketchKey(Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([&] { return FormatWord(kStyleWeight) == 2; }));
  // The Text popup shows Bold checked now.
  QMenu* display = OpenMenu("Display");
  ASSERT_NE(display, nullptr);
  QMenu* text = OpenSubmenu(display, "Text");
  ASSERT_NE(text, nullptr);
  QAction* bold = ItemOf(text, "Bold");
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(bold->isEnabled());
  EXPECT_TRUE(bold->isChecked());
  EXPECT_FALSE(ItemOf(text, "Italic")->isChecked());
  CloseMenus();
  CloseMenus();
  ASSERT_TRUE(ChooseMenuItem({"Display", "Text", "Increase Size"}));
  EXPECT_TRUE(WaitUntil([&] { return FormatWord(kStyleSize) == larger; }));

  // A word of the caption edited in place takes the size step alone.
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  ClickSketch(CentreOf(caption));
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  PressSketchKey(Qt::Key_Home);
  // Home and then Shift+Right select just the "a" of "abc", so the editor's range is one character
  // long.
  PressSketchKey(Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return Editor()->to - Editor()->from == 1; }));
  // With the editor open, FormatWord answers for the edited range; it still has the size given to
  // the whole caption before.
  ASSERT_EQ(FormatWord(kStyleSize), larger);
  // Alt with the full stop does the same as Increase Size, so the range goes from larger to
  // largest; the menu items then take it down and up again.
  PressSketchKey(Qt::Key_Period, Qt::AltModifier);
  EXPECT_TRUE(WaitUntil([&] { return FormatWord(kStyleSize) == largest; }));
  ASSERT_TRUE(ChooseMenuItem({"Display", "Text", "Decrease Size"}));
  EXPECT_TRUE(WaitUntil([&] { return FormatWord(kStyleSize) == larger; }));
  ASSERT_TRUE(ChooseMenuItem({"Display", "Text", "Increase Size"}));
  EXPECT_TRUE(WaitUntil([&] { return FormatWord(kStyleSize) == largest; }));
}

TEST_F(TextStyleViewTest, ChangeIndividualStylesGivesTheSketchsLabelsANewSize) {
  // A size that was already 14 would let the final check pass without any change.
  ASSERT_NE(page()->preferences.textStyles[0][kStyleSize], 14);
  bool stylesShown = false, answered = false;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    auto* sheet = dynamic_cast<CPrefDlg*>(widget);
    if (!sheet) {
      widget->close();
      return;
    }
    QTabBar* bar = sheet->tabs()->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == "Text") QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    // Read only after the tab has been clicked, because the button is looked up inside the page
    // then shown.
    QWidget* textPage = sheet->tabs()->currentWidget();
    auto* button = qobject_cast<QPushButton*>(FindControl(textPage, 1714));
    // A failed ASSERT in here leaves only the handler. The flag answered then stays false, and the
    // wait at the end of the test reports it.
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    // The answer for the inner dialog has to be in place before the button is clicked, since that
    // click is what opens it.
    WhenModalShows("QDialog", [&](QWidget* shown) {
      auto* dialog = dynamic_cast<CVmrTextStyleDialog*>(shown);
      if (!dialog) {
        shown->close();
        return;
      }
      stylesShown = dialog->windowTitle() == "Text Styles";
      QListWidget* types = dialog->types();
      // Row 0 of the list, "Labels", belongs to textStyles[0], the entry checked at the end.
      QTest::mouseClick(types->viewport(), Qt::LeftButton, {}, types->visualItemRect(types->item(0)).center());
      EXPECT_EQ(types->currentItem()->text(), "Labels");
      QLineEdit* size = dialog->sizes()->lineEdit();
      size->selectAll();
      QTest::keyClicks(size, "14");
      QTest::mouseClick(qobject_cast<QPushButton*>(FindControl(dialog, kIdOk)), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QPushButton*>(FindControl(sheet, kIdOk)), Qt::LeftButton);
    answered = true;
  });
  ASSERT_TRUE(ChooseMenuItem("Edit", "Preferences…"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_TRUE(stylesShown);
  EXPECT_EQ(page()->preferences.textStyles[0][kStyleSize], 14);
}

TEST_F(TextStyleViewTest, BoldOnACaptionAndAMeasurementIsOneUndoStepNamedInTheEditMenu) {
  GObj* caption = TypeCaption({200, 120}, "abc");
  ASSERT_NE(caption, nullptr);
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({150, 300});
  ClickSketch({350, 300});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch({500, 450});
  ClickSketch({250, 300});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_EQ(Made(Method::kMeasureLength).size(), 1u);
  GObj* length = Made(Method::kMeasureLength)[0];
  ASSERT_TRUE(WaitUntil([&] { return length->bounds.right > length->bounds.left; }));
  // The measurement alone (selected as made) is brought to the caption's size: the two share one format.
  auto size = [](const GObj* object) { return TextObjectPartOf(object)->format.word[kStyleSize]; };
  // Each round moves the measurement one step towards the caption and waits for the change, so
  // that the next round compares a fresh size. With 12 against 14, for example, it chooses
  // Increase Size. The limit of 10 rounds keeps sizes that never meet from looping for ever; the
  // ASSERT after the loop catches that case.
  for (int i = 0; i < 10 && size(length) != size(caption); ++i) {
    const int16_t before = size(length);
    ASSERT_TRUE(ChooseMenuItem({"Display", "Text", before > size(caption) ? "Decrease Size" : "Increase Size"}));
    ASSERT_TRUE(WaitUntil([&] { return size(length) != before; }));
  }
  ASSERT_EQ(size(length), size(caption));
  ClickSketch({500, 450});
  ClickSketch(CentreOf(caption));
  ClickSketch(CentreOf(length), Qt::ShiftModifier);
  // An object outside the selection holds the marker kGObjUnlinked. The last selected object has a
  // null link, so a test for null would wrongly count it as unselected.
  auto selected = [](const GObj* object) { return object->nextSelected != kGObjUnlinked; };
  ASSERT_TRUE(WaitUntil([&] { return selected(caption) && selected(length); }));
  const uint16_t captionWeight = caption->textStyle[kStyleWeight], lengthWeight = length->textStyle[kStyleWeight];
  ASSERT_NE(captionWeight, 2);
  ASSERT_NE(lengthWeight, 2);
  const int16_t shared = size(caption);

  PressSketchKey(Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(WaitUntil([&] { return caption->textStyle[kStyleWeight] == 2 && length->textStyle[kStyleWeight] == 2; }));
  // Gives the item's text as the user reads it, without the mnemonic sign and the shortcut after
  // the tab: "&Undo Name" followed by a tab and "Ctrl+Z" becomes "Undo Name". The result is empty
  // if the menu doesn't open or no item starts that way.
  auto editItem = [&](const QString& start) {
    QString found;
    if (QMenu* edit = OpenMenu("Edit")) {
      for (QAction* action : edit->actions())
        if (action->text().startsWith(start)) found = action->text().remove(QChar('&')).section(QChar('\t'), 0, 0);
    }
    CloseMenus();
    return found;
  };
  const QString undo = editItem("&Undo");
  EXPECT_EQ(undo, "Undo Change Text Objects");
  ASSERT_TRUE(ChooseMenuItem({"Edit", undo}));
  // A single Undo has to restore both objects, which shows that the two changes were recorded as
  // one step.
  EXPECT_TRUE(WaitUntil([&] {
    return caption->textStyle[kStyleWeight] == captionWeight && length->textStyle[kStyleWeight] == lengthWeight;
  }));
  // The weight is held in the object's textStyle and again in its text part's format, and Undo
  // must bring back both.
  EXPECT_EQ(TextObjectPartOf(caption)->format.word[kStyleWeight], static_cast<int16_t>(captionWeight));
  EXPECT_EQ(size(length), shared) << "the size step before is a step of its own";
  const QString redo = editItem("&Redo");
  EXPECT_EQ(redo, "Redo Change Text Objects");
  ASSERT_TRUE(ChooseMenuItem({"Edit", redo}));
  EXPECT_TRUE(WaitUntil([&] { return caption->textStyle[kStyleWeight] == 2 && length->textStyle[kStyleWeight] == 2; }));
  EXPECT_EQ(TextObjectPartOf(caption)->format.word[kStyleWeight], 2);
}

}  // namespace text_style_view_test
}  // namespace vmrtest
