#pragma once
// The text-format interface of a class whose text shows other objects' labels or values
// (GObjClass::TextFormatInterface): how a label change reaches such texts.
struct GObj;

// Modes of RefreshReferences.
constexpr int kRefreshOwnLabel = 0;      // the object's own label changed
constexpr int kRefreshParentLabel = 1;   // the label of an object it shows changed
constexpr int kRefreshParentLayout = 2;  // the text of an object it shows was laid out again

struct TextFormatOps {
  // Brings the object's references up to date; 1 when its text changed. Null: never changes.
  int (*RefreshReferences)(GObj* object, int mode);
  // Lays the object's text out again after its references changed. Null: nothing.
  void (*Relayout)(GObj* object);
};
