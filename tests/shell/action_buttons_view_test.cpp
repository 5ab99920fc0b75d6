// Action buttons as a user makes and presses them in the running program: Edit › Action Buttons › Hide/Show
// over a selected point makes one button that hides the point at a click and shows it at the next, Shift
// makes a hide button and a show button, the buttons work the same in the document saved and opened again,
// and a Link… button turns the page of a two-page document.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "motion/action_buttons.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/document_file.h"
#include "storage/sketch_body.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace action_buttons_view_test {

constexpr QPoint kPointAt{220, 180};
constexpr QPoint kEmpty{500, 400};

class ActionButtonsViewTest : public ProgramTest {
 protected:
  static std::u16string Caption(GObj* button) {
    int length = 0;
    const char16_t* text = GetLabelText(button, 0, &length);
    return std::u16string(text, static_cast<size_t>(length));
  }
  GObj* OnlyPoint() const {
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kPoint) return o;
    return nullptr;
  }
  // Clicks the button with the arrow tool; then the point shows (or not) and the caption reads caption.
  void ClickAndExpect(GObj* button, bool pointShown, const std::u16string& caption) {
    ClickSketch(FaceOf(button));
    GObj* point = OnlyPoint();
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return (point->hiddenState == kShown) == pointShown; }));
    EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), kPointAt) == pointShown; }))
        << (pointShown ? "the point shows again" : "the point's pixels turn to the paper");
    EXPECT_EQ(Caption(button), caption);
  }
  void DrawAndSelectPoint() {
    ASSERT_TRUE(ChooseTool(ToolType::kPoint));
    ClickSketch(kPointAt);
    ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
    ClickSketch(kEmpty);
    ClickSketch(kPointAt);
    ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead && page()->selectionHead == OnlyPoint(); }));
  }
};

TEST_F(ActionButtonsViewTest, AHideShowButtonHidesAndShowsItsPointAndKeepsDoingSoAfterSaving) {
  DrawAndSelectPoint();
  ASSERT_TRUE(ChooseButtonItem("Hide/Show"));
  ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 1; }));
  GObj* button = Buttons()[0];
  EXPECT_NE(ButtonHeadOf(button)->flags & kButtonToggle, 0) << "one button that toggles";
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(button)); })) << "the button shows";
  const std::u16string hideCaption = Caption(button);
  EXPECT_EQ(hideCaption.substr(0, 5), u"Hide ");
  ClickAndExpect(button, false, u"Show" + hideCaption.substr(4));
  ClickAndExpect(button, true, hideCaption);

  // Shift held: the item makes a hide button and a show button.
  ClickSketch(kEmpty);
  ClickSketch(kPointAt);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == OnlyPoint(); }));
  QTest::keyPress(viewport(), Qt::Key_Shift);
  const bool chosen = ChooseButtonItem("Hide");
  QTest::keyRelease(viewport(), Qt::Key_Shift);
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 3; }));
  GObj* hide = Buttons()[1];
  GObj* show = Buttons()[2];
  EXPECT_EQ(ButtonHeadOf(hide)->kind, ButtonKind::kHide);
  EXPECT_EQ(ButtonHeadOf(show)->kind, ButtonKind::kShow);
  EXPECT_EQ(ButtonHeadOf(hide)->flags & kButtonToggle, 0);

  // Saved and opened again, the buttons do the same.
  const QString saved = QString::fromStdString(home_.PathOf("buttons.vmr"));
  ASSERT_EQ(SaveDocumentFile(saved.toStdU16String(), page()->document, kSaveCurrent), kResultOk);
  const QString copy = QString::fromStdString(home_.PathOf("buttons copy.vmr"));
  ASSERT_TRUE(QFile::copy(saved, copy));
  CChildFrame* reopened = OpenDocumentFile(copy);
  ASSERT_NE(reopened, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return window() == reopened && Buttons().size() == 3; }));
  const std::vector<GObj*> buttons = Buttons();
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(buttons[0])) && Inked(Shown(), kPointAt); }));
  ClickAndExpect(buttons[0], false, u"Show" + hideCaption.substr(4));
  ClickAndExpect(buttons[0], true, hideCaption);
  ClickAndExpect(buttons[1], false, Caption(buttons[1]));
  ClickAndExpect(buttons[2], true, Caption(buttons[2]));
}

TEST_F(ActionButtonsViewTest, ALinkButtonTurnsThePageOfATwoPageDocument) {
  const QString path = QString::fromStdString(home_.PathOf("two pages.vmr"));
  {
    SketchDocument* document = nullptr;
    ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
    for (int i = 0; i < 2; ++i) {
      Sketch* added = nullptr;
      ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &added), kResultOk);
    }
    ASSERT_EQ(SaveDocumentFile(path.toStdU16String(), document, kSaveCurrent), kResultOk);
    DestroySketchDocument(document);
  }
  ASSERT_NE(OpenDocumentFile(path), nullptr);
  SketchDocument* document = page()->document;
  ASSERT_EQ(DocumentPageCount(document), 2);
  Sketch* first = DocumentPage(document, 0);
  Sketch* second = DocumentPage(document, 1);
  ASSERT_EQ(page(), first);

  bool sheetSeen = false;
  WhenSheetShowsPressOk(&sheetSeen);
  ASSERT_TRUE(ChooseButtonItem("Link"));
  ASSERT_TRUE(sheetSeen) << "the button's properties are offered";
  ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 1; }));
  GObj* link = Buttons()[0];
  EXPECT_EQ(ButtonHeadOf(link)->kind, ButtonKind::kLinkToPage);
  ClickSketch(kEmpty);
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(link)); }));
  ClickSketch(FaceOf(link));
  EXPECT_TRUE(WaitUntil([&] { return page() == second && document->frontPage == second; }))
      << "the click shows the second page";
}

}  // namespace action_buttons_view_test
}  // namespace vmrtest
