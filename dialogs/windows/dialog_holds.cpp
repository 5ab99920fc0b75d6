#include "dialogs/windows/dialog_holds.h"

#include <QDialog>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "model/sketch.h"

namespace {

struct Hold {
  QPointer<QDialog> dialog;
  const SketchDocument* document;
};

// The running loops' holds, the latest begun last.
std::vector<Hold>& Holds() {
  static std::vector<Hold> holds;
  return holds;
}

}  // namespace

DialogHold::DialogHold(QDialog* dialog) {
  Holds().push_back({dialog, CurrentDocument() ? CurrentDocument() : ActiveDocument()});
}

DialogHold::~DialogHold() { Holds().pop_back(); }

bool DialogsHoldDocument(const SketchDocument* document) {
  return std::ranges::any_of(Holds(), [document](const Hold& hold) { return !document || hold.document == document; });
}

void EndDialogsHoldingDocument(const SketchDocument* document) {
  // A copy: ending one dialog may end or open others.
  const std::vector<Hold> holds = Holds();
  for (auto hold = holds.rbegin(); hold != holds.rend(); ++hold) {
    if (hold->dialog && (!document || hold->document == document)) hold->dialog->reject();
  }
}
