/*
 * Edits text styles stored as small integer words, where 0 or less means not set. LoadControls
 * fills the widgets from a style, and SaveControls checks them and writes them back as a whole.
 * Both work on the style that the virtual EditedStyle names, so the dialog for several text types
 * reuses the same controls by changing an index, saving the old type before loading the new one.
 * The swatch and preview hold no copy of the style; they ask the dialog when they paint, so a
 * handler only has to call Redraw. A chosen colour goes straight into the style, as no control
 * holds it.
 */
#include "dialogs/commands/text_style_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "dialogs/controls/menu_button.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/dialog_makers.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "render/draw_port.h"
#include "resources/string_table.h"
#include "text/styles/current_text_format.h"
#include "text/styles/text_style_ops.h"

namespace {

namespace C = TextStyleControl;

constexpr uint32_t kStringSizeRange = 215;
constexpr int kExampleGroup = 3;
constexpr int kExampleIndex = 28;
constexpr int kTextTypeGroup = 17;
constexpr int kFirstTextType = 137;
// Bounds both the rows of the type list and the index into the caller's styles, so that array must
// hold at least this many entries.
constexpr int kTextTypeCount = 6;
constexpr int kSizeTextLength = 40;
constexpr int kRecentFontLimit = 6;
constexpr int kFaceIndent = 6;
constexpr int kPreviewHeight = 48;
constexpr int kColourButtonWidth = 30;
// The apply-to states.
constexpr int32_t kApplyThisSketch = 0;
constexpr int32_t kApplyNewSketches = 1;
constexpr int32_t kApplyBoth = 2;

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }
QString Group(int group, int index) { return QString::fromStdU16String(GroupString(group, index)); }
// The low byte is red: 0x000000FF gives QColor(255, 0, 0), and 0x00FF0000 gives blue.
QColor ColourOf(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

RememberedPlace& FontDialogPlace() {
  static RememberedPlace place;
  return place;
}

// The font list's items: the face name 6 pixels in; the empty item between the recent faces and the others
// is a grey line across the middle.
class FaceDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the whole row itself without calling the base class, so background, selection and focus
  // frame all have to be drawn here.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(r, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    // Empty text marks the separator. In a row 20 pixels high whose top is 100, the line runs at y
    // = 110, four pixels short of each side.
    if (text.isEmpty()) {
      painter->setPen(palette.color(QPalette::Disabled, QPalette::Text));
      const int y = r.top() + r.height() / 2;
      painter->drawLine(r.left() + 4, y, r.right() - 4, y);
      return;
    }
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(r.adjusted(kFaceIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
      // A one pixel pen draws the right and bottom edges of a rectangle just outside its size; the
      // -1 keeps the frame inside the row.
      painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
};

// The colour swatch: a menu-button face with the style's colour (black without one).
class StyleSwatch : public QPushButton {
 public:
  StyleSwatch(CVmrFontDialog* dialog, QWidget* parent) : QPushButton(parent), dialog_(dialog) {
    // Push buttons in a QDialog are auto-default, so without this Enter could press the swatch
    // instead of OK.
    setAutoDefault(false);
    setFixedWidth(kColourButtonWidth);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    DrawMenuButton(&painter, rect(), isEnabled(), hasFocus(), QString(), 0, palette());
    // Asked at each paint, because the edited style changes when another text type is selected.
    const TextStyle* style = dialog_->EditedStyle();
    uint32_t colour = 0;
    const bool has = style && StyleColourOrDefault(style, &colour);
    // Painted over the button face, leaving 3 pixels of it at the top, right and bottom; at the
    // fixed width of 30 the fill is 27 wide. A style without a colour shows black here, not the
    // view's text colour that StyleColourOrDefault supplies.
    painter.fillRect(QRect(0, 3, width() - 3, height() - 6), has ? ColourOf(colour) : QColor(Qt::black));
  }

 private:
  CVmrFontDialog* dialog_;
};

// The preview: "Example" in the style's font and colour on white.
class StylePreview : public QPushButton {
 public:
  StylePreview(CVmrFontDialog* dialog, QWidget* parent) : QPushButton(parent), dialog_(dialog) {
    setAutoDefault(false);
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(kPreviewHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Comes from the controls and not only from the stored style, so choices that are not saved
    // yet are already visible.
    const TextStyle style = dialog_->PreviewStyle();
    QFont font = painter.font();
    Host().TextStyleToLogFont(&font, style);
    painter.setFont(font);
    uint32_t colour = 0;
    // The red word is tested first, so a style without a colour gets black and the sketch port is
    // not consulted.
    painter.setPen(style.word[kStyleRed] >= 1 && StyleColourOrDefault(&style, &colour) ? ColourOf(colour)
                                                                                       : QColor(Qt::black));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, Group(kExampleGroup, kExampleIndex));
  }

 private:
  CVmrFontDialog* dialog_;
};

// The apply-to state of the two boxes.
int32_t ScopeOf(bool thisSketch, bool newSketches) {
  // With neither box checked this gives kApplyNewSketches; OnScopeClicked checks one of them
  // before it asks.
  if (!thisSketch) return kApplyNewSketches;
  return newSketches ? kApplyBoth : kApplyThisSketch;
}

}  // namespace

// --- the colour rule ---

bool StyleColourOrDefault(const TextStyle* style, uint32_t* colour) {
  // The red word alone tells whether there is a colour. Channels are stored one higher than their
  // value so that 0 can mean not set: words 256, 1, 1 give 255, 0, 0, which is 0x000000FF.
  // Clamping turns an unset green or blue into 0 and keeps oversized words from spilling into the
  // next byte.
  if (style && style->word[kStyleRed] >= 1) {
    const auto channel = [&](int word) { return uint32_t(std::clamp<int>(style->word[word] - 1, 0, 255)); };
    *colour = channel(kStyleRed) | channel(kStyleGreen) << 8 | channel(kStyleBlue) << 16;
    return true;
  }
  // The result is false here, but colour is still filled in, so callers can use it as a starting
  // colour. The mask keeps the three colour bytes.
  DrawPort* port = nullptr;
  *colour = Host().GetCurrentSketchPort(&port) && port ? uint32_t(port->ContrastTextColour & 0xFFFFFF) : 0u;
  return false;
}

// The result of StyleColourOrDefault is ignored on purpose: the chooser needs a starting colour
// whether it is the style's own or the default.
bool GetStyleColorOrDefault(const TextStyle* style, uint32_t* chosen) {
  uint32_t start = 0;
  StyleColourOrDefault(style, &start);
  return Host().PickColor(start, 1, chosen) == 1;
}

// --- the three-state boxes ---

StyleWordBox::StyleWordBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) { setTristate(true); }

// Remembers whether the word was unset, since nextCheckState offers the partial state again only
// in that case. Words of 2 and above show as checked.
void StyleWordBox::ShowWord(int word) {
  wasUnset_ = word <= 0;
  setCheckState(word <= 0 ? Qt::PartiallyChecked : word >= 2 ? Qt::Checked : Qt::Unchecked);
}

// The partial state hands back the previous word, so a property the user leaves alone is not
// turned into off.
int16_t StyleWordBox::Word(int16_t previous) const {
  switch (checkState()) {
    case Qt::Unchecked:
      return 1;
    case Qt::Checked:
      return 2;
    default:
      return previous;
  }
}

// Replaces Qt's own order of states. Qt calls it on a click before it emits clicked, so the Redraw
// connected to that signal already sees the new state. With a word that was set, the partial state
// cannot be reached by clicking.
void StyleWordBox::nextCheckState() {
  switch (checkState()) {
    case Qt::Unchecked:
      setCheckState(Qt::Checked);
      break;
    case Qt::Checked:
      setCheckState(wasUnset_ ? Qt::PartiallyChecked : Qt::Unchecked);
      break;
    default:
      setCheckState(Qt::Unchecked);
      break;
  }
}

// --- Text Style ---

CVmrFontDialog::CVmrFontDialog(int layoutId, TextStyle* style, QWidget* parent)
    : CVMRDialog(nullptr, layoutId, style, false, parent), style_(style) {
  SetCaption(DialogText(layoutId, 0));
  setWindowTitle(DialogText(layoutId, 0));
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(BuildStyleControls(), 1);
  // EditedStyle would not reach an override from this constructor, so style_ is used directly.
  // CVmrTextStyleDialog passes null, skips this load and does its own once its members are ready.
  if (style_) LoadControls(*style_);
}

CVmrFontDialog::CVmrFontDialog(QWidget* parent) : CVmrFontDialog(kFontDialogLayout, nullptr, parent) {}

bool CVmrFontDialog::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(FontDialogPlace(), store, point);
}

TextStyle* CVmrFontDialog::EditedStyle() { return style_; }

StyleWordBox* CVmrFontDialog::box(int id) const {
  switch (id) {
    case C::kBold:
      return bold_;
    case C::kItalic:
      return italic_;
    case C::kUnderline:
      return underline_;
    default:
      return nullptr;
  }
}

QWidget* CVmrFontDialog::BuildStyleControls() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* top = new QHBoxLayout;
  faces_ = new QComboBox(column);
  SetControlId(faces_, C::kFaces);
  // A combo box does not take ownership of its delegate; making it a child of faces_ gets it
  // deleted with the box.
  faces_->setItemDelegate(new FaceDelegate(faces_));
  faces_->setMinimumContentsLength(24);
  // activated is emitted when the user picks an item, not when code sets the index, so loading a
  // style does not count as choosing a face.
  connect(faces_, &QComboBox::activated, this, [this] { OnFaceChosen(); });
  top->addWidget(faces_, 1);
  sizes_ = new QComboBox(column);
  SetControlId(sizes_, C::kSize);
  sizes_->setEditable(true);
  // Without this, Enter in the edit field would add the typed size to the list.
  sizes_->setInsertPolicy(QComboBox::NoInsert);
  sizes_->setMinimumContentsLength(4);
  connect(sizes_, &QComboBox::editTextChanged, this, [this](const QString& text) { OnSizeEdited(text); });
  connect(sizes_, &QComboBox::activated, this, [this] { Redraw(); });
  top->addWidget(sizes_);
  layout->addLayout(top);

  auto* boxes = new QHBoxLayout;
  const auto addBox = [&](int id) {
    auto* box = new StyleWordBox(DialogText(layoutId(), id), column);
    SetControlId(box, id);
    connect(box, &QCheckBox::clicked, this, [this] { Redraw(); });
    boxes->addWidget(box);
    return box;
  };
  bold_ = addBox(C::kBold);
  italic_ = addBox(C::kItalic);
  underline_ = addBox(C::kUnderline);
  boxes->addStretch(1);
  auto* colourLabel = new QLabel(DialogText(layoutId(), C::kColourLabel), column);
  SetControlId(colourLabel, C::kColourLabel);
  boxes->addWidget(colourLabel);
  // The menu button and the swatch look like one split button.
  auto* colour = new QHBoxLayout;
  colour->setSpacing(0);
  colourMenu_ = new CMenuButton(C::kColourMenu, QString(), column);
  colourMenu_->setFixedWidth(kMenuButtonArrowWidth);
  colourMenu_->SetCommandSink([this](int, CMenuButton*) { OnColourMenu(); });
  swatch_ = new StyleSwatch(this, column);
  SetControlId(swatch_, C::kColourSwatch);
  // swatch_ is kept as a plain QWidget, so the cast is needed to reach the button's signal; the
  // object made above is a StyleSwatch, which derives from QPushButton.
  connect(static_cast<QPushButton*>(swatch_), &QPushButton::clicked, this, [this] { OnColourSwatch(); });
  colour->addWidget(swatch_);
  colour->addWidget(colourMenu_);
  boxes->addLayout(colour);
  layout->addLayout(boxes);

  preview_ = new StylePreview(this, column);
  SetControlId(preview_, C::kPreview);
  layout->addWidget(preview_, 1);
  layout->addWidget(BuildButtons());
  return column;
}

QWidget* CVmrFontDialog::BuildButtons() {
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = AddStandardButton(buttons, kIdOk);
  ok->setDefault(true);
  QPushButton* cancel = AddStandardButton(buttons, kIdCancel);
  QPushButton* help = AddStandardButton(buttons, kIdHelp);
  help->setEnabled(HelpTopicsAvailable());
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  return buttons;
}

// Rebuilds the list in two passes: the font table in order, then the recent faces inserted above
// it. A recent face therefore appears twice, and a search by name finds the upper copy first.
void CVmrFontDialog::FillFontList() {
  const QString shown = faces_->currentText();
  const bool blocked = faces_->blockSignals(true);
  faces_->clear();
  // Starts at 1 because position 0 is the default face, which is not offered. The first empty name
  // ends the table.
  for (int position = 1;; ++position) {
    const std::u16string face = Host().FontTableFace(position);
    if (face.empty()) break;
    faces_->addItem(QString::fromStdU16String(face), position);
  }
  int recent = 0;
  for (int i = 0; i < kRecentFontLimit; ++i) {
    const int position = CurrentTextFormat().GetRecentFont(i);
    if (position < 0) break;
    const std::u16string face = Host().FontTableFace(position);
    // A recent position that gives no name is skipped without leaving a gap; recent counts only
    // the faces inserted.
    if (face.empty()) continue;
    faces_->insertItem(recent++, QString::fromStdU16String(face), position);
  }
  if (recent > 0) faces_->insertItem(recent, QString(), -1);
  // The selection is restored by name because the rows have moved. An empty name must not be
  // searched for, as it would match the separator.
  faces_->setCurrentIndex(shown.isEmpty() ? -1 : faces_->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
  faces_->blockSignals(blocked);
}

void CVmrFontDialog::LoadControls(const TextStyle& style) {
  // The list is filled on the first load only; later loads, such as a change of text type, just
  // select another row.
  if (faces_->count() == 0) FillFontList();
  // A font word past the table shows no face; saving keeps the word unless a face is chosen.
  const bool facesBlocked = faces_->blockSignals(true);
  // Cleared before the lookup so that a style with no font, or with a face not in the list, does
  // not go on showing the previous style's face.
  faces_->setCurrentIndex(-1);
  shownFace_.clear();
  const int font = style.word[kStyleFont];
  if (font > 0) {
    // The font word is the table position plus one, which leaves 0 for not set: word 5 names
    // position 4. SaveControls adds the one back.
    const QString face = QString::fromStdU16String(Host().FontTableFace(font - 1));
    const int index = face.isEmpty() ? -1 : faces_->findText(face, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
      faces_->setCurrentIndex(index);
      shownFace_ = face;
    }
  }
  faces_->blockSignals(facesBlocked);

  const bool sizesBlocked = sizes_->blockSignals(true);
  // Rebuilt on each load to drop a nonstandard size inserted for the style shown before.
  sizes_->clear();
  for (int size : kStandardFontSizes) sizes_->addItem(QString::asprintf("%i", size));
  const int size = style.word[kStyleSize];
  if (size >= 1) {
    const QString text = QString::asprintf("%i", size);
    int index = sizes_->findText(text, Qt::MatchExactly);
    if (index < 0) {
      // Keeps the list ascending. Size 20 goes in front of 24, at index 6; size 100 has no larger
      // neighbour, so the index is 11 and it goes at the end.
      const int* larger = std::find_if(std::begin(kStandardFontSizes), std::end(kStandardFontSizes),
                                       [size](int standard) { return standard > size; });
      index = int(larger - std::begin(kStandardFontSizes));
      sizes_->insertItem(index, text);
    }
    sizes_->setCurrentIndex(index);
  } else {
    sizes_->setCurrentIndex(-1);
    // An empty text stands for a size that is not set, and SaveControls then leaves the size word
    // alone.
    sizes_->setEditText(QString());
  }
  sizes_->blockSignals(sizesBlocked);

  bold_->ShowWord(style.word[kStyleWeight]);
  italic_->ShowWord(style.word[kStyleSlant]);
  underline_->ShowWord(style.word[kStyleUnderline]);
  // Needed here because the signals that would normally lead to a repaint were blocked during the
  // load.
  Redraw();
}

bool CVmrFontDialog::SaveControls(TextStyle* style, bool report) {
  // Changes are made to a copy that is assigned only after the size has passed, so a refused size
  // leaves the caller's style entirely unchanged, including its face and boxes. It starts from the
  // current style, which keeps the words no control covers, such as the colour.
  TextStyle saved = *style;
  const QString face = faces_->currentIndex() >= 0 ? faces_->currentText() : QString();
  if (!face.isEmpty()) {
    const int position = Host().FindFontIndexByFace(face.toStdU16String());
    // Only positions above 0 are stored, matching the list, which leaves out the default face.
    // With no face selected the old font word stays.
    if (position > 0) saved.word[kStyleFont] = int16_t(position + 1);
  }
  saved.word[kStyleWeight] = bold_->Word(saved.word[kStyleWeight]);
  saved.word[kStyleSlant] = italic_->Word(saved.word[kStyleSlant]);
  saved.word[kStyleUnderline] = underline_->Word(saved.word[kStyleUnderline]);
  const QString text = sizes_->currentText().left(kSizeTextLength);
  if (!text.isEmpty()) {
    bool ok = false;
    const qlonglong size = text.toLongLong(&ok);
    // Also catches a run of digits too long for the number type, as toLongLong then reports
    // failure. The upper limit of 1638 fits the 16-bit word.
    if (!ok || size < kSmallestStyleSize || size > kLargestStyleSize) {
      // The preview saves with report off on each repaint, so a half-typed size must not bring up
      // a message or move the focus.
      if (report) {
        ShowDialogMessage(Resource(kStringSizeRange));
        sizes_->setFocus();
      }
      return false;
    }
    saved.word[kStyleSize] = int16_t(size);
  }
  *style = saved;
  return true;
}

bool CVmrFontDialog::UpdateData(bool save) {
  // Virtual, so in the dialog for several types this is the selected type's style.
  TextStyle* style = EditedStyle();
  if (!style) return true;
  if (save) return SaveControls(style, true);
  LoadControls(*style);
  return true;
}

TextStyle CVmrFontDialog::PreviewStyle() {
  const TextStyle* style = EditedStyle();
  TextStyle shown = style ? *style : TextStyle{};
  // The result is ignored: if the size is refused, shown is still the stored style, and the
  // preview falls back to that.
  SaveControls(&shown, false);
  return shown;
}

// Cuts the text at the first character that is not a digit: "12pt" becomes "12".
void CVmrFontDialog::OnSizeEdited(const QString& text) {
  if (cutting_) return;
  qsizetype digits = 0;
  while (digits < text.size() && text[digits] >= QLatin1Char('0') && text[digits] <= QLatin1Char('9')) ++digits;
  // A text that starts with no digit stays as typed: it is no size, and OK refuses it with the size message
  // (cutting it to nothing would keep the old size without a word).
  if (digits > 0 && digits < text.size()) {
    // setEditText emits editTextChanged again and re-enters this method; the flag makes the inner
    // call return at once, and the Redraw below runs once for the final text.
    cutting_ = true;
    sizes_->setEditText(text.left(digits));
    cutting_ = false;
  }
  Redraw();
}

void CVmrFontDialog::OnFaceChosen() {
  const QString face = faces_->currentText();
  // The separator has empty text and so gets position 0, which leads to the same branch as a face
  // that is not found.
  const int position = face.isEmpty() ? 0 : Host().FindFontIndexByFace(face.toStdU16String());
  if (position <= 0) {
    // The separator (or a face no longer in the table): the face shown before is shown again.
    const bool blocked = faces_->blockSignals(true);
    const Qt::MatchFlags exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    faces_->setCurrentIndex(shownFace_.isEmpty() ? -1 : faces_->findText(shownFace_, exact));
    faces_->blockSignals(blocked);
  } else {
    // The order matters: the face has to be among the recent ones before the list is rebuilt, so
    // that FillFontList puts it on top and selects it there.
    CurrentTextFormat().AddRecentFont(position);
    shownFace_ = face;
    FillFontList();
  }
  Redraw();
}

void CVmrFontDialog::OnColourMenu() {
  uint32_t current = 0;
  const bool has = StyleColourOrDefault(EditedStyle(), &current);
  // The lower left corner of the arrow button in screen coordinates, so the popup opens right
  // below it.
  const QPoint at = colourMenu_->mapToGlobal(QPoint(0, colourMenu_->height()));
  uint32_t chosen = 0;
  if (DialogFrame().RunColourPopup(at.x(), at.y(), has ? 1 : 0, current, &chosen)) SetStyleColour(chosen);
}

void CVmrFontDialog::OnColourSwatch() {
  uint32_t chosen = 0;
  if (GetStyleColorOrDefault(EditedStyle(), &chosen)) SetStyleColour(chosen);
}

// Writes to the edited style at once, and a later SaveControls carries the colour along in its
// copy.
void CVmrFontDialog::SetStyleColour(uint32_t rgb) {
  TextStyle* style = EditedStyle();
  if (!style) return;
  TextStyle colour{};
  // Each channel is stored one higher, the reverse of StyleColourOrDefault: 0x000000FF becomes the
  // words 256, 1, 1, so black is 1, 1, 1 and differs from not set. The other words of colour stay
  // 0.
  colour.word[kStyleRed] = int16_t((rgb & 0xFF) + 1);
  colour.word[kStyleGreen] = int16_t(((rgb >> 8) & 0xFF) + 1);
  colour.word[kStyleBlue] = int16_t(((rgb >> 16) & 0xFF) + 1);
  MergeStyleInto(&colour, style);
  Redraw();
}

void CVmrFontDialog::Redraw() {
  // Both pointers are null until BuildStyleControls creates the widgets, and the size box is
  // connected before that. update() only schedules a paint, so this may be called from a
  // constructor.
  if (preview_) preview_->update();
  if (swatch_) swatch_->update();
}

// --- Text Styles ---

CVmrTextStyleDialog::CVmrTextStyleDialog(QWidget* page, TextStyle* styles, int32_t* scope, QWidget* parent)
    : CVmrFontDialog(kTextStylesDialogLayout, nullptr, parent), page_(page), styles_(styles), scope_(scope) {
  SetHelpTopicIndex(kTextStylesHelpTopic);
  auto* column = new QVBoxLayout;
  auto* typeLabel = new QLabel(DialogText(layoutId(), C::kTextTypeLabel), this);
  SetControlId(typeLabel, C::kTextTypeLabel);
  column->addWidget(typeLabel);
  types_ = new QListWidget(this);
  SetControlId(types_, C::kTextTypes);
  for (int i = 0; i < kTextTypeCount; ++i) types_->addItem(Group(kTextTypeGroup, kFirstTextType + i));
  // Set before the signal is connected, so that the first selection does not run SelectType while
  // the dialog is still being built.
  types_->setCurrentRow(type_);
  connect(types_, &QListWidget::currentRowChanged, this, [this](int row) { SelectType(row); });
  column->addWidget(types_, 1);
  auto* applyLabel = new QLabel(DialogText(layoutId(), C::kApplyToLabel), this);
  SetControlId(applyLabel, C::kApplyToLabel);
  column->addWidget(applyLabel);
  thisSketch_ = new QCheckBox(DialogText(layoutId(), C::kThisSketch), this);
  SetControlId(thisSketch_, C::kThisSketch);
  newSketches_ = new QCheckBox(DialogText(layoutId(), C::kNewSketches), this);
  SetControlId(newSketches_, C::kNewSketches);
  column->addWidget(thisSketch_);
  column->addWidget(newSketches_);
  connect(thisSketch_, &QCheckBox::clicked, this, [this] { OnScopeClicked(thisSketch_); });
  connect(newSketches_, &QCheckBox::clicked, this, [this] { OnScopeClicked(newSketches_); });
  // Relies on the base constructor having installed a QHBoxLayout; index 0 puts this column to the
  // left of the style controls.
  static_cast<QHBoxLayout*>(layout())->insertLayout(0, column);

  // The boxes start as the opening page shows them.
  const auto* pageThis = page_ ? qobject_cast<QCheckBox*>(FindControl(page_, C::kThisSketch)) : nullptr;
  const auto* pageNew = page_ ? qobject_cast<QCheckBox*>(FindControl(page_, C::kNewSketches)) : nullptr;
  // The page's boxes take precedence over *scope_, and their enabled state is copied too. The
  // stored scope is used only when the page or either box is not found.
  if (pageThis && pageNew) {
    ShowScope(ScopeOf(pageThis->isChecked(), pageNew->isChecked()));
    thisSketch_->setEnabled(pageThis->isEnabled());
    newSketches_->setEnabled(pageNew->isEnabled());
  } else {
    ShowScope(scope_ ? *scope_ : kApplyThisSketch);
  }
  // The first load for this dialog, as the base constructor was given no style. type_ is 0, so the
  // first text type is shown.
  LoadControls(*EditedStyle());
}

// The pointer refers to the selected type only, so it must be fetched again after type_ changes.
TextStyle* CVmrTextStyleDialog::EditedStyle() { return styles_ ? &styles_[type_] : nullptr; }

void CVmrTextStyleDialog::SelectType(int type) {
  // The list can report row -1 when nothing is current; that and the type already shown are
  // ignored.
  if (type == type_ || type < 0 || type >= kTextTypeCount) return;
  // Must run while type_ still names the old type, or the controls would be written into the new
  // one's style. If the size is refused, the list goes back to the old row with signals blocked,
  // so that this method is not entered again.
  if (!SaveControls(EditedStyle(), true)) {
    const bool blocked = types_->blockSignals(true);
    types_->setCurrentRow(type_);
    types_->blockSignals(blocked);
    return;
  }
  type_ = type;
  // Differs when the type was selected by a call rather than through the list, which then has to
  // follow.
  if (types_->currentRow() != type) {
    const bool blocked = types_->blockSignals(true);
    types_->setCurrentRow(type);
    types_->blockSignals(blocked);
  }
  LoadControls(*EditedStyle());
}

void CVmrTextStyleDialog::ShowScope(int32_t scope) {
  // Scope 0 checks only this sketch, 1 only new sketches, 2 both. setChecked does not emit
  // clicked, so OnScopeClicked is not triggered.
  thisSketch_->setChecked(scope != kApplyNewSketches);
  newSketches_->setChecked(scope != kApplyThisSketch);
}

void CVmrTextStyleDialog::OnScopeClicked(QCheckBox* clicked) {
  // At least one box stays checked.
  if (!thisSketch_->isChecked() && !newSketches_->isChecked())
    (clicked == thisSketch_ ? newSketches_ : thisSketch_)->setChecked(true);
  // The choice is written to the caller's scope on each click and then copied to the page's boxes,
  // so both follow while the dialog is still open.
  const int32_t scope = ScopeOf(thisSketch_->isChecked(), newSketches_->isChecked());
  if (scope_) *scope_ = scope;
  if (!page_) return;
  if (auto* box = qobject_cast<QCheckBox*>(FindControl(page_, C::kThisSketch)))
    box->setChecked(scope != kApplyNewSketches);
  if (auto* box = qobject_cast<QCheckBox*>(FindControl(page_, C::kNewSketches)))
    box->setChecked(scope != kApplyThisSketch);
}

// --- the maker ---

bool RunFontDialog(void*, void*, void* data, uint32_t value) {
  auto* style = static_cast<TextStyle*>(data);
  if (!style) return false;
  // The open dialog or sheet takes no input while the style is chosen.
  const QPointer<QWidget> open = DialogFrame().OpenDialog();
  // The earlier state is put back rather than plain true, so a window that was already disabled
  // stays disabled.
  const bool wasEnabled = open && open->isEnabled();
  if (open) open->setEnabled(false);
  bool ok = false;
  {
    // The inner block destroys the dialog before the window behind it is enabled again.
    CVmrFontDialog dialog(kFontDialogLayout, style);
    ok = RunMadeDialog(&dialog, value);
  }
  if (open) open->setEnabled(wasEnabled);
  return ok;
}
