#pragma once
// A small cache of data derived from tuples of objects (the intersections of two paths): each value is
// kept with the change stamps of its objects and brought up to date when a stamp moved, instead of
// listening to changes. The caches an object takes part in hang from the object and go when it is
// destroyed.
#include <cstdint>

#include "platform/operation_record.h"

struct GObj;
struct DerivedCache;

// The one client of the cache: make answers a new value for a tuple (null on failure), update brings a
// value up to date after a change, free releases a value. Without a make operation nothing is cached.
struct DerivedCacheOps {
  using MakeOp = void* (*)(GObj* const* tuple, int32_t count);
  using UpdateOp = void (*)(GObj* const* tuple, int32_t count, void* value);
  using FreeOp = void (*)(void* value);
  MakeOp Make;
  UpdateOp Update;
  FreeOp Free;
};
// Replaces the whole record; returns the one installed before.
DerivedCacheOps InstallDerivedCacheOps(const DerivedCacheOps& ops);
using DerivedCacheOpsInstaller = OperationInstaller<DerivedCacheOps, InstallDerivedCacheOps>;

// The value derived from a tuple of objects (count 1 or more), brought up to date when any object's change
// stamp moved since the last call. Null when memory is short or the value cannot be made.
void* GetDerivedDataCached(GObj* const* tuple, int32_t count);
void FreeDerivedCache(DerivedCache* cache);
// Frees every cache the object takes part in.
void FreeObjectCaches(GObj* object);
