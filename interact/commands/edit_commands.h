#pragma once
// The Edit menu's Cut, Copy, Paste and Clear, the fade animation of hiding, showing and deleting, and the
// colour commands. Cut, Copy, Paste and Clear work on the text of a caption being edited in place when there
// is one, otherwise on the selected objects of the front sketch.
//
// What these commands need of the folders above reaches them through two operation records: the clipboard
// forms and the paste of sketch data (storage/ installs ClipboardServiceOps), and the operations of the
// custom tools, the caption editor, pictures and the main frame (EditCommandLinks; each owner fills its own
// fields into the record installed before it). Deleting and the caption editor's Clear, the beep and the
// action table are the command layer's (interact/commands/command_layer.h, command_links.h, command_actions.h).
#include <cstdint>

#include "model/rect16.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"
#include "platform/time_stamp.h"

class QImage;
struct GObj;
struct Sketch;
struct SketchDocument;

// The command-state categories the commands mark: the selection's styles, the clipboard, text.
constexpr int kStyleCommandCategory = 1;
constexpr int kClipboardCommandCategory = 5;
constexpr int kTextCommandCategory = 14;
// The fade levels run from 1 to 20.
constexpr int32_t kFadeLevels = 20;
// The margin around the copied objects.
constexpr int16_t kPasteTargetMargin = 10;

// A colour handed to the colour commands.
struct ColourRecord {
  uint8_t red, green, blue, flag;
};
// 0x00BBGGRR.
inline uint32_t ColourRecordRgb(const ColourRecord& colour) {
  return uint32_t{colour.red} | uint32_t{colour.green} << 8 | uint32_t{colour.blue} << 16;
}

// --- the clipboard forms (storage/) ---
struct ClipboardServiceOps {
  // Fills the clipboard: the single picture's own forms, else (withPictures) the pictures of the bounds, the
  // script data (the header's headerLength bytes, then the body, which is freed in every case) and the text.
  // 0, or 101 when the clipboard refused. Neutral: 101 (the body freed).
  ResultCode (*CopyToClipboard)(const Rect16& bounds, GObj* singlePicture, uint32_t headerLength, int withPictures,
                                const char16_t* text, void* body, uint32_t bodyLength, const void* header);
  // 1 when the clipboard offers sketch data. Neutral: 0.
  int (*OffersSketchData)();
  // Pastes the clipboard's sketch data into the current sketch; the result code. Neutral: 101.
  ResultCode (*PasteSketchFromClipboard)();
  // 1 when the clipboard offers a picture. Neutral: 0.
  int (*OffersPicture)();
  // Puts formatted (MFS) text from the caption editor on the clipboard; 1 when it went. Neutral: 0.
  int (*PutEditorText)(const char16_t* mfs);
  // The clipboard's text for the caption editor: the formatted text when offered (*mfs 1), else plain text
  // (*mfs 0), in a new block the caller frees; 0 when there is none. Neutral: 0.
  int (*TakeEditorText)(char16_t** text, int* mfs);
};
const ClipboardServiceOps& ClipboardServices();
ClipboardServiceOps InstallClipboardServiceOps(const ClipboardServiceOps& ops);
const ClipboardServiceOps& InstalledClipboardServiceOps();
using ClipboardServiceOpsInstaller = OperationInstaller<ClipboardServiceOps, InstallClipboardServiceOps>;

// --- custom tools, the command layer, the caption editor, pictures and the main frame ---
struct EditCommandLinks {
  // Custom tools: writes the selection as a partial sketch body (a new block the caller frees) with the cut
  // flag; a result of 20 or more is shown. Neutral: 0 with no body (only pictures and text are copied).
  ResultCode (*CopySelectionAsToolBody)(int cut, void** body, uint32_t* length);
  // Custom tools: rebuilds the objects of a pasted partial body (a scratch sketch) in the current sketch, the
  // givens and then the steps; the created objects in *created, linked through their chain links. Neutral:
  // 101, nothing created.
  ResultCode (*RebuildPastedBody)(Sketch* pasted, GObj** created);
  // Tables: the table's rows as text, a tab between cells (a new block the caller frees); 1 when made.
  // Neutral: 0.
  int (*TableToText)(GObj* table, char16_t** text);
  // The main frame's colour chooser, starting from initial when hasInitial; 1 with *chosen (0x00BBGGRR) on OK.
  // Neutral: 0, cancelled (no chooser).
  int (*PickColor)(uint32_t initial, int hasInitial, uint32_t* chosen);
  // Text: gives a caption, measurement or calculation the colour through its text style. Neutral: nothing.
  void (*SetObjectStyle)(GObj* object, uint32_t rgb);
  // Text: takes the caption editor's selected range as formatted text (a new block the caller frees),
  // removing it with cut; 1 when there was a range. Neutral: 0.
  int (*CopyEditorRange)(int cut, char16_t** mfs);
  // Text: inserts text (formatted with mfs) at the caption editor's caret. Neutral: nothing.
  void (*InsertEditorText)(const char16_t* text, int mfs);
  // Text: 1 with the caption editor's current text colour, 0 when it has none. Neutral: 0.
  int (*EditorTextColour)(uint32_t* rgb);
  // Text: the text-edit command service's recolouring: the edited text, or without an editor the
  // selection. Neutral: SetSelectionColor with the keep-defaults flag.
  void (*RecolourText)(const ColourRecord* colour, int keepDefaults);
  // Pictures: gives the source picture of an object that shows one the colour. Neutral: nothing.
  void (*SetSourcePictureColour)(GObj* object, uint32_t rgb);
  // Pictures: the forms of a copied picture object: its image drawn over white into the integer rectangle
  // that holds its four corners, its image file bytes (a new block the caller frees), the stable genus id of
  // its marker (0 for none: a transformed picture). 1 when made. Neutral: 0.
  int (*PictureClipboardForms)(GObj* picture, QImage* image, void** fileBytes, uint32_t* fileLength,
                               uint32_t* markerGenus);
  // Pictures: pastes the clipboard's picture, replacing the image of the picture given, else as a new
  // picture; withoutShift is set when Shift is not held. Neutral: 101.
  ResultCode (*PastePicture)(GObj* replaced, int withoutShift);
  // Waits until the time stamp is reached (the fade's steps). Neutral: no wait (no clock to wait by).
  void (*WaitUntil)(TimeStamp deadline);
};
const EditCommandLinks& EditLinks();
EditCommandLinks InstallEditCommandLinks(const EditCommandLinks& links);
const EditCommandLinks& InstalledEditCommandLinks();
// Whether the program pastes pictures (their owner installed PastePicture): a picture on the clipboard is
// offered for pasting only then.
bool CanPastePicture();
using EditCommandLinksInstaller = OperationInstaller<EditCommandLinks, InstallEditCommandLinks>;

// --- paste positions ---
// The offset of the last copied objects' top-left corner from the window's top-left corner at the copy,
// packed x | y << 16; kNoPastePosition when none.
uint32_t CopyOrigin();
void SetCopyOrigin(uint32_t packed);
inline uint32_t PackPoint16(int32_t x, int32_t y) {
  return static_cast<uint16_t>(x) | uint32_t{static_cast<uint16_t>(y)} << 16;
}
inline int16_t PackedX(uint32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }
inline int16_t PackedY(uint32_t packed) { return static_cast<int16_t>(packed >> 16); }

// The selection's content bounds grown by 10 on every side and clipped to the sketch's window rectangle,
// after the visible rectangle was refreshed from the view (current sketch). Empty without a selection.
void PasteTargetRect(Rect16* out);
// Clears every page's paste position; the current sketch, when it is a page of the document, takes its
// window origin plus the copy origin (when one is set).
void ResetPastePoints(SketchDocument* document);
// The same for a sketch outside any document.
void ResetSketchPastePoint(Sketch* sketch);

// --- commands (front sketch) ---
// Cut (cut set) and Copy: 0, or the result shown as an alert.
ResultCode CopyOrCut(int cut);
// Paste; parameter low word 1 replaces the selected picture, bit 28 is set when Shift is not held.
ResultCode PasteCommand(uint32_t parameter);
void ClearCommand();
// Recolours the selection of the current sketch in one undo step; the class defaults follow unless
// keepDefaults.
void SetSelectionColor(const ColourRecord* colour, int keepDefaults);
// A colour of the 16 of the colour menus (entry 0..15 of the custom colour table) for the edited text, or
// for the selected objects of the front sketch; shiftHeld keeps the class defaults.
void PaletteColorCommand(int entry, int shiftHeld);
// Other colour: the colour chooser starting from the edited text's or the first selected object's colour.
void OtherColorCommand(int shiftHeld);

// Fades the objects of the chain (through their chain links) over the fade levels: mode 0 from 1 upwards
// in 0.5 s, 1 from 10 upwards, 2 from 10 downwards, 3 from 20 downwards (0.5 s), 4 from 1 upwards in 1 s;
// others as 0. half halves the step time and runs no idle tasks. The chain and the objects' fading flags
// are as they were afterwards.
void AnimateObjectFade(GObj* chain, int mode, int half);
