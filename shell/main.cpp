// Velmorand: program entry point.
#include <QApplication>
#include <QMainWindow>

#include "kinds/geometric_kinds.h"
#include "render/render_services.h"
#include "text/text_services.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("TNX Technologies, Inc."));
  QApplication::setApplicationName(QStringLiteral("Velmorand"));
  InstallRenderServices();
  InstallGeometricKinds();
  InstallTextServices();

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Velmorand"));
  window.resize(1024, 768);
  window.show();
  return QApplication::exec();
}
