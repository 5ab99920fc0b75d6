#pragma once
// The text-format interface of a class whose objects show formatted text (GObjClass::TextFormatInterface):
// the object's text format, writing its text, setting its format, and how a label change reaches texts
// that show other objects' labels or values.
#include <cstdint>

#include "foundation/text_style.h"

struct GObj;
struct MfsWriteOptions;

// Kinds of TextChangeApplies.
constexpr int kRefreshOwnLabel = 0;      // the object's own label changed
constexpr int kRefreshParentLabel = 1;   // the label of an object it shows changed
constexpr int kRefreshParentLayout = 2;  // the text of an object it shows was laid out again

struct TextFormatOps {
  // The object's text format. Null: none.
  const TextStyle* (*TextFormatOf)(const GObj* object);
  // Writes the object's text with the writer's options into output (only counts when output is null); the
  // length. Null: nothing is written.
  int32_t (*WriteObjectText)(const GObj* object, void* output, MfsWriteOptions* writer);
  // Stores the eleven words as the object's text format and style words and marks its text dirty.
  void (*SetObjectTextFormat)(GObj* object, const TextStyle* format);
  // Whether the object's text is to be rebuilt after a label change of the kind; null: never.
  int (*TextChangeApplies)(GObj* object, int kind);
  // Brings a text marked stale up to date (laid out and measured again). Null: nothing.
  void (*RefreshStaleTextObject)(GObj* object);
};
