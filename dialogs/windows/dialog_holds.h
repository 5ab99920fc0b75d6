#pragma once
// The documents that running dialogs hold. A dialog's modal loop runs inside the command that opened it,
// and that command goes on working on its document once the loop returns: while the loop runs, the
// document (the current one when the loop began, else the active one) must not go. Whatever closes a
// document first ends the dialogs holding it as Cancel and waits for their loops to return.
class QDialog;
struct SketchDocument;

// Held for as long as a dialog's modal loop runs.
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
