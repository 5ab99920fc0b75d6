#pragma once
// Pointing at sketch objects while a dialog is open. The hot object is the object a dialog (or a link of an
// Information balloon) names under its own pointer: it is highlighted, shown even when hidden, and its label
// is shown for the time being. A drop-target session follows a drag from a dialog over the sketch: the object
// under the pointer that the dialog accepts is highlighted (through a caption's live reference when the
// session accepts references) and takes the drop.
//
// Both keep their objects by handle: an object that Undo, a delete or the dropping of the redo side takes out
// while the dialog is open is forgotten (no callback names it, nothing of it is restored).
#include <cstdint>

#include "text/objects/hot_objects.h"

struct GObj;

// Makes the object (null: none) the hot object and returns the one hot before (null when none, or when it
// has gone). In a tool sketch with givens nothing is shown, hidden or highlighted.
GObj* SetHotObject(GObj* object);
// The hot object, or null.
GObj* HotObject();
// The record the information sentences reach the hot object through.
HotObjectOps DropTargetHotObjectOps();

// Callbacks of a drop-target session. context is the dialog's own data, mode the dialog's (for example
// from the modifier keys of the drag), out where a drop writes what it took.
using DropTargetAcceptOp = int (*)(GObj* object, int32_t mode, void* context);
using DropTargetDropOp = int (*)(GObj* target, GObj* caption, int32_t mode, void* context, void* out);
using DropTargetChangeOp = int (*)(GObj* previous, GObj* target, int32_t mode, void* context);

// Installs the callbacks and the context, clears the mode, the accepting of references and the reference
// found last, then takes down a target left from earlier and tells the new change callback (old target,
// none). Any callback may be null: without accept every object is accepted.
void BeginDropTargetSession(DropTargetAcceptOp accept, DropTargetDropOp drop, DropTargetChangeOp change,
                            DropTargetDropOp emptyDrop, void* context);
// Whether an accepted live reference of a caption under the point targets the object it refers to.
void SetDropTargetAcceptsReferences(int accept);
// Picks the accepted object under the packed sketch point and makes it the target (highlighted, the change
// callback told); 1 when a target is set.
int TrackDropTargetAt(uint32_t point);
// A new mode takes the target down and sets it again when the accept callback still accepts it.
void SetDropTargetMode(int32_t mode);
// Tracks at the point, then gives the target (and its caption) to the drop callback, or else the first
// refused object under the point to the empty-drop callback; 1 when one of them ran.
int DropOnTargetAt(void* out, uint32_t point);
// Takes the target down and returns the change callback's answer for (old target, none); 0 without a target.
// The callbacks stay installed.
int EndDropTargetSession();
// Takes the target down without telling the change callback (which is uninstalled); 0.
int CancelDropTargetSession();

// The current target and the caption it was reached through (null for none).
GObj* DropTarget();
GObj* DropTargetCaption();
