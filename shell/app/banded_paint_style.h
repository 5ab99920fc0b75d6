#pragma once
// The program's widget style: the platform's own, with its tool bars drawn a band of rows at a time and its
// scroll bars no taller than a band drawn clipped. Qt's raster engine hands the spans of a fill that holds 96 or
// more at once (a fill of that many rows, an unclipped long line drawn pixel by pixel) to its thread pool in
// parts and waits for them; on a machine whose idle processors wake slowly the hand-offs cost far more than
// the drawing (the program's first window made some 130 of them). Clipped, and in bands of at most 95 rows,
// the fills stay on the painting thread. The pixels are the ones the platform's style draws. A tall scroll
// bar is drawn whole: the style sets a clip of its own in the middle of a scroll bar and then clears it, so a
// band's drawing would not stay in the band and see-through parts would be laid on once for each band.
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
