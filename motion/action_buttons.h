#pragma once
// Action buttons (class 10): objects that act on their targets (their parents) when pressed: hide or show
// them, scroll the window to a point, go to another page, open an address; the animate, move, presentation
// and sound kinds keep their settings here as well. The class data, the default caption, the stored record,
// creating buttons from the selection (Edit > Action Buttons), pressing them with the arrow tool, by their
// shortcut key or from the keyboard, and the captions of hide/show buttons that toggle.
#include <cstdint>
#include <memory>

#include "foundation/list_heap.h"
#include "model/button_kinds.h"
#include "model/class_part_heads.h"
#include "model/gobj_handle.h"
#include "platform/result_codes.h"
#include "platform/time_stamp.h"

struct GObj;
struct Sketch;
struct SketchDocument;
struct FlattenContext;

// Flag bits of hide and show buttons.
constexpr uint16_t kButtonSelectAfterShow = 0x1;
constexpr uint16_t kButtonFade = 0x2;
constexpr uint16_t kButtonToggle = 0x4;
// Speed presets of move buttons (their flags).
constexpr uint16_t kMoveSpeedMedium = 1;
// The elapsed time of a new simultaneous presentation, in tenths of a second.
constexpr uint16_t kPresentationDefaultTime = 600;
// Presentation flag bit: sequential.
constexpr uint16_t kPresentationSequential = 0x1;
// A button outside its sketch's timer list.
constexpr GObjHandle kButtonNotInTimerList = 0xFFFFFFFFu;

// The class data of a button: the head the model knows, then the running state.
struct ButtonData {
  ButtonHead head;
  int32_t targetPage;    // kind 5: the page id; kinds 8, 9: the sound player while playing; kind 7: next step
  uint16_t shortcut;     // the accelerator character of a user caption, or 0
  GObjHandle presenter;  // the presentation button that started this one, or 0
  GObjHandle timerLink;  // the next button of the sketch's timer list; kButtonNotInTimerList outside it
  TimeStamp timer;       // when the button's timer fires
};
inline ButtonData* ButtonDataOf(GObj* button) { return reinterpret_cast<ButtonData*>(ButtonHeadOf(button)); }
inline const ButtonData* ButtonDataOf(const GObj* button) {
  return reinterpret_cast<const ButtonData*>(ButtonHeadOf(button));
}
constexpr uint32_t kButtonObjectSize = sizeof(GObj) + sizeof(ButtonData);

// What a new button starts with (the class's InitData context).
struct ButtonCreation {
  int32_t kind;
  int32_t spare;
  uint16_t flags;
  uint16_t option;
  const char16_t* linkText;  // copied; null for none
  int32_t x, y;
  int32_t targetPage;  // kind 5: the page id
};

// The stored class data record.
constexpr uint32_t kButtonRecordTag = 0x906;
constexpr uint32_t kButtonRecordFixedSize = 12;

// Whether an object is an action button.
bool IsActionButton(const GObj* object);

// The default caption of a button (class slot DefaultCaption); room for 256 characters and the terminator.
int ButtonCaption(const GObj* button, char16_t* out);
// The class data record, both ways.
ResultCode FlattenButtonData(FlattenContext* context);
// Lays out a button around its label: the face and the bounds from the top-left corner.
void FitButtonBounds(GObj* button);

// Makes a button of the kind over the targets (a list of handles, handed over) at the next place of the
// buttons column: the kind's defaults, the properties step when dialog is set (Cancel destroys the button)
// and one undo entry when recordUndo is set. Null when none was made.
GObj* CreateActionButton(int32_t kind, ListOffset targets, ListOffset data, int dialog, int recordUndo);

// A press by the user: carried out with the pressed look, its alert shown.
AlertCode PressButton(GObj* button);
// Carries out the button; presenter is the presentation that presents it, or null.
AlertCode PerformButton(GObj* button, GObj* presenter);
// Performs every selected button (when all selected objects are buttons) in selection order, links to
// addresses aside, stopping at the first failure; whether any was performed.
int PressSelectedButtons();
// Presses the shown buttons whose shortcut is the character; failing that, those whose shortcut is the same
// letter in the other case. Whether any was pressed.
int PressButtonByKey(char16_t character);
// Takes the accelerator character of a user caption as the shortcut: 0 when refused.
int SetButtonShortcutKey(char16_t character, GObj* button);

// The hide/show buttons among the object's children that toggle bring their verb up to date.
void UpdateToggleButtonsOf(GObj* object);
// A hide button whose targets are all hidden becomes a show button, and the other way round.
void UpdateHideShowCaption(GObj* button);
// Makes the button a hide or show button with the caption's verb to match.
void SetHideShowCaptionVerb(int32_t kind, GObj* button);

// Link buttons of the page: page ids to page indices before writing (toIndex), back after reading.
void RemapLinkButtonPages(Sketch* page, int toIndex);

// Edit > Action Buttons (command action 25): the parameter is the button kind.
ResultCode ActionButtonsCommand(uint32_t parameter);

// Installs the class row of buttons, their layout, the button services of the model, the tools and the
// keyboard, and Edit > Action Buttons while it lives.
class ActionButtonsScope {
 public:
  ActionButtonsScope();
  ~ActionButtonsScope();
  ActionButtonsScope(const ActionButtonsScope&) = delete;
  ActionButtonsScope& operator=(const ActionButtonsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
