/*
 * Runs a modal-style window for editing one expression held by a shared editor, TheCalcEditor(),
 * which these widgets draw and drive but do not copy. Keys, keypad clicks, popup choices and
 * sketch clicks are turned into editor calls, after which Refresh() reads the editor back: what
 * may come next sets the keypad and OK, and a freshly built tree or a message fills the preview. A
 * timer gives the editor regular ticks between edits. Editor calls need the dialog's own sketch to
 * be current, so entry points open a CurrentSketchScope on the sketch stored at construction.
 */
#include "dialogs/commands/calc_dialog.h"

#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "calc/calc_editor.h"
#include "calc/expression_tokens.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/mfs_menu.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/windows/dialog_holds.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/os_layer.h"
#include "foundation/string_groups.h"
#include "interact/commands/calculate_command.h"
#include "interact/commands/command_kinds.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/menu_support.h"
#include "interact/tools/drop_targets.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "resources/string_table.h"
#include "text/mfs/text_runs.h"
#include "text/styles/styled_text.h"

namespace C = CalcControl;

namespace {

constexpr int kCaptionGroup = 17;
// Captions are items 40 to 44 of the group; the constructor shows item 40 for a number outside
// that range.
constexpr int kFirstCaption = 40;
constexpr int kLastCaption = 44;
constexpr uint32_t kStringEmptyExpression = 36904;
constexpr uint32_t kStringTooComplex = 36905;
// String group 14 item 26 holds the calculator's typed characters; its 11th is the decimal point.
constexpr int kTypedCharactersGroup = 14;
constexpr int kTypedCharactersItem = 26;
constexpr int kTypedPointIndex = 10;
constexpr int kExpressionTextSize = 14;
constexpr int kPreviewTextSize = 16;
// The panes' heights when the dialog opens.
constexpr int kPreviewPaneHeight = 76;
constexpr int kExpressionPaneHeight = 80;
// The interval between calls of Tick(), so the editor is ticked about twice a second.
constexpr int kTimerMilliseconds = 500;
constexpr int kFlashMilliseconds = 100;
constexpr int kPopupCaptionLength = 80;
constexpr int kKeyIconWidth = 26;
constexpr int kKeyIconHeight = 20;
// The token of the function's variable.
constexpr uint16_t kVariableToken = 15;

// The dialog handed out by CCalcDialog::Open(): set by the constructor, cleared by the destructor,
// null while none is open.
CCalcDialog* gOpen = nullptr;

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }

// The bitmap of each function form's variable.
int VariableFace(int32_t form) {
  // The default also covers the plain form, whose variable key is hidden by the constructor, so
  // its face is not seen there.
  switch (form) {
    case ExpressionKind::kXOfY:
      return CalcKeyFace::kY;
    case ExpressionKind::kROfTheta:
      return CalcKeyFace::kTheta;
    case ExpressionKind::kThetaOfR:
      return CalcKeyFace::kR;
    default:
      return CalcKeyFace::kX;
  }
}

// The text a key's face shows.
QString FaceText(int face) {
  // Digits are worked out by offset: kFirstDigit + 7 gives '0' + 7, the character 7. This needs
  // the ten digit ids to be consecutive.
  if (face >= C::kFirstDigit && face <= C::kLastDigit) return QString(QChar('0' + face - C::kFirstDigit));
  switch (face) {
    case C::kPoint:
      return QStringLiteral(".");
    case CalcKeyFace::kComma:
      return QStringLiteral(",");
    case C::kOpen:
      return QStringLiteral("(");
    case C::kClose:
      return QStringLiteral(")");
    case C::kFirstOperator:
      return QStringLiteral("+");
    case C::kMinus:
      return QString(QChar(0x2212));
    case C::kFirstOperator + 2:
      return QString(QChar(0x00D7));
    case C::kFirstOperator + 3:
      return QString(QChar(0x00F7));
    case C::kLastOperator:
      return QStringLiteral("^");
    case CalcKeyFace::kX:
      return QStringLiteral("x");
    case CalcKeyFace::kY:
      return QStringLiteral("y");
    case CalcKeyFace::kR:
      return QStringLiteral("r");
    case CalcKeyFace::kTheta:
      return QString(QChar(0x03B8));
    // A face without text yields an empty string; backspace ends here too, but KeyIcon draws its
    // arrow without asking for text.
    default:
      return QString();
  }
}

// Our picture of a key's face: its character, italic for a variable; the backspace key a left arrow.
QIcon KeyIcon(int face, const QFont& base, const QColor& ink) {
  QPixmap pixmap(kKeyIconWidth, kKeyIconHeight);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ink, 1.6));
  painter.setBrush(ink);
  if (face == C::kBackspace) {
    // The arrow is laid out for a 26 by 20 icon: mid is 10, the shaft runs from x = 7 to x = 21,
    // and the filled head has its tip at x = 3 and its base at x = 10, from y = 5 to y = 15.
    const qreal mid = kKeyIconHeight / 2.0;
    painter.drawLine(QPointF(7, mid), QPointF(kKeyIconWidth - 5, mid));
    QPainterPath head;
    head.moveTo(3, mid);
    head.lineTo(10, mid - 5);
    head.lineTo(10, mid + 5);
    head.closeSubpath();
    painter.drawPath(head);
  } else {
    QFont font = base;
    font.setPixelSize(15);
    // Weight and slant go by the numeric order of the faces: those below kX and the comma are
    // bold, those from kX to kTheta italic. A new face must be numbered with these tests in mind.
    font.setBold(face < CalcKeyFace::kX || face == CalcKeyFace::kComma);
    font.setItalic(face >= CalcKeyFace::kX && face <= CalcKeyFace::kTheta);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, kKeyIconWidth, kKeyIconHeight), Qt::AlignCenter, FaceText(face));
  }
  return QIcon(pixmap);
}

// The keypad key that shows an inserted token; 0 for none.
int KeyOfToken(uint16_t token) {
  // The variable is tested before the ranges, so its token is not taken for an offset from the
  // first key.
  if (token == kVariableToken) return C::kVariable;
  // Up to the closing parenthesis a token is the key's distance from kFirstKey, token 0 being
  // kFirstKey itself. Operators are shifted from kAdd to kFirstOperator instead, so kAdd + 2 gives
  // kFirstOperator + 2, the multiplication key.
  if (token <= C::kClose - C::kFirstKey) return C::kFirstKey + token;
  if (token >= EditToken::kAdd && token <= EditToken::kAdd + 5) return token - (EditToken::kAdd - C::kFirstOperator);
  return 0;
}

// The token of a keypad key other than backspace and the variable.
uint16_t TokenOfKey(int id) {
  // The reverse of KeyOfToken for these two ranges. The id is not checked here: PressKey deals
  // with backspace and the variable first and lets through only ids from kFirstKey to
  // kLastOperator.
  if (id <= C::kClose) return uint16_t(id - C::kFirstKey);
  return uint16_t(id - C::kFirstOperator + EditToken::kAdd);
}

// A colour as a port's colour word.
Colorref ColourOf(const QColor& colour) { return Colorref(colour.red() | colour.green() << 8 | colour.blue() << 16); }

}  // namespace

// One place shared by successive dialogs: the static is built at the first call and outlives the
// dialog, so RememberedPosition can find what an earlier one stored.
RememberedPlace& CalcDialogPlace() {
  static RememberedPlace place;
  return place;
}

// The frame of a pane, asking for its first height: the dialog opens with room for both panes, the preview's
// enough for a fraction at the preview's own size.
class CalcPaneBox : public QGroupBox {
 public:
  CalcPaneBox(int height, QWidget* parent) : QGroupBox(parent), height_(height) {}
  // Only the height is replaced; the width is still what the group box works out from its
  // contents.
  QSize sizeHint() const override { return QSize(QGroupBox::sizeHint().width(), height_); }
  int paneHeight() const { return height_; }
  void SetPaneHeight(int height) {
    height_ = height;
    // Without this the layout would go on using the size hint it had already asked for.
    updateGeometry();
  }

 private:
  int height_;
};

// The expression area: the editor draws the expression into it, and it takes the keys and the pointer.
class CalcExpressionArea : public QWidget {
 public:
  explicit CalcExpressionArea(CCalcDialog* dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to clear the background first, which holds because paintEvent covers the whole
    // widget with its image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    setObjectName("calculatorExpression");
    // The area's own height hint is ignored, so the pane around it and the splitter decide how
    // tall it is.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    setMinimumWidth(240);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The expression is drawn into an image of the widget's size and copied to the screen at the
    // end. The port lives in an inner block and is gone before the image is painted.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    {
      CurrentSketchScope scope(dialog_->sketch());
      MfsItemPort port(&image, font());
      // Without a port the expression is skipped and the plain background is still shown.
      if (port.port()) {
        port.port()->BackgroundColour = ColourOf(palette().color(QPalette::Base));
        port.port()->SelectionColour = ColourOf(palette().color(QPalette::Highlight));
        // The expression in the dialogs' face at the expression's size.
        const std::u16string face = DialogFrame().DialogFontFace();
        const int index = face.empty() ? 0 : Host().FindFontIndexByFace(face);
        // Index 0 stands for an empty face name here, and a result that is not positive leaves the
        // port's own font in place; only the size is then changed.
        if (index > 0) port.style().word[kStyleFont] = int16_t(index);
        port.style().word[kStyleSize] = kExpressionTextSize;
        const Rect16 rect{0, 0, int16_t(width()), int16_t(height())};
        DrawCalcExpression(&rect, port.port());
      }
    }
    QPainter(this).drawImage(0, 0, image);
  }

  bool event(QEvent* event) override {
    // Tab is typed into the expression when the editor takes it, before it moves the focus.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
        dialog_->HandleKey(static_cast<QKeyEvent*>(event))) {
      return true;
    }
    return QWidget::event(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // A key the dialog does not use goes to the base class, which lets it travel on to the parent
    // widgets.
    if (!dialog_->HandleKey(event)) QWidget::keyPressEvent(event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    CurrentSketchScope scope(dialog_->sketch());
    CalcEditorMouseDown(at.x(), at.y(), event->modifiers() & Qt::ShiftModifier ? 1 : 0, nullptr);
    // The refresh is queued, so it runs after this handler has returned to the event loop. The
    // dialog is the call's context object, so Qt drops the call if the dialog is destroyed first.
    QMetaObject::invokeMethod(
        dialog_, [dialog = dialog_] { dialog->Refresh(); }, Qt::QueuedConnection);
  }
  // Qt reports the second press of a quick pair as a double click instead of a press; passing it
  // on keeps the editor from missing it.
  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
  // Mouse tracking is not turned on, so Qt sends moves only while a button is held. Just the area
  // is repainted during the drag; the keypad and preview wait for the release.
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    CurrentSketchScope scope(dialog_->sketch());
    CalcEditorMouseMove(at.x(), at.y(), nullptr);
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    CurrentSketchScope scope(dialog_->sketch());
    CalcEditorMouseUp(at.x(), at.y(), nullptr);
    dialog_->Refresh();
  }

 private:
  CCalcDialog* dialog_;
};

// The value packs two numbers: 0x0005002A means help topic 5 and caption 0x2A, which is 42. The
// current sketch is stored now because another one may be current when a later event arrives.
CCalcDialog::CCalcDialog(void* editorData, uint32_t value, QWidget* parent)
    : CVMRDialog(nullptr, kCalcDialogLayout, editorData, true, parent),
      sketch_(CurrentSketch()),
      decimalSeparator_(DecimalSeparator()) {
  gOpen = this;
  SetHelpTopicIndex(value >> 16);
  const int caption = int(value & 0xffff);
  SetCaption(QString::fromStdU16String(
      GroupString(kCaptionGroup, caption >= kFirstCaption && caption <= kLastCaption ? caption : kFirstCaption)));
  setWindowTitle(DialogText(kCalcDialogLayout, 0));
  setObjectName("calculator");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildPanes(), 1);
  layout->addWidget(BuildKeypad(), 0, Qt::AlignHCenter);
  layout->addWidget(BuildButtons(), 0, Qt::AlignHCenter);

  if (TheCalcEditor().kind == kCalcPlainForm) {
    // A plain calculation has no variable: the point key takes the variable's place and zero widens to it.
    QAbstractButton* variable = Key(C::kVariable);
    QAbstractButton* point = Key(C::kPoint);
    QAbstractButton* zero = Key(C::kFirstDigit);
    // The variable's cell has to be read before the widgets leave the grid, since indexOf no
    // longer finds them afterwards. The variable stands in row 3, column 2, so the point moves to
    // column 2 and zero spans the two columns 0 and 1.
    int row = 0, column = 0, rows = 0, columns = 0;
    keypad_->getItemPosition(keypad_->indexOf(variable), &row, &column, &rows, &columns);
    variable->hide();
    // Hidden and disabled: RefreshKeypad leaves this key alone in the plain form, so it stays that
    // way.
    variable->setEnabled(false);
    keypad_->removeWidget(variable);
    keypad_->removeWidget(point);
    keypad_->removeWidget(zero);
    keypad_->addWidget(point, row, column);
    keypad_->addWidget(zero, row, 0, 1, column);
    if (QWidget* equation = FindControl(this, C::kEquation)) {
      equation->hide();
      equation->setEnabled(false);
    }
  }
  SetKeyFace(C::kVariable, VariableFace(TheCalcEditor().kind));
  SetResizeAnchors(true, nullptr);

  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_->start(kTimerMilliseconds);
  // A sketch click is taken only while the editor takes values: the session ends when it stops.
  int32_t keys[CalcKey::kCount] = {};
  int32_t values = 0;
  TakeCalcKeyAvailability(keys, &values);
  // Stored before the first RefreshKeypad, which compares against it and ends the drop target
  // session only when the answer changes from yes to no.
  valuesAllowed_ = values != 0;
  HoldReferencedValues();
  RefreshPreview();
  RefreshKeypad();
}

// Passes the edited object and the expression's parents to the dialog's holds. It runs again at
// each Refresh because an edit can bring in new parents. A missing list is accepted, and a handle
// that no longer gives an object is skipped.
void CCalcDialog::HoldReferencedValues() {
  const CalcEditor& editor = TheCalcEditor();
  if (editor.edited) HoldObjectInDialog(this, editor.edited);
  if (!editor.parents) return;
  uint32_t count = 0;
  const uint32_t* handles = ListElements(*editor.parents, &count);
  for (uint32_t i = 0; handles && i < count; ++i)
    if (GObj* object = GObjOfHandle(handles[i])) HoldObjectInDialog(this, object);
}

// Tracking is still on only if the dialog goes away while a popup is being run; the sketch
// highlight is then cleared here. The popup's items are freed in either case.
CCalcDialog::~CCalcDialog() {
  timer_->stop();
  if (tracking_) SetHotObject(nullptr);
  FreeCalcPopupMenu();
  // The pointer is cleared only when it is still ours, so a dialog opened later keeps its
  // registration.
  if (gOpen == this) gOpen = nullptr;
}

CCalcDialog* CCalcDialog::Open() { return gOpen; }

// Stacks the preview over the expression in a splitter. The preview pane holds two widgets, the
// result and a message, of which RefreshPreview shows one at a time.
QWidget* CCalcDialog::BuildPanes() {
  splitter_ = new QSplitter(Qt::Vertical, this);
  // Dragging the divider can shrink a pane to its minimum height but not make it vanish.
  splitter_->setChildrenCollapsible(false);
  splitter_->setObjectName("calculatorPanes");

  auto* previewFrame = new CalcPaneBox(kPreviewPaneHeight, splitter_);
  SetControlId(previewFrame, C::kPreviewFrame);
  previewFrame->setMinimumHeight(kCalcPaneMinimum);
  auto* previewLayout = new QVBoxLayout(previewFrame);
  previewLayout->setContentsMargins(2, 2, 2, 2);
  preview_ = new CMfsButton(0, previewFrame);
  SetControlId(preview_, C::kPreview);
  preview_->setObjectName("calculatorPreview");
  preview_->SetFontAndSize(kPreviewTextSize);
  // A low pane shows the result smaller, never cut: a fraction keeps its denominator.
  preview_->SetFitWhole(true);
  // The preview takes no focus, so a click on it leaves typing in the expression area.
  preview_->setFocusPolicy(Qt::NoFocus);
  preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  preview_->setBackgroundRole(QPalette::Window);
  message_ = new QLabel(previewFrame);
  SetControlId(message_, C::kMessage);
  message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  message_->hide();
  previewLayout->addWidget(preview_);
  previewLayout->addWidget(message_);
  // The pane opens tall enough for every line of the messages shown in it at the dialog's font.
  {
    const QFontMetrics metrics(message_->font());
    // The tallest message decides. The 4000 by 4000 rectangle is just generous room, so the
    // measured height comes from the text's own lines.
    int needed = 0;
    for (uint32_t id : {kStringEmptyExpression, kStringTooComplex})
      needed = std::max(
          needed,
          metrics.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignHCenter | Qt::AlignTop, Resource(id)).height());
    const QMargins margins = previewLayout->contentsMargins();
    // The box's own frame (and the room a title would take), as its style gives it.
    previewFrame->ensurePolished();
    QStyleOptionGroupBox option;
    option.initFrom(previewFrame);
    option.subControls = QStyle::SC_GroupBoxFrame;
    // A trial box of 400 by 400 shows what the style keeps for itself: if the contents come out
    // 380 high, the frame takes 20, and lines one pixel wide add 2, making 22. An invalid
    // rectangle counts as no frame.
    const QRect whole(0, 0, 400, 400);
    option.rect = whole;
    const QRect inside =
        previewFrame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, previewFrame);
    // The frame's lines are drawn inside the contents the style gives.
    const int lines = 2 * previewFrame->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, previewFrame);
    const int frame = (inside.isValid() ? whole.height() - inside.height() : 0) + lines;
    // The fixed height is a lower limit. With margins of 2 + 2 and a frame of 22, a message 40
    // high needs 66 and the pane stays at 76, while one 60 high needs 86 and the pane grows to
    // that.
    previewFrame->SetPaneHeight(std::max(kPreviewPaneHeight, needed + margins.top() + margins.bottom() + frame));
  }

  auto* expressionFrame = new CalcPaneBox(kExpressionPaneHeight, splitter_);
  SetControlId(expressionFrame, C::kExpressionFrame);
  expressionFrame->setMinimumHeight(kCalcPaneMinimum);
  auto* expressionLayout = new QVBoxLayout(expressionFrame);
  expressionLayout->setContentsMargins(2, 2, 2, 2);
  area_ = new CalcExpressionArea(this, expressionFrame);
  SetControlId(area_, C::kExpression);
  expressionLayout->addWidget(area_);

  splitter_->addWidget(previewFrame);
  splitter_->addWidget(expressionFrame);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 1);
  // Sizes are given in the panes' order, preview first, and use the height just measured. Equal
  // stretch factors then share out extra height when the window grows.
  splitter_->setSizes({previewFrame->paneHeight(), kExpressionPaneHeight});
  return splitter_;
}

// Builds the keys from a table of control ids; a key's place in the table is its place in the
// grid.
QWidget* CCalcDialog::BuildKeypad() {
  auto* keypad = new QWidget(this);
  keypad_ = new QGridLayout(keypad);
  keypad_->setContentsMargins(0, 0, 0, 0);
  keypad_->setSpacing(3);
  // Four rows of five: digits on the left, then the operators, parentheses, backspace and the variable.
  static constexpr int kRows[4][5] = {
      {C::kFirstDigit + 7, C::kFirstDigit + 8, C::kFirstDigit + 9, C::kFirstOperator, C::kBackspace},
      {C::kFirstDigit + 4, C::kFirstDigit + 5, C::kFirstDigit + 6, C::kMinus, C::kLastOperator},
      {C::kFirstDigit + 1, C::kFirstDigit + 2, C::kFirstDigit + 3, C::kFirstOperator + 2, C::kOpen},
      {C::kFirstDigit, C::kPoint, C::kVariable, C::kFirstOperator + 3, C::kClose},
  };
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 5; ++column) {
      const int id = kRows[row][column];
      auto* key = new QToolButton(keypad);
      // The id must be set before SetKeyFace below, which finds the key through it.
      SetControlId(key, id);
      key->setObjectName(QStringLiteral("key%1").arg(id));
      // The key shows only a picture, so its name is given separately for screen readers.
      key->setAccessibleName(DialogText(kCalcDialogLayout, id));
      // Clicking a key leaves the keyboard focus where it was.
      key->setFocusPolicy(Qt::NoFocus);
      key->setIconSize(QSize(kKeyIconWidth, kKeyIconHeight));
      key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      connect(key, &QToolButton::clicked, this, [this, id] { PressKey(id); });
      keypad_->addWidget(key, row, column);
      // At first a key's face number is its own id. The constructor later replaces the variable's,
      // and the point's may become a comma.
      SetKeyFace(id, id);
    }
  }
  // The point key shows the separator the user types.
  if (decimalSeparator_ == u',') SetKeyFace(C::kPoint, CalcKeyFace::kComma);
  return keypad;
}

QWidget* CCalcDialog::BuildButtons() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (int id : {C::kValues, C::kFunctions, C::kUnits, C::kEquation}) {
    auto* button = new CMenuButton(id, DialogText(kCalcDialogLayout, id), row);
    SetControlId(button, id);
    // Names are looked up by distance from kValues, so the four ids must stay consecutive and in
    // this order.
    static const char* const kNames[] = {"Values", "Functions", "Units", "Equation"};
    button->setObjectName(QString::fromLatin1(kNames[id - C::kValues]));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    // The button reports its id plus an offset; taking the offset off gives back the control id
    // that ShowPopup expects.
    button->SetCommandSink([this](int command, CMenuButton*) { ShowPopup(command - kMenuButtonCommandOffset); });
    layout->addWidget(button);
  }
  auto* buttons = new QDialogButtonBox(row);
  ok_ = AddDialogButton(buttons, kIdOk, DialogText(kCalcDialogLayout, kIdOk), QDialogButtonBox::AcceptRole);
  cancel_ = AddDialogButton(buttons, kIdCancel, DialogText(kCalcDialogLayout, kIdCancel), QDialogButtonBox::RejectRole);
  QPushButton* help =
      AddDialogButton(buttons, kIdHelp, DialogText(kCalcDialogLayout, kIdHelp), QDialogButtonBox::HelpRole);
  help->setEnabled(HelpTopicsAvailable());
  // None of these buttons may take the focus or become the default by itself; RefreshKeypad alone
  // decides when OK is the default.
  for (QPushButton* button : buttons->findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
  }
  connect(ok_, &QAbstractButton::clicked, this, [this] {
    if (ok_->isEnabled()) accept();
  });
  connect(cancel_, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  layout->addSpacing(12);
  layout->addWidget(buttons);
  return row;
}

// Null when there is no such control or it is not a button; callers check for that.
QAbstractButton* CCalcDialog::Key(int id) const { return qobject_cast<QAbstractButton*>(FindControl(this, id)); }

// Reads back the number stored by SetKeyFace; 0 when the key does not exist.
int CCalcDialog::KeyFace(int id) const {
  const QAbstractButton* key = Key(id);
  return key ? key->property("face").toInt() : 0;
}

// The icon is drawn with the font and text colour of this moment, so a change of either shows only
// after the face is set again.
void CCalcDialog::SetKeyFace(int id, int face) {
  QAbstractButton* key = Key(id);
  if (!key) return;
  key->setProperty("face", face);
  key->setIcon(KeyIcon(face, font(), palette().color(QPalette::ButtonText)));
}

// The common last step after an edit, whatever its source. It sets the current sketch itself, so
// queued calls from outside a scope work too.
void CCalcDialog::Refresh() {
  CurrentSketchScope scope(sketch_);
  HoldReferencedValues();
  RefreshKeypad();
  RefreshPreview();
  area_->update();
}

// Asks the editor which kinds of token may come next and enables the controls by kind. It touches
// ok_ and cancel_, so the buttons must have been built before it is called.
void CCalcDialog::RefreshKeypad() {
  CurrentSketchScope scope(sketch_);
  int32_t keys[CalcKey::kCount] = {};
  int32_t values = 0;
  TakeCalcKeyAvailability(keys, &values);
  const auto enable = [this](int id, int32_t word) {
    if (QWidget* control = FindControl(this, id)) control->setEnabled(word != 0);
  };
  for (int id = C::kFirstDigit; id <= C::kLastDigit; ++id) enable(id, keys[CalcKey::kDigit]);
  enable(C::kPoint, keys[CalcKey::kPoint]);
  // The operators are set as a group before minus gets its own answer; the other way round, the
  // group's answer could replace it.
  for (int id = C::kFirstOperator; id <= C::kLastOperator; ++id) enable(id, keys[CalcKey::kOperator]);
  // Minus may begin an operand where the other operators may not.
  enable(C::kMinus, keys[CalcKey::kMinus]);
  enable(C::kClose, keys[CalcKey::kClose]);
  // An opening parenthesis, a value and a function all start an operand, so one answer serves the
  // three.
  for (int id : {C::kOpen, C::kValues, C::kFunctions}) enable(id, keys[CalcKey::kValue]);
  if (TheCalcEditor().kind != kCalcPlainForm) enable(C::kVariable, keys[CalcKey::kValue]);
  enable(C::kUnits, keys[CalcKey::kUnit]);
  enable(C::kBackspace, keys[CalcKey::kAfterFirst]);
  const bool complete = keys[CalcKey::kComplete] != 0;
  ok_->setEnabled(complete);
  // OK is the default button only for a complete expression, and Cancel is kept from being it, so
  // Enter cannot cancel by default.
  static_cast<QPushButton*>(ok_)->setDefault(complete);
  static_cast<QPushButton*>(cancel_)->setDefault(false);
  // Clicks in the sketch end with the editor's taking of values.
  const bool allowed = values != 0;
  // Acts on the change from allowed to not allowed, so repeated refreshes do not end the session
  // again.
  if (valuesAllowed_ && !allowed) EndDropTargetSession();
  valuesAllowed_ = allowed;
}

// Rebuilds the preview while the editor is editing; otherwise the pane keeps what it showed. An
// empty or too deeply nested expression gives a message in place of the result.
void CCalcDialog::RefreshPreview() {
  CurrentSketchScope scope(sketch_);
  const CalcEditor& editor = TheCalcEditor();
  if (editor.editing) {
    MfsNode* tree = BuildCalcPreview();
    // The status is read after the preview has been built, so it belongs to the present
    // expression.
    const int32_t status = editor.checkResult;
    if (status == ConversionResult::kEmpty || status == ConversionResult::kTooDeep) {
      preview_->hide();
      message_->setText(Resource(status == ConversionResult::kEmpty ? kStringEmptyExpression : kStringTooComplex));
      message_->show();
      // The tree is not handed to the preview in this branch, so it has to be freed here.
      FreeMfsNode(tree);
    } else {
      message_->hide();
      preview_->show();
      preview_->SetMfsText(tree);
      preview_->update();
    }
  }
  // Brings the keyboard back to the expression after each update. During construction the area is
  // not visible yet and this does nothing.
  if (area_->isVisible()) area_->setFocus(Qt::OtherFocusReason);
}

// Translates a keypad click: backspace becomes an editing key, other keys a token that replaces
// the selection. An unknown id, or the variable in a plain calculation, returns without a refresh.
void CCalcDialog::PressKey(int id) {
  CurrentSketchScope scope(sketch_);
  if (id == C::kBackspace) {
    CalcEditorKey(CalcEditKey::kBackspace, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier ? 1 : 0, nullptr);
  } else if (id == C::kVariable) {
    if (TheCalcEditor().kind == kCalcPlainForm) return;
    ReplaceCalcSelection(kVariableToken);
  } else if (id >= C::kFirstKey && id <= C::kLastOperator) {
    ReplaceCalcSelection(TokenOfKey(id));
  } else {
    return;
  }
  Refresh();
}

bool CCalcDialog::TypeCharacter(char16_t character) {
  CurrentSketchScope scope(sketch_);
  // The user's decimal separator is the calculator's point.
  if (character == decimalSeparator_) {
    // Looked up once and kept for the program's run. With a comma as the separator, a typed comma
    // becomes the eleventh typed character; if the item has fewer than eleven, a full stop is
    // used.
    static const char16_t point = [] {
      const std::u16string typed = GroupString(kTypedCharactersGroup, kTypedCharactersItem);
      return typed.size() > size_t(kTypedPointIndex) ? typed[kTypedPointIndex] : u'.';
    }();
    character = point;
  }
  int handled = 0;
  int inserted = 0;
  uint16_t token = 0;
  CalcEditorTypeChar(character, nullptr, 1, &handled, &inserted, &token);
  // The keypad key flashes only when a token really went in; the editor may handle a character
  // without inserting one.
  if (inserted) FlashToken(token);
  Refresh();
  return handled || inserted;
}

// Returns true when the key is used up and false when the caller should pass it on. Editing keys
// are used up whatever the editor makes of them, while Tab and ordinary characters depend on its
// answer.
bool CCalcDialog::HandleKey(QKeyEvent* event) {
  CurrentSketchScope scope(sketch_);
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const int shift = modifiers & Qt::ShiftModifier ? 1 : 0;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool alt = modifiers & Qt::AltModifier;
  const auto editorKey = [this, shift](int key) {
    CalcEditorKey(key, shift, nullptr);
    Refresh();
    return true;
  };
  switch (event->key()) {
    case Qt::Key_Tab:
      return !ctrl && !alt && TypeCharacter(u'\t');
    case Qt::Key_Space:
      // With Ctrl or Alt the space is not typed; it leaves the switch and is refused by the tests
      // below.
      if (ctrl || alt) break;
      TypeCharacter(u' ');
      return true;
    case Qt::Key_End:
      return editorKey(CalcEditKey::kEnd);
    case Qt::Key_Home:
      return editorKey(CalcEditKey::kHome);
    case Qt::Key_Left:
      return editorKey(CalcEditKey::kLeft);
    case Qt::Key_Right:
      return editorKey(CalcEditKey::kRight);
    case Qt::Key_Up:
      return editorKey(CalcEditKey::kUp);
    case Qt::Key_Down:
      return editorKey(CalcEditKey::kDown);
    case Qt::Key_Delete:
      return editorKey(CalcEditKey::kDelete);
    case Qt::Key_Backspace:
      Flash(Key(C::kBackspace));
      return editorKey(CalcEditKey::kBackspace);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses OK only while OK may be pressed.
      if (ok_->isEnabled()) ok_->click();
      // Used up even when OK is disabled, so Enter does not reach the base dialog.
      return true;
    case Qt::Key_Escape:
      reject();
      return true;
    default:
      break;
  }
  if (ctrl && !alt) {
    const int key = event->key();
    // Only letters are looked up as menu shortcuts; other Ctrl combinations go back to the caller.
    if (key < Qt::Key_A || key > Qt::Key_Z) return false;
    const uint32_t id = FindMenuShortcutByLetter(key, shift);
    if (!id) return false;
    // Two commands work inside the calculator: selecting all and making a new parameter. Any other
    // shortcut that is found is swallowed without effect, so it does not go further while the
    // dialog has the keys.
    const int kind = SlotKind(SlotOfMenuIdentifier(id));
    if (kind == kSelectAllCommandKind) {
      editorKey(CalcEditKey::kSelectAll);
    } else if (kind == kNewParameterCommandKind) {
      int done = 0;
      InsertNewParameter(&done);
      Refresh();
    }
    return true;
  }
  if (alt || ctrl || event->text().isEmpty()) return false;
  bool used = false;
  // One key event can carry several characters, and each is typed even after an earlier one was
  // taken. Control characters below 0x20 are skipped.
  for (const QChar c : event->text()) {
    if (c.unicode() < 0x20) continue;
    used |= TypeCharacter(c.unicode());
  }
  if (used) return true;
  // A character the editor leaves may be the Help button's mnemonic.
  if (IsMnemonicKey(this, kIdHelp, event)) {
    ShowHelp();
    return true;
  }
  return false;
}

// Catches keys that reach the dialog itself, so they too can go into the expression.
void CCalcDialog::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event)) return;
  CVMRDialog::keyPressEvent(event);
}

// Presses a key's picture down for 100 milliseconds. A button already down is left alone, so a key
// held by the pointer is not released by the timer. The button is the timer's context, so nothing
// runs once it is destroyed.
void CCalcDialog::Flash(QAbstractButton* button) {
  if (!button || button->isDown()) return;
  button->setDown(true);
  button->repaint();
  QTimer::singleShot(kFlashMilliseconds, button, [button] {
    button->setDown(false);
    button->repaint();
  });
}

void CCalcDialog::FlashToken(uint16_t token) {
  // A token without a keypad key gives 0, and nothing flashes.
  if (const int id = KeyOfToken(token)) Flash(Key(id));
}

void CCalcDialog::Tick() {
  CurrentSketchScope scope(sketch_);
  // The preview and the area are redrawn only when the editor's tick reports a change.
  if (CalcEditorTimerTick(nullptr)) {
    RefreshPreview();
    area_->update();
  }
  // The sketches go on animating while the calculator is open.
  CalcTimerStep();
}

void CCalcDialog::SetHot(uint32_t command) {
  CurrentSketchScope scope(sketch_);
  // Command 0 clears the highlight. Outside a running popup the call is ignored, because the
  // commands belong to that popup's items.
  if (tracking_) SetHotObject(command ? FindPopupMenuObject(command) : nullptr);
}

// Runs one popup from start to end: fetch the items, build the menu, wait for a choice, insert it,
// free the items. The button's distance from kValues selects the popup, and an id outside the four
// does nothing.
void CCalcDialog::ShowPopup(int controlId) {
  CurrentSketchScope scope(sketch_);
  const int which = controlId - C::kValues;
  if (which < CalcPopup::kValues || which > CalcPopup::kNotation) return;
  auto* button = qobject_cast<QPushButton*>(FindControl(this, controlId));
  if (!button) return;
  const CalcPopupItem* items = nullptr;
  int count = 0;
  if (which == CalcPopup::kNotation) {
    // The forms are written at the expression's size.
    TextStyle style = GlobalTextStyle();
    style.word[kStyleSize] = kExpressionTextSize;
    // The changed size lasts only for this block; the former global style is back before the menu
    // is built.
    GlobalTextStyleScope scope(style);
    count = ShowCalcPopupMenu(which, &items);
  } else {
    count = ShowCalcPopupMenu(which, &items);
  }
  if (count <= 0) {
    FreeCalcPopupMenu();
    return;
  }
  {
    // The menu lives in its own block, so it is destroyed before the popup's items are freed
    // below.
    CMfsMenu menu(this);
    menu.setObjectName("calculatorPopup");
    // The text is cut to 80 characters before the mnemonic signs are removed, so the title can
    // come out a little shorter.
    QString caption = button->text().left(kPopupCaptionLength);
    caption.remove(QLatin1Char('&'));
    const std::u16string text = caption.toStdU16String();
    // The title is a disabled item with command 0, the number that below means no choice.
    if (QAction* title = menu.AppendMfsItem(0, NewTextNode(nullptr, text.c_str(), int32_t(text.size()))))
      title->setEnabled(false);
    menu.addSeparator();
    for (int i = 0; i < count; ++i) {
      if (items[i].separatorBefore) menu.addSeparator();
      // The menu gets its own copy of the text, since the items are released by FreeCalcPopupMenu.
      QAction* action = menu.AppendMfsItem(int(items[i].command), CopyMfsTree(items[i].text));
      if (!action) continue;
      if (items[i].checked) {
        action->setCheckable(true);
        action->setChecked(true);
      }
      // The value an item names is highlighted in the sketch while the pointer is over the item.
      if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
        if (QWidget* item = widgetAction->defaultWidget()) {
          // The event filter reads this property to learn which command the pointer is over.
          item->setProperty("calcCommand", items[i].command);
          item->installEventFilter(this);
        }
      }
    }
    // Covers items reached with the keyboard as well; the event filter deals with the pointer over
    // an item's own widget.
    connect(&menu, &QMenu::hovered, this, [this](QAction* action) { SetHot(action->data().toUInt()); });
    tracking_ = true;
    QAction* chosen = menu.ExecChoice(button->mapToGlobal(QPoint(0, 0)));
    // Tracking ends before the highlight is cleared, so a late event cannot bring it back.
    tracking_ = false;
    SetHotObject(nullptr);
    const uint32_t command = chosen ? chosen->data().toUInt() : 0;
    // The choice is inserted while the popup's items still exist. If the insertion fails, the
    // keypad and preview are left as they were.
    if (command && InsertPopupMenuChoice(command)) {
      // Choosing another form can change the variable, for example from x to theta, so its key is
      // drawn again.
      if (which == CalcPopup::kNotation) SetKeyFace(C::kVariable, VariableFace(TheCalcEditor().kind));
      Refresh();
    }
  }
  FreeCalcPopupMenu();
  update();
  area_->update();
}

// Only watches: the event goes on to the base class in every case, so the menu still gets it.
// Widgets without the property are ignored.
bool CCalcDialog::eventFilter(QObject* watched, QEvent* event) {
  if (tracking_ && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)) {
    const QVariant command = watched->property("calcCommand");
    if (command.isValid()) SetHot(command.toUInt());
  }
  return CVMRDialog::eventFilter(watched, event);
}

// The callback works on the dialog's engine data and reports whether it took the click; a null
// callback or a zero answer changes nothing here.
void CCalcDialog::DeliverSketchClick(DialogApplyCallback value) {
  CurrentSketchScope scope(sketch_);
  if (!value || !value(engineData())) return;
  area_->update();
  Refresh();
}

// Stores or fetches the position as asked, in the place shared by calculator dialogs, and returns
// the helper's answer.
bool CCalcDialog::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(CalcDialogPlace(), store, point);
}
