/*
 * Holds the single table of function pointers through which callers reach the optional tools,
 * together with the answers given in their absence. ToolHandlers hands out the table to call
 * through, while InstallToolHandlerOps replaces the whole record and InstalledToolHandlerOps
 * returns the given one as a base to copy and extend.
 */
#include "interact/tools/tool_handlers.h"

namespace {

constexpr ToolHandlerOps kNeutralToolHandlers = {
    .EditorPress = [](uint8_t, uint32_t) {},
    .TextPress = [](uint8_t, uint32_t) {},
    .TextHover = [](uint8_t, uint32_t) {},
    .TextMove = [](InteractionState, uint8_t, uint32_t) {},
    .TextEnd = [](InteractionState, int, uint8_t) {},
    .TextDoubleClick = [](uint8_t, uint32_t) { return 0; },
    .InfoBalloonAt = [](uint32_t, int) { return 0; },
    .InfoPress = [](GObj*, int) {},
    .InfoHover = [](GObj*, uint32_t) {},
    .InfoMove = [](uint8_t, uint32_t) {},
    .InfoEnd = [](int, uint8_t) {},
    .MarkerHover = [](uint8_t, uint32_t) {},
    .ResetTickMarkCount = [] {},
    .BeginCustomToolTracking = [](Sketch*) { return 1; },
    .OpenParameterDialog = [](GObj*) {},
    .EditCalculation = [](int) {},
    .ChangeTableRows = [](GObj*, int) { return 0; },
    .IsDataTable = [](const GObj*) { return 0; },
};

// Constant initialization makes the table usable even while initializers of other files are still
// running.
constinit OperationRecord<ToolHandlerOps> gToolHandlers{kNeutralToolHandlers};
const OperationRecordListing kToolHandlersListed{gToolHandlers};

}  // namespace

const ToolHandlerOps& ToolHandlers() { return gToolHandlers.Active(); }
ToolHandlerOps InstallToolHandlerOps(const ToolHandlerOps& ops) { return gToolHandlers.Install(ops); }
const ToolHandlerOps& InstalledToolHandlerOps() { return gToolHandlers.Given(); }
