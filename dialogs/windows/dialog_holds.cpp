#include "dialogs/windows/dialog_holds.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/listener_list.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

struct Hold {
  QPointer<QDialog> dialog;
  const QDialog* key;
  const SketchDocument* document;
};

// An object a dialog holds: the dialog listens to it.
struct ObjectHold {
  QPointer<QDialog> dialog;
  const QDialog* key;
  GObj* object;
};

// The running loops' holds, the latest begun last.
std::vector<Hold>& Holds() {
  static std::vector<Hold> holds;
  return holds;
}

std::vector<std::unique_ptr<ObjectHold>>& ObjectHolds() {
  static std::vector<std::unique_ptr<ObjectHold>> holds;
  return holds;
}

// The dialog's property that says it lets go of its objects when destroyed.
constexpr const char* kReleasesOnDestruction = "releasesHeldObjects";

void Forget(const ObjectHold* hold) {
  std::erase_if(ObjectHolds(), [hold](const std::unique_ptr<ObjectHold>& kept) { return kept.get() == hold; });
}

// The object left its page or is destroyed: the dialog ends as Cancel. Its listener's removal forgets it.
void ObjectEvent(void* sender, void* userData, int event) {
  auto* hold = static_cast<ObjectHold*>(userData);
  if (event == kListenerRemovedEvent) {
    Forget(hold);
    return;
  }
  if (!sender || (event != kObjectLeavesListEvent && event != kObjectDestroyedEvent)) return;
  if (hold->dialog && hold->dialog->isVisible()) hold->dialog->reject();
}

}  // namespace

DialogHold::DialogHold(QDialog* dialog) {
  Holds().push_back({dialog, dialog, CurrentDocument() ? CurrentDocument() : ActiveDocument()});
}

DialogHold::~DialogHold() {
  const QDialog* dialog = Holds().back().key;
  Holds().pop_back();
  ReleaseObjectsOfDialog(dialog);
}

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

void HoldObjectInDialog(QDialog* dialog, GObj* object) {
  if (!dialog || !object || DialogHoldsObject(dialog, object)) return;
  auto hold = std::make_unique<ObjectHold>(ObjectHold{dialog, dialog, object});
  if (!AddListener(&object->listeners, ObjectEvent, hold.get())) return;
  ObjectHolds().push_back(std::move(hold));
  // A dialog destroyed outside a loop lets go of its objects too.
  if (!dialog->property(kReleasesOnDestruction).toBool()) {
    dialog->setProperty(kReleasesOnDestruction, true);
    QObject::connect(dialog, &QObject::destroyed, [dialog] { ReleaseObjectsOfDialog(dialog); });
  }
}

void ReleaseObjectsOfDialog(const QDialog* dialog) {
  std::vector<ObjectHold*> held;
  for (const std::unique_ptr<ObjectHold>& hold : ObjectHolds())
    if (hold->key == dialog) held.push_back(hold.get());
  // Removing a listener tells it so, which forgets its hold.
  for (ObjectHold* hold : held)
    if (!RemoveListener(&hold->object->listeners, ObjectEvent, hold)) Forget(hold);
}

bool DialogHoldsObject(const QDialog* dialog, const GObj* object) {
  return std::ranges::any_of(ObjectHolds(), [dialog, object](const std::unique_ptr<ObjectHold>& hold) {
    return hold->key == dialog && hold->object == object;
  });
}
