#pragma once
// What the shell tests share: a scratch home (settings, preferences and the running-copy socket live there)
// and the engine's state put back afterwards.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QSettings>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/scratch_folder.h"

class QWidget;

namespace vmrtest {

// A mouse event of the type sent straight to the widget at a point of it; a press or a move holds the button.
void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button);

class ShellTest : public ::testing::Test {
 protected:
  ShellTest();
  ~ShellTest() override;

  ScratchFolder home_;

 private:
  QByteArray keepHome_;
  QByteArray keepConfig_;
  bool hadConfig_;
  std::u16string keepPreferencesPath_;
};

// Writes a document of one page at path, built by build while the page is the current sketch.
void WriteOnePageDocument(const std::string& path, const std::function<void()>& build);
// Whether the image shows a colour (0x00BBGGRR) within two pixels of the point: a pixel that differs from the
// white page in the direction of the colour (an anti-aliased thin curve mixes the two).
bool ShowsColourNear(const QImage& shown, QPoint at, uint32_t colour);

}  // namespace vmrtest
