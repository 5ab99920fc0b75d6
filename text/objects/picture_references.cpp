/*
 * Lets formatted text show a picture as a box drawn live or as its name. BuildPictureDisplay makes
 * either a name tree or a live node whose client data is the picture's handle. The measure, draw
 * and content callbacks look the picture up again from that handle on each call, so they have to
 * cope with a picture that is gone. Drawing relies on the node size left by measuring.
 */
#include "text/objects/picture_references.h"

#include <algorithm>
#include <cstring>

#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "render/box_content_ops.h"
#include "render/print_layout.h"
#include "render/text_draw.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_layout.h"
#include "text/objects/live_values.h"
#include "text/objects/text_references.h"

namespace {

// The smallest height of a picture's box in text, in pixels.
constexpr int32_t kMinPictureBoxHeight = 20;

// Any display option but the name shows the picture live.
uint32_t ReferenceKind(uint32_t option) {
  // Options 0 and 17 give the live picture; any other value, whether 11 or an unknown one, gives
  // the name.
  return option == 0 || option == kLivePictureReference ? kLivePictureReference : kPictureNameReference;
}

const GObj* PictureOfNode(const MfsNode* node) {
  uint32_t handle = 0;
  // The client data is a plain byte buffer, so the handle is copied out rather than read through a
  // cast pointer. The class test below rejects a handle that names some other kind of object.
  std::memcpy(&handle, MfsPayload<MfsLivePayload>(node)->clientData, sizeof handle);
  const GObj* picture = GObjOfHandle(handle);
  return picture && picture->classIndex == ObjClass::kPicture ? picture : nullptr;
}

// The box: 1.5 lines of the text's font tall (at least 20 pixels), as wide as the image's proportions ask,
// centred on the middle of the font's ascent.
int MeasurePictureBox(MfsNode* node, MfsDrawContext* context) {
  // With ascent 12, descent 3 and leading 1 the height is 1.5 * 16 = 24. A 200 by 100 image is
  // then 48 wide, and the box has ascent 6 + 12 = 18 and descent 6.
  int ascent = 0, descent = 0, leading = 0;
  GetStyleTextMetrics(&context->text, &ascent, &descent, &leading);
  // The floor grows with the print scale: at scale 3 it is 60 instead of 20.
  const double minimum = kMinPictureBoxHeight * (PrintLayoutActive() ? PrintScale() : 1.0);
  const int32_t height = static_cast<int32_t>(std::max(1.5 * (ascent + descent + leading), minimum));
  const GObj* picture = PictureOfNode(node);
  const PictureHead* head = picture ? PictureHeadOf(picture) : nullptr;
  // A missing picture or an image without height gives width 0, which also avoids a division by
  // zero.
  const int32_t width =
      head && head->pixelHeight > 0 ? static_cast<int32_t>(double(height) * head->pixelWidth / head->pixelHeight) : 0;
  const int32_t boxAscent = ascent / 2 + height / 2;
  // The old size is kept for comparison, and the result is 1 only when one of the four measures
  // changed.
  const int32_t before[4] = {node->width, node->ascent, node->edgeAscent, node->descent};
  node->width = width;
  node->overhang = 0;
  node->ascent = node->edgeAscent = boxAscent;
  node->descent = height - boxAscent;
  node->caretCount = 1;
  const int32_t after[4] = {node->width, node->ascent, node->edgeAscent, node->descent};
  return std::equal(before, before + 4, after) ? 0 : 1;
}

void DrawPictureBox(MfsNode* node, MfsDrawContext* context) {
  const GObj* picture = PictureOfNode(node);
  if (!picture || !context->text.Port) return;
  const PictureHead* head = PictureHeadOf(picture);
  PictureHolder* holder = BoxContent().LookUpPicture(head->imageId);
  if (!holder || head->pixelWidth <= 0 || head->pixelHeight <= 0) return;
  // Ascent plus descent gives back the measured height. The map scales image pixels to the node's
  // box, 48 / 200 = 0.24 in the example above, and since Y is the baseline it subtracts the ascent
  // to reach the top edge.
  const double height = double(node->ascent) + node->descent;
  const AffineMap frame{
      node->width / double(head->pixelWidth), 0, double(context->text.X), 0, height / head->pixelHeight,
      double(context->text.Y) - node->ascent};
  BoxContent().DrawImageTransformed(&frame, context->text.Opacity, holder, context->text.Port);
}

// In plain text and markup the picture stands as its name.
MfsNode* PictureBoxContent(const MfsNode* node) {
  const GObj* picture = PictureOfNode(node);
  return picture ? BuildObjectNameMfs(const_cast<GObj*>(picture), nullptr, -1, false) : nullptr;
}

int NoDisplayOptions(const GObj*, TextRefOption*, int) { return 0; }

void PictureReferenceStatus(const GObj*, uint32_t option, int* followsStamp, int* isVolatile, int* stop) {
  *followsStamp = ReferenceKind(option) == kLivePictureReference ? 1 : 0;
  *isVolatile = 1;
  *stop = 0;
}

MfsNode* BuildPictureDisplay(GObj* object, uint32_t option, TextRefDisplay* display, int) {
  // Set before the null test, so the caller gets a filled record even when no node is returned.
  if (display) *display = {0, 0, 0, {}, 1};
  if (!object) return nullptr;
  if (ReferenceKind(option) == kPictureNameReference) return BuildObjectNameMfs(object, nullptr, -1, false);
  MfsNode* node = NewLiveNode(nullptr, MeasurePictureBox, DrawPictureBox, PictureBoxContent);
  if (!node) return nullptr;
  MfsLivePayload* live = LivePayload(node);
  // Edge kind 1 makes both sides of the box count as text, not as a fraction.
  live->leadingKind = 1;
  live->trailingKind = 1;
  // Storing the handle and not the pointer is what lets PictureOfNode notice a deleted picture.
  std::memcpy(live->clientData, &object->handle, sizeof object->handle);
  return node;
}

constexpr TextRefInterface kPictureInterface = {NoDisplayOptions, PictureReferenceStatus, BuildPictureDisplay};

GObjClass PictureReferenceOps() {
  // Just the text-reference operation is filled in; the scope merges it with the row the picture
  // class already has.
  GObjClass ops{};
  ops.GetTextRefInterface = PictureTextRefInterface;
  return ops;
}

}  // namespace

const TextRefInterface* PictureTextRefInterface(const GObj*) { return &kPictureInterface; }

PictureReferencesScope::PictureReferencesScope()
    : row_(ObjClass::kPicture, MergeGObjClassOps(GObjClassOf(ObjClass::kPicture), PictureReferenceOps())) {}
