/*
 * Lays out seven pages of the object Properties sheet and keeps their controls in step with arrays
 * of field records. Each constructor gives the controls their numbers and hands the base page its
 * record array; loading and saving then go through ExchangePageFields, and pages that override it
 * adjust captions, visibility or enabling after a load. On the Animate page an edit is saved,
 * applied and shown again at once, while a flag keeps the refill from passing for a choice of the
 * user. The Link page writes its target from menus that preview pages and buttons in the sketch
 * while they are open.
 */
#include "dialogs/sheets/button_prop_pages.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/sheets/page_field_controls.h"
#include "foundation/string_groups.h"
#include "interact/tools/drop_targets.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "motion/action_button_pages.h"
#include "motion/animate_targets.h"
#include "resources/string_table.h"
#include "text/labels/labels.h"
#include "text/sentences/text_templates.h"

namespace {

constexpr int kPropertyGroup = 17;
// The four Animate speeds are read as items 5 to 8 of the group, so the Move speeds follow
// directly at 9. A fifth Animate speed would run into them.
constexpr int kFirstAnimateSpeedItem = 5;
constexpr int kFirstMoveSpeedItem = 9;
constexpr uint32_t kNoneText = 1411;
constexpr uint32_t kUnitsPerText = 1414;
constexpr uint32_t kUnitsEachText = 1415;
constexpr uint32_t kMissingPageText = 1416;
constexpr uint32_t kPageNumberText = 1417;
// Help topics (string group 21).
constexpr uint32_t kAnimateHelp = 11;
constexpr uint32_t kHideShowHelp = 12;
constexpr uint32_t kMoveHelp = 13;
constexpr uint32_t kScrollHelp = 14;
constexpr uint32_t kLinkHelp = 15;
constexpr uint32_t kPresentationHelp = 16;
constexpr uint32_t kParameterHelp = 18;
// Controls no field names.
constexpr int kHideShowGroup = 1721;
constexpr int kMoveSpeedLabel = 1720;
// The Scroll page's group box, which is also its anchor.
constexpr int kScrollGroup = 65535;
constexpr int kParameterAnimationGroup = 1723;
constexpr int kParameterKeyboardGroup = 1724;
constexpr int kParameterUnits = 1308;
constexpr int kSpeedGroup = 1320;
constexpr int kChangeValueGroup = 1324;
constexpr int kUnitsPer = 1314;
constexpr int kUnitsEach = 1327;
constexpr int kStopAfterGroup = 1335;
// Control numbers are told apart only within one page: 1255, 1256, 1254 and 1257 are used again on
// the Parameter page, where 1254 and 1257 are number edits instead of texts.
constexpr int kPauseLabel = 1255;
constexpr int kPauseSeconds = 1256;
constexpr int kElapsedSeconds = 1254;
constexpr int kSingleActionText = 1257;

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }
QString Resource(uint32_t id) {
  const std::u16string_view text = FindResourceString(id);
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QLabel* Label(QWidget* page, int layout, int id) {
  auto* label = new QLabel(DialogText(layout, id), page);
  SetControlId(label, id);
  return label;
}

QCheckBox* CheckBox(QWidget* page, int layout, int id) {
  auto* box = new QCheckBox(DialogText(layout, id), page);
  SetControlId(box, id);
  return box;
}

QGroupBox* Group(QWidget* page, int layout, int id) {
  auto* box = new QGroupBox(DialogText(layout, id), page);
  SetControlId(box, id);
  return box;
}

// Radio buttons with the ids first.. first + count - 1, laid out in the layout given.
QButtonGroup* Radios(QWidget* parent, QLayout* into, int layout, int first, int count) {
  auto* group = new QButtonGroup(parent);
  for (int i = 0; i < count; ++i) {
    auto* button = new QRadioButton(DialogText(layout, first + i), parent);
    SetControlId(button, first + i);
    // The group id is the position and not the control number: with first 1266 and count 3 the
    // controls are 1266, 1267 and 1268, and their group ids 0, 1 and 2.
    group->addButton(button, i);
    into->addWidget(button);
  }
  return group;
}

SmartEdit* NumberEdit(QWidget* parent, int id) {
  auto* edit = new SmartEdit(QString(), false, parent);
  SetControlId(edit, id);
  return edit;
}

int32_t FieldCount(int32_t kind) { return PropertyPageRowOf(kind).fieldCount; }

// Ampersands shown as themselves in a button or menu text.
QString Literal(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

}  // namespace

// --- Hide/Show ---

PropHideShowButtonPage::PropHideShowButtonPage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kHideShowPageLayout, kHideShowGroup, records->pages[PropertyPage::kHideShow],
                  PropertyPageObject(records), PageFieldControlId, PropertyPage::kHideShow,
                  FieldCount(PropertyPage::kHideShow)) {
  SetHelpTopicIndex(kHideShowHelp);
  auto* layout = new QVBoxLayout(this);
  QGroupBox* group = Group(this, kHideShowPageLayout, kHideShowGroup);
  auto* radios = new QVBoxLayout(group);
  QButtonGroup* choices = Radios(group, radios, kHideShowPageLayout, 1266, 3);
  layout->addWidget(group);
  layout->addWidget(CheckBox(this, kHideShowPageLayout, 1129));
  layout->addWidget(CheckBox(this, kHideShowPageLayout, 1159));
  layout->addStretch(1);
  // idClicked comes only from a click, not from a button checked by code, so ExchangePageFields
  // has to refresh the check box itself after a load.
  connect(choices, &QButtonGroup::idClicked, this, [this](int) { UpdateSelectAfterShow(); });
  UpdateSelectAfterShow();
}

bool PropHideShowButtonPage::ExchangePageFields(bool save) {
  const bool result = VMRPropPage::ExchangePageFields(save);
  // The radio buttons hold the record's choice only once the base class has loaded them, so the
  // refresh must come after it.
  if (!save) UpdateSelectAfterShow();
  return result;
}

// 1267 is the second radio button of the group that starts at 1266. While it is checked, box 1129
// is disabled; with another choice, or none yet as during construction, the box is enabled. Its
// check mark is not touched either way.
void PropHideShowButtonPage::UpdateSelectAfterShow() {
  auto* hide = qobject_cast<QAbstractButton*>(FindControl(this, 1267));
  if (QWidget* select = FindControl(this, 1129)) select->setEnabled(!(hide && hide->isChecked()));
}

// --- Move ---

PropMoveButtonPage::PropMoveButtonPage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kMovePageLayout, kMoveSpeedLabel, records->pages[PropertyPage::kMove], PropertyPageObject(records),
                  PageFieldControlId, PropertyPage::kMove, FieldCount(PropertyPage::kMove)) {
  SetHelpTopicIndex(kMoveHelp);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(Label(this, kMovePageLayout, kMoveSpeedLabel));
  auto* speed = new QComboBox(this);
  SetControlId(speed, 1130);
  // The items are added in the order of the string group, so a combo index i stands for string
  // item 9 + i. Sorting the combo would break that relation.
  for (int i = 0; i < kMoveSpeedCount; ++i) speed->addItem(Text(GroupString(kPropertyGroup, kFirstMoveSpeedItem + i)));
  row->addWidget(speed, 1);
  layout->addLayout(row);
  Radios(this, layout, kMovePageLayout, 1266, 2);
  layout->addStretch(1);
}

// --- Scroll ---

PropButtonPage::PropButtonPage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kScrollPageLayout, kScrollGroup, records->pages[PropertyPage::kScroll], PropertyPageObject(records),
                  PageFieldControlId, PropertyPage::kScroll, FieldCount(PropertyPage::kScroll)) {
  SetHelpTopicIndex(kScrollHelp);
  auto* layout = new QVBoxLayout(this);
  QGroupBox* group = Group(this, kScrollPageLayout, kScrollGroup);
  auto* radios = new QVBoxLayout(group);
  Radios(group, radios, kScrollPageLayout, 1145, 2);
  layout->addWidget(group);
  layout->addStretch(1);
}

// --- Parameter ---

PropParameterPage::PropParameterPage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kParameterPageLayout, kParameterAnimationGroup, records->pages[PropertyPage::kParameter],
                  PropertyPageObject(records), PageFieldControlId, PropertyPage::kParameter,
                  FieldCount(PropertyPage::kParameter)),
      units_(Label(this, kParameterPageLayout, kParameterUnits)) {
  SetHelpTopicIndex(kParameterHelp);
  const int layout = kParameterPageLayout;
  auto* page = new QVBoxLayout(this);
  QGroupBox* animations = Group(this, layout, kParameterAnimationGroup);
  auto* grid = new QGridLayout(animations);
  grid->addWidget(Label(animations, layout, 1255), 0, 0);
  grid->addWidget(NumberEdit(animations, 1253), 0, 1);
  grid->addWidget(Label(animations, layout, 1256), 0, 2);
  grid->addWidget(NumberEdit(animations, 1254), 0, 3);
  grid->addWidget(Label(animations, layout, 1309), 1, 0);
  grid->addWidget(NumberEdit(animations, 1307), 1, 1);
  // The label was made as a child of the page in the initializer list, before the group box
  // existed. It moves into the box here because the box's grid places it.
  units_->setParent(animations);
  grid->addWidget(units_, 1, 2);
  grid->addWidget(NumberEdit(animations, 1257), 1, 3);
  grid->addWidget(Label(animations, layout, 1259), 1, 4);
  auto* radios = new QVBoxLayout;
  QButtonGroup* continuity = Radios(animations, radios, layout, 1266, 2);
  grid->addLayout(radios, 2, 0, 1, 5);
  page->addWidget(animations);
  QGroupBox* keyboard = Group(this, layout, kParameterKeyboardGroup);
  auto* row = new QHBoxLayout(keyboard);
  row->addWidget(Label(keyboard, layout, 1260));
  row->addWidget(NumberEdit(keyboard, 1258), 1);
  row->addWidget(Label(keyboard, layout, 1262));
  page->addWidget(keyboard);
  page->addStretch(1);
  // The wording of the units label follows the two radio buttons, and no load takes place on a
  // click, so the click updates it directly.
  connect(continuity, &QButtonGroup::idClicked, this, [this](int) { UpdateUnits(); });
}

bool PropParameterPage::ExchangePageFields(bool save) {
  const bool result = VMRPropPage::ExchangePageFields(save);
  if (!save) UpdateUnits();
  return result;
}

// Radio button 1267 checked gives the "each" wording; 1266 checked, or neither, gives the "per"
// wording. The label is replaced as a whole, so one label serves both cases.
void PropParameterPage::UpdateUnits() {
  auto* discretely = qobject_cast<QAbstractButton*>(FindControl(this, 1267));
  units_->setText(Resource(discretely && discretely->isChecked() ? kUnitsEachText : kUnitsPerText));
}

// --- Animate ---

PropAnimationPage::PropAnimationPage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kAnimatePageLayout, kSpeedGroup, records->pages[PropertyPage::kAnimate], PropertyPageObject(records),
                  PageFieldControlId, PropertyPage::kAnimate, FieldCount(PropertyPage::kAnimate)),
      records_(records),
      list_(new QListWidget(this)),
      direction_(new CMenuButton(kAnimateDirectionButton, QString(), this)),
      speed_(nullptr),
      custom_(nullptr) {
  SetHelpTopicIndex(kAnimateHelp);
  const int layout = kAnimatePageLayout;
  SetControlId(list_, kAnimateTargetList);
  SetControlId(direction_, kAnimateDirectionButton);
  list_->setMinimumHeight(70);
  auto* page = new QVBoxLayout(this);
  page->addWidget(list_, 1);
  auto* directionRow = new QHBoxLayout;
  directionRow->addWidget(Label(this, layout, 1329));
  directionRow->addWidget(direction_, 1);
  directionRow->addWidget(CheckBox(this, layout, 1133));
  page->addLayout(directionRow);
  QGroupBox* speedGroup = Group(this, layout, kSpeedGroup);
  auto* speedRow = new QHBoxLayout(speedGroup);
  speedRow->addWidget(Label(speedGroup, layout, 1321));
  // This button belongs to the speed group box, which did not exist in the initializer list; that
  // is why speed_ and custom_ start as null and are filled here.
  speed_ = new CMenuButton(kAnimateSpeedButton, QString(), speedGroup);
  SetControlId(speed_, kAnimateSpeedButton);
  speedRow->addWidget(speed_, 1);
  custom_ = NumberEdit(speedGroup, kAnimateCustomSpeed);
  speedRow->addWidget(custom_);
  page->addWidget(speedGroup);
  QGroupBox* change = Group(this, layout, kChangeValueGroup);
  auto* grid = new QGridLayout(change);
  auto* continuity = new QHBoxLayout;
  QButtonGroup* radios = Radios(change, continuity, layout, 1310, 2);
  grid->addLayout(continuity, 0, 0, 1, 6);
  // Labels 1312 and 1326 share this cell, and kUnitsPer and kUnitsEach share the one two columns
  // on. ShowControls shows at most one of each pair, so a change to its conditions can make the
  // texts overlap.
  grid->addWidget(Label(change, layout, 1312), 1, 0);
  grid->addWidget(Label(change, layout, 1326), 1, 0);
  grid->addWidget(NumberEdit(change, 1313), 1, 1);
  grid->addWidget(Label(change, layout, kUnitsPer), 1, 2);
  grid->addWidget(Label(change, layout, kUnitsEach), 1, 2);
  grid->addWidget(NumberEdit(change, 1315), 1, 3);
  grid->addWidget(Label(change, layout, 1325), 1, 4);
  grid->addWidget(Label(change, layout, 1309), 2, 0, 1, 6);
  grid->addWidget(Label(change, layout, 1316), 3, 0);
  grid->addWidget(NumberEdit(change, 1317), 3, 1);
  grid->addWidget(Label(change, layout, 1318), 3, 2);
  grid->addWidget(NumberEdit(change, 1319), 3, 3);
  page->addWidget(change);
  for (int id : {1328, 1331, 1332}) {
    QLabel* text = Label(this, layout, id);
    text->setWordWrap(true);
    page->addWidget(text);
  }
  QStringList speeds;
  for (int i = 0; i < 4; ++i) speeds << Text(GroupString(kPropertyGroup, kFirstAnimateSpeedItem + i));
  // The items get command numbers counting up from kFirstSpeedCommand in list order; Command
  // subtracts that base again to get the speed's index.
  speed_->SetItems(speeds, kFirstSpeedCommand);
  speed_->SetCommandSink([this](int id, CMenuButton*) { Command(id); });
  direction_->SetCommandSink([this](int id, CMenuButton*) { Command(id); });
  // The signal also fires when FillList selects a row or removes the current one. Without the
  // loading_ test a refill would apply changes and start another refill; a row of -1 means that
  // nothing is selected.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (loading_ || row < 0) return;
    ApplyChanges();
  });
  connect(qobject_cast<QCheckBox*>(FindControl(this, 1133)), &QCheckBox::clicked, this, [this] { ApplyChanges(); });
  connect(radios, &QButtonGroup::idClicked, this, [this](int) { ApplyChanges(); });
  // A number typed is applied when the field is left.
  for (int id : {kAnimateCustomSpeed, 1313, 1315, 1317, 1319})
    if (auto* edit = dynamic_cast<SmartEdit*>(FindControl(this, id)))
      connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        // editingFinished is also sent when the edit merely loses the focus. The tests keep a page
        // that is hidden, a sheet that is being cancelled and an expression that cannot be read
        // from applying anything.
        if (isVisible() && !cancelling() && edit->IsExpressionValid()) ApplyChanges();
      });
}

FieldDescriptor* PropAnimationPage::Fields() const { return records_->pages[PropertyPage::kAnimate]; }

// The kDomain bit of the flags word decides which of the two group boxes is the anchor. Without a
// record array the word counts as 0, which gives the speed group.
int PropAnimationPage::GetAnchorControl() const {
  const FieldDescriptor* fields = Fields();
  const uint32_t word = fields ? uint32_t(fields[AnimatePageField::kFlags].value.integer) : 0;
  return (word & AnimatePageBit::kDomain) ? kChangeValueGroup : kSpeedGroup;
}

// Saving adds the selected list row to what the base class stores. Loading runs in a fixed order:
// base controls, list, visibility, then the highlight in the sketch, which needs the target index.
// Without records only the base class's work is done.
bool PropAnimationPage::ExchangePageFields(bool save) {
  FieldDescriptor* fields = Fields();
  const bool result = VMRPropPage::ExchangePageFields(save);
  if (!fields) return result;
  if (save) {
    // Rows count from 0 and the field from 1, so row 2 is stored as 3. With no row selected the
    // field keeps its former target.
    if (list_->currentRow() >= 0) fields[AnimatePageField::kTarget].value.integer = list_->currentRow() + 1;
    return result;
  }
  loading_ = true;
  FillList();
  loading_ = false;
  ShowControls();
  HighlightTarget();
  return result;
}

// Brings the list in line with the target list without clearing it first: surplus rows go from the
// end, rows that remain get new text, and missing ones are added. Callers must have checked that
// the records exist and must set loading_, because the changes here send currentRowChanged.
void PropAnimationPage::FillList() {
  const FieldDescriptor* fields = Fields();
  CurrentSketchScope scope(ActiveSketch());
  const auto targets = ListOffset(fields[AnimatePageField::kTargets].value.integer);
  const auto records = ListOffset(fields[AnimatePageField::kRecords].value.integer);
  // A list offset of zero leaves the count at 0, so every row is removed. takeItem gives the item
  // up to the caller, hence the delete around it.
  uint32_t count = 0;
  if (targets) ListCount(targets, &count);
  while (list_->count() > int(count)) delete list_->takeItem(list_->count() - 1);
  for (uint32_t i = 0; i < count; ++i) {
    char16_t text[kAnimateTargetTextRoom] = {};
    const int length = DescribeAnimateTarget(int(i + 1), text, targets, records);
    // A negative length would make fromUtf16 read up to the terminator, so it is raised to 0 and
    // the row becomes an empty line.
    const QString line = QString::fromUtf16(text, std::max(0, length));
    if (int(i) < list_->count())
      list_->item(int(i))->setText(line);
    else
      list_->addItem(line);
  }
  // A target of 1 selects row 0. A target of 0 gives -1 and fails the range test, as does one past
  // the end, and the list's selection is then left as it is.
  const int current = fields[AnimatePageField::kTarget].value.integer - 1;
  if (current >= 0 && current < list_->count()) list_->setCurrentRow(current);
}

// Sets visibility in two passes: first the table of controls by the flags word, then the label
// pairs that share a grid cell, which the word alone does not settle. The second pass must stay
// last so that its result stands. The menu buttons' texts are renewed at the end.
void PropAnimationPage::ShowControls() {
  const FieldDescriptor* fields = Fields();
  const uint32_t word = uint32_t(fields[AnimatePageField::kFlags].value.integer);
  for (int i = 0; i < kAnimatePageControlCount; ++i) {
    const int id = kAnimatePageControls[i].controlId;
    if (QWidget* control = FindControl(this, id)) control->setVisible(AnimatePageControlShown(id, word));
  }
  // The visible flag of the kDiscrete record tells whether the choice between the two ways of
  // changing applies at all; its value tells which is chosen. With the flag set and a value of 1
  // the "each" label shows, with 0 the "per" label, and without the flag neither.
  const bool continuity = fields[AnimatePageField::kDiscrete].flags & kFieldVisible;
  const bool discrete = fields[AnimatePageField::kDiscrete].value.integer == 1;
  if (QWidget* per = FindControl(this, kUnitsPer)) per->setVisible(continuity && !discrete);
  if (QWidget* each = FindControl(this, kUnitsEach)) each->setVisible(continuity && discrete);
  // Once every so many seconds, or by so much per duration.
  if (QWidget* by = FindControl(this, 1312)) by->setVisible(continuity);
  if (QWidget* once = FindControl(this, 1326)) once->setVisible(!continuity && (word & AnimatePageBit::kRandomValue));
  // The index is held within the four items, so a stored 7 shows the last speed and a negative
  // number the first. Only the caption is affected; the record keeps its value.
  const int32_t speedIndex = std::clamp(fields[AnimatePageField::kSpeed].value.integer, 0, 3);
  speed_->setText(speed_->items().value(speedIndex));
  QStringList directions;
  // The set of four direction names depends on the flags word, so the menu is rebuilt on each
  // refresh, unlike the speeds, which are set once in the constructor.
  const int32_t first = AnimateDirectionFirstItem(word);
  for (int i = 0; i < 4; ++i) directions << Text(GroupString(kPropertyGroup, first + i));
  direction_->SetItems(directions, kFirstDirectionCommand);
  direction_->setText(directions.value(std::clamp(fields[AnimatePageField::kDirection].value.integer, 0, 3)));
  speed_->update();
  direction_->update();
}

// Makes the selected target the hot object in the sketch, or clears the hot object when the index
// fits no list entry. A hidden page returns early, so loading it in the background does not
// disturb the highlight; showEvent catches up later.
void PropAnimationPage::HighlightTarget() {
  const FieldDescriptor* fields = Fields();
  if (!isVisible() || !fields) return;
  CurrentSketchScope scope(ActiveSketch());
  uint32_t count = 0;
  const uint32_t* handles = ListElements(ListOffset(fields[AnimatePageField::kTargets].value.integer), &count);
  const int32_t index = fields[AnimatePageField::kTarget].value.integer;
  // The index counts from 1: with three handles, 3 reads handles[2], while 0 and 4 give null. The
  // lower bound is tested before the cast, since a negative index would turn into a huge unsigned
  // one.
  GObj* target = handles && index >= 1 && uint32_t(index) <= count ? GObjOfHandle(handles[index - 1]) : nullptr;
  SetHotObject(target);
  RenderServices().FlushSketchViews(1);
}

// Saves the controls, lets the engine apply the records and shows the outcome. The scope closes
// before the refresh, which opens scopes of its own.
void PropAnimationPage::ApplyChanges() {
  FieldDescriptor* fields = Fields();
  if (!fields || loading_) return;
  ExchangePageFields(true);
  int changed = 0;
  {
    CurrentSketchScope scope(ActiveSketch());
    changed = ApplyAnimatePageFields(fields);
  }
  if (changed) {
    // When the apply reports a change the whole page is loaded again. Otherwise the base load is
    // skipped, and only the list, visibility, menu captions and highlight are renewed.
    ExchangePageFields(false);
  } else {
    loading_ = true;
    FillList();
    loading_ = false;
    ShowControls();
    HighlightTarget();
  }
  // The check box takes the record's value after either branch, since the second one does not
  // reload it. setChecked sends no clicked signal, so this does not lead back into ApplyChanges.
  if (fields[AnimatePageField::kOnceOnly].flags & kFieldEnabled)
    if (auto* once = qobject_cast<QCheckBox*>(FindControl(this, 1133)))
      once->setChecked(fields[AnimatePageField::kOnceOnly].value.integer != 0);
}

// Carries out a choice from the speed or direction menu. The controls are saved first, so that
// numbers still being typed reach the records before the reload; then the chosen index replaces
// the one stored. Speed command base + 2 stores 2. An id outside both ranges ends the call after
// the save, with nothing applied.
void PropAnimationPage::Command(int id) {
  FieldDescriptor* fields = Fields();
  if (!fields) return;
  ExchangePageFields(true);
  if (id >= kFirstSpeedCommand && id < kFirstSpeedCommand + 4) {
    fields[AnimatePageField::kSpeed].value.integer = id - kFirstSpeedCommand;
  } else if (id >= kFirstDirectionCommand && id < kFirstDirectionCommand + 4) {
    fields[AnimatePageField::kDirection].value.integer = id - kFirstDirectionCommand;
  } else {
    return;
  }
  {
    CurrentSketchScope scope(ActiveSketch());
    ApplyAnimatePageFields(fields);
  }
  ExchangePageFields(false);
  // The fourth speed is the one that goes with the custom number, so typing can begin at once.
  // This waits for the reload so that the selection covers the text which the reload leaves in the
  // edit.
  if (id == kFirstSpeedCommand + 3) {
    custom_->setFocus(Qt::OtherFocusReason);
    custom_->selectAll();
  }
}

void PropAnimationPage::showEvent(QShowEvent* event) {
  VMRPropPage::showEvent(event);
  // Loads made before the page was visible skipped the highlight, so it is set now.
  HighlightTarget();
}

// The highlight belongs to the page in front. It is cleared and the views are flushed here, or the
// target would stay marked after a change of page or the closing of the sheet.
void PropAnimationPage::hideEvent(QHideEvent* event) {
  CurrentSketchScope scope(ActiveSketch());
  SetHotObject(nullptr);
  RenderServices().FlushSketchViews(1);
  VMRPropPage::hideEvent(event);
}

// --- Link ---

namespace {

SketchDocument* FrontDocument() {
  Sketch* sketch = ActiveSketch();
  return sketch ? sketch->document : nullptr;
}

// The index counts from 0, but an unnamed page is shown by its number from 1, so index 2 reads as
// page 3. A name is shortened before its ampersands are doubled; the other way round the cut could
// split a doubled one.
QString PageName(const SketchDocument* document, int32_t index) {
  const Sketch* page = DocumentPage(document, index);
  if (page && page->pageName && page->pageName[0])
    return Literal(QString::fromUtf16(page->pageName).left(kLinkPageNameLength));
  return Resource(kPageNumberText).replace(QLatin1String("%d"), QString::number(index + 1));
}

// The button may lie on a page other than the active one, so that page is made current while the
// label is brought up to the automatic level and read.
QString ButtonName(Sketch* page, GObj* button) {
  CurrentSketchScope scope(page);
  EnsureLabelLevel(kLabelAutomatic, button);
  return Literal(Text(PlainLabelOf(button, kLabelAutomatic)));
}

// Where a menu opens so that its current item lies over the button: at the pointer's x - 10 and the button's
// top.
QPoint MenuPlace(const QWidget* button) {
  return QPoint(QCursor::pos().x() - 10, button->mapToGlobal(QPoint(0, 0)).y());
}

}  // namespace

PropLinkButtonPage::PropLinkButtonPage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kLinkPageLayout, 1722, records->pages[PropertyPage::kLink], PropertyPageObject(records),
                  PageFieldControlId, PropertyPage::kLink, FieldCount(PropertyPage::kLink)),
      records_(records),
      pageRadio_(nullptr),
      urlRadio_(nullptr),
      page_(new CMenuButton(kLinkPageButton, QString(), this)),
      button_(new CMenuButton(kLinkTargetButton, QString(), this)),
      address_(new QLineEdit(this)),
      buttonLabel_(Label(this, kLinkPageLayout, kLinkButtonLabel)),
      onePage_(Label(this, kLinkPageLayout, kLinkOnePageText)) {
  SetHelpTopicIndex(kLinkHelp);
  SetControlId(page_, kLinkPageButton);
  SetControlId(button_, kLinkTargetButton);
  SetControlId(address_, kLinkAddressEdit);
  auto* grid = new QGridLayout(this);
  auto* radios = new QButtonGroup(this);
  auto* pageRadio = new QRadioButton(DialogText(kLinkPageLayout, 1203), this);
  auto* urlRadio = new QRadioButton(DialogText(kLinkPageLayout, 1204), this);
  SetControlId(pageRadio, 1203);
  SetControlId(urlRadio, 1204);
  radios->addButton(pageRadio, 0);
  radios->addButton(urlRadio, 1);
  pageRadio_ = pageRadio;
  urlRadio_ = urlRadio;
  grid->addWidget(pageRadio, 0, 0);
  grid->addWidget(page_, 0, 1);
  // The text for a document of one page lies in the same cell as the page button.
  // ExchangePageFields shows exactly one of the two.
  grid->addWidget(onePage_, 0, 1);
  grid->addWidget(buttonLabel_, 1, 0);
  grid->addWidget(button_, 1, 1);
  grid->addWidget(urlRadio, 2, 0);
  grid->addWidget(address_, 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);
  page_->SetCommandSink([this](int, CMenuButton*) { RunPageMenu(); });
  button_->SetCommandSink([this](int, CMenuButton*) { RunButtonMenu(); });
  connect(radios, &QButtonGroup::idClicked, this, [this](int) { UpdateEnabling(); });
  // Typing an address also chooses the address radio button. Checking it by code sends no
  // idClicked, so the enabling is updated by hand, and the text is saved with every edit instead
  // of when the page is left.
  connect(address_, &QLineEdit::textEdited, this, [this] {
    if (loading_) return;
    urlRadio_->setChecked(true);
    UpdateEnabling();
    UpdateData(true);
  });
}

FieldDescriptor* PropLinkButtonPage::Fields() const { return records_->pages[PropertyPage::kLink]; }

bool PropLinkButtonPage::ExchangePageFields(bool save) {
  // The flag is up only while the base class fills the controls, so text set by a load is not
  // taken for typing.
  loading_ = !save;
  const bool result = VMRPropPage::ExchangePageFields(save);
  loading_ = false;
  if (save || !Fields()) return result;
  const SketchDocument* document = FrontDocument();
  // The page menu leaves out the page in front, so with fewer than two pages there is nothing to
  // link to. The menu buttons then give way to the text, and the page radio button is disabled.
  const bool onePage = !document || DocumentPageCount(document) < 2;
  for (QWidget* control :
       {static_cast<QWidget*>(page_), static_cast<QWidget*>(button_), static_cast<QWidget*>(buttonLabel_)})
    control->setVisible(!onePage);
  onePage_->setVisible(onePage);
  pageRadio_->setEnabled(!onePage);
  UpdateCaptions();
  UpdateEnabling();
  return result;
}

void PropLinkButtonPage::UpdateEnabling() {
  const bool url = urlRadio_->isChecked();
  address_->setEnabled(url);
  page_->setEnabled(!url);
  // A button can be chosen only once a page is: with page 0 the button menu stays disabled even
  // while the page radio button is checked.
  button_->setEnabled(!url && Fields()[LinkPageField::kPage].value.integer >= 1);
  buttonLabel_->setEnabled(!url);
}

// Both fields count from 1 and 0 means none: page 3 with button 2 reads DocumentPage(document, 2)
// and buttons[1]. A button number past the end, as can happen when the page holds fewer buttons,
// shows the text for none.
void PropLinkButtonPage::UpdateCaptions() {
  const FieldDescriptor* fields = Fields();
  SketchDocument* document = FrontDocument();
  const int32_t page = fields[LinkPageField::kPage].value.integer;
  page_->setText(page >= 1 && document ? PageName(document, page - 1) : Resource(kMissingPageText));
  QString button = Resource(kNoneText);
  const int32_t ordinal = fields[LinkPageField::kButton].value.integer;
  Sketch* target = page >= 1 && document ? DocumentPage(document, page - 1) : nullptr;
  const std::vector<GObj*> buttons = LinkTargetButtons(target);
  if (ordinal >= 1 && size_t(ordinal) <= buttons.size()) button = ButtonName(target, buttons[size_t(ordinal - 1)]);
  button_->setText(button);
  page_->update();
  button_->update();
}

// Gives the same texts in the same order as RunPageMenu, including the missing-page line while no
// page is set. A change to one needs the same change in the other.
QStringList PropLinkButtonPage::PageItems() const {
  QStringList items;
  const SketchDocument* document = FrontDocument();
  if (!document) return items;
  if (Fields()[LinkPageField::kPage].value.integer == 0) items << Resource(kMissingPageText);
  const int32_t front = FrontPageIndex(document);
  for (int32_t i = 0; i < DocumentPageCount(document); ++i)
    if (i != front) items << PageName(document, i);
  return items;
}

// Matches the items of RunButtonMenu while a target page exists. Without one that menu does not
// open, yet this list still starts with the text for none.
QStringList PropLinkButtonPage::ButtonItems() const {
  QStringList items{Resource(kNoneText)};
  SketchDocument* document = FrontDocument();
  const int32_t page = Fields()[LinkPageField::kPage].value.integer;
  Sketch* target = document && page >= 1 ? DocumentPage(document, page - 1) : nullptr;
  for (GObj* button : LinkTargetButtons(target)) items << ButtonName(target, button);
  return items;
}

void PropLinkButtonPage::ShowPage(int index) {
  SketchDocument* document = FrontDocument();
  if (document && index >= 0 && index < DocumentPageCount(document) && index != FrontPageIndex(document))
    SwitchToPage(document, index);
}

// Lets the user pick the target page while the sketch window shows the page under the pointer. The
// front page's index is taken before the first switch, because the previews change which page is
// in front; it serves both to leave that page out and to return to it.
void PropLinkButtonPage::RunPageMenu() {
  FieldDescriptor* fields = Fields();
  SketchDocument* document = FrontDocument();
  if (!fields || !document) return;
  const int32_t front = FrontPageIndex(document);
  int32_t& chosen = fields[LinkPageField::kPage].value.integer;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("linkPageMenu"));
  QAction* current = nullptr;
  if (chosen == 0) {
    current = menu.addAction(Resource(kMissingPageText));
    current->setEnabled(false);
  }
  for (int32_t i = 0; i < DocumentPageCount(document); ++i) {
    if (i == front) continue;
    QAction* item = menu.addAction(PageName(document, i));
    // The item carries the page number from 1, ready for the field. With three pages and index 1
    // in front the items carry 1 and 3. The missing-page item has no data, which reads as 0 and so
    // can never be taken for a page.
    item->setData(i + 1);
    if (chosen == i + 1) current = item;
  }
  connect(&menu, &QMenu::hovered, this, [document, front](QAction* item) {
    const int number = item->data().toInt();
    if (number >= 1)
      SwitchToPage(document, number - 1);
    else
      SwitchToPage(document, front);
  });
  if (chosen >= 1) SwitchToPage(document, chosen - 1);
  QAction* picked = menu.exec(MenuPlace(page_), current);
  // The former page comes back whether an item was picked or the menu was dismissed, since the
  // switches were only a preview.
  SwitchToPage(document, front);
  const int number = picked ? picked->data().toInt() : 0;
  // The button number counts the buttons of one page, so it is void after a move to another page
  // and goes back to none. Picking the same page again keeps it.
  if (number >= 1 && number != chosen) {
    chosen = number;
    fields[LinkPageField::kButton].value.integer = 0;
  }
  UpdateCaptions();
  UpdateEnabling();
}

void PropLinkButtonPage::RunButtonMenu() {
  FieldDescriptor* fields = Fields();
  SketchDocument* document = FrontDocument();
  const int32_t page = fields ? fields[LinkPageField::kPage].value.integer : 0;
  Sketch* target = document && page >= 1 ? DocumentPage(document, page - 1) : nullptr;
  if (!target) return;
  const int32_t front = FrontPageIndex(document);
  // The hover handler refers to this vector instead of copying it. That holds because exec returns
  // only when the menu has closed, while the vector and the menu are both still alive.
  const std::vector<GObj*> buttons = LinkTargetButtons(target);
  int32_t& chosen = fields[LinkPageField::kButton].value.integer;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("linkButtonMenu"));
  QAction* none = menu.addAction(Resource(kNoneText));
  none->setData(0);
  QAction* current = none;
  for (size_t i = 0; i < buttons.size(); ++i) {
    QAction* item = menu.addAction(ButtonName(target, buttons[i]));
    item->setData(int(i + 1));
    if (chosen == int32_t(i + 1)) current = item;
  }
  // Marks one button on the target page, or clears the mark for null. The scope names the target
  // page explicitly, so the mark is set there whichever page was active before.
  auto highlight = [target](GObj* button) {
    CurrentSketchScope scope(target);
    SetHotObject(button);
    RenderServices().FlushSketchViews(1);
  };
  connect(&menu, &QMenu::hovered, this, [&buttons, highlight](QAction* item) {
    const int ordinal = item->data().toInt();
    highlight(ordinal >= 1 && size_t(ordinal) <= buttons.size() ? buttons[size_t(ordinal - 1)] : nullptr);
  });
  SwitchToPage(document, page - 1);
  QAction* picked = menu.exec(MenuPlace(button_), current);
  // The mark is removed while the target page is still in front, before the switch back, so that
  // it does not remain on a page the user has left.
  highlight(nullptr);
  SwitchToPage(document, front);
  // The item for none carries 0, which stores "no button"; a dismissed menu gives null and leaves
  // the earlier choice.
  if (picked) chosen = picked->data().toInt();
  UpdateCaptions();
}

// --- Presentation ---

PropPresentButtonPage::PropPresentButtonPage(CPropDlg*, PropertyPageRecords* records)
    : VMRPropPage(kPresentationPageLayout, kStopAfterGroup, records->pages[PropertyPage::kPresentation],
                  PropertyPageObject(records), PageFieldControlId, PropertyPage::kPresentation,
                  FieldCount(PropertyPage::kPresentation)),
      records_(records) {
  SetHelpTopicIndex(kPresentationHelp);
  const int layout = kPresentationPageLayout;
  auto* page = new QVBoxLayout(this);
  auto* ways = new QHBoxLayout;
  QButtonGroup* order = Radios(this, ways, layout, 1305, 2);
  page->addLayout(ways);
  page->addWidget(CheckBox(this, layout, 1160));
  page->addWidget(CheckBox(this, layout, 1159));
  page->addWidget(CheckBox(this, layout, 1161));
  QGroupBox* stop = Group(this, layout, kStopAfterGroup);
  auto* stopLayout = new QGridLayout(stop);
  auto* stopRadios = new QVBoxLayout;
  QButtonGroup* rules = Radios(stop, stopRadios, layout, 1266, 3);
  stopLayout->addLayout(stopRadios, 0, 0, 1, 3);
  stopLayout->addWidget(NumberEdit(stop, 1252), 1, 1);
  stopLayout->addWidget(Label(stop, layout, kElapsedSeconds), 1, 2);
  page->addWidget(stop);
  auto* pause = new QHBoxLayout;
  pause->addWidget(Label(this, layout, kPauseLabel));
  pause->addWidget(NumberEdit(this, 1253), 1);
  pause->addWidget(Label(this, layout, kPauseSeconds));
  page->addLayout(pause);
  QLabel* single = Label(this, layout, kSingleActionText);
  single->setWordWrap(true);
  page->addWidget(single);
  page->addStretch(1);
  for (QButtonGroup* group : {order, rules})
    connect(group, &QButtonGroup::idClicked, this, [this](int) {
      // ShowControls reads the records and not the buttons, so the click is saved first and the
      // page then loaded from the result.
      UpdateData(true);
      ExchangePageFields(false);
    });
}

bool PropPresentButtonPage::ExchangePageFields(bool save) {
  const bool result = VMRPropPage::ExchangePageFields(save);
  if (!save && records_->pages[PropertyPage::kPresentation]) ShowControls();
  return result;
}

// Derives the page's look from two records. Without the visible flag on kSequential there is no
// order to choose, so its value is ignored and the single-action text shows. In sequence, the
// pause controls show and the stop group is hidden. Otherwise the stop group shows, and its number
// edit only under the elapsed-time rule.
void PropPresentButtonPage::ShowControls() {
  const FieldDescriptor* fields = records_->pages[PropertyPage::kPresentation];
  const bool several = fields[PresentationPageField::kSequential].flags & kFieldVisible;
  const bool sequential = several && fields[PresentationPageField::kSequential].value.integer == 1;
  const bool elapsed = fields[PresentationPageField::kStopRule].value.integer == PresentationStop::kElapsedTime;
  for (int id : {kPauseLabel, 1253, kPauseSeconds})
    if (QWidget* control = FindControl(this, id)) control->setVisible(sequential);
  if (QWidget* stop = FindControl(this, kStopAfterGroup)) stop->setVisible(!sequential);
  for (int id : {1252, kElapsedSeconds})
    if (QWidget* control = FindControl(this, id)) control->setVisible(!sequential && elapsed);
  // The first stop rule stays in view but can be chosen only when the order choice applies.
  if (QWidget* last = FindControl(this, 1266)) last->setEnabled(several);
  if (QWidget* single = FindControl(this, kSingleActionText)) single->setVisible(!several);
}
