#pragma once
// Pictures and the clipboard: Copy of one picture hands the clipboard its image and image file; Paste reads
// the image file the program put there first, then any image, and shows it as a new picture, on the
// selected points, or in place of the selected picture's image. A picture that cannot be read is named with
// its reason.
#include <QImage>
#include <cstdint>
#include <memory>

#include "platform/picture_decoding.h"
#include "platform/result_codes.h"
#include "render/box_content_ops.h"

struct GObj;

// The forms of a copied picture: its image over white in the integer rectangle of its corners, its image
// file bytes (a new block the caller frees with std::free) and the stable genus id of its kind. 1 when made.
int PictureClipboardForms(GObj* picture, QImage* image, void** fileBytes, uint32_t* fileLength, uint32_t* markerGenus);
// The clipboard's picture as a new image; null with the reason when there is none that can be read.
PictureHolder* ClipboardPicture(PictureDecodeError* error);
// Pastes the clipboard's picture: in place of the image of the picture given, else on the one to three
// selected points, else as a new picture at the next paste position. A picture that cannot be read shows
// its reason (the result is then 105).
ResultCode PastePictureFromClipboard(GObj* replaced, int withoutShift);
// The message shown for a reason.
void ShowPictureProblem(PictureDecodeError error);

// Installs the clipboard's picture operations for the scope's lifetime.
class PictureClipboardScope {
 public:
  PictureClipboardScope();
  ~PictureClipboardScope();
  PictureClipboardScope(const PictureClipboardScope&) = delete;
  PictureClipboardScope& operator=(const PictureClipboardScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
