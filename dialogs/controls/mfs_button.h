#pragma once
// Formatted text in dialog windows: a button or static that shows a formatted text (drawn smaller, by up
// to three script levels, when it is too wide, and with clickable links when it has a link actor), and the
// window that shows a sketch object's name or description in place of a dialog control.
#include <QAbstractButton>
#include <QColor>
#include <QRect>

#include "text/sentences/information_sentences.h"

class CHyperMfsLinkActor;
struct GObj;
struct MfsDrawContext;
struct MfsNode;

class CMfsButton : public QAbstractButton {
 public:
  // frame: non-zero draws the frame of an edit field around the text.
  explicit CMfsButton(int frame = 0, QWidget* parent = nullptr);
  ~CMfsButton() override;
  CMfsButton(const CMfsButton&) = delete;
  CMfsButton& operator=(const CMfsButton&) = delete;

  // Takes the text over (the old one is freed) and repaints; whether there is a text now.
  bool SetMfsText(MfsNode* tree);
  // The same with the text's links (taken over too): the window is enabled only with a link list.
  bool SetMfsTextWithLinks(BalloonLink* links, MfsNode* tree);
  MfsNode* mfsText() const { return tree_; }
  BalloonLink* links() const { return links_; }

  void SetBackgroundColor(const QColor& colour);
  QColor backgroundColor() const { return background_; }
  bool hasBackgroundBrush() const { return hasBrush_; }
  // A 1-based font-table index, or -1 for the face of the window's own font.
  void SetFontOverride(int font) { fontOverride_ = font; }
  // Points, or -1 for the height of the window's own font.
  void SetSizeOverride(int size) { sizeOverride_ = size; }
  // The first face of the font table at the size.
  void SetFontAndSize(int size) {
    fontOverride_ = 1;
    sizeOverride_ = size;
  }
  // 0 left, 1 centred (the default), 2 right.
  void SetAlignment(int alignment) { alignment_ = alignment; }
  int alignment() const { return alignment_; }
  void SetWrap(bool on) { wrap_ = on; }
  bool wrap() const { return wrap_; }
  // On: the text is drawn as small as it needs to be to show whole, however low the window is (the
  // Calculator's preview), instead of at most three script levels smaller and cut at the window's edge.
  void SetFitWhole(bool on) { fitWhole_ = on; }
  bool fitWhole() const { return fitWhole_; }
  void SetLinkActor(CHyperMfsLinkActor* actor) { actor_ = actor; }
  CHyperMfsLinkActor* linkActor() const { return actor_; }

  // The laid-out text's size + 8 each way (8 × 8 without a text), wrapped as when drawn.
  virtual QSize GetIdealSize();
  QSize sizeHint() const override;
  // The script level the text was last drawn at (0 to 3; more when fitted whole).
  int drawnLevel() const { return drawnLevel_; }

  // Lays the tree out in the context, raising the context's script level (each level draws at 0.8 of the
  // size before) up to three times until the text fits width × height; answers the levels raised. With
  // whole, the level rises until the text fits or its size stops shrinking.
  static int FitText(MfsNode* tree, MfsDrawContext* context, int width, int height, bool whole = false);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Draws the text onto the image (the window's size): the background or frame, then the text.
  void DrawItem(class QImage* image);

 private:
  void FollowPointer(const QPoint& at, bool pressed, bool released);
  QPoint TextOrigin() const { return textOrigin_; }

  MfsNode* tree_ = nullptr;
  BalloonLink* links_ = nullptr;
  HoverLinkState hover_{};
  CHyperMfsLinkActor* actor_ = nullptr;
  QColor background_{255, 255, 255};
  bool hasBrush_ = false;
  int frame_ = 0;
  int alignment_ = 1;
  int fontOverride_ = -1;
  int sizeOverride_ = -1;
  bool wrap_ = true;
  bool fitWhole_ = false;
  int drawnLevel_ = 0;
  QPoint textOrigin_;
};

// The window that shows the object of a reference cell: its name (mode 0, measurements by their
// measurement name), its description (mode 1) or a function's heading (mode 2), in the first face of the
// font table at size 13 over light red. It never becomes smaller than the control it replaced.
class CMFSGObjWnd : public CMfsButton {
 public:
  static constexpr int kModeName = 0;
  static constexpr int kModeDescription = 1;
  static constexpr int kModeEquation = 2;  // a function's heading, "f(t)"
  static const QColor kBackground;

  // Takes the place of control (deleted) in its parent; cell: where the shown object is kept.
  CMFSGObjWnd(QWidget* control, GObj** cell, int mode, int frame);
  // Rebuilds the text from the object in the cell (none: no text).
  void RefreshObjectText();
  QSize GetIdealSize() override;
  // Empties the cell and the text.
  void Clear();
  GObj** cell() const { return cell_; }
  int mode() const { return mode_; }
  QRect replacedRect() const { return replaced_; }

 private:
  GObj** cell_;
  int mode_;
  QRect replaced_;
};

// The text mode 0 shows for an object: the measurement name of a measurement, else the object's name.
MfsNode* ObjectNameText(GObj* object);
