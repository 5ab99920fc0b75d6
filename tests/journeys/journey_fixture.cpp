#include "tests/journeys/journey_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "kinds/geometry/points.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"

namespace vmrtest {
namespace {

// A channel may differ by this much (anti-aliased edges drawn a little apart) ...
constexpr int kChannelTolerance = 48;
// ... and at most this share of the pixels may differ by more (a blinking caret, a hovered item).
constexpr double kDifferingShare = 0.004;

bool UpdatingReferences() { return qEnvironmentVariable("VMR_UPDATE_JOURNEY_REFERENCES") == QLatin1String("1"); }

QString ReferencePath(const char* name) {
  return QStringLiteral(VMR_JOURNEY_REFERENCES "/%1.png").arg(QLatin1String(name));
}

}  // namespace

ImageDifference CompareImages(const QImage& a, const QImage& b, int tolerance) {
  ImageDifference difference;
  if (a.size() != b.size()) return difference;
  difference.sameSize = true;
  const QImage first = a.convertToFormat(QImage::Format_RGB32);
  const QImage second = b.convertToFormat(QImage::Format_RGB32);
  difference.total = qint64(first.width()) * first.height();
  for (int y = 0; y < first.height(); ++y) {
    const auto* one = reinterpret_cast<const QRgb*>(first.constScanLine(y));
    const auto* two = reinterpret_cast<const QRgb*>(second.constScanLine(y));
    for (int x = 0; x < first.width(); ++x) {
      if (std::abs(qRed(one[x]) - qRed(two[x])) > tolerance || std::abs(qGreen(one[x]) - qGreen(two[x])) > tolerance ||
          std::abs(qBlue(one[x]) - qBlue(two[x])) > tolerance)
        ++difference.differing;
    }
  }
  return difference;
}

JourneyTest::JourneyTest() { QDir().mkpath(Documents()); }

QString JourneyTest::Documents() const { return QString::fromStdString(home_.PathOf("Documents")); }

QString JourneyTest::DocumentPath(const QString& fileName) const { return Documents() + QLatin1Char('/') + fileName; }

QPoint JourneyTest::Client(PointD at) const {
  return view()->SketchPointToClient({int16_t(std::lround(at.x)), int16_t(std::lround(at.y))});
}

QPoint JourneyTest::Middle(const Rect16& r) const { return view()->SketchRectToClient(r).center(); }

bool JourneyTest::DragPoint(GObj* point, PointD to) {
  // The view follows a drag only in the active window; the virtual display has no window manager to give
  // the main window its activation back once a dialog closed.
  frame()->activateWindow();
  if (!WaitUntil([&] { return QApplication::activeWindow() == frame(); })) return false;
  const QPoint from = Client(PointGeometryOf(point).position);
  const QPoint target = Client(to);
  MoveTo(from);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 5; ++i) MoveTo(from + (target - from) * i / 5);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, target);
  return WaitUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::abs(at.x - to.x) < 1.5 && std::abs(at.y - to.y) < 1.5;
  });
}

void JourneyTest::WhenFileDialogShowsType(const QString& path, bool* typed) {
  WhenModalShows("QFileDialog", [typed, path](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
      static_cast<QFileDialog*>(dialog)->reject();
      return;
    }
    TypeFileName(dialog, edit, path);
    *typed = true;
  });
}

bool JourneyTest::SaveCloseAndReopen(const QString& fileName) {
  const QString path = DocumentPath(fileName);
  bool typed = false;
  WhenFileDialogShowsType(path, &typed);
  if (!ChooseMenuItem({QStringLiteral("File"), QStringLiteral("Save As…")})) return false;
  if (!WaitUntil([&] {
        return typed && QFileInfo::exists(path) && !QApplication::activeModalWidget() && window() &&
               !window()->isWindowModified();
      }))
    return false;
  if (!ChooseMenuItem({QStringLiteral("File"), QStringLiteral("Close")})) return false;
  if (!WaitUntil([&] { return window() == nullptr; })) return false;
  if (!OpenDocumentFile(path)) return false;
  if (!WaitUntil([&] { return window() && view() && view()->isVisible() && page(); })) return false;
  // The virtual display runs no window manager: nothing gives the main window its activation back once the
  // file dialog closes, and the view follows the pointer only in the active window. It is given here as a
  // window manager would.
  frame()->activateWindow();
  return WaitUntil([&] { return frame()->isActiveWindow(); });
}

QImage JourneyTest::WindowShot() const {
  QCoreApplication::processEvents();
  return frame()->grab().toImage();
}

void JourneyTest::ExpectLooksLike(const char* name) {
  // The window settles first: what the idle passes still had to paint is painted.
  WaitUntil([] { return false; }, 200);
  ExpectLooksLike(WindowShot(), name);
}

void JourneyTest::ExpectLooksLike(const QImage& shown, const char* name) {
  const QString path = ReferencePath(name);
  if (UpdatingReferences()) {
    ASSERT_TRUE(shown.save(path)) << path.toStdString();
    return;
  }
  const QImage reference(path);
  ASSERT_FALSE(reference.isNull()) << "no reference image " << path.toStdString()
                                   << " (scripts/update-journey-references writes it)";
  const ImageDifference difference = CompareImages(shown, reference, kChannelTolerance);
  const bool same = difference.sameSize && difference.differing <= qint64(difference.total * kDifferingShare);
  if (!same) {
    const QString kept = QCoreApplication::applicationDirPath() + QStringLiteral("/journey-%1-shown.png").arg(name);
    shown.save(kept);
    ADD_FAILURE() << "the window differs from " << path.toStdString() << ": " << difference.differing << " of "
                  << difference.total << " pixels" << (difference.sameSize ? "" : " (another size)")
                  << "; shown: " << kept.toStdString();
  }
}

}  // namespace vmrtest
