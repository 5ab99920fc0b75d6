// Velmorand: program entry point.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("TNX Technologies, Inc."));
  QApplication::setApplicationName(QStringLiteral("Velmorand"));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Velmorand"));
  window.resize(1024, 768);
  window.show();
  return QApplication::exec();
}
