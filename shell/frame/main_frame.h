#pragma once
// The program's main window: the document windows in its middle area, the menu bar (the active document's
// menu, or the program's own menu while no document is open), the status line, and the clipboard watch.
// Menu and accelerator commands enter through OnCommand.
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "interact/menus/menu_item_services.h"
#include "shell/app/recent_files.h"
#include "shell/frame/frame_message_filter.h"
#include "shell/frame/menu_mirror.h"

class CChildFrame;
class CFormatBar;
class CMfsEditBar;
class CMotionBar;
class CScriptView;
class CVmrDockContext;
struct ScriptViewOps;
class MotionBarServicesScope;
class DocumentTemplate;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QColor;
class VMRToolBar;
struct ToolboxLayout;
struct CommandLinkOps;

// What the main frame asks of the program.
struct MainFrameCommands {
  std::function<void()> newDocument;
  // Opens a file in a document window; false when it could not be opened (its alert was shown).
  std::function<bool(const QString& path)> openDocument;
};

// The command ids of the colour and symbol popups.
constexpr int kCommandColourPopup = 32792;
constexpr int kCommandSymbolPopup = 32819;
constexpr int kCommandPaletteFirst = 32859;
constexpr int kPaletteColourCount = 16;
constexpr int kCommandOtherColour = 32875;
// The text style commands: the four overbars (segment, ray, line and arc) of the text being edited.
constexpr int kCommandSegmentOverbar = 32800;
constexpr int kCommandArcOverbar = 32803;

// The first command id of the help links (one per link).
constexpr int kHelpLinkCommand = 45056;
constexpr int kHelpLinkLimit = 64;

// A help link as the Help menu shows it.
struct HelpLinkItem {
  QString text;  // empty for a separator
  int id = 0;
};
// The Help menu's links from label/link pairs: label(i) gives the label of pair i. It stops at an empty
// label, a label of one space, or after 64 pairs. "-" is a separator; a leading "0" marks a heading (dropped),
// a leading "1" a sub-item shown after five spaces (dropped).
std::vector<HelpLinkItem> HelpLinkItems(const std::function<std::u16string(int)>& label);

class CMainFrame : public QMainWindow {
 public:
  CMainFrame(DocumentTemplate* documents, MainFrameCommands commands);
  ~CMainFrame() override;
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  QMdiArea* mdiArea() const { return area_; }
  // Window > Cascade: the document windows, each at its own size, one below and beside the other.
  void CascadeWindows();
  // Takes a document window into the middle area and activates it (maximised when it is the first and
  // documents open maximised).
  void AddDocumentWindow(CChildFrame* child);
  CChildFrame* activeChild() const;
  QList<CChildFrame*> children() const;

  // A menu or accelerator command (code 0 from a menu item, 1 from an accelerator); true when handled.
  bool OnCommand(int id, int code);
  // The status-line prompt of a command id; empty when there is none.
  static QString GetMessageString(int id);

  // --- colours ---
  // A colour chooser: starts at *colour, true and the colour chosen on OK.
  using ColorChooser = std::function<bool(QColor* colour, QWidget* owner)>;
  // Replaces the chooser (tests); an empty one puts back the program's, a non-native QColorDialog.
  void SetColorChooser(ColorChooser chooser) { chooser_ = std::move(chooser); }
  // The colour chooser on *colour (0x00BBGGRR) with the custom colour table as its custom colours (which
  // it may edit). The engine's idle step goes on meanwhile; the focus comes back afterwards. True and the
  // colour on OK.
  bool PickColor(uint32_t* colour, QWidget* owner);
  // The colour popup under a point of the screen: the 16 palette colours (the one equal to current
  // checked in check mode) and "Other…", which opens the chooser on current. True and the colour chosen.
  bool RunColourPopup(const QPoint& at, bool checkMode, uint32_t current, uint32_t* chosen);
  // The symbol popup under a point of the screen; the code chosen (id - 2000), or -1.
  int RunSymbolPopup(const QPoint& at);

  // --- the frame timer ---
  // Asks whether the screen saver runs now; empty: the desktop's screen saver service is asked.
  using ScreenSaverQuery = std::function<bool()>;
  void SetScreenSaverQuery(ScreenSaverQuery query) { screenSaverQuery_ = std::move(query); }
  // One tick of the 1000 ms frame timer: notes whether the screen saver runs (the idle passes rest then).
  void OnFrameTimer();
  bool screenSaverRunning() const { return screenSaverRunning_; }
  bool frameTimerRunning() const { return frameTimer_.isActive(); }

  // --- recent files ---
  RecentFileList& recentFiles() { return recentFiles_; }
  // Opens recent file index; a file that cannot be opened leaves the list.
  void OpenRecentFile(int index);
  // The File menu shown while no document is open.
  QMenu* fileMenu() const { return fileMenu_; }

  // --- documents dropped on the window ---
  // The local files of dragged data that are documents ("*.vmr;*.vm4"); none while a modal dialog holds
  // the program.
  static QStringList DroppedDocuments(const class QMimeData* data);
  // A drag over the window or a view: accepted as a copy when it holds documents, else refused.
  static bool AcceptDocumentDrag(class QDropEvent* event);
  // Brings the main window up and opens each dropped document in the order of the drop; true when the
  // data held any.
  bool OpenDroppedDocuments(const class QMimeData* data);

  // The frame's look at input before its widgets get it.
  FrameMessageFilter& messageFilter() { return filter_; }

  // The Window menu's list of the document windows, numbered, the active one checked (made as it opens).
  void RebuildWindowList();
  QMenu* windowMenu() const { return windowMenu_; }
  // Each document window's title shows whether its document has changes since it was opened or saved.
  void UpdateModifiedMarks();

  // The status line shows the prompt of a menu item while the pointer is over it.
  void ShowMenuPrompt(QAction* action);

  // The Preferences item reads "Advanced Pre&ferences…" while Shift is held.
  void SetPreferencesItemText();
  // The clipboard's contents as the engine sees them.
  static void UpdateClipboardState();
  // One tick of the 20 ms timer that runs while a menu is open; tickTime is the tick count the tick was
  // due at. A tick that ends more than 20 ms after it skips the next.
  void MenuTimerProc(uint32_t tickTime);
  bool inMenuLoop() const { return inMenuLoop_; }
  bool menuTickSkipPending() const { return skipMenuTick_; }
  bool menuTimerRunning() const { return menuTimer_.isActive(); }
  // The menu ticks that did their work so far (skipped ones not counted).
  int menuTicksRun() const { return menuTicksRun_; }

  int maximizeDocuments() const { return maximizeDocuments_; }
  void SetMaximizeDocuments(int on) { maximizeDocuments_ = on; }
  int maximizeApplication() const { return maximizeApplication_; }
  void SetMaximizeApplication(int on) { maximizeApplication_ = on; }
  // Brings the window's size and place inside the available area of its screen, as it first opens: a size
  // meant for a larger screen (or a larger scale factor) would leave the status line and the scroll bars
  // out of reach.
  void FitToScreen();
  // A window rectangle made to fit the available area: no larger than it, and moved inside it.
  static QRect FittedToArea(const QRect& wanted, const QRect& available);

  // Closes every document (each asked about when modified) and then the window, without going through the
  // close box's command: the way out when the program is asked to quit.
  bool CloseForQuit();

  // The menus shown while no document is open.
  const QList<QMenu*>& noDocumentMenus() const { return noDocumentMenus_; }
  // The menus shown for the active document: the engine's menu bar as Qt menus, with the frame's own Window
  // and Help menus in the places of the engine's.
  QList<QMenu*> DocumentMenus();
  // The engine's menus as Qt menus (the context menu opens through it too).
  MenuMirror* menuMirror() const { return mirror_.get(); }

  // --- the tool palette ---
  // The palette, docked on the left, over the toolbox layout the frame installed at its creation.
  VMRToolBar* toolPalette() const { return palette_; }
  // What installing the built-in toolbox layout gave (39 or 300 end the program).
  int toolboxInstallResult() const { return toolboxResult_; }
  // A palette button's command (34008..34024): selects its tool through the toolbox, the palette button of
  // the tool's group showing the tool.
  void OnToolPaletteCommand(int id);

  // --- the format bar ---
  // Docked at the bottom, hidden until shown; made the first time it is asked for.
  CFormatBar* formatBar();
  bool formatBarVisible() const;
  // The bars' menu lists the format bar too before it was first made.
  QMenu* createPopupMenu() override;
  // Shows or hides the format bar (hiding clears the wish to keep it shown); nothing while the suppress
  // flag is set (answers true then). Answers the visibility the bar had before.
  bool ShowFormatBar(bool show);
  // The user's wish to keep the format bar shown (set when the user shows it from the bars' menu).
  bool formatBarWanted() const { return formatBarWanted_; }
  void SetFormatBarWanted(bool wanted) { formatBarWanted_ = wanted; }
  // When the user keeps the format bar shown and it is hidden now, shows it without activating it.
  void RevealFormatBar();
  // While the format bar is shown: brings it up to date with the front sketch's current text format.
  void SyncFormatBarNow();
  // The checkable action of a text style command (the overbars), or null; enabled only while a caption is
  // edited, checked while the current text format holds its style.
  QAction* textStyleAction(int id) const;
  // Runs a text style command (the overbars, bold, italic and underline, and the size steps); false for
  // another id.
  bool RunTextStyleCommand(int id);
  // Whether the Text Style command's tool-bar slot is enabled: the format bar follows it.
  bool textStyleSlotEnabled() const { return textStyleSlotEnabled_; }
  void SetTextStyleSlotEnabled(bool enabled);

  // --- the symbolic notation bar ---
  // Made the first time it is shown, beside the format bar; null until then.
  CMfsEditBar* notationBar() const { return notationBar_; }
  // The format bar's command that shows or hides the notation bar while a caption is edited.
  void ToggleNotationBar();
  // A command of the notation bar's button: the Symbol button's popup opens under it.
  void OnNotationBarCommand(int id, QWidget* button);

  // --- the motion controller ---
  // Docked at the top, hidden until shown (Display > Show Motion Controller, or Animate with nothing to
  // animate); made the first time it is asked for.
  CMotionBar* motionBar();
  CMotionBar* motionBarIfMade() const { return motionBar_; }

  // --- the script view ---
  // Floating beside the main window's right edge, hidden until shown (the custom-tool menu, Document Options,
  // New Tool); it cannot dock. Made when first asked for, by this or by the script view's operations.
  CScriptView* scriptView();

  // --- the open dialog ---
  // The semi-modal dialog or sheet in front (its next dialog leads to those opened before it), and whether
  // it runs its modal loop: the program coming back to the front then activates it, and the program leaving
  // the front disables this window and enables it.
  QWidget* openDialog() const { return openDialog_; }
  void SetOpenDialog(QWidget* dialog) { openDialog_ = dialog; }
  bool openDialogRunsModally() const { return openDialogRunsModally_; }
  void SetOpenDialogRunsModally(bool runs) { openDialogRunsModally_ = runs; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(class QDragEnterEvent* event) override;
  void dragMoveEvent(class QDragMoveEvent* event) override;
  void dropEvent(class QDropEvent* event) override;

 private:
  void BuildNoDocumentMenus();
  void RebuildRecentFileItems();
  void RebuildRecentFileItems(QMenu* file);
  void OnColourPopupCommand();
  void OnSymbolPopupCommand();
  void ShowMenus(const QList<QMenu*>& menus);
  void WatchMenu(QMenu* menu);
  void OnMenuAboutToShow();
  // The Text popup's items: enabled with a current text format, Bold, Italic and Underline checked when on.
  void UpdateTextStyleItems();
  void OnMenuAboutToHide();
  void OnSubWindowActivated(QMdiSubWindow* window);
  void RefreshMenusLater();
  void OpenWithPrompt();
  bool SaveAllModified();
  QAction* AddItem(QMenu* menu, const QString& text, int id);
  void CreateTextStyleActions();
  void CreateScriptView();

  DocumentTemplate* documents_;
  MainFrameCommands commands_;
  QMdiArea* area_ = nullptr;
  QList<QMenu*> noDocumentMenus_;
  QList<QPointer<CChildFrame>> placed_;
  QMenu* fileMenu_ = nullptr;
  RecentFileList recentFiles_;
  ColorChooser chooser_;
  QTimer frameTimer_;
  ScreenSaverQuery screenSaverQuery_;
  bool screenSaverRunning_ = false;
  bool picking_ = false;
  FrameMessageFilter filter_{this};
  QMenu* windowMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  std::unique_ptr<MenuMirror> mirror_;
  QTimer menuTimer_;
  bool inMenuLoop_ = false;
  bool clipboardRead_ = false;  // the clipboard's first reading is asked for
  bool skipMenuTick_ = false;
  int menuTicksRun_ = 0;
  bool closingForQuit_ = false;
  int maximizeDocuments_ = 1;
  int maximizeApplication_ = 0;
  VMRToolBar* palette_ = nullptr;
  int toolboxResult_ = 0;
  std::unique_ptr<ToolboxLayout> previousToolbox_;
  std::unique_ptr<CommandLinkOps> previousLinks_;
  CFormatBar* formatBar_ = nullptr;
  bool formatBarWanted_ = false;
  bool formatBarSuppress_ = false;
  QList<QAction*> textStyleActions_;
  bool textStyleSlotEnabled_ = true;
  std::unique_ptr<MenuItemServiceOpsInstaller> menuItemServices_;
  CMfsEditBar* notationBar_ = nullptr;
  CMotionBar* motionBar_ = nullptr;
  std::unique_ptr<MotionBarServicesScope> motionBarServices_;
  CScriptView* scriptView_ = nullptr;
  CVmrDockContext* scriptViewDocking_ = nullptr;
  std::unique_ptr<ScriptViewOps> previousScriptView_;
  // The window's rectangle as it first stood, which places the script view, and the frame that made script
  // views before this one.
  QRect scriptViewPlace_;
  CMainFrame* previousScriptViewMaker_ = nullptr;
  QPointer<QWidget> symbolAnchor_;
  bool created_ = false;
  QPointer<QWidget> openDialog_;
  bool openDialogRunsModally_ = false;
};
