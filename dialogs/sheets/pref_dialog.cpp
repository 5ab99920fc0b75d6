/*
 * Builds a tabbed preferences sheet whose pages are Qt widgets laid over field records owned by
 * the caller's PreferencesDialogState. The constructor of CPrefDlg walks the page kinds in order
 * and adds a page for a kind that has a record and belongs on the sheet. A page creates its
 * controls with numeric ids, and the field exchange in the shared base class uses those ids to
 * load or save the records; the scope boxes and a page's own follow-up step come after it. Some
 * controls skip the exchange and write a record directly, such as the colour swatches and the
 * individual text styles. The System page also translates its back end field and checks two ranges
 * around the exchange, and depends on replaceable probes for what the machine can draw with.
 */
#include "dialogs/sheets/pref_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

#include "dialogs/commands/text_style_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/vmr_dialog.h"
#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "platform/back_buffers.h"
#include "resources/string_table.h"
#include "storage/preferences_dialog.h"

namespace {

constexpr uint32_t kPreferencesCaption = 1396;
constexpr uint32_t kAdvancedPreferencesCaption = 1397;
// Six consecutive string ids, 1398 to 1403, fill the precision lists of the Units page in this
// order.
constexpr uint32_t kFirstPrecisionName = 1398;
constexpr int kPrecisionCount = 6;

constexpr int kUnitTextGroup = 7;
constexpr int kFirstDistanceUnit = 4;
constexpr int kFirstAngleUnit = 7;
constexpr int kPropertyTextGroup = 17;
constexpr int kFirstUnitsStatic = 114;
// Within string group 17, items 114 to 117 are the fixed texts of the Units page, 118 to 120 the
// magnetism list and 121 to 123 the ink list, so the three runs meet without overlapping.
constexpr int kFirstMagnetismItem = 118;
constexpr int kFirstInkItem = 121;

// The page layouts and their anchor controls, by page kind.
constexpr int kPageLayouts[] = {175, 191, 174, 287, 239, 238, 225};
// PrefPage indexes both arrays directly with the page kind and no bounds check, so their order has
// to follow PreferencePageKind and a new kind needs an entry in each.
constexpr int kAnchorControls[] = {1265, 1265, 1265, 1560, 1717, 1730, 1260};

// The scope boxes of the Units, Color and Text pages.
constexpr int kThisSketchBox = 1264;
constexpr int kNewSketchesBox = 1265;
constexpr int kApplyToLabel = -3;

// The Color page: the first swatch, the Interiors swatch and its label, and the fields.
constexpr int kFirstSwatch = 1008;
constexpr int kSwatchCount = 8;
constexpr int kInteriorsSwatch = 1011;
constexpr int kInteriorsLabel = 1716;
constexpr int kFirstSwatchLabel = -11;
// Swatch i edits field 4 + i, so the eight swatches cover fields 4 to 11.
constexpr int kFirstColourField = 4;
constexpr int kRandomColoursField = 3;
constexpr int kRandomColoursBox = 1262;
// The Text page's button for the individual styles.
constexpr int kIndividualStylesButton = 1714;

// The Export page: the scales' texts.
constexpr uint32_t kFirstBitmapScale = 1407;
constexpr int kBitmapScaleCount = 4;
// The Sampling page's edits, in field order.
constexpr int kSampleEdits[] = {1256, 1257, 1258, 1259};
// The System page's controls, the back ends' names and the colour chooser's help topic.
constexpr int kSpeedEdit = 1252;
constexpr int kSpeedUnit = 1254;
constexpr int kResolutionEdit = 1253;
constexpr int kResolutionUnit = 1255;
constexpr int kCodePageList = 1433;
constexpr int kOverrideBox = 1434;
constexpr int kBackEndList = 1700;
// The same number is the random colours box on the Color page and a check box on the Text page.
// That works because FindControl is given the page to search, so an id has to be unique within its
// page, not within the sheet.
constexpr int kEditColourMenuButton = 1262;
constexpr int kResetAllButton = 1260;
constexpr uint32_t kBackEndNone = 1701;
constexpr uint32_t kBackEndDirect3D = 1702;
constexpr uint32_t kBackEndOpenGL = 1703;
constexpr uint32_t kColourChooserHelpTopic = 58;
constexpr uint32_t kStringValueBetween = 1360;
constexpr int kChooserCustomColours = 16;

// A null probe counts as "not available". The Direct3D probe is asked once while a System page is
// built, the OpenGL probe at the moment the user picks that item.
AcceleratedGraphicsProbes gProbes = {IsDirect3DAvailable, IsOpenGLBufferAvailable};

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }
QString Group(int group, int index) { return QString::fromStdU16String(GroupString(group, index)); }

// The stored form is 0x00BBGGRR with red in the lowest byte: 0x00FF8000 gives red 0, green 128,
// blue 255.
QColor ColourOf(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// A swatch of the Color page: a button showing its colour in a rectangle, outlined black (or light grey).
class ColourSwatch : public QPushButton {
 public:
  // The swatch keeps a pointer to the record without owning it and reads the colour when it
  // paints. A changed colour therefore needs just an update(), and the record must outlive the
  // button.
  ColourSwatch(FieldDescriptor* field, QWidget* parent) : QPushButton(parent), field_(field) {
    setMinimumSize(48, 22);
    setAutoDefault(false);
  }
  // update() merely schedules a repaint, so the paint that follows already sees the value assigned
  // after it.
  void SetLightOutline(bool on) {
    if (light_ != on) update();
    light_ = on;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    // drawRect covers one pixel more to the right and below than the rectangle's size, hence the
    // uneven margins. On a 48 by 22 button the box is 35 by 11, its outline 36 by 12, which leaves
    // 6 pixels on the left and right and 5 above and below.
    const QRect box = rect().adjusted(6, 5, -7, -6);
    painter.fillRect(box, ColourOf(field_->value.colour));
    painter.setPen(light_ ? QColor(192, 192, 192) : QColor(Qt::black));
    painter.drawRect(box);
  }

 private:
  FieldDescriptor* field_;
  bool light_ = false;
};

class PrefPage : public VMRPropPage {
 public:
  // The record of the kind must not be null, because the exchange and the derived constructors use
  // it straight away. CPrefDlg ensures this by testing ShowsPage before it creates a page.
  PrefPage(PreferencesDialogState* state, int32_t kind, QWidget* parent)
      : VMRPropPage(kPageLayouts[kind], kAnchorControls[kind], state->records[kind], state, PreferenceControlId, kind,
                    PreferencePanelTable(kind).fieldCount, parent),
        state_(state),
        fields_(state->records[kind]) {
    SetHelpTopicIndex(kFirstPreferencePageHelpTopic + uint32_t(kind));
  }

  // The base exchange goes first so that AfterExchange finds the records and controls already in
  // step. Scope and follow-up run even when the base reports failure, and the result is the base's
  // alone.
  bool ExchangePageFields(bool save) override {
    const bool result = VMRPropPage::ExchangePageFields(save);
    ExchangeScope(save);
    AfterExchange();
    return result;
  }

 protected:
  QString Text(int id) const { return DialogText(layoutId(), id); }
  // Gives the control its id and returns it with its own type, so that creation and numbering fit
  // in one expression. Without the id FindControl could not reach the control.
  template <class T>
  T* Control(T* control, int id) {
    SetControlId(control, id);
    return control;
  }
  QLabel* Label(int id) { return Control(new QLabel(Text(id), this), id); }
  QCheckBox* Check(int id) { return Control(new QCheckBox(Text(id), this), id); }
  QRadioButton* Radio(int id) { return Control(new QRadioButton(Text(id), this), id); }
  QComboBox* Combo(int id, const QStringList& items) {
    auto* combo = Control(new QComboBox(this), id);
    combo->addItems(items);
    return combo;
  }

  // "Apply To:" with the scope boxes, as the page's last row.
  void AddScopeBoxes(QVBoxLayout* layout) {
    // Calling this is also what makes a page take part in the scope exchange. On a page that does
    // not call it both pointers stay null and ExchangeScope returns at once.
    auto* row = new QHBoxLayout;
    row->addWidget(Label(kApplyToLabel));
    thisSketch_ = Check(kThisSketchBox);
    newSketches_ = Check(kNewSketchesBox);
    row->addWidget(thisSketch_);
    row->addWidget(newSketches_);
    row->addStretch(1);
    layout->addLayout(row);
    // A click that leaves both boxes unchecked checks the other one again.
    connect(thisSketch_, &QCheckBox::clicked, this, [this] {
      // Qt emits clicked for a user's click but not for setChecked, so checking the other box here
      // does not start that box's handler in turn.
      if (!thisSketch_->isChecked() && !newSketches_->isChecked()) newSketches_->setChecked(true);
    });
    connect(newSketches_, &QCheckBox::clicked, this, [this] {
      if (!thisSketch_->isChecked() && !newSketches_->isChecked()) thisSketch_->setChecked(true);
    });
  }

  // Hook for what depends on the exchanged values, called after a load and after a save alike. An
  // override must therefore be harmless when repeated.
  virtual void AfterExchange() {}

  PreferencesDialogState* state_;
  FieldDescriptor* fields_;

  void ExchangeScope(bool save) {
    if (!thisSketch_) return;
    if (save) {
      // With the first box off the result is kScopeNewSketches whatever the second box says, so
      // even two unchecked boxes would give a valid scope.
      state_->scope =
          thisSketch_->isChecked() ? (newSketches_->isChecked() ? kScopeBoth : kScopeThisSketch) : kScopeNewSketches;
      return;
    }
    // Stated as "not the other one", so kScopeBoth checks both boxes. Without an open sketch the
    // boxes still show the scope but cannot be changed.
    thisSketch_->setChecked(state_->scope != kScopeNewSketches);
    newSketches_->setChecked(state_->scope != kScopeThisSketch);
    thisSketch_->setEnabled(state_->sketchOpen != 0);
    newSketches_->setEnabled(state_->sketchOpen != 0);
  }

 private:
  QCheckBox* thisSketch_ = nullptr;
  QCheckBox* newSketches_ = nullptr;
};

class PrefUnitPage : public PrefPage {
 public:
  PrefUnitPage(PreferencesDialogState* state, QWidget* parent)
      : PrefPage(state, int(PreferencePageKind::kUnits), parent) {
    QStringList precisions;
    for (int i = 0; i < kPrecisionCount; ++i) precisions << Resource(kFirstPrecisionName + uint32_t(i));
    const QStringList distances = {Group(kUnitTextGroup, kFirstDistanceUnit),
                                   Group(kUnitTextGroup, kFirstDistanceUnit + 1),
                                   Group(kUnitTextGroup, kFirstDistanceUnit + 2)};
    const QStringList angles = {Group(kUnitTextGroup, kFirstAngleUnit), Group(kUnitTextGroup, kFirstAngleUnit + 1),
                                Group(kUnitTextGroup, kFirstAngleUnit + 2)};
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(Label(-1), 0, 1);
    grid->addWidget(Label(-2), 0, 2);
    // These row names come from string group 17 instead of the dialog layout: index 0 to 3 reads
    // items 114 to 117.
    const auto statics = [this](int id, int index) {
      auto* label = Control(new QLabel(Group(kPropertyTextGroup, kFirstUnitsStatic + index), this), id);
      return label;
    };
    grid->addWidget(statics(1113, 0), 1, 0);
    grid->addWidget(Combo(1111, angles), 1, 1);
    grid->addWidget(Combo(1112, precisions), 1, 2);
    grid->addWidget(statics(1109, 1), 2, 0);
    grid->addWidget(Combo(1110, distances), 2, 1);
    grid->addWidget(Combo(1108, precisions), 2, 2);
    grid->addWidget(statics(1116, 2), 3, 0);
    // The third row has no choice of unit, so a fixed text stands where the other rows have a
    // list.
    grid->addWidget(statics(1117, 3), 3, 1);
    grid->addWidget(Combo(1115, precisions), 3, 2);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    AddScopeBoxes(layout);
  }
};

class PrefColorPage : public PrefPage {
 public:
  PrefColorPage(PreferencesDialogState* state, QWidget* parent)
      : PrefPage(state, int(PreferencePageKind::kColor), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* swatches = new QGridLayout;
    // Two columns of four: Points, Lines, Circles, Interiors; Plots, Point Loci, Selection, Background.
    for (int row = 0; row < kSwatchCount / 2; ++row) {
      for (int column = 0; column < 2; ++column) {
        // Numbers run down the columns, not along the rows. Row 1, column 1 gives i = 1 * 4 + 1 =
        // 5, hence control 1013, label -16 and colour field 9.
        const int i = column * (kSwatchCount / 2) + row;
        const int id = kFirstSwatch + i;
        // The Interiors label has 1716 where the series would give -14. AfterExchange looks it up
        // by that id to disable it together with its swatch.
        const int labelId = id == kInteriorsSwatch ? kInteriorsLabel : kFirstSwatchLabel - i;
        auto* swatch = Control(new ColourSwatch(&fields_[kFirstColourField + i], this), id);
        swatches->addWidget(Label(labelId), row, column * 2);
        swatches->addWidget(swatch, row, column * 2 + 1);
        connect(swatch, &QPushButton::clicked, this, [this, i] { PickSwatchColour(i); });
        swatches_[i] = swatch;
      }
    }
    swatches->setColumnStretch(4, 1);
    layout->addLayout(swatches);
    layout->addWidget(Check(1261));
    auto* random = Check(kRandomColoursBox);
    layout->addWidget(random);
    // The box takes effect at once: the page is saved and loaded again.
    connect(random, &QCheckBox::clicked, this, [this] {
      // The reload runs only after a successful save. If the save is refused, the controls keep
      // what the user entered instead of being overwritten from the records.
      if (UpdateData(true)) ExchangePageFields(false);
    });
    layout->addWidget(Check(1159));
    auto* fade = new QHBoxLayout;
    fade->addWidget(Label(-4));
    auto* slider = Control(new QSlider(Qt::Horizontal, this), 1166);
    fade->addWidget(slider, 1);
    fade->addWidget(Label(-5));
    layout->addLayout(fade);
    layout->addStretch(1);
    AddScopeBoxes(layout);
  }

 protected:
  void AfterExchange() override {
    // Read from the record rather than the check box, which is right because the exchange has
    // already brought the two into step.
    const bool random = fields_[kRandomColoursField].value.integer != 0;
    for (const int id : {kInteriorsLabel, kInteriorsSwatch})
      if (QWidget* control = FindControl(this, id)) control->setEnabled(!random);
    swatches_[kInteriorsSwatch - kFirstSwatch]->SetLightOutline(random);
    // The swatches paint from the records, which a load or a reset may have changed without
    // telling the buttons, so they are all repainted.
    for (ColourSwatch* swatch : swatches_) swatch->update();
  }

 private:
  void PickSwatchColour(int i) {
    // A reference into the record: the picked colour lands there at once and not at the next save.
    // Any answer other than 1 from PickColor leaves it as it was.
    uint32_t& colour = fields_[kFirstColourField + i].value.colour;
    uint32_t chosen = colour;
    if (Host().PickColor(colour, 1, &chosen) == 1) {
      // Keeps the 24 colour bits and clears the top byte, so the stored value stays in the
      // 0x00BBGGRR form.
      colour = chosen & 0x00FFFFFF;
      swatches_[i]->update();
    }
  }

  ColourSwatch* swatches_[kSwatchCount] = {};
};

class PrefTextPage : public PrefPage {
 public:
  PrefTextPage(PreferencesDialogState* state, QWidget* parent)
      : PrefPage(state, int(PreferencePageKind::kText), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(-1));
    for (const int id : {1105, 1106}) {
      auto* row = new QHBoxLayout;
      row->addSpacing(16);
      row->addWidget(Check(id), 1);
      layout->addLayout(row);
    }
    for (const int id : {1159, 1160, 1261, 1262, 1713}) layout->addWidget(Check(id));
    auto* styles = Control(new QPushButton(Text(kIndividualStylesButton), this), kIndividualStylesButton);
    styles->setAutoDefault(false);
    connect(styles, &QPushButton::clicked, this, [this] { ChangeIndividualStyles(); });
    auto* row = new QHBoxLayout;
    row->addWidget(styles);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    AddScopeBoxes(layout);
  }

 private:
  // "Text Styles" on copies of the page's styles: OK copies them back, Cancel puts the scope back.
  void ChangeIndividualStyles() {
    void* block = fields_[kTextPageStylesField].value.data;
    if (!block) return;
    // The dialog edits this local copy, so Cancel needs no undo for the styles. The assertion ties
    // the copy's size to the styles in the preferences block, since memcpy would not notice a
    // difference.
    TextStyle styles[kTextKindStyleCount];
    static_assert(sizeof styles == sizeof(DocumentPreferences::textStyles));
    std::memcpy(styles, block, sizeof styles);
    // The text style dialog is given a pointer to the sheet's own scope and may change it, so the
    // scope and the state of both boxes are remembered first for Cancel.
    const int32_t scope = state_->scope;
    // The base class keeps its pointers to the boxes private, so they are looked up by id here and
    // tested for null before use.
    auto* thisSketch = qobject_cast<QCheckBox*>(FindControl(this, kThisSketchBox));
    auto* newSketches = qobject_cast<QCheckBox*>(FindControl(this, kNewSketchesBox));
    const bool thisChecked = thisSketch && thisSketch->isChecked();
    const bool newChecked = newSketches && newSketches->isChecked();
    CVmrTextStyleDialog dialog(this, styles, &state_->scope, window());
    if (dialog.DoModal() == kIdOk) {
      std::memcpy(block, styles, sizeof styles);
      // Reads the scope from this page's boxes, which therefore decide over whatever the dialog
      // left in state_->scope.
      ExchangeScope(true);
      return;
    }
    state_->scope = scope;
    if (thisSketch) thisSketch->setChecked(thisChecked);
    if (newSketches) newSketches->setChecked(newChecked);
  }
};

class PrefStylusPage : public PrefPage {
 public:
  PrefStylusPage(PreferencesDialogState* state, QWidget* parent)
      : PrefPage(state, int(PreferencePageKind::kTools), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(Label(-1), 0, 0);
    grid->addWidget(
        Combo(1442, {Group(kPropertyTextGroup, kFirstMagnetismItem), Group(kPropertyTextGroup, kFirstMagnetismItem + 1),
                     Group(kPropertyTextGroup, kFirstMagnetismItem + 2)}),
        0, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addWidget(Check(1441));
    layout->addWidget(Check(1553));
    auto* opacity = new QHBoxLayout;
    opacity->addWidget(Label(-2));
    auto* edit = Control(new QLineEdit(this), 1252);
    edit->setMaximumWidth(80);
    opacity->addWidget(edit);
    opacity->addWidget(Label(-6));
    opacity->addStretch(1);
    layout->addLayout(opacity);
    auto* balloons = new QHBoxLayout;
    balloons->addWidget(Label(-4));
    for (const int id : {1266, 1267, 1268}) balloons->addWidget(Radio(id));
    balloons->addStretch(1);
    layout->addLayout(balloons);
    auto* ink = new QHBoxLayout;
    ink->addWidget(Label(-5));
    ink->addWidget(Combo(1556, {Group(kPropertyTextGroup, kFirstInkItem), Group(kPropertyTextGroup, kFirstInkItem + 1),
                                Group(kPropertyTextGroup, kFirstInkItem + 2)}));
    // The width buttons are a group of their own, apart from the balloons' buttons.
    auto* widthBox = new QWidget(this);
    auto* width = new QHBoxLayout(widthBox);
    width->setContentsMargins(0, 0, 0, 0);
    // Qt makes radio buttons with the same parent exclude one another. These two get widthBox as
    // parent instead of going through Radio(), which would join them to 1266 to 1268 and allow one
    // choice among all five.
    for (const int id : {1557, 1558}) width->addWidget(Control(new QRadioButton(Text(id), widthBox), id));
    ink->addWidget(widthBox);
    ink->addStretch(1);
    layout->addLayout(ink);
    layout->addStretch(1);
  }
};

class PrefExportPage : public PrefPage {
 public:
  PrefExportPage(PreferencesDialogState* state, QWidget* parent)
      : PrefPage(state, int(PreferencePageKind::kExport), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Check(1159));
    auto* scale = new QHBoxLayout;
    scale->addWidget(Label(-1));
    QStringList scales;
    // String ids 1407 to 1410, in the order of the list's items.
    for (int i = 0; i < kBitmapScaleCount; ++i) scales << Resource(kFirstBitmapScale + uint32_t(i));
    scale->addWidget(Combo(1280, scales));
    scale->addStretch(1);
    layout->addLayout(scale);
    for (const int id : {1266, 1267}) layout->addWidget(Radio(id));
    layout->addStretch(1);
  }
};

class PrefSamplePage : public PrefPage {
 public:
  PrefSamplePage(PreferencesDialogState* state, QWidget* parent)
      : PrefPage(state, int(PreferencePageKind::kSampling), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Row i pairs edit kSampleEdits[i] with label -1 - i: row 2 holds edit 1258 beside label -3.
    for (int i = 0; i < int(std::size(kSampleEdits)); ++i) {
      auto* edit = Control(new QLineEdit(this), kSampleEdits[i]);
      edit->setMaximumWidth(100);
      grid->addWidget(Label(-1 - i), i, 0);
      grid->addWidget(edit, i, 1);
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    // The sample counts follow the maximum as it is typed.
    auto* maximum = static_cast<QLineEdit*>(FindControl(this, kSampleEdits[kSamplingMaximumField]));
    // textEdited reports typing but not setText, so loading the page does not start a live apply.
    connect(maximum, &QLineEdit::textEdited, this, [this](const QString& text) {
      bool ok = false;
      const int value = text.toInt(&ok);
      FieldDescriptor& field = fields_[kSamplingMaximumField];
      // Half-typed text is skipped without a message and the record keeps its last valid value.
      // With a minimum of 50, for instance, typing "5" on the way to "500" changes nothing.
      if (!ok || value < field.minimum || value > field.maximum) return;
      field.value.integer = value;
      PreferencesLiveApply(state_);
    });
  }
};

class PrefSystemPage : public PrefPage {
 public:
  // The answer about Direct3D is kept for the life of the page, because the list's items and both
  // translations between items and back ends must agree on whether that entry exists.
  PrefSystemPage(PreferencesDialogState* state, QWidget* parent)
      : PrefPage(state, int(PreferencePageKind::kSystem), parent), direct3D_(gProbes.direct3D && gProbes.direct3D()) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const auto number = [this](int id) {
      auto* edit = Control(new QLineEdit(this), id);
      edit->setMaximumWidth(100);
      return edit;
    };
    grid->addWidget(Label(-1), 0, 0);
    grid->addWidget(number(kSpeedEdit), 0, 1);
    grid->addWidget(Control(new QLabel(this), kSpeedUnit), 0, 2);
    grid->addWidget(Label(-2), 1, 0);
    grid->addWidget(number(kResolutionEdit), 1, 1);
    grid->addWidget(Control(new QLabel(this), kResolutionUnit), 1, 2);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    auto* language = new QHBoxLayout;
    // override has a special meaning only in a member function's declaration, so it can serve as
    // an ordinary variable name here.
    auto* override = Check(kOverrideBox);
    language->addWidget(override);
    QStringList pages;
    for (const OfferedCodePage& page : OfferedCodePages()) pages << QString::fromStdU16String(page.name);
    language->addWidget(Combo(kCodePageList, pages));
    language->addStretch(1);
    layout->addLayout(language);
    // The box takes effect at once: the list follows it and the page is saved.
    connect(override, &QCheckBox::clicked, this, [this](bool checked) {
      // The record and the list's flags are set before UpdateData, so that the save already treats
      // the code page list as on or off to match the box.
      fields_[kSystemOverrideField].value.integer = checked ? 1 : 0;
      fields_[kSystemCodePageField].flags = checked ? kCodePageListOn : kCodePageListOff;
      if (QWidget* list = FindControl(this, kCodePageList)) list->setEnabled(checked);
      UpdateData(true);
    });

    auto* graphics = new QHBoxLayout;
    graphics->addWidget(Label(-3));
    // OpenGL is the last item whether there are two or three, and the handler below relies on that
    // when it compares with count() - 1.
    QStringList backEnds = {Resource(kBackEndNone)};
    if (direct3D_) backEnds << Resource(kBackEndDirect3D);
    backEnds << Resource(kBackEndOpenGL);
    auto* backEnd = Combo(kBackEndList, backEnds);
    graphics->addWidget(backEnd);
    graphics->addStretch(1);
    layout->addLayout(graphics);
    connect(backEnd, &QComboBox::activated, this, [this, backEnd](int item) {
      // OpenGL is refused when it cannot draw here.
      if (item != backEnd->count() - 1 || (gProbes.openGL && gProbes.openGL())) return;
      ShowAlert(kResultOpenGLUnsupported, 0);
      // Falls back to the entry before OpenGL: from 2 to Direct3D in a list of three, from 1 to
      // none in a list of two. setCurrentIndex does not emit activated, so the handler is not
      // entered again.
      backEnd->setCurrentIndex(item - 1);
    });

    auto* buttons = new QHBoxLayout;
    for (const int id : {kEditColourMenuButton, kResetAllButton}) {
      auto* button = Control(new QPushButton(Text(id), this), id);
      button->setAutoDefault(false);
      buttons->addWidget(button);
      connect(button, &QPushButton::clicked, this, [this, id] {
        if (id == kEditColourMenuButton) {
          EditColourMenu();
          return;
        }
        ResetAllPreferences(state_);
        // The reset changes the records, so the page must be loaded from them; otherwise the old
        // control values would go back at the next save.
        ExchangePageFields(false);
        update();
      });
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
  }

  // The back end field holds a list item just while the base exchange runs. A load puts the stored
  // value back afterwards, a save translates the chosen item. The old speed and resolution are
  // taken beforehand because the base overwrites them, and the second range is checked only if the
  // first passed, so one message appears at a time.
  bool ExchangePageFields(bool save) override {
    FieldDescriptor& backEnd = fields_[kSystemBackEndField];
    const int32_t stored = backEnd.value.integer;
    const double kept[] = {fields_[kSystemSpeedField].value.real, fields_[kSystemResolutionField].value.real};
    // The list shows items, the record holds back ends.
    if (!save) backEnd.value.integer = ItemOfBackEnd(stored);
    bool result = PrefPage::ExchangePageFields(save);
    backEnd.value.integer = save ? BackEndOfItem(backEnd.value.integer) : stored;
    if (save && result) result = CheckRange(kSystemSpeedField, kSpeedEdit, kept[0]);
    if (save && result) result = CheckRange(kSystemResolutionField, kResolutionEdit, kept[1]);
    return result;
  }

 private:
  // Without Direct3D the list has two items, so stored 2 shows as item 1 and BackEndOfItem turns
  // item 1 back into 2. With it, items and back ends have the same numbers, limited to 2.
  int32_t ItemOfBackEnd(int32_t backEnd) const {
    if (backEnd <= 0) return 0;
    return direct3D_ ? std::min(backEnd, 2) : 1;
  }
  int32_t BackEndOfItem(int32_t item) const {
    if (item <= 0) return 0;
    return direct3D_ ? std::min(item, 2) : 2;
  }

  // A speed or resolution outside its range is refused with the range message; the field keeps its value.
  bool CheckRange(int field, int editId, double kept) {
    FieldDescriptor& value = fields_[field];
    if (value.value.real >= value.minimum && value.value.real <= value.maximum) return true;
    value.value.real = kept;
    QString message = Resource(kStringValueBetween);
    // Each pass replaces the first "%d" still present, so the minimum fills the first place and
    // the maximum the second. A text with fewer places is left without that number.
    for (const int32_t bound : {value.minimum, value.maximum}) {
      const qsizetype at = message.indexOf(QLatin1String("%d"));
      if (at >= 0) message.replace(at, 2, QString::number(bound));
    }
    ShowDialogMessage(message);
    if (auto* edit = qobject_cast<QLineEdit*>(FindControl(this, editId))) {
      edit->setFocus();
      edit->selectAll();
    }
    return false;
  }

  // The colour chooser over the colour menu's list copy: its first colours are the chooser's custom colours,
  // and come back into the copy on OK.
  void EditColourMenu() {
    auto* list = static_cast<uint32_t*>(fields_[kSystemColourListField].value.data);
    if (!list) return;
    // Entry 0 of the list is its length and the colours follow from entry 1. Qt has 16 custom
    // colour slots, so a longer list is edited in its first 16 colours and the rest stay
    // untouched.
    const int count = std::min<int>(int(list[0]), kChooserCustomColours);
    // Qt's custom colours belong to the whole application, not to one chooser. They are saved here
    // and put back at the end after OK and Cancel alike.
    QColor before[kChooserCustomColours];
    for (int i = 0; i < kChooserCustomColours; ++i) before[i] = QColorDialog::customColor(i);
    for (int i = 0; i < count; ++i) QColorDialog::setCustomColor(i, ColourOf(list[1 + i]));
    QColorDialog chooser(count > 0 ? ColourOf(list[1]) : QColor(Qt::black), window());
    // Qt's own dialog is needed for the button box found below, to which the Help button is added;
    // a native chooser would not offer one.
    chooser.setOption(QColorDialog::DontUseNativeDialog);
    if (auto* box = chooser.findChild<QDialogButtonBox*>()) {
      box->addButton(QDialogButtonBox::Help);
      connect(box, &QDialogButtonBox::helpRequested, &chooser, [] {
        if (DialogFrame().OpenHelpTopic) DialogFrame().OpenHelpTopic(kColourChooserHelpTopic);
      });
    }
    if (chooser.exec() == QDialog::Accepted) {
      // The result is the set of custom colours, not the colour selected in the chooser. The
      // packing is the reverse of ColourOf, and the list's length does not change.
      for (int i = 0; i < count; ++i) {
        const QColor colour = QColorDialog::customColor(i);
        list[1 + i] = uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
      }
    }
    for (int i = 0; i < kChooserCustomColours; ++i) QColorDialog::setCustomColor(i, before[i]);
  }

  bool direct3D_;
};

// Whether the sheet shows the page of a kind: the basic pages only on the basic sheet, each page only when
// the engine built its record.
bool ShowsPage(const PreferencesDialogState& state, bool advanced, int kind) {
  // On the basic sheet a null record is the one thing that keeps a kind out; no test here excludes
  // the advanced kinds.
  return state.records[kind] && (!advanced || kind >= kFirstAdvancedPreferencePage);
}

// The tab of the start page: the pages shown before it.
int StartIndex(const PreferencesDialogState& state, bool advanced) {
  // With records for kinds 0 to 3 on the basic sheet and start page 2 the index is 2; if kind 1
  // has no record it is 1. Sharing ShowsPage with the constructor keeps the index in line with the
  // tabs.
  int index = 0;
  for (int kind = 0; kind < state.startPage && kind < kPreferencePageKindCount; ++kind)
    if (ShowsPage(state, advanced, kind)) ++index;
  return index;
}

}  // namespace

// The start index is worked out before any page exists, so it must follow from the state alone. A
// new page kind needs a case in the switch, since page would otherwise reach AddPage as null.
CPrefDlg::CPrefDlg(DialogApplyCallback apply, PreferencesDialogState* state, bool advanced, QWidget* parent)
    : CVMRPropSheet(Resource(advanced ? kAdvancedPreferencesCaption : kPreferencesCaption), parent,
                    StartIndex(*state, advanced), false, state, apply) {
  // The pages in table order.
  for (int kind = 0; kind < kPreferencePageKindCount; ++kind) {
    if (!ShowsPage(*state, advanced, kind)) continue;
    VMRPropPage* page = nullptr;
    switch (PreferencePageKind(kind)) {
      case PreferencePageKind::kUnits:
        page = new PrefUnitPage(state, this);
        break;
      case PreferencePageKind::kColor:
        page = new PrefColorPage(state, this);
        break;
      case PreferencePageKind::kText:
        page = new PrefTextPage(state, this);
        break;
      case PreferencePageKind::kTools:
        page = new PrefStylusPage(state, this);
        break;
      case PreferencePageKind::kExport:
        page = new PrefExportPage(state, this);
        break;
      case PreferencePageKind::kSampling:
        page = new PrefSamplePage(state, this);
        break;
      case PreferencePageKind::kSystem:
        page = new PrefSystemPage(state, this);
        break;
    }
    AddPage(page, DialogText(kPageLayouts[kind], 0));
  }
}

CPrefDlg::~CPrefDlg() {
  // The pages still exist here because the base class is destroyed after this body. A sheet
  // without pages records nothing.
  if (VMRPropPage* page = activePage()) SetLastPreferencePage(page->pageKind());
}

bool MakePreferencesDialog(void*, void* callback, void* data, uint32_t) {
  auto* state = static_cast<PreferencesDialogState*>(data);
  if (!state) return false;
  // The sheet lives on the stack, so its destructor records the last page before the caller gets
  // the result, after OK and Cancel alike. Without a state no sheet is opened and the answer is
  // false.
  CPrefDlg sheet(reinterpret_cast<DialogApplyCallback>(callback), state, state->advanced != 0);
  return sheet.DoModal() == kIdOk;
}

// Returns the old pair so that a caller can put it back. A System page already built keeps its
// earlier Direct3D answer but asks the new OpenGL probe.
AcceleratedGraphicsProbes SetAcceleratedGraphicsProbes(AcceleratedGraphicsProbes probes) {
  const AcceleratedGraphicsProbes previous = gProbes;
  gProbes = probes;
  return previous;
}
