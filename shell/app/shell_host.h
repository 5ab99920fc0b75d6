#pragma once
// The program's host services: message boxes and the modal-message state, the status line, the idle step
// with its menus-ready and nesting guards, sketch keys, held arrow keys, user interrupts, the document
// windows and the dialog kinds.
#include <QObject>
#include <QSet>

#include <array>
#include <vector>

#include "dialogs/dialog_frame.h"
#include "foundation/host_services.h"
#include "interact/commands/command_links.h"
#include "interact/commands/edit_commands.h"
#include "shell/app/link_opener.h"
#include "shell/frame/font_table.h"

class CVMRAppDoc;
class DocumentTemplate;
class QMainWindow;

class ShellHost : public QObject, public HostServices {
 public:
  ShellHost();
  ~ShellHost() override;
  ShellHost(const ShellHost&) = delete;
  ShellHost& operator=(const ShellHost&) = delete;

  // The window whose status line shows the engine's texts and under which message boxes open.
  void SetMainWindow(QMainWindow* window) { mainWindow_ = window; }
  // The open documents, through which the engine reaches the views of a document.
  void SetDocumentTemplate(DocumentTemplate* documents) { documents_ = documents; }
  // The document showing a sketch, or null.
  CVMRAppDoc* DocumentOf(const Sketch* sketch) const;
  // Set when a document first builds its run-time menu: before that the idle step does no engine work.
  void SetMenusReady() { menusReady_ = true; }
  bool menusReady() const { return menusReady_; }
  bool modalMessage() const { return modalMessage_; }
  // Set once start-up has finished: from then on messages show in the program's message dialog.
  void SetStarted(bool started) { started_ = started; }
  QMainWindow* mainWindow() const { return mainWindow_; }
  // Runs a message box or dialog of a message under the modal-message state (unless keepIdle) with the modal
  // tick; answers its result.
  int RunMessageBox(class QDialog* box, int keepIdle);
  // The program's message box (CVMRApp::DoMessageBox) over the active top-level window, the main window
  // when none; answers the kId value of the button chosen. No help system here: helpId is not used.
  virtual int ShowProgramMessageBox(const QString& text, uint32_t type, uint32_t helpId);

  // A dialog kind's maker: runs the dialog modally, true on OK.
  using DialogMaker = bool (*)(void* owner, void* callback, void* data, uint32_t value);
  static constexpr int kDialogKindCount = 23;
  void SetDialogMaker(int kind, DialogMaker maker);
  DialogMaker dialogMaker(int kind) const {
    return kind >= 0 && kind < kDialogKindCount ? dialogMakers_[size_t(kind)] : nullptr;
  }
  // The engine's key commands (engine key code, Shift held); true when the key was used.
  using KeyCommandHandler = bool (*)(int code, int shift);
  void SetKeyCommandHandler(KeyCommandHandler handler) { keyHandler_ = handler; }
  // The runner of a command slot's action.
  using CommandSlotRunner = void (*)(uint16_t slot);
  void SetCommandSlotRunner(CommandSlotRunner runner) { slotRunner_ = runner; }

  // What opening links needs of the documents and windows (set by the program once its main window is up).
  void SetLinkSinks(LinkOpenerSinks sinks) { linkSinks_ = std::move(sinks); }

  // The font table the font section below answers from (built by the start chain).
  FontTable& fontTable() { return fonts_; }

  // The engine key code of a key with its modifiers, or 0 when the engine takes no such key.
  static int SketchKeyCode(int key, uint32_t modifiers);

  // HostServices
  bool RunDialogByKind(void* owner, void* callback, int kind, void* data, uint32_t value) override;
  bool RunCalculatorDialog(void* editorData, uint32_t value) override;
  int ShowMessageDialog(int notice, const std::u16string& text, const std::u16string& title, uint32_t helpLink,
                        int keepIdle) override;
  bool AskMessageBox(uint32_t buttonFlags, int keepIdle, const std::u16string& title,
                     const std::u16string& text) override;
  bool CheckUserInterrupt(uint32_t flags) override;
  // A name box titled "Custom Transform" whose OK needs a name that is not blank.
  bool AskCustomTransformName(std::u16string* name) override;
  bool AskCollectionCode(std::u16string* code) override;
  // The folder dialog over the main window; the sketch's idle work goes on while it is open.
  bool RunFolderDialog(FolderRequest* request) override;
  void SetStatusText(const std::u16string& text) override;
  int RunIdleStep(int run) override;
  bool IsIdleSuspended() override;
  void ExecuteMenuCommand(uint16_t slot) override;
  void CloseActiveWindow() override;
  // The desktop's beep; beeps() counts those sounded.
  void Beep() override;
  int beeps() const { return beeps_; }
  // The popup opens as the main frame's menu at the sketch point of the current sketch's view, the pointer
  // resting on the popup's rest item; no view, no menu.
  int TrackPopupMenuAtSketchPoint(PopupMenu* menu, uint32_t sketchPoint, uint32_t* command) override;
  // The pointer over the current sketch's view, in sketch units; 0 without a view.
  uint32_t GetCursorInSketch() override;
  // The parts of the current sketch's view that the program's other top-level windows cover (at most
  // kMaxCoveringWindows of them), in sketch units.
  bool NextCoveredViewRect(void** walk, Rect16* rect) override;
  static constexpr int kMaxCoveringWindows = 9;
  // The current sketch's view, when its client area (or a window inside it) lies under the screen point.
  bool SketchPointAtScreen(int32_t x, int32_t y, uint32_t* point) override;
  // The pointer's last position in the current sketch's view (the view's own record of it).
  bool GetLastPointerInSketch(float* x, float* y, float* pressure) override;
  // The ink services of the current sketch's view (shell/view/view_ink.h); nothing without a view.
  void HandleInkStroke(int phase) override;
  int DrainInkPoints(int mode) override;
  void DrawWetInkStroke(int final) override;
  // The main frame's command, as if chosen from its menu.
  void SendMainWindowCommand(uint32_t command) override;
  bool TranslateSketchKey(int key, uint32_t modifiers) override;
  bool PollArrowKeys(int* horizontal, int* vertical) override;
  bool IsLeftButtonStillDown() override;
  void ForEachOpenDocument(OpenDocumentCallback callback, void* context) override;
  // The menu title of an open document (its engine document as ForEachOpenDocument gives it); empty for a
  // document not open.
  std::u16string GetDocumentTitle(void* document) const override;
  void RebuildPageTabs(void* hostDocument) override;
  void UpdateDocumentFrameTitles(void* hostDocument) override;
  // The popup opens as the main frame's menu at the screen point, aligned as the flags ask.
  int TrackPopupMenuAtScreen(PopupMenu* menu, int32_t x, int32_t y, uint32_t flags, uint32_t* command) override;
  // A name box titled "New Tool" whose OK needs a name that is not blank.
  bool AskNewToolName(std::u16string* name) override;
  void InvalidateWholeDocumentViews(void* hostDocument) override;
  void ScrollSketchTo(uint32_t origin) override;
  void* GetCurrentViewWindow() override;
  int GetCurrentSketchPort(DrawPort** port) override;
  void RedrawDocumentViews(Sketch* sketch, int paintNow) override;
  void FadeDocumentTraces(Sketch* sketch) override;
  void ClearDocumentTraceLayers(Sketch* sketch) override;
  int UpdateSketchVisibleRect(Sketch* sketch) override;
  void ScheduleScrollRangeUpdate(Sketch* sketch) override;
  void* GetDocumentView(void* hostDocument) override;
  void ShowDocumentPage(void* hostDocument, int page) override;
  void ApplyDocumentWindowSize(void* hostDocument, int width, int height) override;
  int PickColor(uint32_t initial, int hasInitial, uint32_t* chosen) override;
  int FindFontIndexByFace(const std::u16string& face) override;
  int FindFirstInstalledFace(const std::u16string& faces) override;
  std::u16string FontTableFace(int position) override;
  uint16_t FontTableFlags(int position) override;
  bool ShowFormatBar(bool show) override;
  void RevealTextFormatBar() override;
  int32_t GetClipboardText(int kind, void** data, uint32_t* size, int* language) override;
  int GetClipboardDropData(ClipboardDropData* record) override;
  void PutDataOnClipboard(ClipboardTextRecord* text, uint32_t size, void* data) override;
  // Items 1..count are the object's formatted reference displays, the checked one under the point.
  int TrackFormattedPopupMenu(uint32_t sketchPoint, int count, int checked, void* object) override;
  // The index of the locale's code set in the code-page table, 3 when it is not there (or is UTF-8, which
  // documents of other systems never name as their 8-bit code page).
  int GetLanguageIndex() override;
  bool IsCodePageInstalled(int codePageIndex) override;
  ResultCode OpenLink(const std::u16string* name, const std::u16string& link, int origin) override;
  std::u16string HelpFolderUrl() override;
  ResultCode CopySupportFile(const std::u16string& name, const std::u16string& folder,
                             const std::u16string& target) override;
  void PostToolPaletteRefresh() override;
  void SetToolPaletteHidden(int hide) override;
  void SetMotionBarHidden(int hide) override;
  void SetViewCursor(int kind) override;
  // The normal prompt of the status line again: at once with now, else at the next idle turn.
  void ShowStatusMessage(bool now) override;
  // The application's wait cursor over every window; on and off pair up, a second on or off does nothing.
  void ShowWaitCursor(bool on) override;
  // The progress window centred over the main window, which is disabled while any such window is open.
  void* OpenProgressDialog(const std::u16string& text, int32_t range, bool canCancel) override;
  // The bar moved, then the pending input handled: painting, and the window's own clicks and keys (the other
  // windows get no input meanwhile).
  bool StepProgressDialog(void* dialog, int32_t position) override;
  // The window destroyed; the main window enabled and activated again once no progress window is left.
  void CloseProgressDialog(void* dialog) override;
  // The progress windows open now, the last opened last.
  const std::vector<class DelayDialog*>& progressDialogs() const { return progressDialogs_; }
  bool waitCursorShown() const { return waitCursor_; }
  // 1 while the main window's tool palette is shown.
  int ToolPaletteVisible() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs a modal widget with the 20 ms modal tick going.
  int RunModal(class QDialog* dialog);

  // What the commands ask of the program's windows: the host's warning beep (the program keeps one beep),
  // whether a document has a file, the hover worked out anew after a menu command; the main frame's colour
  // chooser.
  static CommandLinkOps ShellLinks();
  static EditCommandLinks ShellEditLinks();
  // What the dialogs ask of the program's windows: the main window, its colour popup, the dialogs' and the
  // status line's faces and the font table's brace names.
  static DialogFrameOps ShellDialogFrame();
  CommandLinkOpsInstaller links_{ShellLinks()};
  EditCommandLinksInstaller editLinks_{ShellEditLinks()};
  DialogFrameOpsInstaller dialogFrame_{ShellDialogFrame()};
  QMainWindow* mainWindow_ = nullptr;
  DocumentTemplate* documents_ = nullptr;
  bool menusReady_ = false;
  bool modalMessage_ = false;
  bool started_ = false;
  int beeps_ = 0;
  bool inIdleStep_ = false;
  std::array<DialogMaker, kDialogKindCount> dialogMakers_{};
  KeyCommandHandler keyHandler_ = nullptr;
  CommandSlotRunner slotRunner_ = nullptr;
  QSet<int> heldKeys_;
  // While CheckUserInterrupt polls: what it looks for, and what it found.
  uint32_t interruptFlags_ = 0;
  bool interrupted_ = false;
  // A press taken as an interrupt: its release is swallowed when it comes.
  bool swallowButtonRelease_ = false;
  int swallowKeyRelease_ = 0;
  FontTable fonts_;
  LinkOpenerSinks linkSinks_;
  // The override cursor pushed by ShowWaitCursor; the open progress windows, and the one whose input is
  // being handled.
  bool waitCursor_ = false;
  std::vector<DelayDialog*> progressDialogs_;
  DelayDialog* steppingDialog_ = nullptr;
  HostServices* previous_ = nullptr;
};
