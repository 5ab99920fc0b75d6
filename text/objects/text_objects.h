#pragma once
// Text-like objects (captions, measurements, calculations): the part of the object that follows the common
// part — the display-tree list that names parts of the text, the refresh flags of live references, the text
// tree and its text format — with the content initialiser, and the stored text block of such an object
// (tag 2300: the top-left corner and a counted 8-bit text, markup from format version 3 on, plain text
// before).
#include <cstdint>
#include <string>

#include "foundation/list_heap.h"
#include "foundation/text_encodings.h"
#include "foundation/text_style.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "platform/result_codes.h"
#include "render/snapshot_kinds.h"
#include "text/mfs/mfs_node.h"
#include "text/objects/caption_methods.h"
#include "text/styles/text_format_ops.h"

struct DrawPort;
struct FlattenContext;
struct PrintScaleRecord;
struct MfsWriteOptions;

// The text-like part, right after the common part of a text-like object.
struct TextObjectPart {
  ListOffset displayList;        // node handles of parts of the text (list-heap list), 0 none; a caption's
                                 // reference list (text/objects/live_references.h)
  int32_t refreshRunning;        // its live references are being refreshed
  int32_t refreshPending;        // its live references wait for a refresh
  int32_t highlightedReference;  // 1-based word of the display-tree list shown highlighted, 0 none
  MfsNode* tree;
  TextStyle format;
  int32_t referencesUsable;  // cleared when an object referred to asked to stop the last refresh
};

constexpr uint32_t kTextObjectSize = sizeof(GObj) + sizeof(TextObjectPart);

// Captions, measurements and calculations: the classes whose objects begin with the text-like part (while
// their class row makes objects that hold it).
inline bool HasTextObjectPart(const GObj* object) {
  return (object->classIndex == ObjClass::kCaption || object->classIndex == ObjClass::kMeasurement ||
          object->classIndex == ObjClass::kCalculation) &&
         GObjClassOf(object->classIndex).ObjectSize >= kTextObjectSize;
}

inline TextObjectPart* TextObjectPartOf(GObj* object) { return static_cast<TextObjectPart*>(ClassPartOf(object)); }
inline const TextObjectPart* TextObjectPartOf(const GObj* object) {
  return static_cast<const TextObjectPart*>(ClassPartOf(object));
}

// The sketch's operation code while a custom tool is applied: new texts get a place of their own.
constexpr int32_t kApplyingCustomTool = 5;
// Style capabilities and default style slot of the text-like classes.
constexpr uint32_t kTextLikeStyleCaps = 2;
constexpr uint32_t kTextLikeStyleSlot = 9;

// What the content initialiser installs: a tree (taken over), a text format and a top-left corner.
struct TextContent {
  MfsNode* tree;
  TextStyle format;
  int16_t x, y;
};

// Entries of the display-tree list of value objects (measurements, calculations, parameters).
constexpr uint32_t kValueDisplayListSize = 8;
// The entry of a parameter's boxed value.
constexpr uint32_t kValueDisplayBoxEntry = 7;

// The content initialiser. Without an object it frees the content's tree. Otherwise the content (made
// empty, with a placeholder tree, the object's text format and its top-left corner, when none is given) is
// copied into the object, the object's top-left set from it and the display-tree list made. 0 when the
// empty content or the list cannot be made.
int SetTextObjectContent(GObj* object, TextContent* content);
// Makes the display-tree list of the object's construction (none while the sketch reads or rebuilds
// objects): a caption's reference list is filled from its text. 0 when memory is short.
int InitTextObjectDisplayList(GObj* object);
// The list made anew, with the displays of a caption's references cleared (so that the first refresh builds
// them) or the entries of another object's list reset. 0 when memory is short.
int SetUpTextObjectDisplays(GObj* object);
// Drops the displays of a caption's references that are rebuilt at set-up (captions of the Text genus), or
// clears every entry of another object's display-tree list.
void ResetReferenceEntries(GObj* object);
// Frees the display-tree list and the text tree.
void FreeTextObjectContent(GObj* object);
// The text node handle in a display-tree entry, or null.
MfsNode* DisplayListNode(const GObj* object, uint32_t entry);
// Stores a node's handle in a display-tree entry (null clears it); 0 when memory is short.
int SetDisplayListNode(GObj* object, uint32_t entry, MfsNode* node);

// Whether the object belongs to one of the current sketch's pending groups (its text is then not laid out).
bool IsPendingGroupMember(const GObj* object);

// --- the text-format interface of captions, measurements and calculations ---
const TextStyle* TextFormatOf(const GObj* object);
// Writes the text tree (see WriteMfs); 0 without a tree.
int32_t WriteObjectText(const GObj* object, void* output, MfsWriteOptions* writer);
// Stores the words as the text format and the style words and marks the whole text dirty.
void SetObjectTextFormat(GObj* object, const TextStyle* format);
// Whether a label change of the kind rebuilds the object's text, the value display form of a value object
// given (0 for other objects): never while the object is pending, while the sketch reads or rebuilds
// objects, or while its references refresh; else by genus.
int TextObjectChangeApplies(GObj* object, int kind, int32_t valueDisplayForm);
// TextObjectChangeApplies with display form 0.
int TextChangeApplies(GObj* object, int kind);
// Clears the display-tree entries and, unless the object is pending, recomputes and invalidates it.
void RefreshStaleTextObject(GObj* object);
// The interface of captions (class 0).
const TextFormatOps* TextObjectFormatOps();

// Gives a caption, measurement or calculation a colour (0x00BBGGRR) through its text style (SetObjectStyle).
void SetTextObjectColour(GObj* object, uint32_t rgb);

// Moves the frame of a value object whose value is being edited in place to the editor's text: when the
// object shows its value in a box (display-tree entry 7), the box hides its value and takes the size of the
// editor's tree, and the object is measured again (invalidated before and after).
void SyncEditorFrame(GObj* object, const MfsNode* editorTree);

// --- the class operations of captions (class 0) ---
// The text's box plus twice the caption text margins from the top-left corner.
void FitTextObjectBounds(GObj* object);
// Marks the whole text dirty and, unless the object is pending, runs its text kind's handler.
void RemeasureTextObject(GObj* object);
// Inside the bounds; a multi-line paragraph that is not selected is hit only on a line's box (widened by
// twice the hit margin + 3 pixels left and right, 1 pixel above and below).
int HitTextObject(int16_t x, int16_t y, const GObj* object);
// Draws for printing: the text laid out without reflow, the bounds mapped to the device for the draw.
void DrawTextObjectScaled(DrawPort* port, GObj* object, const PrintScaleRecord* scale);
uint32_t TextLikeStyleCaps(const GObj* object);
uint32_t TextLikeStyleSlot(const GObj* object);
// A twin sharing the object's data, without display-tree list, tree or running refresh.
GObj* MakeTextObjectTwin(void* ignored, GObj* object);
// The class data of captions: the text block (tag 2300) of the object's text and top-left corner.
ResultCode FlattenTextContent(FlattenContext* context);
// The class row operations of captions.
GObjClass CaptionClassOps();

// Installs the class row of captions, the bounds handler of caption texts, the row of text copies and the
// compute of captions with references for the scope's lifetime.
class CaptionClassScope {
 public:
  CaptionClassScope();
  ~CaptionClassScope();
  CaptionClassScope(const CaptionClassScope&) = delete;
  CaptionClassScope& operator=(const CaptionClassScope&) = delete;

 private:
  GObjClassRowInstaller row_;
  SnapshotKindRowInstaller copies_;
  CaptionMethodsScope methods_;
  TextKindHandlerOp previousHandler_;
};

// --- the stored text block ---
constexpr uint32_t kTextBlockTag = 2300;
constexpr uint32_t kTextBlockHeaderSize = 12;
// Format version from which the block's text is markup; earlier versions store plain text.
constexpr uint32_t kTextBlockMarkupVersion = 3;
// Lossy writing, inexact reading or text copied between encodings.
constexpr ResultCode kTextBlockInexact = 9;
constexpr ResultCode kTextBlockBadMarkup = 12;
constexpr ResultCode kTextBlockNoMemory = 100;

// A stored block as read: the position words and the counted text (pointing into the block), the bytes the
// block occupies and whether it was damaged (then read as (0, 0) with an empty text).
struct StoredTextBlock {
  int16_t x, y;
  const char* text;
  uint32_t count;
  uint32_t space;
  int32_t damaged;
};

// The counted text of a tree in a format version and encoding (markup from version 3 on, else plain text);
// *result gets 9 when the output was lossy. Empty on failure.
std::string TextBlockText(const MfsNode* tree, uint32_t version, EncodingIndex encoding, ResultCode* result);
// The bytes a block of that text takes: 16 + text, rounded up to 4 (version 1: without the 12-byte header).
uint32_t TextBlockSpace(uint32_t textBytes, uint32_t version);
// Writes a block (room bytes at out); the bytes written, 0 when it does not fit.
uint32_t WriteTextBlock(const std::string& text, int16_t x, int16_t y, uint32_t version, uint8_t* out, uint32_t room);
// Reads a block of available bytes. 39 when not even the counted text's length fits (nothing read); a
// header with a bad tag or a length below its offset reads as damaged.
ResultCode ParseTextBlock(const uint8_t* block, uint32_t available, uint32_t version, StoredTextBlock* out);
// The tree of a stored text: version 3 on parsed as 8-bit markup in the encoding (12 when it does not parse,
// 9 when inexact), before it the plain text read by ReadOldFormatText; null with 100 when memory is short.
MfsNode* TextBlockTree(const char* text, uint32_t count, uint32_t version, EncodingIndex encoding, ResultCode* result);
// Plain text in an encoding: one run, or a paragraph of lines split at line breaks (CR, LF, CR LF, LF CR).
MfsNode* ReadOldFormatText(const char* bytes, uint32_t count, EncodingIndex encoding);
// Moves the position back over blanks and "=" signs to where the value part of the text starts and cuts the
// text there (*count updated). 0, with nothing changed, when the position lies outside the text.
int FindValueTextStart(const char* text, uint32_t* count, int32_t* position);
