/*
 * Puts a Qt dialog around the calculator's expression editor, whose state lives outside the
 * widgets and is reached through free functions. Keys, pointer events, popup choices and a
 * repeating timer are passed to that editor, and each path that changes it ends in the dialog's
 * Refresh, which rebuilds the preview when the editor asks, enables OK for a complete expression
 * and repaints. Both drawing widgets render through a port into an image first and then copy the
 * image to the screen. The preview owns the node tree it shows; the popup list is shared and must
 * be freed after use.
 */
#include "dialogs/calculator_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "calc/calc_editor.h"
#include "dialogs/mfs_menu.h"
#include "foundation/string_groups.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"

namespace {

constexpr int kTitleGroup = 17;
constexpr int kTitleFirst = 40;
constexpr int kTitleLast = 44;
constexpr int kTickMilliseconds = 50;

// fromUtf16 copies the characters, so the result outlives the local string.
QString GroupText(int group, int index) {
  const std::u16string text = GroupString(group, index);
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The widget's base and highlight colours as the port's background and selection colours.
void SetPortColours(DrawPort* port, const QWidget* widget) {
  const QColor base = widget->palette().color(QPalette::Base);
  const QColor highlight = widget->palette().color(QPalette::Highlight).lighter(160);
  // Red goes in the low byte, then green, then blue: (255, 128, 0) gives 255 + 128 * 256 = 33023,
  // or 0x0080FF.
  port->BackgroundColour = Colorref(base.red() | base.green() << 8 | base.blue() << 16);
  port->SelectionColour = Colorref(highlight.red() | highlight.green() << 8 | highlight.blue() << 16);
}

}  // namespace

// The expression area: the editor draws itself into it and takes its keys and pointer.
class CalculatorExpressionControl : public QWidget {
 public:
  explicit CalculatorExpressionControl(CCalculatorDialog* dialog) : QWidget(dialog), dialog_(dialog) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 64);
    // Qt no longer clears the background with this set, so paintEvent must cover every pixel; its
    // fill of the whole image does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName("calculatorExpression");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    {
      // The inner block ends the port before the image is painted to the widget. It also confines
      // the local rect, which would otherwise hide the QWidget::rect() called below.
      MfsItemPort port(&image, font());
      const Rect16 rect{0, 0, int16_t(width()), int16_t(height())};
      if (port.port()) {
        SetPortColours(port.port(), this);
        DrawCalcExpression(&rect, port.port());
      }
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

  void keyPressEvent(QKeyEvent* event) override {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // 0 means no editing key so far; the event may still be typed text.
    int key = 0;
    switch (event->key()) {
      case Qt::Key_Left:
        key = CalcEditKey::kLeft;
        break;
      case Qt::Key_Right:
        key = CalcEditKey::kRight;
        break;
      case Qt::Key_Up:
        key = CalcEditKey::kUp;
        break;
      case Qt::Key_Down:
        key = CalcEditKey::kDown;
        break;
      case Qt::Key_Backspace:
        key = CalcEditKey::kBackspace;
        break;
      case Qt::Key_Delete:
        key = CalcEditKey::kDelete;
        break;
      case Qt::Key_Home:
        key = CalcEditKey::kHome;
        break;
      case Qt::Key_End:
        key = CalcEditKey::kEnd;
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        QWidget::keyPressEvent(event);  // the dialog's default button and cancel
        return;
      default:
        break;
    }
    // Tested after the switch because the platform's select-all shortcut arrives as an ordinary
    // letter with a modifier.
    if (event->matches(QKeySequence::SelectAll)) key = CalcEditKey::kSelectAll;
    if (key) {
      CalcEditorKey(key, shift ? 1 : 0, nullptr);
    } else if (!event->text().isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // One UTF-16 unit per call; the three results are required by the call but not used here.
      for (QChar c : event->text()) {
        int handled = 0;
        int inserted = 0;
        uint16_t token = 0;
        CalcEditorTypeChar(char16_t(c.unicode()), nullptr, 1, &handled, &inserted, &token);
      }
    } else {
      QWidget::keyPressEvent(event);
      return;
    }
    dialog_->Refresh();
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    CalcEditorMouseDown(at.x(), at.y(), event->modifiers() & Qt::ShiftModifier ? 1 : 0, nullptr);
    dialog_->Refresh();
  }
  // Mouse tracking is off, so Qt sends moves only while a button is held: this serves dragging.
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    CalcEditorMouseMove(at.x(), at.y(), nullptr);
    dialog_->Refresh();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    CalcEditorMouseUp(at.x(), at.y(), nullptr);
    dialog_->Refresh();
  }

 private:
  CCalculatorDialog* dialog_;
};

// The preview line.
class CalculatorPreview : public QWidget {
 public:
  explicit CalculatorPreview(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(32);
    setObjectName("calculatorPreview");
  }
  // The widget is the tree's only owner, hence no copying: two owners would free it twice.
  ~CalculatorPreview() override { FreeMfsNode(tree_); }
  CalculatorPreview(const CalculatorPreview&) = delete;
  CalculatorPreview& operator=(const CalculatorPreview&) = delete;

  // Frees the old tree, so a pointer obtained from tree() is invalid after this call.
  void Rebuild() {
    FreeMfsNode(tree_);
    tree_ = BuildCalcPreview();
    update();
  }
  MfsNode* tree() const { return tree_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Window));
    if (tree_) {
      MfsItemPort port(&image, font());
      if (port.port()) {
        MfsDrawContext measure = MakeMfsDrawContext(port.port(), nullptr, 0, 0);
        // Layout comes before the drawing context, which reads the tree's ascent: with an ascent
        // of 12 the origin is at y = 4 + 12 = 16, leaving a margin of 4 above.
        LayoutMfsTree(tree_, &measure);
        TextStyle style{};
        style.word[kStyleRed] = style.word[kStyleGreen] = style.word[kStyleBlue] = 1;
        MfsDrawContext context = MakeMfsDrawContext(port.port(), &style, 4, 4 + tree_->ascent);
        DrawMfsTree(tree_, &context, nullptr);
      }
    }
    QPainter(this).drawImage(0, 0, image);
  }

 private:
  MfsNode* tree_ = nullptr;
};

CCalculatorDialog::CCalculatorDialog(uint32_t parameter, QWidget* parent)
    : QDialog(parent),
      expression_(new CalculatorExpressionControl(this)),
      preview_(new CalculatorPreview(this)),
      timer_(new QTimer(this)) {
  // The low 16 bits of the value name the window (an item of the title group), the high 16 its help topic.
  const int title = int(parameter & 0xffff);
  // Titles outside 40 to 44 fall back to 40: 0x0003002A has the low half 42 and keeps it, while a
  // low half of 7 gives 40.
  setWindowTitle(GroupText(kTitleGroup, title >= kTitleFirst && title <= kTitleLast ? title : kTitleFirst));
  setObjectName("calculator");

  auto* popups = new QHBoxLayout;
  const char* names[] = {"Values", "Functions", "Units"};
  // The popup number indexes names, so the order of the labels must follow CalcPopup.
  for (int which = CalcPopup::kValues; which <= CalcPopup::kUnits; ++which) {
    auto* button = new QPushButton(QString::fromLatin1(names[which]), this);
    // Push buttons in a QDialog are auto-default; without this, Enter could open a popup instead
    // of pressing OK.
    button->setAutoDefault(false);
    button->setObjectName(QString::fromLatin1(names[which]));
    connect(button, &QPushButton::clicked, this, [this, which, button] { ShowPopup(which, button); });
    popups->addWidget(button);
  }
  popups->addStretch();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Asks the editor again, since the button's state dates from the last Refresh.
    if (CalcExpressionComplete()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(expression_);
  layout->addWidget(preview_);
  layout->addLayout(popups);
  layout->addWidget(buttons);

  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_->start(kTickMilliseconds);
  expression_->setFocus(Qt::OtherFocusReason);
  // Comes last because it uses ok_ and preview_; it sets the first state without waiting for a
  // tick.
  Refresh();
}

// Covers a popup list that ShowPopup left in place on its early return; the child widgets and the
// timer are deleted by Qt.
CCalculatorDialog::~CCalculatorDialog() { FreeCalcPopupMenu(); }

// The expression is repainted on each call, thus on each tick, but the preview tree is rebuilt
// only when the editor's redraw flag is set.
void CCalculatorDialog::Refresh() {
  if (TheCalcEditor().redraw) preview_->Rebuild();
  int32_t keys[CalcKey::kCount] = {};
  int32_t values = 0;
  TakeCalcKeyAvailability(keys, &values);
  ok_->setEnabled(keys[CalcKey::kComplete] != 0);
  expression_->update();
}

void CCalculatorDialog::Tick() {
  CalcEditorTimerTick(nullptr);
  Refresh();
}

void CCalculatorDialog::ShowPopup(int which, QPushButton* button) {
  const CalcPopupItem* items = nullptr;
  const int count = ShowCalcPopupMenu(which, &items);
  if (count <= 0) return;
  CMfsMenu menu(this);
  for (int i = 0; i < count; ++i) {
    if (items[i].separatorBefore) menu.addSeparator();
    // The menu gets a copy of the text tree, as the list's own trees go with FreeCalcPopupMenu.
    QAction* action = menu.AppendMfsItem(int(items[i].command), CopyMfsTree(items[i].text));
    if (action && items[i].checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
  // Opens at the button's lower left corner; null means the menu was dismissed.
  QAction* chosen = menu.ExecChoice(button->mapToGlobal(QPoint(0, button->height())));
  // The action belongs to the menu, so its command is read while the menu exists, and the choice
  // is inserted before the popup list is freed.
  if (chosen) InsertPopupMenuChoice(chosen->data().toUInt());
  FreeCalcPopupMenu();
  expression_->setFocus(Qt::PopupFocusReason);
  Refresh();
}
