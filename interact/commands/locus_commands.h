#pragma once
// Construct > Locus and the idle search behind it. When the Construct menu's Locus item (or the Transform
// menu's Define Custom Transform item) is refreshed, the selection census asks for the search: over the next
// idle turns it tries each selected point or number as the driver of one of the selected objects and sets
// the item's text and enabled state from what it finds ("Loc&us", or a "Family of ..." variant when the
// traced object is itself a plot). Choosing the item builds that locus as one undo step.
#include <cstdint>
#include <memory>

#include "platform/result_codes.h"

struct GObj;

// The alert of a Locus command whose selection defines no locus.
constexpr ResultCode kAlertNoLocus = 113;

// The Locus command (command action 10). Mode 1: the locus of the selected object as the selected point on an
// object moves along its path. Modes 0 and 2: the locus the search found (alert 113 when it found none); in
// mode 2 a number drives it and the Properties sheet opens on its Plot page, where Cancel takes it away.
ResultCode ConstructLocusCommand(uint32_t mode);

// Asks for the search for the slot (the Define Custom Transform item when the slot's kind is that command,
// else the Locus item). A search of the same selection that is still going only takes note of the slot;
// otherwise a running search is run to its end first, and with start set a new one begins.
void StartLocusSearch(int start, int slot);
// 1 while the search runs: one idle turn of it is run first; else whether it found a locus.
int LocusSearchDone();
// Whether the last search found a driver point for which some selected object depends on it (Define Custom
// Transform needs one).
int LocusSearchFoundTransform();

// Drops a running search (its page is going); the next refresh of the items starts a new one.
void DropLocusSearch();

// Registers the Locus command and installs the census's locus check for the scope's lifetime; a search still
// running when it ends is dropped.
class LocusCommandsScope {
 public:
  LocusCommandsScope();
  ~LocusCommandsScope();
  LocusCommandsScope(const LocusCommandsScope&) = delete;
  LocusCommandsScope& operator=(const LocusCommandsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
