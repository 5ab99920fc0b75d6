#pragma once
// The undo log of a page: a doubly linked list of undo entries, one per user action, each one block of typed
// records. Undo walks back one entry and replays its records in the undo direction, redo replays the next
// entry forwards, and a new entry drops everything that had been undone. Objects an action took out of the
// page live inside their record until the record is discarded, so undoing a deletion re-links the very same
// objects.
//
// Block layout: a label record (type 31, 12 bytes: next entry, previous entry, action name index, genus
// code), an optional text label record (type 32), the caller's records and an end record (type 30, no
// payload). A record is a header word (type << 24 | payload size) and its payload; the next record follows
// right after, unaligned. Objects, entries and callback words are named by 32-bit handles.
#include <cstdint>

#include "model/genera.h"
#include "model/undo_records.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;
// An undo entry; the address of its block.
struct UndoEntry;

// Genus codes of an entry's label: 2 x (genus - 1) + 1 when plural.
constexpr uint16_t kUndoNoGenus = 0xFFFE;
constexpr uint16_t kUndoGenusFromSelection = 0xFFFF;
// The code of a genus, singular or plural; genus 0 (none) gives 0.
constexpr uint16_t UndoGenusCode(GenusIndex genus, bool plural) {
  const uint32_t g = static_cast<uint32_t>(genus);
  return g ? static_cast<uint16_t>(2 * (g - 1) + (plural ? 1 : 0)) : 0;
}
// Bit of the action name index that adds the " Hidden" suffix.
constexpr uint16_t kUndoHiddenBit = 0x8000;
// The string group of the action names.
constexpr int kUndoNameGroup = 8;
// The Undo command; any other command number asks for the Redo text.
constexpr int kUndoCommand = 68;
// UndoRedoCommand parameter bits.
constexpr uint32_t kUndoRedoForward = 0x1;
constexpr uint32_t kUndoRedoAll = 0x200;

// What an entry is called in the Edit menu.
struct UndoLabel {
  uint16_t actionIndex;            // an item of string group 8; 0 with a text or for callbacks
  uint16_t genusCode;              // kUndoNoGenus, kUndoGenusFromSelection or 2 x (genus - 1) + plural
  int32_t hidden = 0;              // adds the " Hidden" suffix
  const char16_t* text = nullptr;  // a text instead of an action name, or null
};

// A template argument of the menu text (and of every ^-template): kind 0 the integer a, 1 string group a
// item b, 2 the name of genus a (plural when b), 3 the genus name and label of object a at label level b, 4
// the label of object a at level b, 5 the 8-bit text at a, 6 the UTF-16 text at a (none for null).
struct UndoTemplateArgument {
  uint32_t kind;
  uintptr_t a;
  uintptr_t b;
};
// The argument that names nothing: kind 6 with no text.
constexpr uint32_t kEmptyTextArgument = 6;

// The callback of a type 27 record. Operations: 0 discarded while undone, 1 discarded while done (free the
// user data), 2 undo, 3 redo, 4 describe (fill *out, the first argument of the menu text).
using UndoCallbackFunction = void (*)(void* userData, int operation, UndoTemplateArgument* out);
constexpr int kUndoCallbackDiscardUndone = 0;
constexpr int kUndoCallbackDiscardDone = 1;
constexpr int kUndoCallbackUndo = 2;
constexpr int kUndoCallbackRedo = 3;
constexpr int kUndoCallbackDescribe = 4;

// A block callback: {function, label index, data}; the function gets the data and 1 for undo, 0 for redo.
using UndoBlockFunction = void (*)(void* data, int undo);
struct UndoBlockHeader {
  UndoBlockFunction function;
  uint16_t labelIndex;  // an item of string group 8 naming the action
};
inline void* UndoBlockData(UndoBlockHeader* block) { return block + 1; }

// --- entries ---
// A new entry with room for recordCount records of payloadBytes in all (EngineAlloc); *cursor is where the
// caller writes its records. Null when memory is short.
UndoEntry* NewUndoEntry(UndoLabel label, int recordCount, uint32_t payloadBytes, uint8_t** cursor);
// Drops the undone entries and links the entry after the undo position; with apply it is performed (redone)
// at once, otherwise the action counts as done already.
void CommitUndoEntry(UndoEntry* entry, int apply);
// Writes a record of the type listing count objects of a chain and advances the cursor.
void WriteUndoObjectList(GObj* chain, uint16_t type, uint8_t** cursor, uint32_t count);
// One entry with one record of the label's action index as its type, listing a chain of objects; genus code
// kUndoGenusFromSelection takes the common genus of the chain. 0, or 100 when memory is short.
int RecordObjectsUndo(UndoLabel label, GObj* chain, int apply);
// The same with a record of another type than the action index (an action named apart from its record).
int RecordObjectsUndoOfType(UndoLabel label, uint16_t type, GObj* chain, int apply);
// The same for one object; kUndoGenusFromSelection becomes the object's genus, singular.
int RecordSingleObjectUndo(UndoLabel label, GObj* object, int apply);
// One callback entry. 1 when recorded; otherwise the function is told at once to discard (operation 0 with
// apply, 1 without) and 0 is returned.
int PushUndoCallback(UndoCallbackFunction function, int apply, void* userData);
// One entry of count callback records of the function, one per user data, in that order (the menu text is
// the first one's). 1 when recorded; otherwise the function is told at once to discard each and 0 is returned.
int PushUndoCallbacks(UndoCallbackFunction function, int apply, void* const* userData, int count);
// One callback entry under a label of its own (an action name and a genus code, which the Edit menu shows),
// performed at once with apply, otherwise counted as done already. 1 when recorded; otherwise the function is
// told at once to discard (operation 0 with apply, 1 without) and 0 is returned.
int PushNamedUndoCallback(UndoLabel label, UndoCallbackFunction function, int apply, void* userData);
// Copies size bytes of data into a new block callback and records it (applied). 1, or 0 when memory is short.
int PushUndoBlockCallback(uint32_t size, const void* data, UndoBlockFunction function, uint16_t labelIndex);
// The same under a label of its own (an action name and a genus code, which the Edit menu shows), performed
// at once with apply, otherwise counted as done already. 1, or 0 when memory is short.
int PushNamedUndoBlock(UndoLabel label, uint32_t size, const void* data, UndoBlockFunction function, int apply);
// Adds a block callback, the copy of size bytes of data, as the last record of the entry at the undo position
// (an action that has just been recorded and done): undoing the entry calls the function with (data, 1) and
// redoing it with (data, 0), each after the entry's other records. 1, or 0 when there is no such entry or
// memory is short (the entry stays as it was).
int AppendUndoBlockToLastEntry(uint32_t size, const void* data, UndoBlockFunction function);
// The callback function of block callbacks (the block is an UndoBlockHeader followed by its data).
void UndoBlockCallback(void* block, int operation, UndoTemplateArgument* out);

// --- applying ---
// Applies the entry at the undo position (undo set) or the redo position. 101 when there is none. When a
// record fails (out of memory) the records before it are turned back, the positions stay, alert 100 is shown
// and 100 returned.
ResultCode ApplyUndoEntry(int undo);
// One record in one direction: 0, or 100 when reinserting an object fails or a record's owner fails.
ResultCode ApplyUndoRecord(int undo, uint32_t type, uint32_t size, uint8_t* payload);
// The entry at the undo or redo position; null and 101 when there is none.
UndoEntry* GetUndoEntry(int undo, ResultCode* result);
// The new undo position; the modified state is refreshed when it comes to or leaves the saved position.
void SetUndoPosition(UndoEntry* entry);
// The Undo and Redo commands: bit 0 set redoes; kUndoRedoAll repeats, an entry every 50 ms at most, until
// the log's end or Escape.
ResultCode UndoRedoCommand(uint32_t parameter);

// --- discarding ---
// Disposes every undone entry of the sketch; the bytes freed.
uint32_t DiscardRedoSide(Sketch* sketch);
// The undone entries of the current sketch taken out of its log for a while (a preview records entries of its
// own and takes them back): the log then has nothing to redo.
struct RedoSideAside {
  Sketch* sketch = nullptr;
  UndoEntry* undoPosition = nullptr;  // the undo position they followed
  UndoEntry* first = nullptr;         // the oldest of them; null when there were none
};
RedoSideAside SetRedoSideAside();
// Puts them back as the undone entries when the log stands as it stood when they were set aside (the same
// undo position, nothing undone); otherwise disposes them, as a new step would have.
void RestoreRedoSide(const RedoSideAside& aside);
// Disposes every entry of the current sketch; the bytes freed.
uint32_t DiscardUndoLog();

// --- objects ---
// Takes an object out of the page: children gained since are destroyed, the object is deselected, leaves its
// parents' children lists, the object list and its marks (mode), and remembers the object before it as its
// insertion point. It keeps its own parents, data and geometry.
void RemoveCreatedGObj(GObj* object, int mode);
// Puts an object back after its insertion point (at the front for none) and joins it to its parents'
// children lists. 100 when that cannot be done; the object then stays out of the page.
ResultCode ReinsertGObj(GObj* object);
// Joins the object to the children list of each of its parents (once per occurrence); false, with nothing
// joined, when memory is short.
bool JoinChildrenOfParents(GObj* object);
// Takes an object and all its descendants out of the page, descendants first, and appends them to the chain
// (*first .. *last, through the chain links); then the parents the construction releases with it.
void DetachGObjTree(GObj* object, GObj** chainFirst, GObj** chainLast);

// --- menu ---
// Expands the Undo (command 68) or Redo menu text template held in buffer (256 characters) in place.
void UndoMenuText(char16_t* buffer, int command);

// --- what the undo log asks of other parts ---
// The records other parts own (merge and split, plots, grids, captions, redefinitions, coordinates,
// pictures) run through operations their owners install by type. A type without operations does nothing.
struct UndoRecordOps {
  ResultCode (*Apply)(int undo, uint32_t type, uint32_t size, uint8_t* payload);
  // Called only on the side the record type is discarded on; done is 1 for a done entry.
  void (*Discard)(int done, uint32_t type, uint32_t size, uint8_t* payload);
};
void RegisterUndoRecordOps(uint32_t type, const UndoRecordOps& ops);
// The operations registered for a type (empty for none or a type outside the log's).
UndoRecordOps UndoRecordOpsOf(uint32_t type);
// Writes the header of a record of the type with size payload bytes and advances the cursor past it.
void WriteUndoRecordHeader(uint32_t type, uint32_t size, uint8_t** cursor);

// Services of other parts; a missing one does nothing (geometry falls back to the class part's bytes). The
// record has several owners: each installs the record in force with its own fields set
// (InstalledUndoServices, then InstallUndoServices), or start-up installs it once for all.
struct UndoServices {
  // Exchanges the object's geometry with the block (at most available bytes) as the class's geometry flatten
  // does in exchange mode and stores the bytes used; 0 when the block is too short.
  int (*ExchangeGeometry)(GObj* object, uint8_t* block, uint32_t available, uint32_t* used);
  // Stops the motions that move the object.
  void (*StopObjectMotions)(GObj* object);
  // Gives a parameter a new value; the old value.
  double (*ExchangeParameterValue)(GObj* parameter, double value);
  // Places a point on a path again from its own coordinates.
  void (*RebindPoint)(GObj* point);
  // Measures a text object again after its geometry changed.
  void (*RemeasureText)(GObj* object);
  // Drops a reinserted object's label layout and rebuilds its label.
  void (*RefreshReinsertedLabel)(GObj* object);
  // Undoes (undo set) or redoes the last change of the sketch's caption editor.
  void (*SwapEditorUndoState)(Sketch* sketch, int undo);
  // Repaints the views of the sketch's document now (not while printing or without a host document).
  void (*RedrawSketchViews)(Sketch* sketch);
};
// Replaces the whole record; returns the one installed before.
UndoServices InstallUndoServices(const UndoServices& services);
const UndoServices& InstalledUndoServices();
using UndoServicesInstaller = OperationInstaller<UndoServices, InstallUndoServices>;
