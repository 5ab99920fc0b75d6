/*
 * Keeps a clipboard in memory in two layers: what is being written and what is published. Open
 * starts an empty pending set, the Put calls fill it, and Close moves it into the fields that the
 * reading methods use. Offer and OfferText skip the pending layer and change the published one
 * directly.
 */
#include "tests/support/fake_clipboard.h"

namespace vmrtest {

FakeClipboard::FakeClipboard() { previous_ = SetClipboardPort(this); }
FakeClipboard::~FakeClipboard() { SetClipboardPort(previous_); }

void FakeClipboard::Offer(const QString& format, const QByteArray& bytes) {
  // Clearing the flags is enough; the old text and image stay stored but are no longer reported.
  forms_ = {{format, bytes}};
  hasText_ = hasImage_ = false;
}

void FakeClipboard::OfferText(const QString& text) {
  forms_.clear();
  hasImage_ = false;
  text_ = text;
  hasText_ = true;
}

bool FakeClipboard::Open() {
  // Counts refused attempts too.
  ++openCount;
  if (refuseOpen) return false;
  open_ = true;
  pending_ = Contents{};
  return true;
}

bool FakeClipboard::PutBytes(const QString& format, const QByteArray& bytes) {
  if (!open_) return false;
  pending_.forms[format] = bytes;
  return true;
}

bool FakeClipboard::PutText(const QString& text) {
  if (!open_) return false;
  pending_.text = text;
  pending_.hasText = true;
  return true;
}

bool FakeClipboard::PutImage(const QImage& image) {
  if (!open_ || image.isNull()) return false;
  pending_.image = image;
  pending_.hasImage = true;
  return true;
}

bool FakeClipboard::Close() {
  if (!open_) return false;
  open_ = false;
  // The clipboard is closed by now, yet the earlier published contents stay; the pending ones are
  // dropped at the next Open.
  if (refuseClose) return false;
  forms_ = std::move(pending_.forms);
  text_ = pending_.text;
  hasText_ = pending_.hasText;
  image_ = pending_.image;
  hasImage_ = pending_.hasImage;
  return true;
}

bool FakeClipboard::HasFormat(const QString& format) { return forms_.count(format) != 0; }

QByteArray FakeClipboard::Bytes(const QString& format) {
  auto it = forms_.find(format);
  return it == forms_.end() ? QByteArray() : it->second;
}

}  // namespace vmrtest
