/*
 * Runs a tabbed properties sheet for one object and can move the open sheet on to a related
 * object. The sheet and its pages share a PropertyPageRecords block: a non-null record gives the
 * object a page of that kind, and the pages load from and save to it. A switch has a fixed order:
 * the active page is saved and the tabs after the Object page are removed, the records are filled
 * for the new object, and then the pages are built again. Pages hold a pointer to the sheet to ask
 * for such a switch or for a save with live apply. RunPropertiesSheet is the entry point and
 * leaves the kind last shown in the records.
 */
#include "dialogs/sheets/prop_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/value_property_page.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/sheets/button_prop_pages.h"
#include "dialogs/sheets/page_field_controls.h"
#include "dialogs/sheets/slider_edit.h"
#include "dialogs/windows/dialog_holds.h"
#include "foundation/string_groups.h"
#include "interact/commands/properties_command.h"
#include "interact/tools/drop_targets.h"
#include "kinds/kind_support.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "resources/string_table.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_node.h"
#include "text/objects/object_property_pages.h"
#include "text/sentences/information_sentences.h"
#include "text/sentences/text_templates.h"

namespace {

constexpr int kMiscGroup = 3;
constexpr int kCaptionItem = 19;
constexpr int kPropertyGroup = 17;
constexpr int kOriginalNameItem = 38;
constexpr int kOriginalCalculationItem = 39;
constexpr uint32_t kNoParents = 1392;
constexpr uint32_t kParentsText = 1393;
constexpr uint32_t kNoChildren = 1394;
constexpr uint32_t kChildrenText = 1395;
// Six consecutive string ids, 1398 to 1403, fill the precision list.
constexpr uint32_t kFirstPrecisionText = 1398;
constexpr int kPrecisionTexts = 6;
constexpr int kOpacitySlider = 1286;
constexpr int kValueGroupBox = 1290;
constexpr int kValueCaption = 1291;
constexpr int kValueEdit = 1252;
constexpr int kValueUnit = 1289;
constexpr int kEditBoxCheck = 1715;
// Unit names (string group 7): the distance units from 4, the angle units from 7.
constexpr int kUnitGroup = 7;
constexpr int kFirstDistanceName = 4;
constexpr int kFirstAngleName = 7;
// Help topics (string group 21) of the pages.
constexpr uint32_t kObjectHelp = 7;
constexpr uint32_t kLabelHelp = 8;
constexpr uint32_t kValueHelp = 10;
constexpr uint32_t kOpacityHelp = 20;

// The kinds this sheet has pages for, in the order of its tabs.
constexpr int32_t kPageOrder[] = {PropertyPage::kObject,       PropertyPage::kLabel,     PropertyPage::kMarker,
                                  PropertyPage::kOpacity,      PropertyPage::kPlot,      PropertyPage::kValue,
                                  PropertyPage::kAnimate,      PropertyPage::kHideShow,  PropertyPage::kMove,
                                  PropertyPage::kPresentation, PropertyPage::kScroll,    PropertyPage::kLink,
                                  PropertyPage::kIteration,    PropertyPage::kParameter, PropertyPage::kTable,
                                  PropertyPage::kAxis,         PropertyPage::kFunction};

QString Text(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
QString Resource(uint32_t id) { return Text(FindResourceString(id)); }

// Counts the recorded kinds ahead of the start kind in tab order, which is not numeric order, as
// Presentation comes before Scroll. With Object, Label and Value recorded and Value as start the
// index is 2. A start kind without a record gives 0, the Object page.
int StartIndex(const PropertyPageRecords* records) {
  int index = 0;
  for (const int32_t kind : kPageOrder) {
    if (!records->pages[kind]) continue;
    if (kind == records->startKind) return index;
    ++index;
  }
  return 0;
}

GObj* ObjectOf(const PropertyPageRecords* records) { return PropertyPageObject(records); }

QCheckBox* CheckBox(QWidget* page, int layout, int id) {
  auto* box = new QCheckBox(DialogText(layout, id), page);
  SetControlId(box, id);
  return box;
}

// The Value page exchanges its display-form buttons itself.
uint32_t ValuePageControlId(int32_t kind, int32_t field) {
  return field == ValuePageField::kDisplayForm ? 0 : PageFieldControlId(kind, field);
}

}  // namespace

// --- the sheet ---

CPropDlg::CPropDlg(bool semiModal, PropertyPageRecords* records, DialogApplyCallback apply)
    : CVMRPropSheet(QString(), nullptr, StartIndex(records), semiModal, records, apply), records_(records) {
  setObjectName(QStringLiteral("propertiesSheet"));
  BuildPages();
}

// Falls back to the Object kind when no page is active, so a caller can store the answer without a
// test.
int32_t CPropDlg::currentKind() const {
  VMRPropPage* page = activePage();
  return page ? page->pageKind() : PropertyPage::kObject;
}

// Runs once from the constructor, with no tabs, and again after a change of object, when the
// Object tab is still there. That tab is then reloaded instead of created, and the others are made
// new.
void CPropDlg::BuildPages() {
  // Every object the sheet shows is one its run changes: the sheet ends as Cancel when one leaves the page.
  HoldObjectInDialog(this, ObjectOf(records_));
  if (tabs()->count() == 0) {
    auto* page = new PropObjectPage(this, records_);
    AddPage(page, DialogText(kObjectPageLayout, 0));
  } else if (auto* first = dynamic_cast<VMRPropPage*>(tabs()->widget(0))) {
    first->ExchangePageFields(false);
  }
  int start = 0;
  for (const int32_t kind : kPageOrder) {
    // The Object page was dealt with above; a kind without a record gets no tab.
    if (kind == PropertyPage::kObject || !records_->pages[kind]) continue;
    VMRPropPage* page = nullptr;
    QString title;
    switch (kind) {
      case PropertyPage::kLabel:
        page = new PropLabelPage(this, records_);
        break;
      case PropertyPage::kMarker:
        page = new CPropMarkerPage(this, records_);
        break;
      case PropertyPage::kOpacity:
        page = new PropLayerPage(this, records_);
        break;
      case PropertyPage::kPlot:
        page = new PropLocusPage(this, records_);
        break;
      case PropertyPage::kValue:
        page = new PropMeasurePage(this, records_);
        break;
      case PropertyPage::kAnimate:
        page = new PropAnimationPage(this, records_);
        break;
      case PropertyPage::kHideShow:
        page = new PropHideShowButtonPage(this, records_);
        break;
      case PropertyPage::kMove:
        page = new PropMoveButtonPage(this, records_);
        break;
      case PropertyPage::kPresentation:
        page = new PropPresentButtonPage(this, records_);
        break;
      case PropertyPage::kScroll:
        page = new PropButtonPage(this, records_);
        break;
      case PropertyPage::kLink:
        page = new PropLinkButtonPage(this, records_);
        break;
      case PropertyPage::kParameter:
        page = new PropParameterPage(this, records_);
        break;
      case PropertyPage::kIteration:
        page = new PropIterationPage(this, records_);
        break;
      case PropertyPage::kTable:
        page = new PropTablePage(this, records_);
        break;
      case PropertyPage::kAxis:
        page = new CPropAxisPage(this, records_);
        break;
      default:
        // Function is the one kind in kPageOrder without a case of its own. A kind added to that
        // array without a case would silently get this page.
        page = new PropFunctionPage(this, records_);
        break;
    }
    title = DialogText(page->layoutId(), 0);
    AddPage(page, title);
    // Pages added while the sheet is already running are loaded here, since they were not there
    // when the sheet started.
    if (initialised()) page->ExchangePageFields(false);
    // The page was just appended, so its index is the last one. If no page matches the start kind,
    // start stays 0, the Object page.
    if (kind == records_->startKind) start = tabs()->count() - 1;
  }
  if (initialised()) ShowPageQuietly(start);
  SetCaption();
}

void CPropDlg::SetCaption() {
  GObj* object = ObjectOf(records_);
  // Without an object the window keeps the title it has.
  if (!object) return;
  const QString pattern = Text(GroupString(kMiscGroup, kCaptionItem));
  // The genus and the label asked for as a reference asks for it (a plot takes the label made from its
  // function, a measurement a letter); a long one at the next level, then the label alone.
  QString name = Text(PlainNameAndLabel(object, 0, kLabelRequest));
  if (name.size() > kPropertiesCaptionLength) name = Text(PlainNameAndLabel(object, 0, kLabelDerived));
  // The last resort is used whatever its length; there is no further shortening after it.
  if (name.size() > kPropertiesCaptionLength) name = Text(PlainLabelOf(object, kLabelDerived));
  QString caption = pattern;
  caption.replace(QLatin1String("^A"), name);
  setWindowTitle(caption);
}

// The two halves of a rebuild. The first call, with true, must come while the records still
// describe the old object, because it saves the active page into them. The second, with false,
// comes once they describe the new one.
void CPropDlg::RebuildPages(bool tearDown) {
  if (tearDown) {
    if (VMRPropPage* page = activePage()) {
      page->ExchangePageFields(true);
      records_->startKind = page->pageKind();
    }
    // Tab 0, the Object page, survives. The request to switch usually comes from a button or link
    // on that very page, so deleting it here would destroy the object whose handler is still
    // running.
    RemovePagesAfter(1);
    return;
  }
  BuildPages();
}

void CPropDlg::SwitchTo(GObj* object) {
  // The Object record carries the request below, so without it there is nothing to switch with.
  if (!object || !records_->pages[PropertyPage::kObject]) return;
  CurrentSketchScope scope(ActiveSketch());
  // The other pages were given pointers to their records when they were built, so they have to go
  // before those records change.
  RebuildPages(true);
  // The wanted object travels in a field of the Object page's record, where
  // SwitchPropertiesObject, which gets nothing but the records, can find it.
  records_->pages[PropertyPage::kObject][ObjectPageField::kSwitchTo].value.data = object;
  if (!SwitchPropertiesObject(records_)) return;
  // Replaces the kind that the teardown has just remembered, so the new object opens on its Object
  // page.
  records_->startKind = PropertyPage::kObject;
  RebuildPages(false);
}

// --- Object ---

PropObjectPage::PropObjectPage(CPropDlg* sheet, PropertyPageRecords* records)
    : VMRPropPage(kObjectPageLayout, 1159, records->pages[PropertyPage::kObject], ObjectOf(records), PageFieldControlId,
                  PropertyPage::kObject, ObjectPageField::kCount),
      sheet_(sheet),
      records_(records),
      description_(new CMfsButton(1, this)),
      parents_(new CMenuButton(1015, Resource(kParentsText), this)),
      children_(new CMenuButton(1016, Resource(kChildrenText), this)) {
  SetHelpTopicIndex(kObjectHelp);
  SetControlId(description_, 1071);
  SetControlId(parents_, 1015);
  SetControlId(children_, 1016);
  description_->SetWrap(true);
  description_->SetAlignment(0);
  // Makes this page the receiver of links followed in the description, which arrive in ActOnLink.
  description_->SetLinkActor(this);
  description_->setMinimumSize(280, 60);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(description_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(parents_);
  buttons->addWidget(children_);
  layout->addLayout(buttons);
  layout->addWidget(CheckBox(this, kObjectPageLayout, 1066));
  layout->addWidget(CheckBox(this, kObjectPageLayout, 1159));
  for (CMenuButton* button : {parents_, children_}) {
    // The number is the index into listed_: 0 for parents, 1 for children. ShowObject,
    // NameRelatives and Choose use the same order.
    const int which = button == parents_ ? 0 : 1;
    button->SetCommandSink([this](int id, CMenuButton* from) { Choose(id, from); });
    button->SetDropSink([this, which](CMenuButton* from) { NameRelatives(which, from); });
    button->SetHoverSink([this, which](int id) {
      const int index = id - kRelativesMenuFirstId;
      // Menu ids start at kRelativesMenuFirstId, so the difference is the position in the list. Id
      // 0 or a position outside the list gives null, which takes the highlight away again.
      GObj* object = id && index >= 0 && index < int(listed_[which].size()) ? listed_[which][size_t(index)] : nullptr;
      // Only an object of a sketch on the screen is highlighted: a custom tool's objects are not.
      Sketch* holder = PropertySheetSketch(records_);
      // Set before InToolDefinition is asked, so that the question, the highlight and the redraw
      // all run with the relatives' sketch as the current one. The active sketch stands in when
      // the records name none.
      CurrentSketchScope scope(holder ? holder : ActiveSketch());
      if (!InToolDefinition()) SetHotObject(object);
      RenderServices().FlushSketchViews(1);
    });
  }
}

PropObjectPage::~PropObjectPage() = default;

bool PropObjectPage::ExchangePageFields(bool save) {
  const bool result = VMRPropPage::ExchangePageFields(save);
  // The lists, the captions and the description are not plain fields, so a load fills them
  // separately after the base exchange. A save has nothing to collect from them.
  if (!save) ShowObject();
  return result;
}

void PropObjectPage::ShowObject() {
  GObj* object = ObjectOf(records_);
  FieldDescriptor* fields = records_->pages[PropertyPage::kObject];
  if (!object || !fields) return;
  CurrentSketchScope scope(ActiveSketch());
  const int32_t kinds[2] = {ObjectPageField::kParents, ObjectPageField::kChildren};
  CMenuButton* buttons[2] = {parents_, children_};
  const uint32_t captions[2][2] = {{kNoParents, kParentsText}, {kNoChildren, kChildrenText}};
  for (int i = 0; i < 2; ++i) {
    const FieldDescriptor& field = fields[kinds[i]];
    // The lists are read again at every load, because after a switch the earlier entries belong to
    // the previous object. Menu positions refer to this copy.
    listed_[i] = PageObjectList(field);
    // The button works only if the field is enabled and its list has entries; otherwise it is
    // greyed and takes its "none" caption, the first of each pair.
    const bool any = (field.flags & kFieldEnabled) && !listed_[i].empty();
    buttons[i]->setText(Resource(captions[i][any ? 1 : 0]));
    buttons[i]->setEnabled(any);
    // The menu names the relatives when it drops down: showing the sheet hands out no label, so the
    // description names a relative without a label of its own as the Information balloon does.
    buttons[i]->SetItems({}, kRelativesMenuFirstId);
    buttons[i]->update();
  }
  BalloonLink* links = nullptr;
  // Building the description also fills links, so it has to come before the call that hands both
  // to the control.
  MfsNode* tree = BuildObjectDescription(object, &links, 0, 0);
  description_->SetMfsTextWithLinks(links, tree);
}

void PropObjectPage::NameRelatives(int which, CMenuButton* button) {
  // Named in the sketch that holds them (a custom tool's own one from its script), each by the label it reads:
  // a segment by its ends rather than by a letter of its own.
  Sketch* holder = PropertySheetSketch(records_);
  CurrentSketchScope scope(holder ? holder : ActiveSketch());
  QStringList items;
  for (GObj* listed : listed_[which])
    items << Text(PlainLabelOf(listed, kLabelFromParents)).left(kRelativesMenuLabelLength);
  // The items are in the order of listed_ and nothing is left out, so an id minus
  // kRelativesMenuFirstId leads straight back to the object. Choose and the hover handler depend
  // on this.
  button->SetItems(items, kRelativesMenuFirstId);
}

void PropObjectPage::Choose(int id, CMenuButton* button) {
  const int which = button == parents_ ? 0 : 1;
  const int index = id - kRelativesMenuFirstId;
  // The id kRelativesMenuFirstId + 2 means the third relative. An id outside the current list is
  // ignored.
  if (index < 0 || index >= int(listed_[which].size())) return;
  // The pointer is passed by value, which matters because the switch reloads this page and
  // replaces listed_ while SwitchTo is still running.
  sheet_->SwitchTo(listed_[which][size_t(index)]);
}

void PropObjectPage::ActOnLink(BalloonLink* link) {
  // A link to the object already shown is ignored, as it would rebuild the sheet for nothing. The
  // switch gives the description new links, so the old link is not read again after the call.
  if (link && link->object && link->object != ObjectOf(records_)) sheet_->SwitchTo(link->object);
}

// --- Label ---

PropLabelPage::PropLabelPage(CPropDlg* sheet, PropertyPageRecords* records)
    : VMRPropPage(kLabelPageLayout, 1100, records->pages[PropertyPage::kLabel], ObjectOf(records), PageFieldControlId,
                  PropertyPage::kLabel, LabelPageField::kCount),
      sheet_(sheet),
      records_(records),
      edit_(new QLineEdit(this)),
      useLabel_(CheckBox(this, kLabelPageLayout, 1100)) {
  SetHelpTopicIndex(kLabelHelp);
  SetControlId(edit_, 1064);
  // One less than the room for the text, which leaves a place for a terminating zero.
  edit_->setMaxLength(kLabelPageTextRoom - 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addWidget(CheckBox(this, kLabelPageLayout, 1065));
  layout->addWidget(useLabel_);
  layout->addStretch(1);
  // textEdited fires for typing but not when a load sets the text, so filling the page does not
  // save it back. While the user types, every change is saved and applied at once.
  connect(edit_, &QLineEdit::textEdited, this, [this] {
    LabelEditChanged(edit_);
    sheet_->SaveAndApply(true);
  });
}

bool PropLabelPage::ExchangePageFields(bool save) {
  const bool result = VMRPropPage::ExchangePageFields(save);
  if (!save) {
    // The record holds the number of an item in string group 17, not a text, so the wording of the
    // check box can differ from object to object.
    const FieldDescriptor* fields = records_->pages[PropertyPage::kLabel];
    if (fields)
      useLabel_->setText(Text(GroupString(kPropertyGroup, fields[LabelPageField::kUseLabelText].value.integer)));
    ApplyFontSubstitution(edit_);
  }
  return result;
}

// --- Opacity ---

PropLayerPage::PropLayerPage(CPropDlg* sheet, PropertyPageRecords* records)
    : VMRPropPage(kOpacityPageLayout, 1718, records->pages[PropertyPage::kOpacity], ObjectOf(records),
                  PageFieldControlId, PropertyPage::kOpacity, OpacityPageField::kCount),
      sheet_(sheet),
      records_(records),
      edit_(nullptr),
      slider_(new QSlider(Qt::Horizontal, this)),
      frame_(CheckBox(this, kOpacityPageLayout, 1159)) {
  SetHelpTopicIndex(kOpacityHelp);
  // Created in the body because it needs slider_, which comes after edit_ in the list above.
  edit_ = new CSliderEdit(slider_, this, this);
  SetControlId(edit_, 1440);
  SetControlId(slider_, kOpacitySlider);
  slider_->setRange(0, 100);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setTickInterval(50);
  auto* layout = new QGridLayout(this);
  layout->addWidget(edit_, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("%"), this), 0, 1);
  layout->addWidget(slider_, 1, 0, 1, 2);
  layout->addWidget(frame_, 2, 0, 1, 2);
  layout->setRowStretch(3, 1);
  connect(slider_, &QSlider::valueChanged, this, [this](int position) { SliderMoved(position); });
  connect(frame_, &QCheckBox::toggled, this, [this] {
    // The order counts: the box changes the permitted minimum, the value is then clamped to the
    // new range and shown on the slider, and only then saved.
    UpdateMinimum();
    edit_->SyncSlider(edit_->Clamp());
    UpdateData(true);
  });
}

void PropLayerPage::UpdateMinimum() {
  // The lower bound depends on both the object and the frame box, so it is worked out again after
  // a load and whenever the box changes. The upper bound is fixed at 100.
  GObj* object = ObjectOf(records_);
  if (object) edit_->SetRange(OpacityPageMinimum(object, frame_->isChecked() ? 1 : 0), 100.0);
}

bool PropLayerPage::ExchangePageFields(bool save) {
  const bool result = VMRPropPage::ExchangePageFields(save);
  if (!save) {
    UpdateMinimum();
    // Rounding comes before clamping, so a value rounded down below the minimum is still brought
    // back into range.
    edit_->RoundToTenth();
    edit_->SyncSlider(edit_->Clamp());
  }
  return result;
}

void PropLayerPage::SliderMoved(int position) {
  // Scales the position to the edit's maximum: with 100 on both sides, position 37 gives 37. The
  // max() guards against dividing by zero.
  double value = edit_->maximum() * position / std::max(1, slider_->maximum());
  // The slider starts at 0 even when the object needs more. With a minimum of 5, dragging to 3
  // gives 5, and the slider is moved to match.
  if (value < edit_->minimum()) {
    value = edit_->minimum();
    edit_->SyncSlider(value);
  }
  edit_->SetValue(value);
  UpdateData(true);
}

// --- Value ---

PropMeasurePage::PropMeasurePage(CPropDlg* sheet, PropertyPageRecords* records)
    : VMRPropPage(kValuePageLayout, kValueGroupBox, records->pages[PropertyPage::kValue], ObjectOf(records),
                  ValuePageControlId, PropertyPage::kValue, ValuePageField::kCount),
      sheet_(sheet),
      records_(records),
      precision_(new QComboBox(this)),
      valueLabel_(new QLabel(DialogText(kValuePageLayout, kValueEdit), this)),
      value_(new SmartEdit(QString(), false, this)),
      unit_(new QLabel(this)),
      editBox_(CheckBox(this, kValuePageLayout, kEditBoxCheck)) {
  SetHelpTopicIndex(kValueHelp);
  SetControlId(precision_, 1078);
  SetControlId(valueLabel_, kValueCaption);
  SetControlId(value_, kValueEdit);
  SetControlId(unit_, kValueUnit);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(DialogText(kValuePageLayout, 1078), this), 0, 0);
  layout->addWidget(precision_, 0, 1);
  auto* group = new QGroupBox(DialogText(kValuePageLayout, kValueGroupBox), this);
  SetControlId(group, kValueGroupBox);
  auto* groupLayout = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    forms_[i] = new QRadioButton(DialogText(kValuePageLayout, 1266 + i), group);
    SetControlId(forms_[i], 1266 + i);
    // The group's ids 0 to 2 are the same indexes that forms_ and kValuePageForms use, while the
    // control ids run from 1266 to 1268.
    buttons->addButton(forms_[i], i);
    groupLayout->addWidget(forms_[i]);
  }
  layout->addWidget(group, 1, 0, 1, 2);
  auto* valueRow = new QHBoxLayout;
  valueRow->addWidget(valueLabel_);
  valueRow->addWidget(value_, 1);
  valueRow->addWidget(unit_);
  layout->addLayout(valueRow, 2, 0, 1, 2);
  layout->addWidget(editBox_, 3, 0, 1, 2);
  layout->setRowStretch(4, 1);
  // idClicked answers to a user's click and not to setChecked, so loading the page does not save
  // and apply it.
  connect(buttons, &QButtonGroup::idClicked, this, [this](int) { sheet_->SaveAndApply(true); });
}

bool PropMeasurePage::ExchangePageFields(bool save) {
  FieldDescriptor* fields = records_->pages[PropertyPage::kValue];
  // The list has to be filled before the base exchange tries to select an item in it. The count
  // test keeps later loads from adding the six texts again.
  if (!save && precision_->count() == 0)
    for (int i = 0; i < kPrecisionTexts; ++i) precision_->addItem(Resource(kFirstPrecisionText + uint32_t(i)));
  const bool result = VMRPropPage::ExchangePageFields(save);
  if (!fields) return result;
  // Refers into the record, so the loop below stores the chosen form directly. If no button is
  // checked the old form stays.
  int32_t& form = fields[ValuePageField::kDisplayForm].value.integer;
  if (save) {
    for (int i = 0; i < 3; ++i)
      if (forms_[i]->isChecked()) form = kValuePageForms[i];
    // A parameter's value typed as a plain number shows with the digits typed ("1.5" at a precision of
    // units shows as 1.5, not 2), as the Parameter dialog gives them; a calculation typed ("2p") keeps them.
    FieldDescriptor& precision = fields[ValuePageField::kPrecision];
    const bool parameter = fields[ValuePageField::kParameterValue].flags & kFieldVisible;
    // Typing can raise the precision but not lower it: at a stored precision of 3, "1.5" leaves 3.
    // The change is limited to the field's maximum and is skipped when the save failed or the
    // value was not edited.
    if (result && parameter && value_->modified() && value_->ParseResult() > precision.value.integer)
      precision.value.integer = std::min(value_->ParseResult(), precision.maximum);
    return result;
  }
  GObj* object = ObjectOf(records_);
  const bool calculation = object && object->classIndex == ObjClass::kCalculation;
  // Picks the first button's wording: item 39 for a calculation whose genus is a measurement, item
  // 38 for everything else.
  const bool calculated = calculation && GenusIsA(object->genus, Genus::kMeasurement);
  forms_[0]->setText(Text(GroupString(kPropertyGroup, calculated ? kOriginalCalculationItem : kOriginalNameItem)));
  // The value, its unit and the edit box are a parameter's only.
  const bool parameter = fields[ValuePageField::kParameterValue].flags & kFieldVisible;
  valueLabel_->setVisible(parameter);
  unit_->setVisible(parameter);
  QString unit;
  if (parameter) {
    CurrentSketchScope scope(ActiveSketch());
    const int32_t kind = fields[ValuePageField::kUnitKind].value.integer;
    // The unit in force is an offset into group 7, so angle unit 1 reads item 8. A parameter that
    // is neither an angle nor a distance shows no unit.
    if (kind == ValuePageUnitKind::kAngle) unit = Text(GroupString(kUnitGroup, kFirstAngleName + AngleUnitInForce()));
    if (kind == ValuePageUnitKind::kDistance)
      unit = Text(GroupString(kUnitGroup, kFirstDistanceName + DistanceUnitInForce()));
  }
  unit_->setText(unit);
  // The first form is not offered for a calculation that is a parameter. object is tested by way
  // of calculation, which is false for null, so GenusIsA is not reached without an object.
  forms_[0]->setEnabled(!(calculation && GenusIsA(object->genus, Genus::kParameter)));
  for (int i = 0; i < 3; ++i) {
    // Keeps the button silent while the load sets it. kValuePageForms links button and stored form
    // in both directions, here and in the save above.
    const QSignalBlocker quiet(forms_[i]);
    forms_[i]->setAutoExclusive(false);
    forms_[i]->setChecked(kValuePageForms[i] == form);
    forms_[i]->setAutoExclusive(true);
  }
  return result;
}

// --- the maker ---

bool RunPropertiesSheet(void*, void* callback, void* data, uint32_t) {
  auto* records = static_cast<PropertyPageRecords*>(data);
  // Building the sheet needs both the records and an object in them; without either the answer is
  // false and no window appears.
  if (!records || !PropertyPageObject(records)) return false;
  // The sheet is semi-modal except while a tool definition is current.
  CPropDlg sheet(!InToolDefinition(), records, reinterpret_cast<DialogApplyCallback>(callback));
  const int result = sheet.DoModal();
  // Stored after OK and Cancel alike, while the sheet and its active page still exist.
  records->startKind = sheet.currentKind();
  return result == kIdOk;
}
