/*
 * A toolbar that shows the font, size and colour of the current text format and writes the user's
 * choices back to it. Sync carries the format into the controls; ChooseFace, ChooseSize and the
 * colour buttons go the other way, filling just the changed words of a TextStyle and sending it
 * through ApplyFormat. Sync also sets possible_, without which no choice is taken. faceName_ and
 * currentSize_ hold the last shown or chosen values, so a box left unchanged applies nothing.
 * Focus, colour dialogs and access to the front sketch come from the main window as optional
 * callbacks in frame_.
 */
#include "shell/frame/format_bar.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>

#include "dialogs/commands/text_style_dialog.h"
#include "foundation/host_services.h"
#include "resources/string_table.h"
#include "shell/frame/font_table.h"
#include "text/styles/current_text_format.h"

namespace {

constexpr uint32_t kStringNotANumber = 214;
constexpr uint32_t kStringSizeRange = 215;
constexpr uint32_t kStringBarTitle = 1204;
// Sizes are compared in twips, 20 to a point, so the limits allow 1 to 1638 points. The box takes
// four digits, so a larger number can still be typed and must be refused.
constexpr int kSmallestTwips = 20;
constexpr int kLargestTwips = 32760;
constexpr int kTwipsPerPoint = 20;
constexpr int kFontBoxWidth = 186;
constexpr int kFontBoxTextLimit = 32;
constexpr int kSizeBoxTextLimit = 4;
constexpr int kSizeBoxCharacters = 10;
constexpr int kColourButtonWidth = 15;
constexpr int kColourButtonHeight = 30;
constexpr int kSwatchInset = 3;
constexpr int kListSizes[] = {9, 10, 12, 14, 16, 18, 24, 36, 48, 64, 72};

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }

// Red is in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
QColor ColourOf(uint32_t rgb) { return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)); }

bool ShiftHeld() { return QApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

void ShowMessage(uint32_t id) { Host().ShowMessageDialog(1, Resource(id).toStdU16String(), u"", 0, 1); }

}  // namespace

void FormatColourButton::SetSwatch(bool hasFormat, bool hasColour, uint32_t rgb) {
  // Sync calls this again and again with the same values; returning early avoids a repaint each
  // time.
  if (hasFormat == hasFormat_ && hasColour == hasColour_ && rgb == rgb_) return;
  hasFormat_ = hasFormat;
  hasColour_ = hasColour;
  rgb_ = rgb;
  update();
}

void FormatColourButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!hasFormat_) return;
  QPainter painter(this);
  // The inset comes off each side, so a button of 17 by 30 gets a swatch of 11 by 24.
  const QRect swatch = rect().adjusted(kSwatchInset, kSwatchInset, -kSwatchInset, -kSwatchInset);
  if (hasColour_) {
    painter.fillRect(swatch, ColourOf(rgb_));
  } else {
    // A format without a colour of its own gets the no-colour picture, while a bar without a
    // format leaves the plain button.
    painter.drawPixmap(swatch, QIcon(QStringLiteral(":/icons/format_no_colour.svg")).pixmap(swatch.size()));
  }
}

// The font table is kept as a bare pointer and must outlive the bar; when it is null the font list
// stays empty. The signals are connected before the first fill, which blocks those of the font box
// while it works.
CFormatBar::CFormatBar(const FontTable* fonts, Frame frame, QWidget* parent)
    : QToolBar(Resource(kStringBarTitle), parent), fonts_(fonts), frame_(std::move(frame)) {
  setObjectName(QStringLiteral("FormatBar"));
  setIconSize(QSize(24, 24));
  const QFont barFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);

  fontBox_ = new QComboBox(this);
  fontBox_->setObjectName(QStringLiteral("FontBox"));
  fontBox_->setEditable(true);
  // Typed text must not become a list entry, since the entries carry table positions as their data
  // and typed text would have none.
  fontBox_->setInsertPolicy(QComboBox::NoInsert);
  fontBox_->setFont(barFont);
  fontBox_->setFixedWidth(kFontBoxWidth);
  fontBox_->lineEdit()->setMaxLength(kFontBoxTextLimit);
  fontBox_->setMaxVisibleItems(12);
  fontBox_->setProperty("controlId", kFormatFontBox);

  sizeBox_ = new QComboBox(this);
  sizeBox_->setObjectName(QStringLiteral("SizeBox"));
  sizeBox_->setEditable(true);
  sizeBox_->setInsertPolicy(QComboBox::NoInsert);
  sizeBox_->setFont(barFont);
  sizeBox_->lineEdit()->setMaxLength(kSizeBoxTextLimit);
  // Just digits can be typed, so sizes entered here are whole points.
  sizeBox_->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), sizeBox_));
  sizeBox_->setFixedWidth(QFontMetrics(barFont).averageCharWidth() * kSizeBoxCharacters);
  for (int size : kListSizes) sizeBox_->addItem(QString::number(size));
  sizeBox_->setCurrentIndex(-1);
  sizeBox_->setProperty("controlId", kFormatSizeBox);

  colourButton_ = new FormatColourButton(this);
  colourButton_->setObjectName(QStringLiteral("ColourButton"));
  colourButton_->setFixedSize(kColourButtonWidth + 2, kColourButtonHeight);
  colourButton_->setAutoRaise(true);
  colourButton_->setProperty("controlId", kFormatColourButton);
  colourMenuButton_ = new QToolButton(this);
  colourMenuButton_->setObjectName(QStringLiteral("ColourMenuButton"));
  colourMenuButton_->setArrowType(Qt::DownArrow);
  colourMenuButton_->setAutoRaise(true);
  colourMenuButton_->setFixedSize(kColourButtonWidth + 2, kColourButtonHeight);
  colourMenuButton_->setProperty("controlId", kFormatColourMenuButton);

  addWidget(fontBox_);
  addWidget(sizeBox_);
  addWidget(colourButton_);
  addWidget(colourMenuButton_);
  addSeparator();
  static constexpr struct {
    int id;
    const char* icon;
  } kButtons[] = {{kCommandBold, ":/icons/format_bold.svg"},
                  {kCommandItalic, ":/icons/format_italic.svg"},
                  {kCommandUnderline, ":/icons/format_underline.svg"},
                  {kCommandTextBar, ":/icons/format_text_bar.svg"}};
  for (const auto& button : kButtons) {
    QAction* action = addAction(QIcon(QString::fromLatin1(button.icon)), QString());
    action->setData(button.id);
    const int id = button.id;
    connect(action, &QAction::triggered, this, [this, id] {
      if (frame_.command) frame_.command(id);
    });
  }

  // Picking from the list and finishing an edit lead to the same method, and one action may raise
  // both signals. The second call finds the value already taken and does nothing.
  connect(fontBox_, &QComboBox::activated, this, [this] { ChooseFace(); });
  connect(fontBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { ChooseFace(); });
  connect(sizeBox_, &QComboBox::activated, this, [this] { ChooseSize(); });
  connect(sizeBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { ChooseSize(); });
  connect(colourButton_, &QToolButton::clicked, this, [this] { OnColourButton(); });
  connect(colourMenuButton_, &QToolButton::clicked, this, [this] { OnColourMenuButton(); });
  fontBox_->installEventFilter(this);
  sizeBox_->installEventFilter(this);
  // Key presses may reach either a box or its line edit, so the filter watches both.
  sizeBox_->lineEdit()->installEventFilter(this);
  fontBox_->lineEdit()->installEventFilter(this);

  FillFontBox();
  // The listener is a plain function with the bar passed as its argument, so it lets the font list
  // be rebuilt when notified. It holds a raw pointer to the bar, which is why the destructor has
  // to remove it.
  listener_ = CurrentTextFormat().AddListener([](void* bar) { static_cast<CFormatBar*>(bar)->FillFontBox(); }, this);
  // The bar starts disabled and refuses choices until a Sync with enabled true finds a format.
  Sync(false);
}

CFormatBar::~CFormatBar() {
  if (listener_) CurrentTextFormat().RemoveListener(listener_);
}

// Besides a size, the result can be -1 for empty text or -2 for text that is not a finite number.
// Zero and negative sizes become 0 and huge ones INT32_MAX, both of which fail the range check in
// ChooseSize. "10.5" gives 210.
int CFormatBar::SizeTextToTwips(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return -1;
  bool ok = false;
  const double points = trimmed.toDouble(&ok);
  if (!ok || !std::isfinite(points)) return -2;
  const double twips = points * kTwipsPerPoint;
  if (twips <= 0) return 0;
  return twips >= double(INT32_MAX) ? INT32_MAX : int(twips);
}

QString CFormatBar::SizeText(int twips) {
  if (twips % kTwipsPerPoint == 0) return QString::number(twips / kTwipsPerPoint);
  // Sizes between whole points are rounded to the nearest half: 210 twips are 21 halves, shown as
  // "10.5".
  const double halves = std::round(double(twips) / (kTwipsPerPoint / 2));
  return QString::asprintf("%.1f", halves / 2);
}

void CFormatBar::PutBackSize() { sizeBox_->setEditText(currentSize_ > 0 ? SizeText(currentSize_) : QString()); }

bool CFormatBar::ChooseSize() {
  // choosing_ is set while the message below is up. Showing it can take the focus from the box,
  // whose editingFinished would otherwise start the same check again.
  if (choosing_ || !possible_) return false;
  const int twips = SizeTextToTwips(sizeBox_->currentText());
  if (twips == -1 || twips == currentSize_) return false;
  if (twips == -2 || twips < kSmallestTwips || twips > kLargestTwips) {
    choosing_ = true;
    // The old size goes back before the message, so the refused text is gone from the box when the
    // user returns to it.
    PutBackSize();
    ShowMessage(twips == -2 ? kStringNotANumber : kStringSizeRange);
    choosing_ = false;
    return false;
  }
  currentSize_ = twips;
  TextStyle change{};
  // The style stores the size in whole points while currentSize_ holds twips: 240 twips go in as
  // 12.
  change.word[kStyleSize] = int16_t(twips / kTwipsPerPoint);
  ApplyFormat(change);
  return true;
}

bool CFormatBar::ChooseFace() {
  if (choosing_ || !possible_) return false;
  const QString text = fontBox_->currentText();
  if (text == faceName_) return false;
  // The exact name is tried first, so a face whose name begins another face's name can still be
  // chosen. Otherwise the first entry starting with the typed text is taken; both searches respect
  // case.
  int index = fontBox_->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (index < 0 && !text.isEmpty()) index = fontBox_->findText(text, Qt::MatchStartsWith | Qt::MatchCaseSensitive);
  // Face number 1 is table position 0, the default face. It is applied when no entry matches, and
  // the typed text is remembered so that the same text is not applied again.
  int face = 1;
  if (index >= 0) {
    const int position = fontBox_->itemData(index).toInt();
    // A separator row carries no position and reads as 0, so the last face name is put back
    // instead.
    if (position < 1) {
      fontBox_->setEditText(faceName_);
      return false;
    }
    CurrentTextFormat().AddRecentFont(position);
    face = position + 1;
    faceName_ = fontBox_->itemText(index);
    if (fontBox_->currentText() != faceName_) fontBox_->setEditText(faceName_);
  } else {
    faceName_ = text;
  }
  TextStyle change{};
  change.word[kStyleFont] = int16_t(face);
  ApplyFormat(change);
  return true;
}

void CFormatBar::FillFontBox() {
  // Clearing the box would lose the text in it, so the text is saved here and restored after the
  // list is rebuilt.
  const QString shown = fontBox_->currentText();
  // Signals are blocked so that the rebuild does not pass for a user's choice; the earlier
  // blocking state is restored at the end.
  const bool blocked = fontBox_->blockSignals(true);
  fontBox_->clear();
  const QIcon outline(QStringLiteral(":/icons/format_outline_face.svg"));
  auto add = [&](int position) {
    const QString name = QString::fromStdU16String(fonts_->Face(position));
    if (fonts_->IsOutline(position)) {
      fontBox_->addItem(outline, name, position);
    } else {
      fontBox_->addItem(name, position);
    }
  };
  if (fonts_) {
    for (int i = 0; i < kRecentFontCount; ++i) {
      const int position = CurrentTextFormat().GetRecentFont(i);
      // A recent position that does not fit the present table is skipped. A recent font appears
      // twice in the list, above the separator and in its sorted place.
      if (position >= 1 && position < fonts_->size()) add(position);
    }
    if (fontBox_->count()) fontBox_->insertSeparator(fontBox_->count());
    for (int position = 1; position < fonts_->size(); ++position) add(position);
  }
  // The search runs from the top, so a recent font selects its upper entry. Text that matches
  // nothing leaves no entry selected but stays in the edit field.
  const int index = shown.isEmpty() ? -1 : fontBox_->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  fontBox_->setCurrentIndex(index);
  fontBox_->setEditText(shown);
  fontBox_->blockSignals(blocked);
}

void CFormatBar::ApplyColour(uint32_t rgb) {
  TextStyle change{};
  // Colour words are stored one above the component, so that 0 can mean no colour. 0x0000FF gives
  // red 256, green 1 and blue 1, which fits the 16-bit word.
  change.word[kStyleRed] = int16_t((rgb & 0xFF) + 1);
  change.word[kStyleGreen] = int16_t(((rgb >> 8) & 0xFF) + 1);
  change.word[kStyleBlue] = int16_t(((rgb >> 16) & 0xFF) + 1);
  ApplyFormat(change);
}

void CFormatBar::ApplyFormat(const TextStyle& change) {
  const int shift = ShiftHeld() ? 1 : 0;
  // The step refers to local variables, so inFrontSketch must run it before returning and must not
  // keep it for later.
  InFrontSketch([&change, shift] { CurrentTextFormat().SetCurrentTextFormat(&change, shift, 0); });
}

// Without a callback the step runs directly on whatever sketch is current.
void CFormatBar::InFrontSketch(const std::function<void()>& step) const {
  if (frame_.inFrontSketch) {
    frame_.inFrontSketch(step);
  } else {
    step();
  }
}

// Returns true just when the selected text has a colour of its own. On false, the colour is the
// view's default if the main window supplies one, and otherwise what StyleColourOrDefault left.
bool CFormatBar::SelectionColour(uint32_t* colour) const {
  // The colour rule of text styles; the default comes from the front sketch's view, which the main window
  // names.
  TextStyle format{};
  bool has = false;
  InFrontSketch([&format, &has] { has = CurrentTextFormat().GetCurrentTextFormat(&format); });
  if (StyleColourOrDefault(has ? &format : nullptr, colour)) return true;
  if (frame_.portTextColour) *colour = frame_.portTextColour();
  return false;
}

void CFormatBar::OnColourButton() {
  if (!possible_ || !frame_.pickColour) return;
  uint32_t colour = 0;
  SelectionColour(&colour);
  // The picker opens on the present colour. Cancelling applies nothing, but the focus goes back in
  // both cases.
  if (frame_.pickColour(&colour)) ApplyColour(colour);
  if (frame_.returnFocus) frame_.returnFocus();
}

void CFormatBar::OnColourMenuButton() {
  if (!possible_ || !frame_.colourPopup) return;
  uint32_t current = 0;
  // Whether the text has its own colour is handed to the popup along with the colour, so it can
  // tell a set colour from the default.
  const bool checkMode = SelectionColour(&current);
  uint32_t chosen = 0;
  const QPoint at = colourMenuButton_->mapToGlobal(QPoint(0, colourMenuButton_->height()));
  if (frame_.colourPopup(at, checkMode, current, &chosen)) ApplyColour(chosen);
}

namespace {

// Shows a text in a box, touching the box only when it shows something else (the bar is brought up to date
// on every idle turn, and a box repainted for nothing would keep the turns coming).
void ShowInBox(QComboBox* box, const QString& text) {
  const int index = text.isEmpty() ? -1 : box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (box->currentIndex() == index && box->currentText() == text) return;
  const bool blocked = box->blockSignals(true);
  // Selecting an entry also changes the edit text, so the text is set separately just when it
  // still differs, as it does for a name that is not in the list.
  box->setCurrentIndex(index);
  if (box->currentText() != text) box->setEditText(text);
  box->blockSignals(blocked);
}

}  // namespace

void CFormatBar::Sync(bool enabled) {
  TextStyle format{};
  // When disabled, the current format is not read at all. The boxes then keep their last text and
  // are greyed out.
  const bool has = enabled && CurrentTextFormat().GetCurrentTextFormat(&format);
  if (has) {
    const int face = format.word[kStyleFont];
    // A box with the focus is left alone, or text being typed would be overwritten on the next
    // idle turn. faceName_ stays as it was too, so ChooseFace can still tell that the text
    // changed.
    if (!fontBox_->hasFocus()) {
      // Face number n is table position n - 1. Face 0 or less shows an empty box, while 1 shows
      // the default face.
      ShowInBox(fontBox_, face <= 0 || !fonts_ ? QString() : QString::fromStdU16String(fonts_->Face(face - 1)));
      faceName_ = fontBox_->currentText();
    }
    const int points = format.word[kStyleSize];
    // The size is noted even while its box has the focus, so Escape and a refused entry put back
    // the size the text has now.
    currentSize_ = points > 0 ? points * kTwipsPerPoint : 0;
    if (!sizeBox_->hasFocus()) ShowInBox(sizeBox_, currentSize_ > 0 ? SizeText(currentSize_) : QString());
  }
  uint32_t colour = 0;
  // Only a format with a colour of its own shows it (the default is not looked up on every idle turn).
  colourButton_->SetSwatch(has, has && format.word[kStyleRed] >= 1 && StyleColourOrDefault(&format, &colour), colour);
  for (QWidget* control : {static_cast<QWidget*>(fontBox_), static_cast<QWidget*>(sizeBox_),
                           static_cast<QWidget*>(colourButton_), static_cast<QWidget*>(colourMenuButton_)})
    control->setEnabled(has);
  possible_ = has;
}

bool CFormatBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QToolBar::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool inSize = watched == sizeBox_ || watched == sizeBox_->lineEdit();
  QComboBox* box = inSize ? sizeBox_ : fontBox_;
  // Escape drops the typed size and shows the known one. The font box has no such step, and its
  // Escape goes on to the ordinary handling.
  if (key->key() == Qt::Key_Escape && inSize) {
    PutBackSize();
    return true;
  }
  // These keys take the entry and hand the focus back. The event ends here, so the line edit does
  // not act on the key as well; an editingFinished from the focus change finds nothing new to
  // apply.
  if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    box->hidePopup();
    if (inSize) {
      ChooseSize();
    } else {
      ChooseFace();
    }
    if (frame_.returnFocus) frame_.returnFocus();
    return true;
  }
  const bool plain = !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
  // These two characters open the list instead of being typed. With Alt or Control held, the key
  // passes through untouched.
  if (plain && (key->text() == QLatin1String("&") || key->text() == QLatin1String("("))) {
    box->showPopup();
    return true;
  }
  return QToolBar::eventFilter(watched, event);
}

// Accepts a null bar, so callers need not check whether one exists.
void SyncFormatBar(CFormatBar* bar, bool enabled) {
  if (bar) bar->Sync(enabled);
}
