#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QStringList>
#include <memory>
#include <optional>

namespace {

// The application's clipboard: a write collects its forms in one mime-data object that the close hands
// over. Without an application there is no clipboard.
class ApplicationClipboard final : public ClipboardPort {
 public:
  bool Open() override {
    if (!qGuiApp || !QGuiApplication::clipboard()) return false;
    pending_ = std::make_unique<QMimeData>();
    return true;
  }
  bool PutBytes(const QString& format, const QByteArray& bytes) override {
    if (!pending_) return false;
    pending_->setData(format, bytes);
    return true;
  }
  bool PutText(const QString& text) override {
    if (!pending_) return false;
    pending_->setText(text);
    return true;
  }
  bool PutImage(const QImage& image) override {
    if (!pending_ || image.isNull()) return false;
    pending_->setImageData(image);
    return true;
  }
  bool Close() override {
    if (!pending_) return false;
    QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) {
      pending_.reset();
      return false;
    }
    held_.reset();
    clipboard->setMimeData(pending_.release());
    return true;
  }

  bool HasFormat(const QString& format) override {
    if (holds_) return Offered(format);
    const QMimeData* data = Current();
    return data && data->hasFormat(format);
  }
  QByteArray Bytes(const QString& format) override {
    const QMimeData* data = Current();
    return data ? data->data(format) : QByteArray();
  }
  bool HasText() override {
    // As a mime data's own answer: plain text, or a list of addresses.
    if (holds_) return Offered(QStringLiteral("text/plain")) || Offered(QStringLiteral("text/uri-list"));
    const QMimeData* data = Current();
    return data && data->hasText();
  }
  QString Text() override {
    const QMimeData* data = Current();
    return data ? data->text() : QString();
  }
  bool HasImage() override {
    // The image form a mime data names when any format it offers is one an image can be read from.
    if (holds_) return Offered(QStringLiteral("application/x-qt-image"));
    const QMimeData* data = Current();
    return data && data->hasImage();
  }
  QImage Image() override {
    const QMimeData* data = Current();
    return data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
  }

  void Hold() { ++holds_; }
  void Release() {
    if (holds_ > 0 && --holds_ == 0) held_.reset();
  }

 private:
  // A mime data offers a format exactly when its list of formats names it; the list is read once a hold.
  bool Offered(const QString& format) {
    if (!held_) {
      const QMimeData* data = Current();
      held_ = data ? data->formats() : QStringList();
    }
    return held_->contains(format);
  }

  static const QMimeData* Current() {
    QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    return clipboard ? clipboard->mimeData() : nullptr;
  }

  std::unique_ptr<QMimeData> pending_;
  int holds_ = 0;
  std::optional<QStringList> held_;
};

ApplicationClipboard& TheApplicationClipboard() {
  static ApplicationClipboard clipboard;
  return clipboard;
}

ClipboardPort* gClipboard = nullptr;

}  // namespace

ClipboardPort& Clipboard() { return gClipboard ? *gClipboard : TheApplicationClipboard(); }

ClipboardFormatsHeld::ClipboardFormatsHeld() { TheApplicationClipboard().Hold(); }

ClipboardFormatsHeld::~ClipboardFormatsHeld() { TheApplicationClipboard().Release(); }

ClipboardPort* SetClipboardPort(ClipboardPort* port) {
  ClipboardPort* previous = gClipboard;
  gClipboard = port;
  return previous;
}

const QStringList& ImageFileMimeTypes() {
  static const QStringList types = [] {
    QStringList list{QStringLiteral("image/png")};
    for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
      const QString name = QString::fromLatin1(type);
      if (!list.contains(name) && name != QLatin1String(kSvgMimeType)) list.append(name);
    }
    return list;
  }();
  return types;
}
