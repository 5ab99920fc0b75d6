#pragma once
// What the pointer dispatch hands to the tools and windows that take part in it beside the arrow tool: the
// text tool and the in-place caption editor, the Information tool and its balloons, the marker tool, custom
// tools, and the dialogs and table changes a double click opens. Their owners install the
// record whole (platform/operation_record.h); a field left null, or a record nobody installed, answers as
// written beside it: the dispatch of a program in which those tools do nothing.
#include <cstdint>

#include "interact/tools/interaction_state.h"
#include "platform/operation_record.h"

struct GObj;
struct Sketch;

struct ToolHandlerOps {
  // A press while the current sketch's caption is edited in place. Neutral: nothing.
  void (*EditorPress)(uint8_t flags, uint32_t point);
  // The text tool: its press, its hover (it sets the hover kind), its pressed moves (the caption rectangle
  // states) and the end step of its states. Neutral: nothing.
  void (*TextPress)(uint8_t flags, uint32_t point);
  void (*TextHover)(uint8_t flags, uint32_t point);
  void (*TextMove)(InteractionState state, uint8_t flags, uint32_t point);
  void (*TextEnd)(InteractionState state, int release, uint8_t flags);
  // The text tool's double click at the point; 1 when it opened an editor. Neutral: 0.
  int (*TextDoubleClick)(uint8_t flags, uint32_t point);
  // 1 when the point lies on an information balloon of the current sketch; with show, the balloon's menu
  // runs there. Neutral: 0.
  int (*InfoBalloonAt)(uint32_t point, int show);
  // The Information tool: a press on the object (null for none) as event 1, or 2 with Shift; the hover over
  // the object; the pressed moves and the end of its press. Neutral: nothing.
  void (*InfoPress)(GObj* object, int event);
  void (*InfoHover)(GObj* object, uint32_t point);
  void (*InfoMove)(uint8_t flags, uint32_t point);
  void (*InfoEnd)(int release, uint8_t flags);
  // The marker tool's hover (it may install its tracking callback). Neutral: nothing.
  void (*MarkerHover)(uint8_t flags, uint32_t point);
  // New tick marks start again with one mark. Neutral: nothing.
  void (*ResetTickMarkCount)();
  // Starts the tracking of the custom tool (a tool sketch); its result. Neutral: 1.
  int (*BeginCustomToolTracking)(Sketch* tool);
  // Opens the Parameter dialog over a parameter. Neutral: nothing.
  void (*OpenParameterDialog)(GObj* parameter);
  // Runs the Calculate command in edit mode over the newest selected calculation (function: it is a
  // function). Neutral: nothing.
  void (*EditCalculation)(int function);
  // A table made by Add Table Data: adds a row, or removes its last one; 0 when it did nothing. Neutral: 0.
  int (*ChangeTableRows)(GObj* table, int removeLast);
  // 1 when the table was made by Add Table Data. Neutral: 0.
  int (*IsDataTable)(const GObj* table);
};
const ToolHandlerOps& ToolHandlers();
ToolHandlerOps InstallToolHandlerOps(const ToolHandlerOps& ops);
const ToolHandlerOps& InstalledToolHandlerOps();
using ToolHandlerOpsInstaller = OperationInstaller<ToolHandlerOps, InstallToolHandlerOps>;
