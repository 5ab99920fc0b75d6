#pragma once
// The sketch's highlighted object as the text code asks for it: a link of an Information sentence under the
// pointer highlights the object it names.
#include "platform/operation_record.h"

struct GObj;

// The sketch's highlighted object, which a link under the pointer shows: installed by the code that keeps
// hot objects.
struct HotObjectOps {
  // Highlights the object (null: none) and returns the one highlighted before. Neutral: nothing is
  // highlighted, null.
  GObj* (*SetHotObject)(GObj* object);
};
const HotObjectOps& HotObjects();
HotObjectOps InstallHotObjectOps(const HotObjectOps& ops);
const HotObjectOps& InstalledHotObjectOps();
using HotObjectOpsInstaller = OperationInstaller<HotObjectOps, InstallHotObjectOps>;
