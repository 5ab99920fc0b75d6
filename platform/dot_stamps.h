#pragma once
// Small smoothed dots on a raster image, drawn from a kept picture of the dot instead of being filled anew.
// A dot of one size and colour whose box lies at the same fraction of a pixel covers the same pixels by
// the same amounts wherever it falls: its coverage, taken once from the painter's own fill of the ellipse
// on a small image, is laid down with the painter's own blend of a solid colour, so that the pixels come out
// as the painter's fill gives them. A dot whose fill rounds with nothing to spare, so that its pixels could
// turn on where it falls, is left to the painter. The picture is made when a dot of its size, colour and
// fraction of a pixel is asked for a second time: the first is filled by the painter. User-interface thread
// only.
#include <QRectF>
#include <cstddef>

class QPainter;
class QRegion;

// Does what painter->drawEllipse(box) does, and answers true, when the painter is in a state the kept
// pictures stand for: a smoothing raster painter on an image of premultiplied pixels, without a pen, with
// a solid brush, composing over at full opacity, moved by whole pixels only, with no clip or a clip of one
// rectangle of whole pixels, and the dot small. Otherwise draws nothing and answers false: the caller draws the ellipse
// itself. deviceClip, when given, is the clip region the painter was set up with in device pixels (what its
// clipRegion() answers under no transform), which its owner keeps: the painter is not asked for its region.
bool FillSmallEllipseFromStamp(QPainter* painter, const QRectF& box, const QRegion* deviceClip = nullptr);

// Forgets the kept pictures.
void ClearDotStamps();
// How many pictures are kept.
size_t KeptDotStampCount();
