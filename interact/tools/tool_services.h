#pragma once
// The tool layer's services to the folders below it: the end of the interaction in progress and of a tracking
// callback, the pending status prompt shown when a sketch becomes active, the prompt task the selection
// phrase queues, the prompt freed at engine stop and the toolbox's resync; and the tool handlers the kinds
// fill (the tick-mark count the marker tool resets). Installed whole at engine start; the scope puts the
// previous records back.
#include <memory>

struct CommandHostServiceOps;
struct CommandLinkOps;
struct EngineStartOps;
struct InteractionServiceOps;
struct ToolHandlerOps;

// The records as the tool layer fills them, each built on the record in force.
InteractionServiceOps ToolLayerInteractionOps();
CommandHostServiceOps ToolLayerCommandHostOps();
EngineStartOps ToolLayerStartOps();
// The tool handlers of the kinds below the tool layer: new tick marks start again with one stroke.
ToolHandlerOps ToolLayerHandlers();
// The toolbox's answer to the commands: its pressed button brought in line with the tool.
CommandLinkOps ToolLayerCommandLinks();

// Installs the tool layer's operations for the scope's lifetime.
class ToolServicesScope {
 public:
  ToolServicesScope();
  ~ToolServicesScope();
  ToolServicesScope(const ToolServicesScope&) = delete;
  ToolServicesScope& operator=(const ToolServicesScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
