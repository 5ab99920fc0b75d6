#pragma once
// The object factory: builds objects from a creation description, reuses an equal existing construction
// instead of making a duplicate, joins the new object to its parents, hands it to the object list and
// records the creation for undo. Everything works on the current sketch.
#include <cstdint>

#include "foundation/list_heap.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/undo_log.h"
#include "platform/operation_record.h"

struct UndoEntry;

// A creation description; its fields mirror the leading fields of GObj and are copied into the new object.
struct GObjBlueprint {
  ConstraintIndex constraintIndex;
  int32_t traced;
  int32_t hiddenState;
  uint32_t classIndex;  // used only for the free construction and methods outside the table
  GenusIndex genus;     // used for the free construction, method 90, methods outside the table, genus 91
  int32_t layerOrderKey;
  float fillOpacity;
  int32_t lineWeight;
  int32_t lineStyle;
  int32_t pointStyle;
  uint32_t styleFlags;
  uint32_t colour;
};

// Creation status.
constexpr uint16_t kCreatedNew = 0;
constexpr uint16_t kReusedEqual = 1;
constexpr uint16_t kReusedReversed = 5;
constexpr uint16_t kReusedShownFlag = 2;  // with 1 or 5: the reused object was hidden and is shown now

// The undo command kind of a batch that records nothing.
constexpr int32_t kNoUndoCommand = -999;

// --- creation ---
GObj* NewGObj(int32_t hiddenState, ConstraintIndex constraint, ListOffset parents, void* context, ListOffset data,
              int insert, int recordUndo, uint16_t* status);
// The lists and label text record pass to the new object, or are freed; the context goes to the class's
// InitData (with a null object when it is not used).
GObj* CreateGObjFromSpec(const GObjBlueprint& blueprint, void* context, ListOffset parents, ListOffset data,
                         LabelTextRecord* labelText, int insert, int recordUndo, uint16_t* status, int allowReuse);
// An object of the class (not in a sketch, without lists) with the blueprint's fields; null when memory is
// short.
GObj* AllocGObj(uint32_t classIndex, const GObjBlueprint& blueprint);
// Installs the parents list and joins the object to each parent's children list; 0 (nothing joined, the list
// freed) when memory is short.
int SetGObjParents(GObj* object, ListOffset parents);
// Gives a new object the default text style of its class's text kind.
void InitLabelBlock(GObj* object);
// Records the creation (status 0) or the showing (3, 7) of an object; null, with the object destroyed or
// hidden again, when the entry cannot be made.
GObj* CommitCreationUndo(uint16_t status, GObj* object, int insert);

using BatchCreateOp = GObj* (*)(int index, void* context, uint16_t* status);
using BatchRollbackOp = void (*)(int index, void* context, GObj* object, uint16_t status);
// Creates count objects through the callback, recomputes the new ones, optionally selects the results and
// hides the first parents, and records one undo entry; the last object made, or null after rolling back
// every object made when one creation or the undo entry fails.
GObj* CreateGObjBatch(int selectResults, int hideFirstParents, uint16_t count, BatchCreateOp create,
                      BatchRollbackOp rollback, void* context, int32_t undoCommand);
// One undo entry listing each non-empty chain (linked through chainLink) as a record of its type; false
// when the entry cannot be made.
bool CommitObjectRecords(UndoLabel label, const uint16_t* types, GObj* const* chains, int chainCount);
// The standard roll-back: a new object is destroyed, a re-shown one hidden again, a reused one left alone.
void RollbackCreatedObject(int index, void* context, GObj* object, uint16_t status);

// --- duplicate detection ---
GObj* FindEqualConstruction(uint32_t rule, ListOffset parents, ListOffset data, ConstraintIndex constraint,
                            void* context, int hiddenByConstruction, int* reversed);
// A point that lies on both objects, other than skip; 1 when one is found.
int FindSharedPoint(GObj* a, GObj* b, GObj* skip, GObj** point);
int IsDuplicateConstruction(const GObj* a, const GObj* b);
int IsLinkedThroughParentSlots(const GObj* a, const GObj* b);

// --- style helpers ---
// Draws a colour from the application's colour list into the current sketch's fill colour slot.
void PickRandomFillColour();
// A working copy of the object sharing its data list, outside the sketch and its parents' children lists;
// null when memory is short.
GObj* CloneGObjSharingData(void* ignored, GObj* object);

// --- what the factory asks of other parts ---
// The entry operations the factory records its creations with: the undo log's own (model/undo_log.h)
// unless another log is installed in their place, as tests do to see what is recorded.
struct UndoLogOps {
  // A new entry with room for recordCount records of payloadBytes in all; null when memory is short.
  UndoEntry* (*NewUndoEntry)(UndoLabel label, int recordCount, uint32_t payloadBytes, uint8_t** cursor);
  // Writes a record of the type listing count objects of a chain.
  void (*WriteUndoObjectList)(GObj* chain, uint16_t type, uint8_t** cursor, uint32_t count);
  void (*CommitUndoEntry)(UndoEntry* entry, int apply);
};
// Replaces the whole record (a null field takes the undo log's own operation); returns the one before.
UndoLogOps InstallUndoLogOps(const UndoLogOps& ops);
using UndoLogOpsInstaller = OperationInstaller<UndoLogOps, InstallUndoLogOps>;
// The entry operations in force.
const UndoLogOps& UndoLog();

// What the kinds, the calculations and the after-construction pass add: the checks of the duplicate rules
// that belong to them (while one is missing its rule finds nothing) and the pass over new objects (none
// while missing). The record has several owners: each installs the record in force with its own fields set
// (InstalledFactoryServices, then InstallFactoryServices), or start-up installs it once for all.
struct FactoryServices {
  // Whether a transformation's stored data equals new data.
  int (*CompareConstraintData)(uint16_t transformKind, ListOffset existing, ListOffset fresh);
  // Whether a point is the intersection a new construction of the method would make.
  int (*MatchesIntersection)(ConstraintIndex constraint, GObj* second, GObj* candidate, GObj* first);
  // Whether a calculation computes the expression of a context.
  int (*SameExpression)(GObj* candidate, void* context);
  // Whether tick marks match the description of a context.
  int (*TickMarkMatchesRecord)(void* context, GObj* candidate);
  // Runs the after-construction pass over a chain of new objects.
  void (*UpdateRelatedAfterConstruction)(GObj* chain);
};
// Replaces the whole record; returns the one installed before.
FactoryServices InstallFactoryServices(const FactoryServices& ops);
const FactoryServices& InstalledFactoryServices();
using FactoryServicesInstaller = OperationInstaller<FactoryServices, InstallFactoryServices>;
