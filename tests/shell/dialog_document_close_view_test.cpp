// A dialog working on a document never outlives it. Ctrl+W over a document whose dialog is up (the user
// clicked the sketch, so the main window has the keys), or a later copy of the program handing over a file
// that takes an untouched document's place, ends the dialog as Cancel first and closes the document after
// it: the dialog's buttons are gone with it, and the document left open comes through unchanged.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

#include "dialogs/commands/calc_dialog.h"
#include "dialogs/commands/iterate_dialog.h"
#include "dialogs/commands/plot_dialogs.h"
#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/document_options_dialog.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "model/gobj.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace dialog_document_close_view_test {

constexpr QPoint kPoint(200, 200);
constexpr QPoint kEmptyPaper(430, 330);

// What the document holds when its dialog opens: a point, the point selected, or the point P selected with
// a segment from it and the segment's midpoint.
enum class Figure { kPoint, kSelectedPoint, kSegmentMidpoint, kMarkedCentreAndSelectedPoint };

// A dialog that works on a document: the menu item that opens it, whether a window is one of its class,
// and the figure it opens over.
struct DialogCase {
  const char* name;
  QStringList command;
  bool (*ofClass)(QWidget* window);
  Figure figure;
};

template <typename Dialog>
bool Is(QWidget* window) {
  return dynamic_cast<Dialog*>(window) != nullptr;
}

class DialogDocumentCloseTest : public ProgramTest {
 protected:
  QString PathOf(const QString& name) const { return folder_.filePath(name); }

  // The document as a file of the name holds it.
  QByteArray Saved(CChildFrame* window, const QString& name) const {
    if (!window->appDocument()->OnSaveDocument(PathOf(name))) return {};
    QFile file(PathOf(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The figure made with the tools (and the Construct menu) in the active document.
  void MakeFigure(Figure figure) {
    const size_t before = Objects().size();
    if (figure == Figure::kSegmentMidpoint) {
      ClickPaletteButton(kStraightObjectsButton);
      ClickSketch(kPoint);
      ClickSketch(kPoint + QPoint(160, 0));
      ClickPaletteButton(kArrowButton);
      ClickSketch(kEmptyPaper);
      ClickSketch(kPoint + QPoint(120, 0));
      ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
      ASSERT_TRUE(WaitUntil([&] { return Objects().size() == before + 4; }));
    } else if (figure == Figure::kMarkedCentreAndSelectedPoint) {
      // A centre marked, and another point selected: a rotation or dilation needs something besides its
      // centre to work on.
      ClickPaletteButton(kPointButton);
      ClickSketch(kPoint + QPoint(160, 0));
      ClickSketch(kPoint);
      ASSERT_TRUE(WaitUntil([&] { return Objects().size() == before + 2; }));
      ClickPaletteButton(kArrowButton);
      SelectNothing(kEmptyPaper);
      ClickSketch(kPoint + QPoint(160, 0));
      ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
    } else {
      ClickPaletteButton(kPointButton);
      ClickSketch(kPoint);
      ASSERT_TRUE(WaitUntil([&] { return Objects().size() == before + 1; }));
    }
    SelectNothing(kEmptyPaper);
    if (figure == Figure::kPoint) return;
    ClickSketch(kPoint);
    ASSERT_TRUE(WaitUntil([this] { return page()->selectionHead && !page()->selectionHead->nextSelected; }));
  }

  // Answers the next question whether to save a document with the button; asked runs just before.
  void AnswerQuestion(QMessageBox::StandardButton button, std::function<void()> asked = {}) {
    auto* timer = new QTimer(frame());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      if (asked) asked();
      if (QAbstractButton* answer = box->button(button)) QTest::mouseClick(answer, Qt::LeftButton);
    });
    timer->start(20);
  }

  // The dialog opened over a second document, the sketch clicked and Ctrl+W pressed, the question answered
  // No, then the dialog's buttons: the first document must come through unchanged.
  void CloseUnderDialog(const DialogCase& row) {
    CChildFrame* other = window();
    ASSERT_TRUE(other);
    if (Objects().empty()) MakeFigure(Figure::kPoint);
    const QByteArray before = Saved(other, "other.vmr");
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(other->appDocument()->IsModified());
    ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
    ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 2 && window() != other; }));
    const QPointer<CChildFrame> closing = window();
    MakeFigure(row.figure);

    // The watchers last as long as the case.
    QObject scope;
    QPointer<QWidget> dialog;
    bool pressed = false;
    WhenWindowHolds(&scope, row.ofClass, [&](QWidget* shown) {
      dialog = shown;
      ClickSketch(kEmptyPaper);
      // The pointer moves on to the main window's title bar, which makes it the active window.
      MoveTo(kEmptyPaper + QPoint(20, 20));
      frame()->activateWindow();
      WaitUntil([this] { return frame()->isActiveWindow(); });
      AnswerQuestion(QMessageBox::No);
      QTest::keyClick(view(), Qt::Key_W, Qt::ControlModifier);
      pressed = PressOkIfStillShown(&scope, dialog);
    });
    ASSERT_TRUE(ChooseMenuItem(row.command));
    ASSERT_TRUE(WaitUntil([&] { return !closing && frame()->children().size() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return !dialog || !dialog->isVisible(); }));
    EXPECT_FALSE(pressed) << "the dialog stayed up after its document closed";
    EXPECT_EQ(window(), other);
    EXPECT_FALSE(other->appDocument()->IsModified());
    EXPECT_EQ(Saved(other, "other again.vmr"), before);
  }

  QTemporaryDir folder_;
};

TEST_F(DialogDocumentCloseTest, CalculatorEndsWithItsDocumentAndLeavesTheOtherUnchanged) {
  CloseUnderDialog({"calculator", {"Number", "Calculate…"}, Is<CCalcDialog>, Figure::kPoint});
}

TEST_F(DialogDocumentCloseTest, TranslateDialogEndsWithItsDocumentAndLeavesTheOtherUnchanged) {
  CloseUnderDialog({"translate", {"Transform", "Translate"}, Is<CTranslateDlg>, Figure::kSelectedPoint});
}

// The other dialogs that take clicks in the sketch, each closed under in the same way.
TEST_F(DialogDocumentCloseTest, EverySketchPointingDialogEndsWithItsDocument) {
  const std::vector<DialogCase> rows{
      {"rotate", {"Transform", "Rotate"}, Is<CRotateDlg>, Figure::kMarkedCentreAndSelectedPoint},
      {"dilate", {"Transform", "Dilate"}, Is<CDilateDlg>, Figure::kMarkedCentreAndSelectedPoint},
      {"iterate", {"Transform", "Iterate…"}, Is<CIterateDlg>, Figure::kSegmentMidpoint},
      {"plot points", {"Graph", "Plot Points…"}, Is<CPlotDialog>, Figure::kPoint},
      {"properties", {"Edit", "Properties"}, Is<CPropDlg>, Figure::kSelectedPoint},
  };
  for (const DialogCase& row : rows) {
    SCOPED_TRACE(row.name);
    CloseUnderDialog(row);
    if (HasFatalFailure()) return;
  }
}

// A dialog that holds the program modally ends too when a file handed over by a later copy of the program
// takes the place of the untouched document it works on.
TEST_F(DialogDocumentCloseTest, DocumentOptionsEndWhenAHandedFileReplacesTheirDocument) {
  MakeFigure(Figure::kPoint);
  ASSERT_FALSE(Saved(window(), "handed.vmr").isEmpty());
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([this] { return frame()->children().isEmpty(); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([this] { return frame()->children().size() == 1; }));
  const QPointer<CChildFrame> closing = window();

  QObject scope;
  QPointer<QWidget> dialog;
  bool pressed = false;
  WhenWindowHolds(&scope, Is<CDocOptions>, [&](QWidget* shown) {
    dialog = shown;
    shell()->OpenDocumentFile(PathOf("handed.vmr"));
    pressed = PressOkIfStillShown(&scope, dialog);
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Document Options"}));
  ASSERT_TRUE(WaitUntil([&] { return !closing && frame()->children().size() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return !dialog || !dialog->isVisible(); }));
  EXPECT_FALSE(pressed) << "the dialog stayed up after its document closed";
  EXPECT_EQ(window()->appDocument()->pathName(), PathOf("handed.vmr"));
  EXPECT_FALSE(window()->appDocument()->IsModified());
}

// Closing the program while the calculator is up ends the calculator before the question about the changed
// document comes; Cancel there keeps the program and the document as they were.
TEST_F(DialogDocumentCloseTest, ClosingTheProgramEndsTheCalculatorBeforeItAsks) {
  MakeFigure(Figure::kPoint);
  const QPointer<CChildFrame> document = window();
  QPointer<QWidget> dialog;
  bool asked = false;
  bool upWhenAsked = false;
  QObject scope;
  WhenWindowHolds(&scope, Is<CCalcDialog>, [&](QWidget* shown) {
    dialog = shown;
    AnswerQuestion(QMessageBox::Cancel, [&] {
      asked = true;
      upWhenAsked = dialog && dialog->isVisible();
      // A calculator still up is closed once the question is answered, so that the case ends.
      QTimer::singleShot(0, frame(), [up = dialog] {
        if (up) up->close();
      });
    });
    frame()->close();
  });
  ASSERT_TRUE(ChooseMenuItem({"Number", "Calculate…"}));
  ASSERT_TRUE(WaitUntil([&] { return asked; }));
  EXPECT_FALSE(upWhenAsked) << "the calculator was still up when the program asked";
  EXPECT_TRUE(WaitUntil([&] { return !dialog || !dialog->isVisible(); }));
  EXPECT_TRUE(frame()->isVisible());
  EXPECT_TRUE(document);
  EXPECT_TRUE(document && document->appDocument()->IsModified());
}

}  // namespace dialog_document_close_view_test
}  // namespace vmrtest
