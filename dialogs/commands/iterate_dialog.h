#pragma once
// The Iterate dialog over the command's mapping: the table of pre-images and their images in each map,
// which the user fills by clicking objects in the sketch while the dialog is open (it is semi-modal), the
// Structure and Display popups, and the keys that move through the table and change the iterations. Every
// change goes through the command's operations, which rebuild the preview.
#include <QPoint>
#include <QWidget>

#include <cstdint>

#include "dialogs/vmr_dialog.h"

class CMenuButton;
class QLabel;
class QMenu;
class QPushButton;
struct IterateDialogOps;
struct Sketch;
struct IterationMapping;

constexpr int kIterateDialogLayout = 251;

namespace IterateControl {
enum : int {
  kStatus = 1298,
  kStructure = 1299,
  kDisplay = 1300,
  kTable = 1302,
  kFrame = 1304,
};
}  // namespace IterateControl

// The ground of the table's cursor cell.
constexpr uint32_t kRaisedHighlightColour = 0xD0D0FF;  // RGB(255, 208, 208)

// The place the dialog remembers on the screen while the program runs.
RememberedPlace& IterateDialogPlace();

// The choice (0 to 17) a key press asks for, or -1.
int IterateChoiceForKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

class CIterateDlg : public CVMRDialog {
 public:
  CIterateDlg(IterationMapping* mapping, const IterateDialogOps* ops, QWidget* parent = nullptr);
  ~CIterateDlg() override;

  void RefreshFromData() override;
  void DeliverSketchClick(DialogApplyCallback value) override;
  bool RememberedPosition(bool store, QPoint* point) override;

  IterationMapping* mapping() const { return link_.mapping; }
  // The sketch the command works in (current when the dialog was made): the command's operations run in it,
  // whichever sketch the program's loop left current meanwhile.
  Sketch* sketch() const { return link_.sketch; }
  // Applies a choice of the popups or the keys, then saves and applies.
  void ApplyChoice(int choice);
  // The popup of a menu button (3299 Structure, 3300 Display) with its grey and check states; the caller
  // owns it. Each item's data is its command (1000 + the choice).
  QMenu* BuildPopup(int command);
  // Grows the dialog so that the table fits its control; whether it grew.
  bool FitTable();
  // Holds the objects the table names (and lets go of those it no longer names).
  void HoldTableObjects();

 protected:
  bool UpdateData(bool save) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Link {
    IterationMapping* mapping = nullptr;
    const IterateDialogOps* ops = nullptr;
    Sketch* sketch = nullptr;
  };
  static int Apply(void* link);
  void RunPopup(int command, CMenuButton* button);
  bool HandleKey(QKeyEvent* event);

  Link link_;
  QWidget* table_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// The maker of dialog kind 15: the mapping is the data, the callback the command's IterateDialogOps, the
// value the help topic; true when the dialog ended with OK.
bool RunIterateDialog(void* owner, void* callback, void* data, uint32_t value);
