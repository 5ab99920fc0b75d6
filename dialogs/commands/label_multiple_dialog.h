#pragma once
// The Label Multiple Objects dialog: the user types the first label of a sequence for the selected objects
// and sees an example of the labels that will result; every change is handed to the command at once, which
// keeps the pattern and says whether OK may be pressed.
#include <QPoint>

#include <cstdint>

#include "dialogs/vmr_dialog.h"

class CMfsButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
struct FieldDescriptor;
struct Sketch;

constexpr int kLabelMultipleDialogLayout = 281;

namespace LabelMultipleControl {
enum : int {
  kShowLabels = 1159,
  kFirstLabel = 1252,
  kExample = 1379,
};
}  // namespace LabelMultipleControl

// The command's change callback: called with the record after each save; non-zero when it changed the
// record (the dialog then shows it again).
using LabelRecordChanged = int (*)(FieldDescriptor* record);

// The place the dialog remembers on the screen while the program runs.
RememberedPlace& LabelMultiplePlace();

class CLabelMultiple : public CVMRDialog {
 public:
  // Over the command's three-field record (OK's flags, the first label, the "Show labels" box).
  CLabelMultiple(FieldDescriptor* record, LabelRecordChanged changed, QWidget* parent = nullptr);
  ~CLabelMultiple() override;

  void RefreshFromData() override;
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  bool UpdateData(bool save) override;

 private:
  struct Link {
    FieldDescriptor* record = nullptr;
    LabelRecordChanged changed = nullptr;
  };
  static int Apply(void* link);
  void OnEdited();
  void Save();

  Link link_;
  // The sketch the command labels in (current when the dialog was made): the example follows its
  // preferences, whichever sketch the program's loop left current meanwhile.
  Sketch* sketch_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QCheckBox* showLabels_ = nullptr;
  CMfsButton* example_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// The maker of dialog kind 19: the record is the data, the callback a LabelRecordChanged, the value the help
// topic; true when the dialog ended with OK.
bool RunLabelMultipleDialog(void* owner, void* callback, void* data, uint32_t value);
