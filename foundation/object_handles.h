#pragma once
// Handles: 32-bit names of live engine records (objects, sketches, text nodes ...) for the places that keep
// a record in a 32-bit word, such as list-heap elements. A handle is a slot index of one process-wide
// table plus the slot's generation; 0 names nothing. Releasing a handle bumps its slot's generation, so a
// stale handle never finds the record that later takes the slot; a slot whose generation is used up is
// retired instead of reused.
// The table belongs to the user-interface thread: only it creates and releases handles.
#include <cstdint>

using ObjectHandle = uint32_t;
constexpr ObjectHandle kNoHandle = 0;

// A new handle for a record; 0 when the record is null or memory is short.
ObjectHandle NewObjectHandle(void* record);
// The record a handle names; null for 0, a released handle or a value that never was a handle.
void* HandleTarget(ObjectHandle handle);
// Ends a handle; 0, released and unknown handles are ignored.
void ReleaseObjectHandle(ObjectHandle handle);
