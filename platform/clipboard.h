#pragma once
// The system clipboard as the engine uses it: one write fills the clipboard with several forms at once
// (named byte formats, text and an image), reading asks for one form at a time. Formats are MIME types;
// the program's private formats are named by their format names. The default implementation is the
// application's QClipboard (the offscreen platform keeps a clipboard of its own); tests install another.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;
  // Opens the clipboard for the program and empties it; false (nothing changes) when it cannot be had.
  virtual bool Open() = 0;
  // Each put adds one form to the open clipboard; false when the form is refused.
  virtual bool PutBytes(const QString& format, const QByteArray& bytes) = 0;
  virtual bool PutText(const QString& text) = 0;
  virtual bool PutImage(const QImage& image) = 0;
  // Hands what was put to the system and closes the clipboard; false when the system refused it.
  virtual bool Close() = 0;

  virtual bool HasFormat(const QString& format) = 0;
  // Empty when the format is not offered.
  virtual QByteArray Bytes(const QString& format) = 0;
  virtual bool HasText() = 0;
  virtual QString Text() = 0;
  virtual bool HasImage() = 0;
  virtual QImage Image() = 0;
};

// The installed clipboard (the application's own until another is installed).
ClipboardPort& Clipboard();

// While one lives, the application's clipboard answers what it offers (HasFormat, HasText, HasImage) from one
// reading of the formats offered, taken at the first such question: on X11 each question is a round trip to
// the display server, and whether an image is offered one for every image format the program reads. The
// answers are the ones the questions asked one by one give while the clipboard's contents stay (a write
// through this port takes a new reading). Holds nest; the reading goes with the outermost. Other
// clipboards are asked as before.
class ClipboardFormatsHeld {
 public:
  ClipboardFormatsHeld();
  ~ClipboardFormatsHeld();
  ClipboardFormatsHeld(const ClipboardFormatsHeld&) = delete;
  ClipboardFormatsHeld& operator=(const ClipboardFormatsHeld&) = delete;
};

// Installs a clipboard (not owned); nullptr restores the application's. Returns the previous one.
ClipboardPort* SetClipboardPort(ClipboardPort* port);

// The MIME types of the standard forms.
inline constexpr char kTextMimeType[] = "text/plain";
inline constexpr char kSvgMimeType[] = "image/svg+xml";

// The forms that carry an image file's bytes, in the order a paste or drop reads them: PNG, then every other
// form the installed image readers know (SVG, drawn rather than read, is not among them). Such bytes go
// through the program's picture decoder and its limits; the image a clipboard or a drag makes of them itself
// (Image) is cut off far below those limits, so it is asked for only when no such form is offered.
const QStringList& ImageFileMimeTypes();
