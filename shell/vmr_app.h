#pragma once
// The application object: every event starts with the floating-point state the engine expects.
#include <QApplication>

class CVMRApp : public QApplication {
 public:
  CVMRApp(int& argc, char** argv);
  // The message filter: rounding to nearest, double precision and every floating-point exception masked
  // (control word 0x27F), whatever a driver or library left, then the usual delivery.
  bool notify(QObject* receiver, QEvent* event) override;
};

// Loads that floating-point state.
void ResetFloatingPointState();
