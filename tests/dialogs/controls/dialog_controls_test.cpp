// What dialogs share in their controls: ids, resize anchors, mnemonics, the number field, the cancelling
// state and focus notices.
#include "dialogs/controls/dialog_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "dialogs/dialog_frame.h"
#include "dialogs/vmr_dialog.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace dialog_controls_test {

// Grows a laid-out dialog by a known amount and compares how far each control moved or stretched,
// so the result does not depend on the style's own sizes.
TEST(DialogControls, AnchorsStretchMoveAndCentreControlsAsTheDialogGrows) {
  QWidget dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  auto* notes = new QListWidget(&dialog);
  auto* row = new QHBoxLayout;
  auto* right = new QPushButton(QStringLiteral("Right"), &dialog);
  auto* centred = new QPushButton(QStringLiteral("Centred"), &dialog);
  layout->addWidget(list);
  layout->addWidget(notes);
  layout->addWidget(right);
  layout->addWidget(centred);
  layout->addLayout(row);
  SetControlId(list, 10);
  SetControlId(notes, 11);
  SetControlId(right, 12);
  SetControlId(centred, 13);
  // The list takes the height change (its group is named last); the notes keep theirs.
  const ResizeAnchor table[] = {{11, kAnchorStretchX | kAnchorStretchY | kAnchorShareFirst, 0},
                                {10, kAnchorStretchX | kAnchorStretchY | kAnchorShareSecond, 60},
                                {12, kAnchorRight, 0},
                                {13, kAnchorCentreX, 0},
                                {99, kAnchorRight, 0},
                                {0, 0, 0}};
  // Id 99 belongs to no control and must be passed over without harm; the row of zeros closes the
  // table.
  ApplyResizeAnchors(&dialog, table);
  // The third number of a table row becomes the control's minimum height: 60 for the list.
  EXPECT_EQ(list->minimumHeight(), 60);
  dialog.resize(400, 400);
  dialog.show();
  // The layout has to settle at 400 by 400 before the starting geometry is read, or the
  // differences below would include the first layout pass.
  QApplication::processEvents();
  const QRect listBefore = list->geometry(), notesBefore = notes->geometry();
  const QRect rightBefore = right->geometry(), centredBefore = centred->geometry();
  // 100 wider and 80 higher. The list should take both in full, the right button should shift by
  // 100 without growing, and the centred one should move by half, 50.
  dialog.resize(500, 480);
  QApplication::processEvents();
  EXPECT_EQ(list->width() - listBefore.width(), 100);
  EXPECT_EQ(list->height() - listBefore.height(), 80);
  EXPECT_EQ(notes->height(), notesBefore.height());
  EXPECT_EQ(right->geometry().right() - rightBefore.right(), 100);
  EXPECT_EQ(right->width(), rightBefore.width());
  // Halving whole pixels can round either way, hence the tolerance of 1.
  EXPECT_NEAR(centred->geometry().center().x() - centredBefore.center().x(), 50, 1);
}

TEST(DialogControls, AMnemonicKeyIsTheLetterAfterTheFirstAmpersandWithoutModifiers) {
  QWidget dialog;
  auto* button = new QPushButton(QStringLiteral("&Rotate"), &dialog);
  auto* plain = new QLabel(QStringLiteral("Angle"), &dialog);
  SetControlId(button, 1);
  SetControlId(plain, 2);
  // Both "r" and "R" count when no modifier is held, as with Caps Lock on, but the same "R" with
  // Shift does not. Id 2 is a text without an ampersand and id 3 has no control; both must simply
  // give false.
  const struct {
    int id;
    Qt::Key key;
    const char* text;
    Qt::KeyboardModifiers modifiers;
    bool mnemonic;
  } cases[] = {
      {1, Qt::Key_R, "r", Qt::NoModifier, true},   {1, Qt::Key_R, "R", Qt::NoModifier, true},
      {1, Qt::Key_R, "r", Qt::AltModifier, false}, {1, Qt::Key_R, "R", Qt::ShiftModifier, false},
      {1, Qt::Key_O, "o", Qt::NoModifier, false},  {2, Qt::Key_A, "a", Qt::NoModifier, false},
      {3, Qt::Key_R, "r", Qt::NoModifier, false},
  };
  for (const auto& c : cases) {
    // The event is built by hand and handed straight to the function, so neither focus nor Qt's
    // own shortcut handling has a part in the result.
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
    EXPECT_EQ(IsMnemonicKey(&dialog, c.id, &event), c.mnemonic) << c.id << c.text;
  }
  const QPoint at = button->pos();
  // The offset is relative to the present position. The dialog has no layout that could put the
  // button back.
  MoveControlBy(button, QPoint(5, -3));
  EXPECT_EQ(button->pos(), at + QPoint(5, -3));
}

TEST(DialogControls, TheNumberFieldReadsACalculationAndReportsAnythingElse) {
  RecordingHost host;
  QWidget dialog;
  auto* edit = new QLineEdit(&dialog);
  // ReadNumberField takes no control id as an argument, so the edit gets its id here, before the
  // first read.
  SetControlId(edit, 1122);
  float value = 0;
  edit->setText(QStringLiteral("3/4"));
  EXPECT_TRUE(ReadNumberField(&dialog, true, &value));
  EXPECT_FLOAT_EQ(value, 0.75f);
  edit->setText(QStringLiteral("three"));
  // The second argument decides whether a failure is reported: with false the same bad text fails
  // silently, with true it adds one message.
  EXPECT_FALSE(ReadNumberField(&dialog, false, &value));
  EXPECT_TRUE(host.dialogs.empty());
  EXPECT_FALSE(ReadNumberField(&dialog, true, &value));
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].text, u"You must enter a valid number.");
  // Still the 0.75 from "3/4": a failed read leaves the caller's value alone.
  EXPECT_FLOAT_EQ(value, 0.75f);
}

// A dialog that notes the focus notices it hears.
class NoticeDialog : public CVMRDialog {
 public:
  NoticeDialog() : CVMRDialog(700) {
    auto* layout = new QVBoxLayout(this);
    edit = new QLineEdit(this);
    other = new QLineEdit(this);
    layout->addWidget(edit);
    layout->addWidget(other);
  }
  // Records the notice in order of arrival instead of acting on it; the pair ties each code to the
  // edit that sent it.
  void OnFieldFocus(int code, QWidget* control) override { notices.push_back({code, control}); }
  QLineEdit* edit;
  QLineEdit* other;
  std::vector<std::pair<int, QWidget*>> notices;
};

TEST(DialogControls, EditsReportTheirFocusAndEscapeOrF1CountAsCancelling) {
  // The place is shared state that outlives this dialog, so it is copied before the dialog is
  // shown and put back at the end.
  const RememberedPlace saved = SharedDialogPlace();
  NoticeDialog dialog;
  dialog.show();
  // A window that is not yet exposed may not receive focus, so the test waits here and again after
  // every setFocus.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.activateWindow();
  dialog.edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.edit->hasFocus(); }));
  dialog.other->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.other->hasFocus(); }));
  // Code 0x100 comes when an edit gains the focus and 0x200 when it loses it. Moving from edit to
  // other therefore gives gain, loss, gain.
  const std::vector<std::pair<int, QWidget*>> expected = {
      {0x100, dialog.edit}, {0x200, dialog.edit}, {0x100, dialog.other}};
  ASSERT_GE(dialog.notices.size(), 3u);
  // Showing and activating the window may already have caused focus notices, so just the last
  // three are compared.
  EXPECT_EQ(std::vector(dialog.notices.end() - 3, dialog.notices.end()), expected);

  // The order of the keys matters: F1 sets the state, and the ordinary key after it must clear it
  // again.
  for (const auto& [key, cancelling] : {std::pair{Qt::Key_F1, true}, {Qt::Key_A, false}}) {
    QTest::keyClick(dialog.other, key);
    EXPECT_EQ(dialog.cancelling(), cancelling) << key;
  }
  dialog.hide();
  SharedDialogPlace() = saved;
}

// The lambda below returns a pointer to this string and cannot capture, so the string needs static
// lifetime.
const std::u16string kAlphaName = u"{alpha}";

TEST(DialogControls, ALabelEditExpandsEscapesUnlessTheFaceLacksTheCharacter) {
  RecordingHost host;
  for (const bool faceHasAlpha : {true, false}) {
    DialogFrameOps frame{};
    // Getting a name back for a character means the face lacks it, so the escape must stay spelled
    // out. Other characters give null here.
    if (!faceHasAlpha) frame.GetFontMapText = [](char16_t c, int) { return c == u'\u03b1' ? &kAlphaName : nullptr; };
    DialogFrameOpsInstaller installed(frame);
    QLineEdit edit;
    // textEdited is sent for typing but not for setText, so a text replaced by the handler does
    // not call the handler again.
    QObject::connect(&edit, &QLineEdit::textEdited, [&edit] { LabelEditChanged(&edit); });
    QTest::keyClicks(&edit, QStringLiteral("x{alpha}"));
    if (faceHasAlpha) {
      EXPECT_EQ(edit.text(), QStringLiteral("x\u03b1"));
      // The eight typed characters have shrunk to two, and the cursor must stand behind the alpha.
      // Left elsewhere, the "y" typed next would land in the wrong place.
      EXPECT_EQ(edit.cursorPosition(), 2);
    } else {
      EXPECT_EQ(edit.text(), QStringLiteral("x{alpha}"));
    }
    QTest::keyClicks(&edit, QStringLiteral("y"));
    EXPECT_TRUE(edit.text().endsWith(QLatin1Char('y')));
  }
}

TEST(DialogControls, ALabelsMnemonicMovesToTheControlAfterItOrIsNotShown) {
  // Page one: "&Direction:" before a button, "&Speed:" before an edit, "&View:" last on its page; page two
  // holds a field the label of page one must not reach.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* tabs = new QTabWidget(&window);
  layout->addWidget(tabs);
  auto* one = new QWidget;
  auto* oneLayout = new QVBoxLayout(one);
  auto* direction = new QLabel("&Direction:", one);
  auto* directionButton = new QPushButton("Forward", one);
  auto* speed = new QLabel("&Speed:", one);
  auto* speedField = new QLineEdit(one);
  auto* view = new QLabel("&View:", one);
  auto* plain = new QLabel("Drag && drop", one);
  for (QWidget* w : std::initializer_list<QWidget*>{direction, directionButton, speed, speedField, view, plain})
    oneLayout->addWidget(w);
  tabs->addTab(one, "One");
  auto* two = new QWidget;
  auto* twoLayout = new QVBoxLayout(two);
  twoLayout->addWidget(new QLineEdit(two));
  tabs->addTab(two, "Two");

  // Runs once both pages are filled, because the buddy is looked for among the controls that
  // follow a label on its page.
  TieLabelMnemonics(&window);
  EXPECT_EQ(direction->buddy(), directionButton);
  EXPECT_EQ(speed->buddy(), speedField);
  // The label after it cannot take the focus, and the edit on page two is out of reach, so there
  // is no buddy to find.
  EXPECT_EQ(view->buddy(), nullptr);
  EXPECT_EQ(view->text(), "View:") << "no control after it on its page: the mnemonic is not shown";
  EXPECT_EQ(plain->text(), "Drag && drop") << "a doubled ampersand is no mnemonic";
  // The result is the index of the ampersand, not of the letter behind it; -1 means there is no
  // mnemonic.
  EXPECT_EQ(LabelMnemonicAt("&Number of Samples:"), 0);
  EXPECT_EQ(LabelMnemonicAt("A && B"), -1);

  // The key works: Alt+S moves the focus to the speed field.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  // The focus starts on another control, so finding it on the speed field proves that the key
  // moved it.
  directionButton->setFocus();
  QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([speedField] { return speedField->hasFocus(); }));
}

}  // namespace dialog_controls_test
}  // namespace vmrtest
