// Clipboard and export: a segment, its length measured and tabulated. The table copied alone goes to the
// clipboard as text, and the whole sketch copied goes as SVG and PNG, each read by another program on the same
// display (xclip); Edit › Paste brings the objects back; Save as HTML… writes the page a headless browser
// reads; File › Print… answered with the PDF printer writes a PDF of one page; saved and opened again, the
// document holds both copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <optional>
#include <string>
#include <vector>

#include "calc/measurement_object.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "foundation/alerts.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "storage/web_page_export.h"
#include "tests/journeys/journey_fixture.h"

namespace vmrtest {
namespace export_journey_test {

constexpr QPoint kA{120, 140}, kB{360, 220}, kBlank{600, 460}, kTableShift{420, 20};

// What another program's run gave: whether it finished by itself with exit code 0, and its output.
struct ProgramOutput {
  bool ran = false;
  QByteArray out;
  QString error;
};

class ExportJourney : public JourneyTest {
 protected:
  // The copies leave this process owning the X clipboard: another program started later would wait for it.
  ~ExportJourney() override { QGuiApplication::clipboard()->clear(); }

  // Another program, run while the event loop goes on (the clipboard's owner is this process, which must
  // answer the program's requests).
  class Program {
   public:
    Program(const QString& program, const QStringList& arguments) {
      process_.start(program, arguments);
      started_ = process_.waitForStarted(5000);
    }
    ~Program() {
      if (process_.state() == QProcess::NotRunning) return;
      process_.kill();
      process_.waitForFinished(2000);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits at most ms for the program to end by itself; what it gave.
    ProgramOutput Finish(int ms) {
      ProgramOutput result;
      if (!started_) {
        result.error = process_.errorString();
        return result;
      }
      if (!WaitUntil([this] { return process_.state() == QProcess::NotRunning; }, ms)) {
        result.error = QStringLiteral("did not finish");
        return result;
      }
      result.out = process_.readAllStandardOutput();
      result.error = QString::fromUtf8(process_.readAllStandardError());
      result.ran = process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
      return result;
    }

   private:
    QProcess process_;
    bool started_ = false;
  };
  static ProgramOutput Run(const QString& program, const QStringList& arguments, int ms = 20000) {
    return Program(program, arguments).Finish(ms);
  }
  // The clipboard in one of its forms, as xclip reads it.
  static ProgramOutput ClipboardAs(const QString& target) {
    return Run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                         QStringLiteral("clipboard"), QStringLiteral("-t"), target});
  }

  QPoint Middle(const Rect16& b) const {
    return view()->SketchPointToClient({int16_t((b.left + b.right) / 2), int16_t((b.top + b.bottom) / 2)});
  }
  void SelectOnly(GObj* object) {
    ClickSketch(kBlank);
    ClickSketch(Middle(object->bounds));
    ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == object && !object->nextSelected; }));
  }
  // A press at from, the pointer moved to to in steps, and a release there.
  void DragSketch(QPoint from, QPoint to) {
    MoveTo(from);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 6; ++step) MoveTo(from + (to - from) * step / 6);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
  }
  // Copies with Edit › Copy; whether the clipboard then holds the program's own objects.
  bool CopyFromMenu() {
    QGuiApplication::clipboard()->clear();
    if (!ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Copy"))) return false;
    return WaitUntil([] {
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      return data && data->hasFormat(QStringLiteral("VMR500ScriptFormat"));
    });
  }
  std::vector<uint32_t> SelectedClasses() const {
    std::vector<uint32_t> classes;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected)
      classes.push_back(o->classIndex);
    return classes;
  }
  static QString AlertText(ResultCode code) {
    return QString::fromStdU16String(GroupString(9, FindAlert(code).textIndex));
  }
  static double ValueOf(const GObj* measurement) { return MeasurementPartOf(measurement)->value; }
};

TEST_F(ExportJourney, CopiedAsTextSvgAndPngPastedBackExportedAsAWebPageAndPrintedToPdf) {
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
    GTEST_SKIP() << "xclip is not installed (scripts/deps installs it)";

  // A segment, its length measured and tabulated.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch(kBlank);
  ClickSketch(kA);
  ClickSketch(kB, Qt::ShiftModifier);
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Measure"), QStringLiteral("Distance")));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 1; }));
  GObj* distance = Made(Method::kMeasureDistance)[0];
  ASSERT_TRUE(WaitUntil([&] { return distance->bounds.right > distance->bounds.left; }));
  SelectOnly(distance);
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Number"), QStringLiteral("Tabulate")));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* table = Made(Method::kTable)[0];
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.bottom > table->bounds.top; }));
  ASSERT_EQ(Objects().size(), 5u);
  // The table dragged aside, clear of the measurement.
  const int16_t tableLeft = table->bounds.left;
  DragSketch(Middle(table->bounds), Middle(table->bounds) + kTableShift);
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.left >= tableLeft + kTableShift.x() - 2; }));

  // The table alone copied: another program reads its rows as text, its heading and then its value.
  SelectOnly(table);
  ASSERT_TRUE(CopyFromMenu());
  const ProgramOutput text = ClipboardAs(QStringLiteral("UTF8_STRING"));
  ASSERT_TRUE(text.ran) << text.error.toStdString();
  const QStringList rows = QString::fromUtf8(text.out).split(QStringLiteral("\r\n"));
  ASSERT_EQ(rows.size(), 3) << text.out.toStdString();
  EXPECT_FALSE(rows[0].isEmpty());
  EXPECT_NEAR(rows[1].toDouble(), ValueOf(distance), 0.01) << rows[1].toStdString();
  EXPECT_TRUE(rows[2].isEmpty()) << "each row ends with CR LF";

  // The whole sketch copied: offered as SVG, PNG and the program's own objects.
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Select All")));
  ASSERT_TRUE(CopyFromMenu());
  const ProgramOutput targets = ClipboardAs(QStringLiteral("TARGETS"));
  ASSERT_TRUE(targets.ran) << targets.error.toStdString();
  const QStringList offered = QString::fromLatin1(targets.out).split(u'\n', Qt::SkipEmptyParts);
  for (const char* form : {"image/svg+xml", "image/png", "VMR500ScriptFormat"})
    EXPECT_TRUE(offered.contains(QLatin1String(form))) << form << " in " << offered.join(u' ').toStdString();
  EXPECT_FALSE(offered.contains(QStringLiteral("UTF8_STRING"))) << "no text beside another object";

  const ProgramOutput png = ClipboardAs(QStringLiteral("image/png"));
  ASSERT_TRUE(png.ran) << png.error.toStdString();
  const QImage picture = QImage::fromData(png.out, "PNG");
  ASSERT_FALSE(picture.isNull()) << png.out.size() << " bytes";
  // The picture holds the segment: from its first point's end to the other, the ink runs across.
  EXPECT_GE(picture.width(), kB.x() - kA.x());
  EXPECT_GE(picture.height(), kB.y() - kA.y());
  int inked = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qGray(picture.pixel(x, y)) < 160) ++inked;
  EXPECT_GT(inked, kB.x() - kA.x()) << "the segment, the table and the measurement are drawn";

  const ProgramOutput svg = ClipboardAs(QStringLiteral("image/svg+xml"));
  ASSERT_TRUE(svg.ran) << svg.error.toStdString();
  // A whole XML document whose root is an svg element of the picture's proportions, with drawing in it.
  QXmlStreamReader xml(svg.out);
  QString root;
  QSizeF svgSize;
  int drawn = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (root.isEmpty()) {
      root = xml.name().toString();
      const QStringList box = xml.attributes().value(QStringLiteral("viewBox")).toString().split(u' ');
      if (box.size() == 4) svgSize = QSizeF(box[2].toDouble(), box[3].toDouble());
    }
    if (xml.name() == QLatin1String("path") || xml.name() == QLatin1String("polyline")) ++drawn;
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << svg.out.left(300).toStdString();
  EXPECT_EQ(root, QStringLiteral("svg"));
  ASSERT_FALSE(svgSize.isEmpty());
  EXPECT_NEAR(svgSize.width() / svgSize.height(), double(picture.width()) / picture.height(), 0.02)
      << "the SVG and the PNG picture the same rectangle";
  EXPECT_GE(drawn, 2) << "the segment and its points are drawn";

  // Pasted back: the five objects again, down and to the right, in one undo step.
  const PointD firstAt = PointGeometryOf(Objects()[0]).position;
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Paste")));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 10; }));
  {
    const std::vector<GObj*> all = Objects();
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(all[5 + i]->classIndex, all[i]->classIndex) << i;
    const PointD pastedAt = PointGeometryOf(all[5]).position;
    EXPECT_NEAR(pastedAt.x - firstAt.x, 20, 0.5);
    EXPECT_NEAR(pastedAt.y - firstAt.y, 20, 0.5);
    ASSERT_EQ(Made(Method::kMeasureDistance).size(), 2u);
    EXPECT_EQ(ValueOf(Made(Method::kMeasureDistance)[1]), ValueOf(distance));
    EXPECT_EQ(Made(Method::kTable).size(), 2u);
  }

  // Save as HTML… (File › Save As with Shift held): the page written, the missing applet's notice answered.
  const QString pagePath = DocumentPath(QStringLiteral("Export.htm"));
  bool named = false;
  QString notice;
  WhenModalShows("QFileDialog", [&named, pagePath](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
      static_cast<QFileDialog*>(dialog)->reject();
      return;
    }
    named = true;
    TypeFileName(dialog, edit, pagePath);
  });
  WhenMessageDialogShows([&notice](QWidget* widget) {
    auto* message = static_cast<ErrorDialog*>(widget);
    auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
    notice = label ? label->text() : QStringLiteral("(no message)");
    const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
    QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
  });
  QTest::keyPress(viewport(), Qt::Key_Shift);
  QMenu* file = OpenMenu(QStringLiteral("File"));
  QAction* saveAsHtml = file ? ItemOf(file, QStringLiteral("Save as HTML")) : nullptr;
  if (saveAsHtml) {
    ClickItem(file, saveAsHtml);
  } else {
    CloseMenus();
  }
  QTest::keyRelease(viewport(), Qt::Key_Shift);
  ASSERT_NE(saveAsHtml, nullptr) << "Shift turns Save As into Save as HTML";
  ASSERT_TRUE(WaitUntil([&] { return named && !notice.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
  ASSERT_TRUE(QFile::exists(pagePath));
  EXPECT_EQ(notice, AlertText(kResultWebPageIncompleteAppletMissing))
      << "the tables left out, and no applet archive beside the program";
  EXPECT_EQ(SelectedClasses(), (std::vector<uint32_t>{ObjClass::kTable, ObjClass::kTable}))
      << "the tables, which the page cannot show, are selected";

  // A headless browser reads the page while the journey goes on (without one, the page's own text is read).
  const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  std::optional<Program> reading;
  if (!browser.isEmpty())
    reading.emplace(
        browser,
        QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                    QStringLiteral("--user-data-dir=") + DocumentPath(QStringLiteral("browser profile")),
                    QStringLiteral("--dump-dom"), QUrl::fromLocalFile(pagePath).toString()});

  // File › Print… answered with the PDF printer: a PDF of one page.
  const QString pdf = DocumentPath(QStringLiteral("Export.pdf"));
  bool printed = false;
  WhenModalShows("QDialog", [&printed, pdf](QWidget* widget) {
    auto* dialog = static_cast<QDialog*>(widget);
    if (!dialog->inherits("QPrintDialog")) {
      dialog->reject();
      return;
    }
    for (QComboBox* printers : dialog->findChildren<QComboBox*>()) {
      const int pdfEntry = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
      if (pdfEntry >= 0) printers->setCurrentIndex(pdfEntry);
    }
    // The name is set rather than typed: typing a path opens the box's completion popup.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) name->setText(pdf);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QPushButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (!print) {
      dialog->reject();
      return;
    }
    printed = true;
    QTest::mouseClick(print, Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Print…")));
  ASSERT_TRUE(WaitUntil([&] { return printed && !QApplication::activeModalWidget(); }, 15000));
  ASSERT_TRUE(WaitUntil([&] { return QFile(pdf).size() > 0; }));
  QFile written(pdf);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral(R"(/Type\s*/Page[^s])"))), 1);

  // Saved and opened again: both copies, their values as measured.
  const double measured = ValueOf(distance);
  ASSERT_TRUE(SaveCloseAndReopen(QStringLiteral("Export.vmr")));
  ASSERT_EQ(Objects().size(), 10u);
  const std::vector<GObj*> distances = Made(Method::kMeasureDistance);
  ASSERT_EQ(distances.size(), 2u);
  EXPECT_DOUBLE_EQ(ValueOf(distances[0]), measured);
  EXPECT_DOUBLE_EQ(ValueOf(distances[1]), measured);
  EXPECT_EQ(Made(Method::kTable).size(), 2u);
  // It still behaves: A dragged up, the first distance grows and the pasted one stays. (Without a window
  // manager nothing gives the main window its activation back once the file dialog closes; it is given here
  // as a window manager does.)
  frame()->activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return frame()->isActiveWindow(); }));
  {
    const std::vector<GObj*> all = Objects();
    const QPoint from = view()->SketchPointToClient(
        {ToSketchCoord(PointGeometryOf(all[0]).position.x), ToSketchCoord(PointGeometryOf(all[0]).position.y)});
    DragSketch(from, from - QPoint(0, 60));
    EXPECT_TRUE(WaitUntil([&] { return ValueOf(distances[0]) > measured * 1.05; })) << ValueOf(distances[0]);
    EXPECT_DOUBLE_EQ(ValueOf(distances[1]), measured);
    ClickSketch(kBlank);
  }

  // The browser read the page as written: its title, and the construction it carries, both copies' points,
  // segments and distances.
  QString read;
  if (reading) {
    const ProgramOutput dom = reading->Finish(120000);
    ASSERT_TRUE(dom.ran) << dom.error.toStdString();
    read = QString::fromUtf8(dom.out);
  } else {
    QFile page(pagePath);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    read = QString::fromUtf8(page.readAll());
  }
  EXPECT_TRUE(read.contains(QStringLiteral("<title>Export</title>"), Qt::CaseInsensitive))
      << read.left(400).toStdString();
  const QRegularExpression construction(QStringLiteral(R"re(<param name="?Construction"? value="([^"]*)")re"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QString script = construction.match(read).captured(1);
  EXPECT_EQ(script.count(QStringLiteral("Point(")), 4) << script.toStdString();
  EXPECT_EQ(script.count(QStringLiteral("Segment(")), 2) << script.toStdString();
  EXPECT_EQ(script.count(QStringLiteral("Distance(")), 2) << script.toStdString();

  MoveTo(kBlank);
  ExpectLooksLike("export-pasted-copy");
}

}  // namespace export_journey_test
}  // namespace vmrtest
