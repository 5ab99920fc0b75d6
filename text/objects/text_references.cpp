/*
 * Supplies the tree that stands for an object inside text referring to it, and draws an object's
 * display text within its bounds. TextRefInterfaceOf picks the class's operations or the shared
 * defaults, whose display is the object's name. DrawObjectReferenceText takes the tree from the
 * text part when there is one, otherwise from that interface, then lays it out, frames the
 * highlighted reference and draws.
 */
#include "text/objects/text_references.h"

#include <algorithm>
#include <cstring>

#include "model/class_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "render/box_renderers.h"
#include "render/drawing_metrics.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_layout.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"
#include "text/styles/styled_text.h"

namespace {

int NoDisplayOptions(const GObj*, TextRefOption*, int) { return 0; }

void DefaultStatus(const GObj*, uint32_t, int* followsStamp, int* isVolatile, int* stop) {
  if (followsStamp) *followsStamp = 0;
  if (isVolatile) *isVolatile = 1;
  if (stop) *stop = 0;
}

MfsNode* DefaultDisplay(GObj* object, uint32_t, TextRefDisplay* display, int forInsertion) {
  // The last value marks the name tree as owned by the caller, which has to free it.
  if (display) *display = {0, 0, 0, {}, 1};
  if (!object) return nullptr;
  uint32_t cls = object->classIndex;
  bool titled = cls == ObjClass::kCoordinateSystem || cls == ObjClass::kTable || cls == ObjClass::kTickMark;
  // The level is read before the name is built, so that the test below can tell a label that
  // appeared during the build from one the object already had.
  int before = LabelOf(object)->level;
  MfsNode* tree = BuildObjectNameMfs(object, nullptr, titled ? 0 : -1, false);
  if (forInsertion && before < kLabelFromParents && LabelOf(object)->level > kLabelNumbered) ShowLabelOrSources(object);
  return tree;
}

constexpr TextRefInterface kDefaultInterface = {NoDisplayOptions, DefaultStatus, DefaultDisplay};

}  // namespace

const TextRefInterface* DefaultTextRefInterface(const GObj*) { return &kDefaultInterface; }

const TextRefInterface* TextRefInterfaceOf(const GObj* object) {
  if (!object) return nullptr;
  TextRefInterfaceOp getter = GObjClassOf(object->classIndex).GetTextRefInterface;
  const TextRefInterface* interface = getter ? getter(object) : nullptr;
  // A class without a getter and a getter that returns null both end here, so only a null object
  // yields a null interface.
  return interface ? interface : &kDefaultInterface;
}

Point16 ReferenceTextMargin(const GObj* object) {
  bool caption = object && object->classIndex == ObjClass::kCaption;
  int32_t x = caption ? DrawingMetrics.TextMarginX : DrawingMetrics.OtherTextMarginX;
  int32_t y = caption ? DrawingMetrics.TextMarginY : DrawingMetrics.OtherTextMarginY;
  // The metrics are clamped to the 16-bit range before narrowing, so an extreme margin stays at
  // the limit instead of wrapping round to the other sign.
  return {static_cast<int16_t>(std::clamp(x, -32768, 32767)), static_cast<int16_t>(std::clamp(y, -32768, 32767))};
}

void DrawObjectReferenceText(GObj* object, DrawPort* port, float opacity, const Rect16* clip) {
  TextRefDisplay display{};
  MfsNode* tree = nullptr;
  TextStyle style{};
  if (HasTextObjectPart(object)) {
    // Captions, measurements and calculations show their own text in its text format.
    tree = TextObjectPartOf(object)->tree;
    style = TextObjectPartOf(object)->format;
  } else {
    const TextRefInterface* interface = TextRefInterfaceOf(object);
    if (!interface || !interface->BuildDisplay) return;
    tree = interface->BuildDisplay(object, 0, &display, 0);
    std::memcpy(style.word, object->textStyle, sizeof style.word);
  }
  if (!tree) return;
  Point16 margin = ReferenceTextMargin(object);
  MfsDrawContext context = MakeMfsDrawContext(port, &style, object->bounds.left + margin.x, 0);
  context.text.Opacity = opacity;
  // Layout has to come before the Y position is set, because the baseline is computed from the
  // tree's ascent. A clean tree keeps the layout it has.
  if (tree->layoutState != kMfsClean) LayoutMfsTree(tree, &context);
  context.text.Y = SaturateMfsPosition(int64_t{object->bounds.top} + margin.y + tree->ascent);
  // The highlighted reference is framed under its text.
  Rect16 highlight{};
  // The stored number counts from one, with 0 for no highlight: a value of 3 asks for the
  // rectangle of live reference 2.
  const int32_t highlighted = HasTextObjectPart(object) ? TextObjectPartOf(object)->highlightedReference : 0;
  if (highlighted > 0 && GetLiveReferenceRect(static_cast<uint32_t>(highlighted - 1), object, &highlight))
    DrawTextBoxHighlight(highlight, port, 0);
  DrawMfsTree(tree, &context, clip);
  // display stays zeroed when the tree came from the text part, so the object's own tree is never
  // freed here.
  if (display.owned) FreeMfsNode(tree);
}
