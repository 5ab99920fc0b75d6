#include "tests/shell/shell_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "foundation/engine_memory.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"
#include "storage/preferences_file.h"

namespace vmrtest {

void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

ShellTest::ShellTest() : keepHome_(qgetenv("HOME")) {
  qputenv("HOME", QByteArray::fromStdString(home_.Path()));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(home_.PathOf("config")));
  keepPreferencesPath_ = SetPreferencesFilePath(home_.WidePathOf("prefs/Velmorand 5 Preferences.dat"));
}

ShellTest::~ShellTest() {
  SetEngineHeapFailures(0, 0);
  SetPreferencesFilePath(keepPreferencesPath_);
  qputenv("HOME", keepHome_);
}

void WriteOnePageDocument(const std::string& path, const std::function<void()>& build) {
  SketchDocument* document = nullptr;
  ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
  Sketch* page = nullptr;
  ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
  {
    CurrentSketchScope scope(page);
    build();
  }
  EXPECT_LT(SaveDocumentFile(std::u16string(path.begin(), path.end()), document, 2), kResultFirstFailure);
  DestroySketchDocument(document);
}

}  // namespace vmrtest
