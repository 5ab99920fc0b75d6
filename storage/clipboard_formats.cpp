/*
 * Turns a copied selection into clipboard forms and turns script data from the clipboard back into
 * objects. CopyToClipboard opens the clipboard, puts each form and closes it; the pictures are
 * painted from the current sketch by PaintBounds. A paste runs from PasteFromClipboard, which
 * checks the block and copies its body, through PasteSketchData, which reads a scratch sketch, to
 * PlacePastedObjects, which rebuilds, moves, records and selects the objects. The paste position
 * is remembered in the sketch between calls.
 */
#include "storage/clipboard_formats.h"

#include <QBuffer>
#include <QSvgGenerator>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/stream_handles.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/engine_state.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "platform/clipboard.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/paint_pass.h"
#include "render/print_layout.h"
#include "storage/sketch_body.h"

namespace {

// The undo action name of a paste (string group 8).
constexpr uint16_t kPasteUndoAction = 27;
// Pixel memory grows with the square of the scale: 8 already means 64 times the pixels of scale 1.
constexpr int kLargestBitmapScale = 8;
// The sketch's operation code while pasted objects are rebuilt.
constexpr int32_t kPasteOperation = 6;

// Reads byte by byte, so neither alignment nor the host's byte order matters. The top byte is
// widened to unsigned before its shift, since a promoted int could overflow at 24 bits.
uint32_t ReadLE32(const char* at) {
  const auto* b = reinterpret_cast<const uint8_t*>(at);
  return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
}
// The cast restores the sign: the bytes EC FF give 0xFFEC, which is -20.
int16_t ReadLE16(const char* at) {
  const auto* b = reinterpret_cast<const uint8_t*>(at);
  return static_cast<int16_t>(b[0] | b[1] << 8);
}

uint32_t StableIdOf(GenusIndex genus) { return ToU32(GenusTable[ToU32(genus)].StableGenusId); }

// The result needs 32 bits: from -32768 to 32767 the width is 65535, too large for int16_t.
int32_t BoundsWidth(const Rect16& r) { return int32_t(r.right) - r.left; }
int32_t BoundsHeight(const Rect16& r) { return int32_t(r.bottom) - r.top; }

// Draws the bounds of the current sketch into a device in print layout at the resolution.
bool PaintBounds(QPaintDevice* device, const Rect16& bounds, int32_t resolution) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return false;
  DeviceContext* dc = CreateDeviceContext(device);
  if (!dc) return false;
  DrawPort port;
  InitDrawPort(&port, dc);
  port.WindowDc = dc;
  PrintScaleRecord record;
  // Begins a layout that EndPrintLayout must close. Every early return stands above this line, so
  // the pair stays balanced.
  BeginBoundsLayout(&record, bounds, resolution);
  SetPrintClip(&port, &record);
  PaintDirtyRegion(&port, bounds, kPaintPrint, &record);
  // The port draws through the device context, so its graphics holder goes first and the context
  // after it.
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);
  EndPrintLayout(sketch);
  return true;
}

// Writes the header length low byte first, then the header, then the body, with no closing zero
// byte. A header of 8 bytes and a body of 100 make a block of 112 that starts 08 00 00 00.
bool PutScriptData(ClipboardPort& clipboard, uint32_t headerLength, const void* header, const void* body,
                   uint32_t bodyLength) {
  QByteArray block;
  block.reserve(4 + qsizetype(headerLength) + bodyLength);
  const uint8_t length[4] = {static_cast<uint8_t>(headerLength & 0xFF), static_cast<uint8_t>(headerLength >> 8 & 0xFF),
                             static_cast<uint8_t>(headerLength >> 16 & 0xFF), static_cast<uint8_t>(headerLength >> 24)};
  block.append(reinterpret_cast<const char*>(length), 4);
  if (headerLength) block.append(static_cast<const char*>(header), headerLength);
  block.append(static_cast<const char*>(body), bodyLength);
  return clipboard.PutBytes(ClipboardFormatName(kClipboardScript), block);
}

// Only the low 16 bits of the id are kept. An id of 300 would be stored as 2C 01, and
// SetClipboardBytes adds the zero byte that makes it three bytes long.
bool PutMarker(int format, GenusIndex genus) {
  const uint32_t id = StableIdOf(genus);
  const uint8_t marker[2] = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8 & 0xFF)};
  return SetClipboardBytes(marker, sizeof marker, format);
}

int OffersSketchData() {
  const ClipboardFormatsHeld held;
  ClipboardPort& clipboard = Clipboard();
  return clipboard.HasFormat(ClipboardFormatName(kClipboardScript)) ||
                 clipboard.HasFormat(ClipboardFormatName(kClipboardOlderScript))
             ? 1
             : 0;
}

int OffersPicture() {
  const ClipboardFormatsHeld held;
  ClipboardPort& clipboard = Clipboard();
  if (clipboard.HasImage() || clipboard.HasFormat(ClipboardFormatName(kClipboardImageFile))) return 1;
  for (const QString& format : ImageFileMimeTypes()) {
    if (clipboard.HasFormat(format)) return 1;
  }
  return 0;
}

// PasteSketchData takes over the body, so there is nothing to free here on either path.
ResultCode PasteSketchFromClipboard() {
  void* body = nullptr;
  uint32_t length = 0;
  Rect16 bounds{};
  int older = 0;
  if (!PasteFromClipboard(&body, &length, &bounds, &older)) return kResultFailed;
  return PasteSketchData(body, length, bounds, older);
}

int PutEditorText(const char16_t* mfs) {
  if (!mfs) return 0;
  ClipboardPort& clipboard = Clipboard();
  if (!clipboard.Open()) return 0;
  size_t units = 0;
  while (mfs[units]) ++units;
  // The length leaves out the terminating zero unit; SetClipboardBytes adds a single zero byte, so
  // two units become 5 bytes.
  const bool put = SetClipboardBytes(mfs, static_cast<uint32_t>(units * sizeof(char16_t)), kClipboardMfsText);
  // Close stands first in the condition so that it runs even when the put was refused.
  return clipboard.Close() && put ? 1 : 0;
}

// The source needs no terminator, because the count decides. A count of 0 still yields a block
// holding just the zero unit, so null means only that memory was short.
char16_t* NewText(const char16_t* units, size_t count) {
  auto* text = static_cast<char16_t*>(EngineAlloc((count + 1) * sizeof(char16_t), 0));
  if (!text) return nullptr;
  if (count) std::memcpy(text, units, count * sizeof(char16_t));
  text[count] = 0;
  return text;
}

int TakeEditorText(char16_t** text, int* mfs) {
  *text = nullptr;
  *mfs = 0;
  ClipboardPort& clipboard = Clipboard();
  const QString mfsFormat = ClipboardFormatName(kClipboardMfsText);
  if (clipboard.HasFormat(mfsFormat)) {
    // Once the formatted form is offered it is used even if empty; plain text is not tried as a
    // second choice.
    const QByteArray bytes = clipboard.Bytes(mfsFormat);
    // UTF-16 units up to the first zero unit (the block ends with a zero byte of its own).
    std::vector<char16_t> units(static_cast<size_t>(bytes.size()) / sizeof(char16_t));
    if (!units.empty()) std::memcpy(units.data(), bytes.constData(), units.size() * sizeof(char16_t));
    // Without a zero unit the search stops at the end of the vector and all units are taken. An
    // odd last byte was already dropped by the division: 5 bytes give 2 units.
    const auto end = std::find(units.begin(), units.end(), u'\0');
    *text = NewText(units.data(), static_cast<size_t>(end - units.begin()));
    *mfs = 1;
    return *text ? 1 : 0;
  }
  if (!clipboard.HasText()) return 0;
  const QString plain = clipboard.Text();
  *text = NewText(reinterpret_cast<const char16_t*>(plain.utf16()), static_cast<size_t>(plain.size()));
  return *text ? 1 : 0;
}

// Moves points by the offset; lengths and angles stay.
void TranslateValues(const void* context, double* values, int count) {
  const auto* offset = static_cast<const double*>(context);
  // The count is in points, not doubles: a count of 2 changes values[0] to values[3], x and y in
  // turn.
  for (int i = 0; i < count; ++i) {
    values[2 * i] += offset[0];
    values[2 * i + 1] += offset[1];
  }
}

}  // namespace

const QString* RegisterClipboardFormats() {
  // The order must match the ClipboardFormat values, which index this array. Another running copy
  // of the program finds the data by these names, so changing one breaks the exchange.
  static const QString names[kClipboardFormatCount] = {
      QStringLiteral("VMR400ScriptFormat"),       QStringLiteral("VMR500ScriptFormat"),
      QStringLiteral("VMR400MfsFormat"),          QStringLiteral("VMR500PNGImageFormat"),
      QStringLiteral("VMR500PictureGenusFormat"), QStringLiteral("VMR500DrawingGenusFormat"),
  };
  return names;
}

QString ClipboardFormatName(int format) {
  if (format < 0 || format >= kClipboardFormatCount) return QString();
  return RegisterClipboardFormats()[format];
}

// The bytes are copied into the block, so the caller may free its own as soon as this returns, as
// CopyToClipboard does with the image file bytes.
bool SetClipboardBytes(const void* bytes, uint32_t length, int format) {
  QByteArray block(static_cast<const char*>(bytes), static_cast<qsizetype>(length));
  block.append('\0');
  return Clipboard().PutBytes(ClipboardFormatName(format), block);
}

uint32_t ClipboardObjectGenus() {
  const ClipboardFormatsHeld held;
  ClipboardPort& clipboard = Clipboard();
  if (clipboard.HasFormat(ClipboardFormatName(kClipboardDrawingMarker))) return StableIdOf(Genus::kDrawing);
  if (clipboard.HasFormat(ClipboardFormatName(kClipboardPictureMarker))) return StableIdOf(Genus::kPicture);
  return 0;
}

bool RenderClipboardMetafile(const Rect16& bounds, QByteArray* svg) {
  const int32_t width = BoundsWidth(bounds), height = BoundsHeight(bounds);
  if (width <= 0 || height <= 0) return false;
  // Declared before the generator so that it is destroyed after it; the generator writes into this
  // buffer.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  const int32_t resolution = std::max<int32_t>(1, LivePreferences().resolutionBase);
  generator.setResolution(resolution);
  generator.setSize(QSize(width, height));
  generator.setViewBox(QRect(0, 0, width, height));
  // QSvgGenerator completes its document when painting ends, so the buffer is read only after
  // PaintBounds has returned.
  if (!PaintBounds(&generator, bounds, PrintScreenResolution())) return false;
  *svg = buffer.data();
  return !svg->isEmpty();
}

bool RenderClipboardBitmap(int scale, const Rect16& bounds, QImage* bitmap) {
  // A scale of 0 becomes 1 and a scale of 20 becomes 8.
  scale = std::clamp(scale, 1, kLargestBitmapScale);
  const int32_t width = BoundsWidth(bounds), height = BoundsHeight(bounds);
  if (width <= 0 || height <= 0) return false;
  QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return false;
  // A new QImage has undefined pixels, so whatever the sketch leaves unpainted would show garbage
  // without this fill.
  image.fill(Qt::white);
  // The resolution grows with the image, so the drawing fills it: bounds of 100 by 50 at scale 2
  // are painted into 200 by 100 pixels at twice the screen resolution.
  if (!PaintBounds(&image, bounds, PrintScreenResolution() * scale)) return false;
  *bitmap = image.convertToFormat(QImage::Format_ARGB32);
  return !bitmap->isNull();
}

ResultCode CopyToClipboard(const Rect16& bounds, GObj* singlePicture, uint32_t headerLength, int withPictures,
                           const char16_t* text, void* body, uint32_t bodyLength, const void* header) {
  // Frees the body on every way out, including a clipboard that will not open. It uses std::free,
  // so the block must come from a matching allocator.
  struct BodyOwner {
    void* block;
    ~BodyOwner() { std::free(block); }
  } owner{body};
  RegisterClipboardFormats();
  ClipboardPort& clipboard = Clipboard();
  if (!clipboard.Open()) return kResultFailed;
  bool put = true;
  Rect16 pictureBounds = bounds;
  if (singlePicture) {
    QImage image;
    void* fileBytes = nullptr;
    uint32_t fileLength = 0, marker = 0;
    if (EditLinks().PictureClipboardForms(singlePicture, &image, &fileBytes, &fileLength, &marker)) {
      // The call stands before "&& put" here and below, so one refused form lowers the result
      // without keeping the later forms from being tried.
      put = clipboard.PutImage(image) && put;
      if (fileBytes) put = SetClipboardBytes(fileBytes, fileLength, kClipboardImageFile) && put;
      std::free(fileBytes);
      if (marker == StableIdOf(Genus::kDrawing)) {
        put = PutMarker(kClipboardDrawingMarker, Genus::kDrawing) && put;
      } else if (marker) {
        put = PutMarker(kClipboardPictureMarker, Genus::kPicture) && put;
      }
    } else {
      // The picture could not give its own forms, so it is painted like any other object, within
      // its own bounds, even if the caller asked for no pictures.
      pictureBounds = singlePicture->bounds;
      withPictures = 1;
    }
  }
  QByteArray svg;
  QImage bitmap;
  if (withPictures) {
    // Both render results are ignored on purpose: a failure leaves svg empty or bitmap null, and
    // that form is left out without failing the copy.
    if (!LivePreferences().clipboardBitmapOnly) RenderClipboardMetafile(pictureBounds, &svg);
    RenderClipboardBitmap(LivePreferences().clipboardBitmapScale, pictureBounds, &bitmap);
  }
  if (!svg.isEmpty()) put = clipboard.PutBytes(QString::fromLatin1(kSvgMimeType), svg) && put;
  if (!bitmap.isNull()) put = clipboard.PutImage(bitmap) && put;
  if (body) put = PutScriptData(clipboard, headerLength, header, body, bodyLength) && put;
  if (text) put = clipboard.PutText(QString::fromUtf16(text)) && put;
  // Closed before the results are looked at, so a refused form cannot leave the clipboard open.
  const bool closed = clipboard.Close();
  return closed && put ? kResultOk : kResultFailed;
}

// On false *body is null and *length is 0, but *older is not written, so callers must test the
// result before using it.
bool PasteFromClipboard(void** body, uint32_t* length, Rect16* bounds, int* older) {
  *body = nullptr;
  *length = 0;
  RegisterClipboardFormats();
  ClipboardPort& clipboard = Clipboard();
  QByteArray block;
  int isOlder = 0;
  if (clipboard.HasFormat(ClipboardFormatName(kClipboardScript))) {
    block = clipboard.Bytes(ClipboardFormatName(kClipboardScript));
  } else if (clipboard.HasFormat(ClipboardFormatName(kClipboardOlderScript))) {
    block = clipboard.Bytes(ClipboardFormatName(kClipboardOlderScript));
    isOlder = 1;
  } else {
    return false;
  }
  // Outside input: the block must hold its header, whose length must be 8.
  constexpr qsizetype kHeadBytes = 4 + kScriptHeaderLength;
  // The smallest block accepted is 12 bytes: 4 for the length and 8 for the bounds. The size is
  // tested first, so the length is not read from a shorter block.
  if (block.size() < kHeadBytes || ReadLE32(block.constData()) != kScriptHeaderLength) return false;
  // Keeps the remaining length below 2^31, so the cast to uint32_t further down cannot cut it.
  if (block.size() - kHeadBytes > std::numeric_limits<uint32_t>::max() / 2) return false;
  const char* at = block.constData() + 4;
  *bounds = {ReadLE16(at), ReadLE16(at + 2), ReadLE16(at + 4), ReadLE16(at + 6)};
  const auto rest = static_cast<uint32_t>(block.size() - kHeadBytes);
  // An empty body still gets a one-byte request, so that null can stand for failure alone. The
  // copy is needed because the QByteArray ends with this function.
  void* copy = EngineAlloc(std::max<uint32_t>(rest, 1), 0);
  if (!copy) return false;
  if (rest) std::memcpy(copy, block.constData() + kHeadBytes, rest);
  *body = copy;
  *length = rest;
  *older = isOlder;
  return true;
}

ResultCode PasteSketchData(void* body, uint32_t length, const Rect16& bounds, int older) {
  StreamHandle stream = kNoStream;
  if (OpenMemoryReadStream(body, &stream, length) != kResultOk) {
    // The stream owns the body once it has a handle, and freeing it frees the body. Without a
    // handle the body is still ours; doing both would free it twice.
    if (stream != kNoStream) {
      FreeStream(stream);
    } else {
      std::free(body);
    }
    return kResultOutOfMemory;
  }
  FormatSettings settings = InitSaveFormatSettings(older ? kSavePreviousVersion : kSaveCurrent);
  settings.sectionKind = kSectionTool;
  settings.sectionVersion = kScriptSectionVersion;
  Sketch* scratch = nullptr;
  ResultCode result = ReadSketchBody(settings, stream, nullptr, nullptr, &scratch, 1);
  FreeStream(stream);
  if (!IsFailure(result) && scratch) {
    const ResultCode placed = PlacePastedObjects(scratch, bounds);
    if (placed != kResultOk) result = placed;
  }
  // A read that fails part way may still have made a scratch sketch, so this depends on the
  // pointer and not on the result.
  if (scratch) DestroySketch(scratch);
  return result;
}

// Steps on from the last paste if there is one, else uses the copy origin, taken relative to the
// window. A place that misses the window is replaced by its centre. With a last x of 790 and a
// window from 0 to 800, the step gives 810, so the paste is centred; bounds from 100 to 300 then
// get x = (0 + 800 + 100 - 300) / 2 = 300.
void NextPastePosition(Sketch* sketch, const Rect16& bounds, int32_t* x, int32_t* y) {
  const Rect16& window = sketch->windowRect;
  bool placed = false;
  if (sketch->lastPastePosition != kNoPastePosition) {
    *x = PackedX(sketch->lastPastePosition) + kPasteStep;
    *y = PackedY(sketch->lastPastePosition) + kPasteStep;
    placed = true;
  } else if (CopyOrigin() != kNoPastePosition) {
    *x = window.left + PackedX(CopyOrigin());
    *y = window.top + PackedY(CopyOrigin());
    placed = true;
  }
  const int32_t width = BoundsWidth(bounds), height = BoundsHeight(bounds);
  // Testing placed first matters: without a last position or copy origin, *x and *y have not been
  // set here. Touching the window's edge counts as meeting it.
  const bool meets =
      placed && *x <= window.right && *x + width >= window.left && *y <= window.bottom && *y + height >= window.top;
  if (!meets) {
    // Centred in the window, halved toward zero.
    *x = (int32_t(window.left) + window.right + bounds.left - bounds.right) / 2;
    *y = (int32_t(window.top) + window.bottom + bounds.top - bounds.bottom) / 2;
  }
  // Stored after centring too, so the next paste steps on from the centre.
  sketch->lastPastePosition = PackPoint16(*x, *y);
}

ResultCode PlacePastedObjects(Sketch* pasted, const Rect16& bounds) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !pasted) return kResultFailed;
  int32_t x = 0, y = 0;
  NextPastePosition(sketch, bounds, &x, &y);
  // The distance from the copied place to the new one: bounds starting at x 100 and pasted at 120
  // move by 20.
  const double offset[2] = {double(x - bounds.left), double(y - bounds.top)};

  const int32_t operation = sketch->operationCode;
  sketch->operationCode = kPasteOperation;
  GObj* chain = nullptr;
  const ResultCode rebuilt = EditLinks().RebuildPastedBody(pasted, &chain);
  std::vector<GObj*> created;
  // Gathered into a vector because chainLink is rewritten below for the undo record.
  for (GObj* object = chain; object; object = object->chainLink) created.push_back(object);
  for (GObj* object : created) {
    const GObjClass& row = GObjClassOf(object->classIndex);
    if (!row.MapGeometry) continue;
    // Objects whose constraint carries this flag are left where the rebuild put them.
    if (ConstraintAt(object->constraintIndex).Flags & kConstraintPointKeepsPosition) continue;
    row.MapGeometry(object, object, offset, TranslateValues);
  }
  // Restored before the result is tested, so a failed rebuild does not leave the sketch in the
  // paste operation.
  sketch->operationCode = operation;
  if (IsFailure(rebuilt)) return rebuilt;
  // Nothing was made: no undo entry is written and the old selection stays, though the paste
  // position has already moved on.
  if (created.empty()) return kResultOk;

  // The creation record lists each object after all of its descendants (the newest first), so that Redo puts
  // them back parents first, in the order the paste made them.
  for (size_t i = 0; i < created.size(); ++i) created[i]->chainLink = i > 0 ? created[i - 1] : nullptr;
  if (RecordObjectsUndoOfType({kPasteUndoAction, kUndoGenusFromSelection}, kUndoConstruct, created.back(), 0) !=
      kResultOk) {
    // Without an undo record the paste is taken back, newest object first, so that descendants go
    // before the objects they were built on.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      InvalidateObject(*it);
      DestroyGObj(*it, 1, 1);
    }
    return kResultOutOfMemory;
  }
  // Waits until the undo record exists, so running out of memory there leaves the user's selection
  // as it was.
  DeselectAll();
  // Each label is placed from its anchor and offset as the copy carried them, as a document read places it.
  for (GObj* object : created) {
    // Invalidated on both sides of the recompute, since it may change the area the object covers:
    // once for the old place, once for the new.
    InvalidateObject(object);
    RecomputeGObj(object, nullptr, 1);
    InvalidateObject(object);
    if (IsShownObject(object)) SelectGObj(object);
  }
  return kResultOk;
}

void UpdateClipboardAvailability() {
  RegisterClipboardFormats();
  // Every question below is answered from one reading of what the clipboard offers.
  const ClipboardFormatsHeld held;
  ClipboardPort& clipboard = Clipboard();
  const int hasText = clipboard.HasText() ? 1 : 0;
  const int hasMfs = clipboard.HasFormat(ClipboardFormatName(kClipboardMfsText)) ? 1 : 0;
  uint32_t genus = ClipboardObjectGenus();
  // With no marker on the clipboard, the picture genus is reported, so the engine is not handed 0.
  if (!genus) genus = StableIdOf(Genus::kPicture);
  SetClipboardAvailability(OffersSketchData(), hasText, hasText, hasMfs, OffersPicture(), GenusId{genus});
}

// Designated initialisers must follow the order in which ClipboardServiceOps declares its fields.
ClipboardServiceOps ClipboardStorageOps() {
  return ClipboardServiceOps{
      .CopyToClipboard = CopyToClipboard,
      .OffersSketchData = OffersSketchData,
      .PasteSketchFromClipboard = PasteSketchFromClipboard,
      .OffersPicture = OffersPicture,
      .PutEditorText = PutEditorText,
      .TakeEditorText = TakeEditorText,
  };
}
