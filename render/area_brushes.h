#pragma once
// The brushes that fill an object's area: a solid brush of its area colour, and the diagonal-cross hatch
// of its selection look.
#include <QBrush>
#include <cstdint>

struct DrawPort;
struct GObj;

class AreaGObjBrush : public QBrush {
 public:
  using QBrush::QBrush;
};
class AreaGObjSelectionBrush : public QBrush {
 public:
  using QBrush::QBrush;
};

void MakeAreaBrush(AreaGObjBrush* brush, const GObj* object);
// Hatched in the opaque selection colour over transparent white.
void MakeAreaSelectionBrush(const DrawPort* port, AreaGObjSelectionBrush* brush);
// A diagonal-cross hatch. The pattern's gaps show what lies below: only a transparent background is kept.
void MakeHatchBrush(QBrush* brush, uint32_t foreground, uint32_t background);
