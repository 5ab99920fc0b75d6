// The Translate, Rotate and Dilate dialogs over a page's transformation record: which controls the
// Translate dialog shows and enables for its choices, the unit texts, what a save reads and what it leaves,
// the refusal without a centre, and the command hearing of every save.
#include "dialogs/commands/transform_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <string>
#include <vector>

#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_frame.h"
#include "model/genera.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "tests/dialogs/dialog_test_helpers.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "tests/support/widgets/dialog_check.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/text_services.h"

namespace vmrtest {
namespace transform_dialogs_test {

namespace T = TranslateControl;
// The MainWindow lambda in Frame captures nothing, so it reaches the fixture's window through this
// pointer. It points at main_ while a fixture lives and is null between tests.
QWidget* gMain = nullptr;

// What the command heard: the owner and record of each change.
struct Heard {
  // Changed pushes to both vectors on each call, so equal indexes describe the same call.
  std::vector<void*> owners;
  std::vector<int32_t> valid;
};
Heard* gHeard = nullptr;
// Copies the flag at the moment of the call, so later changes to the record leave earlier entries
// as they were. gHeard is used without a null check: a dialog that can still save must not outlive
// the fixture.
void Changed(void* owner, TransformationParameters* record) {
  gHeard->owners.push_back(owner);
  gHeard->valid.push_back(TransformFieldsOf(*record).valuesValid);
}

// Member order matters here, since destruction runs backwards: the frame ops are uninstalled
// before main_ goes, and the sketch goes before the text services its labels need.
class TransformDialogsTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so frame_ is installed while gMain is still null.
  // That works because the lambda reads gMain when it is called, not when it is installed.
  TransformDialogsTest() {
    gMain = &main_;
    gHeard = &heard_;
    main_.setGeometry(100, 100, 600, 400);
    // Centimetres and degrees.
    sketch_.sketch()->preferences.distanceUnit = 1;
    sketch_.sketch()->preferences.angleUnit = 1;
    // Start values that differ from what the tests type, so an untouched slot can be told from a
    // written one: 1 for the distances, 90 for the angles, 1 over 2 for the ratio.
    Record().distance[0] = Record().distance[1] = 1;
    Record().angle[0] = Record().angle[1] = 90;
    Record().ratio[0] = 1;
    Record().ratio[1] = 2;
  }
  // The remembered dialog place outlives the fixture, so the copy taken at construction is put
  // back; otherwise one test's dialogs could decide where the next test's open.
  ~TransformDialogsTest() override {
    TransformDialogPlace() = savedPlace_;
    gHeard = nullptr;
    gMain = nullptr;
  }
  // Static because it runs in the initializer of frame_, before the fixture is complete. The
  // braces value-initialize the ops that are not set here.
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  // A reference into the sketch, not a copy: what a test writes here is what the dialogs edit, and
  // what they save is seen here.
  TransformationParameters& Record() { return sketch_.sketch()->transformParams; }
  void SetFields(const TransformRecordFields& fields) { SetTransformFields(&Record(), fields); }
  // Returns a snapshot by value, so a test has to call it again after every save to see the new
  // state.
  TransformRecordFields Fields() { return TransformFieldsOf(Record()); }
  static QWidget* Control(const QWidget* dialog, int id) { return FindControl(dialog, id); }
  // A missing control, or one that is no QLabel, gives a null string. A comparison with a real
  // text then fails instead of crashing.
  static QString TextOf(const QWidget* dialog, int id) {
    auto* label = qobject_cast<QLabel*>(Control(dialog, id));
    return label ? label->text() : QString();
  }

  RecordingHost host_;
  TextServicesScope text_;  // the marked objects' labels are freed with them
  FixtureSketch sketch_;
  QWidget main_;
  DialogFrameOpsInstaller frame_{Frame()};
  RememberedPlace savedPlace_ = TransformDialogPlace();
  Heard heard_;
  // Its address alone is used, as the opaque owner that each dialog hands back to Changed.
  int owner_ = 0;
};

TEST_F(TransformDialogsTest, TranslateShowsAndEnablesTheControlsOfItsChoices) {
  struct Expect {
    int control;
    // Every row with shown false also has enabled false: a hidden control is expected to be
    // disabled too. The reverse does not hold, as kMarkedDistance in the first case is shown but
    // disabled.
    bool shown, enabled;
  };
  struct Case {
    const char* name;
    TransformRecordFields fields;
    std::vector<Expect> expected;
  };
  // In the first case the method is polar and polarAngleMarked is 1, so the marked angle's text
  // takes the place of the angle edit while the distance edit stays. kMarkedVector is expected
  // disabled with translateCompanion 1 and enabled with 2.
  const Case cases[] = {
      {"polar, fixed distance, marked angle",
       {.translateMethod = 0, .translateCompanion = 1, .polarAngleMarked = 1},
       {{T::kDistanceEdit, true, true},
        {T::kMarkedAngleText, true, true},
        {T::kMarkedDistanceText, false, false},
        {T::kAngleEdit, false, false},
        {T::kMarkedDistance, true, false},
        {T::kVerticalLabel, false, false},
        {T::kByLabel, true, true},
        {T::kAtLabel, true, true},
        {T::kMarkedVector, true, false},
        {T::kFromLabel, false, false}}},
      {"rectangular, fixed distances, a vector can be marked",
       {.translateMethod = 1, .translateCompanion = 2},
       {{T::kHorizontalLabel, true, true},
        {T::kVerticalLabel, true, true},
        {T::kVerticalEdit, true, true},
        {T::kVerticalUnit, true, true},
        {T::kMarkedVertical, true, false},
        {T::kFixedAngle, false, false},
        {T::kByLabel, false, false},
        {T::kMarkedVector, true, true}}},
      {"by the marked vector",
       {.translateMethod = 2, .translateCompanion = 2},
       {{T::kFromLabel, true, true},
        {T::kHeadText, true, true},
        {T::kDistanceEdit, false, false},
        {T::kFixedDistance, false, false}}},
  };
  for (const Case& c : cases) {
    SetFields(c.fields);
    // Built anew for each case after the fields are set, so the check covers the state a dialog
    // opens with, not a change in an open one.
    CTranslateDlg dialog(&Record(), &owner_, Changed, 0);
    for (const Expect& e : c.expected) {
      QWidget* control = Control(&dialog, e.control);
      ASSERT_NE(control, nullptr) << e.control;
      // isHidden asks for the control's own state. isVisible would be false for all of them,
      // because the dialog itself is not shown in this test.
      EXPECT_EQ(!control->isHidden(), e.shown) << c.name << ": " << e.control;
      EXPECT_EQ(control->isEnabled(), e.enabled) << c.name << ": " << e.control;
    }
  }
}

TEST_F(TransformDialogsTest, UnitTextsAreTheFullNameInRotateAndTheSuffixInTranslate) {
  CRotateDlg rotate(&Record(), &owner_, Changed, 0);
  EXPECT_EQ(TextOf(&rotate, RotateControl::kAngleUnit), QStringLiteral("degrees"));
  CTranslateDlg translate(&Record(), &owner_, Changed, 0);
  EXPECT_EQ(TextOf(&translate, T::kAngleUnit), QStringLiteral("°"));
  EXPECT_EQ(TextOf(&translate, T::kDistanceUnit), QStringLiteral(" cm"));
  EXPECT_EQ(TextOf(&translate, T::kVerticalUnit), QStringLiteral(" cm"));
  // Value 2 selects directed degrees. The dialog is already open, so RefreshFromData has to read
  // the preference again instead of keeping the text from its construction.
  sketch_.sketch()->preferences.angleUnit = 2;
  rotate.RefreshFromData();
  EXPECT_EQ(TextOf(&rotate, RotateControl::kAngleUnit), QStringLiteral("directed degrees"));
}

TEST_F(TransformDialogsTest, ASaveReadsTheShownFixedValuesInOrderAndStopsAtTheFirstInvalidOne) {
  struct Case {
    const char* name;
    TransformRecordFields fields;
    QString distance, vertical;
    bool valid;
    double distanceAfter, verticalAfter;
  };
  // A trailing operator as in "3+" makes the calculation incomplete and so invalid. In the second
  // case the save stops there, and distance[1] stays 1 although "4" would be valid. In the last
  // two cases the bad text sits in an edit that the current choice does not use, so the save
  // succeeds.
  const Case cases[] = {
      {"rectangular, both read", {.translateMethod = 1}, "3", "4", true, 3, 4},
      {"the first invalid: the second is not read", {.translateMethod = 1}, "3+", "4", false, 1, 1},
      {"a marked distance is not read", {.translateMethod = 1, .firstDistanceMarked = 1}, "3+", "4", true, 1, 4},
      {"polar: the hidden vertical edit is not read", {.translateMethod = 0}, "5", "4+", true, 5, 1},
  };
  for (const Case& c : cases) {
    // The message list and the record carry over from case to case. Without this reset, the count
    // of messages and the untouched value 1 would prove nothing.
    host_.dialogs.clear();
    Record().distance[0] = Record().distance[1] = 1;
    SetFields(c.fields);
    CTranslateDlg dialog(&Record(), &owner_, Changed, 0);
    Type(&dialog, T::kDistanceEdit, c.distance);
    Type(&dialog, T::kVerticalEdit, c.vertical);
    EXPECT_EQ(dialog.SaveAndApply(true), c.valid) << c.name;
    // The flag is written on both outcomes: SetFields did not ask for 1, so a 1 here must come
    // from the save.
    EXPECT_EQ(Fields().valuesValid, c.valid ? 1 : 0) << c.name;
    EXPECT_EQ(Record().distance[0], c.distanceAfter) << c.name;
    EXPECT_EQ(Record().distance[1], c.verticalAfter) << c.name;
    EXPECT_EQ(Messages(host_).size(), c.valid ? 0u : 1u) << c.name << ": an invalid number is reported once";
    // Reading the numbers must not alter the choice between a fixed and a marked distance.
    EXPECT_EQ(Fields().firstDistanceMarked, c.fields.firstDistanceMarked) << c.name;
  }
}

TEST_F(TransformDialogsTest, RotateAndDilateWithoutAMarkedCentreSayItAndStayOpen) {
  main_.show();
  // The valid flag starts at 1, so the later check would notice a refused OK that cleared it.
  SetFields({.kind = 1, .valuesValid = 1});
  CRotateDlg rotate(&Record(), &owner_, Changed, 0);
  rotate.show();
  Type(&rotate, RotateControl::kAngleEdit, "30");
  // accept is what the OK button leads to. With no centre marked it is refused before the typed 30
  // is stored, so angle[1] keeps its 90 from the fixture.
  rotate.accept();
  EXPECT_TRUE(rotate.isVisible()) << "the dialog stays open";
  EXPECT_EQ(Messages(host_), std::vector<std::u16string>{u"You must mark a center before clicking OK."});
  EXPECT_EQ(Fields().valuesValid, 1) << "the valid flag is left as it was";
  EXPECT_EQ(Record().angle[1], 90);
  rotate.reject();

  // With a centre the same OK takes the angle.
  MarkForTransform(MarkSlotIndex::kCentre, sketch_.AddFreePoint(), nullptr, 0);
  // This step runs on the Dilate dialog: the numerator 3 goes to ratio[0] and the denominator 4 to
  // ratio[1].
  CDilateDlg dilate(&Record(), &owner_, Changed, 0);
  Type(&dilate, DilateControl::kNumeratorEdit, "3");
  Type(&dilate, DilateControl::kDenominatorEdit, "4");
  EXPECT_TRUE(dilate.SaveAndApply(true));
  EXPECT_EQ(Record().ratio[0], 3);
  EXPECT_EQ(Record().ratio[1], 4);
  // The list was not cleared, so the one message is still the refusal from the Rotate dialog; the
  // dilation added none.
  EXPECT_EQ(Messages(host_).size(), 1u);
}

TEST_F(TransformDialogsTest, ARadioSavesTellsTheCommandAndShowsTheRecordAgain) {
  MarkForTransform(MarkSlotIndex::kCentre, sketch_.AddFreePoint(), nullptr, 0);
  SetFields({.kind = 2, .ratioMarked = 1});
  CDilateDlg dialog(&Record(), &owner_, Changed, 0);
  EXPECT_TRUE(Control(&dialog, DilateControl::kNumeratorEdit)->isHidden());
  EXPECT_FALSE(Control(&dialog, DilateControl::kMarkedRatio)->isEnabled()) << "no ratio is marked";
  // A marked ratio takes no numbers from the edits.
  Type(&dialog, DilateControl::kNumeratorEdit, "2+");
  EXPECT_TRUE(dialog.SaveAndApply(true));
  // Exactly one entry after the save: neither building the dialog nor typing into the hidden edit
  // has reached the command by this point.
  EXPECT_EQ(heard_.owners, std::vector<void*>{&owner_});

  auto* fixed = qobject_cast<QAbstractButton*>(Control(&dialog, DilateControl::kFixedRatio));
  ASSERT_NE(fixed, nullptr);
  // Typed while the edit is still hidden. The text replaces the "2+" from before, and the click
  // below picks it up.
  Type(&dialog, DilateControl::kNumeratorEdit, "5");
  // The click has to take the new choice before the numbers: only with ratioMarked at 0 is the
  // numerator read, which is how ratio[0] becomes 5.
  fixed->click();
  EXPECT_EQ(Fields().ratioMarked, 0);
  EXPECT_EQ(Record().ratio[0], 5);
  EXPECT_FALSE(Control(&dialog, DilateControl::kNumeratorEdit)->isHidden()) << "the record is shown again";
  EXPECT_FALSE(Control(&dialog, DilateControl::kFractionBar)->isHidden());
  EXPECT_TRUE(Control(&dialog, DilateControl::kMarkedRatioText)->isHidden());
  ASSERT_EQ(heard_.owners.size(), 2u);
  EXPECT_EQ(heard_.owners[1], &owner_);
  EXPECT_EQ(heard_.valid[1], 1);

  // An invalid number clears the flag, and the command hears of that too.
  Type(&dialog, DilateControl::kDenominatorEdit, "4*");
  // A failed save still calls Changed, this time with the flag at 0, so the count goes from 2 to
  // 3.
  EXPECT_FALSE(dialog.SaveAndApply(true));
  ASSERT_EQ(heard_.valid.size(), 3u);
  EXPECT_EQ(heard_.valid[2], 0);
}

TEST_F(TransformDialogsTest, TypingSavesOnEveryChangeAndAHalfTypedNumberIsNoErrorYet) {
  MarkForTransform(MarkSlotIndex::kCentre, sketch_.AddFreePoint(), nullptr, 0);
  SetFields({.kind = 1, .valuesValid = 1});
  CRotateDlg dialog(&Record(), &owner_, Changed, 0);
  Type(&dialog, RotateControl::kAngleEdit, "30+");
  // The checks look at what the command heard only after pending events have run.
  QApplication::processEvents();
  ASSERT_FALSE(heard_.valid.empty());
  EXPECT_EQ(heard_.valid.back(), 0) << "the preview goes while the number is invalid";
  EXPECT_TRUE(host_.dialogs.empty()) << "no report while typing";
  // The keys are added to the text already there, so "30+" becomes "30+15" and the stored angle is
  // 45.
  QTest::keyClicks(Edit(&dialog, RotateControl::kAngleEdit), "15");
  QApplication::processEvents();
  EXPECT_EQ(heard_.valid.back(), 1);
  EXPECT_EQ(Record().angle[1], 45);
}

TEST_F(TransformDialogsTest, TheDialogsAreLaidOutSoundly) {
  main_.show();
  SetFields({.translateMethod = 1, .translateCompanion = 2});
  CTranslateDlg translate(&Record(), &owner_, Changed, 0);
  ExpectSoundDialogLayout(&translate);
  CRotateDlg rotate(&Record(), &owner_, Changed, 0);
  ExpectSoundDialogLayout(&rotate);
  CDilateDlg dilate(&Record(), &owner_, Changed, 0);
  ExpectSoundDialogLayout(&dilate);
}

// The marked angle and ratio read in the order they were marked, which is the order the rotation and the
// dilation take them: Mark Angle with B, A, C fills the first point, the vertex and the last point, and the
// rotation turns from B towards C; Mark Ratio with j then k dilates by j/k.
TEST_F(TransformDialogsTest, MarkedAngleAndRatioReadAsTheyAreApplied) {
  // Gives the object a fixed label and returns it, so creating and naming fit in one expression.
  // The label must exist before a dialog is built, since the dialog's text is made from it.
  auto named = [&](GObj* object, const char16_t* label) {
    BuildObjectLabel(object, kLabelGiven, label, 0, 0);
    return object;
  };
  // Returns the button's markup as plain text. A control of another class, or one without text,
  // gives "(none)", so a mismatch reads clearly in the failure output.
  auto plain = [](const QWidget* control) {
    const auto* button = dynamic_cast<const CMfsButton*>(control);
    if (!button || !button->mfsText()) return std::string("(none)");
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
    // The first call has no buffer and yields the length; the second, with the same options, fills
    // the string. Different options could make the length wrong.
    std::string text(size_t(WriteMfs(button->mfsText(), nullptr, &options)), '\0');
    WriteMfs(button->mfsText(), text.data(), &options);
    return text;
  };
  using namespace MarkSlotIndex;
  GObj* b = named(sketch_.AddFreePoint(), u"B");
  GObj* a = named(sketch_.AddFreePoint(), u"A");
  GObj* c = named(sketch_.AddFreePoint(), u"C");
  MarkForTransform(kCentre, a, nullptr, 0);
  const GObj* marked[] = {b, a, c};
  // The three angle slots follow each other, so i runs through first point, vertex and last point.
  // A comes second in the array and is therefore the vertex, which gives BAC.
  for (int i = 0; i < 3; ++i) MarkForTransform(kAngleFirstPoint + i, const_cast<GObj*>(marked[i]), nullptr, 0);
  SetFields({.kind = 1, .rotationAngleMarked = 1});
  {
    CRotateDlg rotate(&Record(), &owner_, Changed, 0);
    EXPECT_EQ(plain(Control(&rotate, RotateControl::kMarkedAngleText)), "\u2220BAC");
  }

  GObj* j = named(sketch_.AddSegment(a, b), u"j");
  GObj* k = named(sketch_.AddSegment(a, c), u"k");
  // The slot decides the place in the fraction: j in the first slot is the numerator and k in the
  // second the denominator.
  MarkForTransform(kRatioFirstStraight, j, nullptr, 0);
  MarkForTransform(kRatioSecondStraight, k, nullptr, 0);
  SetFields({.kind = 2, .ratioMarked = 1});
  {
    CDilateDlg dilate(&Record(), &owner_, Changed, 0);
    EXPECT_EQ(plain(Control(&dilate, DilateControl::kMarkedRatioText)), "(j/k)");
  }
  // Three points P, Q, R give the ratio PR/PQ.
  GObj* p = named(sketch_.AddFreePoint(), u"P");
  GObj* q = named(sketch_.AddFreePoint(), u"Q");
  GObj* r = named(sketch_.AddFreePoint(), u"R");
  // The ratio by segments has to go first, so that the three points marked next are the ratio the
  // dialog shows.
  ClearMark(kRatioByStraights);
  const GObj* ratio[] = {p, q, r};
  for (int i = 0; i < 3; ++i) MarkForTransform(kRatioFirstPoint + i, const_cast<GObj*>(ratio[i]), nullptr, 0);
  // The fields are not set again: kind 2 and ratioMarked 1 from the segment case serve here too. P
  // is the shared end, Q goes below the bar and R above it.
  CDilateDlg dilate(&Record(), &owner_, Changed, 0);
  EXPECT_EQ(plain(Control(&dilate, DilateControl::kMarkedRatioText)), "(PR/PQ)");
}

}  // namespace transform_dialogs_test
}  // namespace vmrtest
