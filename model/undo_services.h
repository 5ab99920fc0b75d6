#pragma once
// Shared by the undo log's own files: the insertion point of objects that are out of the page.
#include "model/undo_log.h"

// The object ReinsertGObj links an object after (null: at the front), kept in the object's traversal word
// (as a handle) while the object is out of the page.
void SetInsertionPoint(GObj* object, GObj* after);
