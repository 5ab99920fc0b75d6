/*
 * Holds the state of one open formatted-text editor: the tree, the selection, the blinking caret,
 * the format at the selection and the undo history. Selection changes pass through
 * SetEditorSelection, which moves the caret line, asks for a redraw where the highlight changes
 * and announces the new format. An edit must call TakeEditorSnapshot before it alters the tree,
 * because the snapshot copies the tree as it stands. Undo and redo steps share one array, the undo
 * steps first and the redo steps directly after them.
 */
#include "text/editor/mfs_editor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "model/service_ops.h"
#include "render/draw_port.h"
#include "text/mfs/mfs_query.h"
#include "text/styles/text_style_ops.h"

namespace {

constexpr int32_t kBlinkMilliseconds = 500;
// The command category of the editor's undo and redo items.
constexpr uint32_t kEditorUndoCommandMask = 0x40;

int32_t CaretCount(const MfsEditor* editor) { return editor->tree ? std::max(editor->tree->caretCount, 0) : 0; }

// XOR drawing means a second call with the same end points removes the line. Each call must
// therefore be matched by caretShown, and the stored end points may change only while the line is
// off the screen.
void DrawCaretLine(MfsEditor* editor) {
  DrawXorLine(editor->context.text.Port, editor->caretTop, editor->caretBottom, 1);
}

void StartBlink(MfsEditor* editor) {
  GetTimeStamp(&editor->blinkDeadline);
  AddMilliseconds(&editor->blinkDeadline, kBlinkMilliseconds);
}

void QueueUndoRefresh() { InteractionServices().MarkCommandMaskDirty(kEditorUndoCommandMask); }

// Clears each slot as well as freeing its tree, so no stale pointer stays behind; the caller
// adjusts the counts.
void FreeHistory(MfsEditor* editor, int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count; ++i) {
    FreeMfsNode(editor->history[i].tree);
    editor->history[i] = {};
  }
}

// With undoCount 3 and redoCount 2, the redo steps are slots 3 and 4.
void DropRedoSteps(MfsEditor* editor) {
  FreeHistory(editor, editor->undoCount, editor->redoCount);
  editor->redoCount = 0;
}

}  // namespace

// --- helpers shared by the editor's files ---

void PlaceEditorOrigin(MfsEditor* editor) {
  if (!editor->tree) return;
  // Layout comes first because the ascent used below is a result of it.
  if (editor->tree->layoutState != kMfsClean) LayoutMfsTree(editor->tree, &editor->context);
  editor->context.text.X = editor->box.left;
  // The text position is the baseline: a box top of 100 and an ascent of 12 give Y 112. The sum is
  // made in 64 bits so it cannot overflow before it is saturated.
  editor->context.text.Y = SaturateMfsPosition(int64_t{editor->box.top} + editor->tree->ascent);
}

void RedrawEditor(MfsEditor* editor) {
  if (editor->callbacks.redraw) editor->callbacks.redraw(editor);
}

void EditorBeep() { Host().Beep(); }

// --- opening and closing ---

MfsEditor* OpenMfsEditor(MfsNode* tree, const MfsDrawContext* context, const Rect16& box,
                         const MfsEditorCallbacks* callbacks) {
  if (!tree || !context) return nullptr;
  // The zero fill supplies the rest of the starting state: caret at 0, empty history, no caret on
  // screen. On failure the tree has not been touched and remains the caller's.
  auto* editor = static_cast<MfsEditor*>(EngineAlloc(sizeof(MfsEditor), AllocZeroFill));
  if (!editor) return nullptr;
  editor->context = *context;
  if (editor->context.zoom <= 0.0f) editor->context.zoom = 1.0f;
  editor->context.depth = 0;
  editor->box = box;
  editor->tree = tree;
  editor->newStep = 1;
  editor->activeEnd = 1;
  if (callbacks) editor->callbacks = *callbacks;
  PlaceEditorOrigin(editor);
  AnnounceEditorFormat(editor);
  ShowEditorCaret(editor);
  return editor;
}

MfsNode* CloseMfsEditor(MfsEditor* editor, int commit) {
  if (!editor) return nullptr;
  HideEditorCaret(editor);
  // The callback runs while the editor and its tree are still intact; commit is only passed on to
  // it.
  if (editor->callbacks.close) editor->callbacks.close(editor, commit);
  FreeHistory(editor, 0, editor->undoCount + editor->redoCount);
  // The current tree is not freed but handed back to the caller; only the copies in the history
  // go.
  MfsNode* tree = editor->tree;
  std::free(editor);
  return tree;
}

// --- selection ---

void SetEditorSelection(int32_t from, MfsEditor* editor, int32_t to) {
  if (!editor) return;
  const int32_t n = CaretCount(editor);
  from = std::clamp(from, 0, n);
  to = std::clamp(to, 0, n);
  if (from > to) std::swap(from, to);
  // An unchanged selection ends here, with no redraw, no announcement and no new undo step.
  if (from == editor->from && to == editor->to) return;
  const bool oldEmpty = editor->from == editor->to;
  // Must run before from and to change, since HideEditorCaret ignores a non-empty selection.
  if (oldEmpty) HideEditorCaret(editor);
  editor->from = from;
  editor->to = to;
  const bool newEmpty = from == to;
  if (newEmpty) ShowEditorCaret(editor);
  // A move from caret to caret needs no redraw, because the XOR line is simply erased and drawn
  // elsewhere.
  if (!newEmpty || !oldEmpty) RedrawEditor(editor);
  AnnounceEditorFormat(editor);
  // Moving the selection closes the current undo step, so the next edit takes its own snapshot,
  // unless snapshots are suspended.
  if (editor->suspendCount <= 0) editor->newStep = 1;
}

void SelectAllInEditor(MfsEditor* editor) {
  if (!editor) return;
  SetEditorSelection(0, editor, CaretCount(editor));
}

// --- the caret ---

void ShowEditorCaret(MfsEditor* editor) {
  if (!editor || editor->from != editor->to || !editor->tree) return;
  // A caret already shown is taken away first, so that its line is never inverted twice.
  if (editor->caretShown) DrawCaretLine(editor);
  editor->caretShown = 1;
  // A format chosen for typing lasts only until the caret is next shown; code that wants to keep
  // it must set it again afterwards, as BreakLine does.
  editor->typingFormat = {};
  PlaceEditorOrigin(editor);
  int32_t topX = 0, topY = 0, bottomX = 0, bottomY = 0;
  CaretRectangle(editor->tree, &editor->context, editor->from, &topX, &topY, &bottomX, &bottomY);
  // The end points are kept so that hiding erases the line exactly where it was drawn, even if the
  // layout has changed since.
  editor->caretTop = PackEditorPoint(topX, topY);
  editor->caretBottom = PackEditorPoint(bottomX, bottomY);
  DrawCaretLine(editor);
  StartBlink(editor);
}

void HideEditorCaret(MfsEditor* editor) {
  if (!editor || editor->from != editor->to) return;
  // A zero deadline stops BlinkCaret. In the dark phase of a blink there is no line to erase,
  // hence the test that follows.
  editor->blinkDeadline = 0;
  if (!editor->caretShown) return;
  DrawCaretLine(editor);
  editor->caretShown = 0;
}

void BlinkCaret(MfsEditor* editor) {
  if (!editor || editor->from != editor->to || editor->blinkDeadline == 0) return;
  if (!TimeStampReached(editor->blinkDeadline)) return;
  DrawCaretLine(editor);
  // The flag flips with every draw, keeping it in step with the XOR line.
  editor->caretShown = editor->caretShown ? 0 : 1;
  StartBlink(editor);
}

// --- drawing ---

void DrawEditor(MfsEditor* editor) {
  if (!editor || !editor->tree) return;
  PlaceEditorOrigin(editor);
  if (editor->from < editor->to) {
    HighlightMfsRange(&editor->context, editor->tree, editor->from, editor->to, editor->highlightMode == 0);
  }
  DrawMfsTree(editor->tree, &editor->context, editor->context.hasClip ? &editor->context.clip : nullptr);
  // Only the lit phase draws the line; the flag and the blink deadline stay as they are.
  if (editor->from == editor->to && editor->caretShown) DrawCaretLine(editor);
}

// --- formats ---

void ComputeEditorFormat(TextStyle* format, MfsEditor* editor) {
  if (!format) return;
  *format = {};
  if (!editor || !editor->tree) return;
  if (editor->tree->layoutState != kMfsClean) LayoutMfsTree(editor->tree, &editor->context);
  const int32_t n = CaretCount(editor);
  const int32_t from = editor->from, to = editor->to;
  if (from < to) {
    GetStyleOfRange(editor->tree, format, &editor->context, from, to, 0);
    return;
  }
  // A caret takes the format of the character before it, so caret 5 reads range 4..5. Caret 0
  // reads 0..1 instead, and an empty text uses the context's style.
  if (n == 0) {
    *format = editor->context.text.Style;
  } else if (from > 0) {
    GetStyleOfRange(editor->tree, format, &editor->context, from - 1, from, 0);
  } else {
    GetStyleOfRange(editor->tree, format, &editor->context, 0, 1, 1);
  }
  // Pending typing choices are merged last and only for a caret; a non-empty selection returned
  // earlier.
  MergeStyleInto(&editor->typingFormat, format);
}

void AnnounceEditorFormat(MfsEditor* editor) {
  if (!editor) return;
  // currentFormat is refreshed even when no callback is set.
  ComputeEditorFormat(&editor->currentFormat, editor);
  if (editor->callbacks.formatChanged) editor->callbacks.formatChanged(editor, &editor->currentFormat);
}

// --- undo ---

int TakeEditorSnapshot(MfsEditor* editor, int step) {
  if (!editor) return 0;
  // A nonzero step copies nothing; it only closes the current step so that the next edit starts a
  // new one.
  if (step) {
    if (editor->suspendCount <= 0) editor->newStep = 1;
    return 0;
  }
  // An edit: whatever was undone can no longer be redone.
  DropRedoSteps(editor);
  int kept = 0;
  // Edits made while newStep stays 0 share the copy taken before the first of them, so one Undo
  // reverts them together.
  if (editor->newStep || editor->undoCount == 0) {
    // The copy is laid out when an Undo or Redo brings it back, not on every step.
    MfsNode* copy = CopyMfsTree(editor->tree);
    if (copy) {
      // A full history loses its oldest step. The redo steps are already gone, so shifting the
      // undo steps down moves everything in use.
      if (editor->undoCount == kEditorUndoLimit) {
        FreeMfsNode(editor->history[0].tree);
        std::memmove(&editor->history[0], &editor->history[1], sizeof(MfsEditorState) * (kEditorUndoLimit - 1));
        editor->history[kEditorUndoLimit - 1] = {};
        --editor->undoCount;
      }
      editor->history[editor->undoCount++] = {copy, editor->from, editor->to};
      kept = 1;
      QueueUndoRefresh();
    }
  }
  editor->newStep = 0;
  return kept;
}

int SwapEditorUndoState(MfsEditor* editor, int redo) {
  if (!CanSwapEditorUndo(editor, redo)) return 0;
  HideEditorCaret(editor);
  // The swap leaves the present state in the slot it empties, turning that slot into the opposite
  // step. With 3 undo steps and no redo, Undo swaps with slot 2 and leaves counts of 2 and 1; Redo
  // then picks slot 2 again.
  const int32_t k = redo ? editor->undoCount : editor->undoCount - 1;
  MfsEditorState& state = editor->history[k];
  std::swap(editor->tree, state.tree);
  std::swap(editor->from, state.from);
  std::swap(editor->to, state.to);
  if (redo) {
    ++editor->undoCount;
    --editor->redoCount;
  } else {
    --editor->undoCount;
    ++editor->redoCount;
  }
  editor->newStep = 1;
  editor->activeEnd = 1;
  editor->verticalMemory = 0;
  PlaceEditorOrigin(editor);
  RedrawEditor(editor);
  ShowEditorCaret(editor);
  QueueUndoRefresh();
  AnnounceEditorFormat(editor);
  return 1;
}

int CanSwapEditorUndo(const MfsEditor* editor, int redo) {
  if (!editor) return 0;
  return (redo ? editor->redoCount : editor->undoCount) > 0 ? 1 : 0;
}

// Suspensions nest, and a surplus release is ignored. While the count is above 0, selection
// changes do not open a new undo step, so a compound edit can be undone as one.
void SuspendEditorSnapshots(MfsEditor* editor, int on) {
  if (!editor) return;
  if (on) {
    ++editor->suspendCount;
  } else if (editor->suspendCount > 0) {
    --editor->suspendCount;
  }
}
