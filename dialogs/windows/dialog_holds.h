#pragma once
// The documents that running dialogs hold. A dialog's modal loop runs inside the command that opened it,
// and that command goes on working on its document once the loop returns: while the loop runs, the
// document (the current one when the loop began, else the active one) must not go. Whatever closes a
// document first ends the dialogs holding it as Cancel and waits for their loops to return.
//
// A dialog may hold objects of its sketch as well (the object its sheet shows, the objects its command
// transforms): when one of them leaves its page while the dialog is up (deleted, cut or taken back by Undo
// from the main window) or is destroyed, the dialog ends as Cancel at once, so that none of its buttons
// acts on an object the page no longer has.
class QDialog;
struct GObj;
struct SketchDocument;

// Held for as long as a dialog's modal loop runs; the objects the dialog holds are let go with it.
class DialogHold {
 public:
  explicit DialogHold(QDialog* dialog);
  ~DialogHold();
  DialogHold(const DialogHold&) = delete;
  DialogHold& operator=(const DialogHold&) = delete;
};

// Whether a running dialog loop holds the document (null: any document).
bool DialogsHoldDocument(const SketchDocument* document);
// Ends every dialog whose running loop holds the document (null: every running dialog) as Cancel, the
// latest opened first. Their loops return once the event handling under way has unwound to them.
void EndDialogsHoldingDocument(const SketchDocument* document);
// How often a close waiting for such dialogs looks again.
constexpr int kDialogReleaseMs = 10;

// The dialog holds the object until it lets go of its objects, its loop ends or it is destroyed.
void HoldObjectInDialog(QDialog* dialog, GObj* object);
// The dialog lets go of every object it holds.
void ReleaseObjectsOfDialog(const QDialog* dialog);
// Whether the dialog holds the object.
bool DialogHoldsObject(const QDialog* dialog, const GObj* object);
