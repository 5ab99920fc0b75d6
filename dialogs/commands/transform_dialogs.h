#pragma once
// The Translate, Rotate and Dilate dialogs over a page's transformation record. The user types the fixed
// numbers or chooses values taken from objects marked in the sketch; while a dialog is open it is
// semi-modal, so a click on a sketch object marks it (the command's pick), and every change of the dialog is
// saved into the record and handed to the command, which shows the images as a preview. OK keeps the values;
// the command then makes the images.
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <span>

#include "dialogs/vmr_dialog.h"
#include "interact/commands/transform_commands.h"

class CMfsButton;
class QAbstractButton;
struct MfsNode;
class QLabel;
class SmartEdit;
struct Sketch;
struct TransformationParameters;

// The layouts.
constexpr int kTranslateDialogLayout = 140;
constexpr int kRotateDialogLayout = 141;
constexpr int kDilateDialogLayout = 142;

// The controls of the Translate dialog.
namespace TranslateControl {
enum : int {
  kPolar = 1016,  // the mode radios: polar, rectangular, by the marked vector
  kRectangular = 1017,
  kMarkedVector = 1018,
  kDistanceEdit = 1019,
  kMarkedDistanceText = 1023,
  kHeadText = 1028,
  kTailText = 1029,
  kVerticalEdit = 1030,
  kMarkedVerticalText = 1031,
  kAngleEdit = 1032,
  kMarkedAngleText = 1033,
  kFixedDistance = 1041,
  kMarkedDistance = 1042,
  kFixedVertical = 1043,
  kMarkedVertical = 1044,
  kDistanceUnit = 1045,
  kVerticalUnit = 1046,
  kAngleUnit = 1047,
  kFixedAngle = 1048,
  kMarkedAngle = 1049,
  kVerticalLabel = 1050,
  kAtLabel = 1051,
  kFromLabel = 1053,
  kToLabel = 1054,
  kHorizontalLabel = 1055,
  kByLabel = 1056,
};
}  // namespace TranslateControl

// The controls of the Rotate and Dilate dialogs.
namespace RotateControl {
enum : int {
  kFixedAngle = 1030,
  kMarkedAngle = 1031,
  kAngleEdit = 1032,
  kAngleUnit = 1033,
  kMarkedAngleText = 1034,
  kCentreText = 1035,
};
}  // namespace RotateControl
namespace DilateControl {
enum : int {
  kCentreText = 1035,
  kFixedRatio = 1036,
  kMarkedRatio = 1037,
  kNumeratorEdit = 1038,
  kMarkedRatioText = 1039,
  kDenominatorEdit = 1042,
  kFractionBar = 1283,
};
}  // namespace DilateControl

// One row of the Translate dialog's visibility table. The mode bit of the chosen translation (1 polar, 2
// rectangular, 4 marked vector) and the state bits of its choices (1 distance fixed, 2 distance marked, 4
// angle fixed, 8 angle marked, 16 vertical distance fixed, 32 vertical distance marked) decide: in a mode
// of the row the control shows enabled when the state meets the row's state mask, else the rule applies
// (0 shown disabled, 1 hidden, 2 shown enabled); in any other mode it is hidden and disabled.
struct TranslateVisibilityRow {
  int control;
  uint8_t modes;
  uint8_t states;
  uint8_t rule;
};

// The place the three dialogs remember on the screen while the program runs.
RememberedPlace& TransformDialogPlace();

// What the three dialogs share: the record, the command's change callback with its owner, the sketch whose
// record it is (current while the dialog works on it), the controls' texts, and the reload after a sketch
// click.
class CTransformDialog : public CVMRDialog {
 public:
  // Over the command's record: change is called with owner after each save; flag 1 lets clicks in the
  // sketch mark objects (semi-modal).
  CTransformDialog(int layoutId, TransformationParameters* record, void* owner, TransformChangeCallback change,
                   int flag, QWidget* parent);
  // Without data.
  CTransformDialog(int layoutId, QWidget* parent);

  TransformationParameters* record() const { return link_.record; }
  QWidget* Control(int id) const;

  // The command's pick already marked the object, chose the matching methods and rebuilt the preview: the
  // dialog only shows the record again (a save here would write the choices of before the click back).
  void DeliverSketchClick(DialogApplyCallback value) override;
  // After a save that failed a check the command still hears of it: its preview follows the cleared valid
  // flag.
  bool SaveAndApply(bool save) override;
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  bool UpdateData(bool save) override;
  // The radios: save and apply, then show the record again.
  void OnRadio();
  // Builders of the controls.
  QAbstractButton* AddRadio(int id);
  QLabel* AddLabel(int id);
  SmartEdit* AddNumberEdit(int id);
  CMfsButton* AddMarkedText(int id);
  // The button box with the layout's OK caption, Cancel and Help.
  QWidget* AddButtons();
  // The record's choices, and back.
  TransformRecordFields Fields() const;
  void SetFields(const TransformRecordFields& fields);
  // Shows a marked object's text in a control; whether there is one.
  bool ShowText(int id, MfsNode* text);
  // Reads an edit into a value; false (reported by the edit) when its text is no valid number.
  bool ReadEdit(int id, double* value);
  void WriteEdit(int id, double value);
  // Saves the controls into the record: false when a check failed.
  virtual bool Save() = 0;
  // Whether the page has a marked centre; when not, "You must mark a center before clicking OK." shows.
  bool CentreMarkedOrSay();
  Sketch* sketch() const { return link_.sketch; }

 private:
  struct Link {
    Sketch* sketch = nullptr;
    TransformationParameters* record = nullptr;
    void* owner = nullptr;
    TransformChangeCallback change = nullptr;
  };
  static int Apply(void* link);

  Link link_;
};

class CTranslateDlg : public CTransformDialog {
 public:
  explicit CTranslateDlg(QWidget* parent);
  CTranslateDlg(TransformationParameters* record, void* owner, TransformChangeCallback change, int flag,
                QWidget* parent = nullptr);
  void RefreshFromData() override;

 protected:
  bool Save() override;

 private:
  void Build();
};

class CRotateDlg : public CTransformDialog {
 public:
  explicit CRotateDlg(QWidget* parent);
  CRotateDlg(TransformationParameters* record, void* owner, TransformChangeCallback change, int flag,
             QWidget* parent = nullptr);
  void RefreshFromData() override;

 protected:
  bool Save() override;

 private:
  void Build();
};

class CDilateDlg : public CTransformDialog {
 public:
  explicit CDilateDlg(QWidget* parent);
  CDilateDlg(TransformationParameters* record, void* owner, TransformChangeCallback change, int flag,
             QWidget* parent = nullptr);
  void RefreshFromData() override;

 protected:
  bool Save() override;

 private:
  void Build();
};

// The makers of dialog kinds 0, 1 and 2: the record is the data, the callback a TransformChangeCallback
// called with owner, the value the help topic; true when the dialog ended with OK.
bool RunTranslateDialog(void* owner, void* callback, void* data, uint32_t value);
bool RunRotateDialog(void* owner, void* callback, void* data, uint32_t value);
bool RunDilateDialog(void* owner, void* callback, void* data, uint32_t value);
