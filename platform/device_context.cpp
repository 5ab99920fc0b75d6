/*
 * Keeps pens, brushes and fonts in a table behind numeric handles and draws lines and rectangles
 * with them through QPainter. Device contexts on the same paint device share one Surface and its
 * painter, while each has its own DcState. Because the painter is shared, a primitive first goes
 * through Prepare, which overwrites what another context left there; it then resolves the selected
 * handles, draws, and reports its bounds through Drawn. The tables and the surface map are
 * function-local statics without locks, so calls must stay on one thread. The map holds only the
 * device's address, so a paint device must outlive its contexts.
 */
#include "platform/device_context.h"

#include "platform/device_context_graphics.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

// Red is the lowest byte: 0xD77800 gives red 0, green 120 and blue 215. The top byte is ignored
// and the result is opaque.
QColor ColorrefToQColor(Colorref colour) {
  return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

namespace {

// The alpha of the colour is dropped, so the top byte of the result is 0.
Colorref QColorToColorref(const QColor& c) {
  return Colorref(c.red()) | (Colorref(c.green()) << 8) | (Colorref(c.blue()) << 16);
}

// --- drawing objects ---

struct GdiObject {
  // A GdiObjectType value; SelectObject uses it to choose which selection of the context to
  // replace.
  int type = 0;
  int style = kPenSolid;  // pens; a brush uses kPenNull for the null brush
  int width = 1;
  Colorref colour = 0;
  QFont font;
  // Set by GetStockObject alone; it makes DeleteObject leave the object in place.
  bool stock = false;
};

// A handle is a slot index + 1 in the low 20 bits and the slot's generation above them, so that a handle
// of a deleted object never names the object that later takes its slot.
constexpr uint32_t kSlotBits = 20;
// Also the greatest number of slots: index + 1 has to fit in these 20 bits, and 0 there means no
// object.
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

// The object sits behind a pointer, so a GdiObject* stays valid when the table grows, but an
// ObjectSlot* does not survive a call that adds an object.
struct ObjectSlot {
  std::unique_ptr<GdiObject> object;
  uint32_t generation = 1;
};

std::vector<ObjectSlot>& ObjectTable() {
  static std::vector<ObjectSlot> table;
  return table;
}
// Zero-based indexes of slots whose object was deleted; the one freed last is reused first.
std::vector<uint32_t>& FreeSlots() {
  static std::vector<uint32_t> freeSlots;
  return freeSlots;
}

// Takes ownership and returns the handle, or 0 when the table is full, in which case the object is
// destroyed. The first object gets index 0 and generation 1, so its handle is 0x100001; once that
// is deleted, the next object in the slot is 0x200001. Only the low 12 bits of the generation fit
// in a handle.
GdiHandle AddObject(std::unique_ptr<GdiObject> object) {
  auto& table = ObjectTable();
  uint32_t index;
  if (!FreeSlots().empty()) {
    index = FreeSlots().back();
    FreeSlots().pop_back();
  } else {
    if (table.size() >= kSlotMask) return 0;
    table.emplace_back();
    index = uint32_t(table.size() - 1);
  }
  table[index].object = std::move(object);
  return ((table[index].generation & ((1u << (32 - kSlotBits)) - 1)) << kSlotBits) | (index + 1);
}

// Null for 0, for an index beyond the table, for an emptied slot and for a generation that
// differs. The generation is cut to 12 bits here exactly as AddObject does; the two must change
// together.
ObjectSlot* SlotOf(GdiHandle handle) {
  uint32_t index = (handle & kSlotMask);
  if (index == 0 || index > ObjectTable().size()) return nullptr;
  ObjectSlot& slot = ObjectTable()[index - 1];
  if (!slot.object || (handle >> kSlotBits) != (slot.generation & ((1u << (32 - kSlotBits)) - 1))) return nullptr;
  return &slot;
}

GdiObject* ObjectOf(GdiHandle handle) {
  ObjectSlot* slot = SlotOf(handle);
  return slot ? slot->object.get() : nullptr;
}

// Returns 0 when the object cannot be allocated or the table is full. The colour's top byte is
// cleared so that stored colours are plain 0x00BBGGRR.
GdiHandle NewObject(int type, int style, int width, Colorref colour, const QFont* font) {
  std::unique_ptr<GdiObject> object(new (std::nothrow) GdiObject);
  if (!object) return 0;
  object->type = type;
  object->style = style;
  object->width = width;
  object->colour = colour & 0xFFFFFF;
  if (font) object->font = *font;
  return AddObject(std::move(object));
}

// --- surfaces: one painter per paint device, shared by its device contexts ---

struct Surface {
  QPainter painter;
  // The device contexts now using this painter; at zero DeleteDeviceContext ends the painter and
  // drops the surface.
  int users = 0;
};

// Surfaces are held by pointer, so the Surface* kept in each context stays valid while the map
// rehashes.
std::unordered_map<QPaintDevice*, std::unique_ptr<Surface>>& Surfaces() {
  static std::unordered_map<QPaintDevice*, std::unique_ptr<Surface>> surfaces;
  return surfaces;
}

// SaveDC and RestoreDC copy this struct whole, so a field added here is saved and restored without
// further code.
struct DcState {
  GdiHandle pen = 0;
  GdiHandle brush = 0;
  GdiHandle font = 0;
  int rop = kR2CopyPen;
  int bkMode = kOpaque;
  Colorref textColour = 0;
  QPoint origin;
  // Tells "no clip" from an empty clip: when true and the region is empty, nothing may be drawn.
  bool clipped = false;
  QRegion clip;  // device pixels
  // In logical coordinates, so a later change of the window origin moves where the next line
  // starts on the device.
  QPoint position;
};

}  // namespace

struct DeviceContext {
  QPaintDevice* device;
  Surface* surface;
  DcState state;
  std::vector<DcState> saved;
  // Kept outside DcState, so RestoreDC does not bring back an earlier hook.
  DrawnHook hook = nullptr;
  void* hookOwner = nullptr;
};

GdiHandle CreatePen(int style, int width, Colorref colour) {
  return NewObject(kObjPen, style, width < 1 ? 1 : width, colour, nullptr);
}
GdiHandle CreateSolidBrush(Colorref colour) { return NewObject(kObjBrush, kPenSolid, 0, colour, nullptr); }
GdiHandle CreateFontObject(const QFont& font) { return NewObject(kObjFont, 0, 0, 0, &font); }

// Each stock object is made at its first request and the same handle is returned from then on. The
// system font is therefore the application font at that first request and does not follow later
// changes.
GdiHandle GetStockObject(int which) {
  static std::unordered_map<int, GdiHandle> stock;
  auto found = stock.find(which);
  if (found != stock.end()) return found->second;
  GdiHandle handle = 0;
  switch (which) {
    case kWhiteBrush:
      handle = CreateSolidBrush(0xFFFFFF);
      break;
    case kBlackBrush:
      handle = CreateSolidBrush(0);
      break;
    case kNullBrush:
      handle = NewObject(kObjBrush, kPenNull, 0, 0, nullptr);
      break;
    case kWhitePen:
      handle = CreatePen(kPenSolid, 1, 0xFFFFFF);
      break;
    case kBlackPen:
      handle = CreatePen(kPenSolid, 1, 0);
      break;
    case kNullPen:
      handle = CreatePen(kPenNull, 1, 0);
      break;
    case kSystemFont: {
      QFont font = QGuiApplication::instance() ? QGuiApplication::font() : QFont();
      handle = CreateFontObject(font);
      break;
    }
    default:
      return 0;
  }
  // A failed creation is not remembered, so the next call tries again.
  if (GdiObject* object = ObjectOf(handle)) {
    object->stock = true;
    stock[which] = handle;
  }
  return handle;
}

bool DeleteObject(GdiHandle handle) {
  ObjectSlot* slot = SlotOf(handle);
  if (!slot) return false;
  if (slot->object->stock) return true;
  slot->object.reset();
  // Makes every copy of the old handle stale. A context that still has it selected then draws
  // without that pen or brush, since the lookup finds nothing.
  ++slot->generation;
  FreeSlots().push_back((handle & kSlotMask) - 1);
  return true;
}

int GetObjectType(GdiHandle handle) {
  GdiObject* object = ObjectOf(handle);
  return object ? object->type : 0;
}

// The pointer leads into the object itself and is valid only until that font object is deleted.
const QFont* FontOfObject(GdiHandle handle) {
  GdiObject* object = ObjectOf(handle);
  return object && object->type == kObjFont ? &object->font : nullptr;
}

DeviceContext* CreateDeviceContext(QPaintDevice* device) {
  if (!device || device->width() <= 0 || device->height() <= 0) return nullptr;
  auto& surfaces = Surfaces();
  auto found = surfaces.find(device);
  Surface* surface;
  if (found == surfaces.end()) {
    // Checked only for a device without a surface: on a device already in the map it is our own
    // painter that is active, and the new context joins it.
    if (device->paintingActive()) return nullptr;
    auto made = std::make_unique<Surface>();
    if (!made->painter.begin(device)) return nullptr;
    surface = made.get();
    surfaces.emplace(device, std::move(made));
  } else {
    surface = found->second.get();
  }
  auto* dc = new (std::nothrow) DeviceContext{device, surface, {}, {}, nullptr, nullptr};
  if (!dc) {
    // No users means the surface was made by this very call, so it is undone; a surface that other
    // contexts use is left alone.
    if (surface->users == 0) {
      surface->painter.end();
      surfaces.erase(device);
    }
    return nullptr;
  }
  ++surface->users;
  dc->state.pen = GetStockObject(kBlackPen);
  dc->state.brush = GetStockObject(kWhiteBrush);
  dc->state.font = GetStockObject(kSystemFont);
  return dc;
}

void DeleteDeviceContext(DeviceContext* dc) {
  if (!dc) return;
  // The surface must be released before the context is deleted, because both the surface and the
  // map key are read through it.
  if (--dc->surface->users == 0) {
    dc->surface->painter.end();
    Surfaces().erase(dc->device);
  }
  delete dc;
}

QPaintDevice* DeviceOf(const DeviceContext* dc) { return dc ? dc->device : nullptr; }

namespace {
QImage& DesktopImage() {
  static QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  return image;
}
}  // namespace

// All desktop contexts are over the same small image, so those alive together share one painter
// and draw on the same pixels.
DeviceContext* GetDesktopDC() { return CreateDeviceContext(&DesktopImage()); }
void ReleaseDesktopDC(DeviceContext* dc) { DeleteDeviceContext(dc); }

int GetDeviceCaps(const DeviceContext* dc, int index) {
  if (!dc) return 0;
  switch (index) {
    case kHorzRes:
      return dc->device->width();
    case kVertRes:
      return dc->device->height();
    case kLogPixelsX:
      return dc->device->logicalDpiX();
    case kLogPixelsY:
      return dc->device->logicalDpiY();
    default:
      return 0;
  }
}

GdiHandle SelectObject(DeviceContext* dc, GdiHandle handle) {
  int type = GetObjectType(handle);
  if (!dc || type == 0) return 0;
  // GetObjectType gives only pen, brush or font here, so what is neither pen nor brush is a font.
  GdiHandle* slot = type == kObjPen ? &dc->state.pen : type == kObjBrush ? &dc->state.brush : &dc->state.font;
  GdiHandle previous = *slot;
  *slot = handle;
  return previous;
}

GdiHandle GetCurrentObject(const DeviceContext* dc, int type) {
  if (!dc) return 0;
  switch (type) {
    case kObjPen:
      return dc->state.pen;
    case kObjBrush:
      return dc->state.brush;
    case kObjFont:
      return dc->state.font;
    default:
      return 0;
  }
}

int SaveDC(DeviceContext* dc) {
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  return int(dc->saved.size());
}

// Restoring drops the chosen save and all newer ones. With three saves, level -1 goes to depth 3
// and leaves two; level 1 goes to the first and leaves none.
bool RestoreDC(DeviceContext* dc, int level) {
  if (!dc || level == 0) return false;
  int depth = int(dc->saved.size());
  int target = level < 0 ? depth + level + 1 : level;  // the save depth to go back to
  if (target < 1 || target > depth) return false;
  dc->state = dc->saved[size_t(target - 1)];
  dc->saved.resize(size_t(target - 1));
  return true;
}

int SetROP2(DeviceContext* dc, int rop) {
  if (!dc) return 0;
  int previous = dc->state.rop;
  dc->state.rop = rop;
  return previous;
}

int SetBkMode(DeviceContext* dc, int mode) {
  if (!dc) return 0;
  int previous = dc->state.bkMode;
  dc->state.bkMode = mode;
  return previous;
}

Colorref SetTextColor(DeviceContext* dc, Colorref colour) {
  if (!dc) return 0;
  Colorref previous = dc->state.textColour;
  dc->state.textColour = colour & 0xFFFFFF;
  return previous;
}

void SetWindowOrg(DeviceContext* dc, int x, int y) {
  if (dc) dc->state.origin = QPoint(x, y);
}

void GetWindowOrg(const DeviceContext* dc, int* x, int* y) {
  const QPoint origin = dc ? dc->state.origin : QPoint();
  if (x) *x = origin.x();
  if (y) *y = origin.y();
}

// The rectangle is turned into device pixels at once, so a later SetWindowOrg does not move the
// clip. With origin (10, 20), the rectangle 15, 25, 30, 40 becomes columns 5..19 and rows 5..19.
// An empty or reversed rectangle gives an empty region, which shuts out all drawing.
void IntersectClipRect(DeviceContext* dc, int left, int top, int right, int bottom) {
  if (!dc) return;
  QRect rect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(-dc->state.origin);
  QRegion region = rect.isValid() ? QRegion(rect) : QRegion();
  dc->state.clip = dc->state.clipped ? dc->state.clip.intersected(region) : region;
  dc->state.clipped = true;
}

void SetDrawnHook(DeviceContext* dc, DrawnHook hook, void* owner) {
  if (!dc) return;
  dc->hook = hook;
  dc->hookOwner = owner;
}

namespace {

// Makes the painter draw with the device context's state: aliased, its raster operation, its clip and
// its window origin.
QPainter& Prepare(DeviceContext* dc, bool useRop) {
  QPainter& p = dc->surface->painter;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setOpacity(1.0);
  p.resetTransform();
  // The clip is in device pixels, so it must be set while the transform is the identity, before
  // the translation by the window origin.
  if (dc->state.clipped) {
    p.setClipRegion(dc->state.clip);
  } else {
    p.setClipping(false);
  }
  p.translate(-dc->state.origin);
  // Only kR2Not inverts what is on the surface; every other operation draws as plain source-over.
  p.setCompositionMode(useRop && dc->state.rop == kR2Not ? QPainter::RasterOp_NotDestination
                                                         : QPainter::CompositionMode_SourceOver);
  return p;
}

// Anything that is not a live, visible pen becomes NoPen. Width 1 becomes 0, Qt's cosmetic pen,
// which stays one pixel wide under any transform; LineTo recognises a one-pixel pen by that 0.
QPen PenOf(GdiHandle handle) {
  GdiObject* object = ObjectOf(handle);
  if (!object || object->type != kObjPen || object->style == kPenNull) return QPen(Qt::NoPen);
  QPen pen(ColorrefToQColor(object->colour), object->width <= 1 ? 0 : object->width);
  switch (object->style) {
    case kPenDash:
      pen.setStyle(Qt::DashLine);
      break;
    case kPenDot:
      pen.setStyle(Qt::DotLine);
      break;
    case kPenDashDot:
      pen.setStyle(Qt::DashDotLine);
      break;
    case kPenDashDotDot:
      pen.setStyle(Qt::DashDotDotLine);
      break;
    default:
      break;
  }
  pen.setCapStyle(Qt::FlatCap);  // the end pixel of a line is left out
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// False means there is nothing to fill with, and the colour is left as it was.
bool BrushColour(GdiHandle handle, QColor* colour) {
  GdiObject* object = ObjectOf(handle);
  if (!object || object->type != kObjBrush || object->style == kPenNull) return false;
  *colour = ColorrefToQColor(object->colour);
  return true;
}

// The hook wants device pixels, hence the shift by the window origin; empty bounds are not
// reported.
void Drawn(DeviceContext* dc, QRect logical) {
  if (dc->hook && logical.isValid()) dc->hook(dc->hookOwner, logical.translated(-dc->state.origin));
}

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Whether step i of a line lies on a dash of the pen's pattern (lengths in pixels, dash first); always for
// a solid pen.
class DashWalker {
 public:
  explicit DashWalker(const QPen& pen) {
    if (pen.style() == Qt::SolidLine) return;
    for (qreal length : pen.dashPattern()) {
      // At least one pixel per entry, so that no dash or gap vanishes and the period cannot be 0
      // for a dashed pen.
      lengths_.push_back(std::max<int64_t>(1, qRound64(length)));
      period_ += lengths_.back();
    }
  }
  // Even entries are dashes and odd ones gaps. With lengths 4 and 2 the period is 6: step 7 has
  // phase 1 and is drawn, step 11 has phase 5 and falls in the gap.
  bool On(int64_t step) const {
    if (period_ == 0) return true;
    int64_t phase = step % period_;
    for (size_t i = 0; i < lengths_.size(); ++i) {
      if (phase < lengths_[i]) return i % 2 == 0;
      phase -= lengths_[i];
    }
    return true;
  }

 private:
  std::vector<int64_t> lengths_;
  int64_t period_ = 0;
};

// A line of a one-pixel pen on a raster surface, in logical coordinates: the start pixel is drawn and the
// end pixel left out, in every direction; each step along the major axis (x when |dx| >= |dy|) sets the
// one pixel nearest the true line, the smaller coordinate when two are equally near. Only the steps whose
// major coordinate falls on the surface are walked; pixels that follow each other in a row or column are
// filled as one run.
void DrawOnePixelLine(QPainter& p, QPoint from, QPoint to, const QPen& pen, QRect visible) {
  // Widened to 64 bits before subtracting, since the difference of two int coordinates can
  // overflow an int.
  const bool xMajor = std::abs(int64_t{to.x()} - from.x()) >= std::abs(int64_t{to.y()} - from.y());
  const int64_t majorFrom = xMajor ? from.x() : from.y();
  const int64_t minorFrom = xMajor ? from.y() : from.x();
  const int64_t majorDelta = (xMajor ? to.x() : to.y()) - majorFrom;
  const int64_t minorDelta = (xMajor ? to.y() : to.x()) - minorFrom;
  const int64_t steps = std::abs(majorDelta);
  const int64_t direction = majorDelta < 0 ? -1 : 1;
  // The steps whose major coordinate lies on the surface.
  const int64_t lowest = xMajor ? visible.left() : visible.top();
  const int64_t highest = xMajor ? visible.right() : visible.bottom();
  // Steps are counted from the line's start, not from the surface's edge, so the slope and the
  // dash phase stay those of the whole line. From x = -5 to 100 on columns 0..49, steps 5..54 are
  // walked; from 60 to 10, steps 11..49.
  int64_t first = direction > 0 ? lowest - majorFrom : majorFrom - highest;
  int64_t last = direction > 0 ? highest - majorFrom : majorFrom - lowest;
  first = std::max<int64_t>(first, 0);
  // The last step is steps - 1, which leaves out the end pixel.
  last = std::min<int64_t>(last, steps - 1);
  const DashWalker dashes(pen);
  const QColor colour = pen.color();
  int64_t runStart = 0;
  int64_t runLength = 0;
  int64_t runMinor = 0;
  // Fills the collected run and empties it. When the line runs towards smaller coordinates,
  // runStart is the high end: a start of 10 and a length of 3 cover 8..10, so the rectangle begins
  // at 8.
  auto flush = [&] {
    if (runLength == 0) return;
    int64_t start = direction > 0 ? runStart : runStart - runLength + 1;
    QRect run = xMajor ? QRect(int(start), int(runMinor), int(runLength), 1)
                       : QRect(int(runMinor), int(start), 1, int(runLength));
    p.fillRect(run, colour);
    runLength = 0;
  };
  // From (0, 0) to (4, 2) this gives (0, 0), (1, 0), (2, 1), (3, 1): the exact heights 0.5 and 1.5
  // go down to 0 and 1, and two runs of two pixels are filled. The reverse line gives (4, 2), (3,
  // 1), (2, 1), (1, 0), the same pixels except for the ends.
  for (int64_t i = first; i <= last; ++i) {
    // Nearest to minorFrom + minorDelta * i / steps, halves going down: ceil((2a - n) / 2n).
    int64_t minor = minorFrom - FloorDiv(steps - 2 * minorDelta * i, 2 * steps);
    int64_t major = majorFrom + direction * i;
    if (!dashes.On(i)) {
      flush();
      continue;
    }
    if (runLength != 0 && minor != runMinor) flush();
    if (runLength == 0) {
      runStart = major;
      runMinor = minor;
    }
    ++runLength;
  }
  // The loop fills a run only when a gap or a new row or column follows it, so the last one is
  // still waiting here.
  flush();
}

}  // namespace

// Prepare sets the clip and the origin; the transform is then reset so that the caller draws in
// device pixels, while the clip stays where it was.
QPainter* DeviceContextPainter(DeviceContext* dc) {
  if (!dc) return nullptr;
  QPainter& p = Prepare(dc, false);
  p.resetTransform();
  return &p;
}

// Sets up the shared painter for a graphics object, changing most settings only where they differ
// from what is wanted. The window origin and raster operation are not applied: the given world
// transform and mode stand in their place. What it leaves behind, such as smoothing, is put back
// by Prepare at the next primitive.
QPainter* DeviceContextGraphicsPainter(DeviceContext* dc, bool smooth, QPainter::CompositionMode mode,
                                       QPoint brushOrigin, const QTransform& world) {
  if (!dc) return nullptr;
  QPainter& p = dc->surface->painter;
  constexpr QPainter::RenderHints kSmoothHints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;
  if ((p.renderHints() & kSmoothHints) != (smooth ? kSmoothHints : QPainter::RenderHints()))
    p.setRenderHints(kSmoothHints, smooth);
  if (p.opacity() != 1.0) p.setOpacity(1.0);
  // The clip is given, and compared, in device pixels.
  if (p.viewTransformEnabled() || !p.worldTransform().isIdentity()) p.resetTransform();
  if (dc->state.clipped) {
    if (!p.hasClipping() || p.clipRegion() != dc->state.clip) p.setClipRegion(dc->state.clip);
  } else if (p.hasClipping()) {
    p.setClipping(false);
  }
  if (p.compositionMode() != mode) p.setCompositionMode(mode);
  p.setBrushOrigin(brushOrigin);
  if (!p.worldMatrixEnabled() || p.worldTransform() != world) p.setWorldTransform(world);
  return &p;
}

const QRegion* DeviceContextGraphicsClip(const DeviceContext* dc) {
  return dc && dc->state.clipped ? &dc->state.clip : nullptr;
}

void MoveToEx(DeviceContext* dc, int x, int y) {
  if (dc) dc->state.position = QPoint(x, y);
}

void LineTo(DeviceContext* dc, int x, int y) {
  if (!dc) return;
  QPoint from = dc->state.position;
  QPoint to(x, y);
  // The position moves even when nothing is drawn, as with a null pen, so that a chain of lines
  // carries on from the right point.
  dc->state.position = to;
  QPen pen = PenOf(dc->state.pen);
  if (pen.style() == Qt::NoPen || from == to) return;
  QPainter& p = Prepare(dc, true);
  if (pen.width() == 0 && dc->device->devType() == QInternal::Image) {
    // The logical rectangle that the surface shows, whose top-left corner is the window origin; it
    // bounds the steps walked, while the painter's clip does the finer cutting.
    QRect visible(dc->state.origin, QSize(dc->device->width(), dc->device->height()));
    DrawOnePixelLine(p, from, to, pen, visible);
  } else {
    // Wide pens, and devices without pixels of their own (printers, vector files).
    p.setPen(pen);
    p.drawLine(from, to);
  }
  // Room for half the pen on each side plus one pixel: 1 for a one-pixel pen, 3 for a width of 5.
  int grow = pen.width() / 2 + 1;
  Drawn(dc, QRect(from, to).normalized().adjusted(-grow, -grow, grow, grow));
}

void Rectangle(DeviceContext* dc, int left, int top, int right, int bottom) {
  if (!dc) return;
  // Corners may come in any order; edges that coincide draw nothing.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return;
  QPen pen = PenOf(dc->state.pen);
  QColor fill;
  bool filled = BrushColour(dc->state.brush, &fill);
  QPainter& p = Prepare(dc, true);
  QRect outline(left, top, right - left - 1, bottom - top - 1);  // aliased: covers left..right-1
  // A side of one or two pixels gives an outline size of 0 or 1 and has no room for an inside, so
  // the whole area takes the pen's colour.
  if (pen.style() != Qt::NoPen && (outline.width() < 2 || outline.height() < 2)) {
    p.fillRect(QRect(left, top, right - left, bottom - top), pen.color());  // all outline, no inside
    Drawn(dc, QRect(left, top, right - left, bottom - top));
    return;
  }
  if (filled) {
    QRect inside = pen.style() == Qt::NoPen ? outline : outline.adjusted(1, 1, -1, -1);
    if (inside.isValid()) p.fillRect(inside, fill);
  }
  if (pen.style() != Qt::NoPen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(outline);
  }
  Drawn(dc, QRect(left, top, right - left, bottom - top));
}

// Unlike Rectangle, reversed edges draw nothing. The brush is passed in, so the selected one is
// neither used nor changed; a null brush draws and reports nothing.
void FillRect(DeviceContext* dc, int left, int top, int right, int bottom, GdiHandle brush) {
  QColor fill;
  if (!dc || right <= left || bottom <= top || !BrushColour(brush, &fill)) return;
  QPainter& p = Prepare(dc, false);
  QRect rect(left, top, right - left, bottom - top);
  p.fillRect(rect, fill);
  Drawn(dc, rect);
}

Colorref GetTextColor(const DeviceContext* dc) { return dc ? dc->state.textColour : 0; }

// The painter belongs to the surface, so its settings hold only until another call prepares it;
// fetch it again for each primitive. Drawing through it does not reach the hook, which is what
// ReportDcDrawn is for.
QPainter* PrepareDcPainter(DeviceContext* dc, bool withPen, bool withBrush) {
  if (!dc) return nullptr;
  QPainter& p = Prepare(dc, true);
  p.setPen(withPen ? PenOf(dc->state.pen) : QPen(Qt::NoPen));
  QColor fill;
  if (withBrush && BrushColour(dc->state.brush, &fill)) {
    p.setBrush(fill);
  } else {
    p.setBrush(Qt::NoBrush);
  }
  return &p;
}

void ReportDcDrawn(DeviceContext* dc, const QRect& logical) {
  if (dc) Drawn(dc, logical);
}

// There is no palette to ask without an application object, so white is returned then.
Colorref SystemWindowColour() {
  if (!QGuiApplication::instance()) return 0xFFFFFF;
  return QColorToColorref(QGuiApplication::palette().color(QPalette::Active, QPalette::Base));
}

Colorref SystemHighlightColour() {
  // In 0x00BBGGRR order: red 0, green 120, blue 215.
  if (!QGuiApplication::instance()) return 0xD77800;
  return QColorToColorref(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
}
