#pragma once
// The Preferences sheet: the pages Units, Color, Text and Tools (the advanced sheet: Export, Sampling and
// System) over the engine's page records, with the engine's apply callback run after every save of a page.
// The sheet opens on the engine's start page and records the page shown last as it closes.
#include "dialogs/sheets/prop_sheet.h"

struct PreferencesDialogState;

class CPrefDlg : public CVMRPropSheet {
 public:
  // apply: the engine's live-apply callback (none: no live apply); state: the engine's dialog state with
  // its page records; advanced: the advanced sheet's caption.
  CPrefDlg(DialogApplyCallback apply, PreferencesDialogState* state, bool advanced, QWidget* parent = nullptr);
  ~CPrefDlg() override;
};

// The maker of dialog kinds 5 and 22: runs the sheet over the engine's state; true when it ended with OK.
bool MakePreferencesDialog(void* owner, void* callback, void* data, uint32_t value);

// Whether the drawing back ends can be had: the System page offers "DirectX" only when the first answers
// non-zero, and refuses "OpenGL" when the second answers 0. Returns the probes in force before.
struct AcceleratedGraphicsProbes {
  int (*direct3D)();
  int (*openGL)();
};
AcceleratedGraphicsProbes SetAcceleratedGraphicsProbes(AcceleratedGraphicsProbes probes);
