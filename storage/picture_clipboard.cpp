#include "storage/picture_clipboard.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/commands/edit_commands.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "platform/clipboard.h"
#include "render/picture_image.h"
#include "storage/clipboard_formats.h"

namespace {

// Alert texts (string group 9): the title, and the text of each reason.
constexpr int kPictureProblemTitle = 172;
constexpr int kNotAnImageText = 222;
constexpr int kUnsupportedText = 220;
constexpr int kTooLargeText = 221;
constexpr int kDamagedText = 225;
constexpr int kAlertGroup = 9;

std::u16string AlertText(int index) {
  char16_t buffer[512];
  const int n = LoadGroupString(kAlertGroup, index, buffer, 512);
  return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// The image-file bytes of the first form offered that holds them: the clipboard's private format (the
// program adds one zero byte), then the image-file forms. Null with kNone when no such form is offered.
PictureHolder* FromImageFile(PictureDecodeError* error) {
  ClipboardPort& clipboard = Clipboard();
  *error = PictureDecodeError::kNone;
  for (const QString& format : QStringList{ClipboardFormatName(kClipboardImageFile)} + ImageFileMimeTypes()) {
    if (!clipboard.HasFormat(format)) continue;
    const QByteArray bytes = clipboard.Bytes(format);
    PictureDecodeError decoded = PictureDecodeError::kNotAnImage;
    PictureHolder* holder = bytes.isEmpty()
                                ? nullptr
                                : BitmapFromGlobalMemory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                         static_cast<size_t>(bytes.size()), 1, &decoded);
    if (holder) {
      *error = PictureDecodeError::kNone;
      return holder;
    }
    if (*error == PictureDecodeError::kNone) *error = decoded;
  }
  return nullptr;
}

std::vector<GObj*> SelectedPoints(Sketch* sketch) {
  std::vector<GObj*> points;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
    if (o->classIndex != ObjClass::kPoint || points.size() == 3) return {};
    points.push_back(o);
  }
  return points;
}

}  // namespace

int PictureClipboardForms(GObj* picture, QImage* image, void** fileBytes, uint32_t* fileLength, uint32_t* markerGenus) {
  *fileBytes = nullptr;
  *fileLength = 0;
  *markerGenus = 0;
  GObj* source = FindSourcePicture(picture);
  PictureHolder* holder = picture ? LookUpPicture(PictureHeadOf(picture)->imageId) : nullptr;
  if (!source || !holder || !*holder) return 0;
  const PictureHead* head = PictureHeadOf(picture);
  double left = head->corners[0].x, top = head->corners[0].y, right = left, bottom = top;
  for (const PointD& c : head->corners) {
    left = std::min(left, c.x);
    right = std::max(right, c.x);
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  // Corners far out (a stored frame may put them anywhere, or nowhere) make no picture; within these bounds
  // every coordinate is a whole number of pixels an int holds.
  constexpr double kFarthest = 1 << 30;
  for (const double v : {left, top, right, bottom}) {
    if (!(std::fabs(v) <= kFarthest)) return 0;
  }
  const int x0 = static_cast<int>(std::floor(left)), y0 = static_cast<int>(std::floor(top));
  const int64_t width = int64_t(std::ceil(right)) - x0, height = int64_t(std::ceil(bottom)) - y0;
  if (!PictureSizeAllowed(width, height)) return 0;
  QImage drawn(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  if (drawn.isNull()) return 0;
  drawn.fill(Qt::white);
  {
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const AffineMap& f = head->frame;
    painter.setTransform(QTransform(f.a, f.c, f.b, f.d, f.tx - x0, f.ty - y0));
    const PictureImage* pixels = *holder;
    painter.setClipRect(QRectF(0, 0, pixels->width, pixels->height));
    painter.drawImage(QPointF(-1, -1), pixels->bitmap);
  }
  *image = drawn;
  uint32_t length = 0;
  GlobalBlock bytes = CachedPictureBytes(holder, &length);
  if (bytes && length) {
    if (void* copy = std::malloc(length)) {
      std::memcpy(copy, bytes, length);
      *fileBytes = copy;
      *fileLength = length;
    }
  }
  *markerGenus = ToU32(GenusTable[ToU32(picture->genus)].StableGenusId);
  return 1;
}

PictureHolder* ClipboardPicture(PictureDecodeError* error) {
  const ClipboardFormatsHeld held;
  ClipboardPort& clipboard = Clipboard();
  // The clipboard's own image only when no image-file bytes are offered.
  if (PictureHolder* holder = FromImageFile(error)) return holder;
  if (*error != PictureDecodeError::kNone) return nullptr;
  if (!clipboard.HasImage()) {
    *error = PictureDecodeError::kNotAnImage;
    return nullptr;
  }
  const QImage image = clipboard.Image();
  if (image.isNull()) {
    *error = PictureDecodeError::kDamaged;
    return nullptr;
  }
  if (!PictureSizeAllowed(image.width(), image.height())) {
    *error = PictureDecodeError::kTooLarge;
    return nullptr;
  }
  PictureHolder* holder = PictureImageFromImage(1, image.convertToFormat(QImage::Format_ARGB32));
  *error = holder ? PictureDecodeError::kNone : PictureDecodeError::kTooLarge;
  return holder;
}

void ShowPictureProblem(PictureDecodeError error) {
  int text = kDamagedText;
  switch (error) {
    case PictureDecodeError::kNone:
      return;
    case PictureDecodeError::kNotAnImage:
      text = kNotAnImageText;
      break;
    case PictureDecodeError::kUnsupported:
      text = kUnsupportedText;
      break;
    case PictureDecodeError::kTooLarge:
      text = kTooLargeText;
      break;
    case PictureDecodeError::kDamaged:
      break;
  }
  Host().ShowMessageDialog(0, AlertText(text), AlertText(kPictureProblemTitle), 0, 0);
}

ResultCode PastePictureFromClipboard(GObj* replaced, int withoutShift) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // Without Shift the preferences' transparency colour is keyed out of an opaque picture.
  const uint32_t key = LivePreferences().pictureTransparentColour & 0xFFFFFF;
  ClipboardDropData intake{};
  intake.transparentColour = withoutShift ? &key : nullptr;
  PictureHolder* image = nullptr;
  if (Host().GetClipboardDropData(&intake)) {
    image = static_cast<PictureHolder*>(intake.picture);
  } else if (intake.error != PictureDecodeError::kNone) {
    // The host read the clipboard and says why it holds no usable picture.
    ShowPictureProblem(intake.error);
    return kResultCancelled;
  } else {
    // The host could not take a picture in: the clipboard is read here, for the reason it cannot be used.
    PictureDecodeError error = PictureDecodeError::kNone;
    image = ClipboardPicture(&error);
    if (!image) {
      ShowPictureProblem(error);
      return kResultCancelled;
    }
    if (withoutShift) MakeColourTransparent(&key, *image);
  }
  if (replaced) {
    const ResultCode result = PastePictureImage(image, replaced);
    if (result == kResultCancelled) Host().Beep();
    return result;
  }
  if (!SelectedPoints(sketch).empty())
    return CreatePictureObject(image, kPictureOnSelectedPoints, {}) ? kResultOk : kResultOutOfMemory;
  // The paste position is the new picture's bounds' top-left corner, in the part of the sketch the view
  // shows now.
  const Rect16 bounds{0, 0, static_cast<int16_t>((*image)->width + 2 * kPictureBoundsMargin),
                      static_cast<int16_t>((*image)->height + 2 * kPictureBoundsMargin)};
  int32_t x = 0, y = 0;
  if (sketch->hostView) Host().UpdateSketchVisibleRect(sketch);
  NextPastePosition(sketch, bounds, &x, &y);
  const PointD corner{double(x + kPictureBoundsMargin), double(y + kPictureBoundsMargin)};
  return CreatePictureObject(image, kPictureCornerAtAnchor, corner) ? kResultOk : kResultOutOfMemory;
}

struct PictureClipboardScope::Saved {
  std::optional<EditCommandLinksInstaller> links;
};

PictureClipboardScope::PictureClipboardScope() : saved_(std::make_unique<Saved>()) {
  EditCommandLinks links = InstalledEditCommandLinks();
  links.PictureClipboardForms = PictureClipboardForms;
  links.PastePicture = PastePictureFromClipboard;
  saved_->links.emplace(links);
}

PictureClipboardScope::~PictureClipboardScope() { saved_->links.reset(); }
