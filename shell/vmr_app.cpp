/*
 * Gives the engine the same floating-point state before every event Qt delivers through the
 * application object.
 */
#include "shell/vmr_app.h"

#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

void ResetFloatingPointState() {
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t word = 0x27F;
  _FPU_SETCW(word);
#endif
  // The control word governs only the x87 unit; this call sets SSE rounding too.
  std::fesetround(FE_TONEAREST);
  fedisableexcept(FE_ALL_EXCEPT);
}

CVMRApp::CVMRApp(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName(QStringLiteral("TNX Technologies, Inc."));
  setApplicationName(QStringLiteral("Velmorand"));
}

bool CVMRApp::notify(QObject* receiver, QEvent* event) {
  ResetFloatingPointState();
  return QApplication::notify(receiver, event);
}
