/*
 * Turns the selection into a block of memory holding a tool sketch's body, and plugs this copy and
 * the matching paste into the edit commands' links. The temporary tool sketch lives only inside
 * the copy.
 */
#include "storage/tool_clipboard.h"

#include <cstdlib>

#include "foundation/stream_handles.h"
#include "interact/custom_tools/tool_define.h"
#include "model/sketch.h"
#include "storage/document_file.h"
#include "storage/sketch_body.h"

ResultCode CopySelectionAsToolBody(int cut, void** body, uint32_t* length) {
  *body = nullptr;
  *length = 0;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // Link buttons name their pages by id while the copy is made.
  DocumentFileLinks().RemapLinkButtonPages(sketch, 0);
  Sketch* tool = nullptr;
  ResultCode result = CopySelectionAsToolSketch(cut, &tool);
  if (result != kResultOk) return result;
  StreamHandle stream = kNoStream;
  result = OpenMemoryWriteStream(4096, &stream, 1);
  if (result == kResultOk) result = WriteSketchBody(stream, tool, 0, 0, kSaveCurrent);
  if (!IsFailure(result)) {
    // Once the contents are taken the block belongs to the caller and the stream is no longer
    // freed here.
    uint32_t size = 0;
    *body = TakeStreamContents(stream, &size);
    *length = size;
    if (!*body) {
      // The contents were not handed over: the stream is still ours.
      FreeStream(stream);
      result = kResultOutOfMemory;
    }
  } else if (stream != kNoStream) {
    FreeStream(stream);
  }
  DestroySketch(tool);
  // Results that are not failures become kResultOk.
  return IsFailure(result) ? result : kResultOk;
}

// Starts from the links in force, so just these two entries change.
EditCommandLinks CustomToolEditLinks() {
  EditCommandLinks links = InstalledEditCommandLinks();
  links.CopySelectionAsToolBody = CopySelectionAsToolBody;
  links.RebuildPastedBody = RebuildPastedToolBody;
  return links;
}
