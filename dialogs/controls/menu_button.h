#pragma once
// A push button of bars and dialogs that either sends its command at once or drops down a menu of its item
// strings. A left press, or the release of its mnemonic key, is taken by the button: without items the
// command (the button's control id + 2000) goes out on the press itself, with the engine's idle step
// running every 20 ms meanwhile; with items a menu drops down (its first item the caption, grayed) and the
// chosen item's id goes out.
#include <QPushButton>
#include <QStringList>
#include <functional>

#include "dialogs/windows/modal_idle_tick.h"

// The command a menu button without items sends: its control id plus this.
constexpr int kMenuButtonCommandOffset = 2000;
// The width kept for the drop-down arrow on the right of a menu button.
constexpr int kMenuButtonArrowWidth = 22;

// The upper-case letter after the first "&" of a caption; 0 when none follows it.
int MenuButtonMnemonic(const QString& caption);

class CMenuButton : public QPushButton {
 public:
  CMenuButton(int controlId, const QString& caption, QWidget* parent = nullptr);
  ~CMenuButton() override;

  int controlId() const { return controlId_; }
  int mnemonic() const { return mnemonic_; }
  // The item strings ("-" is a separator) and the command id of the first; item k gets firstId + k, the
  // separators counted.
  void SetItems(const QStringList& items, int firstId);
  const QStringList& items() const { return items_; }
  // Where the commands go (the parent's command handler), with the button.
  using CommandSink = std::function<void(int id, CMenuButton* button)>;
  void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
  // Told the command id of each item the pointer comes over while the menu is down, and 0 when it closes.
  using HoverSink = std::function<void(int id)>;
  void SetHoverSink(HoverSink sink) { hover_ = std::move(sink); }
  // Told when the button is pressed, before it looks at its items: a menu whose items name objects can name
  // them only when it drops down.
  using DropSink = std::function<void(CMenuButton* button)>;
  void SetDropSink(DropSink sink) { drop_ = std::move(sink); }
  // True while some menu button is running its command or its menu.
  static bool AnyActive();
  bool idleTimerRunning() const { return idleTick_.running(); }
  // Hides the drop-down arrow (there is nothing to drop down), or shows it again.
  void SetArrowHidden(bool hidden);
  bool arrowHidden() const { return arrowHidden_; }
  // Wide enough for the whole caption beside the arrow, at the button's font; when the caption is one of
  // the items, for the widest item.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Activate();
  void RunMenu();

  int controlId_;
  int mnemonic_;
  QStringList items_;
  int firstId_ = 0;
  CommandSink sink_;
  HoverSink hover_;
  DropSink drop_;
  ModalIdleTick idleTick_;
  bool arrowHidden_ = false;
};

// A one-pixel 3-D border along the rectangle's edges: top and left in one colour, bottom and right in the
// other.
void DrawBorder3D(QPainter* painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight);
// Paints a menu button's face: the button colour, a 3-D border and an inner one, the caption 18 pixels in
// (ending arrowWidth before the right edge when there is room), embossed when disabled; with the focus a
// black frame and a dotted focus rectangle.
void DrawMenuButton(QPainter* painter, const QRect& item, bool enabled, bool focus, const QString& text, int arrowWidth,
                    const QPalette& palette);
