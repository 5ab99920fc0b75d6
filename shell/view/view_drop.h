#pragma once
// Pictures dragged onto a sketch view: what a drag carries is counted when it enters (nothing countable
// refuses it), and on the drop each picture becomes a picture object at the drop point or, the first one,
// the picture of the object under the pointer. Picture files are read by the platform's image decoders;
// picture data comes as the program's own image-file format, a bitmap, or an SVG drawing.
#include <QString>

#include <cstdint>

#include "platform/picture_decoding.h"
#include "render/box_content_ops.h"

class QMimeData;
struct GObj;

// Whether a file name's extension is one the platform's image decoders read.
bool IsImageFileName(const QString& name);
// The pictures a drag carries: its local picture files, else 1 for picture data, else 0.
int CountDroppableItems(const QMimeData* data);

// Receives each picture (which it takes over) with the caller's context; 0 stops the enumeration.
using DroppedPictureCallback = int (*)(PictureHolder* picture, void* context);
// Hands the pictures of the data to the callback, from the first source that yields any: local picture
// files in their order, the program's image-file format, a bitmap, an SVG drawing. altHeld: the pictures
// keep the image's own pixel size. 1 when a picture was delivered.
int ForEachDataObjectPicture(const QMimeData* data, DroppedPictureCallback callback, void* context, int altHeld);

// The clipboard's first picture, read as a drop would read it (null when it holds none, with the reason in
// *error when one is given); *kind becomes the genus the clipboard announces for it when it announces one.
// Image-file bytes on the clipboard are decoded once, by the program's own decoder.
PictureHolder* FirstClipboardPicture(int altHeld, int32_t* kind, PictureDecodeError* error);

// The state of one drop: the object the first picture goes into (null: none), the drop point (sketch
// coordinates), whether Shift was up, and what was placed.
struct PictureDropState {
  GObj* target;
  double x, y;
  int withoutShift;
  int placed;
  int count;
};
// Places one dropped picture in the current sketch (the picture is taken over): into the pending target,
// else as a new picture centred on the drop point (the first) or on the selected points (later ones).
// Without Shift the preferences' transparency colour becomes transparent. Always 1 (more are wanted).
int PlaceDroppedPicture(PictureHolder* picture, void* state);
