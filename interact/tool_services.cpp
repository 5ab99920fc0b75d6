/*
 * Connects the tool layer to the tables of functions through which other layers call it. Each
 * builder starts from the table installed at that moment and replaces only the entries this layer
 * provides, so the rest keep their targets. A ToolServicesScope holds the installers for as long
 * as it lives.
 */
#include "interact/tool_services.h"

#include "interact/census_services.h"
#include "interact/command_links.h"
#include "interact/drag_over.h"
#include "interact/status_prompts.h"
#include "interact/tool_dispatch.h"
#include "interact/tool_type.h"
#include "interact/tool_handlers.h"
#include "interact/toolbox.h"
#include "kinds/tick_marks.h"
#include "model/service_ops.h"

InteractionServiceOps ToolLayerInteractionOps() {
  InteractionServiceOps ops = InstalledInteractionServiceOps();
  ops.FlushPendingStatusPrompt = FlushPendingStatusPrompt;
  ops.AbortInteraction = AbortInteraction;
  ops.HitTestOleDragOver = RepeatOleDragOverHit;
  // The table carries the callback as a plain pointer, so it is cast back here; null still cancels
  // whatever is tracked.
  ops.CancelTrackingCallback = [](void* callback) {
    CancelTrackingCallback(reinterpret_cast<TrackingCallback>(callback));
  };
  ops.ResyncCustomToolButton = ResyncCustomToolButton;
  return ops;
}

CommandLinkOps ToolLayerCommandLinks() {
  CommandLinkOps ops = InstalledCommandLinkOps();
  ops.SyncToolboxButton = SyncToolboxButtonWithTool;
  // Reads the tool at each call, so the answer follows later tool changes.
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

// Members are built in this order, and each table is copied just before its own installer is made.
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
