// File > Print… in the running program: the print dialog (not Page Setup) shows, and printing to a PDF file
// writes one page with the sketch's objects on it; a page with nothing printable gives the alert instead.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace print_command_view_test {

// The page descriptions of a PDF file and the drawing operators of its content streams, unpacked.
struct PdfPages {
  int pages = 0;
  QByteArray content;
};

PdfPages ReadPdf(const QString& path) {
  PdfPages pdf;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return pdf;
  const QByteArray bytes = file.readAll();
  if (!bytes.startsWith("%PDF-")) return pdf;
  auto pages = QRegularExpression(R"(/Type\s*/Page[^s])").globalMatch(QString::fromLatin1(bytes));
  while (pages.hasNext()) {
    pages.next();
    ++pdf.pages;
  }
  // Each stream, unpacked when it is compressed (zlib, which qUncompress reads after a length hint).
  qsizetype at = 0;
  while ((at = bytes.indexOf("stream\n", at)) >= 0) {
    const qsizetype start = at + 7;
    const qsizetype end = bytes.indexOf("endstream", start);
    if (end < 0) break;
    const QByteArray header = bytes.mid(std::max<qsizetype>(0, at - 200), 200);
    QByteArray data = bytes.mid(start, end - start);
    if (header.contains("/FlateDecode")) {
      QByteArray sized(4, '\0');
      const quint32 hint = 1u << 22;
      sized[0] = char(hint >> 24);
      sized[1] = char(hint >> 16);
      sized[2] = char(hint >> 8);
      sized[3] = char(hint);
      data = qUncompress(sized + data);
    }
    pdf.content += data;
    at = end;
  }
  return pdf;
}

class PrintCommandTest : public ProgramTest {};

TEST_F(PrintCommandTest, FilePrintShowsThePrintDialogAndPrintsTheSketchToAPdfFile) {
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch({150, 120});
  ClickSketch({420, 300});
  ASSERT_EQ(Objects().size(), 3u) << "a segment and its two points";
  const QString pdf = QString::fromStdString(home_.PathOf("Sketch.pdf"));

  // The dialog is answered as a user does: the PDF file printer chosen, the file named, Print clicked.
  QString shown;
  bool chosePdf = false;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    auto* dialog = static_cast<QDialog*>(widget);
    shown = QString::fromLatin1(dialog->metaObject()->className());
    if (!dialog->inherits("QPrintDialog")) {
      dialog->reject();
      return;
    }
    for (QComboBox* printers : dialog->findChildren<QComboBox*>()) {
      const int pdfEntry = printers->findText("PDF", Qt::MatchContains);
      if (pdfEntry < 0) continue;
      printers->setCurrentIndex(pdfEntry);
      chosePdf = true;
    }
    // The name is set rather than typed: typing a path opens the box's completion popup.
    if (auto* name = dialog->findChild<QLineEdit*>("filename")) name->setText(pdf);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QPushButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (print) {
      QTest::mouseClick(print, Qt::LeftButton);
    } else {
      dialog->reject();
    }
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Print…"));
  ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); }, 15000));
  EXPECT_EQ(shown.toStdString(), "QPrintDialog") << "not Page Setup";
  EXPECT_TRUE(chosePdf);

  ASSERT_TRUE(WaitUntil([&] { return QFile(pdf).size() > 0; }));
  const PdfPages written = ReadPdf(pdf);
  EXPECT_EQ(written.pages, 1);
  // The segment is stroked, one line from end to end at the slope it has in the sketch (270 across, 180
  // down); its two points are filled circles.
  const QString content = QString::fromLatin1(written.content);
  const QRegularExpression stroke(R"(([-\d.]+) ([-\d.]+) m\n([-\d.]+) ([-\d.]+) l\nS\n)");
  int segments = 0;
  for (auto lines = stroke.globalMatch(content); lines.hasNext();) {
    const QRegularExpressionMatch line = lines.next();
    const double dx = line.captured(3).toDouble() - line.captured(1).toDouble();
    const double dy = line.captured(4).toDouble() - line.captured(2).toDouble();
    if (dy != 0 && std::abs(std::abs(dx / dy) - 270.0 / 180.0) < 0.01) ++segments;
  }
  EXPECT_EQ(segments, 1) << "the segment";
  EXPECT_GE(content.count(QRegularExpression(R"(\nf\*?\n)")), 2) << "the points";
}

TEST_F(PrintCommandTest, FilePrintOnAnEmptyPageSaysThereIsNothingToPrint) {
  QString text, dialogShown;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    if (auto* message = dynamic_cast<ErrorDialog*>(widget)) {
      auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
      text = label ? label->text() : QStringLiteral("(no message)");
      const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
      QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
    } else {
      dialogShown = QString::fromLatin1(widget->metaObject()->className());
      static_cast<QDialog*>(widget)->reject();
    }
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Print…"));
  ASSERT_TRUE(WaitUntil([&] { return !(text + dialogShown).isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(text.toStdString(), "This sketch contains no printable objects.");
  EXPECT_TRUE(dialogShown.isEmpty()) << dialogShown.toStdString();
}

}  // namespace print_command_view_test
}  // namespace vmrtest
