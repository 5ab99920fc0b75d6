// Live references clicked into a caption and parameter values typed over in the running program: a saved
// document with A (100, 100), B (200, 100) and their distance opens in the main window, and parameters t = 2
// and u = 7 are added to its page;
// the text tool makes a caption "d = " and a click on the distance inserts its value, which follows B as the
// arrow tool drags it; Edit › Undo takes the caption away again. With t selected, Enter, "3.5" and Enter set
// t = 3.5; a press on t's value box edits it in place, Escape drops what was typed, Tab moves on to the
// next parameter.
#include <gtest/gtest.h>

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/calculation_object.h"
#include "calc/measurement_object.h"
#include "foundation/list_heap.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "motion/parameter_animation.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "text/editor/mfs_editor.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/live_references.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace reference_click_view_test {

std::string PlainText(const MfsNode* tree) {
  if (!tree) return {};
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(std::max(count, 0)), '\0');
  if (count > 0) WriteMfs(tree, text.data(), &options);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents, void* context = nullptr) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(kShown, method, list, context, 0, 1, 0, nullptr);
  EXPECT_NE(object, nullptr);
  if (object) RecomputeAndInvalidate(object);
  return object;
}

GObj* FreePoint(double x, double y, const char16_t* label) {
  GObj* point = Make(Method::kFree, {});
  if (!point) return nullptr;
  PointGeometryOf(point).position = {x, y};
  RecomputeAndInvalidate(point);
  SetGivenLabel(point, label, 0);
  return point;
}

// A parameter of the value, made to be edited in its box, at the top-left corner.
GObj* NewParameter(double value, const char16_t* label, int16_t x, int16_t y) {
  CalculationSpec spec{};
  EXPECT_EQ(InitExpressionRecord(ExpressionKind::kCalculation, &spec), 1);
  uint16_t tokens[kParameterTokenCapacity];
  int32_t count = 0;
  EXPECT_EQ(NumberToEditTokens(kParameterTokenCapacity, Genus::kParameter, value, tokens, &count), 1);
  std::free(spec.tokens);
  spec.tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * count));
  std::memcpy(spec.tokens, tokens, sizeof(uint16_t) * count);
  spec.count = count;
  spec.flags = kCalculationParameter;
  GObj* parameter = NewGObj(kShown, Method::kCalculation, 0, &spec, 0, 1, 0, nullptr);
  EXPECT_NE(parameter, nullptr);
  if (!parameter) return nullptr;
  SetGivenLabel(parameter, label, 0);
  const int16_t dx = static_cast<int16_t>(x - parameter->bounds.left);
  const int16_t dy = static_cast<int16_t>(y - parameter->bounds.top);
  parameter->bounds = {
      static_cast<int16_t>(parameter->bounds.left + dx), static_cast<int16_t>(parameter->bounds.top + dy),
      static_cast<int16_t>(parameter->bounds.right + dx), static_cast<int16_t>(parameter->bounds.bottom + dy)};
  RecomputeAndInvalidate(parameter);
  return parameter;
}

void WriteDocument(const std::string& path) {
  WriteOnePageDocument(path, [] {
    Sketch* page = CurrentSketch();
    page->preferences.distanceUnit = 0;
    page->preferences.precisions[0] = 2;
    GObj* a = FreePoint(100, 100, u"A");
    GObj* b = FreePoint(200, 100, u"B");
    ASSERT_NE(Make(Method::kMeasureDistance, {a, b}), nullptr);
    RecomputeAllObjects(0);
  });
}

class ReferenceClickViewTest : public ProgramTest {
 protected:
  void SetUp() override {
    frame()->resize(1000, 800);
    const std::string path = home_.PathOf("references.vmr");
    WriteDocument(path);
    if (HasFatalFailure()) return;
    CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(opened, nullptr);
    opened->showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && viewport()->width() > 600 && Distance(); }));
    // Two parameters, t = 2 and u = 7, shown in the open page.
    CurrentSketchScope scope(page());
    ASSERT_NE(NewParameter(2, u"t", 100, 420), nullptr);
    ASSERT_NE(NewParameter(7, u"u", 100, 480), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ValueBoxShown(Parameter(2)) && ValueBoxShown(Parameter(7)); }));
  }
  static bool ValueBoxShown(const GObj* parameter) {
    return parameter && GetLiveReferenceRect(kEditableValueWord, parameter, nullptr);
  }

  GObj* Distance() const {
    for (GObj* o : Objects())
      if (o->constraintIndex == Method::kMeasureDistance) return o;
    return nullptr;
  }
  GObj* Parameter(double value) const {
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && MeasurementPartOf(o)->value == value) return o;
    return nullptr;
  }
  std::vector<GObj*> Captions() const {
    std::vector<GObj*> captions;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCaption) captions.push_back(o);
    return captions;
  }
  MfsEditor* Editor() const {
    CurrentSketchScope scope(page());
    return CurrentTextEditor();
  }
  GObj* Edited() const {
    CurrentSketchScope scope(page());
    return Editor() ? EditedTextObject() : nullptr;
  }
  std::string EditedText() const {
    MfsEditor* editor = Editor();
    return editor ? PlainText(editor->tree) : std::string();
  }
  QPoint Pixel(int x, int y) const { return view()->SketchPointToClient({int16_t(x), int16_t(y)}); }
  QPoint CentreOf(const Rect16& r) const { return Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  // The sketch rectangle of a parameter's value box.
  static Rect16 ValueBox(const GObj* parameter) {
    Rect16 box{};
    EXPECT_TRUE(GetLiveReferenceRect(kEditableValueWord, parameter, &box));
    return box;
  }
  void Type(const QString& text) {
    QTest::keyClicks(view(), text);
    Pause(20);
  }
  static double ValueOf(const GObj* parameter) { return MeasurementPartOf(parameter)->value; }
};

TEST_F(ReferenceClickViewTest, AClickOnTheDistanceInsertsItsValueWhichFollowsTheDrag) {
  GObj* distance = Distance();
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  // A double click on empty space makes a caption; "d = " typed, then a click on the distance.
  const QPoint at = Pixel(300, 300);
  ClickSketch(at);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  GObj* caption = Edited();
  ASSERT_NE(caption, nullptr);
  Type("d = ");
  ASSERT_EQ(EditedText(), "d = ");
  ClickSketch(CentreOf(distance->bounds));
  ASSERT_TRUE(WaitUntil([&] { return EditedText() == "d = 100.00 pixels"; })) << EditedText();
  EXPECT_NE(Editor(), nullptr) << "the editor stays open for more text";
  // A click on empty space ends: the caption refers to the distance.
  ClickSketch(Pixel(600, 600));
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  ASSERT_EQ(Captions().size(), 1u);
  EXPECT_EQ(caption->constraintIndex, Method::kTextWithReferences);
  EXPECT_EQ(PlainText(TextObjectPartOf(caption)->tree), "d = 100.00 pixels");

  // The arrow tool drags B to (250, 100): the caption follows.
  ClickPaletteButton(kArrowButton);
  GObj* b = nullptr;
  {
    CurrentSketchScope scope(page());
    b = ParentObjectAt(distance, 1);
  }
  ASSERT_NE(b, nullptr);
  MoveTo(Pixel(200, 100));
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(200, 100));
  for (int x = 210; x <= 250; x += 10) MoveTo(Pixel(x, 100));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(250, 100));
  ASSERT_TRUE(WaitUntil([&] { return std::abs(PointGeometryOf(b).position.x - 250) < 0.5; }));
  EXPECT_TRUE(WaitUntil([&] { return PlainText(TextObjectPartOf(caption)->tree) == "d = 150.00 pixels"; }))
      << PlainText(TextObjectPartOf(caption)->tree);

  // Undo takes the drag back, then the caption's creation.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return std::abs(PointGeometryOf(b).position.x - 200) < 0.5; }));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Captions().empty(); }));
}

TEST_F(ReferenceClickViewTest, AShiftClickOffersTheDisplaysAndCopiedReferencesKeepTheirObjects) {
  GObj* distance = Distance();
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  const QPoint at = Pixel(300, 300);
  ClickSketch(at);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  // Shift-click on the distance: the popup of its displays, the third chosen (the value as an addend).
  int items = 0;
  WhenPopupShows([&](QMenu* menu) {
    items = int(menu->actions().size());
    ClickItem(menu, menu->actions().value(2));
  });
  ClickSketch(CentreOf(distance->bounds), Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return items > 0 && !EditedText().empty(); })) << EditedText();
  EXPECT_EQ(items, 4);
  std::vector<uint32_t> values;
  WalkChoiceNodes(
      Editor()->tree,
      [](MfsNode* choice, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(choice->value); },
      &values);
  EXPECT_EQ(values, (std::vector<uint32_t>{1u | (13u << 16)}));
  // A click on A adds a reference to it; all of the text copied.
  GObj* a = nullptr;
  {
    CurrentSketchScope scope(page());
    a = ParentObjectAt(distance, 0);
  }
  ClickSketch(Pixel(100, 100));
  ASSERT_TRUE(WaitUntil([&] { return EditedText().back() == 'A'; })) << EditedText();
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Copy"));
  ClickSketch(Pixel(600, 600));
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));

  // A second caption refers to B first, then takes the pasted text: its references follow B in its list.
  const QPoint second = Pixel(300, 400);
  ClickSketch(second);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, second);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, second);
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  GObj* caption = Edited();
  ClickSketch(Pixel(200, 100));
  ASSERT_TRUE(WaitUntil([&] { return EditedText() == "B"; })) << EditedText();
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste"));
  ASSERT_TRUE(WaitUntil([&] { return EditedText().size() > 1; }));
  values.clear();
  WalkChoiceNodes(
      Editor()->tree,
      [](MfsNode* choice, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(choice->value); },
      &values);
  EXPECT_EQ(values, (std::vector<uint32_t>{1u, 2u | (13u << 16), 3u}));
  ClickSketch(Pixel(600, 600));
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  CurrentSketchScope scope(page());
  EXPECT_EQ(ParentObjectAt(caption, 2), a) << "A joins the caption's parents";
  EXPECT_EQ(ParentObjectAt(caption, 1), distance);
}

TEST_F(ReferenceClickViewTest, EnterOnASelectedParameterTypesItsValue) {
  GObj* t = Parameter(2);
  ASSERT_NE(t, nullptr);
  ClickPaletteButton(kArrowButton);
  // Selected by a click on its name, left of the value box.
  ClickSketch(Pixel(t->bounds.left + 4, (t->bounds.top + t->bounds.bottom) / 2));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == t; }));
  PressSketchKey(Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Edited() == t; }));
  EXPECT_EQ(EditedText(), "2.00");
  EXPECT_EQ(CurrentEditMode(), kEditParameterValue);
  MfsEditor* editor = Editor();
  EXPECT_EQ(editor->from, 0);
  EXPECT_EQ(editor->to, 4) << "the whole value is selected";
  Type("3.5");
  EXPECT_EQ(EditedText(), "3.5");
  PressSketchKey(Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  EXPECT_DOUBLE_EQ(ValueOf(t), 3.5);
  EXPECT_NE(PlainText(TextObjectPartOf(t)->tree).find("3.50"), std::string::npos)
      << PlainText(TextObjectPartOf(t)->tree);
  EXPECT_EQ(page()->selectionHead, t);
  // One undo step, named in the Edit menu.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return ValueOf(t) == 2; }));
}

TEST_F(ReferenceClickViewTest, APressOnTheValueBoxEditsItEscapeDropsAndTabMovesOn) {
  GObj* t = Parameter(2);
  GObj* u = Parameter(7);
  ASSERT_TRUE(t && u);
  ClickPaletteButton(kArrowButton);
  Rect16 box{};
  {
    CurrentSketchScope scope(page());
    ASSERT_NE(PrepareValueBox(t), nullptr);
    box = ValueBox(t);
  }
  const int16_t nameRight = t->bounds.right;
  // A press on the value box edits it.
  ClickSketch(CentreOf(box));
  ASSERT_TRUE(WaitUntil([&] { return Edited() == t; }));
  EXPECT_EQ(EditedText(), "2.00");
  // Typed over and dropped with Escape: t stays 2.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  Type("9");
  EXPECT_EQ(EditedText(), "9");
  PressSketchKey(Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  EXPECT_DOUBLE_EQ(ValueOf(t), 2);

  // A long value widens the box: the stored size follows the editor.
  ClickSketch(CentreOf(box));
  ASSERT_TRUE(WaitUntil([&] { return Edited() == t; }));
  PressSketchKey(Qt::Key_End);
  Type("123456");
  EXPECT_EQ(EditedText(), "2.00123456");
  EXPECT_TRUE(WaitUntil([&] { return t->bounds.right > nameRight + 20; })) << "the object's frame grows with its box";
  // Tab keeps the value and edits the other parameter, all of it selected.
  PressSketchKey(Qt::Key_Tab);
  ASSERT_TRUE(WaitUntil([&] { return Edited() == u; }));
  EXPECT_DOUBLE_EQ(ValueOf(t), 2.00123456);
  EXPECT_EQ(EditedText(), "7.00");
  Type("3.5");
  PressSketchKey(Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  EXPECT_DOUBLE_EQ(ValueOf(u), 3.5);
}

}  // namespace reference_click_view_test
}  // namespace vmrtest
