/*
 * Keeps three program-wide operation records, for the kinds, the text code and the command host.
 * An owner takes the installed record, changes its own fields and installs the whole again;
 * callers then go through the active record, where neutral functions stand in for what no owner
 * supplied. Installing replaces a whole record, so an owner that starts from an empty one drops
 * the others' fields.
 */
#include "interact/menus/census_services.h"

namespace {

// The neutral answers are not uniformly 0: -1 says that a calculation kind or intersection count
// is not available, while ValueInPathDomain gives 1, so values are accepted when no owner judges
// them.
constexpr CensusKindServiceOps kNeutralCensusKind = {
    .CalculationKind = [](const GObj*) -> int32_t { return -1; },
    .PlotMode = [](const GObj*) -> int32_t { return 0; },
    .CircleShapeOf = [](const GObj*, CircleShape*) { return 0; },
    .MarkedCoordinateSystem = [](const Sketch*, int32_t*) { return 0; },
    .BelongsToCoordinateSystem = [](const GObj*) { return 0; },
    .IterationMapCount = [](const GObj*) -> int32_t { return 0; },
    .CanChangeIterationDepth = [](const GObj*, int) { return 0; },
    .TableEntryCount = [](const GObj*) -> int32_t { return 0; },
    .PathIntersectionCount = [](const GObj*, const GObj*) -> int32_t { return -1; },
    .LineMeetsPolygon = [](const GObj*, const GObj*) { return 0; },
    .ValueInPathDomain = [](const GObj*, const GObj*, double) { return 1; },
};

constexpr CensusTextServiceOps kNeutralCensusText = {
    .CaptionEditState = [](const Sketch*) -> uint32_t { return 0; },
    .CaptionState = [](const GObj*) -> int32_t { return 0; },
    .ObjectName =
        [](const GObj*, char16_t* buffer, int size) {
          // An empty string is written so that the caller can read the buffer even when no owner
          // names objects.
          if (buffer && size > 0) buffer[0] = 0;
        },
};

constexpr CommandHostServiceOps kNeutralCommandHost = {
    .MotionBarVisible = [] { return 0; },
    .UpdateScriptViewStep = [] {},
    .UpdateColorMenuChecks = [](int, int, uint32_t) {},
    .HasLabelPage = [](uint32_t) { return 0; },
    .CheckLocusRelation = [](int, int) {},
    .RefreshMotionBar = [] {},
    .QueueStatusPrompt = [] {},
};

// constinit makes the record ready before any dynamic initialisation, so using it from another
// file's static initialiser does not depend on initialisation order.
constinit OperationRecord<CensusKindServiceOps> gCensusKind{kNeutralCensusKind};
const OperationRecordListing kCensusKindListed{gCensusKind};
constinit OperationRecord<CensusTextServiceOps> gCensusText{kNeutralCensusText};
const OperationRecordListing kCensusTextListed{gCensusText};
constinit OperationRecord<CommandHostServiceOps> gCommandHost{kNeutralCommandHost};
const OperationRecordListing kCommandHostListed{gCommandHost};

}  // namespace

const CensusKindServiceOps& CensusKindServices() { return gCensusKind.Active(); }
CensusKindServiceOps InstallCensusKindServiceOps(const CensusKindServiceOps& ops) { return gCensusKind.Install(ops); }
// Owners build their changes on this record; calls to the services go through the Active() one
// instead.
const CensusKindServiceOps& InstalledCensusKindServiceOps() { return gCensusKind.Given(); }

const CensusTextServiceOps& CensusTextServices() { return gCensusText.Active(); }
CensusTextServiceOps InstallCensusTextServiceOps(const CensusTextServiceOps& ops) { return gCensusText.Install(ops); }
const CensusTextServiceOps& InstalledCensusTextServiceOps() { return gCensusText.Given(); }

const CommandHostServiceOps& CommandHostServices() { return gCommandHost.Active(); }
CommandHostServiceOps InstallCommandHostServiceOps(const CommandHostServiceOps& ops) {
  return gCommandHost.Install(ops);
}
const CommandHostServiceOps& InstalledCommandHostServiceOps() { return gCommandHost.Given(); }
