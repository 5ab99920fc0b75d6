#pragma once
// The redefinition of calculations and functions in place: a record of definitions (parents, edit tokens,
// the expression with its units, notation and genus) for an edited object and the derivatives redone with
// it. Applying the record swaps each entry with its object's definition, so that afterwards it holds the
// previous ones and the same record serves undo and redo (undo record type kUndoRedefine).
//
// Payload: the entry count (u32), then per entry five u32 words: the object's handle, its parents list, the
// handle of a block holding the edit tokens and the expression, the notation flag and the genus; then the
// number of objects made for the new definitions (u32) and their handles. Those objects (parameters made
// inside the calculator) come into the page before the definitions are swapped in and leave it after they
// are swapped out: the undo log replays an entry's records in one order both ways, so a record of their own
// ahead of this one would take them out while the redefined object still depends on them.
#include <cstdint>

#include "calc/expression.h"
#include "foundation/list_heap.h"
#include "model/genus_table.h"
#include "model/undo_log.h"
#include "platform/result_codes.h"

struct GObj;

// One object's definition for a record; its parents list, tokens and expression arrays pass to the record.
struct RedefinitionEntry {
  GObj* object;
  ListOffset parents;
  EditTokenList edit;
  Expression expression;
  int32_t notation;
  GenusIndex genus;
};

// Payload bytes of a record of count entries and made objects.
uint32_t RedefinitionPayloadSize(uint32_t count, uint32_t made = 0);
// Writes the payload at *cursor and advances it; the entries' lists and arrays pass to the record and the
// entries are cleared. made lists the objects made for the definitions (a list of handles; 0 for none). False,
// with nothing taken, when memory is short.
bool WriteRedefinitionPayload(RedefinitionEntry* entries, uint32_t count, uint8_t** cursor, ListOffset made = 0);
// Swaps each entry with its object's definition (in reverse order when undoing) and brings the objects up
// to date: order, genus, units passed on to dependants, texts, recompute, the first object selected. With
// interactive set, a unit change that reached dependants is reported (alert 128). 0, or 100 when an
// object's parents could not be installed (that entry is put back and the swap stops).
ResultCode SwapRedefinitionRecord(uint8_t* payload, int reverse, int interactive);
// Frees what each entry holds (the made objects are the discard operation's, see RedefinitionUndoOps).
void FreeRedefinitionRecord(uint8_t* payload);
// Makes a record of the entries, applies it and frees it at once (no undo entry): definitions redone in
// place. The entries are taken over in every case. 0, or 100.
ResultCode RedefineInPlace(RedefinitionEntry* entries, uint32_t count);

// Redefines a calculation or function as one undo step (named Edit and the object's genus). The objects in
// *madeInside (parameters made inside the calculator for this definition) are listed first as made by the
// step (they leave the page with its undo), and the list is emptied. A function's derivatives (directly, or through
// functions that call it) are reset to approximate derivatives in the same step and made exact again afterwards; when a
// function's plot form changes, its plots take the default range of the new form in the step too. The parents list, the
// tokens and the expression are taken over in every case. 0, or 100 with nothing changed.
ResultCode RedefineObjectUndoably(GObj* object, ListOffset parents, EditTokenList* edit, Expression* expression,
                                  int32_t notation, ListOffset* madeInside);

// Passes a change of an object's units on: a calculation's precision and genus follow its units and its text
// is refreshed; calculation children get their units again (and pass a change on), functions pass it on.
// 1 when a dependant needs attention (a calculation whose units changed, or an object whose construction
// takes a measured value).
int PropagateUnitChange(GObj* object);

// The undo-log operations of redefinition records.
UndoRecordOps RedefinitionUndoOps();
