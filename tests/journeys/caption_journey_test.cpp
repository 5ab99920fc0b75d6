// A caption with live values, as a teacher writes one: a segment AB and its length measured; the text tool
// writes "AB = ", a click on the measurement puts its value in, and the notation bar's fraction template
// gives "AB" over "2" after it; a drag of B rewrites the value inside the caption; the caption is opened
// again in place, made larger and bold from the format bar and italic from the Text Style dialog, and keeps
// its text, fonts and styles through Save As, Close and Open, where a drag still rewrites its value.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <string>
#include <vector>

#include "dialogs/commands/text_style_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "foundation/host_services.h"
#include "foundation/text_style.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/frame/format_bar.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/mfs_edit_bar.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace caption_journey_test {

// The notation bar's fraction button (the main window's command).
constexpr int kFractionCommand = 32804;

std::string Written(const MfsNode* tree, uint16_t flags) {
  if (!tree) return {};
  MfsWriteOptions options{nullptr, nullptr, flags, kEncodingUtf8};
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(std::max(count, 0)), '\0');
  if (count > 0) WriteMfs(tree, text.data(), &options);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}
std::string PlainText(const MfsNode* tree) { return Written(tree, kMfsWritePlainText | kMfsWriteDashAsMinus); }
std::string Markup(const MfsNode* tree) { return Written(tree, 0); }

class CaptionJourney : public JourneyTest {
 protected:
  MfsEditor* Editor() const {
    CurrentSketchScope scope(page());
    return CurrentTextEditor();
  }
  std::string EditedText() const {
    MfsEditor* editor = Editor();
    return editor ? PlainText(editor->tree) : std::string();
  }
  GObj* Caption() const {
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCaption) return o;
    return nullptr;
  }
  std::string CaptionText() const {
    GObj* caption = Caption();
    return caption ? PlainText(TextObjectPartOf(caption)->tree) : std::string();
  }
  // A point on the caption's own words "AB = ", left of the value it refers to.
  QPoint OnCaptionWords() const {
    const QRect shown = view()->SketchRectToClient(Caption()->bounds);
    return {shown.left() + 8, shown.center().y()};
  }
  void Type(const QString& text) {
    QTest::keyClicks(view(), text);
    Pause(20);
  }
  // The number the caption shows for the length (the first number after "AB = ").
  double ShownLength() const {
    const std::string text = CaptionText();
    const size_t at = text.find("AB = ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 5);
  }
  QAction* FormatBarAction(int command) const {
    for (QAction* action : frame()->formatBar()->actions())
      if (action->data().toInt() == command) return action;
    return nullptr;
  }
  QWidget* FormatBarButton(int command) const {
    QAction* action = FormatBarAction(command);
    return action ? frame()->formatBar()->widgetForAction(action) : nullptr;
  }
  int EditorWord(int word) const {
    MfsEditor* editor = Editor();
    return editor ? editor->currentFormat.word[word] : -1;
  }
};

TEST_F(CaptionJourney, ALiveLengthAndAFractionInACaptionStyledAndKeptThroughSaving) {
  // A segment AB, and its length measured.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({120, 120});
  ClickSketch({320, 120});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  GObj* segment = Made(Method::kSegment).front();
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch({500, 400});
  ClickSketch({220, 120});
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == segment; }));
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
  GObj* length = Made(Method::kMeasureLength).front();
  ASSERT_TRUE(WaitUntil([&] { return length->bounds.right > length->bounds.left; }));
  GObj* b = nullptr;
  {
    CurrentSketchScope scope(page());
    b = ParentObjectAt(segment, 1);
  }
  ASSERT_NE(b, nullptr);

  // The text tool: "AB = ", a click on the measurement, ", half: " and the fraction AB over 2.
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  DoubleClickSketch({100, 260});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  Type("AB = ");
  ClickSketch(Middle(length->bounds));
  ASSERT_TRUE(WaitUntil([&] { return EditedText().find(" cm") != std::string::npos; })) << EditedText();
  ASSERT_NE(Editor(), nullptr) << "the editor stays open for more text";
  Type(", half: ");
  QToolButton* textBar = qobject_cast<QToolButton*>(FormatBarButton(kCommandTextBar));
  ASSERT_NE(textBar, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return textBar->isVisible() && textBar->isEnabled(); }));
  QTest::mouseClick(textBar, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return frame()->notationBar() && frame()->notationBar()->isVisible(); }));
  QToolButton* fraction = frame()->notationBar()->Button(kFractionCommand);
  ASSERT_NE(fraction, nullptr);
  const std::string beforeFraction = Markup(Editor()->tree);
  QTest::mouseClick(fraction, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Editor() && Markup(Editor()->tree) != beforeFraction; }));
  Type("AB");
  PressSketchKey(Qt::Key_Tab);
  Type("2");
  PressSketchKey(Qt::Key_End);
  const std::string written = EditedText();
  EXPECT_EQ(written.rfind("AB = ", 0), 0u) << written;
  EXPECT_NE(written.find(", half: (AB/2)"), std::string::npos) << written;
  ClickSketch({500, 450});
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr && Caption() != nullptr; }));
  GObj* caption = Caption();
  EXPECT_EQ(caption->constraintIndex, Method::kTextWithReferences);
  {
    CurrentSketchScope scope(page());
    EXPECT_EQ(ParentObjectAt(caption, 0), length) << "the caption refers to the measurement";
  }
  EXPECT_NE(Markup(TextObjectPartOf(caption)->tree).find("</"), std::string::npos)
      << "a fraction in the caption: " << Markup(TextObjectPartOf(caption)->tree);
  const double before = ShownLength();
  ASSERT_GT(before, 0) << CaptionText();

  // The arrow tool drags B 80 pixels further: the value inside the caption follows.
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch({500, 450});
  const PointD a = [&] {
    CurrentSketchScope scope(page());
    return PointGeometryOf(ParentObjectAt(segment, 0)).position;
  }();
  ASSERT_TRUE(DragPoint(b, {a.x + 280, a.y}));
  EXPECT_TRUE(WaitUntil([&] { return std::abs(ShownLength() / before - 1.4) < 0.02; }))
      << CaptionText() << " after " << before;
  MoveTo({600, 500});
  ExpectLooksLike("caption-value-follows-drag");

  // Opened again in place with the text tool: more words, then all of it larger from the format bar's size
  // box, and bold from its button.
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  ClickSketch(OnCaptionWords());
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  PressSketchKey(Qt::Key_End);
  Type(" (live)");
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  ASSERT_TRUE(WaitUntil([&] { return frame()->formatBar()->isVisible(); }));
  QComboBox* sizeBox = frame()->formatBar()->sizeBox();
  ASSERT_NE(sizeBox, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return sizeBox->isEnabled(); }));
  const int size = EditorWord(kStyleSize);
  QTest::mouseClick(sizeBox->lineEdit(), Qt::LeftButton);
  sizeBox->lineEdit()->selectAll();
  QTest::keyClicks(sizeBox->lineEdit(), "18");
  QTest::keyClick(sizeBox->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return EditorWord(kStyleSize) == 18; })) << "was " << size;
  QWidget* bold = FormatBarButton(kCommandBold);
  ASSERT_NE(bold, nullptr);
  QTest::mouseClick(bold, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return EditorWord(kStyleWeight) == 2; }));
  ClickSketch({500, 450});
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  EXPECT_TRUE(CaptionText().ends_with(" (live)")) << CaptionText();

  // The arrow tool picks the caption by its words; its context menu's Text Style… makes it italic.
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch({500, 450});
  ClickSketch(OnCaptionWords());
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == caption && !caption->nextSelected; }));
  bool answered = false;
  WhenModalShows("QDialog", [&answered](QWidget* widget) {
    auto* dialog = dynamic_cast<CVmrFontDialog*>(widget);
    if (!dialog) {
      widget->close();
      return;
    }
    QCheckBox* italic = dialog->box(TextStyleControl::kItalic);
    QTest::mouseClick(italic, Qt::LeftButton, {}, QPoint(8, italic->height() / 2));
    QTest::mouseClick(qobject_cast<QPushButton*>(FindControl(dialog, kIdOk)), Qt::LeftButton);
    answered = true;
  });
  ASSERT_TRUE(ChooseContextMenuItem(OnCaptionWords(), "Text Style"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  ASSERT_TRUE(WaitUntil([&] { return caption->textStyle[kStyleSlant] == 2; }));

  const TextStyle format = TextObjectPartOf(caption)->format;
  const std::string markup = Markup(TextObjectPartOf(caption)->tree);
  const std::string text = CaptionText();
  EXPECT_EQ(format.word[kStyleSlant], 2);

  // Saved, closed and opened again: the same text, fonts and styles.
  ASSERT_TRUE(SaveCloseAndReopen("caption.vmr"));
  ASSERT_TRUE(WaitUntil([&] { return Caption() != nullptr && Made(Method::kMeasureLength).size() == 1; }));
  caption = Caption();
  EXPECT_EQ(caption->constraintIndex, Method::kTextWithReferences);
  EXPECT_EQ(CaptionText(), text);
  EXPECT_EQ(Markup(TextObjectPartOf(caption)->tree), markup);
  const TextStyle& reopened = TextObjectPartOf(caption)->format;
  // The face by its name (the default face reads back as the table's first position, which names it too).
  EXPECT_EQ(Host().FontTableFace(reopened.word[kStyleFont] - 1), Host().FontTableFace(format.word[kStyleFont] - 1));
  EXPECT_EQ(reopened.word[kStyleSize], 18);
  EXPECT_EQ(reopened.word[kStyleWeight], 2);
  EXPECT_EQ(reopened.word[kStyleSlant], 2);
  EXPECT_EQ(reopened.word[kStyleUnderline], format.word[kStyleUnderline]);
  EXPECT_EQ(caption->textStyle[kStyleSize], 18);

  // The reopened caption still follows B.
  segment = Made(Method::kSegment).front();
  {
    CurrentSketchScope scope(page());
    b = ParentObjectAt(segment, 1);
  }
  const double shown = ShownLength();
  ClickSketch({500, 450});
  ASSERT_TRUE(DragPoint(b, {a.x + 240, a.y}));
  EXPECT_TRUE(WaitUntil([&] { return std::abs(ShownLength() / shown - 240.0 / 280.0) < 0.02; }))
      << CaptionText() << " after " << shown;
  MoveTo({600, 500});
  ExpectLooksLike("caption-live-length");
}

}  // namespace caption_journey_test
}  // namespace vmrtest
