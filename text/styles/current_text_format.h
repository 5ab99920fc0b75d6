#pragma once
// The text format of the front sketch as the user interface sets it: the format of the in-place editor's
// selection (or of the selected text objects), applying a style change to it, and the recent fonts with
// their listeners. The text subsystem installs the record (the recent fonts with its text services); a field
// left null answers "no current format", "no recent fonts" and does nothing.
#include <cstdint>

#include "foundation/text_style.h"
#include "platform/operation_record.h"

// At most this many recent fonts are kept.
constexpr int kRecentFontCount = 6;

struct CurrentTextFormatOps {
  // With the front sketch current: 1 and the format of the selection (face number, size in points, weight,
  // slant and underline with 1 off, 2 on, 0 or less mixed, colour channels stored plus 1, 0 unset), or 0
  // when there is none.
  int (*GetCurrentTextFormat)(TextStyle* format);
  // Applies the non-zero words of a style change to the selection with an undo record (shift: Shift held;
  // step 0, +1 one size larger, -1 one size smaller).
  void (*SetCurrentTextFormat)(const TextStyle* change, int shift, int step);
  // Moves a font-table position to the front of the recent fonts, dropping the least recently used one.
  void (*AddRecentFont)(int position);
  // The font-table position of the index-th recent font, most recent first; -1 outside the list.
  int (*GetRecentFont)(int index);
  // Calls callback(user) whenever the recent fonts change; returns the listener (null when none was made).
  void* (*AddListener)(void (*callback)(void* user), void* user);
  // Marks a listener removed: it is not called again.
  void (*RemoveListener)(void* listener);
};

CurrentTextFormatOps InstallCurrentTextFormatOps(const CurrentTextFormatOps& ops);
const CurrentTextFormatOps& CurrentTextFormat();
// The record as its owners installed it (null where none gave an operation).
const CurrentTextFormatOps& InstalledCurrentTextFormatOps();
using CurrentTextFormatOpsInstaller = OperationInstaller<CurrentTextFormatOps, InstallCurrentTextFormatOps>;
