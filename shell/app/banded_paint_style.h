#pragma once
// The program's widget style: the platform's own, with its tool bars and scroll bars drawn a band of rows at a
// time. Qt's raster engine hands the spans of a fill that holds 96 or more at once (a fill of that many rows,
// an unclipped long line drawn pixel by pixel) to its thread pool in parts and waits for them; on a machine
// whose idle processors wake slowly the hand-offs cost far more than the drawing (the program's first window
// made some 130 of them). In bands of at most 95 rows the fills stay on the painting thread. Tool bars are
// drawn once for each band, clipped to it, and scroll bars no taller than a band drawn clipped. A taller scroll
// bar is drawn band by band into images over the rows of the image being painted: the style sets a clip of its
// own in the middle of a scroll bar and then clears it, so a clip would not keep its drawing in a band, but an
// image's edges do. The pixels are the ones the platform's style draws.
#include <QProxyStyle>

class BandedPaintStyle final : public QProxyStyle {
 public:
  // The rows of one band: below the 96 spans at which a fill is handed to the pool.
  static constexpr int kBandRows = 95;

  // Draws with the base style (owned); without one, with the platform's.
  explicit BandedPaintStyle(QStyle* base = nullptr);

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

// Makes the application's style (the one the command line or the platform chose) draw in bands; once.
void UseBandedPaintStyle();
