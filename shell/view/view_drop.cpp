/*
 * Turns the pictures of a drag or of the clipboard into PictureHolder objects and places the
 * dropped ones in the current sketch. CountDroppableItems looks only at names and formats;
 * ForEachDataObjectPicture does the decoding and feeds a callback such as PlaceDroppedPicture,
 * which keeps its progress between calls in a PictureDropState. FirstClipboardPicture goes through
 * the same decoders, but also works out why nothing could be read.
 */
#include "shell/view/view_drop.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>
#include <cstdlib>

#include "foundation/stream_handles.h"
#include "kinds/pictures/pictures.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "platform/clipboard.h"
#include "render/picture_image.h"
#include "storage/clipboard_formats.h"

namespace {

// The image type Qt gives a dragged bitmap.
constexpr char kQtImageMimeType[] = "application/x-qt-image";
constexpr char kPngMimeType[] = "image/png";

// The local files of the drag that name pictures, in their order.
QStringList DroppedPictureFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // Only the extension is tested, so a file listed here may still fail to decode later.
    if (url.isLocalFile() && IsImageFileName(url.toLocalFile())) files.append(url.toLocalFile());
  }
  return files;
}

// Empty bytes return before *error is written, so a caller that reads the reason must set it
// beforehand.
PictureHolder* FromBytes(const QByteArray& bytes, int useImageSize, PictureDecodeError* error = nullptr) {
  if (bytes.isEmpty()) return nullptr;
  PictureDecodeError decoded = PictureDecodeError::kNone;
  PictureHolder* picture = BitmapFromGlobalMemory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                  size_t(bytes.size()), useImageSize, &decoded);
  if (error) *error = picture ? PictureDecodeError::kNone : decoded;
  return picture;
}

// Only an ordinary file is read, and never waited on.
PictureHolder* FromFile(const QString& path, int useImageSize) {
  StreamHandle stream = kNoStream;
  uint32_t size = 0;
  void* bytes = OpenFileStreamForRead(&stream, path.toUtf8().constData()) == kResultOk
                    ? TakeStreamContents(stream, &size)
                    : nullptr;
  // The contents are a block of their own, released with std::free below, so the stream can go
  // before they are decoded.
  if (stream != kNoStream) FreeStream(stream);
  if (!bytes) return nullptr;
  // fromRawData wraps the block without copying it, so the block must stay allocated until
  // FromBytes has returned.
  PictureHolder* picture =
      FromBytes(QByteArray::fromRawData(static_cast<const char*>(bytes), qsizetype(size)), useImageSize);
  std::free(bytes);
  return picture;
}

// The program's own form of a copied picture's file bytes first, then the image-file forms.
const QStringList& ImageFileFormats() {
  // The order is the order of preference: the loops below stop decoding at the first format that
  // gives a picture.
  static const QStringList formats = QStringList{ClipboardFormatName(kClipboardImageFile)} + ImageFileMimeTypes();
  return formats;
}

PictureHolder* FromImage(const QImage& image, int useImageSize) {
  // The size is checked before the conversion, so an image over the limit is never copied into a
  // second full-size buffer.
  if (image.isNull() || !PictureSizeAllowed(image.width(), image.height())) return nullptr;
  return PictureImageFromImage(useImageSize, image.convertToFormat(QImage::Format_ARGB32));
}

// An SVG drawing at its own size over a transparent ground.
PictureHolder* FromSvg(const QByteArray& bytes, int useImageSize) {
  QSvgRenderer renderer(bytes);
  if (!renderer.isValid()) return nullptr;
  const QSize size = renderer.defaultSize();
  // A drawing whose default size is empty is refused, and the limit is applied before the pixels
  // are allocated.
  if (size.isEmpty() || !PictureSizeAllowed(size.width(), size.height())) return nullptr;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  // A new QImage holds undefined pixels; without the fill they would show wherever the drawing
  // paints nothing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  return FromImage(image, useImageSize);
}

// Walks the singly linked selection with the last kept object as predecessor, which
// DeselectGObjAfter needs. For picture, point A, point B, the picture goes with a null
// predecessor, then A and B each become the predecessor in turn.
void KeepOnlySelectedPoints() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  GObj* before = nullptr;
  for (GObj* o = sketch->selectionHead; o;) {
    // The link is read first because deselecting takes the object out of the list.
    GObj* next = o->nextSelected;
    if (o->classIndex != ObjClass::kPoint) {
      DeselectGObjAfter(o, before);
    } else {
      before = o;
    }
    o = next;
  }
}

}  // namespace

bool IsImageFileName(const QString& name) {
  // The last suffix counts, in lower case: "plan.v2.PNG" is tested as "png".
  const QString extension = QFileInfo(name).suffix().toLower();
  if (extension.isEmpty()) return false;
  static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  return formats.contains(extension.toLatin1());
}

int CountDroppableItems(const QMimeData* data) {
  if (!data) return 0;
  // Files take precedence over picture data: two picture files and a text file count as 2, even
  // when the drag also offers a bitmap.
  if (const int files = int(DroppedPictureFiles(data).size())) return files;
  if (data->hasFormat(ClipboardFormatName(kClipboardImageFile)) || data->hasImage() ||
      data->hasFormat(QString::fromLatin1(kPngMimeType)) || data->hasFormat(QString::fromLatin1(kSvgMimeType)))
    return 1;
  return 0;
}

int ForEachDataObjectPicture(const QMimeData* data, DroppedPictureCallback callback, void* context, int altHeld) {
  if (!data || !callback) return 0;
  int delivered = 0;
  const QStringList files = DroppedPictureFiles(data);
  for (const QString& path : files) {
    PictureHolder* picture = FromFile(path, altHeld);
    if (!picture) continue;
    delivered = 1;
    // A callback that returns 0 ends the loop, but the picture it was given still counts as
    // delivered.
    if (!callback(picture, context)) break;
  }
  // Only when no file could be decoded does the search go on to the picture data.
  if (delivered) return 1;
  PictureHolder* picture = nullptr;
  bool bytesOffered = false;
  for (const QString& format : ImageFileFormats()) {
    if (picture || !data->hasFormat(format)) continue;
    // Set even when decoding then fails: offered bytes rule out the bitmap below, though not the
    // SVG drawing.
    bytesOffered = true;
    picture = FromBytes(data->data(format), altHeld);
  }
  if (!picture && !bytesOffered && data->hasFormat(QString::fromLatin1(kQtImageMimeType)))
    picture = FromImage(qvariant_cast<QImage>(data->imageData()), altHeld);
  if (!picture && data->hasFormat(QString::fromLatin1(kSvgMimeType)))
    picture = FromSvg(data->data(QString::fromLatin1(kSvgMimeType)), altHeld);
  if (!picture) return 0;
  // The result is ignored, as picture data gives one picture at most.
  callback(picture, context);
  return 1;
}

PictureHolder* FirstClipboardPicture(int altHeld, int32_t* kind, PictureDecodeError* error) {
  const ClipboardFormatsHeld held;
  ClipboardPort& clipboard = Clipboard();
  PictureDecodeError reason = PictureDecodeError::kNone;
  PictureHolder* picture = nullptr;
  // The image-file bytes are decoded once, here; the clipboard's own image is asked for only when no bytes of
  // a known form are offered (an image this program put there itself).
  bool bytesOffered = false;
  for (const QString& format : ImageFileFormats()) {
    if (picture || !clipboard.HasFormat(format)) continue;
    bytesOffered = true;
    PictureDecodeError decoded = PictureDecodeError::kNone;
    picture = FromBytes(clipboard.Bytes(format), altHeld, &decoded);
    // The first failure is the one reported; a later format that also fails does not replace it.
    if (!picture && reason == PictureDecodeError::kNone) reason = decoded;
  }
  if (!picture && !bytesOffered && clipboard.HasImage()) {
    const QImage image = clipboard.Image();
    // FromImage returns null for a missing image and for an oversized one alike, so the size is
    // tested here to tell the two apart.
    if (!image.isNull() && !PictureSizeAllowed(image.width(), image.height())) {
      reason = PictureDecodeError::kTooLarge;
    } else {
      picture = FromImage(image, altHeld);
      if (!picture) reason = image.isNull() ? PictureDecodeError::kDamaged : PictureDecodeError::kTooLarge;
    }
  }
  if (!picture && !bytesOffered && clipboard.HasFormat(QString::fromLatin1(kSvgMimeType)))
    picture = FromSvg(clipboard.Bytes(QString::fromLatin1(kSvgMimeType)), altHeld);
  // Reached with no reason when nothing known was offered, when the bytes were empty, or when the
  // SVG could not be drawn.
  if (!picture && reason == PictureDecodeError::kNone) reason = PictureDecodeError::kNotAnImage;
  if (error) *error = picture ? PictureDecodeError::kNone : reason;
  if (picture && kind) {
    // A genus of 0 means none was announced; *kind then keeps the caller's value.
    if (const uint32_t genus = ClipboardObjectGenus()) *kind = int32_t(genus);
  }
  return picture;
}

int PlaceDroppedPicture(PictureHolder* picture, void* context) {
  auto* state = static_cast<PictureDropState*>(context);
  // A null picture is passed over without being counted, so the next one is still treated as the
  // first.
  if (!picture) return 1;
  if (state->withoutShift) {
    // The mask keeps the three colour bytes and drops the top one.
    const Colorref key = LivePreferences().pictureTransparentColour & 0xFFFFFF;
    MakeColourTransparent(&key, *picture);
  }
  const PointD at{state->x, state->y};
  bool placed = false;
  if (state->target) {
    placed = PastePictureImage(picture, state->target) == kResultOk;
  } else if (state->count == 0) {
    placed = CreatePictureObject(picture, kPictureCentredOnAnchor, at) != 0;
  } else {
    // Later pictures span the selected points; a picture placed before (selected once made) is no point to
    // span and would refuse them.
    KeepOnlySelectedPoints();
    placed = CreatePictureObject(picture, kPictureOnSelectedPoints, at) != 0;
  }
  // The target takes only the first picture.
  state->target = nullptr;
  // Counted even when placing failed. With a target and three pictures, the first goes into the
  // target and the other two, seeing counts 1 and 2, go to the selected points.
  ++state->count;
  if (placed) state->placed = 1;
  return 1;
}
