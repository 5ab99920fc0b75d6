// Pointer gestures in the editor: selecting by press and drag (by whole words after a double click), and
// dragging the width handle to set the paragraph's wrap width.
#include <algorithm>
#include <cstdlib>

#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_query.h"
#include "text/mfs/paragraphs.h"

namespace {

// A press held this long extends the selection from its caret as the pointer moves; released sooner it may
// begin a double click.
constexpr int32_t kHoldMilliseconds = 250;
constexpr int32_t kDoubleClickMilliseconds = 500;
constexpr int32_t kDoubleClickSlop = 4;

struct EditorHit {
  int32_t caret;
  int32_t side;  // the point lies on the trailing half of the character before the caret
};

EditorHit HitEditor(MfsEditor* editor, uint32_t point) {
  PlaceEditorOrigin(editor);
  const int x = EditorPointX(point), y = EditorPointY(point);
  EditorHit hit{};
  HitTestMfs(editor->tree, &editor->context, x, y, &hit.caret);
  int32_t topX = 0, bottomX = 0;
  CaretRectangle(editor->tree, &editor->context, hit.caret, &topX, nullptr, &bottomX, nullptr);
  hit.side = 2 * x < topX + bottomX ? 1 : 0;
  return hit;
}

bool HeldPastHoldTime(const MfsEditor* editor) {
  TimeStamp due = editor->tracking.pressed;
  AddMilliseconds(&due, kHoldMilliseconds);
  return TimeStampReached(due) != 0;
}

// Applies a hit to the selection: by words in word mode, else from the anchor (or collapsed to the hit).
void SelectToHit(MfsEditor* editor, const EditorHit& hit, bool extend) {
  MfsEditorTracking& t = editor->tracking;
  int32_t from = hit.caret, to = hit.caret;
  if (t.wordMode) {
    int32_t start = hit.caret, end = hit.caret;
    WordExtent(&start, hit.caret, editor->tree, &editor->context, &end, hit.side != 0);
    if (start < t.wordStart) {
      from = start;
      to = t.wordEnd;
    } else {
      from = t.wordStart;
      to = end;
    }
  } else if (extend) {
    from = std::min(t.anchor, hit.caret);
    to = std::max(t.anchor, hit.caret);
    editor->activeEnd = t.anchor <= hit.caret ? 1 : 0;
  }
  SetEditorSelection(from, editor, to);
}

void EndGesture(MfsEditor* editor) { editor->tracking = {}; }

}  // namespace

void TrackEditorMouse(MfsEditor* editor, uint32_t point, int extend) {
  if (!editor || !editor->tree) return;
  MfsEditorTracking& t = editor->tracking;
  t = {};
  t.gesture = kEditorSelecting;
  GetTimeStamp(&t.pressed);
  t.pressPoint = point;
  const int dx = EditorPointX(point) - EditorPointX(editor->lastPress);
  const int dy = EditorPointY(point) - EditorPointY(editor->lastPress);
  if (editor->doubleClickDeadline != 0 && !TimeStampReached(editor->doubleClickDeadline) &&
      std::abs(dx) <= kDoubleClickSlop && std::abs(dy) <= kDoubleClickSlop && editor->from == editor->to) {
    t.wordMode = 1;
    editor->doubleClickDeadline = 0;
  }
  const EditorHit hit = HitEditor(editor, point);
  editor->pressSide = hit.side;
  // The anchor is the end that does not move: the other one than the active end.
  t.anchor = extend ? (editor->activeEnd ? editor->from : editor->to) : hit.caret;
  if (t.wordMode) {
    WordExtent(&t.wordStart, hit.caret, editor->tree, &editor->context, &t.wordEnd, hit.side != 0);
  }
  SelectToHit(editor, hit, extend != 0);
}

void DragEditorWrapWidth(MfsEditor* editor, int32_t pressX) {
  if (!editor || !editor->tree) return;
  MfsEditorTracking& t = editor->tracking;
  t = {};
  t.gesture = kEditorWrapDragging;
  GetTimeStamp(&t.pressed);
  const int32_t wrap = GetParagraphInfo(editor->tree).wrapWidth;
  const int32_t width = wrap > 0 ? wrap : editor->box.right - editor->box.left;
  t.grabOffset = pressX - editor->box.left - width;
  t.lastWidth = width;
  HideEditorCaret(editor);
}

void MoveEditorPointer(MfsEditor* editor, uint32_t point) {
  if (!editor) return;
  MfsEditorTracking& t = editor->tracking;
  if (t.gesture == kEditorNoGesture) return;
  if (editor->callbacks.idleStep) editor->callbacks.idleStep(editor);
  if (t.gesture == kEditorWrapDragging) {
    const int32_t width = EditorPointX(point) - editor->box.left - t.grabOffset;
    if (width <= 0 || width == t.lastWidth) return;
    t.lastWidth = width;
    if (!SetParagraphWrap(&editor->tree, 1, width)) return;
    PlaceEditorOrigin(editor);
    RedrawEditor(editor);
    return;
  }
  if (!t.extending) {
    // Until the hold time has passed the press only placed the caret.
    if (!HeldPastHoldTime(editor)) return;
    t.extending = 1;
  }
  SelectToHit(editor, HitEditor(editor, point), true);
}

void ReleaseEditorPointer(MfsEditor* editor, uint32_t point) {
  if (!editor) return;
  MfsEditorTracking& t = editor->tracking;
  if (t.gesture == kEditorWrapDragging) {
    EndGesture(editor);
    ShowEditorCaret(editor);
    return;
  }
  if (t.gesture != kEditorSelecting) return;
  if (!t.extending && !HeldPastHoldTime(editor)) {
    // A quick click: a second one soon after, close by, selects a word.
    GetTimeStamp(&editor->doubleClickDeadline);
    AddMilliseconds(&editor->doubleClickDeadline, kDoubleClickMilliseconds);
    editor->lastPress = t.pressPoint;
  } else {
    MoveEditorPointer(editor, point);
  }
  EndGesture(editor);
}

void CancelEditorPointer(MfsEditor* editor) {
  if (!editor) return;
  const bool wrapping = editor->tracking.gesture == kEditorWrapDragging;
  EndGesture(editor);
  if (wrapping) ShowEditorCaret(editor);
}
