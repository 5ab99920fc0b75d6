#pragma once
// What the engine asks of the application shell. The engine calls the user interface only through this
// interface; the program installs its implementation at start-up. Without one, a headless implementation
// answers: no dialogs (notices answer OK, questions answer No), no interrupts, nothing shown.
//
// Each area keeps its own section; add operations to the section of the area that calls them.
#include <cstdint>
#include <string>

#include "foundation/text_style.h"
#include "platform/device_context.h"
#include "platform/picture_decoding.h"
#include "platform/result_codes.h"

// A popup menu built by the menu layer; the shell shows it.
struct PopupMenu;
// The drawing port of a sketch view.
struct DrawPort;
// A page of a document.
struct Sketch;
// A text for the clipboard: UTF-8 text with its length in bytes, and an optional 8-bit alternative (null
// when none); both are engine blocks.
struct ClipboardTextRecord {
  char* utf8;
  uint32_t utf8Length;
  char* alternative;
  uint32_t alternativeLength;
};
struct Rect16;
// A picture for the engine's picture paste and creation: in, a picture holder the caller made (taken as
// it is) or null for the clipboard's first picture, and a colour (0x00BBGGRR) to make transparent or null;
// out, the picture (the caller's from then on), its size, and its kind: 78 a picture, or the genus the
// clipboard announces (98 a drawing).
struct ClipboardDropData {
  void* picture;
  const uint32_t* transparentColour;
  int32_t width, height;
  int32_t kind;
  PictureDecodeError error;  // why the host took no picture in (kNone: it did not read the clipboard)
};

// A folder question: filled by the caller, updated by the dialog. The texts are optional (empty: the
// dialog's own); the check box shows only with a caption. folder holds UTF-8 text, NUL-ended: on entry
// the folder shown first (empty: the dialog's choice), on OK the chosen folder.
struct FolderRequest {
  static constexpr uint32_t kFolderBytes = 2048;
  std::u16string title;
  std::u16string checkBoxCaption;
  std::u16string okText;
  char folder[kFolderBytes] = {};
  int32_t checkBoxState = 0;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  // --- dialogs ---
  // The dialogs the engine asks for by number; kinds 3 and 10 and numbers outside the table run nothing.
  // True when the dialog ended with OK. Headless: false.
  virtual bool RunDialogByKind(void* owner, void* callback, int kind, void* data, uint32_t value);
  // The Calculator over an expression editor's data. True on OK. Headless: false.
  virtual bool RunCalculatorDialog(void* editorData, uint32_t value);
  // Name questions; the buffer's text is shown and the edited text comes back in it. True on OK. Headless:
  // false, the text unchanged.
  virtual bool AskCustomTransformName(std::u16string* name);
  virtual bool AskCollectionCode(std::u16string* code);
  virtual bool AskNewToolName(std::u16string* name);
  // The folder picker over a request (see FolderRequest). True on OK, the request updated; otherwise the
  // request unchanged. Headless: false.
  virtual bool RunFolderDialog(FolderRequest* request);

  // --- messages and alerts ---
  // Shows a message box that informs: OK closes it (a failure shows a warning sign, a notice an information
  // sign), with a Help button only when helpLink is not 0 (it opens link helpLink of string group 21).
  // keepIdle 0 suspends idle tasks while the box is up. Returns the box's result.
  virtual int ShowMessageDialog(int notice, const std::u16string& text, const std::u16string& title, uint32_t helpLink,
                                int keepIdle);
  // Button flags: bit 0 OK (with bit 1: OK and Cancel); else bits 2 and 3 Yes and No (with bit 1: and
  // Cancel); else OK. Returns true for OK or Yes.
  static constexpr uint32_t kButtonsOk = 1;
  static constexpr uint32_t kButtonsOkCancel = 3;
  static constexpr uint32_t kButtonsYesNo = 12;
  virtual bool AskMessageBox(uint32_t buttonFlags, int keepIdle, const std::u16string& title,
                             const std::u16string& text);
  // Asks with the caption at captionIndex of string group 9 (the alert titles); idle tasks go on meanwhile.
  // Returns 1 for OK or Yes, 0 otherwise.
  virtual int AskMessageWithAlertCaption(int captionIndex, const std::u16string& text, uint32_t buttonFlags);
  // Opens a popup menu at a sketch point of the current sketch (x in the low 16 bits, y in the high 16 bits,
  // both signed), taken relative to the sketch's window origin and shown on the screen with the main window
  // as owner; the right button may choose. Stores the chosen command id (0 for none) and returns 1 when a
  // command was chosen.
  virtual int TrackPopupMenuAtSketchPoint(PopupMenu* menu, uint32_t sketchPoint, uint32_t* command);
  // Opens a popup menu at a screen point (flags: 0x04 centred on x, 0x08 ending at x, 0x10 centred on y, 0x20
  // ending at y; otherwise it starts there). Stores the chosen command id (0 for none) and returns 1 when a
  // command was chosen. Headless: 0.
  virtual int TrackPopupMenuAtScreen(PopupMenu* menu, int32_t x, int32_t y, uint32_t flags, uint32_t* command);
  // Opens a popup menu of count owner-drawn formatted-text items at a sketch point of the current sketch
  // (packed as above); the texts are the engine's displays of items 1..count of the object (engine data),
  // and item checked (1-based, 0 none) is marked. The chosen item (1-based), or 0 for none. Headless: 0.
  virtual int TrackFormattedPopupMenu(uint32_t sketchPoint, int count, int checked, void* object);

  // --- interaction ---
  // Flags: 4 a pending Escape key (removed from the queue), 2 a pending left click, 1 a key press.
  virtual bool CheckUserInterrupt(uint32_t flags);
  // Shows a text on the status line (the idle prompt when empty).
  virtual void SetStatusText(const std::u16string& text);
  // now: shows the engine's pending prompt at once; otherwise queues it for the next idle turn.
  virtual void ShowStatusMessage(bool now);
  // Runs the command of a command slot as its menu item would. Headless: nothing.
  virtual void ExecuteMenuCommand(uint16_t slot);
  // Closes the active document window. Headless: nothing.
  virtual void CloseActiveWindow();
  // Sounds the desktop's warning beep (a refused command or keystroke). Headless: nothing.
  virtual void Beep();
  // Engine key codes of the sketch keys.
  static constexpr int kKeyEscape = 1;
  // With the front sketch current, hands a key (a Qt key code and its Qt modifiers) to the engine's key
  // commands; true when the engine used it. Alt goes only with the arrow keys and Ctrl only with Left and
  // Right; other keys and combinations answer false without asking the engine. Headless: false.
  virtual bool TranslateSketchKey(int key, uint32_t modifiers);
  // The steps of the arrow keys held now (-1 Left or Up, +1 Right or Down, 0 for both or neither); true when
  // any is held. Headless: false.
  virtual bool PollArrowKeys(int* horizontal, int* vertical);
  // True while the primary mouse button is held down and its release has not come in yet; drag loops ask
  // it between their steps. Headless: false.
  virtual bool IsLeftButtonStillDown();
  // Calls the callback with every open document's engine document and front sketch.
  using OpenDocumentCallback = void (*)(void* document, Sketch* frontSketch, void* context);
  virtual void ForEachOpenDocument(OpenDocumentCallback callback, void* context);
  // The window title of an open document (its engine document as ForEachOpenDocument gives it); empty for a
  // document not open. Headless: empty.
  virtual std::u16string GetDocumentTitle(void* document) const;
  // Builds the page tabs of a document's windows anew (its host document object). Headless: nothing.
  virtual void RebuildPageTabs(void* hostDocument);
  // Titles a document's windows anew after a page name changed. Headless: nothing.
  virtual void UpdateDocumentFrameTitles(void* hostDocument);
  // Repaints every view of a document (its host document object). Headless: nothing.
  virtual void InvalidateWholeDocumentViews(void* hostDocument);
  // Scrolls the current sketch's view to a sketch origin (x low 16 bits, y high 16 bits). Headless: nothing.
  virtual void ScrollSketchTo(uint32_t origin);
  // The window of the current sketch's view, or null (headless).
  virtual void* GetCurrentViewWindow();
  // Walks the parts of the front document's view covered by other windows: *walk starts null; true and the
  // part in sketch units while one is left; the walk record is freed when it ends. Headless: none.
  virtual bool NextCoveredViewRect(void** walk, Rect16* rect);
  // The pointer in the front document's view, in sketch units (x low 16 bits, y high 16 bits). Headless: 0.
  virtual uint32_t GetCursorInSketch();
  // The sketch point under a point of the screen, when the current sketch's view lies there (x low 16 bits, y
  // high 16 bits); false anywhere else. Headless: false.
  virtual bool SketchPointAtScreen(int32_t x, int32_t y, uint32_t* point);

  // --- text and fonts ---
  // Encoding index of the system's 8-bit code page (3 when it is not in the code-page table).
  virtual int GetLanguageIndex();
  virtual bool IsCodePageInstalled(int codePageIndex);
  // 0-based font-table index of a face (compared without case), 0 when not found.
  virtual int FindFontIndexByFace(const std::u16string& face);
  // Font-table index of the first installed face of a list separated by "|", 0 when none.
  virtual int FindFirstInstalledFace(const std::u16string& faces);
  // The face name at a font-table position; empty for the default face and beyond the table (the
  // headless table holds only the default face).
  virtual std::u16string FontTableFace(int position);
  // The classification flags of the face at a font-table position (1 roman, 2 script, 4 fixed pitch, 8 symbol
  // character set, 0x10 light, 0x20 bold, 0x40 italic); 0 beyond the table and headless.
  virtual uint16_t FontTableFlags(int position);
  // The font a text style asks for: height the style's pixel size, bold, italic and underline for words of
  // 2, condensed (width word 2) or expanded (any other word above 1) width, the face of the font word.
  virtual void TextStyleToLogFont(QFont* font, const TextStyle& style);
  // A font object for a style; 0 on failure.
  virtual GdiHandle CreateStyleFont(const TextStyle& style);
  // A font object for the style with the Symbol face in place of its own; 0 on failure.
  virtual GdiHandle CreateDefaultFaceFont(const TextStyle& style);

  // --- bars ---
  // Shows or hides the format bar (hiding it also clears the user's wish to keep it shown); answers the
  // visibility it had before. Headless: false, nothing shown.
  virtual bool ShowFormatBar(bool show);

  // --- idle ---
  // Runs one idle turn with the front sketch current, unless idle work is suspended; with run set the content
  // bounds are checked as well. Non-zero while idle work remains; a call made from inside the step answers 1
  // at once. The headless step runs one turn of the idle tasks.
  virtual int RunIdleStep(int run);
  // True while a message box shown with keepIdle 0 is up: the idle step then runs no idle tasks.
  virtual bool IsIdleSuspended();

  // --- drawing ---
  // The desktop's horizontal pixels per inch (headless 96); 0 when it cannot be told.
  virtual int ScreenPixelsPerInch();
  // 1 and the drawing port of the current sketch's view (its window device context readied on first use);
  // 0 and null when the sketch has no view.
  virtual int GetCurrentSketchPort(DrawPort** port);
  // When the user keeps the text format bar shown and it is hidden now, shows it (and its floating frame)
  // without activating it and lays the main window out again.
  virtual void RevealTextFormatBar();
  // Sends a command to the main window as if chosen from its menu (print 57607, print preview 57609,
  // print setup 57606).
  virtual void SendMainWindowCommand(uint32_t command);

  // --- colours and the clipboard's text ---
  // The colour chooser, starting from initial (0x00BBGGRR) when hasInitial, else from black; its custom
  // colours are the program's custom colour table. 1 and the colour in *chosen when the user chose one.
  // Headless: 0 (cancelled), *chosen untouched.
  virtual int PickColor(uint32_t initial, int hasInitial, uint32_t* chosen);
  // Reads the clipboard's text of a kind: 1 Unicode text (UTF-16), 2 8-bit text (*language gets the
  // language index), 3 formatted text ("VMR400MfsFormat"). The bytes are copied into a new engine block
  // (std::free) followed by a zero character; *size counts the block with its zero. 0 done, 100 no memory,
  // 101 no clipboard, no such data, an empty block or another kind. Headless: 101.
  virtual int32_t GetClipboardText(int kind, void** data, uint32_t* size, int* language);
  // Empties the clipboard and puts formatted text on it (size bytes in the private text format), then the
  // plain text of the record; frees the block and the record's two texts (std::free) in every case.
  // Headless: nothing is put, everything is freed.
  virtual void PutDataOnClipboard(ClipboardTextRecord* text, uint32_t size, void* data);
  // Fills the record (see ClipboardDropData): 1 when there is a picture, whose pixels matching the colour
  // in the top five bits of each channel then have alpha 0. Headless: 0.
  virtual int GetClipboardDropData(ClipboardDropData* record);

  // --- views ---
  // Invalidates the current sketch's dirty rectangle in every view of the sketch's document, painting at
  // once when asked; with paintNow the dirty rectangle is emptied afterwards. Headless: nothing is shown.
  virtual void RedrawDocumentViews(Sketch* sketch, int paintNow);
  // One trace fade step in every view of the sketch's document (the faded or cleared area invalidated);
  // when no view has fading left, a full redraw of the current sketch instead.
  virtual void FadeDocumentTraces(Sketch* sketch);
  // Clears the trace image layers of every view of the sketch's document.
  virtual void ClearDocumentTraceLayers(Sketch* sketch);
  // For the document's active, ready view only: sets the sketch's visible rectangle from the view's client
  // area in sketch units and returns 1; 0 when there is no such view.
  virtual int UpdateSketchVisibleRect(Sketch* sketch);
  // Queues the scroll-range update of the sketch's view 500 ms ahead unless it is queued already.
  virtual void ScheduleScrollRangeUpdate(Sketch* sketch);

  // --- progress ---
  // The wait cursor over the program's windows (on) or the normal cursor (off). Headless: nothing.
  virtual void ShowWaitCursor(bool on);
  // Opens the modeless progress window of a long operation: its caption is the operation's text, its bar runs
  // from 0 to range (no bar when range is 0 or less) and it has a Cancel button when the operation may be
  // cancelled; the main window is disabled while it is open. Returns the window, or null when none could be
  // made. Headless: null.
  virtual void* OpenProgressDialog(const std::u16string& text, int32_t range, bool canCancel);
  // Moves the window's bar to the position and lets the window handle its pending input. False once its
  // Cancel button has been pressed. Headless: true.
  virtual bool StepProgressDialog(void* dialog, int32_t position);
  // Closes the window and enables the main window again. Headless: nothing.
  virtual void CloseProgressDialog(void* dialog);

  // --- documents ---
  // The view that shows a document (hostDocument is the application's document object the engine's
  // document links to); null when it has none. Headless: null.
  virtual void* GetDocumentView(void* hostDocument);
  // Shows page n of the document in its windows (the page tabs follow). Headless: nothing.
  virtual void ShowDocumentPage(void* hostDocument, int page);
  // Sizes the windows of a document just read to the window content size stored in its file (width and
  // height in pixels, each at least 50). Headless: nothing.
  virtual void ApplyDocumentWindowSize(void* hostDocument, int width, int height);

  // --- bars ---
  // Asks the tool palette to redraw its buttons from the toolbox (posted; it happens in a later turn of the
  // event loop). Headless: nothing.
  virtual void PostToolPaletteRefresh();
  // Hides (non-zero) or shows the tool palette; nothing when it already is. Headless: nothing.
  virtual void SetToolPaletteHidden(int hide);
  // Hides (non-zero) or shows the motion controller bar; nothing when it already is. Headless: nothing.
  virtual void SetMotionBarHidden(int hide);

  // --- links in formatted text ---
  // Sets the cursor of the current sketch's view: 20 the link cursor, 17 the arrow (the cursor numbers of
  // the views). Headless: nothing.
  virtual void SetViewCursor(int kind);

  // --- ink ---
  // The ink handler of the current sketch's view, told each phase of the ink buffer (0 inking begins, 1 it
  // ends: the wet strokes become a picture, 2 a stroke starts taking points, 3 it stops). Headless: nothing.
  virtual void HandleInkStroke(int phase);
  // Passes the stylus points the view's ink collector queued to the ink buffer; 0 when the view has no ink
  // collector, else 1. Headless: 0.
  virtual int DrainInkPoints(int mode);
  // Draws the points collected since the view's last paint as a wet stroke (final: the stroke has ended).
  // Headless: nothing.
  virtual void DrawWetInkStroke(int final);
  // The pointer's last position in the current sketch's view, in sketch coordinates, with its pressure
  // (mouse points 0.5); false when the view holds none. Headless: false.
  virtual bool GetLastPointerInSketch(float* x, float* y, float* pressure);

  // --- links and support files ---
  // Where a link comes from: the program's own texts (menus, help topics), or a document or a download,
  // from which less may be opened.
  static constexpr int kLinkFromProgram = 0;
  static constexpr int kLinkFromDocument = 1;
  // Opens a link: a document or a collection index in the program (downloaded when remote; name, when
  // given, names a downloaded document), anything else in the desktop's handler. 0, 105 (cancelled) or the
  // alert code of the failure; the caller shows it. Headless: 403, nothing opened.
  virtual ResultCode OpenLink(const std::u16string* name, const std::u16string& link, int origin);
  // The address of the program's help folder ("file:///...Velmorand Help/"); empty when it does not exist.
  // Headless: empty.
  virtual std::u16string HelpFolderUrl();
  // Copies a file of the support folder beside the program to the target name in a folder, replacing it:
  // 0, 24 (the program's file cannot be told), 457 (no such support file), 458 (not written). Headless: 24.
  virtual ResultCode CopySupportFile(const std::u16string& name, const std::u16string& folder,
                                     const std::u16string& target);
  // Converts 8-bit text in the program's text code page to UTF-16: into buffer (260 characters with its
  // terminator) when given, else into a new block stored in *allocated (std::free). 0, or 32 when it does
  // not convert or does not fit.
  virtual ResultCode NarrowToWide(const char* text, char16_t* buffer, char16_t** allocated);
};

// The installed implementation (the headless one until the program installs its own).
HostServices& Host();
// Installs an implementation (not owned); nullptr restores the headless one. Returns the previous one.
HostServices* SetHostServices(HostServices* services);
