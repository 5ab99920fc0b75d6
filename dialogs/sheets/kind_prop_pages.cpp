// The pages of the object Properties sheet for plots, markers, iterations, tables, axes and functions.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <string>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/sheets/page_field_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "foundation/string_groups.h"
#include "kinds/graphs/plot_property_page.h"
#include "kinds/kind_support.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "text/mfs/mfs_markup.h"

namespace {

constexpr int kPropertyGroup = 17;
constexpr int kUnitGroup = 7;
constexpr int kPlainBoundsItem = 34;
constexpr int kAngleBoundsItem = 35;
constexpr int kDomainItem = 36;
constexpr int kDomainInItem = 37;
constexpr int kFirstDistortionItem = 103;
constexpr int kDistortionItems = 4;
// Unit names of string group 7: distances from 4 (pixels, cm, inches), angles from 7.
constexpr int kFirstDistanceName = 4;
constexpr int kFirstAngleName = 7;
// Help topics (string group 21).
constexpr uint32_t kPlotHelp = 9;
constexpr uint32_t kIterationHelp = 17;
constexpr uint32_t kTableHelp = 19;
constexpr uint32_t kAxisHelp = 21;
constexpr uint32_t kMarkerHelp = 22;
constexpr uint32_t kFunctionHelp = 23;
// Controls of the pages' layouts that no field names.
constexpr int kPlotDomainGroup = 1284;
constexpr int kPlotBoundLine = 1285;
constexpr int kPlotDisplayGroup = 1072;
constexpr int kDistortionGroup = 1436;
constexpr int kDistortionLabel = 1438;
constexpr int kStrokesLabel = 1390;
constexpr int kIterationsLabel = 1280;
constexpr int kDisplayGroup = 1265;
constexpr int kPlacementGroup = 1296;
constexpr int kRandomizeButton = 1297;
constexpr int kSmoothingLabel = 1560;
constexpr char16_t kNotApplicable[] = u"n/a";
// The characters the sample count takes.
constexpr char kSampleChars[] = "01234567890+-*";

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }

QCheckBox* CheckBox(QWidget* page, int layout, int id) {
  auto* box = new QCheckBox(DialogText(layout, id), page);
  SetControlId(box, id);
  return box;
}

// Radio buttons with the ids first.. first + count - 1 in a new group; the buttons' group is answered.
QButtonGroup* Radios(QWidget* page, QLayout* into, int layout, int first, int count) {
  auto* group = new QButtonGroup(page);
  for (int i = 0; i < count; ++i) {
    auto* button = new QRadioButton(DialogText(layout, first + i), page);
    SetControlId(button, first + i);
    group->addButton(button, first + i);
    into->addWidget(button);
  }
  return group;
}

QGroupBox* Group(QWidget* page, int layout, int id) {
  auto* box = new QGroupBox(DialogText(layout, id), page);
  SetControlId(box, id);
  return box;
}

GObj* ObjectOf(const PropertyPageRecords* records) { return PropertyPageObject(records); }

// The bound line of a domain: the template of a plain or an angle variable, parsed.
MfsNode* BoundLine(bool angle) {
  const std::u16string markup = GroupString(kPropertyGroup, angle ? kAngleBoundsItem : kPlainBoundsItem);
  MfsParseOptions options = kMfsParseWide;
  MfsNode* tree = nullptr;
  if (ParseMfs(&options, &tree, markup.data(), int32_t(markup.size())) >= kMfsParseNoMemory) return nullptr;
  return tree;
}

}  // namespace

// --- Plot ---

int PropLocusPage::LayoutFor(const FieldDescriptor* fields) {
  if (!fields || !(fields[PlotPageField::kDomainLow].flags & kFieldEnabled)) return kPlotSamplesLayout;
  return (fields[PlotPageField::kSecondParent].flags & kFieldEnabled) ? kPlotDomainLayout : kPlotDisplayLayout;
}

PropLocusPage::PropLocusPage(CPropDlg* sheet, PropertyPageRecords* records)
    : VMRPropPage(LayoutFor(records->pages[PropertyPage::kPlot]),
                  LayoutFor(records->pages[PropertyPage::kPlot]) == kPlotSamplesLayout ? 1144 : 1284,
                  records->pages[PropertyPage::kPlot], ObjectOf(records), PageFieldControlId, PropertyPage::kPlot,
                  PlotPageField::kCount),
      sheet_(sheet),
      records_(records),
      samples_(new SmartEdit(QString::fromLatin1(kSampleChars), false, this)),
      domain_{new SmartEdit(QString(), false, this), new SmartEdit(QString(), false, this)},
      bounds_(new CMfsButton(0, this)),
      domainGroup_(Group(this, kPlotDisplayLayout, kPlotDomainGroup)),
      displayGroup_(Group(this, kPlotDisplayLayout, kPlotDisplayGroup)),
      distortionGroup_(Group(this, kPlotDisplayLayout, kDistortionGroup)),
      distortion_(new QComboBox(this)),
      arrowheads_(CheckBox(this, kPlotDisplayLayout, 1159)) {
  SetHelpTopicIndex(kPlotHelp);
  const int layout = kPlotDisplayLayout;
  SetControlId(samples_, 1075);
  SetControlId(domain_[0], 1126);
  SetControlId(domain_[1], 1127);
  SetControlId(bounds_, kPlotBoundLine);
  SetControlId(distortion_, 1437);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(DialogText(layout, 1075), this), 0, 0);
  grid->addWidget(samples_, 0, 1);
  auto* domainRow = new QHBoxLayout(domainGroup_);
  domainRow->addWidget(domain_[0]);
  domainRow->addWidget(bounds_);
  domainRow->addWidget(domain_[1]);
  bounds_->setMinimumSize(60, 24);
  grid->addWidget(domainGroup_, 1, 0, 1, 2);
  auto* displayColumn = new QVBoxLayout(displayGroup_);
  QButtonGroup* display = Radios(displayGroup_, displayColumn, layout, 1073, 2);
  grid->addWidget(displayGroup_, 2, 0, 1, 2);
  grid->addWidget(arrowheads_, 3, 0, 1, 2);
  auto* distortionRow = new QHBoxLayout(distortionGroup_);
  auto* distortionLabel = new QLabel(DialogText(layout, kDistortionLabel), distortionGroup_);
  SetControlId(distortionLabel, kDistortionLabel);
  distortionRow->addWidget(distortionLabel);
  distortionRow->addWidget(distortion_);
  grid->addWidget(distortionGroup_, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  for (int i = 0; i < kDistortionItems; ++i)
    distortion_->addItem(Text(GroupString(kPropertyGroup, kFirstDistortionItem + i)));
  connect(display, &QButtonGroup::idClicked, this, [this](int) { UpdateArrowheads(); });
}

void PropLocusPage::UpdateArrowheads() {
  const FieldDescriptor* fields = records_->pages[PropertyPage::kPlot];
  auto* continuous = qobject_cast<QRadioButton*>(FindControl(this, 1073));
  const bool offered = fields && (fields[PlotPageField::kArrowheads].flags & kFieldEnabled);
  arrowheads_->setEnabled(offered && continuous && continuous->isChecked());
}

bool PropLocusPage::ExchangePageFields(bool save) {
  // A count typed as a sum or a product goes in as the whole number it makes.
  double typed = 0;
  if (save && samples_->isEnabled() && samples_->text().contains(QRegularExpression(QStringLiteral("[+*-]"))) &&
      samples_->IsExpressionValid() && samples_->GetValue(&typed, false) && typed >= 0 && typed < 1e9)
    samples_->setText(QString::number(std::llround(typed)));
  const bool result = VMRPropPage::ExchangePageFields(save);
  const FieldDescriptor* fields = records_->pages[PropertyPage::kPlot];
  if (save || !fields) return result;
  GObj* object = ObjectOf(records_);
  const bool domain = fields[PlotPageField::kDomainLow].flags & kFieldVisible;
  domainGroup_->setVisible(domain);
  displayGroup_->setVisible(fields[PlotPageField::kDiscrete].flags & kFieldVisible);
  displayGroup_->setEnabled(fields[PlotPageField::kDiscrete].flags & kFieldEnabled);
  distortionGroup_->setVisible(fields[PlotPageField::kDistortion].flags & kFieldVisible);
  UpdateArrowheads();
  if (domain && object) {
    CurrentSketchScope scope(ActiveSketch());
    const int32_t kind = PlotDomainKindOf(object);
    bounds_->SetMfsText(BoundLine(kind == PlotDomainKind::kAngle));
    QString caption = Text(GroupString(kPropertyGroup, kDomainItem));
    if (kind != PlotDomainKind::kPlain) {
      const int unit = kind == PlotDomainKind::kAngle ? kFirstAngleName + AngleUnitInForce()
                                                      : kFirstDistanceName + DistanceUnitInForce();
      caption = Text(GroupString(kPropertyGroup, kDomainInItem));
      caption.replace(QLatin1String("^A"), Text(GroupString(kUnitGroup, unit)));
    }
    domainGroup_->setTitle(caption);
  }
  if (InToolDefinition()) {
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(samples_), static_cast<QLineEdit*>(domain_[0]), static_cast<QLineEdit*>(domain_[1])})
      if (!edit->isEnabled()) edit->setText(QString::fromUtf16(kNotApplicable));
  }
  return result;
}

// --- Marker ---

CPropMarkerPage::CPropMarkerPage(CPropDlg* sheet, PropertyPageRecords* records)
    : VMRPropPage(records->pages[PropertyPage::kMarker] &&
                          (records->pages[PropertyPage::kMarker][MarkerPageField::kAngleKind].flags & kFieldVisible)
                      ? kAngleMarkerPageLayout
                      : kTickMarkPageLayout,
                  1384, records->pages[PropertyPage::kMarker], ObjectOf(records), PageFieldControlId,
                  PropertyPage::kMarker, MarkerPageField::kCount),
      sheet_(sheet),
      records_(records),
      strokes_(new QComboBox(this)) {
  SetHelpTopicIndex(kMarkerHelp);
  const int layout = layoutId();
  SetControlId(strokes_, 1384);
  auto* column = new QVBoxLayout(this);
  if (layout == kAngleMarkerPageLayout) {
    QButtonGroup* angles = Radios(this, column, layout, 1380, 4);
    connect(angles, &QButtonGroup::idClicked, this, [this](int) { sheet_->SaveAndApply(true); });
  }
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(DialogText(layout, kStrokesLabel), this);
  SetControlId(label, kStrokesLabel);
  row->addWidget(label);
  row->addWidget(strokes_);
  row->addStretch(1);
  column->addLayout(row);
  if (layout == kAngleMarkerPageLayout) {
    column->addWidget(CheckBox(this, layout, 1385));
  } else {
    QButtonGroup* styles = Radios(this, column, layout, 1386, 4);
    Radios(this, column, layout, 1340, 2);
    // Choosing a style saves the page: the live apply then offers the direction for arrows only.
    connect(styles, &QButtonGroup::idClicked, this, [this](int) { sheet_->SaveAndApply(true); });
  }
  column->addStretch(1);
}

bool CPropMarkerPage::ExchangePageFields(bool save) {
  const FieldDescriptor* fields = records_->pages[PropertyPage::kMarker];
  if (!save && fields && strokes_->count() == 0) {
    const FieldDescriptor& field = fields[MarkerPageField::kStrokes];
    for (int n = field.minimum; n <= field.maximum; ++n) strokes_->addItem(QString::asprintf("%d", n + 1));
  }
  return VMRPropPage::ExchangePageFields(save);
}

// --- Iteration ---

PropIterationPage::PropIterationPage(CPropDlg* sheet, PropertyPageRecords* records)
    : VMRPropPage(kIterationPageLayout, kPlacementGroup, records->pages[PropertyPage::kIteration], ObjectOf(records),
                  PageFieldControlId, PropertyPage::kIteration, IterationPageField::kCount),
      sheet_(sheet),
      records_(records),
      depth_(new QLineEdit(this)),
      placement_(Group(this, kIterationPageLayout, kPlacementGroup)),
      randomize_(new QPushButton(DialogText(kIterationPageLayout, kRandomizeButton), this)) {
  SetHelpTopicIndex(kIterationHelp);
  const int layout = kIterationPageLayout;
  SetControlId(depth_, 1281);
  SetControlId(randomize_, kRandomizeButton);
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(DialogText(layout, kIterationsLabel), this);
  SetControlId(label, kIterationsLabel);
  row->addWidget(label);
  row->addWidget(depth_);
  column->addLayout(row);
  QGroupBox* display = Group(this, layout, kDisplayGroup);
  auto* displayColumn = new QVBoxLayout(display);
  QButtonGroup* displays = Radios(display, displayColumn, layout, 1266, 2);
  column->addWidget(display);
  auto* placementColumn = new QVBoxLayout(placement_);
  QButtonGroup* places = Radios(placement_, placementColumn, layout, 1294, 2);
  placementColumn->addWidget(randomize_);
  column->addWidget(placement_);
  column->addStretch(1);
  connect(depth_, &QLineEdit::textEdited, this, [this] { sheet_->SaveAndApply(true); });
  connect(displays, &QButtonGroup::idClicked, this, [this](int) { sheet_->SaveAndApply(true); });
  connect(places, &QButtonGroup::idClicked, this, [this](int id) {
    randomize_->setEnabled(id == 1295);
    sheet_->SaveAndApply(true);
  });
  connect(randomize_, &QPushButton::clicked, this, [this] { Randomize(); });
}

void PropIterationPage::Randomize() {
  FieldDescriptor* fields = records_->pages[PropertyPage::kIteration];
  if (!fields) return;
  fields[IterationPageField::kRandomize].value.integer = 1;
  sheet_->SaveAndApply(true);
}

bool PropIterationPage::ExchangePageFields(bool save) {
  const bool result = VMRPropPage::ExchangePageFields(save);
  const FieldDescriptor* fields = records_->pages[PropertyPage::kIteration];
  if (save || !fields) return result;
  depth_->setEnabled(fields[IterationPageField::kDepth].flags & kFieldEnabled);
  const bool placement = (fields[IterationPageField::kRandom].flags & kFieldVisible) &&
                         (fields[IterationPageField::kRandomize].flags & kFieldVisible);
  placement_->setVisible(placement);
  for (int id = 1294; id <= kRandomizeButton; ++id)
    if (QWidget* control = FindControl(this, id)) control->setVisible(placement);
  randomize_->setEnabled(placement && fields[IterationPageField::kRandom].value.integer != 0);
  return result;
}

// --- Table, Axis, Function ---

PropTablePage::PropTablePage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kTablePageLayout, 1159, records->pages[PropertyPage::kTable], ObjectOf(records), PageFieldControlId,
                  PropertyPage::kTable, TablePageField::kCount) {
  SetHelpTopicIndex(kTableHelp);
  auto* column = new QVBoxLayout(this);
  column->addWidget(CheckBox(this, kTablePageLayout, 1159));
  column->addStretch(1);
}

CPropAxisPage::CPropAxisPage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kAxisPageLayout, 1380, records->pages[PropertyPage::kAxis], ObjectOf(records), PageFieldControlId,
                  PropertyPage::kAxis, AxisPageField::kCount) {
  SetHelpTopicIndex(kAxisHelp);
  auto* column = new QVBoxLayout(this);
  Radios(this, column, kAxisPageLayout, 1380, 2);
  column->addStretch(1);
}

PropFunctionPage::PropFunctionPage(CPropDlg* sheet, PropertyPageRecords* records)
    : VMRPropPage(kFunctionPageLayout, 1719, records->pages[PropertyPage::kFunction], ObjectOf(records),
                  PageFieldControlId, PropertyPage::kFunction, FunctionPageField::kCount),
      sheet_(sheet),
      slider_(new QSlider(Qt::Horizontal, this)) {
  SetHelpTopicIndex(kFunctionHelp);
  SetControlId(slider_, 1561);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setTickInterval(1);
  slider_->setPageStep(1);
  auto* column = new QVBoxLayout(this);
  auto* label = new QLabel(DialogText(kFunctionPageLayout, kSmoothingLabel), this);
  SetControlId(label, kSmoothingLabel);
  column->addWidget(label);
  column->addWidget(slider_);
  column->addWidget(CheckBox(this, kFunctionPageLayout, 1261));
  column->addStretch(1);
  // Moving the slider saves the page: the live apply smooths the function at once.
  connect(slider_, &QSlider::valueChanged, this, [this](int) { sheet_->SaveAndApply(true); });
}

bool PropFunctionPage::ExchangePageFields(bool save) {
  // Loading moves the slider without saving.
  const QSignalBlocker quiet(slider_);
  return VMRPropPage::ExchangePageFields(save);
}
