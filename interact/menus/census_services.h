#pragma once
// What the selection census and its predicates read from the kinds, the text code and the program around
// the commands, each through an operation record that its owner installs whole (foundation/
// operation_record.h). A field left null, or a record nobody installed, answers as written beside it: what
// the census sees of a program in which the owner holds nothing.
#include <cstdint>

#include "platform/operation_record.h"

struct CircleShape;
struct GObj;
struct Sketch;

// --- kinds and calculations ---
struct CensusKindServiceOps {
  // The calculation kind of a class-11 object (4 a parameter). Neutral: -1.
  int32_t (*CalculationKind)(const GObj* object);
  // The plot mode of a class-6 object. Neutral: 0.
  int32_t (*PlotMode)(const GObj* object);
  // The circle of a circle, circle interior, arc or arc interior: 1 with *shape filled, 0 for any other
  // object. Neutral: 0.
  int (*CircleShapeOf)(const GObj* object, CircleShape* shape);
  // The sketch's marked coordinate system: 1 when it is defined, with its form word in *form (0 polar).
  // Neutral: 0.
  int (*MarkedCoordinateSystem)(const Sketch* sketch, int32_t* form);
  // 1 when the object is a coordinate system's own or the single one its children lead to. Neutral: 0.
  int (*BelongsToCoordinateSystem)(const GObj* object);
  // The number of maps of an iteration rule (class 14). Neutral: 0.
  int32_t (*IterationMapCount)(const GObj* rule);
  // 1 when the iterated object can iterate one more time (direction > 0) or one less. Neutral: 0.
  int (*CanChangeIterationDepth)(const GObj* object, int direction);
  // The entry-count word of a table. Neutral: 0.
  int32_t (*TableEntryCount)(const GObj* table);
  // The number of intersections of two paths; -1 when they cannot be found. Neutral: -1.
  int32_t (*PathIntersectionCount)(const GObj* a, const GObj* b);
  // 1 when the straight object meets the polygon (its first crossing exists). Neutral: 0.
  int (*LineMeetsPolygon)(const GObj* straight, const GObj* polygon);
  // 1 when a value (a measurement or calculation) placed on the path at the parameter lies in the path's
  // plottable domain. Neutral: 1.
  int (*ValueInPathDomain)(const GObj* value, const GObj* path, double parameter);
};
const CensusKindServiceOps& CensusKindServices();
CensusKindServiceOps InstallCensusKindServiceOps(const CensusKindServiceOps& ops);
const CensusKindServiceOps& InstalledCensusKindServiceOps();
using CensusKindServiceOpsInstaller = OperationInstaller<CensusKindServiceOps, InstallCensusKindServiceOps>;
// The record in force with the fields the landed kinds and calculations answer (CommandLayerScope installs it).
CensusKindServiceOps CensusKindOwnerOps();

// Bits of CensusTextServiceOps::CaptionEditState.
enum CaptionEditBit : uint32_t {
  kCaptionBeingEdited = 0x1,        // a caption of the sketch is being edited
  kCaptionTextBeingEdited = 0x2,    // the edited text is a caption's own (not a label or a button title)
  kCaptionSelectionNotEmpty = 0x4,  // the editor's text selection is not empty
};

// --- captions and labels (text/) ---
struct CensusTextServiceOps {
  // CaptionEditBit bits of the sketch's in-place editing. Neutral: 0 (nothing is edited).
  uint32_t (*CaptionEditState)(const Sketch* sketch);
  // The caption state of the object's label. Neutral: 0.
  int32_t (*CaptionState)(const GObj* object);
  // The object's name for the status line, into buffer (size in characters, zero included). Neutral: empty.
  void (*ObjectName)(const GObj* object, char16_t* buffer, int size);
};
const CensusTextServiceOps& CensusTextServices();
CensusTextServiceOps InstallCensusTextServiceOps(const CensusTextServiceOps& ops);
const CensusTextServiceOps& InstalledCensusTextServiceOps();
using CensusTextServiceOpsInstaller = OperationInstaller<CensusTextServiceOps, InstallCensusTextServiceOps>;
// The record in force with the fields the labels answer (CommandLayerScope installs it).
CensusTextServiceOps CensusTextOwnerOps();

// --- the menus, the motion controller bar, dialogs and the status line ---
struct CommandHostServiceOps {
  // 1 while the motion controller bar is shown. Neutral: 0.
  int (*MotionBarVisible)();
  // Lets the custom-tool script view mark the row of the next step to apply. Neutral: nothing.
  void (*UpdateScriptViewStep)();
  // Checks the Color submenu's item of the colour: someColour 0 none, else rgb when agreed is 1 (mixed
  // colours when 0). Neutral: nothing.
  void (*UpdateColorMenuChecks)(int someColour, int agreed, uint32_t rgb);
  // 1 when the object properties of the class have a Label page. Neutral: 0.
  int (*HasLabelPage)(uint32_t classIndex);
  // Starts (or joins) the idle check of the locus or custom-transform relation for the asking kind's slot.
  // Neutral: nothing.
  void (*CheckLocusRelation)(int kind, int slot);
  // Brings the motion controller bar's buttons and speed box in line with the census. Neutral: nothing.
  void (*RefreshMotionBar)();
  // Adds the status-prompt idle task unless it is waiting already. Neutral: nothing.
  void (*QueueStatusPrompt)();
};
const CommandHostServiceOps& CommandHostServices();
CommandHostServiceOps InstallCommandHostServiceOps(const CommandHostServiceOps& ops);
const CommandHostServiceOps& InstalledCommandHostServiceOps();
using CommandHostServiceOpsInstaller = OperationInstaller<CommandHostServiceOps, InstallCommandHostServiceOps>;
