#pragma once
// The motion controller: a tool bar through which the user animates, stops, pauses, reverses and speeds up the
// motions of the front sketch (those that drive the selection when something is selected, else all), types a
// speed, and picks which running motion's object is the target. The engine works out the state of every
// control on each refresh of the motion commands; the bar follows it.
#include <QPointer>
#include <QString>

#include <functional>

#include "shell/frame/image_list_tool_bar.h"

class CMenuButton;
class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class SmartEdit;
struct GObj;

class CMotionBar : public CImageListToolBar {
 public:
  explicit CMotionBar(QWidget* parent = nullptr);
  ~CMotionBar() override;

  // A command of the bar (1189..1197, 3196 for the target button's press).
  void OnCommand(int id);
  // Brings control index (a command type) in line with the engine's state table; index -1: every control.
  void UpdateMotionBarControl(int index);
  // Applies the speed typed in the edit (Enter, or the edit losing the focus).
  void ApplySpeed();
  // Runs the target menu at the target button; the menu is handed to shown (tests) once it is up.
  void RunTargetMenu();
  void SetMenuShownHook(std::function<void(QMenu*)> hook) { menuShown_ = std::move(hook); }

  QAction* commandAction(int id) const;
  CMenuButton* targetButton() const { return target_; }
  SmartEdit* speedEdit() const { return speed_; }
  QScrollBar* spin() const { return spin_; }
  QLabel* speedLabel() const { return label_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void OnSpinAction();
  void UpdateTargetCaption();
  void SetSpeedText(const QString& text);
  void Highlight(GObj* object);
  void ReturnFocus();

  CMenuButton* target_ = nullptr;
  QLabel* label_ = nullptr;
  SmartEdit* speed_ = nullptr;
  QScrollBar* spin_ = nullptr;
  QAction* buttons_[4] = {};  // Animate, Stop, Reverse, Pause
  int lastSpin_ = 100;
  bool editing_ = false;
  uint32_t editStamp_ = 0;
  bool writing_ = false;
  bool editDisabled_ = false;
  bool initialised_ = false;
  GObj* highlighted_ = nullptr;
  int highlightedHidden_ = 0;
  std::function<void(QMenu*)> menuShown_;
};

// Installs what the census asks of the bar (whether it is shown, and its refresh) for the installer's life.
class MotionBarServicesScope {
 public:
  MotionBarServicesScope();
  ~MotionBarServicesScope();
  MotionBarServicesScope(const MotionBarServicesScope&) = delete;
  MotionBarServicesScope& operator=(const MotionBarServicesScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
