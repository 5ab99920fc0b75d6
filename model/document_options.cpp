/*
 * Lets one edit at a time change a live document's pages and custom tools, then keeps or undoes
 * it. BeginDocumentOptions fills gEdit with page pointers, names and document flags and with a
 * list of the tools. The page functions then alter the document at once, while the tool functions
 * alter that list and set flags on the tool entries. EndDocumentOptions settles the pages first
 * and the tools second; both steps read gEdit, so it is freed last. Cancelling works because pages
 * of the snapshot that were deleted stay alive until then.
 */
#include "model/document_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"

namespace {

// The command category of the document's pages (the Save command among them).
constexpr int kDocumentCommandCategory = 4;

// The page pointer stays good through the edit because DeletePage destroys only pages that are not
// in the snapshot.
struct SnapshotPage {
  Sketch* page;
  int32_t brokenLinks;  // the page's link buttons without a target when the edit began
  char16_t name[kPageNameLength + 2];
};

// The name is the dialog's working copy. The index goes on naming the tool's place in the tool
// list after MoveDocumentTool has reordered these entries.
struct ToolsListEntry {
  int32_t index;  // the tool's place in the document's tool list
  char16_t name[kDocumentToolNameLength + 1];
};

// The edit under way: the pages as they were and the tools as the dialog lists them.
struct DocumentOptionsEdit {
  SketchDocument* document = nullptr;
  int32_t pageCount = 0;
  Sketch* frontPage = nullptr;
  // Kept because edits such as MovePage mark the document modified as they go, which a cancel has
  // to undo.
  int32_t modified = 0;
  int32_t showPageTabs = 0;
  std::vector<SnapshotPage> pages;
  std::vector<ToolsListEntry> tools;
};
// Null while no edit is open, which is also how BeginDocumentOptions refuses a second one.
DocumentOptionsEdit* gEdit = nullptr;

// While this record answers, ApplyPages compares 0 with 0 and asks no question about broken links.
constexpr PageLinkOps kNeutralPageLinks = {
    .FindBrokenPageLinks = [](Sketch*, int, SketchDocument*) { return int32_t(0); },
};
constinit OperationRecord<PageLinkOps> gPageLinks{kNeutralPageLinks};
const OperationRecordListing kPageLinksListed{gPageLinks};

// out needs room for length + 1 characters. A null name gives an empty string and a longer one is
// cut.
void CopyName(char16_t* out, const char16_t* name, int length) {
  int k = 0;
  for (; name && name[k] && k < length; ++k) out[k] = name[k];
  out[k] = 0;
}

// The longest value, -2147483648, takes 11 characters and a terminator, so 16 are enough. Digits
// and sign are ASCII, so each char widens to one char16_t.
std::u16string NumberText(int32_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%i", static_cast<int>(n));
  return std::u16string(digits, digits + std::strlen(digits));
}

Sketch** Pages(SketchDocument* document) { return static_cast<Sketch**>(document->items[kDocumentPages].elements); }

// The commands follow the active document, so a change to another document leaves them alone.
void MarkDocumentChanged(SketchDocument* document) {
  SetDocumentModified(document, 1);
  if (document == ActiveDocument()) InteractionServices().MarkCommandsDirty(kDocumentCommandCategory);
}

// The page tabs and the window titles, which name the front page by its place among the pages (a removed or
// moved page renumbers the others).
void RebuildTabs(SketchDocument* document) {
  Host().UpdateDocumentFrameTitles(document->hostDocument);
  Host().RebuildPageTabs(document->hostDocument);
}

// The page is detached first, so it no longer names a document when DestroySketch runs.
void DestroyRemovedPage(Sketch* page) {
  page->document = nullptr;
  DestroySketch(page);
}

// Settles the pages. Refusing either question sets ok to 0 and runs on into the same restoring
// code as Cancel, so no page may be destroyed before both questions are answered.
void ApplyPages(int ok) {
  SketchDocument* document = gEdit->document;
  const int32_t count = DocumentPageCount(document);
  auto inDocument = [&](const Sketch* page) {
    for (int32_t i = 0; i < count; ++i)
      if (DocumentPage(document, i) == page) return true;
    return false;
  };
  if (ok) {
    bool removed = false;
    for (const SnapshotPage& entry : gEdit->pages) removed = removed || !inDocument(entry.page);
    if (removed && !AskAlert(kResultPagesRemovedForGood, 0, 0)) ok = 0;
  }
  if (ok) {
    // Link buttons of the pages that stay, which lost their target page or button in the edit.
    bool broken = false;
    for (const SnapshotPage& entry : gEdit->pages) {
      // Measured against the count from the start of the edit, so links that were already broken
      // raise no question: with 2 broken then, 2 now pass and 3 ask.
      if (!broken && inDocument(entry.page))
        broken = PageLinkServices().FindBrokenPageLinks(entry.page, 0, document) > entry.brokenLinks;
    }
    if (broken && !AskAlert(kResultPageLinksBroken, 0, 0)) ok = 0;
  }
  if (ok) {
    for (const SnapshotPage& entry : gEdit->pages)
      if (!inDocument(entry.page)) DestroyRemovedPage(entry.page);
    return;
  }
  // Cancel: the pages as they were, in their places, with their names.
  const bool frontMoved = document->frontPage != gEdit->frontPage;
  if (frontMoved) {
    // The page now in front may be one made during the edit, so it is left, and no sketch is
    // current, before the loop below destroys such pages.
    SwitchToPage(document, -1);
    SetCurrentSketch(nullptr, nullptr);
  }
  // Destroys the pages made during the edit. The array still holds their pointers until the next
  // loop and the restored count replace its contents.
  for (int32_t i = 0; i < count; ++i) {
    Sketch* page = DocumentPage(document, i);
    if (!PageInSnapshot(page)) DestroyRemovedPage(page);
  }
  Sketch** pages = Pages(document);
  for (size_t k = 0; k < gEdit->pages.size(); ++k) {
    Sketch* page = gEdit->pages[k].page;
    pages[k] = page;
    page->document = document;
    // An empty saved name goes back as null, so the page is unnamed again and shows its number.
    SetSketchName(gEdit->pages[k].name[0] ? gEdit->pages[k].name : nullptr, page);
  }
  document->items[kDocumentPages].count = gEdit->pageCount;
  // Put back after the renames above, so that the undone edit leaves the flag as it was found.
  document->modified = gEdit->modified;
  if (document == ActiveDocument()) InteractionServices().MarkCommandsDirty(kDocumentCommandCategory);
  document->showPageTabs = gEdit->showPageTabs;
  if (frontMoved) {
    // The front page is kept as a pointer, and its place is looked up again because SwitchToPage
    // takes a place.
    int32_t front = 0;
    for (size_t k = 0; k < gEdit->pages.size(); ++k)
      if (gEdit->pages[k].page == gEdit->frontPage) front = int32_t(k);
    SwitchToPage(document, front);
    SetCurrentSketch(document->frontPage, nullptr);
  }
  RebuildTabs(document);
}

// Settles the tools: with ok it removes, reorders and then renames, in that order because the
// later steps rely on indexes the earlier ones keep up to date. Otherwise it drops the tools added
// in the dialog and clears its flags.
int ApplyTools(int ok) {
  SketchDocument* document = gEdit->document;
  ToolList* list = DocumentToolList(document);
  bool changed = false;
  int result = 1;
  if (list && ok) {
    for (uint32_t i = 0; i < list->count;) {
      ToolListEntry& entry = ToolListItems(list)[i];
      entry.flags &= uint8_t(~kToolEntryAddedInDialog);
      if (!(entry.flags & kToolEntryDeletedInDialog)) {
        ++i;
        continue;
      }
      // The next entry slides into place i, so i does not advance, and listed indexes above i drop
      // by one: after removing entry 1, a tool listed at 3 is at 2.
      RemoveToolListEntry(list, int32_t(i));
      changed = true;
      for (ToolsListEntry& listed : gEdit->tools)
        if (listed.index > int32_t(i)) --listed.index;
    }
    // The tool list takes the dialog's order.
    std::vector<ToolsListEntry>& tools = gEdit->tools;
    // Puts the tool listed at j into place j by swapping, and corrects the listed entry whose tool
    // was moved away. For entries A B C wanted as C A B, the indexes are 2 0 1: swapping 0 and 2
    // gives C B A with indexes 0 2 1, then swapping 1 and 2 gives C A B.
    for (int32_t j = 0; j < int32_t(tools.size()); ++j) {
      const int32_t d = tools[size_t(j)].index;
      if (j >= d || d >= int32_t(list->count)) continue;
      ToolListEntry* entries = ToolListItems(list);
      std::swap(entries[j], entries[d]);
      entries[j].flags |= kToolEntryChanged;
      entries[d].flags |= kToolEntryChanged;
      for (ToolsListEntry& other : tools)
        if (other.index == j) other.index = d;
      tools[size_t(j)].index = j;
      changed = true;
    }
    for (const ToolsListEntry& listed : tools) {
      if (listed.index < 0 || listed.index >= int32_t(list->count)) continue;
      ToolListEntry& entry = ToolListItems(list)[listed.index];
      if (!(entry.flags & kToolEntryRenamedInDialog)) continue;
      entry.flags &= uint8_t(~kToolEntryRenamedInDialog);
      // Only here does the name typed in the dialog reach the tool. A failure ends the renaming
      // with result 0, while removals and moves already made stay.
      if (entry.tool && SetSketchName(listed.name, entry.tool) != kResultOk) {
        result = 0;
        break;
      }
      entry.flags |= kToolEntryChanged;
      changed = true;
    }
  } else if (list) {
    for (uint32_t i = 0; i < list->count;) {
      ToolListEntry& entry = ToolListItems(list)[i];
      if (entry.flags & kToolEntryRenamedInDialog) {
        // The tool itself was not renamed during the edit, so only the title of its script view
        // needs refreshing.
        entry.flags &= uint8_t(~kToolEntryRenamedInDialog);
        if (entry.tool) InteractionServices().UpdateScriptViewTitle(entry.tool);
      }
      entry.flags &= uint8_t(~kToolEntryDeletedInDialog);
      if (entry.flags & kToolEntryAddedInDialog) {
        RemoveToolListEntry(list, int32_t(i));
        changed = true;
        // i stays, since the following entry now stands in this place.
        continue;
      }
      ++i;
    }
  }
  gEdit->tools.clear();
  if (changed) MarkDocumentChanged(document);
  return result;
}

}  // namespace

int BeginDocumentOptions(SketchDocument* document) {
  if (gEdit || !document) return 0;
  auto* edit = new (std::nothrow) DocumentOptionsEdit;
  if (!edit) return 0;
  edit->document = document;
  edit->pageCount = DocumentPageCount(document);
  edit->frontPage = document->frontPage;
  edit->modified = document->modified;
  edit->showPageTabs = document->showPageTabs;
  for (int32_t i = 0; i < edit->pageCount; ++i) {
    SnapshotPage entry{DocumentPage(document, i), 0, {}};
    // The baseline that ApplyPages compares with.
    entry.brokenLinks = PageLinkServices().FindBrokenPageLinks(entry.page, 0, document);
    CopyName(entry.name, entry.page->pageName, kPageNameLength);
    edit->pages.push_back(entry);
  }
  if (ToolList* list = DocumentToolList(document)) {
    int released = 0;
    // Done before the tools are listed; the tool button is brought in step only if something was
    // released.
    ReleaseSelectedToolList(&released, list);
    if (released) InteractionServices().ResyncCustomToolButton();
    for (uint32_t i = 0; i < list->count; ++i) {
      ToolsListEntry entry{int32_t(i), {}};
      GetToolListEntryName(entry.name, kDocumentToolNameLength + 1, list, int32_t(i));
      edit->tools.push_back(entry);
    }
  }
  // Set only when the snapshot is complete, so PageInSnapshot and the tool functions do not see a
  // partial edit.
  gEdit = edit;
  return 1;
}

int EndDocumentOptions(int ok) {
  if (!gEdit) return 0;
  ApplyPages(ok);
  const int result = ApplyTools(ok);
  delete gEdit;
  gEdit = nullptr;
  return result;
}

const PageLinkOps& PageLinkServices() { return gPageLinks.Active(); }
PageLinkOps InstallPageLinkOps(const PageLinkOps& ops) { return gPageLinks.Install(ops); }
const PageLinkOps& InstalledPageLinkOps() { return gPageLinks.Given(); }

int RunDocumentOptionsDialog(int toolsView) {
  SketchDocument* document = ActiveDocument();
  // Also covers having no active document, since a null document is refused.
  if (!BeginDocumentOptions(document)) return 0;
  DocumentOptionsData data{document, 0, toolsView ? 1 : 0};
  const bool ok = Host().RunDialogByKind(nullptr, nullptr, kDocumentOptionsDialog, &data, 0);
  EndDocumentOptions(ok ? 1 : 0);
  return ok ? 1 : 0;
}

int GetPageTitle(char16_t* buffer, int32_t n, SketchDocument* document) {
  const Sketch* page = DocumentPage(document, n);
  if (page && page->pageName && page->pageName[0]) {
    CopyName(buffer, page->pageName, kPageNameLength);
    return 1;
  }
  const std::u16string number = NumberText(n + 1);
  CopyName(buffer, number.c_str(), kPageNameLength);
  return 0;
}

int PageInSnapshot(const Sketch* page) {
  if (!gEdit) return 0;
  for (const SnapshotPage& entry : gEdit->pages)
    if (entry.page == page) return 1;
  return 0;
}

// The pages between shift by one towards the gap. Moving 1 to 3 in A B C D shifts C and D down and
// gives A C D B.
void MovePage(int32_t from, int32_t to) {
  SketchDocument* document = ActiveDocument();
  const int32_t count = DocumentPageCount(document);
  if (!document || from < 0 || from >= count || to < 0 || to >= count || from == to) return;
  Sketch** pages = Pages(document);
  Sketch* moved = pages[from];
  if (from < to) {
    std::memmove(pages + from, pages + from + 1, size_t(to - from) * sizeof(Sketch*));
  } else {
    std::memmove(pages + to + 1, pages + to, size_t(from - to) * sizeof(Sketch*));
  }
  pages[to] = moved;
  MarkDocumentChanged(document);
  RebuildTabs(document);
}

void DeletePage(int32_t n) {
  SketchDocument* document = ActiveDocument();
  const int32_t count = DocumentPageCount(document);
  if (!document || n < 0 || n >= count) return;
  Sketch* page = DocumentPage(document, n);
  // The front page is switched away from before it is taken out; if that fails, nothing is
  // deleted. The only page of a document has no neighbour to switch to.
  if (document->frontPage == page && count > 1) {
    if (SwitchToPage(document, n == count - 1 ? n - 1 : n + 1) != kResultOk) return;
    if (CurrentSketch() == page) SetCurrentSketch(document->frontPage, nullptr);
  }
  if (!RemoveDocumentItem(kDocumentPages, document, n, 0)) return;
  // With no edit open PageInSnapshot answers 0, so the page is destroyed at once.
  if (!PageInSnapshot(page)) DestroyRemovedPage(page);
  RebuildTabs(document);
}

ResultCode SetPageName(SketchDocument* document, int32_t n, const char16_t* name) {
  Sketch* page = DocumentPage(document, n);
  if (!page) return kResultOk;
  std::u16string wanted(name ? name : u"");
  if (wanted.size() > size_t(kPageNameLength)) wanted.resize(kPageNameLength);
  // A name equal to the page's own number is stored as no name, so it follows the page when it
  // moves: "3" on page n = 2 leaves it unnamed.
  if (wanted == NumberText(n + 1)) wanted.clear();
  const std::u16string current(page->pageName ? page->pageName : u"");
  if (wanted == current) return kResultOk;
  const ResultCode result = SetSketchName(wanted.empty() ? nullptr : wanted.c_str(), page);
  RebuildTabs(document);
  MarkDocumentChanged(document);
  return result != kResultOk ? kResultOutOfMemory : kResultOk;
}

int32_t ToolsListCount() { return gEdit ? int32_t(gEdit->tools.size()) : 0; }

// The length is that of the whole name even when the copy is cut: with size 5, a name of 8
// characters copies 4 and returns 8.
int GetDocumentToolName(int32_t n, char16_t* buffer, int size) {
  if (!gEdit || n < 0 || n >= ToolsListCount()) return -1;
  const char16_t* name = gEdit->tools[size_t(n)].name;
  const int length = int(std::char_traits<char16_t>::length(name));
  if (buffer && size > 0) CopyName(buffer, name, std::min(length, size - 1));
  return length;
}

// Changes the listed name and flags the entry; ApplyTools stores the name in the tool on OK.
void SetDocumentToolName(int32_t n, const char16_t* name) {
  if (!gEdit || n < 0 || n >= ToolsListCount()) return;
  ToolsListEntry& listed = gEdit->tools[size_t(n)];
  CopyName(listed.name, name, kDocumentToolNameLength);
  ToolList* list = DocumentToolList(gEdit->document);
  if (!list || listed.index < 0 || listed.index >= int32_t(list->count)) return;
  ToolListEntry& entry = ToolListItems(list)[listed.index];
  entry.flags |= kToolEntryRenamedInDialog;
  if (!entry.tool) return;
  // The use count is raised just for the duration of the title update, and the entry is looked up
  // afresh to lower it.
  ++entry.useCount;
  InteractionServices().UpdateScriptViewTitle(entry.tool);
  --ToolListItems(list)[listed.index].useCount;
}

// Reorders only the dialog's list; ApplyTools carries the order over. Since the entry is erased
// first, to is its final place: moving 0 to 2 in A B C gives B C A.
void MoveDocumentTool(int32_t from, int32_t to) {
  const int32_t count = ToolsListCount();
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
  std::vector<ToolsListEntry>& tools = gEdit->tools;
  const ToolsListEntry moved = tools[size_t(from)];
  tools.erase(tools.begin() + from);
  tools.insert(tools.begin() + to, moved);
}

// The tool stays in the tool list, only flagged, so that a cancel can keep it by clearing the
// flag.
void DeleteDocumentTool(int32_t n) {
  if (!gEdit || n < 0 || n >= ToolsListCount()) return;
  ToolList* list = DocumentToolList(gEdit->document);
  const int32_t index = gEdit->tools[size_t(n)].index;
  if (list && index >= 0 && index < int32_t(list->count)) ToolListItems(list)[index].flags |= kToolEntryDeletedInDialog;
  gEdit->tools.erase(gEdit->tools.begin() + n);
}

// The tool must already be at the end of the tool list, because the last entry is the one flagged
// and listed.
int AddDocumentToolEntry() {
  if (!gEdit) return 0;
  ToolList* list = DocumentToolList(gEdit->document);
  if (!list || list->count == 0) return 0;
  const int32_t last = int32_t(list->count) - 1;
  ToolListItems(list)[last].flags |= kToolEntryNew | kToolEntryAddedInDialog;
  ToolsListEntry entry{last, {}};
  GetToolListEntryName(entry.name, kDocumentToolNameLength + 1, list, last);
  gEdit->tools.push_back(entry);
  return 1;
}
