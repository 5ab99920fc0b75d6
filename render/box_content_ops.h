#pragma once
// What the boxes of the sketch hold, drawn by the folders that own it: a button's label (the text code),
// a table's grid and cells (the tables' code), and a picture's image (the picture table and the picture
// images). The box renderers draw frames, faces and selection looks around it. Each owner takes the
// installed record, fills its own fields and installs it whole; an empty field draws the box alone, and a
// picture without an image draws its placeholder.
#include <cstdint>

#include "platform/operation_record.h"

struct AffineMap;
struct DrawPort;
struct GObj;
struct PictureImage;
struct Rect16;

// A picture holder: the cell that picture records and the picture table keep, naming a picture image.
using PictureHolder = PictureImage*;

struct BoxContentOps {
  // Draws the object's label with its top-left corner at (x, y) at the opacity. Neutral: nothing.
  void (*DrawObjectLabel)(GObj* object, DrawPort* port, int32_t x, int32_t y, float opacity);
  // Draws a table's grid lines and cell texts within the clip rectangle at the opacity, in the table's
  // colour. Neutral: nothing.
  void (*DrawTable)(const Rect16* clip, GObj* table, DrawPort* port, float opacity);
  // The holder of a picture-table entry (1-based) whose image is loaded; null for a number outside the
  // table or an entry not loaded. Neutral: null.
  PictureHolder* (*LookUpPicture)(int32_t entry);
  // Draws the picture of a holder through the affine map (image pixels to sketch pixels) at the opacity.
  // Neutral: nothing.
  void (*DrawImageTransformed)(const AffineMap* frame, float opacity, PictureHolder* holder, DrawPort* port);
};
const BoxContentOps& BoxContent();
BoxContentOps InstallBoxContentOps(const BoxContentOps& ops);
const BoxContentOps& InstalledBoxContentOps();
using BoxContentOpsInstaller = OperationInstaller<BoxContentOps, InstallBoxContentOps>;
