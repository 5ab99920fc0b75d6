/*
 * Supplies toolbar buttons with SVG images that are rendered only when first shown.
 * LoadToolBarImages turns image numbers into resource paths and wraps each pair of plain and hot
 * pictures in a deferred icon engine. ApplyImageLists then chooses what the bar shows: those
 * icons, or in high contrast a strip recoloured to the text colour. A palette or style change runs
 * that choice again, so the strip follows the theme. The high contrast switch is shared by all
 * bars, and each bar copies it when its images are applied.
 */
#include "shell/frame/image_list_tool_bar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The tool images in the order of tool types 1..17.
constexpr const char* kToolImageNames[] = {
    "arrow", "rotate_arrow", "dilate_arrow", "point",         "compass",          "segment",
    "ray",   "line",         "polygon",      "polygon_edges", "polygon_interior", "information",
    "text",  "custom_tools", "unused",       "custom_tool",   "marker",
};
// Each tool has two images, a plain one and a "_menu" one, so the 17 names cover 34 numbers.
constexpr int kToolImageCount = 2 * int(std::size(kToolImageNames));

// The symbolic notation bar's images in the order of its buttons.
constexpr const char* kNotationImageNames[] = {
    "segment",  "ray",    "line",           "arc",   "fraction", "square_root", "exponent",  "subscript", "parentheses",
    "brackets", "braces", "absolute_value", "angle", "degrees",  "pi",          "congruent", "symbol",
};

bool gHighContrast = false;

// A picture that cannot be read gives a null pixmap. The transparent fill is needed because a new
// pixmap's contents are undefined.
QPixmap Render(const QString& path, QSize size) {
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

// The hot form: the image over a soft highlight.
QPixmap HotForm(const QPixmap& normal, const QPalette& palette) {
  QPixmap hot(normal.size());
  hot.fill(Qt::transparent);
  QPainter painter(&hot);
  QColor glow = palette.color(QPalette::Highlight);
  glow.setAlpha(60);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  // The highlight is drawn before the image so that it lies behind it, and inset by one pixel on
  // each side.
  painter.drawRoundedRect(QRectF(hot.rect()).adjusted(1, 1, -1, -1), 6, 6);
  painter.drawPixmap(0, 0, normal);
  return hot;
}

// The strip form: every drawn pixel in the text colour, keeping its coverage.
QPixmap StripForm(const QPixmap& normal, const QPalette& palette) {
  // ARGB32 keeps colour and alpha independent, so the ink can be written at full strength beside
  // the old alpha. A premultiplied format would need the colour scaled by it.
  QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor ink = palette.color(QPalette::WindowText);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // With black ink, a red pixel of alpha 128 becomes black of alpha 128, so smoothed edges stay
    // smooth.
    for (int x = 0; x < image.width(); ++x) line[x] = qRgba(ink.red(), ink.green(), ink.blue(), qAlpha(line[x]));
  }
  return QPixmap::fromImage(image);
}

// A bar image drawn when first asked for: its plain and hot forms are rendered from their pictures the first
// time any form or size is wanted, and then answer as an icon made of the two would.
class CDeferredBarImage : public QIconEngine {
 public:
  CDeferredBarImage(const QString& plainPath, const QString& hotPath, QSize size, const QPalette& palette)
      : plainPath_(plainPath), hotPath_(hotPath), size_(size), palette_(palette) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // The size comes in device pixels while QIcon::pixmap with a ratio expects logical ones: 64 x
    // 64 at scale 2 asks for 32 x 32 at ratio 2. A scale of zero or less falls back to the plain
    // request.
    return scale > 0 ? Drawn().pixmap(size / scale, scale, mode, state) : Drawn().pixmap(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Drawn().availableSizes(mode, state);
  }
  // The copy takes drawn_ along, so a clone of an engine already drawn does not render again.
  QIconEngine* clone() const override { return new CDeferredBarImage(*this); }

 private:
  // The drawing methods and size queries above all come through here, so whichever is called first
  // pays for the rendering and later ones reuse drawn_.
  const QIcon& Drawn() {
    if (drawn_.isNull()) {
      const QPixmap plain = Render(plainPath_, size_);
      // Where the hot form starts from the same picture as the plain one, the picture is drawn once.
      const QPixmap hotSource = hotPath_ == plainPath_ ? plain : Render(hotPath_, size_);
      drawn_ = QIcon(plain);
      // Stored under QIcon::Active, the mode Qt asks for when the pointer is over an enabled
      // button.
      drawn_.addPixmap(HotForm(hotSource, palette_), QIcon::Active);
    }
    return drawn_;
  }

  QString plainPath_;
  QString hotPath_;
  QSize size_;
  QPalette palette_;
  QIcon drawn_;
};

}  // namespace

// Maps an image number to its resource path, or to an empty string when it lies in none of the
// four ranges. The plain and hot ranges lead to the same pictures, as the hot look is added by
// HotForm.
QString ToolBarIconPath(int number) {
  for (int first : {ToolBarIcons::kToolPalette, ToolBarIcons::kToolPaletteHot}) {
    const int k = number - first;
    if (k < 0 || k >= kToolImageCount) continue;
    // Even offsets are plain images and odd ones their menu forms: offset 3 gives name 1 with the
    // suffix, "tool_rotate_arrow_menu.svg".
    return QStringLiteral(":/icons/tool_%1%2.svg")
        .arg(QLatin1String(kToolImageNames[k / 2]), k % 2 ? QStringLiteral("_menu") : QString());
  }
  for (int first : {ToolBarIcons::kNotationBar, ToolBarIcons::kNotationBarHot}) {
    const int k = number - first;
    if (k >= 0 && k < int(std::size(kNotationImageNames)))
      return QStringLiteral(":/icons/notation_%1.svg").arg(QLatin1String(kNotationImageNames[k]));
  }
  return {};
}

CImageListToolBar::CImageListToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

bool CImageListToolBar::HighContrastSwitch() { return gHighContrast; }
// Only stores the switch. A bar takes it up the next time ApplyImageLists or RefreshBarTheme runs
// on it.
void CImageListToolBar::SetHighContrastSwitch(bool on) { gHighContrast = on; }

QIcon CImageListToolBar::ShownImage(int index) const {
  return index >= 0 && index < shown_.size() ? shown_[index] : QIcon();
}

void CImageListToolBar::changeEvent(QEvent* event) {
  QToolBar::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) ApplyImageLists(this);
}

// Rebuilds the actions when ids is given, an id of 0 being a separator, then loads the images. On
// a false return the bar keeps its former images, though its actions have already been replaced.
bool LoadToolBarImages(CImageListToolBar* bar, QSize imageSize, int firstIcon, int firstHotIcon, int strip,
                       const QVector<int>* ids, int count, QSize buttonSize) {
  if (ids) {
    bar->clear();
    for (int id : *ids) {
      if (id == 0) {
        bar->addSeparator();
      } else {
        bar->addAction(QString())->setData(id);
      }
    }
  }
  if (strip && strip != ToolBarIcons::kToolPaletteStrip) return false;
  QVector<QIcon> normal;
  int image = 0;
  for (int k = 0; k < count; ++k) {
    // A separator uses up a position of count but no image number. With ids 7, 0, 9 and count 3,
    // the buttons get firstIcon and firstIcon + 1, and normal_ holds two icons.
    if (ids && k < ids->size() && (*ids)[k] == 0) continue;
    // The pictures are drawn when a button or menu first shows them.
    const QString plainPath = ToolBarIconPath(firstIcon + image);
    const QString hotPath = ToolBarIconPath(firstHotIcon + image);
    // Rendering comes later, so a missing picture has to be noticed here, while the load can still
    // be refused as a whole.
    if (plainPath.isEmpty() || hotPath.isEmpty() || !QFile::exists(plainPath) || !QFile::exists(hotPath)) return false;
    normal.push_back(QIcon(new CDeferredBarImage(plainPath, hotPath, imageSize, bar->palette())));
    ++image;
  }
  bar->normal_ = normal;
  bar->stripFirst_ = strip;
  bar->imageSize_ = imageSize;
  bar->buttonSize_ = buttonSize;
  bar->setIconSize(imageSize);
  // Must follow the assignments above, because it builds the shown images from normal_,
  // stripFirst_ and imageSize_.
  ApplyImageLists(bar);
  return true;
}

void RefreshBarTheme(CImageListToolBar* bar) { bar->highContrast_ = CImageListToolBar::HighContrastSwitch(); }

void ApplyImageLists(CImageListToolBar* bar) {
  RefreshBarTheme(bar);
  // A bar loaded with strip 0 keeps its normal images even in high contrast.
  if (bar->highContrast_ && bar->stripFirst_ && !bar->normal_.isEmpty()) {
    // The strip is made from the plain images in the text colour of the moment.
    QVector<QIcon> strip;
    for (const QIcon& icon : bar->normal_)
      strip.push_back(QIcon(StripForm(icon.pixmap(bar->imageSize_), bar->palette())));
    bar->shown_ = strip;
  } else {
    bar->shown_ = bar->normal_;
  }
  bar->ShowImages();
}
