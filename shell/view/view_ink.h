#pragma once
// The sketch view's side of ink: the stylus record with its locked ring of pen points, the draining of
// that ring into the engine's ink buffer, the wet stroke drawn into the view's ink layer while it is drawn,
// and the end of inking, which turns the drawn pixels into a drawing in the sketch.
//
// Pen points reach the view as tablet events on the user-interface thread; the ring keeps its lock all the
// same, so that a source on another thread may feed it.
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/deferred_tasks.h"
#include "render/colour_utils.h"

class CVMRView;
struct DrawPort;

// One ring entry: view pixels and pressure; a separator (the end of a stroke) carries a flag of its own,
// so that a pen point at the view's corner without pressure stays in its stroke.
struct InkRingEntry {
  float x, y, pressure;
  int32_t separator;
};

constexpr int32_t kInkRingCapacity = 10000;

// The stylus record of a view: the point ring between the pen and the view.
struct CVMRInkEvents {
  double dpiX = 96, dpiY = 96;
  std::mutex lock;
  std::vector<InkRingEntry> ring;  // at most kInkRingCapacity entries, oldest first
  bool pressureSeen = false;
};

// A pen point: pressure 0.5 when the pen reports none (hasPressure false), else pressure × 0.5, which also
// sets the pressure-seen flag. The oldest entry goes when the ring is full.
void AppendInkPacket(CVMRInkEvents* events, float x, float y, bool hasPressure, float pressure);
// The end of a stroke.
void AppendInkStrokeEnd(CVMRInkEvents* events);

// Empties the ring into copy, reporting the pressure-seen flag (then cleared) and the number of usable
// points (those before the first separator). Mode -1 (a stroke begins) first drops everything up to the
// last separator. When a separator was found and mode is not 1, the ring keeps one separator. True when a
// separator was found.
bool TakeInkPoints(CVMRInkEvents* events, std::vector<InkRingEntry>* copy, int32_t* usable, bool* pressureSeen,
                   int mode);

// Draws the engine's ink buffer into the port: one point a dot, several stamped circles when pressure
// drawing is on, else the smooth path. Points are in the port's logical coordinates.
void DrawInkStroke(DrawPort* port, double width, Colorref colour, float opacity);

// The view's ink services (the current sketch is the view's).
int DrainInkPoints(CVMRView* view, int mode);
void DrawWetInkStroke(CVMRView* view, int final);
void HandleInkStroke(CVMRView* view, int phase);

// The paint overlay a view links while inking: it draws the wet stroke over every paint of its sketch.
struct ViewInkOverlay {
  OverlayHandler handler;  // first: the overlay list hands the record back through it
  CVMRView* view;
  bool linked;
};
