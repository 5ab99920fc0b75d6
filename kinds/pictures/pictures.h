#pragma once
// Pictures (class 16): an image of the picture table shown through an affine frame that maps the image's
// pixels into the sketch. Free pictures keep the frame they are given; pictures on points follow one point
// (at their top-left corner, or centred with a scale and a turn), two points (the rectangle between them) or
// three (a parallelogram). The picture table is the shared resource registry holding each image once, with
// a reference for each picture that shows it, each undo record that may restore it and each document pass
// that lists it.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/affine_map.h"
#include "model/geometry_math.h"
#include "model/rect16.h"
#include "platform/picture_decoding.h"
#include "platform/result_codes.h"
#include "render/box_content_ops.h"

struct GObj;
struct DrawPort;
struct PrintScaleRecord;

// An entry of the picture table: the image and its size.
struct PictureRecord {
  PictureHolder* holder;
  int32_t width, height;
};

// The bounds of a picture reach this far beyond its corners.
constexpr int32_t kPictureBoundsMargin = 4;
// Sizes of the stored forms: the data record (four u32 sizes) and the frame record (six doubles).
constexpr uint32_t kPictureDataRecordBytes = 16;
constexpr uint32_t kPictureFrameRecordBytes = 48;
// The payload of the undo record that swaps a picture's image: object, image id, width, height, genus.
constexpr uint32_t kReplacePictureRecordBytes = 20;

// --- the picture table ---
// Registers an image the table takes over (the holder and a new record): an equal shared image already
// listed gets a reference instead and the new one is freed. The id, or 0 (the holder freed) when memory
// is short or there is no table.
uint32_t RegisterPictureImage(PictureHolder* holder, int unshared);
PictureRecord* PictureRecordOfId(uint32_t id);
// The holder of an entry; null for an id outside the table.
PictureHolder* LookUpPicture(int32_t entry);

// A record of the source's size with a new cleared image of that size (none when memory is short); 1.
int CopyPictureRecord(const PictureRecord* source, PictureRecord* copy);

// The built-in icon pictures, by index.
enum ResourcePictureIndex : int32_t {
  kResourcePictureSketch = 0,    // "rdb_sketch"
  kResourcePictureDocument = 1,  // "rdb_doc"
  kResourcePictureFolder = 2,    // "rdb_folder"
  kResourcePictureCount = 3
};
// Loads the built-in picture of the index at its pixel size into the record (the holder and its size); 1,
// or 0 (the record untouched) when there is no such picture or it cannot be read.
int PictureFromResource(int32_t index, PictureRecord* record);
// The picture table's id of the built-in picture of the index, loaded on first use and kept in the table
// from then on; 0 when it cannot be loaded.
uint32_t GetResourcePicture(int32_t index);
// Drops the table's references to the built-in pictures (at shut-down); they load again on their next use.
void ReleaseResourcePictures();

// --- geometry ---
void UpdatePictureGeometry(GObj* picture);
void SetPictureFrameFromRect(const double rect[4], GObj* picture);  // left, top, right, bottom
void ScaleAboutPoint(double sx, double sy, PointD point, AffineMap* frame);
void RotateAboutPoint(double angle, PointD point, AffineMap* frame);
void UpdatePictureFrame(GObj* picture);
// Moves the picture so that the top-left of its bounds comes to (x, y).
void MovePictureTo(int16_t x, int16_t y, GObj* picture);
// Sets whether the picture stands on points (a picture on points, or one derived from such a picture) and,
// with passDown, does the same for the pictures built on it, and theirs.
void UpdatePictureSourceFlag(GObj* picture, int passDown);
int HitTestPicture(int16_t x, int16_t y, const GObj* picture);
int PictureIntersectsRect(const Rect16* rect, const GObj* picture);

// After an undo record swapped what a picture shows: its dependents recomputed, and the picture, when
// shown, the selection.
void ShowSwappedPicture(GObj* picture);

// --- images of objects ---
// Free pictures and pictures on points: the pictures that keep an image of their own.
bool IsBasePicture(const GObj* object);
// Shows the image of the id (a new reference; the old image's released) and raises the change count.
void ShowPictureImage(GObj* picture, uint32_t id);
// to releases its image and shows from's.
void AssignPictureImage(const GObj* from, GObj* to);
// The picture whose image the object shows: the object itself for a free picture or a picture on points,
// else the base picture a derived one comes from; null for anything else.
GObj* FindSourcePicture(GObj* object);

// Gives the picture source of the object a copy of its image in the colour (a one-colour drawing recoloured)
// in one undo step: the source and every other picture showing the old image switch to the new one, and
// the copies of the source take the colour. 0 when done, 105 when the image stays as it is.
ResultCode ReplacePictureImage(GObj* object, uint32_t rgb);
// Gives the picture's colour to every picture copied from it, and their copies.
void PassColourToCopies(GObj* picture);

// The top edge of a picture's opaque pixels (alpha 0x7F or more) seen in columns: the picture's horizontal
// extent split into columns of equal width (count at most columns and at most the image's width in pixels, at
// least 2); for each column the smallest y of an opaque pixel centre mapped into it. False when there is no
// image or too few columns.
struct PictureProfile {
  int32_t count;
  double left, step;
  std::vector<double> heights;
  std::vector<uint8_t> set;
};
bool PictureTopProfile(const GObj* picture, int32_t columns, PictureProfile* profile);

// How a new picture is placed: centred on the anchor, with its top-left corner on it, or on the selected
// points.
enum PicturePlacement : int32_t {
  kPictureCentredOnAnchor = 0,
  kPictureCornerAtAnchor = 1,
  kPictureOnSelectedPoints = 2,
  // A drawing (the ink of a finished stroke) with its top-left corner on the anchor.
  kDrawingCornerAtAnchor = 3
};
// Creates a picture of the image (which the picture takes over, whatever the result) in the current sketch,
// recorded for undo and selected; 1 when made.
int CreatePictureObject(PictureHolder* image, int32_t mode, PointD anchor);
// Shows the image on the target picture in one undo step (a point as target: a new picture on it, mode 2).
// The image is taken over. 0 when done, 105 (a beep) when the target already shows an equal image.
ResultCode PastePictureImage(PictureHolder* image, GObj* target);

// Installs the picture class, its constructions, the image-swap and frame-swap undo records, the picture table's
// operations, the image lookup and drawing of the box renderers and the picture services for the scope's
// lifetime.
class PicturesScope {
 public:
  PicturesScope();
  ~PicturesScope();
  PicturesScope(const PicturesScope&) = delete;
  PicturesScope& operator=(const PicturesScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
