/*
 * Resets the floating-point state before each event the application delivers, and turns the
 * numeric message-box types into Qt boxes and the buttons pressed back into kId values. A box
 * asked for through DoMessageBox goes to the shell host when the host is one, otherwise straight
 * to RunMessageBox, which both builds the box and translates its answer.
 */
#include "shell/app/vmr_app.h"

#include <QMessageBox>
#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "foundation/host_services.h"
#include "shell/app/banded_paint_style.h"
#include "shell/app/shell_host.h"

namespace {

QMessageBox::StandardButtons ButtonsOf(uint32_t type) {
  // The low four bits hold a number, not flags, so they are compared whole; 0 and the values above
  // 5 give a lone OK button.
  switch (type & kMbButtonsMask) {
    case kMbOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case kMbAbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case kMbYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case kMbYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case kMbRetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    default:
      return QMessageBox::Ok;
  }
}

int AnswerOf(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return kIdOk;
    case QMessageBox::Abort:
      return kIdAbort;
    case QMessageBox::Retry:
      return kIdRetry;
    case QMessageBox::Ignore:
      return kIdIgnore;
    case QMessageBox::Yes:
      return kIdYes;
    case QMessageBox::No:
      return kIdNo;
    // Cancel lands here together with any result that names no button above, so an unclear answer
    // counts as Cancel.
    default:
      return kIdCancel;
  }
}

QMessageBox::Icon QtIcon(uint32_t icon) {
  switch (icon) {
    case kMbIconStop:
      return QMessageBox::Critical;
    case kMbIconQuestion:
      return QMessageBox::Question;
    case kMbIconExclamation:
      return QMessageBox::Warning;
    case kMbIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

void ResetFloatingPointState() {
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t word = 0x27F;
  _FPU_SETCW(word);
#endif
  // The control word reaches the x87 unit alone; the two calls below also cover the SSE unit,
  // where 64-bit code does its double arithmetic.
  std::fesetround(FE_TONEAREST);
  fedisableexcept(FE_ALL_EXCEPT);
}

// QApplication keeps referring to argc and argv, so both must outlive this object.
CVMRApp::CVMRApp(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName(QStringLiteral("TNX Technologies, Inc."));
  setApplicationName(QStringLiteral("Velmorand"));
  // The menu bar is the window's own: asking the desktop for a global one would connect to the session bus
  // on a thread of its own, which a start without a thread to spare would wait for for ever.
  setAttribute(Qt::AA_DontUseNativeMenuBar);
  UseBandedPaintStyle();
}

bool CVMRApp::notify(QObject* receiver, QEvent* event) {
  ResetFloatingPointState();
  return QApplication::notify(receiver, event);
}

uint32_t CVMRApp::MessageBoxIcon(uint32_t type) {
  // An icon in the type wins over the default of its button set: 0x14 gives 0x10 (stop), 4
  // (Yes/No) gives 0x30 (exclamation), 5 (Retry/Cancel) gives 0.
  if (uint32_t icon = type & kMbIconMask) return icon;
  switch (type & kMbButtonsMask) {
    case kMbOk:
    case kMbOkCancel:
    case kMbYesNoCancel:
    case kMbYesNo:
      return kMbIconExclamation;
    default:
      return 0;
  }
}

int CVMRApp::DoMessageBox(const QString& text, uint32_t type, uint32_t helpId) {
  // The help id goes along on this path alone; the plain box below has no use for it.
  if (auto* host = dynamic_cast<ShellHost*>(&Host())) return host->ShowProgramMessageBox(text, type, helpId);
  return RunMessageBox(text, type, QApplication::activeWindow(), nullptr);
}

int CVMRApp::RunMessageBox(const QString& text, uint32_t type, QWidget* owner, ShellHost* host) {
  // Without a name of its own the application is named after its program file.
  QMessageBox box(QtIcon(MessageBoxIcon(type)), QCoreApplication::applicationName(), text, ButtonsOf(type), owner);
  return AnswerOf(host ? host->RunMessageBox(&box, 0) : box.exec());
}
