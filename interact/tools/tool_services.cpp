/*
 * Connects the tool layer to the operation records of other layers, which call up through function
 * pointers instead of depending on these tools. Each builder copies the record in force and
 * replaces only its own fields, so the entries others filled survive. ToolServicesScope installs
 * the five results when constructed and holds them for its lifetime.
 */
#include "interact/tools/tool_services.h"

#include "interact/commands/command_links.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/census_services.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/drag_over.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/tool_handlers.h"
#include "interact/tools/toolbox.h"
#include "kinds/geometry/tick_marks.h"
#include "model/service_ops.h"

InteractionServiceOps ToolLayerInteractionOps() {
  InteractionServiceOps ops = InstalledInteractionServiceOps();
  ops.FlushPendingStatusPrompt = FlushPendingStatusPrompt;
  ops.AbortInteraction = AbortInteraction;
  ops.HitTestOleDragOver = RepeatOleDragOverHit;
  // The record passes the callback as a plain pointer, so it has to be cast back to the
  // TrackingCallback type before the comparison or call; only values that began as such a callback
  // may be given here.
  ops.CancelTrackingCallback = [](void* callback) {
    CancelTrackingCallback(reinterpret_cast<TrackingCallback>(callback));
  };
  ops.ResyncCustomToolButton = ResyncCustomToolButton;
  return ops;
}

CommandLinkOps ToolLayerCommandLinks() {
  CommandLinkOps ops = InstalledCommandLinkOps();
  ops.SyncToolboxButton = SyncToolboxButtonWithTool;
  // The tool is read when the command asks, not when the record is built, so the answer follows
  // later tool changes.
  ops.SelectAllEntry = [](int* text, GenusIndex* genus) {
    const SelectAllEntry entry = SelectAllEntryOf(CurrentToolType());
    *text = entry.text;
    *genus = entry.genus;
  };
  return ops;
}

CommandHostServiceOps ToolLayerCommandHostOps() {
  CommandHostServiceOps ops = InstalledCommandHostServiceOps();
  ops.QueueStatusPrompt = RefreshStatusPrompt;
  return ops;
}

ToolHandlerOps ToolLayerHandlers() {
  ToolHandlerOps ops = InstalledToolHandlerOps();
  ops.ResetTickMarkCount = ResetTickCountDefault;
  return ops;
}

EngineStartOps ToolLayerStartOps() {
  EngineStartOps ops = InstalledEngineStartOps();
  ops.FreeStatusPrompt = FreeStatusPrompt;
  return ops;
}

// Each builder runs just before its own installer takes effect, in declaration order.
struct ToolServicesScope::Saved {
  InteractionServiceOpsInstaller interaction{ToolLayerInteractionOps()};
  CommandHostServiceOpsInstaller commandHost{ToolLayerCommandHostOps()};
  EngineStartOpsInstaller start{ToolLayerStartOps()};
  CommandLinkOpsInstaller links{ToolLayerCommandLinks()};
  ToolHandlerOpsInstaller handlers{ToolLayerHandlers()};
};

ToolServicesScope::ToolServicesScope() : saved_(std::make_unique<Saved>()) {}

// Members go in reverse order, each record back as it was before the scope.
ToolServicesScope::~ToolServicesScope() = default;
