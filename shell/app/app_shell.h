#pragma once
// The program's life: start-up (command line, stored settings, one running copy, the start chain, the main
// window), the idle passes that drive the engine's background work, and the shut-down.
#include <QObject>
#include <QStringList>

#include <memory>

#include "dialogs/windows/library_dialog.h"
#include "model/undo_log.h"
#include "platform/ui/audio_sink_device.h"
#include "platform/ui/style_frame_controls.h"
#include "shell/app/app_command_keys.h"
#include "shell/app/app_document.h"
#include "shell/app/command_line.h"
#include "shell/app/document_template.h"
#include "shell/app/idle_pump.h"
#include "shell/app/link_opener.h"
#include "shell/app/shell_host.h"
#include "shell/app/start_chain.h"
#include "shell/frame/frame_command_entries.h"
#include "shell/frame/main_frame.h"
#include "shell/view/printer_source.h"
#include "shell/view/view_tool_entries.h"
#include "storage/document_file.h"
#include "storage/links.h"

class CChildFrame;
class InstanceServer;

// Why the loop ran an idle pass: an outside event (any event but the pass itself) arrived since the last pass
// that wanted no more, or the previous pass asked for the next at once and work is due (checked again as the
// chained pass starts), or neither (a pass without cause: the loop turned for nothing).
enum class IdlePassCause { kOutsideEvent, kWorkDue, kNone };

// The idle passes the loop ran so far, by cause.
struct IdlePassCounts {
  int outsideEvent = 0;
  int workDue = 0;
  int withoutCause = 0;
};

class AppShell : public QObject {
 public:
  AppShell();
  ~AppShell() override;
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  // The start-up, with the items after the program's name. False ends the program with exitCode().
  bool InitInstance(const QStringList& arguments);
  // Writes the window settings, closes the windows and stops the start chain.
  void ExitInstance();
  int exitCode() const { return exitCode_; }

  // One idle pass; true while more idle work is wanted.
  bool OnIdle(int count);
  // Opens a document named on the command line or handed over by a later copy in a document window of the
  // main frame.
  virtual void OpenDocumentFile(const QString& path);
  // Opens a downloaded document from a stream in a document window, titled name and without a file; false
  // when it did not open (its alert was shown).
  bool OpenDocumentByPath(StreamHandle stream, const QString& name);

  ShellHost& host() { return host_; }
  // The roads a command can take that lead nowhere in the program as it runs: "action <index>" for each command
  // action a menu item or rule program names that no folder registered, then "dialog <kind>" for each dialog
  // kind a command asks for that has no maker.
  QStringList UnhandledCommands() const;
  DocumentTemplate& documents() { return documents_; }
  // A new document in a document window of the main frame.
  void NewDocumentWindow();
  IdlePump& pump() { return pump_; }
  const StartOptions& options() const { return options_; }
  const StartChain& chain() const { return chain_; }
  CMainFrame* mainWindow() const { return mainWindow_.get(); }
  // Idle passes run so far.
  int idlePasses() const { return idlePasses_; }
  // The passes the loop ran, by cause.
  const IdlePassCounts& passCauses() const { return passCauses_; }
  int passesWithoutCause() const { return passCauses_.withoutCause; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void OnAboutToBlock();
  // Why the queued pass runs, as it starts.
  IdlePassCause PassCause() const;
  // Puts a document window into the main frame; false without one.
  bool Place(CChildFrame* child);
  // Opens a file in a document window of the main frame; an untouched new document that is the only window
  // goes. False when the file could not be opened.
  bool PlaceOpened(const QString& path);
  // Places a window just opened over a document; an untouched new document that is the only window goes.
  bool PlaceReplacing(CChildFrame* (*open)(AppShell* shell, const void* what), const void* what);
  // What links need of the documents and windows.
  LinkOpenerSinks LinkSinks();
  // Qt's painter splits a tall fill across the threads of Qt's global pool; until the main window is first on
  // the screen the pool keeps to one thread, and then has its own count back.
  void KeepPoolToOneThread();
  void GivePoolThreadsBack();

  ShellHost host_;
  FrameCommandEntriesInstaller commandEntries_{MenuCommandEntries()};
  AppCommandKeys appCommandKeys_;
  ViewToolEntriesInstaller toolEntries_{PointerToolEntries()};
  // Documents are read and written in the program's file format.
  DocumentFileOpsInstaller documentFiles_{{ReadDocumentFile, WriteSketchDocument}};
  // Sounds play through the audio system's output, or the device the environment names.
  SoundDeviceOpsInstaller soundDevices_{{NewProgramSoundDevice}};
  // Collection links open in the library dialog.
  CollectionLinkOpsInstaller collectionLinks_{{ShowCollectionInLibrary}};
  DocumentTemplate documents_;
  UndoServices previousUndo_{};
  // Check boxes inside text take the look of the widget style.
  StyleFrameControls frameControls_;
  FrameControlPainter* previousFrameControls_ = nullptr;
  ShellPrinterSource printers_;
  PrinterListSource* previousPrinters_ = nullptr;
  IdlePump pump_;
  StartChain chain_;
  StartOptions options_;
  std::unique_ptr<InstanceServer> server_;
  std::unique_ptr<CMainFrame> mainWindow_;
  int exitCode_ = 0;
  // The global pool's thread count to give back once the main window is up; 0 when nothing is held back.
  int poolThreads_ = 0;
  bool started_ = false;
  // Input arrived since the last pass that wanted no more: the loop runs passes again before it sleeps.
  bool sawEvent_ = true;
  bool passQueued_ = false;
  // The queued pass was chained by the one before, which asked for more.
  bool passChained_ = false;
  IdlePassCounts passCauses_;
  int idleCount_ = 0;
  int idlePasses_ = 0;
  uint32_t nextBoundsCheck_ = 0;
};
