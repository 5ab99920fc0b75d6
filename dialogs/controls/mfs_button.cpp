/*
 * Draws a formatted-text tree as a button, and builds on that a window that shows a sketch object
 * in place of a dialog control. Painting goes from paintEvent to DrawItem, which wraps the tree to
 * the window, lets FitText raise the script level until it fits, fills the background and draws
 * the text. DrawItem also leaves the text's origin behind, and FollowPointer needs it to find the
 * link under the mouse. The button owns its tree and link list and frees them when they are
 * replaced or it is destroyed. The object window rebuilds its tree from the cell whenever
 * RefreshObjectText is called.
 */
#include "dialogs/controls/mfs_button.h"

#include <QFocusEvent>
#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "calc/measurement_display.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/link_actor.h"
#include "dialogs/controls/mfs_text_port.h"
#include "foundation/host_services.h"
#include "interact/commands/graph_commands.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "platform/text_device.h"
#include "render/draw_port.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/paragraph_layout.h"
#include "text/mfs/text_fitting.h"

namespace {

constexpr int kTextInset = 4;
constexpr int kMaxLevelsRaised = 3;
// The most levels a text fitted whole is raised: by then it is a few pixels high.
constexpr int kMaxLevelsWhole = 16;
constexpr int kObjectWindowSize = 13;
// Genera above this one are no measurements; below it, a genus is a measurement when its line of parents
// reaches Measurement.
constexpr GenusIndex kLastMeasurementLikeGenus{76};

// The text port of a formatted-text window: the font the override (a 1-based font-table index) or the
// window font's face, the size the override or the window font's character height.
class WindowTextPort : public MfsTextPort {
 public:
  // The overrides go into the style words here, before a context is made from the port. Without a
  // size override the height comes from the metrics of the selected font; if they can't be read,
  // the size word stays as the base port set it.
  WindowTextPort(QImage* image, const QFont& font, int fontOverride, int sizeOverride) : MfsTextPort(image, font) {
    if (fontOverride >= 1) style().word[kStyleFont] = int16_t(fontOverride);
    FontMetricsInfo metrics = {};
    if (sizeOverride < 1 && dc() && Texts().GetTextMetrics(dc(), &metrics)) sizeOverride = metrics.Height;
    if (sizeOverride >= 1) style().word[kStyleSize] = int16_t(sizeOverride);
  }
};

// Red sits in the lowest byte: (255, 208, 208) becomes 0xD0D0FF.
Colorref RefOf(const QColor& colour) {
  return Colorref(colour.red()) | Colorref(colour.green()) << 8 | Colorref(colour.blue()) << 16;
}

// QRect's right and bottom are the last pixels inside, while FillRect stops before its right and
// bottom edges, hence the + 1.
void Fill(DeviceContext* dc, const QRect& rect, const QColor& colour) {
  const GdiHandle brush = CreateSolidBrush(RefOf(colour));
  FillRect(dc, rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1, brush);
  DeleteObject(brush);
}

}  // namespace

// Mouse tracking brings move events with no button held, which the hover over links depends on.
CMfsButton::CMfsButton(int frame, QWidget* parent) : QAbstractButton(parent), frame_(frame) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

CMfsButton::~CMfsButton() {
  FreeBalloonLinks(&links_);
  FreeMfsNode(tree_);
}

// Passing the tree already held keeps it and only repaints; a different one, or null, frees the
// old tree, so pointers to that must not be used afterwards.
bool CMfsButton::SetMfsText(MfsNode* tree) {
  if (tree != tree_) FreeMfsNode(tree_);
  tree_ = tree;
  update();
  return tree_ != nullptr;
}

// The hover state is reset first, while the old links still exist. An empty link list disables the
// window.
bool CMfsButton::SetMfsTextWithLinks(BalloonLink* links, MfsNode* tree) {
  ResetHoverLink(&hover_);
  if (links != links_) FreeBalloonLinks(&links_);
  links_ = links;
  setEnabled(links_ != nullptr);
  return SetMfsText(tree);
}

void CMfsButton::SetBackgroundColor(const QColor& colour) {
  background_ = colour;
  hasBrush_ = true;
  update();
}

// The context keeps the raised level on return, so the caller draws with the context it passed in.
// If widths shrink with the size, a text 100 wide in a width of 60 goes 100, 80, 64, 51 and the
// answer is 3; for a width of 50 the answer is also 3, with the text still too wide. A negative
// overhang counts as 0. The tree is marked dirty on each round because its layout belongs to the
// level before.
int CMfsButton::FitText(MfsNode* tree, MfsDrawContext* context, int width, int height, bool whole) {
  int raised = 0;
  for (;;) {
    MarkMfsSubtreeDirty(tree);
    LayoutMfsTree(tree, context);
    const bool fits = tree->width + std::max(tree->overhang, 0) <= width && tree->ascent + tree->descent <= height;
    if (fits || raised == (whole ? kMaxLevelsWhole : kMaxLevelsRaised)) return raised;
    const int size = MfsPixelSize(context);
    ++context->text.Style.word[kStyleLevel];
    ++raised;
    if (whole && raised > kMaxLevelsRaised && MfsPixelSize(context) >= size) {
      // The size stops shrinking: the level before is the smallest.
      --context->text.Style.word[kStyleLevel];
      --raised;
      MarkMfsSubtreeDirty(tree);
      LayoutMfsTree(tree, context);
      return raised;
    }
  }
}

// Wrapping may replace the root, so tree_ goes by address. The layout left in the tree is the one
// at the unraised level; DrawItem lays it out again before drawing. The scratch image is at least
// 1 × 1, as a QImage of zero size is null.
QSize CMfsButton::GetIdealSize() {
  if (!tree_) return QSize(8, 8);
  QImage scratch(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  WindowTextPort port(&scratch, font(), fontOverride_, sizeOverride_);
  if (!port.ready()) return QSize(8, 8);
  MfsDrawContext context = port.Context(0, 0);
  if (wrap_ && width() > 2 * kTextInset) WrapTextToWidth(&tree_, &context, width() - 2 * kTextInset);
  MarkMfsSubtreeDirty(tree_);
  LayoutMfsTree(tree_, &context);
  return QSize(tree_->width + 8, tree_->ascent + tree_->descent + 8);
}

// Measuring lays out and may rewrap the tree, so constness is cast away; the call is virtual and
// reaches a derived window's own ideal size.
QSize CMfsButton::sizeHint() const { return const_cast<CMfsButton*>(this)->GetIdealSize(); }

void CMfsButton::DrawItem(QImage* image) {
  WindowTextPort port(image, font(), fontOverride_, sizeOverride_);
  if (!port.ready()) return;
  const QRect item = rect();
  const QRect textRect = item.adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset);
  MfsDrawContext context = port.Context(0, 0);
  drawnLevel_ = 0;
  if (tree_) {
    if (wrap_) {
      WrapTextToWidth(&tree_, &context, item.width() - 2 * kTextInset);
    } else if (tree_->type == kMfsParagraph) {
      // A tree wrapped by an earlier draw or measurement is put back on its unwrapped form once
      // wrapping is off.
      UnwrapParagraph(&tree_);
    }
    drawnLevel_ = FitText(tree_, &context, textRect.width(), textRect.height(), fitWhole_);
  }
  const int textWidth = tree_ ? tree_->width : 0;
  if (frame_) {
    Fill(port.dc(), item, Qt::white);
    QPainter* painter = DeviceContextPainter(port.dc());
    if (painter) {
      painter->setPen(palette().color(QPalette::Dark));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(item.adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
      // A framed window shows its background colour only with the focus, one pixel inside the
      // frame; without the focus it stays white.
      if (hasBrush_) Fill(port.dc(), item.adjusted(1, 1, -1, -1), background_);
      if (textWidth > 0) {
        // The highlight is centred whatever the alignment: a text 40 wide in an item 100 wide gets
        // a bar 44 wide starting at 28.
        const int wide = std::min(textWidth + 4, item.width());
        const QRect highlight(item.left() + (item.width() - wide) / 2, item.top() + 3, wide, item.height() - 6);
        FillRectHighlight(port.port(), Rect16{int16_t(highlight.left()), int16_t(highlight.top()),
                                              int16_t(highlight.right() + 1), int16_t(highlight.bottom() + 1)});
      }
    }
  } else {
    Fill(port.dc(), item, hasBrush_ ? background_ : palette().color(QPalette::Window));
  }
  if (!tree_) return;
  const int ascent = tree_->ascent;
  // Centres ascent plus descent in the text rectangle: with height 22, top 4, ascent 10 and
  // descent 4 the baseline is (22 - 14) / 2 + 4 + 10 = 18.
  const int baseline = (textRect.height() - ascent - tree_->descent) / 2 + textRect.top() + ascent;
  int x = textRect.left();
  // A centred text that is too wide starts at the left edge, so its beginning stays visible; a
  // right-aligned one runs out on the left instead.
  if (alignment_ == 1 && textWidth <= textRect.width()) x = textRect.left() + (textRect.width() - textWidth) / 2;
  if (alignment_ == 2) x = textRect.left() + textRect.width() - textWidth;
  textOrigin_ = QPoint(x, baseline);
  // Text wider than the window even at the smallest level is cut at the text rectangle.
  IntersectClipRect(port.dc(), textRect.left(), textRect.top(), textRect.right() + 1, textRect.bottom() + 1);
  context.text.X = int16_t(x);
  context.text.Y = int16_t(baseline);
  DrawMfsTree(tree_, &context, nullptr);
}

void CMfsButton::paintEvent(QPaintEvent*) {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  DrawItem(&image);
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

// Works only with links, an actor and a text. Hit testing uses the origin of the last draw, so the
// two must stay in step. The link list goes by address to be refreshed against the tree before the
// lookup.
void CMfsButton::FollowPointer(const QPoint& at, bool pressed, bool released) {
  if (!links_ || !actor_ || !tree_) return;
  RefreshLinkTargets(tree_, &links_);
  BalloonLink* link = FindLinkAtPoint(tree_, Point16{int16_t(at.x()), int16_t(at.y())},
                                      Point16{int16_t(textOrigin_.x()), int16_t(textOrigin_.y())}, links_);
  int clicked = 0;
  if (UpdateHoverLink(link, &hover_, pressed ? 1 : 0, &clicked)) update();
  setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (released && link) {
    // The hover ends before the actor runs, so no link is left marked while its action is carried
    // out.
    ResetHoverLink(&hover_);
    actor_->ActOnLink(link);
  }
}

void CMfsButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FollowPointer(event->position().toPoint(), true, false);
  QAbstractButton::mousePressEvent(event);
}

void CMfsButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FollowPointer(event->position().toPoint(), false, true);
  QAbstractButton::mouseReleaseEvent(event);
}

void CMfsButton::mouseMoveEvent(QMouseEvent* event) {
  FollowPointer(event->position().toPoint(), event->buttons() & Qt::LeftButton, false);
  QAbstractButton::mouseMoveEvent(event);
}

// The focus changes what DrawItem paints in a framed window, so gaining or losing it needs a
// repaint.
void CMfsButton::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  update();
}

void CMfsButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

const QColor CMFSGObjWnd::kBackground(255, 208, 208);

MfsNode* ObjectNameText(GObj* object) {
  if (!object) return nullptr;
  GenusIndex genus = object->genus;
  if (genus > kLastMeasurementLikeGenus || !IsGenusInTable(genus))
    return BuildObjectNameMfs(object, nullptr, -1, false);
  while (genus > Genus::kMeasurement) genus = GenusTable[ToU32(genus)].Parent;
  if (genus == Genus::kMeasurement) return MakeMeasurementNameText(object, nullptr);
  return BuildObjectNameMfs(object, nullptr, -1, false);
}

// Geometry, id, name and layout place are all taken from the control before it is deleted at the
// end, so the caller's pointer is dead afterwards. Without a control the window has no parent and
// keeps an empty replaced rectangle.
CMFSGObjWnd::CMFSGObjWnd(QWidget* control, GObj** cell, int mode, int frame)
    : CMfsButton(frame, control ? control->parentWidget() : nullptr), cell_(cell), mode_(mode) {
  SetFontAndSize(kObjectWindowSize);
  SetBackgroundColor(kBackground);
  if (!control) return;
  replaced_ = control->geometry();
  setGeometry(replaced_);
  SetControlId(this, ControlId(control));
  setObjectName(control->objectName());
  if (QWidget* parent = control->parentWidget(); parent && parent->layout())
    delete parent->layout()->replaceWidget(control, this, Qt::FindChildrenRecursively);
  setMinimumSize(replaced_.size().expandedTo(minimumSize()));
  delete control;
}

void CMFSGObjWnd::RefreshObjectText() {
  GObj* object = cell_ ? *cell_ : nullptr;
  if (!object) return;
  // Shown again from an event of its dialog, the window finds no sketch current: the object's texts and lists
  // are read in the front sketch, which the dialog works on.
  CurrentSketchScope scope(CurrentSketch() ? CurrentSketch() : ActiveSketch());
  if (mode_ == kModeDescription) {
    // A description without links: the window takes no clicks.
    BalloonLink* links = nullptr;
    MfsNode* description = BuildObjectDescription(object, &links, 0, 0);
    FreeBalloonLinks(&links);
    // Passing no links also disables the window.
    SetMfsTextWithLinks(nullptr, description);
  } else if (mode_ == kModeName) {
    SetMfsText(ObjectNameText(object));
  } else if (mode_ == kModeEquation) {
    SetMfsText(BuildEquationCaption(object));
  }
  update();
}

QSize CMFSGObjWnd::GetIdealSize() { return CMfsButton::GetIdealSize().expandedTo(replaced_.size()); }

// Writes null through to the cell's owner; the object itself is not freed.
void CMFSGObjWnd::Clear() {
  if (cell_) *cell_ = nullptr;
  SetMfsText(nullptr);
}
