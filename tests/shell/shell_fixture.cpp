/*
 * Gives each shell test a scratch home, plus helpers that send mouse events, write documents and
 * check pixels. The constructor saves the environment before redirecting it, and the destructor
 * puts the saved values back. The helpers use no fixture state and work only on what the caller
 * passes.
 */
#include "tests/shell/shell_fixture.h"

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

#include "dialogs/windows/splash_window.h"
#include "foundation/engine_memory.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"
#include "storage/preferences_file.h"

namespace vmrtest {

void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button) {
  // Qt reports the buttons still down after the event, so a release must carry none.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

ShellTest::ShellTest()
    : keepHome_(qgetenv("HOME")),
      keepConfig_(qgetenv("XDG_CONFIG_HOME")),
      hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
  qputenv("HOME", QByteArray::fromStdString(home_.Path()));
  // The program's settings file lies in the user's settings folder, and Qt's own settings beside it.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home_.PathOf("config")));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(home_.PathOf("config")));
  keepPreferencesPath_ = SetPreferencesFilePath(home_.WidePathOf("prefs/Velmorand 5 Preferences.dat"));
  // The start-up splash would take the tests' first click or key (see tests/shell/splash_start.h).
  EnableSplashWindow(false);
}

ShellTest::~ShellTest() {
  // The program's own setting: the splash shows at start.
  EnableSplashWindow(true);
  SetEngineHeapFailures(0, 0);
  SetPreferencesFilePath(keepPreferencesPath_);
  qputenv("HOME", keepHome_);
  // qgetenv returns an empty array for an unset variable too, so the flag decides between
  // restoring and removing it.
  if (hadConfig_) {
    qputenv("XDG_CONFIG_HOME", keepConfig_);
  } else {
    qunsetenv("XDG_CONFIG_HOME");
  }
}

void WriteOnePageDocument(const std::string& path, const std::function<void()>& build) {
  SketchDocument* document = nullptr;
  // A failed ASSERT leaves only this function, so callers check HasFailure() before opening the
  // file.
  ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
  Sketch* page = nullptr;
  ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
  {
    CurrentSketchScope scope(page);
    build();
  }
  // EXPECT lets the run go on, so the document is destroyed even when saving fails.
  EXPECT_LT(SaveDocumentFile(std::u16string(path.begin(), path.end()), document, 2), kResultFirstFailure);
  DestroySketchDocument(document);
}

bool ShowsColourNear(const QImage& shown, QPoint at, uint32_t colour) {
  // Each vector is the distance from white: red 0x0000FF gives (0, 255, 255). A half-blended pixel
  // (255, 128, 128) gives (0, 127, 127), the same direction, so its cosine is 1; grey (128, 128,
  // 128) reaches about 0.82 and does not match.
  const double want[3] = {255.0 - (colour & 0xFF), 255.0 - ((colour >> 8) & 0xFF), 255.0 - ((colour >> 16) & 0xFF)};
  const double wantLength = std::hypot(want[0], want[1], want[2]);
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const QPoint p = at + QPoint(dx, dy);
      if (!shown.rect().contains(p)) continue;
      const QColor pixel = shown.pixelColor(p);
      const double mine[3] = {255.0 - pixel.red(), 255.0 - pixel.green(), 255.0 - pixel.blue()};
      const double length = std::hypot(mine[0], mine[1], mine[2]);
      // A nearly white pixel has too short a vector to show a direction, and pure white would
      // divide by zero below.
      if (length < 40) continue;
      if (wantLength < 1) return true;  // black: any dark pixel
      const double cosine = (mine[0] * want[0] + mine[1] * want[1] + mine[2] * want[2]) / (length * wantLength);
      if (cosine > 0.99) return true;
    }
  }
  return false;
}

}  // namespace vmrtest
