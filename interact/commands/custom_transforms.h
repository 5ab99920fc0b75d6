#pragma once
// Custom transformations: a pre-image point and an image point constructed from it define a transformation
// that, applied to other objects, repeats the construction leading from the one to the other. Each page keeps
// an ordered, named list of them (the Transform menu's numbered items); documents keep them as records 9009.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/result_codes.h"

struct GObj;
struct Sketch;

constexpr int kCustomTransformNameUnits = 256;  // with the terminating zero

struct CustomTransform {
  CustomTransform* next;
  char16_t name[kCustomTransformNameUnits];
  GObj* preImage;
  GObj* image;
  Sketch* sketch;  // whose list holds the entry
};

// The page's list head, in menu order (null for none).
CustomTransform* CustomTransformsOf(const Sketch* sketch);
int CustomTransformCount(const Sketch* sketch);
// Entry i's name; empty when there is no such entry.
std::u16string CustomTransformName(const Sketch* sketch, int index);

// Relation check modes.
constexpr int kRelationDefine = 0;
constexpr int kRelationApply = 1;
constexpr int kRelationRead = 2;
// Whether *image is built from *preImage (a point) and moves with it over the view; with swapped given, the
// other direction is tried too and the roles exchanged (*swapped = 1). With chain given it receives the
// objects from the pre-image to the image, linked through their chain links.
bool CheckTransformRelation(int* swapped, GObj** image, GObj** preImage, int mode, GObj** chain);

// Appends the entry to its page's list and hooks it to its two points (destroying one removes it).
void AddCustomTransform(CustomTransform* entry);
// Unhooks and frees the entry, unlinking it from its page's list first when asked.
void FreeCustomTransform(CustomTransform* entry, bool unlink);

// Define Custom Transform (action 73): parameter 0 from the two selected points.
ResultCode DefineCustomTransformCommand(uint32_t parameter);
// Edit Custom Transforms (action 74): dialog kind 21 over a CustomTransformEdit.
ResultCode EditCustomTransformsCommand(uint32_t parameter);
// Applies entry i to the selection.
void ApplyCustomTransformByIndex(int index);

// What Edit Custom Transforms gives its dialog (the data of dialog kind 21): the entries with editable
// names, which the dialog may drop or reorder; highlight shows an entry's points (null for none); validate
// answers whether a name may stand.
constexpr int kEditCustomTransformsDialogKind = 21;
struct CustomTransformEdit {
  std::span<CustomTransform*> entries;  // the dialog rearranges and may shorten (count)
  std::span<std::u16string> names;      // edited names, by position
  int count;
  void (*highlight)(CustomTransformEdit* edit, CustomTransform* entry);
  bool (*validate)(const std::u16string& name);
  CustomTransform* shown;  // the entry whose points are highlighted
};

// Record 9009.
// Writes one record per entry whose points have object numbers, through write (tag, bytes, length); the
// worst result, stopping at the first of 20 or more.
using CustomTransformNumberOp = uint32_t (*)(const GObj* object, const void* context);
using CustomTransformWriteOp = ResultCode (*)(const uint8_t* payload, uint32_t length, void* context);
ResultCode WriteCustomTransforms(const Sketch* sketch, CustomTransformNumberOp number, const void* numberContext,
                                 CustomTransformWriteOp write, void* writeContext);
// Reads one record into the current page; objects is the table of the objects read (empty when none is).
// 3 for a damaged record, else 0 (a record that names no usable points is ignored).
ResultCode ReadCustomTransformRecord(uint32_t length, const uint8_t* payload, std::span<GObj* const> objects);

// Registers the commands and the menu's numbered items for the scope's lifetime.
class CustomTransformsScope {
 public:
  CustomTransformsScope();
  ~CustomTransformsScope();
  CustomTransformsScope(const CustomTransformsScope&) = delete;
  CustomTransformsScope& operator=(const CustomTransformsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
