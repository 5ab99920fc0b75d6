// The symbolic notation bar as a user meets it: the format bar's button shows it while a caption is edited,
// its buttons reach the caption's editor, and the number fields of a dialog over the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "dialogs/controls/field_exchange.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/controls/value_object_field.h"
#include "dialogs/vmr_dialog.h"
#include "dialogs/windows/error_dialog.h"
#include "interact/custom_tools/tool_type.h"
#include "model/sketch.h"
#include "shell/frame/format_bar.h"
#include "shell/frame/frame_command_entries.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/mfs_edit_bar.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/objects/in_place_edit.h"

namespace vmrtest {
namespace notation_bar_view_test {

int gEditing = 0;

// A tree's characters as plain text (UTF-8).
std::string PlainText(const MfsNode* tree) {
  if (!tree) return {};
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
  std::string text(size_t(WriteMfs(tree, nullptr, &options)), '\0');
  WriteMfs(tree, text.data(), &options);
  return text;
}

std::string Owned(MfsNode* tree) {
  std::string text = PlainText(tree);
  FreeMfsNode(tree);
  return text;
}
std::vector<int>* gKeys = nullptr;

class NotationBarViewTest : public ProgramTest {
 protected:
  NotationBarViewTest() {
    gKeys = &keys_;
    gEditing = 0;
  }
  ~NotationBarViewTest() override {
    gKeys = nullptr;
    gEditing = 0;
  }

  // The main window's entries, reporting a caption as edited while gEditing is set and recording the keys
  // sent to its editor.
  static FrameCommandEntries EditingEntries() {
    FrameCommandEntries entries = CommandEntries();
    entries.CaptionBeingEdited = [] { return gEditing; };
    entries.SendEditorKey = [](int key, int) {
      if (gKeys) gKeys->push_back(key);
    };
    return entries;
  }

  QToolButton* TextBarButton() const {
    for (QAction* action : frame()->formatBar()->actions())
      if (action->data().toInt() == kCommandTextBar)
        return qobject_cast<QToolButton*>(frame()->formatBar()->widgetForAction(action));
    return nullptr;
  }

  std::vector<int> keys_;
};

// A dialog whose OK saves one number field through the field exchange.
class NumberDialog : public CVMRDialog {
 public:
  static constexpr int kField = 1154;
  explicit NumberDialog(QWidget* parent) : CVMRDialog(171, parent) { field.value.real = 5; }
  FieldDescriptor field{kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};

 protected:
  bool UpdateData(bool save) override { return ExchangeField(this, &field, kField, !save, true); }
};

TEST_F(NotationBarViewTest, TheFormatBarsButtonShowsTheBarWhoseButtonsReachTheCaptionEditor) {
  FrameCommandEntriesInstaller installed(EditingEntries());
  frame()->ShowFormatBar(true);
  ASSERT_TRUE(WaitUntil([&] { return frame()->formatBar()->isVisible(); }));
  QToolButton* textBar = TextBarButton();
  ASSERT_NE(textBar, nullptr);

  // Nothing edited: the button is greyed and a click does nothing.
  ASSERT_TRUE(WaitUntil([&] { return !textBar->isEnabled(); }));
  QTest::mouseClick(textBar, Qt::LeftButton);
  EXPECT_EQ(frame()->notationBar(), nullptr);

  // A caption edited: the click shows the bar, and the button is checked.
  gEditing = 1;
  ASSERT_TRUE(WaitUntil([&] { return textBar->isEnabled(); }));
  QTest::mouseClick(textBar, Qt::LeftButton);
  CMfsEditBar* bar = frame()->notationBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return bar->isVisible() && textBar->isChecked(); }));
  EXPECT_EQ(bar->windowTitle(), "Symbolic Notation");
  EXPECT_EQ(frame()->toolBarArea(bar), frame()->toolBarArea(frame()->formatBar()));
  int buttons = 0;
  for (QAction* action : bar->actions())
    if (action->data().toInt()) ++buttons;
  EXPECT_EQ(buttons, 17);
  ASSERT_NE(bar->Button(32806), nullptr);
  EXPECT_EQ(bar->Button(32806)->toolTip(), "Exponent");

  // Fraction reaches the caption's editor through the main window's command 32804.
  QTest::mouseClick(bar->Button(32804), Qt::LeftButton);
  EXPECT_EQ(keys_, std::vector<int>{21});

  // Symbol: the popup opens under its button at the press; the symbol chosen goes to the editor.
  QToolButton* symbol = bar->Button(kNotationSymbolButton);
  ASSERT_NE(symbol, nullptr);
  const QPoint under = symbol->mapToGlobal(QPoint(0, symbol->height()));
  QPoint opened(-1, -1);
  WhenPopupShows([&](QMenu* menu) {
    opened = menu->pos();
    QWidget* item = menu->findChild<QWidget*>("symbol94");
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton);
  });
  QTest::mousePress(symbol, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return keys_.size() == 2; }));
  QTest::mouseRelease(symbol, Qt::LeftButton);
  EXPECT_EQ(keys_.back(), 94 | 0x800);
  EXPECT_LE((opened - under).manhattanLength(), 4) << opened.x() << "," << opened.y();

  // A second press hides the bar.
  QTest::mouseClick(textBar, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !bar->isVisible() && !textBar->isChecked(); }));
  gEditing = 0;
  ASSERT_TRUE(WaitUntil([&] { return !textBar->isEnabled(); }));
}

// In the program as it runs: a caption written with the text tool shows the notation bar from the format
// bar's button, and the bar goes away when the editing ends with a click elsewhere.
TEST_F(NotationBarViewTest, TheBarGoesWhenTheCaptionsEditingEnds) {
  frame()->ShowFormatBar(true);
  ASSERT_TRUE(WaitUntil([&] { return frame()->formatBar()->isVisible(); }));
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  const QPoint at{100, 100};
  ClickSketch(at);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  const auto editing = [&] {
    CurrentSketchScope scope(page());
    return CurrentTextEditor() != nullptr;
  };
  ASSERT_TRUE(WaitUntil(editing));
  QTest::keyClicks(view(), "abc");
  QToolButton* textBar = TextBarButton();
  ASSERT_NE(textBar, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return textBar->isEnabled(); }));
  QTest::mouseClick(textBar, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return frame()->notationBar() && frame()->notationBar()->isVisible(); }));

  ClickSketch({100, 400});
  ASSERT_TRUE(WaitUntil([&] { return !editing(); }));
  EXPECT_TRUE(WaitUntil([&] { return !frame()->notationBar()->isVisible(); }));
}

TEST_F(NotationBarViewTest, ANumberFieldOfADialogOverTheMainWindow) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  NumberDialog dialog(frame());
  auto* layout = new QVBoxLayout(&dialog);
  auto* plain = new QLineEdit(&dialog);
  SetControlId(plain, NumberDialog::kField);
  layout->addWidget(plain);
  SmartEdit* edit = AttachSmartEdit(&dialog, NumberDialog::kField);
  ASSERT_NE(edit, nullptr);
  QDialogButtonBox box;
  layout->addWidget(&box);
  QPushButton* ok = AddStandardButton(&box, kIdOk);
  QPushButton* cancel = AddStandardButton(&box, kIdCancel);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &CVMRDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &CVMRDialog::reject);
  dialog.show();
  ASSERT_TRUE(dialog.SaveAndApply(false));
  EXPECT_EQ(edit->text(), "5,0");
  dialog.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return dialog.isActiveWindow(); }));
  edit->setFocus();
  QTest::mouseClick(edit, Qt::LeftButton);

  // Typed keys: the point shows the comma, p shows π, a letter is refused.
  edit->selectAll();
  QTest::keyClicks(edit, "1.5pa");
  EXPECT_EQ(edit->text(), QString::fromUtf8("1,5π"));

  // Emptied, then OK: the message once, the last value back and selected, the dialog still open.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  std::vector<QString> shown;
  WhenMessageDialogShows([&](QWidget* message) {
    QString texts = message->windowTitle();
    for (const QLabel* label : message->findChildren<QLabel*>()) texts += "|" + label->text();
    shown.push_back(texts);
    const QList<QAbstractButton*> buttons = static_cast<ErrorDialog*>(message)->buttonBox()->buttons();
    QTest::mouseClick(buttons.isEmpty() ? message : buttons.front(), Qt::LeftButton);
  });
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return shown.size() == 1 && edit->text() == "5,0"; }));
  EXPECT_TRUE(shown[0].startsWith("Value Needed")) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains("Please enter a valid expression.")) << shown[0].toStdString();
  EXPECT_EQ(edit->selectedText(), "5,0");
  EXPECT_TRUE(dialog.isVisible());

  // Cancel with an invalid text closes the dialog without a word.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "2+");
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
  Pause(50);
  EXPECT_EQ(shown.size(), 1u);
  QLocale::setDefault(previous);
}

TEST_F(NotationBarViewTest, AnObjectFieldOfADialogShowsItsObjectUntilANumberIsTyped) {
  // A segment made with the tool, and its length measured from the menu.
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch({80, 200});
  ClickSketch({300, 220});
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ClickSketch({190, 210});
  ASSERT_TRUE(ChooseMenuItem("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
  GObj* length = Made(Method::kMeasureLength).front();
  GObj* point = nullptr;
  for (GObj* o : Objects())
    if (EffectiveGenus(o) == Genus::kPoint) point = o;
  ASSERT_NE(point, nullptr);

  CurrentSketchScope scope(page());
  CVMRDialog dialog(171, frame());
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new QLineEdit(&dialog);
  auto* objectControl = new QLabel(&dialog);
  objectControl->setMinimumSize(90, 24);
  layout->addWidget(edit);
  layout->addWidget(objectControl);
  auto* other = new QLineEdit(&dialog);
  layout->addWidget(other);
  ValueFieldRecord record;
  record.object = length;
  ValueObjectField* field = CreateValueObjectField(edit, objectControl, &record);
  ASSERT_NE(field, nullptr);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return dialog.isActiveWindow() && field->window->isVisible(); }));

  // Shown by name: the measurement by its measurement name, the point by its own.
  // The segment's ends are labelled A and B as they are made.
  EXPECT_EQ(PlainText(field->window->mfsText()), "m AB");
  // Shown again from the dialog's own events (no sketch current then), it keeps the name.
  ShowValueObjectField(field);
  EXPECT_EQ(PlainText(field->window->mfsText()), "m AB");
  EXPECT_EQ(FieldWindow(field), field->window);
  EXPECT_GE(field->window->GetIdealSize().width(), field->window->replacedRect().width());
  record.object = point;
  ShowValueObjectField(field);
  EXPECT_EQ(PlainText(field->window->mfsText()), Owned(BuildObjectNameMfs(point, nullptr, -1, false)));

  // Focused, the window shows over light red; a typed 7 empties the object and the edit holds it.
  other->setFocus();
  QTest::mouseClick(field->window, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_TRUE(WaitUntil([&] { return field->window->hasFocus(); }));
  const QImage shown = field->window->grab().toImage();
  EXPECT_EQ(shown.pixelColor(2, 2), QColor(255, 208, 208));
  QTest::keyClick(field->window, Qt::Key_7);
  EXPECT_EQ(record.object, nullptr);
  EXPECT_EQ(field->edit->text(), "7");
  EXPECT_EQ(FieldWindow(field), field->edit);
  ASSERT_TRUE(WaitUntil([&] { return field->edit->isVisible() && field->edit->hasFocus(); }));
  ASSERT_TRUE(GetFieldValue(field, true));
  EXPECT_EQ(record.value, 7.0);
  DestroyValueObjectField(field);
}

}  // namespace notation_bar_view_test
}  // namespace vmrtest
