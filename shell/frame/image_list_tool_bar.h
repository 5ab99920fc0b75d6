#pragma once
// A tool bar whose button images come from the program's icon resources: each image is a QIcon with a
// normal and a hot (active) form; with high contrast on and a strip named, the buttons show the strip's
// plain images in the desktop's text colour and no hot form.
#include <QIcon>
#include <QToolBar>
#include <QVector>

// The icon resources: numbered runs of images that LoadToolBarImages counts from.
namespace ToolBarIcons {
constexpr int kToolPalette = 1453;      // 34 images: per tool type t, 2t - 2 plain and 2t - 1 with the drop-down marker
constexpr int kToolPaletteHot = 1550;   // the same images, hot
constexpr int kToolPaletteStrip = 156;  // the high-contrast strip of the same images
constexpr int kNotationBar = 1510;      // 17 images: the symbolic notation bar's buttons in their order
constexpr int kNotationBarHot = 1590;   // the same images, hot
}  // namespace ToolBarIcons

// The resource path of icon resource number n (an image of a run), or empty when there is none.
QString ToolBarIconPath(int number);

class CImageListToolBar : public QToolBar {
 public:
  explicit CImageListToolBar(const QString& title, QWidget* parent = nullptr);

  // Whether the desktop asks for high contrast. Qt reports no such setting, so the switch stays off unless
  // set (the strip images are then used).
  static bool HighContrastSwitch();
  static void SetHighContrastSwitch(bool on);

  bool highContrast() const { return highContrast_; }
  bool hasStrip() const { return stripFirst_ != 0; }
  int imageCount() const { return int(normal_.size()); }
  // Image index as the buttons show it now (with the hot form unless the strip is in use).
  QIcon ShownImage(int index) const;
  QSize imageSize() const { return imageSize_; }
  QSize buttonSize() const { return buttonSize_; }

  friend bool LoadToolBarImages(CImageListToolBar* bar, QSize imageSize, int firstIcon, int firstHotIcon, int strip,
                                const QVector<int>* ids, int count, QSize buttonSize);
  friend void ApplyImageLists(CImageListToolBar* bar);
  friend void RefreshBarTheme(CImageListToolBar* bar);

 protected:
  void changeEvent(QEvent* event) override;
  // Shows the image list on the bar's buttons (the bar's own layout of which image goes where).
  virtual void ShowImages() {}

 private:
  QVector<QIcon> normal_;
  QVector<QIcon> shown_;
  int stripFirst_ = 0;
  bool highContrast_ = false;
  QSize imageSize_;
  QSize buttonSize_;
};

// Loads count images from the icon resources (ids: the buttons' command ids, 0 for a separator, which takes
// no image; null: no buttons are made): the normal form from firstIcon, the hot form from firstHotIcon, and
// the high-contrast strip when strip is not 0. False when an image is missing.
bool LoadToolBarImages(CImageListToolBar* bar, QSize imageSize, int firstIcon, int firstHotIcon, int strip,
                       const QVector<int>* ids, int count, QSize buttonSize);
// Chooses the images the buttons show: the strip with high contrast, else the normal and hot forms.
void ApplyImageLists(CImageListToolBar* bar);
// Reads the high-contrast setting.
void RefreshBarTheme(CImageListToolBar* bar);
