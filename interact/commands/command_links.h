#pragma once
// What the command layer asks of the menus, the tool layer, the caption editor and the windows around it,
// through one operation record their owners install whole (platform/operation_record.h). A field left
// null, or a record nobody installed, answers as written beside it: what the commands see of a program that
// shows no menus, palettes or editors.
#include <cstdint>
#include <string>

#include "model/genera.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;
struct SketchDocument;

struct CommandLinkOps {
  // Tells the menu or tool bar of the slot that its state changed (textChanged: the text or style, else only
  // the enabled state); the slot holds the new state. Neutral: nothing.
  void (*NotifySlotChanged)(int slot, int textChanged);
  // The current tool's Select All entry: its text (a command text index) and the genus it selects.
  // Neutral: the arrow tool's, "Select &All" over every object.
  void (*SelectAllEntry)(int* text, GenusIndex* genus);
  // The toolbox: 1 while shown; shows (1) or hides it. Neutral: hidden, nothing.
  int (*ToolboxVisible)();
  void (*ShowToolbox)(int show);
  // Brings the toolbox's pressed button in line with the current tool; 1 when that changed something.
  // Neutral: 0.
  int (*SyncToolboxButton)();
  // The text palette: 1 while shown; shows (1) or hides it. Neutral: hidden, nothing.
  int (*TextPaletteVisible)();
  void (*ShowTextPalette)(int show);
  // Opens the program's help. Neutral: nothing.
  void (*OpenHelp)();
  // Sounds the warning beep. Neutral: nothing.
  void (*Beep)();
  // Opens a link (a document, a collection index or a web page); origin says whether it is the program's own
  // (HostServices::kLinkFromProgram) or comes from a document. Neutral: kResultFailed.
  ResultCode (*OpenLink)(const std::u16string& link, int origin);
  // 1 when the document was read from or saved to a file. Neutral: 1.
  int (*DocumentHasFile)(SketchDocument* document);
  // 1 while a custom tool is being stepped. Neutral: 0.
  int (*CustomToolStepping)();
  // Ends custom-tool stepping. Neutral: nothing.
  void (*EndCustomToolStepping)();
  // Asks whether to delete while a custom tool is stepped; 1 for Yes. Neutral: 1.
  int (*ConfirmDeleteWhileStepping)();
  // The caption editor of the sketch: closes it, keeping the edit or not. Neutral: nothing.
  void (*CloseCaptionEditor)(Sketch* sketch, int keep);
  // Abandons a parameter value being typed over in the sketch; 1 when there was one. Neutral: 0.
  int (*AbandonParameterTyping)(Sketch* sketch);
  // The editor's undo history: 1 when it has a step to undo (*canRedo: one to redo). Neutral: 0 and 0.
  int (*CaptionEditorUndoState)(Sketch* sketch, int* canRedo);
  // Selects all the text of the editor; deletes its selected range. Neutral: nothing.
  void (*SelectAllCaptionText)(Sketch* sketch);
  void (*DeleteCaptionSelection)(Sketch* sketch);
  // Closes the open information balloons. Neutral: nothing.
  void (*CloseInfoBalloons)();
  // Finishes the ink stroke being tracked. Neutral: nothing.
  void (*FinishInkStroke)();
  // Opens the Label page of the object's properties, 1 when it was closed with OK; runs the label dialog over
  // the selection. Neutral: nothing (1, nothing refused).
  int (*RunLabelProperties)(void* object);
  void (*RunLabelDialog)();
  // After a menu command ran with a front sketch: forgets the last tracked pointer position and sets the
  // cursor again where it is, so that the hover is worked out anew. Neutral: nothing.
  void (*RefreshPointerHover)();
};
const CommandLinkOps& CommandLinks();
CommandLinkOps InstallCommandLinkOps(const CommandLinkOps& ops);
const CommandLinkOps& InstalledCommandLinkOps();
using CommandLinkOpsInstaller = OperationInstaller<CommandLinkOps, InstallCommandLinkOps>;

// Opens the Label page of the object's properties as one undo step, its label shown first when show is set: the
// labels shown and handed out on the way go with the step the sheet records, are a step of their own
// ("Change" and the object's genus) when it records none, and go back with Cancel. 1 with OK.
int RunLabelPropertiesStep(GObj* object, bool show);
