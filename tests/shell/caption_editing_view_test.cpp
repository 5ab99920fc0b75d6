// Captions as a user makes and edits them with the text tool in the running program: typing, the editor's
// undo from the Edit menu, the overbar and format-bar styles, an input method's composition, the caption
// rectangle and the automatic width, and what closing the editor leaves behind.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <string>

#include "dialogs/windows/error_dialog.h"
#include "foundation/list_heap.h"
#include "foundation/text_style.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/points.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "shell/frame/format_bar.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace caption_editing_view_test {

QString TextOf(const MfsNode* tree) {
  if (!tree) return {};
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf8};
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(std::max(count, 0)), '\0');
  if (count > 0) WriteMfs(tree, text.data(), &options);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

class CaptionEditingViewTest : public ProgramTest {
 protected:
  MfsEditor* Editor() const {
    CurrentSketchScope scope(page());
    return CurrentTextEditor();
  }
  QString EditedText() const {
    MfsEditor* editor = Editor();
    return editor ? TextOf(editor->tree) : QString();
  }
  std::vector<GObj*> Captions() const {
    std::vector<GObj*> captions;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCaption) captions.push_back(o);
    return captions;
  }
  void DragSketch(QPoint from, QPoint to) {
    MoveTo(from);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
    MoveTo(to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
    Pause(20);
  }
  void Type(const QString& text) {
    QTest::keyClicks(view(), text);
    Pause(20);
  }
  void SendInputMethod(const QString& preedit, const QString& commit) {
    QInputMethodEvent event(preedit, {});
    if (!commit.isEmpty()) event.setCommitString(commit);
    QApplication::sendEvent(view(), &event);
    Pause(20);
  }
  // Makes a caption with the text tool: a double click at the point, the text typed, a click elsewhere.
  GObj* TypeCaption(QPoint at, const QString& text) {
    DoubleClickSketch(at);
    if (!WaitUntil([&] { return Editor() != nullptr; })) return nullptr;
    Type(text);
    ClickSketch({at.x(), at.y() + 200});
    if (!WaitUntil([&] { return Editor() == nullptr; })) return nullptr;
    return Captions().empty() ? nullptr : Captions().back();
  }
  // Counts the alerts shown while the test runs, each closed with its first button.
  void CountAlerts(int* count) {
    WhenMessageDialogShows([this, count](QWidget* widget) {
      ++*count;
      auto* message = static_cast<ErrorDialog*>(widget);
      QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
      QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
      CountAlerts(count);
    });
  }
  UndoEntry* UndoPosition() const { return page()->undoPosition; }
  // The style word of the selection of the open editor.
  int SelectionWord(int word) const {
    MfsEditor* editor = Editor();
    return editor ? editor->currentFormat.word[word] : -1;
  }
  // Selects the second character of the edited text, as a user does with the keys.
  void SelectSecondCharacter() {
    PressSketchKey(Qt::Key_Home);
    PressSketchKey(Qt::Key_Right);
    PressSketchKey(Qt::Key_Right, Qt::ShiftModifier);
  }
};

TEST_F(CaptionEditingViewTest, TypingUndoStylesAndAnInputMethodInANewCaption) {
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  DoubleClickSketch({200, 150});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  Type("ab");
  PressSketchKey(Qt::Key_Left);
  Type("x");
  EXPECT_EQ(EditedText(), "axb");

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_EQ(EditedText(), "ab");
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
  EXPECT_EQ(EditedText(), "axb");

  // The segment overbar on the selected "x": checked while the text holds it, a second one removes it.
  SelectSecondCharacter();
  QAction* overbar = frame()->textStyleAction(kCommandSegmentOverbar);
  ASSERT_NE(overbar, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return overbar->isEnabled(); }));
  EXPECT_FALSE(overbar->isChecked());
  overbar->trigger();
  EXPECT_TRUE(WaitUntil([&] { return overbar->isChecked(); }));
  EXPECT_EQ(SelectionWord(kStyleOvermark), 2);
  overbar->trigger();
  EXPECT_TRUE(WaitUntil([&] { return !overbar->isChecked(); }));
  EXPECT_EQ(SelectionWord(kStyleOvermark), 1);

  // A composition is typed at the caret and stays selected; its commit is one typing, undone at once.
  PressSketchKey(Qt::Key_Right);
  SendInputMethod("ni", {});
  EXPECT_EQ(EditedText(), "axnib");
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->to - Editor()->from, 2);
  EXPECT_TRUE(static_cast<QWidget*>(view())->inputMethodQuery(Qt::ImEnabled).toBool());
  SendInputMethod({}, QString::fromUtf8("你"));
  EXPECT_EQ(EditedText(), QString::fromUtf8("ax你b"));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_EQ(EditedText(), "axb");

  // The input method's cursor is the caret line, inside the editing box.
  const QRect caret = static_cast<QWidget*>(view())->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const Rect16 box = Editor()->box;
  const QRect boxOnView(viewport()->mapTo(view(), view()->SketchRectToClient(box).topLeft()),
                        view()->SketchRectToClient(box).size());
  EXPECT_TRUE(boxOnView.adjusted(-1, -1, 1, 1).contains(caret.center()))
      << "caret " << caret.x() << "," << caret.y() << " box " << boxOnView.x() << "," << boxOnView.y();

  // The format bar shows while editing; its Bold makes the selected "x" bold.
  ASSERT_TRUE(WaitUntil([&] { return frame()->formatBar()->isVisible(); }));
  SelectSecondCharacter();
  QAction* bold = nullptr;
  for (QAction* action : frame()->formatBar()->actions())
    if (action->data().toInt() == kCommandBold) bold = action;
  ASSERT_NE(bold, nullptr);
  bold->trigger();
  EXPECT_EQ(SelectionWord(kStyleWeight), 2);

  // A click on empty space closes the editor: a selected caption, whose making Undo and Redo take back and
  // bring again.
  ClickSketch({500, 400});
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  ASSERT_EQ(Captions().size(), 1u);
  GObj* caption = Captions().front();
  EXPECT_NE(caption->nextSelected, kGObjUnlinked);
  EXPECT_EQ(TextOf(TextObjectPartOf(caption)->tree), "axb");
  EXPECT_FALSE(frame()->formatBar()->isVisible());
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(Captions().empty());
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
  EXPECT_EQ(Captions().size(), 1u);
}

TEST_F(CaptionEditingViewTest, TheFormatBarsSizeAndFaceBoxesStyleTheEditedText) {
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  DoubleClickSketch({200, 150});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  Type("abc");
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  CFormatBar* bar = frame()->formatBar();
  ASSERT_TRUE(WaitUntil([&] { return bar->isVisible() && bar->sizeBox()->isEnabled(); }));
  // A size typed into the size box and Enter.
  QLineEdit* size = bar->sizeBox()->lineEdit();
  QTest::mouseClick(size, Qt::LeftButton);
  size->selectAll();
  QTest::keyClicks(size, "24");
  QTest::keyClick(size, Qt::Key_Return);
  EXPECT_TRUE(WaitUntil([&] { return SelectionWord(kStyleSize) == 24; })) << SelectionWord(kStyleSize);
  // Another face typed into the face box and Enter.
  QComboBox* faces = bar->fontBox();
  int face = -1;
  for (int i = 0; i < faces->count() && face < 0; ++i) {
    const int position = faces->itemData(i).toInt();
    if (position >= 1 && position + 1 != SelectionWord(kStyleFont)) face = i;
  }
  ASSERT_GE(face, 0);
  const int faceWord = faces->itemData(face).toInt() + 1;
  QLineEdit* name = faces->lineEdit();
  QTest::mouseClick(name, Qt::LeftButton);
  name->selectAll();
  QTest::keyClicks(name, faces->itemText(face));
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_TRUE(WaitUntil([&] { return SelectionWord(kStyleFont) == faceWord; })) << SelectionWord(kStyleFont);
  // Closed, the caption keeps both as its own style.
  ClickSketch({500, 400});
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  ASSERT_EQ(Captions().size(), 1u);
  EXPECT_EQ(Captions().front()->textStyle[kStyleSize], 24);
  EXPECT_EQ(Captions().front()->textStyle[kStyleFont], faceWord);
}

TEST_F(CaptionEditingViewTest, CaptionRectanglesAndAutomaticWidths) {
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  const auto wrap = [&] {
    MfsEditor* editor = Editor();
    return editor ? GetParagraphInfo(editor->tree).wrapWidth : -1;
  };
  const auto closeEditor = [&] {
    PressSketchKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  };
  // A dragged rectangle 30 by 40: a caption 19 wide whose editing box is 34 high.
  DragSketch({100, 100}, {130, 140});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  EXPECT_EQ(wrap(), 19);
  EXPECT_EQ(Editor()->box.bottom - Editor()->box.top, 34);
  closeEditor();

  // A rectangle 15 wide: the automatic width, a third of the window or what is left to its right edge.
  const Rect16 window = page()->windowRect;
  DragSketch({100, 100}, {115, 140});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  const int automatic = std::max(std::min((window.right - window.left) / 3, window.right - 100 - 20), 20);
  EXPECT_NEAR(wrap(), automatic, 10);
  closeEditor();

  // A click makes nothing; a double click ten pixels from the window's right edge gives the least width.
  ClickSketch({300, 300});
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_TRUE(Captions().empty());
  const int nearRight = window.right - window.left - 10;
  DoubleClickSketch({nearRight, 300});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  EXPECT_EQ(wrap(), 20);
  closeEditor();
  // Every caption closed empty went without a trace, also in the undo log.
  EXPECT_TRUE(Captions().empty());
  EXPECT_EQ(UndoPosition(), nullptr);
}

TEST_F(CaptionEditingViewTest, ClosingAnEditedCaptionRecordsItsTextReferencesOrDeletion) {
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  GObj* caption = TypeCaption({150, 100}, "ab");
  ASSERT_NE(caption, nullptr);
  // A measurement the caption's text comes to refer to.
  GObj* measurement = nullptr;
  {
    CurrentSketchScope scope(page());
    GObj* a = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
    GObj* b = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
    ASSERT_TRUE(a && b);
    PointGeometryOf(a).position = {400, 300};
    PointGeometryOf(b).position = {500, 300};
    RecomputeAndInvalidate(a);
    RecomputeAndInvalidate(b);
    ListOffset pair = 0;
    ListHeapAppend(&pair, a->handle);
    ListHeapAppend(&pair, b->handle);
    measurement = NewGObj(kShown, Method::kMeasureDistance, pair, nullptr, 0, 1, 0, nullptr);
    ASSERT_NE(measurement, nullptr);
    RecomputeAndInvalidate(measurement);
  }
  // A click on the caption edits it; a reference goes in at the caret; closing makes it a text of the
  // measurement.
  const Rect16 bounds = caption->bounds;
  ClickSketch({bounds.left + 4, (bounds.top + bounds.bottom) / 2});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  {
    CurrentSketchScope scope(page());
    ASSERT_EQ(InsertReferenceAtCaret(0, measurement), 1);
  }
  UndoEntry* before = UndoPosition();
  ClickSketch({bounds.left + 4, bounds.bottom + 150});
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  EXPECT_NE(UndoPosition(), before);
  EXPECT_EQ(caption->constraintIndex, Method::kTextWithReferences);
  EXPECT_EQ(caption->genus, Genus::kLinkedText);
  {
    CurrentSketchScope scope(page());
    EXPECT_EQ(ParentObjectAt(caption, 0), measurement);
  }
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_EQ(caption->constraintIndex, Method::kFree);
  EXPECT_EQ(caption->genus, Genus::kCaption);
  EXPECT_EQ(caption->parents, 0u);
  EXPECT_EQ(TextOf(TextObjectPartOf(caption)->tree), "ab");

  // Emptied, the caption is deleted in one undoable step.
  const size_t objects = Objects().size();
  ClickSketch({bounds.left + 4, (bounds.top + bounds.bottom) / 2});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  PressSketchKey(Qt::Key_Delete);
  EXPECT_EQ(EditedText(), "");
  ClickSketch({bounds.left + 4, bounds.bottom + 150});
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  EXPECT_EQ(Objects().size(), objects - 1);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_EQ(Objects().size(), objects);
  EXPECT_EQ(TextOf(TextObjectPartOf(caption)->tree), "ab");
}

TEST_F(CaptionEditingViewTest, RefusedEditsAndAChangeWithoutUndoMemory) {
  int alerts = 0;
  CountAlerts(&alerts);
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  // Coordinates text cannot be edited: the second click says so, the first is silent.
  GObj* coordinates = nullptr;
  {
    CurrentSketchScope scope(page());
    TextContent content{NewMfsNode(kMfsPlaceholder, nullptr, 0), {}, 300, 300};
    GObjBlueprint blueprint{};
    blueprint.constraintIndex = Method::kFree;
    blueprint.classIndex = ObjClass::kCaption;
    blueprint.genus = Genus::kCoordinates;
    blueprint.layerOrderKey = kLayerOrderUnassigned;
    blueprint.fillOpacity = 1.0f;
    coordinates = CreateGObjFromSpec(blueprint, &content, 0, 0, nullptr, 1, 0, nullptr, 0);
    ASSERT_NE(coordinates, nullptr);
    coordinates->defined = 1;
    FitTextObjectBounds(coordinates);
    coordinates->bounds.right = coordinates->bounds.left + 40;
    coordinates->bounds.bottom = coordinates->bounds.top + 20;
    InvalidateObject(coordinates);
  }
  const QPoint onCoordinates{310, 310};
  ClickSketch(onCoordinates);
  Pause(200);
  EXPECT_EQ(alerts, 0);
  EXPECT_EQ(Editor(), nullptr);
  ClickSketch(onCoordinates);
  EXPECT_TRUE(WaitUntil([&] { return alerts == 1; }));

  // Without memory for the undo entry the new text still stays, with alert 100.
  GObj* caption = TypeCaption({100, 100}, "ab");
  ASSERT_NE(caption, nullptr);
  const Rect16 bounds = caption->bounds;
  ClickSketch({bounds.left + 4, (bounds.top + bounds.bottom) / 2});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  PressSketchKey(Qt::Key_End);
  Type("c");
  UndoEntry* before = UndoPosition();
  {
    UndoLogOps noEntries = {};
    noEntries.NewUndoEntry = [](UndoLabel, int, uint32_t, uint8_t**) -> UndoEntry* { return nullptr; };
    UndoLogOpsInstaller refuse{noEntries};
    ClickSketch({bounds.left + 4, bounds.bottom + 150});
    ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  }
  EXPECT_TRUE(WaitUntil([&] { return alerts == 2; }));
  EXPECT_EQ(UndoPosition(), before);
  EXPECT_EQ(TextOf(TextObjectPartOf(caption)->tree), "abc");
}

// Ctrl+W over a caption being edited asks whether to save the document; Cancel there leaves the editing
// where it was: the keys the user types next, wherever the keyboard is, reach the caption at the caret.
TEST_F(CaptionEditingViewTest, EditingGoesOnAfterACancelledClose) {
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  DoubleClickSketch({200, 150});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  Type("abc ");
  PressSketchKey(Qt::Key_Left);
  ASSERT_EQ(EditedText(), "abc ");

  bool asked = false;
  WhenModalShows("QMessageBox", [&asked](QWidget* widget) {
    asked = true;
    auto* question = static_cast<QMessageBox*>(widget);
    QAbstractButton* cancel = question->button(QMessageBox::Cancel);
    QTest::mouseClick(cancel ? cancel : widget, Qt::LeftButton);
  });
  PressSketchKey(Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(WaitUntil([&] { return asked && !QApplication::activeModalWidget(); }));
  ASSERT_EQ(frame()->children().size(), 1u);
  ASSERT_NE(Editor(), nullptr);

  for (const QChar key : QString("def")) PressSketchKey(Qt::Key(Qt::Key_A + (key.unicode() - 'a')));
  EXPECT_EQ(EditedText(), "abcdef ");
}

}  // namespace caption_editing_view_test
}  // namespace vmrtest
