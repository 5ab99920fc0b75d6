// The dialog bases: where dialogs open, their modal loop, live apply; the message dialog's buttons; the
// property sheet's pages.
#include "dialogs/vmr_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/dialog_frame.h"
#include "dialogs/sheets/prop_sheet.h"
#include "dialogs/windows/error_dialog.h"
#include "tests/support/recording_host.h"
#include "tests/support/widgets/dialog_check.h"
#include "tests/support/widgets/widget_helpers.h"

namespace vmrtest {
namespace vmr_dialog_test {

QWidget* gMain = nullptr;

// A main window the dialogs open over, and the shared places forgotten before and after.
class DialogTest : public ::testing::Test {
 protected:
  // Clearing both places makes the first dialog of a test open at its default position, whatever
  // ran earlier. main_ gets a geometry but stays hidden: a test that wants a dialog to appear must
  // show it first, since DoModal otherwise answers Cancel at once.
  DialogTest() {
    gMain = &main_;
    savedDialogPlace_ = SharedDialogPlace();
    savedSheetPlace_ = SharedSheetPlace();
    SharedDialogPlace() = {};
    SharedSheetPlace() = {};
    main_.setGeometry(100, 100, 600, 400);
  }
  // This body runs before the members are destroyed, so gMain is already null when main_ goes away
  // and the callback cannot return a dead window.
  ~DialogTest() override {
    SharedDialogPlace() = savedDialogPlace_;
    SharedSheetPlace() = savedSheetPlace_;
    gMain = nullptr;
  }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  // Ends the next modal dialog with the function once it shows.
  static void WhenShown(std::function<void(QDialog*)> act) {
    // Call this before DoModal, which does not return until the dialog is closed. The search looks
    // for the application's active modal widget, so the test needs no pointer to the dialog.
    WhenUp(
        nullptr, [] { return QApplication::activeModalWidget(); },
        [act](QWidget* w) {
          if (auto* dialog = qobject_cast<QDialog*>(w)) act(dialog);
        });
  }

  RecordingHost host_;
  QWidget main_;
  // Declared after main_, so it is destroyed first and the callbacks are uninstalled while the
  // window still exists.
  DialogFrameOpsInstaller frame_{Frame()};
  RememberedPlace savedDialogPlace_, savedSheetPlace_;
};

TEST(DialogPlace, TheFirstOpeningIsCentredAThirdDownTheMainWindowAndKeptOnTheDesktop) {
  // The corners are inclusive, so the main window is 1000 by 700. Across, (1000 - 400) / 2 = 300
  // is added to 100, giving 400. Down, 400 pixels are free and 100 of them go above the dialog and
  // 300 below, giving 200.
  EXPECT_EQ(DefaultDialogPosition(QRect(QPoint(100, 100), QPoint(1099, 799)), QSize(400, 300)), QPoint(400, 200));
  const QRect desktop(0, 0, 1280, 1024);
  const struct {
    QPoint at, kept;
  } cases[] = {
      {{-50, 100}, {0, 100}},   {{1000, 100}, {880, 100}}, {{100, -20}, {100, 0}},
      {{100, 900}, {100, 724}}, {{300, 300}, {300, 300}},
  };
  // The largest position that still fits is 1280 - 400 = 880 across and 1024 - 300 = 724 down.
  // Negative coordinates become 0, and a point that already fits is unchanged.
  for (const auto& c : cases) EXPECT_EQ(KeepOnDesktop(c.at, QSize(400, 300), desktop), c.kept) << c.at.x();
}

TEST_F(DialogTest, WithTheMainWindowHiddenNothingShowsAndTheAnswerIsCancel) {
  CVMRDialog dialog(171);
  bool shown = false;
  // The timer fires only from an event loop. Had DoModal started one, the timer would have seen
  // the dialog visible.
  QTimer::singleShot(0, [&] { shown = dialog.isVisible(); });
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  EXPECT_FALSE(dialog.isVisible());
  gMain = nullptr;
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  // Runs the pending timer now, while the dialog and the flag it refers to are still alive;
  // without this the last check would pass without having looked.
  QApplication::processEvents();
  EXPECT_FALSE(shown);
}

TEST_F(DialogTest, ADialogReopensWhereItClosedPushedBackOnTheScreen) {
  main_.show();
  CVMRDialog first(171);
  WhenShown([](QDialog* d) { d->reject(); });
  EXPECT_EQ(first.DoModal(), kIdCancel);
  QPoint remembered;
  // Passing false reads the place and true would store it. The result tells whether a place was
  // remembered at all.
  ASSERT_TRUE(first.RememberedPosition(false, &remembered));
  // Another dialog class without a place of its own shares it; one placed off the screen comes back.
  QPoint off(-50, remembered.y());
  // Only x is moved off the screen; y keeps a value that was just in use. The checks below can
  // therefore tell a correction of one axis from a fall back to the default position.
  SharedDialogPlace() = {off, true};
  ErrorDialog second(QStringLiteral("T"), nullptr, QStringLiteral("text"), ErrorDialog::kOk, 0);
  QPoint opened;
  WhenShown([&opened](QDialog* d) {
    opened = d->pos();
    d->reject();
  });
  second.DoModal();
  const QRect screen = main_.screen()->geometry();
  EXPECT_EQ(opened.x(), screen.left());
  EXPECT_EQ(opened.y(), off.y());
}

// A dialog class that keeps its own place.
class OwnPlaceDialog : public CVMRDialog {
 public:
  OwnPlaceDialog() : CVMRDialog(301) {}
  // Replacing this one method is enough to move a class off the shared place, because both loading
  // and storing go through it.
  bool RememberedPosition(bool store, QPoint* point) override { return UseRememberedPlace(place, store, point); }
  // Static, so the place outlives a single dialog and is common to all objects of the class.
  static inline RememberedPlace place;
};

TEST_F(DialogTest, AClassWithItsOwnPlaceDoesNotShareTheCommonOne) {
  main_.show();
  OwnPlaceDialog::place = {QPoint(120, 130), true};
  OwnPlaceDialog own;
  QPoint opened;
  WhenShown([&opened](QDialog* d) {
    opened = d->pos();
    d->reject();
  });
  own.DoModal();
  EXPECT_EQ(opened, QPoint(120, 130));
  EXPECT_FALSE(SharedDialogPlace().valid);
  // The fixture restores just the two shared places, so this one has to be cleared by hand.
  OwnPlaceDialog::place = {};
}

// A dialog over an engine value with an edit: live apply doubles values above 10.
class ValueDialog : public CVMRDialog {
 public:
  // The base receives the value as untyped engine data along with a callback that casts it back to
  // int before applying. The pointer is kept, not the number, so the int must outlive the dialog.
  explicit ValueDialog(int* value)
      : CVMRDialog([](void* data) { return Apply(static_cast<int*>(data)); }, 300, value, false) {
    auto* layout = new QVBoxLayout(this);
    edit = new QLineEdit(this);
    layout->addWidget(edit);
  }
  // Returns nonzero when it changed the value, which makes the dialog load its fields again. For
  // example 20 becomes 40 and returns 1, while 5 stays and returns 0.
  static int Apply(int* value) {
    if (*value <= 10) return 0;
    *value *= 2;
    return 1;
  }
  // With save false the value goes into the edit; with save true the edit is parsed into the
  // value. Text that is not a number leaves the value alone and returns false, which fails the
  // save.
  bool UpdateData(bool save) override {
    ++exchanges;
    int* value = static_cast<int*>(engineData());
    if (!save) {
      edit->setText(QString::number(*value));
      return true;
    }
    bool ok = false;
    const int typed = edit->text().toInt(&ok);
    if (ok) *value = typed;
    // A save that runs while one runs is refused by the guard.
    nested = SaveAndApply(true);
    return ok;
  }
  QLineEdit* edit;
  int exchanges = 0;
  // The result of the inner SaveAndApply. The guard answers true without calling UpdateData again,
  // so exchanges does not grow and there is no endless recursion.
  bool nested = false;
};

TEST_F(DialogTest, SaveAndApplyReloadsWhatTheEngineChangedAndIsNotReentered) {
  int value = 1;
  ValueDialog dialog(&value);
  dialog.edit->setText(QStringLiteral("5"));
  EXPECT_TRUE(dialog.SaveAndApply(true));
  EXPECT_EQ(value, 5);
  EXPECT_EQ(dialog.exchanges, 1);
  EXPECT_TRUE(dialog.nested);
  dialog.edit->setText(QStringLiteral("20"));
  EXPECT_TRUE(dialog.SaveAndApply(true));
  EXPECT_EQ(value, 40);
  EXPECT_EQ(dialog.edit->text(), QStringLiteral("40"));
  // One exchange from the first save, then two here: the save of 20 and the reload that shows 40.
  EXPECT_EQ(dialog.exchanges, 3);
  // The change notice saves and applies once it arrives.
  dialog.edit->setText(QStringLiteral("7"));
  dialog.PostChangeNotice();
  // Still the old value, because the notice is posted and not handled until events are processed.
  EXPECT_EQ(value, 40);
  QApplication::processEvents();
  EXPECT_EQ(value, 7);
  // OK stays open on a failed check.
  main_.show();
  WhenShown([](QDialog* d) {
    auto* self = static_cast<ValueDialog*>(d);
    self->edit->setText(QStringLiteral("x"));
    // "x" does not parse, so UpdateData returns false and accept leaves the dialog open for
    // another try.
    self->accept();
    EXPECT_TRUE(self->isVisible());
    self->edit->setText(QStringLiteral("3"));
    self->accept();
  });
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  EXPECT_EQ(value, 3);
}

TEST_F(DialogTest, TheMessageDialogShowsTheButtonsOfItsFlags) {
  main_.show();
  const struct {
    // A sum of button bits, and the dialog's result is the bit of the button pressed: 12 is 4 for
    // Yes plus 8 for No, and 3 is 1 for OK plus 2 for Cancel.
    uint32_t flags;
    // A nonzero value adds the Help button, as in the last case.
    uint32_t help;
    std::vector<int> buttons;  // ids shown
    int pressed;               // the id pressed
    int result;
  } cases[] = {
      {12, 0, {kIdYes, kIdNo}, kIdYes, 4},  {12, 0, {kIdYes, kIdNo}, kIdNo, 8}, {2, 0, {kIdCancel}, kIdCancel, 2},
      {3, 0, {kIdOk, kIdCancel}, kIdOk, 1}, {1, 5, {kIdOk, kIdHelp}, kIdOk, 1},
  };
  for (const auto& c : cases) {
    ErrorDialog dialog(QStringLiteral("Caption"), nullptr, QStringLiteral("Something happened."), c.flags, c.help);
    ExpectSoundDialogLayout(&dialog);
    std::vector<int> shown;
    for (QAbstractButton* button : dialog.buttonBox()->buttons()) shown.push_back(ControlId(button));
    // The button box orders its buttons by platform convention, so both lists are sorted before
    // they are compared.
    std::sort(shown.begin(), shown.end());
    std::vector<int> expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << c.flags;
    // Help opens nothing while no help topics can be opened.
    if (QWidget* help = FindControl(&dialog, kIdHelp)) {
      EXPECT_FALSE(help->isEnabled());
    }
    EXPECT_EQ(static_cast<QLabel*>(FindControl(&dialog, kErrorDialogMessage))->text(),
              QStringLiteral("Something happened."));
    const int pressed = c.pressed;
    WhenShown([pressed](QDialog* d) {
      QTest::mouseClick(static_cast<QPushButton*>(FindControl(d, pressed)), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), c.result) << c.flags;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Caption"));
  }
}

TEST_F(DialogTest, AShortMessageMakesANarrowerDialogAndALongOneWraps) {
  const QString longText = QStringLiteral(
      "This message goes on for long enough that it cannot stand on one line of "
      "a message dialog and has to wrap onto the lines below.");
  ErrorDialog brief(QStringLiteral("Caption"), nullptr, QStringLiteral("Done."), ErrorDialog::kOk, 0);
  ErrorDialog wordy(QStringLiteral("Caption"), nullptr, longText, ErrorDialog::kOk, 0);
  brief.show();
  wordy.show();
  // Lets the layouts settle, since the sizes compared below are final only after the show events
  // are handled.
  QApplication::processEvents();
  EXPECT_LT(brief.width(), wordy.width());
  const QLabel* message = static_cast<QLabel*>(FindControl(&wordy, kErrorDialogMessage));
  // The label is narrower than the text on one line and at least two lines high, which together
  // prove that it wrapped.
  EXPECT_LT(message->width(), message->fontMetrics().horizontalAdvance(longText));
  EXPECT_GE(message->height(), 2 * message->fontMetrics().lineSpacing());
  brief.hide();
  wordy.hide();
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeCancels) {
  main_.show();
  // Return gives 4, so Yes is the default button. Escape gives 2, the Cancel result, although
  // flags 12 show no Cancel button.
  for (const auto& [key, result] : {std::pair{Qt::Key_Return, 4}, {Qt::Key_Escape, 2}}) {
    ErrorDialog dialog(QStringLiteral("Caption"), nullptr, QStringLiteral("Go on?"), 12, 0);
    const Qt::Key pressed = key;
    WhenShown([pressed](QDialog* d) { QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, pressed); });
    EXPECT_EQ(dialog.DoModal(), result);
  }
}

// A page with one integer edit (field 0) and a label (field 1).
uint32_t TestControls(int32_t, int32_t index) { return index == 0 ? 1001 : index == 1 ? 1002 : 0; }

class TestPage : public VMRPropPage {
 public:
  // The control ids set here must match those TestControls returns, 1001 for field 0 and 1002 for
  // field 1, because that function is how a field is tied to its widget. The kind also makes the
  // dialog ids differ: 401 and 402.
  TestPage(FieldDescriptor* fields, int kind) : VMRPropPage(400 + kind, 0, fields, nullptr, TestControls, kind, 2) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    SetControlId(label, 1002);
    edit = new QLineEdit(this);
    SetControlId(edit, 1001);
    layout->addWidget(label);
    layout->addWidget(edit);
  }
  QLineEdit* edit;
};

TEST_F(DialogTest, ASheetAppliesAfterEachPageSaveAndKeepsAFaultyPage) {
  main_.show();
  // Static so that the captureless apply callback can reach it. It keeps its value between runs in
  // one process, hence the separate reset.
  static int applied = 0;
  applied = 0;
  // The 10 is the upper limit of the integer: typing 11 below stores 10 and reports the error.
  FieldDescriptor first[2] = {{kFieldInteger, 3, {}, 10, 0}, {kFieldStaticText, 3, {}, 0, 0}};
  FieldDescriptor second[2] = {{kFieldInteger, 3, {}, 100, 0}, {kFieldStaticText, 3, {}, 0, 0}};
  first[0].value.integer = 4;
  second[0].value.integer = 50;
  char16_t caption[] = u"Length";
  first[1].value.text = caption;
  second[1].value.text = caption;
  CVMRPropSheet sheet(QStringLiteral("Sheet"), nullptr, 0, false, nullptr, [](void*) {
    ++applied;
    return 0;
  });
  auto* a = new TestPage(first, 1);
  auto* b = new TestPage(second, 2);
  sheet.AddPage(a, QStringLiteral("First"));
  sheet.AddPage(b, QStringLiteral("Second"));
  ExpectSoundDialogLayout(&sheet);
  // The check brought each page to the front in turn, and a page left applies: the count starts here.
  applied = 0;
  EXPECT_EQ(a->edit->text(), QStringLiteral("4"));
  EXPECT_EQ(b->edit->text(), QStringLiteral("50"));

  WhenShown([&](QDialog*) {
    // Leaving a page with a bad value keeps it in front with the focus in the edit.
    a->edit->setText(QStringLiteral("11"));
    // The switch is refused: the tab stays at 0, nothing is applied, and the host records one
    // message.
    sheet.tabs()->setCurrentIndex(1);
    EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
    EXPECT_EQ(first[0].value.integer, 10);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(host_.dialogs.size(), 1u);
    a->edit->setText(QStringLiteral("6"));
    sheet.tabs()->setCurrentIndex(1);
    EXPECT_EQ(sheet.tabs()->currentIndex(), 1);
    EXPECT_EQ(first[0].value.integer, 6);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(VMRPropPage::CurrentPageKind(), 2);
    b->edit->setText(QStringLiteral("70"));
    // Accepting saves the page in front, so 70 is stored and the second apply happens.
    sheet.accept();
  });
  EXPECT_EQ(sheet.DoModal(), kIdOk);
  EXPECT_EQ(second[0].value.integer, 70);
  EXPECT_EQ(applied, 2);
  QPoint place;
  EXPECT_TRUE(sheet.RememberedPosition(false, &place));
  // The sheet remembered a place, yet the common dialog place is still empty, so the two are kept
  // apart.
  EXPECT_FALSE(SharedDialogPlace().valid);
}

}  // namespace vmr_dialog_test
}  // namespace vmrtest
