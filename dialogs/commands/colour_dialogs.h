#pragma once
// The Parametric Color dialogs over the command's four-field record (the colour model, what happens outside
// the domain, the domain's start and end): CUniColorizeDlg colours by one value along the spectrum or a grey
// ramp and shows a preview bar for each way of repeating; CTriColorizeDlg colours by three values.
#include <QAbstractButton>
#include <QPoint>

#include <cstdint>

#include "dialogs/vmr_dialog.h"

class QLabel;
class QPainter;
class SmartEdit;
struct FieldDescriptor;
struct Sketch;

constexpr int kOneValueColourLayout = 199;
constexpr int kThreeValueColourLayout = 200;

namespace ColourControl {
enum : int {
  kFromEdit = 1154,
  kFirstModel = 1168,  // the model radios: colour or grey; red, green and blue or hue, saturation and value
  kSecondModel = 1169,
  kToEdit = 1170,
  kNoRepeat = 1171,  // the repetition radios
  kOneWay = 1172,
  kBidirectional = 1173,
  kBidirectionalPreview = 1216,
  kOneWayPreview = 1217,
  kNoRepeatPreview = 1218,
  kNoRepeatFrom = 1219,  // the range labels under the previews
  kNoRepeatTo = 1220,
  kOneWayFrom = 1221,
  kOneWayTo = 1222,
  kPluralLabel = 1223,
  kSingularLabel = 1224,
  kBidirectionalFrom = 1225,
  kBidirectionalTo = 1226,
  // Texts of the layouts that no code addresses.
  kDomainGroup = -1,
  kRangeGroup = -2,
  kFromLabel = -3,
  kToLabel = -4,
};
}  // namespace ColourControl

// Where a preview bar of the width draws: the step in value per pixel column across -0.9 to 1.9 and the
// columns of the values 0 and 1. A bar 2 pixels wide or less has no columns (only its frame).
struct PreviewBarLayout {
  bool columns = false;
  double step = 0;
  int zeroColumn = 0;
  int oneColumn = 0;
};
PreviewBarLayout LayOutPreviewBar(int width);
// Draws a preview bar of the size at the painter's origin: one column per value from -0.9 to 1.9 in the
// colour of the value over the domain 0..1 repeated by the mode (along the spectrum or grey), black columns
// at 0 and 1, a black frame.
void DrawColourPreview(QPainter* painter, const QSize& size, uint32_t mode, bool spectrum);

// A preview bar: a button drawn as the colours of its repetition mode.
class ColourPreviewBar : public QAbstractButton {
 public:
  ColourPreviewBar(uint32_t mode, QWidget* parent);
  void SetSpectrum(bool on);
  bool spectrum() const { return spectrum_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t mode_;
  bool spectrum_ = true;
};

// The places the two dialogs remember on the screen while the program runs.
RememberedPlace& OneValueColourPlace();
RememberedPlace& ThreeValueColourPlace();

// What the two share: the record, the radios, the number fields and the selection's count.
class CColorizeDialog : public CVMRDialog {
 public:
  void RefreshFromData() override;
  FieldDescriptor* record() const { return record_; }

 protected:
  CColorizeDialog(int layoutId, FieldDescriptor* record, QWidget* parent);
  bool UpdateData(bool save) override;
  // Saves the controls without a word about a number not yet finished.
  void SaveQuietly();
  // The objects of the selection that make one coloured object with its values.
  virtual int OneObjectCount() const = 0;
  // Called after a load and when the model radios change.
  virtual void Repaint() {}
  QAbstractButton* AddRadio(int id);
  SmartEdit* AddNumberEdit(int id);
  QLabel* AddLabel(int id);
  // Lays out the controls, with what the one-value dialog adds beside each repetition radio.
  void Build(bool previews);

 private:
  FieldDescriptor* record_;
  Sketch* sketch_;
};

class CUniColorizeDlg : public CColorizeDialog {
 public:
  explicit CUniColorizeDlg(FieldDescriptor* record, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  int OneObjectCount() const override { return 2; }
  void Repaint() override;

 private:
  void CopyText(int edit);
};

class CTriColorizeDlg : public CColorizeDialog {
 public:
  explicit CTriColorizeDlg(FieldDescriptor* record, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  int OneObjectCount() const override { return 4; }
};

// The makers of dialog kinds 12 and 13: the record is the data, the value the help topic; true when the
// dialog ended with OK.
bool RunOneValueColourDialog(void* owner, void* callback, void* data, uint32_t value);
bool RunThreeValueColourDialog(void* owner, void* callback, void* data, uint32_t value);
