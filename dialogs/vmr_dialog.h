#pragma once
// The bases of every dialog of the program. CAnimationFriendlyDialog keeps the sketches animating while its
// modal loop runs; CVMRDialog adds what every engine-driven dialog shares: the engine's data record and its
// live-apply callback, the remembered place on the screen, the resize anchors, the help topic, the
// cancelling state that number edits consult, and a modal loop that never runs unseen.
#include <QDialog>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/modal_idle_tick.h"
#include "dialogs/windows/semi_modal.h"

class QLineEdit;

// A remembered place: one per dialog class that keeps its own, one shared by all the others.
struct RememberedPlace {
  QPoint point;
  bool valid = false;
};
// Stores (store true) or reads the place; reading answers whether one was remembered.
bool UseRememberedPlace(RememberedPlace& place, bool store, QPoint* point);
// The place shared by the dialogs that keep none of their own, and the one shared by the property sheets.
RememberedPlace& SharedDialogPlace();
RememberedPlace& SharedSheetPlace();

// Where a dialog of the size opens the first time: centred across the main window, a third of the way down.
QPoint DefaultDialogPosition(const QRect& mainWindow, const QSize& dialog);
// The top-left corner moved so that a window of the size lies on the desktop: a window left of (above) it
// moves to its left (top) edge, otherwise one past its right (bottom) edge moves back by the excess.
QPoint KeepOnDesktop(const QPoint& at, const QSize& size, const QRect& desktop);
// Gives a dialog or sheet the dialogs' face, when the program names one.
void UseDialogFace(QWidget* window);
// Sizes a dialog or sheet to fit its texts (the size at opening is its minimum) and moves it to its
// remembered place, or to the default place, which is then remembered; either is kept on the desktop.
void PlaceAtOpening(QWidget* window, const std::function<bool(bool store, QPoint* point)>& remembered);

// A dialog ends with the id of the button that ended it (kIdOk, kIdCancel ...).
class CAnimationFriendlyDialog : public QDialog {
 public:
  explicit CAnimationFriendlyDialog(QWidget* parent);
  // Ticks of the idle step under this dialog's modal loop so far, and the idle steps they ran.
  int idleTicks() const { return idleTick_.ticks(); }
  int idleSteps() const { return idleTick_.steps(); }

 protected:
  // Runs the modal loop with the idle tick going (a semi-modal window's own loop when one is given);
  // answers the result it ended with.
  int RunModalLoop(SemiModalMode* semiModal = nullptr);

 private:
  ModalIdleTick idleTick_;
};

class CVMRDialog : public CAnimationFriendlyDialog {
 public:
  // A dialog over the engine's data: apply is called after each save of the controls (none: no live
  // apply); pickMode also makes the dialog semi-modal: it runs without blocking the program's windows, and
  // clicks on objects of the front sketch reach it. parent null: the program's main window.
  CVMRDialog(DialogApplyCallback apply, int layoutId, void* engineData, bool pickMode, QWidget* parent = nullptr);
  // A dialog without engine data or callback.
  explicit CVMRDialog(int layoutId, QWidget* parent = nullptr);
  ~CVMRDialog() override;

  // --- the operations every dialog may replace, in their order ---
  // Loads the controls from the engine data again; derived dialogs call it themselves.
  virtual void RefreshFromData() {}
  // An edit gained (0x100) or lost (0x200) the focus, or a button did (6, 7).
  virtual void OnFieldFocus(int code, QWidget* control);
  // Opens the help topic, when there is one.
  virtual void ShowHelp();
  virtual uint32_t GetHelpTopicIndex() const { return helpTopic_; }
  // A click in the front sketch delivered to the dialog: the controls are saved, the value (a function of
  // the engine data) runs, and the controls are loaded again when it answers non-zero.
  virtual void DeliverSketchClick(DialogApplyCallback value);
  // Saves (or loads) the controls; after a save the apply callback runs and, when it changed the data, the
  // controls are loaded again. A call while one runs answers true at once. Answers the exchange's result.
  virtual bool SaveAndApply(bool save);
  // Stores or reads the remembered top-left corner (the shared place unless a class keeps its own).
  virtual bool RememberedPosition(bool store, QPoint* point);

  // Runs the dialog modally and answers the id it ended with. Without a visible main window nothing is
  // shown and the answer is Cancel: nothing the user never saw is applied.
  int DoModal();

  // Sketch clicks are delivered only while the pick mode is on (a semi-modal dialog swallows them anyway).
  bool pickMode() const { return pickMode_; }
  void SetPickMode(bool on) { pickMode_ = on; }
  bool semiModal() const { return semiModal_; }
  // The semi-modal dialog that was the main window's open dialog when this one opened, or null.
  QWidget* nextDialog() const { return mode_ ? mode_->nextDialog() : nullptr; }

  void SetHelpTopicIndex(uint32_t index) { helpTopic_ = index; }
  // The caption that replaces the layout's one.
  void SetCaption(const QString& caption) { caption_ = caption; }
  // How the controls follow the dialog's size (the table ends with an entry of id 0); grip: a size grip.
  void SetResizeAnchors(bool grip, const ResizeAnchor* table);
  // Controls whose press counts as cancelling (a zero-terminated list).
  void SetNoCheckControls(const uint16_t* ids);
  // Posts the change notice: the controls are saved and applied once the notice arrives (an invalid number
  // fails that save without a report).
  void PostChangeNotice();

  // Set while Escape, F1, Cancel, Help or a listed control is being pressed: number edits then skip their
  // check on losing the focus.
  bool cancelling() const { return cancelling_; }
  void SetCancelling(bool on) { cancelling_ = on; }
  // True while a combo box of a program dialog, sheet or page shows its list.
  static bool ComboDropped();
  void* engineData() const { return engineData_; }
  int layoutId() const { return layoutId_; }
  // The size below which the dialog cannot shrink: its size at opening.
  QSize minimumWindowSize() const { return minimumSize(); }

  // OK saves and applies the controls first and stays open when a check fails; Cancel ends at once.
  void accept() override;
  void reject() override;
  void setVisible(bool visible) override;

 protected:
  // Moves the values between the controls and the engine data (save: into the data); false when a check
  // failed and the focus went to the faulty control. The base has nothing to move.
  virtual bool UpdateData(bool save);
  // The size, place and caption at opening.
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A left press on the background of a semi-modal dialog beeps: the clicks it takes are in the sketch.
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Initialise();
  void Remember();
  // A pointer event of a semi-modal dialog aimed outside it.
  void OnSketchPointer(QEvent::Type type, Qt::MouseButton button, QPoint global);

  int layoutId_;
  uint32_t helpTopic_ = 0;
  bool pickMode_ = false;
  QString caption_;
  std::vector<ResizeAnchor> anchors_;
  bool grip_ = false;
  void* engineData_ = nullptr;
  DialogApplyCallback apply_ = nullptr;
  bool exchangeGuard_ = false;
  bool cancelling_ = false;
  std::vector<uint16_t> noCheck_;
  bool semiModal_ = false;
  bool initialised_ = false;
  std::unique_ptr<SemiModalMode> mode_;
};

// Shared helpers of the dialogs.
// Reads a number from control 1122 (at most 40 characters): true with the value; otherwise, while
// reporting, "You must enter a valid number." is shown and the focus goes to the control.
bool ReadNumberField(QWidget* dialog, bool report, float* value);
// The text with every character that the font-table face has no glyph for replaced by its brace name; at
// most 255 characters.
QString SubstituteFontText(const QString& text, const QString& face);
// The same on a control's text, in the control's font.
void ApplyFontSubstitution(QLineEdit* control);
// The change handler of label edits: label escapes typed into the edit are expanded in place, in the edit's
// font, and the caret is kept where the user expects it.
void LabelEditChanged(QLineEdit* edit);
// Shows a message of a dialog's check: OK, the program's name as caption unless one is given.
void ShowDialogMessage(const QString& text, const QString& caption = QString());
