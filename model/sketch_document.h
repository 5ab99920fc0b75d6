#pragma once
// A document: an ordered set of pages (each a Sketch), the document's own custom tools and menu
// descriptions, the page shown in front, a modified flag and the window settings that travel with the file.
// The application keeps one document per open document object and the engine keeps only a link back to
// that object (the host document), through which it asks the host to show pages.
#include <cstdint>

#include "platform/result_codes.h"

struct GObj;
struct Sketch;
struct ToolList;

// The kinds of items a document holds, each in its own array.
enum DocumentItemKind : int32_t {
  kDocumentPages = 1,     // Sketch pointers
  kDocumentTools = 2,     // the array's elements pointer holds the document's ToolList
  kDocumentMenus = 3,     // DocumentMenu blocks
  kDocumentReserved = 4,  // 32-bit items counted in files, never made by this program
};
constexpr int32_t kDocumentItemKindCount = 5;

struct DocumentItems {
  void* elements;
  int32_t count;
  int32_t capacity;
};

// A menu description block of a document (an empty slot after its removal holds null).
struct DocumentMenu {
  uint8_t* bytes;
  uint32_t size;
};

struct SketchDocument {
  DocumentItems items[kDocumentItemKindCount];  // indexed by DocumentItemKind; kind 0 is never used
  Sketch* frontPage;
  void* hostDocument;  // the application's document object showing this document
  int32_t modified;    // changes the undo log does not track
  int32_t showPageTabs;
  int16_t windowWidth, windowHeight;  // the window's content size stored in the file; 0 not stored yet
  int32_t clipboardSource;            // set on the document whose page the last Copy copied
};

// Results of page switching.
constexpr ResultCode kResultMissingPage = 400;    // "This button links to a page that is missing ..."
constexpr ResultCode kResultMissingButton = 402;  // no button with the key on the page

// An empty document (show page tabs 1) linked to the host's document object; 100 when memory is short.
ResultCode NewSketchDocument(void* host, SketchDocument** document);
// Frees every item and the record, then repairs the engine's current and active selections: a destroyed
// active document leaves no active sketch (the sketch current before comes back when it survives); a
// destroyed current document leaves no current sketch.
void DestroySketchDocument(SketchDocument* document);
// Frees the items of a kind: pages (last to first, destroyed) and menus with their arrays; the tool list
// after releasing the selected custom tool when it is one of the list's (the toolbox follows).
void FreeDocumentItems(SketchDocument* document, int32_t kind);
// Makes room for one more item of the kind (the tool list: creates it on first need). 0 or 100.
ResultCode EnsureItemRoom(int32_t kind, SketchDocument* document);
// Kind 1: a new page (linked to host, given a fresh page id, front when it is the first); kind 3: one more
// empty menu slot. With markModified the document becomes modified. 100 when memory is short.
ResultCode AddDocumentPage(int32_t kind, SketchDocument* document, void* host, int markModified, Sketch** page);
// Kind 1: appends an existing sketch as a page linked to host, drawing a fresh id when its id is 0 or taken
// (the caller sets the page's document link); kind 2: appends a tool sketch to the document's tool list.
// 100 for a null page or when memory is short.
ResultCode AttachDocumentItem(int32_t kind, void* item, SketchDocument* document, void* host);
// Copies a menu description block into a new menu slot. 0 or 100.
ResultCode AddDocumentMenu(SketchDocument* document, const uint8_t* bytes, uint32_t size);
// Kind 1: takes page index out of the document (destroyed with destroy, else handed back to the caller) and
// answers 1. Kind 3: frees the menu block, leaving an empty slot. Anything else, or an index out of range: 0.
int RemoveDocumentItem(int32_t kind, SketchDocument* document, int32_t index, int destroy);
// The first page with the id, and its index (-1 when none).
Sketch* FindPageById(const SketchDocument* document, uint16_t id, int32_t* index);
// A fresh page id (0x8000..0xFFFF) drawn from the engine's random seed, or 0 when every id is taken.
uint16_t NewPageId(const SketchDocument* document);
// The index of the front page in its document; -1 when there is none.
int32_t FrontPageIndex(const SketchDocument* document);
// 1 when the sketch is its document's front page; a sketch outside any document is its own front page.
int IsFrontPage(const Sketch* sketch);
int32_t DocumentPageCount(const SketchDocument* document);
// Page index, or null outside 0..count-1.
Sketch* DocumentPage(const SketchDocument* document, int32_t index);
// The document's tool list, or none.
ToolList* DocumentToolList(const SketchDocument* document);
// The first menu description block (empty slots skipped), or null; its size in *size.
const uint8_t* FirstDocumentMenu(const SketchDocument* document, uint32_t* size);
// Stores the flag; for the active document the Save command's state is refreshed. Null is ignored.
void SetDocumentModified(SketchDocument* document, int32_t flag);
// True when the flag is set, a page's undo position is off its saved one, or a tool has unsaved changes;
// *toolCount (when given) receives the number of document tools.
bool IsDocumentModified(const SketchDocument* document, int32_t* toolCount);
// Makes page n (none for n < 0) the front page: the page leaving stores its visible rectangle and stops its
// activity; the new one becomes active when the document is the active one (or none is) and the host shows
// it. n must be below the page count. Answers 0.
ResultCode SwitchToPage(SketchDocument* document, int32_t n);
// Switches the current document to page n; with a non-zero key presses the page's action button whose key
// it is. 0, 400 (no current document or no page n) or 402 (no such button; the page has switched).
ResultCode GoToPage(int32_t n, int32_t key);
