#pragma once
// The tool palette of the main frame: one 47 by 47 button per root entry of the installed toolbox, showing
// the tool's 40 by 40 image (with the drop-down marker on groups of variants and the custom-tools button).
// A click selects the button's tool through its command (34007 + tool type); holding a group's button opens
// the pop-out palette of its variants beside the bar, and the custom-tools button drops the custom-tool menu
// down beside it (at once when there is no last custom tool to take up again with a click). The palette
// redraws its buttons from the toolbox when it receives its refresh event (posted by the host's
// PostToolPaletteRefresh).
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QVector>
#include <functional>

#include "shell/frame/image_list_tool_bar.h"

class QPainter;
class QToolButton;

// The command of the palette button of tool type t is kToolPaletteCommandBase + t (34008..34024).
constexpr int kToolPaletteCommandBase = 34007;
constexpr int kToolPaletteButtonSize = 47;
constexpr int kToolPaletteImageSize = 40;
// How long a group's button is held before its variants pop out.
constexpr int kToolHoldMs = 400;

// The event that makes the palette redraw its buttons from the toolbox.
QEvent::Type ToolPaletteRefreshEvent();

// A palette button: its command id, its image index and whether it shows the drop-down marker.
struct PaletteButton {
  int id = 0;
  int image = 0;
  bool dropDown = false;
  bool operator==(const PaletteButton&) const = default;
};

class VMRToolBar : public CImageListToolBar {
 public:
  explicit VMRToolBar(QWidget* parent = nullptr);
  ~VMRToolBar() override;

  // False when the images could not be loaded.
  bool created() const { return created_; }
  // Where the buttons' commands go (the main frame).
  using CommandSink = std::function<void(int id)>;
  void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }

  int buttonCount() const { return int(buttons_.size()); }
  // Button index (0-based); a default button outside the bar.
  PaletteButton button(int index) const;
  QToolButton* buttonWidget(int index) const;
  // Makes button index show id, image and the marker.
  void SetButton(int index, const PaletteButton& button);
  // What the refresh event does: each group's button shows its current variant (or the current tool when
  // that is another of its variants), the pressed button is shown checked, and the bar repaints at once.
  void Refresh();
  // While a button is held: its index, else -1.
  int heldButton() const { return held_; }

  friend void LayoutToolPalette(VMRToolBar* bar);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void ShowImages() override;

 private:
  void BeginHold(int index);
  void MoveHold(const QPoint& position);
  void EndHold(bool released);
  void OnHoldDeadline();
  bool IsCustomToolsButton(int index) const;
  // The custom-tool menu beside the button (screen coordinates) on a side (0 right, 1 left, 2 below).
  void ShowCustomToolsDropDown(const QRect& button, int side);
  void SendCommand(int id);
  void MarkToolboxCommandsDirty();

  bool created_ = false;
  CommandSink sink_;
  QVector<PaletteButton> buttons_;
  // The buttons' actions carry their images and checked state; the buttons follow them.
  QVector<QAction*> actions_;
  QVector<QToolButton*> widgets_;
  // Press-and-hold.
  int held_ = -1;
  bool inside_ = false;
  bool poppedOut_ = false;
  bool hadLastCustomTool_ = false;
  QTimer holdTimer_;
};

// Gives the bar one button per root entry of the installed toolbox: tool type t shows image 2t - 2 and has
// command 34007 + t; a group of variants or the custom-tools button shows image 2t - 1 with the marker.
void LayoutToolPalette(VMRToolBar* bar);
// Draws a palette button outside the bar (the pop-out palette): the button face at (left, top), sunken when
// pressed, and the plain image of tool type t centred on it.
void DrawToolButton(VMRToolBar* bar, int top, QPainter* painter, int toolType, int left, bool pressed);
// The palette index (0-based) of the button of a tool type and its toolbox group (0 for a root button); -1
// when the toolbox has no button for it.
int FindPaletteButtonOfTool(int32_t toolType, int* group);
// Makes the palette button of the tool's group show the tool (its command and its image with the marker);
// a button without variants keeps its look.
void UpdatePaletteButtonOfTool(int32_t toolType, VMRToolBar* bar);

// The pop-out palette of group g: count plus one cells, the group's own button nearest the palette, then its
// variants, each shown once; opened at anchor (screen coordinates) in an orientation (0 rightwards,
// 1 leftwards, 2 downwards). It runs its own event loop until a click or a key closes it and answers the cell
// under the pointer (0 the group's own button, 1..count a variant), or -1 for none.
int ShowToolPalette(VMRToolBar* bar, const QPoint& anchor, int group, int orientation);
// The pop-out's frame on the screen for count variants (count plus one cells); a downward one is moved up to
// end inside workArea.
QRect ToolPaletteFrame(const QPoint& anchor, int count, const QSize& button, int orientation, const QRect& workArea);
