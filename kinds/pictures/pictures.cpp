/*
 * Implements pictures: their shared images, their geometry, and their creation, replacement, hit
 * testing, storage and copies. An image lives in a reference-counted table and objects hold its
 * id, while an affine frame takes image pixels to the page. The computes set the frame from parent
 * points, and UpdatePictureGeometry then derives corners, bounds and whether the picture exists.
 * Derived pictures show the image of their source, so a swapped image is passed on to them.
 * PicturesScope installs these operations and puts the former ones back at its end.
 */
#include "kinds/pictures/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include "foundation/list_heap.h"
#include "kinds/kind_support.h"
#include "kinds/pictures/picture_handles.h"
#include "model/bounds_index.h"
#include "model/class_flatten.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/resource_registry.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "render/box_renderers.h"
#include "render/picture_image.h"
#include "render/print_layout.h"
#include "render/snapshot_kinds.h"

namespace {

constexpr double kCoordinateLimit = 30000;
// The alpha a pixel needs to be hit.
constexpr uint32_t kHitAlpha = 0x10;
// Style capabilities: pictures take a colour; drawings also a line weight.
constexpr uint32_t kPictureStyleCaps = 0x40;
constexpr uint32_t kDrawingStyleCaps = 0x42;
constexpr uint32_t kPictureStyleSlot = 14;
constexpr int32_t kNewPictureOrderKey = -999999;

PictureHead& HeadOf(GObj* picture) { return *PictureHeadOf(picture); }
const PictureHead& HeadOf(const GObj* picture) { return *PictureHeadOf(picture); }

bool IsPicture(const GObj* object) { return object && object->classIndex == ObjClass::kPicture; }

// A base picture has an image given to it and not taken from a parent picture. A crop is not one
// even though it holds its own image, since its pixels come from its first parent;
// FindSourcePicture therefore goes on through it.
bool IsBaseMethod(ConstraintIndex method) {
  return method == Method::kFree || method == Method::kPictureAtCorner || method == Method::kPictureCentred ||
         method == Method::kPictureInRectangle || method == Method::kPictureInParallelogram;
}

// --- the picture table's operations ---

int EqualPictures(void* a, void* b) {
  auto* first = static_cast<PictureRecord*>(a);
  auto* second = static_cast<PictureRecord*>(b);
  return first->width == second->width && first->height == second->height &&
                 PictureHolderImagesEqual(first->holder, second->holder)
             ? 1
             : 0;
}

// Built from the two sizes that EqualPictures compares first, so equal pictures have equal keys.
// Different ones may share a key: 1 by 300 and 2 by 44 both give 556, which is why the full
// comparison is needed as well.
uint32_t PictureKey(void* resource) {
  auto* record = static_cast<PictureRecord*>(resource);
  return static_cast<uint32_t>(record->width) * 256 + static_cast<uint32_t>(record->height);
}

// The record owns its holder, so both go together.
void FreePicture(void* resource) {
  auto* record = static_cast<PictureRecord*>(resource);
  FreePictureHolder(record->holder);
  delete record;
}

SharedResourceOps PictureTableOps() { return {EqualPictures, PictureKey, FreePicture}; }

// --- geometry helpers ---

PointD Apply(const AffineMap& m, double x, double y) { return {m.a * x + m.b * y + m.tx, m.c * x + m.d * y + m.ty}; }

AffineMap Translation(double x, double y) { return {1, 0, x, 0, 1, y}; }

// The inverse frame, made again when the object changed since it was made.
bool InverseFrame(const GObj* picture, AffineMap* inverse) {
  auto& head = const_cast<PictureHead&>(HeadOf(picture));
  // The cache is keyed by changeStamp, so code that changes a frame for good must step the stamp
  // or later hit tests and crops use the old inverse. A frame that cannot be inverted is
  // remembered too and is not tried again until the stamp changes.
  if (head.inverseStamp != picture->changeStamp) {
    head.inverseValid = InvertAffine(&head.frame, &head.inverseFrame);
    head.inverseStamp = picture->changeStamp;
  }
  if (!head.inverseValid) return false;
  *inverse = head.inverseFrame;
  return true;
}

}  // namespace

void ShowPictureImage(GObj* picture, uint32_t id) {
  PictureHead& head = HeadOf(picture);
  if (static_cast<uint32_t>(head.imageId) == id) return;
  // The new reference is taken before the old one is released, and an unchanged id returns early,
  // so the object holds one reference to whatever it shows. Id 0 stands for no image and is not
  // counted.
  if (id) AddSharedResourceRef(id);
  if (head.imageId) ReleaseSharedResource(static_cast<uint32_t>(head.imageId));
  head.imageId = static_cast<int32_t>(id);
  ++head.imageChangeCount;
}

bool IsBasePicture(const GObj* object) { return IsPicture(object) && IsBaseMethod(object->constraintIndex); }

namespace {

// --- class operations ---

int InitPictureImage(GObj* object);

// Sets up the head of a new picture. The context, when given, is four adjacent int16_t values that
// start at displayWidth, so the order of those fields in PictureHead must match the array
// PictureCreateCallback passes. The source flag is worked out last, once the image step has
// succeeded.
int InitPictureData(GObj* object, void* context) {
  if (!object) return 1;
  PictureHead& head = HeadOf(object);
  head.imageId = 0;
  head.imageChangeCount = 0;
  head.activeHandle = kNoPictureHandle;
  IdentityAffine(&head.frame);
  // Any value other than the current stamp makes the first call of InverseFrame compute the
  // inverse.
  head.inverseStamp = object->changeStamp - 1;
  if (context) std::memcpy(&head.displayWidth, context, 4 * sizeof(int16_t));
  const int made = InitPictureImage(object);
  if (made) UpdatePictureSourceFlag(object, 0);
  return made;
}

int InitPictureImage(GObj* object) {
  PictureHead& head = HeadOf(object);
  // A base picture is left without an image here; PictureCreateCallback attaches it once the
  // object exists.
  if (IsBaseMethod(object->constraintIndex)) return 1;
  const GObj* first = ParentObjectAt(object, 0);
  if (object->constraintIndex == Method::kCroppedPicture) {
    // A crop keeps an image of its own, which its compute fills.
    if (!IsPicture(first)) return 0;
    const PictureHead& source = HeadOf(first);
    PictureRecord copy{};
    const PictureRecord* original = PictureRecordOfId(static_cast<uint32_t>(source.imageId));
    if (!original || !CopyPictureRecord(original, &copy) || !copy.holder || !*copy.holder) {
      FreePictureHolder(copy.holder);
      return 0;
    }
    // Registered unshared because CropPicture later changes this record and its pixels in place,
    // which would alter other pictures if an equal image were shared. The holder belongs to
    // RegisterPictureImage from here on, even when it fails.
    const uint32_t id = RegisterPictureImage(copy.holder, 1);
    if (!id) return 0;
    head.imageId = static_cast<int32_t>(id);
    head.displayWidth = source.displayWidth;
    head.displayHeight = source.displayHeight;
    head.pixelWidth = source.pixelWidth;
    head.pixelHeight = source.pixelHeight;
    return 1;
  }
  // A derived picture shows the image of the picture it comes from.
  if (IsPicture(first)) {
    const PictureHead& source = HeadOf(first);
    head.displayWidth = source.displayWidth;
    head.displayHeight = source.displayHeight;
    head.pixelWidth = source.pixelWidth;
    head.pixelHeight = source.pixelHeight;
    // The derived picture takes its own reference, which FreePictureData gives back, so it does
    // not depend on how long its source lives.
    if (source.imageId) AddSharedResourceRef(static_cast<uint32_t>(source.imageId));
    head.imageId = source.imageId;
    head.imageChangeCount = source.imageChangeCount;
  }
  return 1;
}

void FreePictureData(GObj* object) {
  PictureHead& head = HeadOf(object);
  if (head.imageId) ReleaseSharedResource(static_cast<uint32_t>(head.imageId));
  head.imageId = 0;
}

// Draws the live object with its frame, corners and bounds changed for printing, then puts them
// back. The offset is added before scaling: with scale 2, an origin of 10 and tx of 30, the frame
// is drawn at 80. The stamp is not stepped, so the cached inverse still fits the restored frame.
void DrawPictureScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  PictureHead& head = HeadOf(object);
  const PictureHead saved = head;
  const Rect16 savedBounds = object->bounds;
  const double scale = PrintScale();
  const Point16 origin = PrintOrigin();
  head.frame.a *= scale;
  head.frame.b *= scale;
  head.frame.c *= scale;
  head.frame.d *= scale;
  head.frame.tx = (head.frame.tx + origin.x) * scale;
  head.frame.ty = (head.frame.ty + origin.y) * scale;
  for (PointD& corner : head.corners) corner = PrintScaledPoint(corner);
  object->bounds = {
      ToSketchCoord((savedBounds.left + origin.x) * scale), ToSketchCoord((savedBounds.top + origin.y) * scale),
      ToSketchCoord((savedBounds.right + origin.x) * scale), ToSketchCoord((savedBounds.bottom + origin.y) * scale)};
  DrawPictureObject(port, object);
  head = saved;
  object->bounds = savedBounds;
}

void MapPictureGeometry(const GObj* source, GObj* target, const void* context, PointMapOp pointMap) {
  // Three points are enough to read off an affine map: the images of (0, 0), (1, 0) and (0, 1)
  // give the translation and, by their differences, the two columns. A shift by (5, 7) yields (5,
  // 7), (6, 7) and (5, 8), hence a = d = 1, b = c = 0, tx = 5 and ty = 7.
  double points[6] = {0, 0, 1, 0, 0, 1};
  pointMap(context, points, 3);
  const AffineMap mapped{points[2] - points[0], points[4] - points[0], points[0],
                         points[3] - points[1], points[5] - points[1], points[1]};
  PictureHead& head = HeadOf(target);
  const PictureHead& from = HeadOf(source);
  AffineMap composed{};
  // The source's frame is applied first and the map after it, so image pixels go to the page and
  // are then mapped there. The image id is not copied by this function.
  ComposeAffine(&mapped, &composed, &from.frame);
  head.frame = composed;
  head.displayWidth = from.displayWidth;
  head.displayHeight = from.displayHeight;
  head.pixelWidth = from.pixelWidth;
  head.pixelHeight = from.pixelHeight;
  UpdatePictureGeometry(target);
}

uint32_t PictureStyleCaps(const GObj* object) {
  return object && GenusIsA(object->genus, Genus::kDrawing) ? kDrawingStyleCaps : kPictureStyleCaps;
}

uint32_t PictureStyleSlot(const GObj*) { return kPictureStyleSlot; }

// Pictures on points count among the geometric objects; free pictures do not; a derived picture as the
// picture it comes from.
int PictureAreaFlag(const GObj* object) { return HeadOf(object).inheritedFlag; }

// The four sizes as four u32 values.
ResultCode PictureSizesField(void* target, const void* source, int toMemory, int toStored, FlattenContext* context) {
  // The object keeps int16_t sizes but the stored form has u32 values, so the two directions
  // convert one by one and cannot copy the block.
  if (toStored) {
    int16_t sizes[4];
    std::memcpy(sizes, source, sizeof sizes);
    auto* out = static_cast<uint8_t*>(target);
    const uint8_t* end = out + kPictureDataRecordBytes;
    for (int16_t size : sizes) PutU32(&out, end, static_cast<uint32_t>(static_cast<int32_t>(size)));
    return kResultOk;
  }
  bool copied = false;
  ResultCode code = BeginStoredFieldRead(target, source, toMemory, context, kPictureDataRecordBytes, &copied);
  if (IsFailure(code) || copied) return code;
  const auto* in = static_cast<const uint8_t*>(source);
  const uint8_t* end = in + kPictureDataRecordBytes;
  uint32_t stored[4] = {};
  for (uint32_t& value : stored) TakeU32(&in, end, &value);
  int16_t sizes[4];
  for (int i = 0; i < 4; ++i) {
    // A size beyond what the object keeps reads as 0 and is taken from the image when it is read.
    if (stored[i] < 1 || stored[i] > 32767) {
      sizes[i] = 0;
      // A stored 0 passes quietly, while any other size outside 1 to 32767 also raises the result
      // code. The larger code is kept, so an earlier one is not lowered.
      if (stored[i] != 0) code = std::max(code, kResultUnrecognisedObject);
    } else {
      sizes[i] = static_cast<int16_t>(stored[i]);
    }
  }
  const bool fromFile = context && context->source.kind == kFlattenSideFileRecord;
  if (fromFile && context->settings.formatVersion <= 4) {
    // In these formats a pixel size above 5000 is replaced by the display size of the same axis if
    // that is at most 5000, and otherwise by 0. A pixel width of 20000 with a display width of 300
    // becomes 300.
    for (int i = 2; i < 4; ++i) {
      if (sizes[i] > 5000) sizes[i] = sizes[i - 2] <= 5000 ? sizes[i - 2] : 0;
    }
  }
  std::memcpy(target, sizes, sizeof sizes);
  return code;
}

ResultCode FlattenPictureData(FlattenContext* context) {
  // The head lies directly behind the GObj in one block, as ObjectSize in PictureClassOps allows
  // for, so the field's offset is counted from the start of the object.
  return FlattenDataField(context, static_cast<uint32_t>(sizeof(GObj) + offsetof(PictureHead, displayWidth)),
                          kPictureDataRecordBytes, 4 * sizeof(int16_t), PictureSizesField);
}

ResultCode FlattenPictureFrame(FlattenContext* context) {
  // The six doubles are the frame. Corners and bounds are not among them, so UpdatePictureGeometry
  // is handed over to derive them from it.
  return FlattenClassDoubles(context, 0, 6, UpdatePictureGeometry);
}

// --- constructions ---

void ComputeCornerAtPoint(GObj* picture, const GObjHandle* parents) {
  const GObj* point = ParentOf(parents, 0);
  PointD p{};
  if (!point || !point->defined || !GObjClassOf(point->classIndex).Position ||
      !GObjClassOf(point->classIndex).Position(point, &p)) {
    picture->defined = 0;
    return;
  }
  // The corner is rounded to whole coordinates before the size is added, so the picture keeps
  // exactly its display size wherever the point lies. StepDisplaySize rounds the same point in the
  // same way.
  const Point16 corner = RoundedPoint(p);
  const PictureHead& head = HeadOf(picture);
  const double rect[4] = {double(corner.x), double(corner.y), double(corner.x) + head.displayWidth,
                          double(corner.y) + head.displayHeight};
  SetPictureFrameFromRect(rect, picture);
}

void ComputeCentred(GObj* picture, const GObjHandle* parents) {
  const GObj* point = ParentOf(parents, 0);
  PointD p{};
  uint32_t words[6] = {};
  if (!point || !point->defined || !GObjClassOf(point->classIndex).Position ||
      !GObjClassOf(point->classIndex).Position(point, &p) || !ReadDataWords(picture, 6, words)) {
    picture->defined = 0;
    return;
  }
  // The data holds scale x, scale y and the turn. For an image of 100 by 50 centred on (200, 100)
  // with scales 2, 2 and no turn, hx is -50 and hy is -25, so the frame starts at (100, 50) and
  // its far corner falls on (300, 150).
  const double sx = WordsToDouble(words), sy = WordsToDouble(words + 2), angle = WordsToDouble(words + 4);
  PictureHead& head = HeadOf(picture);
  const double c = std::cos(angle), s = std::sin(angle);
  // translate(P) ∘ rotate(angle) ∘ scale(sx, sy) ∘ translate(−w/2, −h/2).
  const double hx = -head.pixelWidth / 2.0, hy = -head.pixelHeight / 2.0;
  head.frame = {c * sx, -s * sy, p.x + c * sx * hx - s * sy * hy, s * sx, c * sy, p.y + s * sx * hx + c * sy * hy};
  UpdatePictureGeometry(picture);
}

bool ParentPoint(const GObjHandle* parents, int slot, PointD* p) {
  const GObj* point = ParentOf(parents, slot);
  return point && point->defined && GObjClassOf(point->classIndex).Position &&
         GObjClassOf(point->classIndex).Position(point, p);
}

void ComputeInRectangle(GObj* picture, const GObjHandle* parents) {
  PointD a{}, b{};
  if (!ParentPoint(parents, 0, &a) || !ParentPoint(parents, 1, &b)) {
    picture->defined = 0;
    return;
  }
  const Point16 ra = RoundedPoint(a), rb = RoundedPoint(b);
  PictureHead& head = HeadOf(picture);
  // The size follows the two points, whichever way round they lie: the rectangle below is made
  // from their smaller and larger coordinates, so the image is not mirrored when they cross.
  // Points that round to the same x or y leave no area and the picture does not exist.
  head.displayWidth = static_cast<int16_t>(std::abs(rb.x - ra.x));
  head.displayHeight = static_cast<int16_t>(std::abs(rb.y - ra.y));
  if (head.displayWidth == 0 || head.displayHeight == 0) {
    picture->defined = 0;
    return;
  }
  const double rect[4] = {double(std::min(ra.x, rb.x)), double(std::min(ra.y, rb.y)), double(std::max(ra.x, rb.x)),
                          double(std::max(ra.y, rb.y))};
  SetPictureFrameFromRect(rect, picture);
}

void ComputeInParallelogram(GObj* picture, const GObjHandle* parents) {
  PointD p0{}, p1{}, p2{};
  PictureHead& head = HeadOf(picture);
  const double w = head.pixelWidth, h = head.pixelHeight;
  // The product test keeps the divisions below from dividing by 0. P2 may not coincide with P0 or
  // P1, because one side of the parallelogram would then have no length.
  if (!ParentPoint(parents, 0, &p0) || !ParentPoint(parents, 1, &p1) || !ParentPoint(parents, 2, &p2) || w * h == 0 ||
      (p1.x == p2.x && p1.y == p2.y) || (p0.x == p2.x && p0.y == p2.y)) {
    picture->defined = 0;
    return;
  }
  // Image (0, 0) at P0, (w, h) at P1, (0, h) at P2.
  head.frame = {(p1.x - p2.x) / w, (p2.x - p0.x) / h, p0.x, (p1.y - p2.y) / w, (p2.y - p0.y) / h, p0.y};
  UpdatePictureGeometry(picture);
}

// Q's image within the polygon R: the crop's image holds the pixels inside R, placed where they are in Q.
void CropPicture(GObj* crop, const GObjHandle* parents) {
  GObj* source = ParentOf(parents, 0);
  const GObj* polygon = ParentOf(parents, 1);
  // Cleared at the start so that every early return leaves the crop undefined;
  // UpdatePictureGeometry sets it again at the end if the result fits.
  crop->defined = 0;
  AffineMap inverse{};
  if (!IsPicture(source) || !source->defined || !polygon || !polygon->defined ||
      polygon->classIndex != ObjClass::kPolygon || !RectsOverlap(source->bounds, polygon->bounds) ||
      !InverseFrame(source, &inverse))
    return;
  PictureHead& head = HeadOf(crop);
  const PictureRecord* from = PictureRecordOfId(static_cast<uint32_t>(HeadOf(source).imageId));
  PictureRecord* to = PictureRecordOfId(static_cast<uint32_t>(head.imageId));
  if (!from || !from->holder || !*from->holder || !to) return;
  const PolygonHead& shape = *PolygonHeadOf(polygon);
  // The polygon is taken back into the source's pixel coordinates, so the cut is right for turned
  // and stretched pictures too.
  std::vector<PointD> points(shape.count);
  for (uint16_t i = 0; i < shape.count; ++i) points[i] = Apply(inverse, shape.vertices[i].x, shape.vertices[i].y);
  Point16 origin{};
  if (!CropPictureToPolygon(from->holder, &to->holder, shape.count, points.data(), &origin)) return;
  to->width = (*to->holder)->width;
  to->height = (*to->holder)->height;
  // Origin is where the crop's first pixel lies in the source. With origin (30, 20), crop pixel
  // (0, 0) is first shifted to source pixel (30, 20) and then goes through the source's frame, so
  // the crop lies exactly over what it shows.
  const AffineMap shift = Translation(origin.x, origin.y);
  ComposeAffine(&HeadOf(source).frame, &head.frame, &shift);
  head.pixelWidth = head.displayWidth = static_cast<int16_t>(to->width);
  head.pixelHeight = head.displayHeight = static_cast<int16_t>(to->height);
  // The crop's image id stays the same while its pixels change, so this count is what shows that
  // the image is a new one.
  ++head.imageChangeCount;
  UpdatePictureGeometry(crop);
}

// --- the image-swap undo record: object handle, image id, display width and height (i16 each), genus ---

struct ReplacePictureRecord {
  uint32_t object;
  uint32_t imageId;
  int16_t width, height;
  uint32_t genus;
  uint32_t spare;
};
static_assert(sizeof(ReplacePictureRecord) == kReplacePictureRecordBytes);

// Dependents are gathered through the objects' chain links, so the source's link must be cleared
// first. A dependent that shows another image, such as a crop with its own, is passed over.
// ShowPictureImage does the counting here, unlike the direct exchange of ids in
// SwapPictureImageUndo.
void SwitchDerivedPictures(GObj* source, uint32_t oldId, uint32_t newId) {
  GObj* chain = source;
  source->chainLink = nullptr;
  CollectDependents(&chain, 0);
  for (GObj* o = chain; o; o = o->chainLink) {
    if (o == source || !IsPicture(o) || static_cast<uint32_t>(HeadOf(o).imageId) != oldId) continue;
    ShowPictureImage(o, newId);
    o->colour = source->colour;
  }
}

ResultCode SwapPictureImageUndo(int, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < kReplacePictureRecordBytes) return kResultOk;
  ReplacePictureRecord record;
  std::memcpy(&record, payload, sizeof record);
  GObj* picture = GObjOfHandle(record.object);
  if (!IsPicture(picture)) return kResultOk;
  InvalidateObject(picture);
  PictureHead& head = HeadOf(picture);
  // The count steps even if the sizes stay the same, as the picture's content is about to change.
  ++head.imageChangeCount;
  const uint32_t oldId = static_cast<uint32_t>(head.imageId);
  ReplacePictureRecord mine{
      record.object, oldId, head.displayWidth, head.displayHeight, static_cast<uint32_t>(picture->genus), 0};
  head.imageId = static_cast<int32_t>(record.imageId);
  head.displayWidth = record.width;
  head.displayHeight = record.height;
  picture->genus = static_cast<GenusIndex>(record.genus);
  // The record has no room for pixel sizes, so they are read from the image itself. They must be
  // in place before UpdatePictureGeometry places the corners.
  if (const PictureRecord* image = PictureRecordOfId(record.imageId)) {
    head.pixelWidth = static_cast<int16_t>(image->width);
    head.pixelHeight = static_cast<int16_t>(image->height);
  }
  std::memcpy(payload, &mine, sizeof mine);
  // The record's reference passes to the object and the object's to the record: derived pictures that
  // showed the old image switch with it.
  SwitchDerivedPictures(picture, oldId, record.imageId);
  UpdatePictureGeometry(picture);
  ShowSwappedPicture(picture);
  return kResultOk;
}

void ReleaseUndoPictureRef(int, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < kReplacePictureRecordBytes) return;
  ReplacePictureRecord record;
  std::memcpy(&record, payload, sizeof record);
  if (record.imageId) ReleaseSharedResource(record.imageId);
}

// --- creation ---

struct PictureCreation {
  std::vector<GObj*> points;
  uint32_t imageId;
  int32_t width, height;
  GenusIndex genus;
};

// Builds the blueprint for a picture and gives the new object its image. The number of points
// picks the construction: none makes a free picture, one a centred one, two a rectangle and three
// a parallelogram. More than three would read past the method table, and CreatePictureObject
// refuses them beforehand.
GObj* PictureCreateCallback(int, void* context, uint16_t* status) {
  auto* creation = static_cast<PictureCreation*>(context);
  ConstraintIndex method = Method::kFree;
  ListOffset parents = 0, data = 0;
  if (!creation->points.empty()) {
    for (GObj* point : creation->points) {
      if (!ListHeapAppend(&parents, point->handle)) {
        ListHeapFree(&parents);
        return nullptr;
      }
    }
    const ConstraintIndex methods[] = {Method::kPictureCentred, Method::kPictureInRectangle,
                                       Method::kPictureInParallelogram};
    method = methods[creation->points.size() - 1];
    if (method == Method::kPictureCentred) {
      uint32_t words[6];
      // Scales of 1 and a turn of 0: the picture appears at its pixel size, upright, with its
      // centre on the point.
      DoubleToWords(1.0, words);
      DoubleToWords(1.0, words + 2);
      DoubleToWords(0.0, words + 4);
      bool made = true;
      for (uint32_t word : words) made = made && ListHeapAppend(&data, word);
      if (!made) {
        ListHeapFree(&data);
        // Without memory for the data list the picture is hung on the point by its corner, a
        // construction that needs no data.
        method = Method::kPictureAtCorner;
      }
    }
  }
  GObjBlueprint blueprint{};
  blueprint.constraintIndex = method;
  blueprint.classIndex = ObjClass::kPicture;
  blueprint.genus = creation->genus;
  blueprint.layerOrderKey = kNewPictureOrderKey;
  blueprint.fillOpacity = 1.0f;
  Sketch* sketch = CurrentSketch();
  blueprint.colour = sketch ? sketch->preferences.colourSlots[kPictureStyleSlot] : 0;
  const int16_t sizes[4] = {static_cast<int16_t>(creation->width), static_cast<int16_t>(creation->height),
                            static_cast<int16_t>(creation->width), static_cast<int16_t>(creation->height)};
  // The sizes reach InitPictureData as its context. The computes of the base methods need just
  // these sizes and the parents, so the image can be attached after the object is made.
  GObj* picture = CreateGObjFromSpec(blueprint, const_cast<int16_t*>(sizes), parents, data, nullptr, 1, 0, status, 0);
  if (picture) {
    PictureHead& head = HeadOf(picture);
    // The object takes a reference of its own, since CreatePictureObject gives up the one from
    // registering.
    AddSharedResourceRef(creation->imageId);
    head.imageId = static_cast<int32_t>(creation->imageId);
    ++head.imageChangeCount;
  }
  return picture;
}

}  // namespace

// --- the picture table ---

uint32_t RegisterPictureImage(PictureHolder* holder, int unshared) {
  if (!holder || !*holder) {
    FreePictureHolder(holder);
    return 0;
  }
  auto* record = new (std::nothrow) PictureRecord{holder, (*holder)->width, (*holder)->height};
  if (!record) {
    FreePictureHolder(holder);
    return 0;
  }
  const uint32_t id = AddSharedResource(record, unshared);
  if (!id) FreePicture(record);
  return id;
}

PictureRecord* PictureRecordOfId(uint32_t id) { return static_cast<PictureRecord*>(GetSharedResource(id)); }

PictureHolder* LookUpPicture(int32_t entry) {
  PictureRecord* record = entry > 0 ? PictureRecordOfId(static_cast<uint32_t>(entry)) : nullptr;
  return record ? record->holder : nullptr;
}

// Makes a new image of the same size and does not bring the pixels along. The answer is 1 even if
// the image could not be made, so the caller must test the holder, as InitPictureImage does.
int CopyPictureRecord(const PictureRecord* source, PictureRecord* copy) {
  copy->width = source->width;
  copy->height = source->height;
  copy->holder = NewPictureImage(source->width, source->height);
  return 1;
}

namespace {

// The built-in pictures are compiled in under ":/pictures/", one PNG named after the suffix of each; a
// resource name is the prefix and the suffix, matched without regard to case.
constexpr char16_t kResourcePicturePrefix[] = u"IDR_PICICONRES_";
constexpr const char16_t* kResourcePictureSuffixes[kResourcePictureCount] = {u"rdb_sketch", u"rdb_doc", u"rdb_folder"};

QImage LoadResourceImage(const QString& name) {
  QDir folder(QStringLiteral(":/pictures"));
  for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
    // compare answers non-zero for names that differ. The folder is listed and compared name by
    // name because a path opened directly would have to match in case.
    if (name.compare(QString::fromUtf16(kResourcePicturePrefix) + file.completeBaseName(), Qt::CaseInsensitive))
      continue;
    QImageReader reader(file.filePath());
    return reader.read();
  }
  return {};
}

// The ids of the built-in pictures in the table they were registered in.
struct ResourcePictures {
  ResourceRegistry* registry = nullptr;
  uint32_t ids[kResourcePictureCount] = {};
};
ResourcePictures* gResourcePictures = nullptr;

}  // namespace

// On success the holder in the record belongs to the caller. On failure the record is left as it
// was and nothing has to be freed.
int PictureFromResource(int32_t index, PictureRecord* record) {
  if (index < 0 || index >= kResourcePictureCount) return 0;
  const QString name =
      (QString::fromUtf16(kResourcePicturePrefix) + QString::fromUtf16(kResourcePictureSuffixes[index])).left(256);
  const QImage image = LoadResourceImage(name);
  if (image.isNull()) return 0;
  PictureHolder* holder = PictureImageFromImage(1, image);
  if (!holder || !*holder) {
    FreePictureHolder(holder);
    return 0;
  }
  record->holder = holder;
  record->width = (*holder)->width;
  record->height = (*holder)->height;
  return 1;
}

void ReleaseResourcePictures() {
  if (!gResourcePictures) return;
  ResourcePictures& cache = *gResourcePictures;
  // The ids mean something just in the registry they came from. If another one is current they are
  // forgotten without being released, as the same numbers could name other pictures there.
  if (cache.registry == SharedResourceRegistry())
    for (uint32_t id : cache.ids)
      if (id && PictureRecordOfId(id)) ReleaseSharedResource(id);
  cache = {};
}

uint32_t GetResourcePicture(int32_t index) {
  if (index < 0 || index >= kResourcePictureCount || !gResourcePictures) return 0;
  ResourcePictures& cache = *gResourcePictures;
  // A change of registry empties the cache, so each picture is loaded again on demand. An id whose
  // record has gone from the table is likewise loaded again below.
  if (cache.registry != SharedResourceRegistry()) cache = {SharedResourceRegistry(), {}};
  uint32_t& id = cache.ids[index];
  if (id && PictureRecordOfId(id)) return id;
  PictureRecord record{};
  if (!PictureFromResource(index, &record)) return 0;
  // The table's reference is the program's: the picture stays for the life of the program.
  id = RegisterPictureImage(record.holder, 0);
  return id;
}

// --- geometry ---

void UpdatePictureGeometry(GObj* picture) {
  NoteBoundsChanged(picture);
  PictureHead& head = HeadOf(picture);
  const double w = head.pixelWidth, h = head.pixelHeight;
  head.corners[0] = Apply(head.frame, 0, 0);
  head.corners[1] = Apply(head.frame, w, 0);
  head.corners[2] = Apply(head.frame, w, h);
  head.corners[3] = Apply(head.frame, 0, h);
  double left = head.corners[0].x, right = left, top = head.corners[0].y, bottom = top;
  bool inRange = true;
  for (const PointD& c : head.corners) {
    // Written as a negated test so that a coordinate that is not a number fails as well.
    if (!(std::fabs(c.x) <= kCoordinateLimit && std::fabs(c.y) <= kCoordinateLimit)) inRange = false;
    left = std::min(left, c.x);
    right = std::max(right, c.x);
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  if (!inRange) {
    picture->defined = 0;
    return;
  }
  const Rect16 rounded{ToSketchCoord(left), ToSketchCoord(top), ToSketchCoord(right), ToSketchCoord(bottom)};
  // A picture so thin that both sides round to the same coordinate, say from 10.1 to 10.3, has no
  // box and is treated as not existing.
  if (rounded.right == rounded.left || rounded.bottom == rounded.top) {
    picture->defined = 0;
    return;
  }
  picture->bounds = {static_cast<int16_t>(rounded.left - kPictureBoundsMargin),
                     static_cast<int16_t>(rounded.top - kPictureBoundsMargin),
                     static_cast<int16_t>(rounded.right + kPictureBoundsMargin),
                     static_cast<int16_t>(rounded.bottom + kPictureBoundsMargin)};
  picture->visibleBounds = picture->bounds;
  picture->defined = 1;
}

void SetPictureFrameFromRect(const double rect[4], GObj* picture) {
  PictureHead& head = HeadOf(picture);
  // For an image of 100 by 50, the rectangle 10, 20, 210, 120 gives scales 2 and 2 with the origin
  // at (10, 20). A pixel size of 0 takes scale 1 to avoid the division.
  const double sx = head.pixelWidth ? (rect[2] - rect[0]) / head.pixelWidth : 1;
  const double sy = head.pixelHeight ? (rect[3] - rect[1]) / head.pixelHeight : 1;
  head.frame = {sx, 0, rect[0], 0, sy, rect[1]};
  UpdatePictureGeometry(picture);
}

// The point is in image coordinates, because the scaling is applied before the frame. Scaling by 2
// about x = 10 takes 15 to 20 and leaves 10 alone, and the frame then places the result, so a
// turned picture stretches along its own sides.
void ScaleAboutPoint(double sx, double sy, PointD point, AffineMap* frame) {
  const AffineMap toOrigin = Translation(-point.x, -point.y), scale{sx, 0, 0, 0, sy, 0},
                  back = Translation(point.x, point.y);
  AffineMap scaled{}, about{}, result{};
  ComposeAffine(&scale, &scaled, &toOrigin);
  ComposeAffine(&back, &about, &scaled);
  ComposeAffine(frame, &result, &about);
  *frame = result;
}

// The point is in page coordinates, because the turn is applied after the frame. Swapping the
// order with that of ScaleAboutPoint would turn the picture about a different point and distort
// one with unequal scales.
void RotateAboutPoint(double angle, PointD point, AffineMap* frame) {
  const double c = std::cos(angle), s = std::sin(angle);
  const AffineMap toOrigin = Translation(-point.x, -point.y), rotate{c, -s, 0, s, c, 0},
                  back = Translation(point.x, point.y);
  AffineMap rotated{}, about{}, result{};
  ComposeAffine(&rotate, &rotated, &toOrigin);
  ComposeAffine(&back, &about, &rotated);
  ComposeAffine(&about, &result, frame);
  *frame = result;
}

// Goes the opposite way to ComputeCentred: it reads the scales and the turn off the corners and
// stores them as data. The corners must be up to date. A top edge from (100, 50) to (300, 50) on
// an image 100 pixels wide gives scale 2 and turn 0.
void UpdatePictureFrame(GObj* picture) {
  if (picture->constraintIndex != Method::kPictureCentred) return;
  const PictureHead& head = HeadOf(picture);
  if (!head.pixelWidth || !head.pixelHeight) return;
  const PointD* c = head.corners;
  uint32_t words[6];
  DoubleToWords(std::hypot(c[1].x - c[0].x, c[1].y - c[0].y) / head.pixelWidth, words);
  DoubleToWords(std::hypot(c[3].x - c[0].x, c[3].y - c[0].y) / head.pixelHeight, words + 2);
  DoubleToWords(std::atan2(c[1].y - c[0].y, c[1].x - c[0].x), words + 4);
  StoreDataWords(picture, words, 6);
}

void MovePictureTo(int16_t x, int16_t y, GObj* picture) {
  PictureHead& head = HeadOf(picture);
  // The shift is measured from the stored bounds, which include the margin, so (x, y) is where the
  // top left of that outer box goes and not the image's own corner.
  head.frame.tx += x - picture->bounds.left;
  head.frame.ty += y - picture->bounds.top;
  ++picture->changeStamp;  // the cached inverse no longer fits
  UpdatePictureGeometry(picture);
}

// The flag is 1 if the picture rests in the end on a base picture built on points, and 0 if that
// one is free. A derived picture takes it from its first parent when that is a picture, and
// otherwise from the source found by climbing the parents. Passing down works because this
// picture's flag is written before its children read theirs.
void UpdatePictureSourceFlag(GObj* picture, int passDown) {
  if (!IsPicture(picture)) return;
  int32_t flag = 0;
  if (IsBaseMethod(picture->constraintIndex)) {
    flag = picture->constraintIndex != Method::kFree ? 1 : 0;
  } else if (const GObj* first = ParentObjectAt(picture, 0); IsPicture(first)) {
    flag = HeadOf(first).inheritedFlag;
  } else if (const GObj* source = FindSourcePicture(picture); source && source != picture) {
    flag = source->constraintIndex != Method::kFree ? 1 : 0;
  }
  HeadOf(picture).inheritedFlag = flag;
  if (!passDown) return;
  uint32_t count = 0;
  ListCount(picture->children, &count);
  for (uint32_t i = 0; i < count; ++i) {
    GObj* child = GObjOfHandle(ListElementAt(picture->children, i));
    if (IsPicture(child) && child != picture) UpdatePictureSourceFlag(child, 1);
  }
}

namespace {

// A selected picture is also hit on its corner handles.
int HitSelectedHandle(int16_t x, int16_t y, const GObj* picture) {
  // The pick box is given as 0, so a handle is hit within its own 4 pixels around the corner.
  return picture->nextSelected != kGObjUnlinked && HitPictureHandle(x, y, 0, picture) >= 0 ? 1 : 0;
}

}  // namespace

int HitTestPicture(int16_t x, int16_t y, const GObj* picture) {
  AffineMap inverse{};
  PictureHolder* holder = LookUpPicture(HeadOf(picture).imageId);
  if (!holder || !*holder || !InverseFrame(picture, &inverse)) return HitSelectedHandle(x, y, picture);
  LockedPicture locked{};
  if (!LockPictureBits(&locked, holder)) return HitSelectedHandle(x, y, picture);
  int hit = 0;
  // Four neighbours of the point are tested and the point itself is not. With an identity frame a
  // click at x = -1 still hits, since its right neighbour falls on pixel 0.
  const int offsets[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
  for (const auto& offset : offsets) {
    const PointD p = Apply(inverse, x + offset[0], y + offset[1]);
    // Half a pixel is added so that the conversion to an integer picks the nearest pixel. The
    // range test comes before it and also refuses values that are not numbers.
    const double px = p.x + 0.5, py = p.y + 0.5;
    if (!(px >= 0 && py >= 0 && px < locked.width && py < locked.height)) continue;
    const uint8_t* row = LockedRowAddress(&locked, static_cast<int32_t>(py));
    // A pixel takes four bytes, the last of them its alpha. The break leads on to the unlock
    // below, which every path after a successful lock must reach.
    if (row[4 * static_cast<int32_t>(px) + 3] >= kHitAlpha) {
      hit = 1;
      break;
    }
  }
  UnlockPictureBits(&locked);
  return hit ? 1 : HitSelectedHandle(x, y, picture);
}

// Tests the four edges, so a rectangle that lies wholly inside the picture does not count as
// meeting it.
int PictureIntersectsRect(const Rect16* rect, const GObj* picture) {
  const PointD* c = HeadOf(picture).corners;
  for (int i = 0; i < 4; ++i) {
    if (SegmentMeetsRect(*rect, RoundedPoint(c[i]), RoundedPoint(c[(i + 1) % 4]))) return 1;
  }
  return 0;
}

// Dependents are recomputed before the picture is invalidated and selected, so the selection is
// made on up-to-date geometry. A picture that is not shown leaves the present selection alone.
void ShowSwappedPicture(GObj* picture) {
  RecomputeDependents(picture);
  InvalidateObject(picture);
  if (IsShownObject(picture)) {
    DeselectAll();
    SelectGObj(picture);
  }
}

// --- images of objects ---

void AssignPictureImage(const GObj* from, GObj* to) {
  ShowPictureImage(to, static_cast<uint32_t>(HeadOf(from).imageId));
}

GObj* FindSourcePicture(GObj* object) {
  // The limit ends the climb even if the parents should form a ring.
  for (int depth = 0; object && depth < 10000; ++depth) {
    if (IsPicture(object) && IsBaseMethod(object->constraintIndex)) return object;
    // Tested ahead of the methods below because the picture is the second parent here: the first
    // is the image point. The methods below find what they copy in their first parent.
    if (!IsCompoundGenus(object->genus) && GenusIsA(object->genus, Genus::kTransformedPicture)) {
      object = ParentObjectAt(object, 1);
    } else if (object->constraintIndex == Method::kIteratedImage ||
               object->constraintIndex == Method::kLocusAlongPath ||
               object->constraintIndex == Method::kLocusOverRange ||
               object->constraintIndex == Method::kTransformedPath) {
      object = ParentObjectAt(object, 0);
    } else if (IsPicture(object)) {
      object = ParentObjectAt(object, 0);
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

// Takes over the image in every case. Points of the selection become parents only in the mode that
// asks for them; any other object among them, or a fourth point, ends the call without a picture.
// With nothing selected that mode makes a free picture at the anchor.
int CreatePictureObject(PictureHolder* image, int32_t mode, PointD anchor) {
  if (!image || !*image) {
    FreePictureHolder(image);
    return 0;
  }
  PictureCreation creation{};
  creation.width = (*image)->width;
  creation.height = (*image)->height;
  creation.genus = mode == kDrawingCornerAtAnchor ? Genus::kDrawing : Genus::kPicture;
  Sketch* sketch = CurrentSketch();
  if (mode == kPictureOnSelectedPoints && sketch) {
    for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
      if (o->classIndex != ObjClass::kPoint || creation.points.size() == 3) {
        FreePictureHolder(image);
        return 0;
      }
      creation.points.push_back(o);
    }
  }
  creation.imageId = RegisterPictureImage(image, 0);
  if (!creation.imageId) return 0;
  GObj* picture = CreateGObjBatch(1, 0, 1, PictureCreateCallback, RollbackCreatedObject, &creation,
                                  UndoGenusCode(creation.genus, false));
  // A free picture has no compute to place it, so its frame is set here. Centred on (200, 100), an
  // image of 100 by 50 gets the rectangle 150, 75, 250, 125. Pictures on points have been placed
  // by their parents and skip this.
  if (picture && picture->constraintIndex == Method::kFree) {
    if (mode == kPictureCentredOnAnchor) {
      anchor.x -= creation.width / 2.0;
      anchor.y -= creation.height / 2.0;
    }
    const double rect[4] = {anchor.x, anchor.y, anchor.x + creation.width, anchor.y + creation.height};
    InvalidateObject(picture);
    SetPictureFrameFromRect(rect, picture);
    RecomputeDependents(picture);
    InvalidateObject(picture);
    if (IsShownObject(picture)) {
      DeselectAll();
      SelectGObj(picture);
    }
  }
  // The table's own reference goes; the picture holds one.
  ReleaseSharedResource(creation.imageId);
  return picture ? 1 : 0;
}

ResultCode PastePictureImage(PictureHolder* image, GObj* target) {
  if (!image || !*image) {
    FreePictureHolder(image);
    return kResultFailed;
  }
  if (target && target->classIndex == ObjClass::kPoint) {
    // The point must be the whole selection, because CreatePictureObject takes its parents from
    // there; with one point the picture is centred on it.
    DeselectAll();
    SelectGObj(target);
    return CreatePictureObject(image, kPictureOnSelectedPoints, {}) ? kResultOk : kResultOutOfMemory;
  }
  if (!IsPicture(target)) return kResultFailed;
  // The sizes are read now because registering takes the holder over.
  const int32_t width = (*image)->width, height = (*image)->height;
  const uint32_t id = RegisterPictureImage(image, 0);
  if (!id) return kResultOutOfMemory;
  // The same id means that the target already shows an equal image. The extra reference from
  // registering is given back and no undo step is made.
  if (static_cast<uint32_t>(HeadOf(target).imageId) == id) {
    ReleaseSharedResource(id);
    return kResultCancelled;
  }
  uint8_t* cursor = nullptr;
  UndoEntry* entry =
      NewUndoEntry({kUndoReplacePicture, UndoGenusCode(target->genus, false)}, 1, kReplacePictureRecordBytes, &cursor);
  if (!entry) {
    ReleaseSharedResource(id);
    return kResultOutOfMemory;
  }
  WriteUndoRecordHeader(kUndoReplacePicture, kReplacePictureRecordBytes, &cursor);
  uint8_t* payload = cursor;
  // The record names the new state, and the swap carried out for the commit puts it into the
  // target and the old state into the record. The reference from registering passes to the record,
  // so nothing is released here. The genus becomes an ordinary picture's, also for a drawing.
  const ReplacePictureRecord record{target->handle,
                                    id,
                                    static_cast<int16_t>(width),
                                    static_cast<int16_t>(height),
                                    static_cast<uint32_t>(Genus::kPicture),
                                    0};
  std::memcpy(payload, &record, sizeof record);
  CommitUndoEntry(entry, 1);
  return kResultOk;
}

// Copies just the low three bytes of the colour and keeps the top byte of each copy. Checking the
// source again leaves out dependents that reach a different base picture first.
void PassColourToCopies(GObj* picture) {
  GObj* chain = picture;
  picture->chainLink = nullptr;
  CollectDependents(&chain, 0);
  for (GObj* o = chain; o; o = o->chainLink) {
    if (o == picture || !IsPicture(o) || IsBaseMethod(o->constraintIndex)) continue;
    if (FindSourcePicture(o) != picture) continue;
    o->colour = (o->colour & 0xFF000000u) | (picture->colour & 0x00FFFFFFu);
    InvalidateObject(o);
  }
}

ResultCode ReplacePictureImage(GObj* object, uint32_t rgb) {
  GObj* source = FindSourcePicture(object);
  if (!source) return kResultFailed;
  const uint32_t oldId = static_cast<uint32_t>(HeadOf(source).imageId);
  const PictureRecord* record = PictureRecordOfId(oldId);
  if (!record || !record->holder) return kResultFailed;
  PictureHolder* copy = CopyPictureWithPixels(record->holder, rgb);
  if (!copy) return kResultOutOfMemory;
  const uint32_t id = RegisterPictureImage(copy, 0);
  if (!id) return kResultOutOfMemory;
  // Recolouring gave an image equal to the one shown, so the new reference is dropped and no undo
  // step is made.
  if (id == oldId) {
    ReleaseSharedResource(id);
    return kResultCancelled;
  }
  // The source and every other base picture of the page that shows the old image.
  std::vector<GObj*> pictures{source};
  if (Sketch* sketch = CurrentSketch()) {
    for (GObj* o = sketch->firstObject; o; o = o->next)
      if (o != source && IsBasePicture(o) && static_cast<uint32_t>(HeadOf(o).imageId) == oldId) pictures.push_back(o);
  }
  const auto count = static_cast<uint32_t>(pictures.size());
  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry({kUndoReplacePicture, UndoGenusCode(source->genus, count > 1)},
                                  static_cast<int>(count), count * kReplacePictureRecordBytes, &cursor);
  if (!entry) {
    ReleaseSharedResource(id);
    return kResultOutOfMemory;
  }
  // Each record holds a reference to the new image, which it hands to its picture.
  for (uint32_t i = 1; i < count; ++i) AddSharedResourceRef(id);
  for (GObj* picture : pictures) {
    WriteUndoRecordHeader(kUndoReplacePicture, kReplacePictureRecordBytes, &cursor);
    const PictureHead& head = HeadOf(picture);
    const ReplacePictureRecord swap{
        picture->handle, id, head.displayWidth, head.displayHeight, static_cast<uint32_t>(picture->genus), 0};
    std::memcpy(cursor, &swap, sizeof swap);
    // The header writer moves the cursor up to the payload, and this step moves it past the
    // payload to the next record's header.
    cursor += kReplacePictureRecordBytes;
  }
  // The colour is set ahead of the commit because the swap hands the source's colour on to its
  // derived pictures through SwitchDerivedPictures.
  source->colour = (source->colour & 0xFF000000u) | (rgb & 0x00FFFFFFu);
  CommitUndoEntry(entry, 1);
  PassColourToCopies(source);
  RecomputeDependents(source);
  return kResultOk;
}

// Finds, for equal strips across the picture's width on the page, the height of its topmost opaque
// pixel. The profile is in page coordinates, where a smaller y is higher up. A strip without an
// opaque pixel has set 0 and its height means nothing. The answer is false for anything without
// readable image bits or with fewer than two columns.
bool PictureTopProfile(const GObj* picture, int32_t columns, PictureProfile* profile) {
  if (!IsPicture(picture) || columns < 2) return false;
  PictureHolder* holder = LookUpPicture(HeadOf(picture).imageId);
  LockedPicture locked{};
  if (!holder || !LockPictureBits(&locked, holder)) return false;
  // No more columns than the image has: each column then takes at least one pixel column.
  columns = std::min(columns, locked.width);
  if (columns < 2) {
    UnlockPictureBits(&locked);
    return false;
  }
  const PictureHead& head = HeadOf(picture);
  double left = head.corners[0].x, right = left;
  for (const PointD& c : head.corners) {
    left = std::min(left, c.x);
    right = std::max(right, c.x);
  }
  profile->count = columns;
  profile->left = left;
  profile->step = (right - left) / columns;
  profile->heights.assign(static_cast<size_t>(columns), 0);
  profile->set.assign(static_cast<size_t>(columns), 0);
  if (profile->step > 0) {
    for (int32_t y = 0; y < locked.height; ++y) {
      const uint8_t* row = LockedRowAddress(&locked, y);
      for (int32_t x = 0; x < locked.width; ++x) {
        if (row[4 * x + 3] < 0x7F) continue;
        const PointD p = Apply(head.frame, x + 0.5, y + 0.5);
        // Pixel centres are sorted into strips by their page x: with left 100 and step 5, a centre
        // at 112 goes into column 2. The clamp catches rounding at the right edge, which could
        // give an index one too high.
        const auto column = std::clamp(static_cast<int32_t>((p.x - left) / profile->step), 0, columns - 1);
        if (!profile->set[column] || p.y < profile->heights[column]) profile->heights[column] = p.y;
        profile->set[column] = 1;
      }
    }
  }
  UnlockPictureBits(&locked);
  return true;
}

// --- registration ---

namespace {

GObjClass PictureClassOps() {
  GObjClass ops{};
  ops.ObjectSize = static_cast<uint32_t>(sizeof(GObj) + sizeof(PictureHead));
  ops.Draw = DrawPictureObject;
  ops.DrawSelected = DrawPictureObjectSelected;
  ops.DrawScaled = DrawPictureScaled;
  ops.HitTest = HitTestPicture;
  ops.IntersectsRect = PictureIntersectsRect;
  ops.InitData = InitPictureData;
  ops.FreeData = FreePictureData;
  ops.FlattenGeometry = FlattenPictureFrame;
  ops.MapGeometry = MapPictureGeometry;
  ops.FlattenData = FlattenPictureData;
  ops.StyleCaps = PictureStyleCaps;
  ops.DefaultStyleSlot = PictureStyleSlot;
  ops.AreaFlag = PictureAreaFlag;
  return ops;
}

struct PictureMethod {
  ConstraintIndex method;
  ConstraintComputeOp compute;
};
// Free pictures are not in the table, as they have no parents to compute from.
constexpr PictureMethod kPictureMethods[] = {{Method::kPictureAtCorner, ComputeCornerAtPoint},
                                             {Method::kPictureCentred, ComputeCentred},
                                             {Method::kPictureInRectangle, ComputeInRectangle},
                                             {Method::kPictureInParallelogram, ComputeInParallelogram},
                                             {Method::kCroppedPicture, CropPicture}};

BoxContentOps PictureBoxContent() {
  // Starts from the operations in force and replaces two, so the others stay as installed.
  BoxContentOps ops = InstalledBoxContentOps();
  ops.LookUpPicture = LookUpPicture;
  ops.DrawImageTransformed = DrawImageTransformed;
  return ops;
}

// The columns a picture's border is looked at in.
constexpr int32_t kBorderColumns = 32;

// Whether the top of the picture's opaque pixels lies at one height all across: a function made from it
// would be constant.
int BorderIsSolidRectangle(const GObj* picture) {
  PictureProfile profile;
  if (!PictureTopProfile(picture, kBorderColumns, &profile)) return 0;
  for (int32_t i = 0; i < profile.count; ++i)
    if (!profile.set[i] || profile.heights[i] != profile.heights[0]) return 0;
  return 1;
}

PictureServiceOps PictureServicesWithTable() {
  PictureServiceOps ops = InstalledPictureServiceOps();
  ops.FindSourcePicture = FindSourcePicture;
  ops.BorderIsSolidRectangle = BorderIsSolidRectangle;
  ops.ReleaseAllPictures = ReleaseResourcePictures;
  return ops;
}

}  // namespace

namespace {

// --- copies of pictures (traces, loci, iterated images): the frame, the bounds and whether it exists ---

struct PictureCopyRecord {
  AffineMap frame;
  Rect16 bounds;  // without the margin
  int32_t exists;
  uint32_t unused;
};
static_assert(sizeof(PictureCopyRecord) == 64);
constexpr uint32_t kPictureCopyContextBytes = 4;  // the copied picture's handle

void PictureSnapshotSize(const GObj*, int, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = kPictureCopyContextBytes;
  *recordSize = sizeof(PictureCopyRecord);
}

// Writes one copy and answers the position behind it, where the next can go. The margin that
// UpdatePictureGeometry added is taken off again, so the hit test of copies works with the plain
// box.
uint8_t* FillPictureCopy(const GObj* object, uint8_t* cursor, double, const void*) {
  PictureCopyRecord r{};
  r.frame = HeadOf(object).frame;
  const Rect16& b = object->bounds;
  r.bounds = {static_cast<int16_t>(b.left + kPictureBoundsMargin), static_cast<int16_t>(b.top + kPictureBoundsMargin),
              static_cast<int16_t>(b.right - kPictureBoundsMargin),
              static_cast<int16_t>(b.bottom - kPictureBoundsMargin)};
  r.exists = object->defined ? 1 : 0;
  std::memcpy(cursor, &r, sizeof r);
  return cursor + sizeof r;
}

SnapshotFillerOp PictureSnapshotMaker(const GObj* object, int, void* kindContext) {
  // The context takes the handle of the picture the copies come from, if the caller gives room for
  // one.
  if (kindContext) std::memcpy(kindContext, &object->handle, kPictureCopyContextBytes);
  return FillPictureCopy;
}

PictureCopyRecord ReadPictureCopy(const GObj* container, const uint8_t* record) {
  const CopyLayout layout = CopyLayoutOf(container, sizeof(PictureCopyRecord));
  PictureCopyRecord r;
  // Copied out and not read in place, because the record's offset within the container's layout
  // need not suit the alignment of its doubles.
  std::memcpy(&r, record + layout.recordOffset, sizeof r);
  return r;
}

struct PictureHitWalk {
  const GObj* container;
  double width, height;
  Point16 point;
  bool hit;
};

// Answers 1 to go on to the next copy and 0 to stop at a hit. The stored box rules out most misses
// cheaply, then the exact outline is tested. Unlike HitTestPicture it does not look at pixels, so
// a transparent part of a copy is hit as well.
int HitPictureCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<PictureHitWalk*>(context);
  const PictureCopyRecord r = ReadPictureCopy(walk->container, record);
  const Point16 p = walk->point;
  if (!r.exists || p.x < r.bounds.left || p.x > r.bounds.right || p.y < r.bounds.top || p.y > r.bounds.bottom) return 1;
  const double corners[4][2] = {{0, 0}, {walk->width, 0}, {walk->width, walk->height}, {0, walk->height}};
  Point16 shape[4];
  for (int i = 0; i < 4; ++i) {
    const PointD c = Apply(r.frame, corners[i][0], corners[i][1]);
    // Clamped before the conversion, because a corner of a copy may lie far outside what an
    // int16_t coordinate can hold.
    shape[i] = {ToSketchCoord(std::clamp(c.x, -kCoordinateLimit, kCoordinateLimit)),
                ToSketchCoord(std::clamp(c.y, -kCoordinateLimit, kCoordinateLimit))};
  }
  walk->hit = PointInPolygon(p, shape, 4);
  return walk->hit ? 0 : 1;
}

int HitPictureSnapshots(Point16 point, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                        const void* data) {
  const GObj* owner = ParentObjectAt(container, 0);
  if (!enumerate || !IsPicture(owner)) return 0;
  // A record has just a frame, so the pixel sizes that give its outline come from the live
  // picture, the container's first parent.
  PictureHitWalk walk{container, double(HeadOf(owner).pixelWidth), double(HeadOf(owner).pixelHeight), point, false};
  enumerate(data, HitPictureCopy, &walk);
  return walk.hit ? 1 : 0;
}

// Lends a copy's frame to the live picture.
int LendPictureCopy(GObj* templateObject, const uint8_t* record, const void* fillData) {
  const PictureCopyRecord r = ReadPictureCopy(static_cast<const GObj*>(fillData), record);
  if (!r.exists) return 0;
  // The frame is overwritten without stepping the stamp, so the cached inverse fits again once
  // DrawPictureCopies has put the frame back. A copy whose geometry comes out undefined answers 0
  // and is not drawn.
  HeadOf(templateObject).frame = r.frame;
  UpdatePictureGeometry(templateObject);
  return templateObject->defined;
}

void DrawPictureCopies(DrawPort* port, const GObj* container, int mode, SnapshotEnumerateOp enumerate,
                       const void* data) {
  GObj* owner = ParentObjectAt(container, 0);
  if (!IsPicture(owner)) return;
  PictureHead& head = HeadOf(owner);
  // What is saved here is just what LendPictureCopy changes through UpdatePictureGeometry: frame,
  // corners, both bounds and defined. If that function comes to write another field, it has to be
  // saved and restored here too.
  const AffineMap frame = head.frame;
  PointD corners[4];
  std::copy(std::begin(head.corners), std::end(head.corners), corners);
  const Rect16 bounds = owner->bounds, visible = owner->visibleBounds;
  const int32_t defined = owner->defined;
  DrawWithStyleOf(container, owner, mode, port, enumerate, data, LendPictureCopy, container);
  head.frame = frame;
  std::copy(std::begin(corners), std::end(corners), head.corners);
  owner->bounds = bounds;
  owner->visibleBounds = visible;
  owner->defined = defined;
}

void DrawPictureSnapshots(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                          const void* data) {
  DrawPictureCopies(port, container, kSnapshotDraw, enumerate, data);
}
void DrawPictureSnapshotsSelected(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                                  const void* data) {
  DrawPictureCopies(port, container, kSnapshotDrawSelected, enumerate, data);
}
void DrawPictureSnapshotsScaled(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                                const void* data) {
  DrawPictureCopies(port, container, kSnapshotDrawScaled, enumerate, data);
}

SnapshotKind PictureSnapshotOps() {
  SnapshotKind ops{};
  ops.SnapshotSize = PictureSnapshotSize;
  ops.GetSnapshotMaker = PictureSnapshotMaker;
  ops.DrawSnapshot = DrawPictureSnapshots;
  ops.DrawSnapshotSelected = DrawPictureSnapshotsSelected;
  ops.DrawSnapshotScaled = DrawPictureSnapshotsScaled;
  ops.HitSnapshot = HitPictureSnapshots;
  return ops;
}

}  // namespace

// Holds what was installed before the scope, so that the destructor can put it back. It also holds
// the cache of built-in pictures that gResourcePictures points to, which must therefore not
// outlive the scope.
struct PicturesScope::Saved {
  std::optional<GObjClassRowInstaller> row;
  struct SavedMethod {
    ConstraintIndex method;
    ConstraintComputeOp compute;
    ConstraintFlattenOp flattenExtra;
  };
  std::vector<SavedMethod> methods;
  UndoRecordOps undo{};
  std::optional<SharedResourceOpsInstaller> table;
  std::optional<BoxContentOpsInstaller> content;
  std::optional<PictureServiceOpsInstaller> services;
  std::optional<PictureHandlesScope> handles;
  std::optional<SnapshotKindRowInstaller> copies;
  ResourcePictures resourcePictures;
  ResourcePictures* previousResourcePictures = nullptr;
};

PicturesScope::PicturesScope() : saved_(std::make_unique<Saved>()) {
  Saved& s = *saved_;
  s.row.emplace(ObjClass::kPicture, MergeGObjClassOps(GObjClassOf(ObjClass::kPicture), PictureClassOps()));
  for (const PictureMethod& m : kPictureMethods) {
    const ConstraintRecord& record = ConstraintAt(m.method);
    // The former operations are noted before the next line replaces them, as the record is a
    // reference into the table.
    s.methods.push_back({m.method, record.Compute, record.FlattenExtra});
    RegisterConstraintOperations(m.method, m.compute, nullptr);
  }
  s.undo = UndoRecordOpsOf(kUndoReplacePicture);
  RegisterUndoRecordOps(kUndoReplacePicture, {SwapPictureImageUndo, ReleaseUndoPictureRef});
  s.table.emplace(PictureTableOps());
  s.content.emplace(PictureBoxContent());
  s.services.emplace(PictureServicesWithTable());
  s.handles.emplace();
  s.copies.emplace(SnapshotKindIndex::kPictures,
                   MergeSnapshotKindOps(SnapshotKindOf(SnapshotKindIndex::kPictures), PictureSnapshotOps()));
  // The former cache is remembered, so scopes may be nested: the inner one has a cache of its own
  // and the outer one's returns after it.
  s.previousResourcePictures = gResourcePictures;
  gResourcePictures = &s.resourcePictures;
}

PicturesScope::~PicturesScope() {
  Saved& s = *saved_;
  // The pointer goes back first, as the cache it names is about to be destroyed with the scope.
  // The rest is undone in the reverse order of the constructor.
  gResourcePictures = s.previousResourcePictures;
  s.copies.reset();
  s.handles.reset();
  s.services.reset();
  s.content.reset();
  s.table.reset();
  RegisterUndoRecordOps(kUndoReplacePicture, s.undo);
  for (auto it = s.methods.rbegin(); it != s.methods.rend(); ++it)
    RestoreConstraintOperations(it->method, it->compute, it->flattenExtra);
  s.row.reset();
}
