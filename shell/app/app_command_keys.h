#pragma once
// The keyboard's application keys (help, new, open, close, save, print, undo, redo, copy, cut, paste):
// an application-wide event filter turns each into its application command and runs the command kind it
// maps to, unless a modal window is up. Keys that map to no kind pass on unchanged.
#include <QObject>

class AppCommandKeys : public QObject {
 public:
  // Installs the filter on the application for the object's lifetime.
  AppCommandKeys();
  ~AppCommandKeys() override;
  AppCommandKeys(const AppCommandKeys&) = delete;
  AppCommandKeys& operator=(const AppCommandKeys&) = delete;

  // The application command (27..38) of a Qt key, or 0 for any other key.
  static int AppCommandOfKey(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
