#pragma once
// The document options: the dialog in which the user reorders, renames, duplicates and deletes the pages of
// the active document, switches its page tabs, and renames, reorders and deletes its custom tools. The dialog
// edits the live document; a snapshot of the pages and a list of the tools, made when it opens, let Cancel
// put everything back, and OK asks before pages are removed for good or link buttons lose their pages.
//
// One edit at a time: BeginDocumentOptions makes the snapshot and the tools list, the page and tool functions
// below work on them, and EndDocumentOptions confirms or cancels and frees both.
#include <cstdint>

#include "platform/operation_record.h"
#include "platform/result_codes.h"

struct Sketch;
struct SketchDocument;

// The host's dialog kind of the document options.
constexpr int kDocumentOptionsDialog = 14;

// Tool entry flags the dialog sets.
constexpr uint8_t kToolEntryAddedInDialog = 0x20;
constexpr uint8_t kToolEntryDeletedInDialog = 0x40;
constexpr uint8_t kToolEntryRenamedInDialog = 0x80;

// A page name keeps at most this many characters; a tool name too.
constexpr int kPageNameLength = 80;
constexpr int kDocumentToolNameLength = 80;

// "Your changes will permanently remove one or more pages from this document. ..."
constexpr ResultCode kResultPagesRemovedForGood = 411;

// "Your changes will remove a page referred to by one or more Link buttons. ..."
constexpr ResultCode kResultPageLinksBroken = 410;

// What the document options need of the link buttons (motion/ installs it at start).
struct PageLinkOps {
  // The number of the page's link-to-page buttons whose target page, or the button they name there, is gone;
  // with select, the selection is emptied first and each such button is shown and selected. Neutral: 0.
  int32_t (*FindBrokenPageLinks)(Sketch* page, int select, SketchDocument* document);
};
const PageLinkOps& PageLinkServices();
PageLinkOps InstallPageLinkOps(const PageLinkOps& ops);
const PageLinkOps& InstalledPageLinkOps();
using PageLinkOpsInstaller = OperationInstaller<PageLinkOps, InstallPageLinkOps>;

// What the document options dialog is given: the document, and in its third word whether it opens on the
// Tools view (0: the Pages view).
struct DocumentOptionsData {
  SketchDocument* document;
  uint32_t reserved;
  int32_t toolsView;
};

// Runs the document options over the active document (dialog kind 14, a DocumentOptionsData as its data), on
// the Tools view with toolsView set: the selected custom tool is released when it is one of the document's,
// then the pages and tools are applied when the dialog answers OK and put back otherwise. 1 when the user
// confirmed, else 0.
int RunDocumentOptionsDialog(int toolsView = 0);

// Makes the pages snapshot and the tools list of a document; 1, or 0 when either could not be made (an edit
// already open counts as failing).
int BeginDocumentOptions(SketchDocument* document);
// Applies (ok) or puts back the pages, then the tools, and ends the edit. The tools apply's result: 0 when a
// rename failed, else 1.
int EndDocumentOptions(int ok);

// --- pages ---
// The page's name cut to 80 characters, else its number n + 1; buffer holds 81 characters. Whether the page
// has a name.
int GetPageTitle(char16_t* buffer, int32_t n, SketchDocument* document);
// Moves page from to the place to (the pages between shift).
void MovePage(int32_t from, int32_t to);
// Takes page n out of the document (the front page moves to the next page, or the one before for the last):
// a page of the snapshot stays until OK, a page made while the dialog was open is destroyed at once.
void DeletePage(int32_t n);
// Names page n: its number or an empty name leaves it unnamed; 0, or 100 when the name cannot be stored.
ResultCode SetPageName(SketchDocument* document, int32_t n, const char16_t* name);
// Whether the page was in the document when the edit began.
int PageInSnapshot(const Sketch* page);

// --- tools ---
int32_t ToolsListCount();
// The name of tools-list entry n into buffer (size characters with the terminator); its length (also without a
// buffer), or -1 for no such entry.
int GetDocumentToolName(int32_t n, char16_t* buffer, int size);
void SetDocumentToolName(int32_t n, const char16_t* name);
void MoveDocumentTool(int32_t from, int32_t to);
void DeleteDocumentTool(int32_t n);
// Lists the document's last tool, just added by the dialog, flagged new and added in the dialog.
int AddDocumentToolEntry();
