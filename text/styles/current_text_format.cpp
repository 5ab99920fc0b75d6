/*
 * Holds the program's one record of text-format operations, starting from functions that do
 * nothing, so callers can go through CurrentTextFormat() before an owner has installed its part.
 */
#include "text/styles/current_text_format.h"

namespace {

int NoFormat(TextStyle*) { return 0; }
void NoChange(const TextStyle*, int, int) {}
void NoRecent(int) {}
int NoRecentFont(int) { return -1; }
void* NoListener(void (*)(void*), void*) { return nullptr; }
void NoRemove(void*) {}

// The entries follow the field order of CurrentTextFormatOps; NoRecentFont answers -1, the same as
// an index past the list.
constexpr CurrentTextFormatOps kNeutral = {NoFormat, NoChange, NoRecent, NoRecentFont, NoListener, NoRemove};
constinit OperationRecord<CurrentTextFormatOps> gOps{kNeutral};
const OperationRecordListing kOpsListed{gOps};

}  // namespace

CurrentTextFormatOps InstallCurrentTextFormatOps(const CurrentTextFormatOps& ops) { return gOps.Install(ops); }

const CurrentTextFormatOps& CurrentTextFormat() { return gOps.Active(); }

const CurrentTextFormatOps& InstalledCurrentTextFormatOps() { return gOps.Given(); }
