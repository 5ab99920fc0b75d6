/*
 * Builds and runs the two dialogs that edit a four-field colour record: the model, the repetition,
 * and the start and end of the domain. A shared base lays out the controls, loads the record into
 * them and writes them back; the one-value dialog adds preview bars and range labels, and the
 * three-value one uses the base layout alone. The derived constructors call Build before they
 * load, since loading finds the controls by id. After that a click on a radio saves at once, with
 * the number fields kept quiet meanwhile.
 */
#include "dialogs/commands/colour_dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "calc/parametric_colour.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/dialog_makers.h"
#include "foundation/field_descriptor.h"
#include "foundation/host_services.h"
#include "model/gobj.h"
#include "model/sketch.h"

namespace {

namespace C = ColourControl;

// The values a preview bar spans, and how far a marker column may lie.
constexpr double kPreviewLow = -0.9;
// From -0.9 the bar runs to 1.9, so 0.9 of the repeated colours shows on each side of the domain
// 0..1.
constexpr double kPreviewSpan = 2.8;
constexpr int kMarkerLimit = 30000;
constexpr QSize kPreviewSize{140, 16};
// The range labels' face in the font table and their size.
constexpr int kRangeLabelFace = 1;
constexpr int kRangeLabelSize = 12;

// Each preview with its radio, its repetition mode and its range labels.
struct PreviewRow {
  int radio, preview;
  uint32_t mode;
  int from, to;
};
// The order here is the order of the rows in the dialog. The preview ids run against the radio ids
// (1218, 1217, 1216 for 1171, 1172, 1173), so each row names its controls instead of deriving them
// by an offset.
constexpr PreviewRow kPreviewRows[] = {
    {C::kNoRepeat, C::kNoRepeatPreview, kColourScaleClamp, C::kNoRepeatFrom, C::kNoRepeatTo},
    {C::kOneWay, C::kOneWayPreview, kColourScaleWrap, C::kOneWayFrom, C::kOneWayTo},
    {C::kBidirectional, C::kBidirectionalPreview, kColourScaleBounce, C::kBidirectionalFrom, C::kBidirectionalTo},
};

// Red is the lowest byte and blue the third: 0x0000FF gives pure red.
QColor FromRgb(uint32_t rgb) { return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)); }

// Column 0 is the frame, so offsets count from column 1. The clamp bounds the rounded value before
// it is narrowed to int.
int MarkerColumn(double value, double step) {
  return int(std::clamp(std::lround(value / step + 1), long(-kMarkerLimit), long(kMarkerLimit)));
}

// The radios' ids must be consecutive: repetition value 2 checks 1171 + 2. A value outside the
// range checks none of them.
void CheckRadio(const QWidget* dialog, int first, int count, int value) {
  for (int i = 0; i < count; ++i)
    if (auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, first + i))) button->setChecked(i == value);
}
// Gives the offset of the checked radio from the first id, the inverse of CheckRadio. With none
// checked it gives 0, so a save then records the first choice.
int CheckedRadio(const QWidget* dialog, int first, int count) {
  for (int i = 0; i < count; ++i) {
    const auto* button = qobject_cast<const QAbstractButton*>(FindControl(dialog, first + i));
    if (button && button->isChecked()) return i;
  }
  return 0;
}

}  // namespace

PreviewBarLayout LayOutPreviewBar(int width) {
  PreviewBarLayout layout;
  // The inner width: a bar of 2 pixels or less has none to divide the values over.
  if (width <= 2) return layout;
  layout.columns = true;
  // A width of 140 leaves 138 inner columns and a step of 2.8 / 138, about 0.0203. Zero then lies
  // at 0.9 / step + 1 = 45.36, column 45, and one at 1.9 / step + 1 = 94.64, column 95.
  layout.step = kPreviewSpan / (width - 2);
  layout.zeroColumn = MarkerColumn(-kPreviewLow, layout.step);
  layout.oneColumn = MarkerColumn(1 - kPreviewLow, layout.step);
  return layout;
}

void DrawColourPreview(QPainter* painter, const QSize& size, uint32_t mode, bool spectrum) {
  const int w = size.width(), h = size.height();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  const PreviewBarLayout layout = LayOutPreviewBar(w);
  if (layout.columns) {
    // The first inner column shows -0.9 and each next one lies a step further. The marker columns
    // skip the colour lookup and stay black.
    for (int x = 1; x <= w - 2; ++x) {
      QColor colour(Qt::black);
      if (x != layout.zeroColumn && x != layout.oneColumn) {
        uint32_t rgb = 0;
        SpectrumColorForValue(0, 1, kPreviewLow + (x - 1) * layout.step, mode, spectrum ? 1 : 0, &rgb);
        colour = FromRgb(rgb);
      }
      painter->setPen(colour);
      painter->drawLine(x, 1, x, h - 1);
    }
  }
  // The frame is drawn last because the columns reach down to row h - 1, which belongs to it. The
  // size less one is passed because a one-pixel outline covers one pixel more than the rectangle's
  // width and height.
  painter->setPen(Qt::black);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(0, 0, w - 1, h - 1);
  painter->restore();
}

// The bar takes no keyboard focus, so the focus moves among the radios and not their pictures. It
// stretches in width only, and paintEvent works out the columns again for each new width.
ColourPreviewBar::ColourPreviewBar(uint32_t mode, QWidget* parent) : QAbstractButton(parent), mode_(mode) {
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ColourPreviewBar::SetSpectrum(bool on) {
  if (spectrum_ == on) return;
  spectrum_ = on;
  update();
}

QSize ColourPreviewBar::sizeHint() const { return kPreviewSize; }

void ColourPreviewBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawColourPreview(&painter, size(), mode_, spectrum_);
}

RememberedPlace& OneValueColourPlace() {
  static RememberedPlace place;
  return place;
}
RememberedPlace& ThreeValueColourPlace() {
  static RememberedPlace place;
  return place;
}

// --- what the two share ---

CColorizeDialog::CColorizeDialog(int layoutId, FieldDescriptor* record, QWidget* parent)
    : CVMRDialog(nullptr, layoutId, record, false, parent), record_(record), sketch_(CurrentSketch()) {
  SetCaption(DialogText(layoutId, 0));
  setWindowTitle(DialogText(layoutId, 0));
}

QAbstractButton* CColorizeDialog::AddRadio(int id) {
  auto* radio = new QRadioButton(DialogText(layoutId(), id), this);
  SetControlId(radio, id);
  return radio;
}

SmartEdit* CColorizeDialog::AddNumberEdit(int id) {
  auto* edit = new QLineEdit(this);
  // The id must be set before AttachSmartEdit, which is given only the dialog and the id to find
  // the line edit by. The field it returns is the one to put in the layout.
  SetControlId(edit, id);
  SmartEdit* field = AttachSmartEdit(this, id);
  field->setHidden(false);
  return field;
}

QLabel* CColorizeDialog::AddLabel(int id) {
  auto* label = new QLabel(DialogText(layoutId(), id), this);
  SetControlId(label, id);
  return label;
}

void CColorizeDialog::Build(bool previews) {
  auto* layout = new QVBoxLayout(this);
  auto* domain = new QGroupBox(DialogText(layoutId(), C::kDomainGroup), this);
  auto* domainRow = new QHBoxLayout(domain);
  for (auto [label, edit] : {std::pair{C::kFromLabel, C::kFromEdit}, std::pair{C::kToLabel, C::kToEdit}}) {
    QLabel* caption = AddLabel(label);
    SmartEdit* field = AddNumberEdit(edit);
    caption->setBuddy(field);
    domainRow->addWidget(caption);
    domainRow->addWidget(field, 1);
  }
  layout->addWidget(domain);

  auto* models = new QHBoxLayout;
  models->addWidget(AddLabel(C::kSingularLabel));
  models->addWidget(AddLabel(C::kPluralLabel));
  for (int id : {C::kFirstModel, C::kSecondModel}) {
    QAbstractButton* radio = AddRadio(id);
    // The signal is clicked and not toggled: setChecked does not emit it, so loading the record
    // into the radios cannot start a save while the number fields still hold old text.
    connect(radio, &QAbstractButton::clicked, this, [this] {
      Repaint();
      SaveQuietly();
    });
    models->addWidget(radio);
  }
  models->addStretch(1);
  layout->addLayout(models);

  auto* range = new QGroupBox(DialogText(layoutId(), C::kRangeGroup), this);
  auto* grid = new QGridLayout(range);
  int row = 0;
  for (const PreviewRow& p : kPreviewRows) {
    QAbstractButton* radio = AddRadio(p.radio);
    connect(radio, &QAbstractButton::clicked, this, [this] { SaveQuietly(); });
    grid->addWidget(radio, row, 0);
    if (previews) {
      auto* bar = new ColourPreviewBar(p.mode, this);
      SetControlId(bar, p.preview);
      bar->setAccessibleName(DialogText(layoutId(), p.preview));
      // A click on a preview is a click on its radio.
      connect(bar, &QAbstractButton::clicked, radio, &QAbstractButton::click);
      grid->addWidget(bar, row, 1);
      auto* labels = new QHBoxLayout;
      QFont font(QString::fromStdU16String(Host().FontTableFace(kRangeLabelFace)));
      font.setPixelSize(kRangeLabelSize);
      for (int id : {p.from, p.to}) {
        QLabel* label = AddLabel(id);
        label->setFont(font);
        labels->addWidget(label);
        // The stretch between the two labels pushes them to the ends of the bar above.
        if (id == p.from) labels->addStretch(1);
      }
      grid->addLayout(labels, row + 1, 1);
      // A mode with a preview takes two grid rows, the bar and its labels; without one it takes a
      // single row.
      row += 2;
    } else {
      ++row;
    }
  }
  grid->setColumnStretch(1, 1);
  layout->addWidget(range);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = AddDialogButton(buttons, kIdOk, DialogText(layoutId(), kIdOk), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* cancel =
      AddDialogButton(buttons, kIdCancel, DialogText(layoutId(), kIdCancel), QDialogButtonBox::RejectRole);
  QPushButton* help = AddDialogButton(buttons, kIdHelp, DialogText(layoutId(), kIdHelp), QDialogButtonBox::HelpRole);
  help->setEnabled(HelpTopicsAvailable());
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  layout->addWidget(buttons);

  for (auto ids : {std::initializer_list<int>{C::kFirstModel, C::kSecondModel},
                   std::initializer_list<int>{C::kNoRepeat, C::kOneWay, C::kBidirectional}}) {
    // Each set of radios gets a group of its own, so choosing a model never clears the repetition,
    // whichever parent the layouts give the buttons.
    auto* group = new QButtonGroup(this);
    for (int id : ids) group->addButton(qobject_cast<QAbstractButton*>(FindControl(this, id)));
  }
}

void CColorizeDialog::RefreshFromData() {
  if (!record_) return;
  // Without a sketch the count stays 0, which reads in the plural.
  int selected = 0;
  if (sketch_)
    for (const GObj* o = sketch_->selectionHead; o; o = o->nextSelected) ++selected;
  // One coloured object with its values reads in the singular.
  const bool single = selected == OneObjectCount();
  if (QWidget* label = FindControl(this, C::kSingularLabel)) label->setVisible(single);
  if (QWidget* label = FindControl(this, C::kPluralLabel)) label->setVisible(!single);
  // The record's order is fixed: 0 the model, 1 the repetition, 2 and 3 the domain's start and
  // end. Repaint comes last because an override may read the model radio set here.
  CheckRadio(this, C::kFirstModel, 2, record_[0].value.integer);
  CheckRadio(this, C::kNoRepeat, 3, record_[1].value.integer);
  for (int i = 0; i < 2; ++i)
    if (auto* edit = dynamic_cast<SmartEdit*>(FindControl(this, i == 0 ? C::kFromEdit : C::kToEdit)))
      edit->SetValue(record_[2 + i].value.real);
  Repaint();
}

bool CColorizeDialog::UpdateData(bool save) {
  if (!record_) return true;
  if (!save) {
    RefreshFromData();
    return true;
  }
  // The radios are stored before the numbers are read. When a number is refused the result is
  // false, and the fields already stored keep their new values.
  record_[0].value.integer = CheckedRadio(this, C::kFirstModel, 2);
  record_[1].value.integer = CheckedRadio(this, C::kNoRepeat, 3);
  for (int i = 0; i < 2; ++i) {
    auto* edit = dynamic_cast<SmartEdit*>(FindControl(this, i == 0 ? C::kFromEdit : C::kToEdit));
    double value = 0;
    if (!edit || !edit->GetValue(&value, true)) return false;
    record_[2 + i].value.real = value;
  }
  return true;
}

void CColorizeDialog::SaveQuietly() {
  std::vector<SmartEdit*> edits;
  for (int id : {C::kFromEdit, C::kToEdit})
    if (auto* edit = dynamic_cast<SmartEdit*>(FindControl(this, id))) edits.push_back(edit);
  // Each field's former setting is kept at the same index as the field, so that one already quiet
  // stays quiet afterwards.
  std::vector<bool> quiet;
  for (SmartEdit* edit : edits) {
    quiet.push_back(edit->quiet());
    edit->SetQuiet(true);
  }
  SaveAndApply(true);
  for (size_t i = 0; i < edits.size(); ++i) edits[i]->SetQuiet(quiet[i]);
}

// --- one value ---

CUniColorizeDlg::CUniColorizeDlg(FieldDescriptor* record, QWidget* parent)
    : CColorizeDialog(kOneValueColourLayout, record, parent) {
  // Building and loading happen here and not in the base constructor, because loading calls
  // OneObjectCount, which is pure virtual there, and Repaint, whose override would not yet be
  // reached.
  Build(true);
  UpdateData(false);
  // The range labels copy the domain's ends as they are typed.
  for (int id : {C::kFromEdit, C::kToEdit}) {
    // The load above set the text before the connection below existed, so the labels are filled
    // once directly.
    CopyText(id);
    if (auto* edit = qobject_cast<QLineEdit*>(FindControl(this, id)))
      connect(edit, &QLineEdit::textChanged, this, [this, id] { CopyText(id); });
  }
}

// One field feeds three labels, one under each preview: the start goes to the left ones, the end
// to the right ones.
void CUniColorizeDlg::CopyText(int edit) {
  const auto* field = qobject_cast<const QLineEdit*>(FindControl(this, edit));
  if (!field) return;
  for (const PreviewRow& p : kPreviewRows)
    if (auto* label = qobject_cast<QLabel*>(FindControl(this, edit == C::kFromEdit ? p.from : p.to)))
      label->setText(field->text());
}

// The first model means the spectrum and the second grey. All three bars change together; each
// keeps its own repetition mode.
void CUniColorizeDlg::Repaint() {
  const bool spectrum = qobject_cast<QAbstractButton*>(FindControl(this, C::kFirstModel))->isChecked();
  for (const PreviewRow& p : kPreviewRows)
    if (auto* bar = dynamic_cast<ColourPreviewBar*>(FindControl(this, p.preview))) bar->SetSpectrum(spectrum);
}

bool CUniColorizeDlg::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(OneValueColourPlace(), store, point);
}

// --- three values ---

CTriColorizeDlg::CTriColorizeDlg(FieldDescriptor* record, QWidget* parent)
    : CColorizeDialog(kThreeValueColourLayout, record, parent) {
  // No previews are built, so the base's empty Repaint is enough here.
  Build(false);
  UpdateData(false);
}

bool CTriColorizeDlg::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(ThreeValueColourPlace(), store, point);
}

// --- the makers ---

bool RunOneValueColourDialog(void*, void*, void* data, uint32_t value) {
  if (!data) return false;
  // The command goes on in the sketch it asked from, whichever the dialog's loop made current.
  CurrentSketchScope keep(CurrentSketch());
  CUniColorizeDlg dialog(static_cast<FieldDescriptor*>(data));
  return RunMadeDialog(&dialog, value);
}

bool RunThreeValueColourDialog(void*, void*, void* data, uint32_t value) {
  if (!data) return false;
  // Declared before the dialog, the scope outlives it, so the dialog is also destroyed inside it.
  CurrentSketchScope keep(CurrentSketch());
  CTriColorizeDlg dialog(static_cast<FieldDescriptor*>(data));
  return RunMadeDialog(&dialog, value);
}
