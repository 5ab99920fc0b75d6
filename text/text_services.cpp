#include "text/text_services.h"

#include <cstring>

#include "model/class_table.h"
#include "model/obj_class.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/objects/text_objects.h"
#include "text/sentences/text_templates.h"
#include "text/styles/recent_fonts.h"

TextServiceOps TextServicesRecord() {
  TextServiceOps ops{};
  ops.FreeLabelTextRecord = FreeLabelTextRecord;
  ops.IsLabelShown = IsLabelShown;
  ops.UpdateLabelPlacement = UpdateLabelPlacement;
  ops.ResetObjectLabel = ResetObjectLabel;
  ops.ExpectObjectLabels = ExpectObjectLabels;
  // Measuring a stale label caches its size in the object: the rectangle is read through a writable object.
  ops.GetLabelRect = [](const GObj* object, Rect16* rect) { return GetLabelRect(const_cast<GObj*>(object), rect); };
  ops.InvalidateLabel = InvalidateLabel;
  // Captions, measurements and calculations keep their style as the format of their text (set before the
  // class makes the rest of its part: a new object's text starts in it).
  ops.SetClassTextStyle = [](GObj* object, const uint16_t* style) {
    if (!object || !style || !HasTextObjectPart(object)) return;
    std::memcpy(TextObjectPartOf(object)->format.word, style, sizeof(TextStyle::word));
  };
  ops.LoadLabelAlphabets = LoadLabelAlphabets;
  ops.DrawLabelAtPosition = DrawLabelInPaintPass;
  ops.ExpandTemplate = [](char16_t* out, const UndoTemplateArgument* arguments, const char16_t* source, int count,
                          int size) { ExpandTemplate(out, arguments, source, count, size); };
  ops.SetLabelUnlessGiven = [](GObj* object, const char16_t* text) {
    if (object && LabelOf(object)->level < kLabelGiven) SetGivenLabel(object, text, 0);
  };
  ops.KeepDerivedLabel = [](GObj* object) {
    if (object && LabelOf(object)->level == kLabelDerived) LabelOf(object)->level = kLabelAutomatic;
  };
  ops.CarryLabelOnMerge = [](const GObj* source, GObj* target) {
    if (source && target && LabelOf(source)->level > kLabelNumbered && LabelOf(target)->level <= kLabelNumbered)
      EnsureLabelLevel(kLabelFromParents, target);
  };
  return ops;
}

UndoServices UndoServicesWithLabels() {
  UndoServices services = InstalledUndoServices();
  services.RefreshReinsertedLabel = RefreshReinsertedLabel;
  // A text put back by undo is measured again through its class's own operation.
  services.RemeasureText = [](GObj* object) {
    if (ObjectOp remeasure = GObjClassOf(object->classIndex).RemeasureText) remeasure(object);
  };
  return services;
}

BoxContentOps BoxContentWithLabels() {
  BoxContentOps ops = InstalledBoxContentOps();
  ops.DrawObjectLabel = [](GObj* object, DrawPort* port, int32_t x, int32_t y, float opacity) {
    DrawObjectLabel(object, port, x, y, 0, opacity);
  };
  return ops;
}

TextServicesScope::TextServicesScope()
    : text_(TextServicesRecord()),
      undo_(UndoServicesWithLabels()),
      boxes_(BoxContentWithLabels()),
      recentFonts_(RecentFontFormatOps()),
      previousHandler_(RegisterTextKindHandler(TextKind::kGeometric, RelayoutLabel)) {}

TextServicesScope::~TextServicesScope() {
  RegisterTextKindHandler(TextKind::kGeometric, previousHandler_);
  ClearRecentFonts();
}
