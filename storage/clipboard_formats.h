#pragma once
// The clipboard forms of a copy and the paste of the program's own script data. A copy puts several forms
// at once: a vector picture (SVG) and a bitmap of the copied bounds for other programs, the script data (the
// copied bounds and a partial sketch body) and text; a single picture object goes as its own image, image
// file bytes and genus marker. A paste reads the script data back into a scratch sketch and rebuilds its
// objects in the current sketch, placed so that repeated pastes step down and to the right.
//
// Script data: u32 header length (always 8), the copied bounds as i16 left, top, right, bottom in sketch
// coordinates, then a partial sketch body (1002 ... 1003) written with record padding. The block may be
// longer than its contents; the reader stops at the body's end record.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

#include "interact/commands/edit_commands.h"
#include "model/rect16.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;

// The program's own formats, by index.
enum ClipboardFormat : int {
  kClipboardOlderScript = 0,    // script data of the previous version (read only)
  kClipboardScript = 1,         // script data of the current version
  kClipboardMfsText = 2,        // formatted text copied from a caption being edited
  kClipboardImageFile = 3,      // the image file bytes of a copied picture
  kClipboardPictureMarker = 4,  // marker of a copied picture: u16 genus id and a zero byte
  kClipboardDrawingMarker = 5,  // marker of a copied drawing: u16 genus id and a zero byte
};
constexpr int kClipboardFormatCount = 6;
constexpr uint32_t kScriptHeaderLength = 8;
// The section kind and version script data is read with.
constexpr uint32_t kScriptSectionVersion = 4;
// Each paste after the first in a page lands this far down and to the right of the one before.
constexpr int32_t kPasteStep = 20;

// Registers the six formats once (their names stay for the life of the program) and answers the names.
const QString* RegisterClipboardFormats();
QString ClipboardFormatName(int format);

// Puts the bytes followed by a zero byte on the open clipboard as the format; false when refused.
bool SetClipboardBytes(const void* bytes, uint32_t length, int format);
// The stable genus id of the copied picture's marker: the drawing's when format 5 is offered, else the
// picture's when format 4 is, else 0.
uint32_t ClipboardObjectGenus();

// Fills the clipboard (see ClipboardServiceOps::CopyToClipboard in interact/commands/edit_commands.h): the body is
// freed in every case. 0, or 101 when the clipboard could not be opened or refused a form.
ResultCode CopyToClipboard(const Rect16& bounds, GObj* singlePicture, uint32_t headerLength, int withPictures,
                           const char16_t* text, void* body, uint32_t bodyLength, const void* header);
// The current sketch's bounds as SVG at the resolution base, into *svg. False when it cannot be made.
bool RenderClipboardMetafile(const Rect16& bounds, QByteArray* svg);
// The current sketch's bounds drawn over white into an image of scale × their size. False when it cannot
// be made.
bool RenderClipboardBitmap(int scale, const Rect16& bounds, QImage* bitmap);

// Takes the script data from the clipboard: the current version's, else the previous version's (*older
// set). The body (a new block the caller hands on or frees), its length and the copied bounds. False when
// there is none, or when the block is shorter than its header or its header length is not 8.
bool PasteFromClipboard(void** body, uint32_t* length, Rect16* bounds, int* older);
// Reads the body (which it takes over) into a scratch sketch and places its objects in the current sketch;
// the result code. The scratch sketch is destroyed in every case.
ResultCode PasteSketchData(void* body, uint32_t length, const Rect16& bounds, int older);
// Rebuilds the pasted sketch's objects in the current sketch, moved from the bounds to the paste position,
// with one undo entry, and selects them. 0, 100 when memory is short, or the rebuild's failure.
ResultCode PlacePastedObjects(Sketch* pasted, const Rect16& bounds);
// The paste position of bounds in the current sketch (see PlacePastedObjects); also kept as the page's last
// paste position.
void NextPastePosition(Sketch* sketch, const Rect16& bounds, int32_t* x, int32_t* y);

// Tells the engine what the clipboard offers now (the Paste item follows it).
void UpdateClipboardAvailability();

// The clipboard services of the edit commands, installed while the scope lives.
ClipboardServiceOps ClipboardStorageOps();
struct ClipboardServicesScope {
  ClipboardServiceOpsInstaller installer{ClipboardStorageOps()};
};
