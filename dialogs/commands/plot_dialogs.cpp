/*
 * Runs four plotting dialogs: points, a value on a path, a curve from two functions, and the
 * columns of a table. The first three share CPlotDialog, which holds number fields and object
 * windows and makes the dialog's sketch current around its callbacks. Data goes from the command's
 * request through Pull into records_, is shown by the fields, and returns through Push; the object
 * windows work on the request's own pointers. SaveAndApply(true) stores the controls and
 * SaveAndApply(false) shows the request, so a change that affects the display calls them in that
 * order. The makers make the command's sketch current again afterwards.
 */
#include "dialogs/commands/plot_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "calc/table_data.h"
#include "dialogs/controls/field_exchange.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/mfs_menu.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_makers.h"
#include "dialogs/windows/dialog_holds.h"
#include "foundation/string_groups.h"
#include "interact/commands/graph_commands.h"
#include "interact/tools/drop_targets.h"
#include "kinds/graphs/graph_building.h"
#include "kinds/kind_support.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "resources/string_table.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/mfs_normalize.h"
#include "text/styles/styled_text.h"

namespace {

namespace C = PlotControl;

// The closing texts of Plot Points by the coordinates, and its plot button for a new and an edited point.
constexpr uint32_t kCloseRectangular = 1371;
constexpr uint32_t kCloseRadians = 1372;
constexpr uint32_t kCloseDegrees = 1373;
constexpr uint32_t kPlotCaption = 1412;
constexpr uint32_t kEditCaption = 1413;
// String group 17: the second button of Plot Points, Plot Curve's headings, the variable t.
constexpr int kPropertyGroup = 17;
constexpr int kCancelCaption = 47;
constexpr int kDoneCaption = 48;
constexpr int kRectangularHeading = 49;
constexpr int kPolarHeading = 50;
constexpr int kVariableT = 51;
// String group 23: "≤".
constexpr int kSymbolGroup = 23;
constexpr int kLessOrEqual = 61;
// String group 14: the axis letters.
constexpr int kLetterGroup = 14;
constexpr int kLetterX = 32;
constexpr int kLetterY = 33;
constexpr int kLetterTheta = 34;
constexpr int kLetterR = 35;
// The layouts' texts that name no control of their own.
constexpr int kPointsGroupText = -1;
constexpr int kTableGroupText = -1;
constexpr int kColumnChoiceText = -2;
constexpr int kCoordinatesText = -3;
// The size of the controls a value field and an object window replace.
constexpr QSize kFieldSize{90, 26};
constexpr QSize kFunctionSize{80, 30};

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }
QString GroupText(int group, int index) { return QString::fromStdU16String(GroupString(group, index)); }

// The sketch a dialog works on, current while it does.
class SketchScope {
 public:
  explicit SketchScope(Sketch* sketch) {
    if (sketch) scope_.emplace(sketch);
  }

 private:
  std::optional<CurrentSketchScope> scope_;
};

// A `<%[I<...>]>` code of a heading: the element inside, italic when the sketch's labels are.
ResultCode HeadingParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent, MfsParseOptions*) {
  const auto* text = static_cast<const char16_t*>(code);
  *node = nullptr;
  // The shortest code accepted is like "[Ix]": length 4, of which text + 2 and length - 3 give the
  // single character "x" to the inner parse, leaving out the opening bracket, the style letter and
  // the closing bracket.
  if (length < 4 || text[0] != u'[' || text[length - 1] != u']') return kMfsParseSyntaxError;
  MfsNode* inner = nullptr;
  const ResultCode result = ParseMfs(nullptr, &inner, text + 2, length - 3);
  // Results below kMfsParseNoMemory count as parsed if they come with a tree; without one they are
  // turned into a syntax error, so a caller does not take an empty parse for a success.
  if (result >= kMfsParseNoMemory || !inner) return result >= kMfsParseNoMemory ? result : kMfsParseSyntaxError;
  if (text[1] == u'I') inner = WrapInItalic(inner);
  if (parent) AppendMfsChild(parent, inner);
  *node = inner;
  return kMfsParseOk;
}

// A group text holding formatted text, parsed, in the global text style; null when it does not parse.
MfsNode* ParseHeading(int index) {
  const std::u16string text = GroupString(kPropertyGroup, index);
  MfsParseOptions options{HeadingParameter, nullptr, kEncodingUtf16, 0, 0};
  MfsNode* tree = nullptr;
  const ResultCode result = ParseMfs(&options, &tree, text.data(), static_cast<int32_t>(text.size()));
  if (result >= kMfsParseNoMemory || !tree) return nullptr;
  return WrapInGlobalTextStyle(tree);
}

// "≤ t ≤", the line between the domain's two edits.
MfsNode* VariableLine() {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  MfsNode* parts[3] = {NewTextFromGroup(kLessOrEqual, kSymbolGroup),
                       WrapInItalic(NewTextFromGroup(kVariableT, kPropertyGroup)),
                       NewTextFromGroup(kLessOrEqual, kSymbolGroup)};
  bool ok = true;
  // Once a part is null, the ones after it are freed instead of appended: if the middle one is
  // missing, the first is already in the row, the third is freed here, and the row is freed below.
  // So no part is left without an owner.
  for (MfsNode* part : parts) {
    if (part && ok) {
      AppendMfsChild(row, part);
    } else {
      FreeMfsNode(part);
      ok = false;
    }
  }
  if (!ok) {
    FreeMfsNode(row);
    return nullptr;
  }
  return WrapInGlobalTextStyle(NormalizeMfsTree(row, nullptr));
}

// A formatted text given as markup (engine text), or null.
MfsNode* ParseMarkup(const char16_t* text) {
  if (!text || !*text) return nullptr;
  MfsNode* tree = nullptr;
  const ResultCode result =
      ParseMfs(nullptr, &tree, text, static_cast<int32_t>(std::char_traits<char16_t>::length(text)));
  if (result >= kMfsParseNoMemory || !tree) return nullptr;
  return WrapInGlobalTextStyle(tree);
}

RememberedPlace& PointsPlace() {
  static RememberedPlace place;
  return place;
}
RememberedPlace& ValuePlace() {
  static RememberedPlace place;
  return place;
}
RememberedPlace& CurvePlace() {
  static RememberedPlace place;
  return place;
}
RememberedPlace& TablePlace() {
  static RememberedPlace place;
  return place;
}

QWidget* FocusedIn(const QWidget* dialog) {
  QWidget* focus = QApplication::focusWidget();
  // While the focus is outside the dialog, as when the user clicks in the sketch, the dialog's own
  // focusWidget still names the control that had it last. The result can be null, which the
  // DropModeOf methods answer with kNoField.
  return focus && dialog->isAncestorOf(focus) ? focus : dialog->focusWidget();
}

}  // namespace

// --- what the value dialogs share ---

CPlotDialog::CPlotDialog(int layoutId, void* request, void* callback, QWidget* parent)
    : CVMRDialog(&CPlotDialog::Apply, layoutId, this, true, parent),
      request_(request),
      callback_(callback),
      sketch_(CurrentSketch()) {
  // The base takes this object as the data that Apply gets back. The sketch is noted once, at
  // construction, and the later callbacks make it current through SketchScope.
  SetCaption(DialogText(layoutId, 0));
  setWindowTitle(DialogText(layoutId, 0));
  setMaximumSize(kPlotDialogMaximumSize);
}

CPlotDialog::~CPlotDialog() {
  // The fields go in this body, before the QWidget base deletes the child widgets they were made
  // with. The reference lets the loop reset the array's own pointer, so no field is destroyed
  // twice.
  for (ValueObjectField*& field : fields_) {
    DestroyValueObjectField(field);
    field = nullptr;
  }
}

int CPlotDialog::Apply(void* dialog) {
  auto* self = static_cast<CPlotDialog*>(dialog);
  SketchScope scope(self->sketch_);
  return self->Changed();
}

QWidget* CPlotDialog::Control(int id) const { return FindControl(this, id); }

void CPlotDialog::OnFieldFocus(int code, QWidget* control) {
  SketchScope scope(sketch_);
  // The drop target follows the focus: DropModeOf turns the focused control into the field that
  // the next clicked object is meant for.
  SetDropTargetMode(DropModeOf(FocusedIn(this)));
  if (code == 6 || code == 7)
    for (int i = 0; i < 2; ++i)
      if ((fields_[i] && control == fields_[i]->window) || control == windows_[i]) control->update();
}

bool CPlotDialog::UpdateData(bool save) {
  if (!request_) return true;
  SketchScope scope(sketch_);
  // Load returns nothing, so the comma supplies true for it; Save can refuse, and its answer is
  // kept until the holds below are renewed, which happens either way.
  const bool result = save ? Save() : (Load(), true);
  // The objects the dialog's fields show are what its plot is made from: the dialog ends as Cancel when one
  // of them leaves the page.
  for (const ValueFieldRecord& record : records_)
    if (record.object) HoldObjectInDialog(this, record.object);
  // cell() points at the request's own pointer, so this reads the object that is there now, after
  // the load or save, and passes over an empty one.
  for (CMFSGObjWnd* window : windows_)
    if (window && *window->cell()) HoldObjectInDialog(this, *window->cell());
  return result;
}

QLabel* CPlotDialog::AddText(int id) {
  auto* label = new QLabel(DialogText(layoutId(), id), this);
  SetControlId(label, id);
  return label;
}

QAbstractButton* CPlotDialog::AddRadio(int id) {
  auto* radio = new QRadioButton(DialogText(layoutId(), id), this);
  SetControlId(radio, id);
  return radio;
}

QPushButton* CPlotDialog::AddButton(QDialogButtonBox* box, int id, int role) {
  QPushButton* button =
      AddDialogButton(box, id, DialogText(layoutId(), id), static_cast<QDialogButtonBox::ButtonRole>(role));
  // Qt makes push buttons in a dialog auto-default, and one of those becomes the default when it
  // gets the focus. With that off, the default is the button chosen with setDefault.
  button->setAutoDefault(false);
  return button;
}

ValueObjectField* CPlotDialog::AddValueField(int index, QHBoxLayout* row, int editId, int objectId) {
  auto* edit = new QLineEdit(this);
  SetControlId(edit, editId);
  edit->setMinimumSize(kFieldSize);
  edit->resize(kFieldSize);
  row->addWidget(edit, 1);
  auto* object = new QWidget(this);
  SetControlId(object, objectId);
  object->resize(kFieldSize);
  // The record is filled before the field is made over it. The derived constructors call this
  // method, and while their bodies run Pull already reaches their own version.
  Pull(index);
  ValueObjectField* field = CreateValueObjectField(edit, object, &records_[index]);
  fields_[index] = field;
  return field;
}

// The window is given the address of the object pointer in the request, so that it and the command
// work on one pointer and no Pull or Push is needed for it.
CMFSGObjWnd* CPlotDialog::AddObjectWindow(QHBoxLayout* row, int id, GObj** cell, int mode) {
  auto* control = new QWidget(this);
  SetControlId(control, id);
  control->setGeometry(QRect(QPoint(0, 0), kFunctionSize));
  row->addWidget(control, 1);
  auto* window = new CMFSGObjWnd(control, cell, mode, 2);
  window->setFocusPolicy(Qt::StrongFocus);
  return window;
}

void CPlotDialog::ReadField(int index) {
  ValueObjectField* field = fields_[index];
  if (!field) return;
  // A field showing an object keeps the record as it is, and a text that is not valid leaves the
  // last number in place, so Save can call this for a half-filled dialog.
  if (!field->record->object && IsFieldValid(field)) GetFieldValue(field, false);
}

bool CPlotDialog::FieldComplete(int index) const { return fields_[index] && IsFieldValid(fields_[index]); }

void CPlotDialog::RedoLayout() {
  // The windows' texts changed their ideal sizes: the layouts measure them again.
  for (ValueObjectField* field : fields_) {
    if (!field) continue;
    field->window->updateGeometry();
    field->edit->updateGeometry();
    if (QLayout* stack = field->place->layout()) stack->invalidate();
    field->place->updateGeometry();
  }
  for (CMFSGObjWnd* window : windows_)
    if (window) window->updateGeometry();
  if (QLayout* top = layout()) {
    top->invalidate();
    top->activate();
  }
  // The maximum is applied first and the minimum last, so the minimum wins where they conflict.
  // Resizing on a difference alone spares a needless resize when the texts still fit.
  const QSize want = sizeHint().boundedTo(kPlotDialogMaximumSize).expandedTo(minimumWindowSize());
  if (want != size()) resize(want);
}

void CPlotDialog::AfterTypedOver(int index) {
  Push(index);
  RedoLayout();
}

void CPlotDialog::AfterObjectDropped() {
  // The save gives the command the new object, and the load then shows the request as the command
  // left it; the layout is redone last, over the final texts.
  SaveAndApply(true);
  SaveAndApply(false);
  RedoLayout();
}

bool CPlotDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 2; ++i) {
      ValueObjectField* field = fields_[i];
      // A value field counts here just while its window shows an object; when the edit is up, its
      // keys pass on to the edit as usual.
      const bool fieldWindow = field && watched == field->window && field->record->object;
      if (!fieldWindow && (!windows_[i] || watched != windows_[i])) continue;
      if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
        if (fieldWindow) {
          field->window->Clear();
          ShowValueObjectField(field);
          Push(i);
        } else {
          windows_[i]->Clear();
        }
        AfterObjectDropped();
        return true;
      }
      const QString text = key->text();
      // A printable character replaces the object with typed text, and AfterTypedOver stores the
      // result. Object windows outside a value field take no typing, so for them the key goes on
      // to the base.
      if (fieldWindow && text.size() == 1 && text.front().isPrint()) {
        // A "." stands for the decimal separator of the locale.
        TypeIntoField(field, text.front() == u'.' ? SmartEdit::Separator() : text.front());
        AfterTypedOver(i);
        return true;
      }
    }
  }
  return CVMRDialog::eventFilter(watched, event);
}

// --- Plot Points ---

CPlotPoint::CPlotPoint(PlotPointsRequest* request, void* callback, QWidget* parent)
    : CPlotDialog(kPlotPointsLayout, request, callback, parent) {
  auto* column = new QVBoxLayout(this);
  auto* group = new QGroupBox(DialogText(kPlotPointsLayout, kPointsGroupText), this);
  auto* inside = new QVBoxLayout(group);
  auto* radios = new QHBoxLayout;
  QAbstractButton* rectangular = AddRadio(C::kRectangular);
  QAbstractButton* polar = AddRadio(C::kPolar);
  radios->addWidget(rectangular);
  radios->addWidget(polar);
  radios->addStretch();
  inside->addLayout(radios);
  auto* row = new QHBoxLayout;
  row->addWidget(AddText(C::kOpenText));
  inside->addLayout(row);
  column->addWidget(group);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* plot = AddButton(buttons, C::kPlot, QDialogButtonBox::ActionRole);
  // One button serves as Cancel and Done: it ends the dialog through reject either way, and
  // RefreshButtons changes its caption once a point has been plotted.
  QPushButton* done = AddButton(buttons, kIdCancel, QDialogButtonBox::RejectRole);
  QPushButton* help = AddButton(buttons, kIdHelp, QDialogButtonBox::HelpRole);
  column->addWidget(buttons);
  {
    SketchScope scope(sketch());
    AddValueField(0, row, C::kFirstEdit, C::kFirstObject);
    row->addWidget(AddText(C::kCommaText));
    AddValueField(1, row, C::kSecondEdit, C::kSecondObject);
  }
  row->addWidget(AddText(C::kCloseText));
  // textChanged is also emitted when the program sets the text, unlike textEdited, so the buttons
  // follow a field that is cleared or refilled in code. The buttons are built above because
  // RefreshButtons looks them up by id.
  for (ValueObjectField* field : fields_)
    connect(field->edit, &QLineEdit::textChanged, this, [this] { RefreshButtons(); });
  connect(rectangular, &QAbstractButton::clicked, this, [this] { OnRadio(); });
  connect(polar, &QAbstractButton::clicked, this, [this] { OnRadio(); });
  connect(plot, &QPushButton::clicked, this, [this] { OnPlot(); });
  connect(done, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  SaveAndApply(false);
  RefreshButtons();
  fields_[0]->edit->setFocus();
}

bool CPlotPoint::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(PointsPlace(), store, point);
}

int32_t CPlotPoint::DropModeOf(QWidget* focus) const {
  if (!focus) return PlotDropMode::kNoField;
  // The edit and the object window are two faces of one field, so either one having the focus
  // gives the same mode.
  if (focus == fields_[0]->edit || focus == fields_[0]->window) return PlotDropMode::kFirstValue;
  if (focus == fields_[1]->edit || focus == fields_[1]->window) return PlotDropMode::kSecondValue;
  return PlotDropMode::kNoField;
}

void CPlotPoint::Pull(int index) {
  records_[index] = {points()->coordinates[index].number, points()->coordinates[index].measurement};
}

void CPlotPoint::Push(int index) { points()->coordinates[index] = {records_[index].value, records_[index].object}; }

int CPlotPoint::Changed() {
  // The callback travels as a void pointer and is cast back to the type that the maker's caller
  // has to supply; a null one is skipped. The 0 returned asks for no reload, and OnRadio and
  // OnPlot make that call themselves.
  if (auto* change = reinterpret_cast<void (*)(PlotPointsRequest*, int)>(callback()))
    change(points(), AngleUnitInForce());
  return 0;
}

void CPlotPoint::Load() {
  const bool rectangular = points()->mode == 1;
  static_cast<QAbstractButton*>(Control(rectangular ? C::kRectangular : C::kPolar))->setChecked(true);
  // A mode of 1 shows the rectangular closing text; any other mode is polar, where the closing
  // text depends on the angle unit of the sketch that UpdateData made current.
  const uint32_t close = rectangular                               ? kCloseRectangular
                         : AngleUnitInForce() == kAngleUnitRadians ? kCloseRadians
                                                                   : kCloseDegrees;
  static_cast<QLabel*>(Control(C::kCloseText))->setText(Resource(close));
  for (int i = 0; i < 2; ++i) {
    Pull(i);
    ShowValueObjectField(fields_[i]);
  }
  RedoLayout();
}

bool CPlotPoint::Save() {
  points()->mode = static_cast<QAbstractButton*>(Control(C::kRectangular))->isChecked() ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    // An incomplete field does not stop the save: ReadField leaves its record alone, and Push
    // writes back the number it had.
    ReadField(i);
    Push(i);
  }
  return true;
}

void CPlotPoint::RefreshButtons() {
  // Plot is the default button while both fields are complete, otherwise the Cancel or Done button
  // is, so one of the two is the default at a time.
  const bool complete = Complete();
  auto* plot = static_cast<QPushButton*>(Control(C::kPlot));
  auto* done = static_cast<QPushButton*>(Control(kIdCancel));
  plot->setEnabled(complete);
  plot->setDefault(complete);
  done->setDefault(!complete);
  plot->setText(Resource(points()->editing ? kEditCaption : kPlotCaption));
  done->setText(GroupText(kPropertyGroup, plotted_ ? kDoneCaption : kCancelCaption));
}

void CPlotPoint::OnRadio() {
  // The save comes first: it puts the chosen mode in the request, from which the load picks the
  // closing text. In the other order the load would set the radio back to the old mode.
  SaveAndApply(true);
  SaveAndApply(false);
  RefreshButtons();
}

void CPlotPoint::OnPlot() {
  if (!Complete()) return;
  // applyNow has to be set before the save, because the save runs the callback, and the command
  // finds the flag in the request.
  points()->applyNow = 1;
  SaveAndApply(true);
  plotted_ = true;
  SaveAndApply(false);
  // The fields are emptied after the command has had its point, and Push passes the emptied
  // records on to the request, so that the same point does not stay in it for the next save.
  for (int i = 0; i < 2; ++i) {
    ClearField(fields_[i]);
    ShowValueObjectField(fields_[i]);
    // Emptied for the next point: no typed text to check when the focus leaves it.
    fields_[i]->edit->Empty();
    Push(i);
  }
  RedoLayout();
  RefreshButtons();
  FocusField(fields_[0]);
}

void CPlotPoint::AfterTypedOver(int index) {
  CPlotDialog::AfterTypedOver(index);
  RefreshButtons();
}

void CPlotPoint::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    // Enter plots while both fields are complete; it never ends the dialog.
    if (Complete()) OnPlot();
    event->accept();
    return;
  }
  CPlotDialog::keyPressEvent(event);
}

void CPlotPoint::DeliverSketchClick(DialogApplyCallback) {
  SketchScope scope(sketch());
  // The focus is read before the fields are shown again, because showing an object can swap the
  // edit for the object window and move the focus.
  const bool firstFocused = FieldHasFocus(fields_[0]);
  const bool secondFocused = FieldHasFocus(fields_[1]);
  for (int i = 0; i < 2; ++i) {
    // A field whose object did not change is passed over, so a number typed in it stays as it is
    // when the click fills the other field.
    if (records_[i].object == points()->coordinates[i].measurement) continue;
    records_[i].object = points()->coordinates[i].measurement;
    ShowValueObjectField(fields_[i]);
  }
  if (firstFocused) {
    FocusField(fields_[1]);
  } else if (secondFocused) {
    // After the first field the focus goes to the second. After the second it goes back to the
    // first if that is still incomplete, else to the plot button, so a pair can be picked by
    // clicks in either order.
    if (FieldComplete(0)) {
      Control(C::kPlot)->setFocus();
    } else {
      FocusField(fields_[0]);
    }
  }
  RedoLayout();
  RefreshButtons();
}

// --- Plot Value ---

CPlotValue::CPlotValue(PlotValueRequest* request, void* callback, QWidget* parent)
    : CPlotDialog(kPlotValueLayout, request, callback, parent) {
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(AddText(C::kOpenText));
  column->addLayout(row);
  auto* description = new CMfsButton(0, this);
  SetControlId(description, C::kDescription);
  description->SetAlignment(0);
  description->setFocusPolicy(Qt::NoFocus);
  column->addWidget(description);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = AddButton(buttons, kIdOk, QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* cancel = AddButton(buttons, kIdCancel, QDialogButtonBox::RejectRole);
  QPushButton* help = AddButton(buttons, kIdHelp, QDialogButtonBox::HelpRole);
  column->addWidget(buttons);
  {
    SketchScope scope(sketch());
    AddValueField(0, row, C::kFirstEdit, C::kFirstObject);
    row->addWidget(AddText(C::kCommaText));
    windows_[1] = AddObjectWindow(row, C::kSecondObject, &value()->path, CMFSGObjWnd::kModeName);
  }
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  SaveAndApply(false);
  fields_[0]->edit->setFocus();
}

bool CPlotValue::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(ValuePlace(), store, point);
}

int32_t CPlotValue::DropModeOf(QWidget* focus) const {
  if (!focus) return PlotDropMode::kNoField;
  if (focus == fields_[0]->edit || focus == fields_[0]->window) return PlotDropMode::kFirstValue;
  if (focus == windows_[1]) return PlotDropMode::kSecondValue;
  return PlotDropMode::kNoField;
}

void CPlotValue::Pull(int) { records_[0] = {value()->number, value()->valueObject}; }

void CPlotValue::Push(int) {
  value()->number = records_[0].value;
  value()->valueObject = records_[0].object;
}

int CPlotValue::Changed() {
  if (auto* change = reinterpret_cast<void (*)(PlotValueRequest*)>(callback())) change(value());
  // Unlike Plot Points this answers 1, which has the dialog show the request again: the callback
  // may have set a new preview text or OK state, and Load reads both.
  return 1;
}

void CPlotValue::Load() {
  // The field is refilled just when its object differs from the request's. A reload that changes
  // nothing but the preview thus leaves a number being typed alone.
  if (records_[0].object != value()->valueObject) {
    Pull(0);
    ShowValueObjectField(fields_[0]);
  }
  if (value()->path) {
    windows_[1]->RefreshObjectText();
  } else {
    windows_[1]->SetMfsText(nullptr);
  }
  static_cast<CMfsButton*>(Control(C::kDescription))->SetMfsText(ParseMarkup(value()->previewText));
  Control(kIdOk)->setEnabled(value()->okState == kPlotValueOkEnabled);
  // What was shown is noted for DeliverSketchClick, which compares it with the request to tell
  // whether a click took a value.
  shownValue_ = value()->valueObject;
  shownPath_ = value()->path;
  RedoLayout();
}

bool CPlotValue::Save() {
  // An object needs no check of the text. Otherwise the text has to give a number, and on failure
  // false is returned before Push, so the request keeps its former number; the second argument
  // differs while the dialog is being cancelled.
  if (!records_[0].object && !GetFieldValue(fields_[0], !cancelling())) return false;
  Push(0);
  return true;
}

void CPlotValue::DeliverSketchClick(DialogApplyCallback) {
  SketchScope scope(sketch());
  // This is compared before SaveAndApply(false), whose Load sets shownValue_ to the new object;
  // afterwards the two would be equal and the click could not be told apart.
  const bool valueTaken = value()->valueObject != shownValue_;
  SaveAndApply(false);
  if (valueTaken) {
    windows_[1]->setFocus();
  } else if (FieldComplete(0)) {
    Control(kIdOk)->setFocus();
  } else {
    FocusField(fields_[0]);
  }
  RedoLayout();
}

// --- Plot Curve ---

CPlotCurve::CPlotCurve(PlotCurveRequest* request, QWidget* parent)
    : CPlotDialog(kPlotCurveLayout, request, nullptr, parent) {
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  column->addLayout(row);
  auto* heading = new CMfsButton(0, this);
  SetControlId(heading, C::kHeading);
  heading->setFocusPolicy(Qt::NoFocus);
  row->addWidget(heading);
  row->addWidget(AddText(C::kOpenText));
  {
    SketchScope scope(sketch());
    windows_[0] = AddObjectWindow(row, C::kFirstObject, &curve()->first, CMFSGObjWnd::kModeEquation);
    row->addWidget(AddText(C::kCommaText));
    windows_[1] = AddObjectWindow(row, C::kSecondObject, &curve()->second, CMFSGObjWnd::kModeEquation);
  }
  row->addWidget(AddText(C::kCloseText));
  auto* lower = new QHBoxLayout;
  auto* coordinates = new QGroupBox(DialogText(kPlotCurveLayout, C::kCoordinatesGroup), this);
  SetControlId(coordinates, C::kCoordinatesGroup);
  auto* radios = new QVBoxLayout(coordinates);
  QAbstractButton* rectangular = AddRadio(C::kRectangular);
  QAbstractButton* polar = AddRadio(C::kPolar);
  radios->addWidget(rectangular);
  radios->addWidget(polar);
  lower->addWidget(coordinates);
  auto* domain = new QGroupBox(DialogText(kPlotCurveLayout, C::kDomainGroup), this);
  SetControlId(domain, C::kDomainGroup);
  auto* range = new QHBoxLayout(domain);
  auto* minimum = new QLineEdit(domain);
  SetControlId(minimum, C::kDomainMinimum);
  range->addWidget(minimum);
  auto* variable = new CMfsButton(0, domain);
  SetControlId(variable, C::kVariableLine);
  variable->setFocusPolicy(Qt::NoFocus);
  range->addWidget(variable);
  auto* maximum = new QLineEdit(domain);
  SetControlId(maximum, C::kDomainMaximum);
  range->addWidget(maximum);
  lower->addWidget(domain, 1);
  column->addLayout(lower);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = AddButton(buttons, kIdOk, QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* cancel = AddButton(buttons, kIdCancel, QDialogButtonBox::RejectRole);
  QPushButton* help = AddButton(buttons, kIdHelp, QDialogButtonBox::HelpRole);
  column->addWidget(buttons);
  // The smart edits are attached to the plain ones by id, and this has to come before the first
  // load, where ExchangeDomain looks for the same ids.
  AttachSmartEdit(this, C::kDomainMinimum)->setHidden(false);
  AttachSmartEdit(this, C::kDomainMaximum)->setHidden(false);
  {
    SketchScope scope(sketch());
    variable->SetMfsText(VariableLine());
  }
  connect(rectangular, &QAbstractButton::clicked, this, [this] {
    SaveAndApply(true);
    SaveAndApply(false);
  });
  connect(polar, &QAbstractButton::clicked, this, [this] {
    SaveAndApply(true);
    SaveAndApply(false);
  });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  // The request is shown first and the focus set after it: on the second window if the first
  // function is given and the second is not, else on the first window.
  SaveAndApply(false);
  (curve()->first && !curve()->second ? windows_[1] : windows_[0])->setFocus();
}

bool CPlotCurve::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(CurvePlace(), store, point);
}

int32_t CPlotCurve::DropModeOf(QWidget* focus) const {
  if (focus && focus == windows_[0]) return PlotDropMode::kCurveFirst;
  if (focus && focus == windows_[1]) return PlotDropMode::kCurveSecond;
  return PlotDropMode::kNoField;
}

bool CPlotCurve::ExchangeDomain(bool save) {
  FieldDescriptor ends[2] = {{kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0},
                             {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0}};
  // The exchange works on copies, which go back to the request when both ends have passed. If the
  // minimum is accepted and the maximum refused, the range keeps both of its old ends.
  ends[0].value.real = curve()->range[0];
  ends[1].value.real = curve()->range[1];
  bool ok = ExchangeField(this, &ends[0], C::kDomainMinimum, !save, save);
  if (ok) ok = ExchangeField(this, &ends[1], C::kDomainMaximum, !save, save);
  if (ok && save) {
    curve()->range[0] = ends[0].value.real;
    curve()->range[1] = ends[1].value.real;
  }
  return ok;
}

void CPlotCurve::ShowFunctions() {
  for (CMFSGObjWnd* window : windows_) {
    if (*window->cell()) {
      window->RefreshObjectText();
    } else {
      window->SetMfsText(nullptr);
    }
  }
  Control(kIdOk)->setEnabled(curve()->first && curve()->second);
}

void CPlotCurve::Load() {
  const bool polar = curve()->polar != 0;
  static_cast<QAbstractButton*>(Control(polar ? C::kPolar : C::kRectangular))->setChecked(true);
  ShowFunctions();
  static_cast<CMfsButton*>(Control(C::kHeading))->SetMfsText(ParseHeading(polar ? kPolarHeading : kRectangularHeading));
  ExchangeDomain(false);
  RedoLayout();
}

bool CPlotCurve::Save() {
  // The coordinates are stored before the domain is checked, so a refused domain still leaves the
  // new choice in the request.
  curve()->polar = static_cast<QAbstractButton*>(Control(C::kPolar))->isChecked() ? 1 : 0;
  return ExchangeDomain(true);
}

void CPlotCurve::DeliverSketchClick(DialogApplyCallback) {
  SketchScope scope(sketch());
  const bool secondFocused = windows_[1]->hasFocus();
  // If neither window has the focus, the second counts as the other one. The click leads there
  // while it is empty, and to OK once it holds a function.
  CMFSGObjWnd* other = secondFocused ? windows_[0] : windows_[1];
  // The domain's edits keep what is typed in them.
  ShowFunctions();
  if (*other->cell()) {
    Control(kIdOk)->setFocus();
  } else {
    other->setFocus();
  }
  RedoLayout();
}

// --- Plot Table Data ---

CPlotData::CPlotData(FieldDescriptor* record, QWidget* parent)
    : CVMRDialog(nullptr, kPlotTableDataLayout, record, false, parent), sketch_(CurrentSketch()) {
  SetCaption(DialogText(kPlotTableDataLayout, 0));
  setWindowTitle(DialogText(kPlotTableDataLayout, 0));
  auto* column = new QVBoxLayout(this);
  auto* group = new QGroupBox(DialogText(kPlotTableDataLayout, kTableGroupText), this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(DialogText(kPlotTableDataLayout, kColumnChoiceText), group), 0, 0);
  auto* columns = new QHBoxLayout;
  for (const int id : {C::kXColumn, C::kYColumn}) {
    auto* button = new CMenuButton(id, DialogText(kPlotTableDataLayout, id), group);
    SetControlId(button, id);
    button->SetArrowHidden(false);
    button->SetCommandSink([this](int command, CMenuButton*) { ChooseColumn(command); });
    columns->addWidget(button);
  }
  auto* sample = new CMfsButton(1, group);
  SetControlId(sample, C::kSample);
  sample->setFocusPolicy(Qt::NoFocus);
  columns->addWidget(sample, 1);
  grid->addLayout(columns, 0, 1);
  grid->addWidget(new QLabel(DialogText(kPlotTableDataLayout, kCoordinatesText), group), 1, 0);
  auto* radios = new QHBoxLayout;
  for (const int id : {C::kTableRectangular, C::kTablePolar}) {
    auto* radio = new QRadioButton(DialogText(kPlotTableDataLayout, id), group);
    SetControlId(radio, id);
    connect(radio, &QRadioButton::clicked, this, [this, id] {
      // The choice goes into the record at once, since Relabel reads it there to pick the letters:
      // x and y, or r and theta.
      this->record()[PlotTableDataField::kPolar].value.integer = id == C::kTablePolar ? 1 : 0;
      Relabel();
    });
    radios->addWidget(radio);
  }
  grid->addLayout(radios, 1, 1);
  column->addWidget(group);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      AddDialogButton(buttons, kIdOk, DialogText(kPlotTableDataLayout, kIdOk), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* cancel =
      AddDialogButton(buttons, kIdCancel, DialogText(kPlotTableDataLayout, kIdCancel), QDialogButtonBox::RejectRole);
  QPushButton* help =
      AddDialogButton(buttons, kIdHelp, DialogText(kPlotTableDataLayout, kIdHelp), QDialogButtonBox::HelpRole);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  column->addWidget(buttons);
  UpdateData(false);
  Relabel();
}

bool CPlotData::RememberedPosition(bool store, QPoint* point) { return UseRememberedPlace(TablePlace(), store, point); }

bool CPlotData::UpdateData(bool save) {
  FieldDescriptor* fields = record();
  if (!fields) return true;
  const bool rectangularChecked = static_cast<QRadioButton*>(FindControl(this, C::kTableRectangular))->isChecked();
  if (save) {
    // The coordinates are the one thing to save here: ChooseColumn has already written the column
    // choices into the record.
    fields[PlotTableDataField::kPolar].value.integer = rectangularChecked ? 0 : 1;
    return true;
  }
  const bool polar = fields[PlotTableDataField::kPolar].value.integer != 0;
  static_cast<QRadioButton*>(FindControl(this, polar ? C::kTablePolar : C::kTableRectangular))->setChecked(true);
  RebuildSample();
  return true;
}

void CPlotData::RebuildSample() {
  SketchScope scope(sketch_);
  static_cast<CMfsButton*>(FindControl(this, C::kSample))->SetMfsText(BuildCoordinatePairText(record()));
}

void CPlotData::Relabel() {
  SketchScope scope(sketch_);
  const bool polar = record()[PlotTableDataField::kPolar].value.integer != 0;
  const bool italic = PreferencesInForce().italicLabels != 0;
  const int letters[2] = {polar ? kLetterR : kLetterX, polar ? kLetterTheta : kLetterY};
  const int ids[2] = {C::kXColumn, C::kYColumn};
  for (int i = 0; i < 2; ++i) {
    QWidget* button = FindControl(this, ids[i]);
    static_cast<QPushButton*>(button)->setText(GroupText(kLetterGroup, letters[i]));
    if (button->font().italic() != italic) {
      QFont font = button->font();
      font.setItalic(italic);
      button->setFont(font);
    }
  }
}

void CPlotData::ChooseColumn(int command) {
  const int id = command - kMenuButtonCommandOffset;
  if (id != C::kXColumn && id != C::kYColumn) return;
  FieldDescriptor* fields = record();
  FieldDescriptor& choice = fields[id == C::kXColumn ? PlotTableDataField::kXColumn : PlotTableDataField::kYColumn];
  const auto* items = static_cast<const PlotTableItem*>(fields[PlotTableDataField::kItems].value.data);
  if (!items) return;
  const bool polar = fields[PlotTableDataField::kPolar].value.integer != 0;
  // items starts with the axis headings, indexed by PlotTableAxis, and the columns follow from
  // kCount on. The heading is shown disabled with id 0, which the test below treats as no choice.
  const int title = id == C::kXColumn ? (polar ? PlotTableAxis::kR : PlotTableAxis::kX)
                                      : (polar ? PlotTableAxis::kTheta : PlotTableAxis::kY);
  QAction* chosen = nullptr;
  {
    SketchScope scope(sketch_);
    CMfsMenu menu(this);
    if (QAction* heading = menu.AppendMfsItem(0, CopyMfsTree(items[title].text))) heading->setEnabled(false);
    menu.addSeparator();
    // Entries count from 2 up to and including the field's maximum: a maximum of 4 lists 2, 3 and
    // 4. The trees are copied, so the command's own are not handed to the menu.
    for (int32_t entry = 2; entry <= choice.maximum; ++entry) {
      const PlotTableItem& item = items[PlotTableAxis::kCount + PlotColumnOfEntry(entry) - 1];
      QAction* action = menu.AppendMfsItem(entry, CopyMfsTree(item.text));
      if (!action) continue;
      action->setEnabled(item.enabled != 0);
      action->setCheckable(true);
      action->setChecked(entry == choice.value.integer);
    }
    QWidget* button = FindControl(this, id);
    chosen = menu.ExecChoice(button->mapToGlobal(QPoint(0, 0)));
    // The chosen action belongs to the menu, so its number is read before the menu goes at the end
    // of this block. A dismissed menu gives 0 and returns without touching the record, as does
    // picking the entry already in force.
    const int picked = chosen ? chosen->data().toInt() : 0;
    if (picked < 2 || picked == choice.value.integer) return;
    choice.value.integer = picked;
  }
  RebuildSample();
}

// --- the makers ---

namespace {

// Runs the dialog with its help topic. The idle passes of its loop may leave another sketch current (or none):
// the command's sketch is current again for what the command does next.
bool RunPlotDialog(CVMRDialog* dialog, uint32_t helpTopic, Sketch* sketch) {
  const bool ok = RunMadeDialog(dialog, helpTopic);
  if (CurrentSketch() != sketch) SetCurrentSketch(sketch, nullptr);
  return ok;
}

}  // namespace

bool RunPlotPointsDialog(void*, void* callback, void* data, uint32_t) {
  if (!data) return false;
  // The sketch is noted before the dialog runs, and the dialog object is destroyed after
  // RunPlotDialog has made that sketch current again. Without data there is nothing to edit, and
  // the answer is that of Cancel.
  Sketch* sketch = CurrentSketch();
  CPlotPoint dialog(static_cast<PlotPointsRequest*>(data), callback);
  return RunPlotDialog(&dialog, kPlotPointsHelp, sketch);
}

bool RunPlotValueDialog(void*, void* callback, void* data, uint32_t) {
  if (!data) return false;
  Sketch* sketch = CurrentSketch();
  CPlotValue dialog(static_cast<PlotValueRequest*>(data), callback);
  return RunPlotDialog(&dialog, kPlotValueHelp, sketch);
}

bool RunPlotCurveDialogMaker(void*, void*, void* data, uint32_t) {
  if (!data) return false;
  // The curve and table makers pass no callback on, so what the user chose comes back in the data
  // alone.
  Sketch* sketch = CurrentSketch();
  CPlotCurve dialog(static_cast<PlotCurveRequest*>(data));
  return RunPlotDialog(&dialog, kPlotCurveHelp, sketch);
}

bool RunPlotTableDataDialogMaker(void*, void*, void* data, uint32_t) {
  if (!data) return false;
  Sketch* sketch = CurrentSketch();
  CPlotData dialog(static_cast<FieldDescriptor*>(data));
  return RunPlotDialog(&dialog, kPlotTableDataHelp, sketch);
}
