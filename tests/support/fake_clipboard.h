#pragma once
// A clipboard of the test's own that can refuse: installed for its lifetime, the previous clipboard comes
// back when it goes. What a write puts is published at the close, as the system clipboard does.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <map>

#include "platform/clipboard.h"

namespace vmrtest {

class FakeClipboard final : public ClipboardPort {
 public:
  FakeClipboard();
  ~FakeClipboard() override;
  FakeClipboard(const FakeClipboard&) = delete;
  FakeClipboard& operator=(const FakeClipboard&) = delete;

  // Refusals: the clipboard cannot be opened, or the close (the hand-over to the system) fails.
  bool refuseOpen = false;
  bool refuseClose = false;
  int openCount = 0;

  // Puts bytes of a format as another program would (replacing everything).
  void Offer(const QString& format, const QByteArray& bytes);
  void OfferText(const QString& text);
  // The published forms.
  const std::map<QString, QByteArray>& Forms() const { return forms_; }
  bool HasPublishedText() const { return hasText_; }
  bool HasPublishedImage() const { return hasImage_; }

  bool Open() override;
  bool PutBytes(const QString& format, const QByteArray& bytes) override;
  bool PutText(const QString& text) override;
  bool PutImage(const QImage& image) override;
  bool Close() override;
  bool HasFormat(const QString& format) override;
  QByteArray Bytes(const QString& format) override;
  bool HasText() override { return hasText_; }
  QString Text() override { return text_; }
  bool HasImage() override { return hasImage_; }
  QImage Image() override { return image_; }

 private:
  struct Contents {
    std::map<QString, QByteArray> forms;
    QString text;
    bool hasText = false;
    QImage image;
    bool hasImage = false;
  };
  bool open_ = false;
  Contents pending_;
  std::map<QString, QByteArray> forms_;
  QString text_;
  bool hasText_ = false;
  QImage image_;
  bool hasImage_ = false;
  ClipboardPort* previous_ = nullptr;
};

}  // namespace vmrtest
