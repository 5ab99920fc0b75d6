/*
 * Carries a dialog from opening to its closing id and keeps its controls in step with the engine
 * data. The first showing fits and places the window; accept() saves before it ends the loop,
 * reject() ends it unsaved. SaveAndApply wraps the virtual UpdateData and runs the apply callback
 * between a good save and the reload. From showing to hiding, a filter on the application sets the
 * cancelling state from key and mouse presses before the pressed control handles them. The free
 * functions at the end read numbers and rewrite label text.
 */
#include "dialogs/vmr_dialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

#include "calc/value_text.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/windows/dialog_holds.h"
#include "foundation/host_services.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "resources/string_table.h"
#include "text/labels/label_text.h"

namespace {

constexpr int kNumberFieldId = 1122;
constexpr int kNumberFieldLength = 40;
constexpr uint32_t kStringMustEnterNumber = 36888;
constexpr int kLabelTextLength = 256;
// The change notice: the controls are saved and applied when it arrives.
const QEvent::Type kChangeNotice = QEvent::Type(QEvent::User + 0x64);

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }

// The filter sits on the application, so objects that are no widgets arrive too and answer false.
// isAncestorOf stops at window borders, so the controls of a child dialog do not count as inside.
bool Inside(const QWidget* dialog, const QObject* object) {
  const auto* widget = qobject_cast<const QWidget*>(object);
  return widget && (widget == dialog || dialog->isAncestorOf(widget));
}

}  // namespace

bool UseRememberedPlace(RememberedPlace& place, bool store, QPoint* point) {
  if (store) {
    place.point = *point;
    place.valid = true;
    return true;
  }
  if (place.valid) *point = place.point;
  return place.valid;
}

// Lives in memory for one run of the program; callers get the reference so that a store changes
// the shared place itself.
RememberedPlace& SharedDialogPlace() {
  static RememberedPlace place;
  return place;
}

RememberedPlace& SharedSheetPlace() {
  static RememberedPlace place;
  return place;
}

QPoint DefaultDialogPosition(const QRect& mainWindow, const QSize& dialog) {
  // Edges as the window system gives them: right and bottom one past the last pixel.
  const int right = mainWindow.x() + mainWindow.width();
  const int bottom = mainWindow.y() + mainWindow.height();
  // A 400 x 250 dialog over a 1000 x 700 main window at (0, 0) opens at ((1000 - 400) / 2, (700 -
  // 250) / 3) = (300, 150).
  return {(mainWindow.x() + right - dialog.width()) / 2, (mainWindow.y() + bottom - dialog.height()) / 3};
}

QPoint KeepOnDesktop(const QPoint& at, const QSize& size, const QRect& desktop) {
  QPoint result = at;
  const int right = desktop.x() + desktop.width();
  const int bottom = desktop.y() + desktop.height();
  if (result.x() < desktop.x()) {
    result.setX(desktop.x());
  } else if (result.x() + size.width() > right) {
    // A 300 wide window at x 900 on a desktop 1000 wide sticks out by 200 and moves back to 700.
    result.setX(result.x() - (result.x() + size.width() - right));
  }
  if (result.y() < desktop.y()) {
    result.setY(desktop.y());
  } else if (result.y() + size.height() > bottom) {
    result.setY(result.y() - (result.y() + size.height() - bottom));
  }
  return result;
}

void PlaceAtOpening(QWidget* window, const std::function<bool(bool store, QPoint* point)>& remembered) {
  TieLabelMnemonics(window);
  // The size must be final before the place is worked out, since both the default position and the
  // desktop limit depend on it.
  window->adjustSize();
  // The size at opening fits the texts; the window never gets smaller.
  window->setMinimumSize(window->size());
  QPoint at;
  if (!remembered(false, &at)) {
    QWidget* main = DialogFrame().MainWindow();
    // Without a main window the window's own size stands in for the frame, which makes the default
    // position (0, 0).
    const QRect frame = main ? main->frameGeometry() : QRect(QPoint(0, 0), window->size());
    at = DefaultDialogPosition(frame, window->size());
    remembered(true, &at);
  }
  QWidget* parent = window->parentWidget();
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // The limit is the parent's screen, so a place remembered on another screen is pulled onto this
  // one. Only the move uses the limited point; the remembered one stays as it was.
  if (screen) at = KeepOnDesktop(at, window->size(), screen->geometry());
  window->move(at);
}

void UseDialogFace(QWidget* window) {
  const std::u16string face = DialogFrame().DialogFontFace();
  if (face.empty()) return;
  QFont font = window->font();
  font.setFamily(QString::fromStdU16String(face));
  window->setFont(font);
}

CAnimationFriendlyDialog::CAnimationFriendlyDialog(QWidget* parent) : QDialog(parent) {}

int CAnimationFriendlyDialog::RunModalLoop(SemiModalMode* semiModal) {
  // The command that opened the dialog works on its document until the loop returns.
  const DialogHold hold(this);
  idleTick_.Start();
  const int result = semiModal ? semiModal->Run() : exec();
  idleTick_.Stop();
  return result;
}

CVMRDialog::CVMRDialog(DialogApplyCallback apply, int layoutId, void* engineData, bool pickMode, QWidget* parent)
    : CAnimationFriendlyDialog(parent ? parent : DialogFrame().MainWindow()),
      layoutId_(layoutId),
      pickMode_(pickMode),
      engineData_(engineData),
      apply_(apply),
      semiModal_(pickMode) {
  setObjectName(QStringLiteral("dialog%1").arg(layoutId));
  UseDialogFace(this);
  // Whether the dialog is semi-modal is settled here: SetPickMode later only switches the delivery
  // of clicks and neither creates nor removes the mode.
  if (semiModal_) {
    mode_ = std::make_unique<SemiModalMode>(this, [this](QEvent::Type type, Qt::MouseButton button, QPoint global) {
      OnSketchPointer(type, button, global);
    });
  }
}

CVMRDialog::CVMRDialog(int layoutId, QWidget* parent) : CVMRDialog(nullptr, layoutId, nullptr, false, parent) {}

// When the QDialog destructor hides a dialog that is still visible, event() no longer reaches this
// class, so its Hide branch cannot take the filter off.
CVMRDialog::~CVMRDialog() { qApp->removeEventFilter(this); }

void CVMRDialog::OnFieldFocus(int, QWidget*) {}

void CVMRDialog::ShowHelp() {
  const uint32_t topic = GetHelpTopicIndex();
  if (topic && DialogFrame().OpenHelpTopic) DialogFrame().OpenHelpTopic(topic);
}

void CVMRDialog::OnSketchPointer(QEvent::Type type, Qt::MouseButton button, QPoint global) {
  if (!pickMode_) return;
  DialogApplyCallback value = nullptr;
  if (!SketchPointerAt(type, button, global, &value)) return;
  CurrentSketchScope scope(ActiveSketch());
  // Saving on a sketch click counts as cancelling, so a half-typed number in an edit is not
  // reported.
  cancelling_ = true;
  DeliverSketchClick(value);
  cancelling_ = false;
}

// The click's value runs whatever the save answered; with a null value only the save takes place.
void CVMRDialog::DeliverSketchClick(DialogApplyCallback value) {
  SaveAndApply(true);
  if (value && value(engineData_)) SaveAndApply(false);
}

bool CVMRDialog::SaveAndApply(bool save) {
  // UpdateData or the apply callback may cause another call here; it returns at once instead of
  // exchanging the controls in the middle of an exchange.
  if (exchangeGuard_) return true;
  exchangeGuard_ = true;
  const bool result = UpdateData(save);
  int changed = 0;
  if (save && result && apply_) changed = apply_(engineData_);
  exchangeGuard_ = false;
  // The guard has to be down by now, or this reload would return at once. It cannot recurse
  // further, because a load never calls the apply callback. The answer stays that of the save.
  if (changed) SaveAndApply(false);
  return result;
}

bool CVMRDialog::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(SharedDialogPlace(), store, point);
}

bool CVMRDialog::UpdateData(bool) { return true; }

int CVMRDialog::DoModal() {
  QWidget* main = DialogFrame().MainWindow();
  if (!main || !main->isVisible()) return kIdCancel;
  RenderServices().FlushSketchViews(1);
  // Without a semi-modal mode the pointer is null and the loop is the plain exec().
  return RunModalLoop(mode_.get());
}

void CVMRDialog::SetResizeAnchors(bool grip, const ResizeAnchor* table) {
  grip_ = grip;
  anchors_.clear();
  if (!table) return;
  // The copy stops before the entry of id 0, so a terminator is added again for
  // ApplyResizeAnchors. A null table leaves the list empty, and Initialise then skips the anchors.
  for (const ResizeAnchor* entry = table; entry->controlId; ++entry) anchors_.push_back(*entry);
  anchors_.push_back({0, 0, 0});
}

void CVMRDialog::SetNoCheckControls(const uint16_t* ids) {
  noCheck_.clear();
  for (const uint16_t* id = ids; id && *id; ++id) noCheck_.push_back(*id);
}

// The event must come from the heap, since the queue deletes it after delivery. Posting lets the
// current handler finish before the save starts.
void CVMRDialog::PostChangeNotice() { QCoreApplication::postEvent(this, new QEvent(kChangeNotice)); }

bool CVMRDialog::ComboDropped() { return ComboListDropped(); }

void CVMRDialog::accept() {
  // Cleared first, so that a number failing its check is reported and not passed over as
  // cancelled.
  cancelling_ = false;
  if (!SaveAndApply(true)) return;
  done(kIdOk);
}

void CVMRDialog::reject() {
  // Set before done() hides the dialog, because hiding takes the focus from an edit, which would
  // then check its number. The next showing clears it.
  cancelling_ = true;
  done(kIdCancel);
}

// Runs once, from the first setVisible(true) rather than the constructor: a caption or anchors set
// in between still count, and RememberedPosition reaches a derived override. Setting them after
// that no longer changes the window.
void CVMRDialog::Initialise() {
  initialised_ = true;
  exchangeGuard_ = false;
  if (!caption_.isEmpty()) setWindowTitle(caption_);
  DialogFrame().SetOpenDialogRunsModally(0);
  if (mode_) mode_->Opened();
  if (!anchors_.empty()) ApplyResizeAnchors(this, anchors_.data());
  setSizeGripEnabled(grip_);
  PlaceAtOpening(this, [this](bool store, QPoint* point) { return RememberedPosition(store, point); });
}

void CVMRDialog::Remember() {
  QPoint at = pos();
  RememberedPosition(true, &at);
}

void CVMRDialog::showEvent(QShowEvent* event) {
  // Installing the same filter again only moves it to the front, so a repeated show event does not
  // double it.
  qApp->installEventFilter(this);
  cancelling_ = false;
  CAnimationFriendlyDialog::showEvent(event);
}

void CVMRDialog::setVisible(bool visible) {
  if (visible && !initialised_) Initialise();
  CAnimationFriendlyDialog::setVisible(visible);
}

void CVMRDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp();
    return;
  }
  CAnimationFriendlyDialog::keyPressEvent(event);
}

void CVMRDialog::mousePressEvent(QMouseEvent* event) {
  if (semiModal_ && event->button() == Qt::LeftButton) Host().Beep();
  CAnimationFriendlyDialog::mousePressEvent(event);
}

bool CVMRDialog::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      // F1 or Help leaves the state set when another window takes over; coming back starts afresh.
      cancelling_ = false;
      if (mode_) mode_->Activated();
      break;
    case QEvent::WindowDeactivate:
      if (mode_) mode_->Deactivated(QApplication::activeWindow());
      break;
    case QEvent::Hide:
      // A spontaneous hide comes from the window system, for example on minimising. The dialog is
      // still open then, so the filter stays and no place is stored.
      if (initialised_ && !event->spontaneous()) {
        Remember();
        qApp->removeEventFilter(this);
      }
      break;
    default:
      if (event->type() == kChangeNotice) {
        // A text half typed ("1+") is no error yet: the edits do not report while their change is applied.
        if (apply_) {
          const bool was = cancelling_;
          cancelling_ = true;
          SaveAndApply(true);
          // Restores the earlier state instead of false, as the notice may arrive while a
          // cancelling press is still in force.
          cancelling_ = was;
        }
        return true;
      }
      break;
  }
  return CAnimationFriendlyDialog::event(event);
}

bool CVMRDialog::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
      // Passed on without the Inside test, since the list of a combo box opens as a window of its
      // own.
      NoteComboList(watched, event);
      break;
    case QEvent::KeyPress:
      if (Inside(this, watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Any other key pressed inside the dialog clears the state again.
        cancelling_ = key == Qt::Key_Escape || key == Qt::Key_F1;
      }
      break;
    case QEvent::MouseButtonPress:
      if (Inside(this, watched) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The cast to QWidget relies on Inside having checked the type. The id is cut to 16 bits
        // to compare with the entries of noCheck_.
        const auto id = uint16_t(ControlId(static_cast<QWidget*>(watched)));
        cancelling_ = id == kIdCancel || id == uint16_t(kIdHelp) ||
                      std::find(noCheck_.begin(), noCheck_.end(), id) != noCheck_.end();
      }
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (watched != this && Inside(this, watched)) {
        auto* control = static_cast<QWidget*>(watched);
        const bool in = event->type() == QEvent::FocusIn;
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractSpinBox*>(control)) {
          OnFieldFocus(in ? 0x100 : 0x200, control);
        } else if (qobject_cast<QAbstractButton*>(control)) {
          OnFieldFocus(in ? 6 : 7, control);
        }
      }
      break;
    default:
      break;
  }
  return CAnimationFriendlyDialog::eventFilter(watched, event);
}

bool ReadNumberField(QWidget* dialog, bool report, float* value) {
  auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, kNumberFieldId));
  // A missing control fails silently, even while reporting; value is left untouched on failure.
  if (!edit) return false;
  const std::u16string text = edit->text().left(kNumberFieldLength).toStdU16String();
  double number = 0;
  if (ParseNumericText(text.c_str(), &number, nullptr)) {
    *value = float(number);
    return true;
  }
  if (report) {
    ShowDialogMessage(Resource(kStringMustEnterNumber));
    edit->setFocus();
  }
  return false;
}

QString SubstituteFontText(const QString& text, const QString& face) {
  const int position = Host().FindFontIndexByFace(face.toStdU16String());
  QString result;
  for (const QChar c : text) {
    const std::u16string* name = DialogFrame().GetFontMapText(c.unicode(), position);
    result += name ? QString::fromStdU16String(*name) : QString(c);
  }
  // Brace names can make the text longer than it was, so the limit is applied to the result,
  // leaving room for a terminator in 256 characters.
  return result.left(kLabelTextLength - 1);
}

void ApplyFontSubstitution(QLineEdit* control) {
  if (control)
    control->setText(SubstituteFontText(control->text().left(kLabelTextLength - 1), control->font().family()));
}

void LabelEditChanged(QLineEdit* edit) {
  // setText below can bring the change handler back in; the flag, shared by all edits, ends that
  // inner call.
  static bool busy = false;
  if (!edit || busy) return;
  busy = true;
  const QString old = edit->text().left(kLabelTextLength - 1);
  const int caret = edit->cursorPosition();
  const bool caretOnly = !edit->hasSelectedText() && caret > 0;
  const QChar before = caretOnly ? old.at(caret - 1) : QChar();
  const int selectionStart = edit->hasSelectedText() ? edit->selectionStart() : caret;
  const int selectionLength = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
  // The zero fill terminates the text, as at most 255 characters are copied in.
  char16_t buffer[kLabelTextLength] = {};
  const std::u16string text = old.toStdU16String();
  std::copy(text.begin(), text.end(), buffer);
  if (ExpandLabelEscapes(buffer, kLabelTextLength)) {
    const QString expanded = SubstituteFontText(QString::fromUtf16(buffer), edit->font().family());
    if (expanded != old) {
      edit->setText(expanded);
      const int length = int(expanded.size());
      if (before == QLatin1Char('}')) {
        // Keeps the caret's distance from the end: if "a{x}b" with the caret at 4 shrinks to 3
        // characters, the shift is -2 and the caret lands at 2, just behind the expansion.
        const int shift = length - int(old.size());
        const int start = std::clamp(selectionStart + shift, 0, length);
        const int end = std::clamp(selectionStart + selectionLength + shift, start, length);
        edit->setSelection(start, end - start);
        if (start == end) edit->setCursorPosition(start);
      } else if (before == QLatin1Char('{')) {
        edit->setCursorPosition(std::max(0, caret - 1));
      } else {
        edit->setCursorPosition(length);
      }
    }
  }
  busy = false;
}

void ShowDialogMessage(const QString& text, const QString& caption) {
  const QString title = caption.isEmpty() ? QApplication::applicationName() : caption;
  Host().ShowMessageDialog(1, text.toStdU16String(), title.toStdU16String(), 0, 0);
}
