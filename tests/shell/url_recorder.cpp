/*
 * Routes QDesktopServices::openUrl for the held schemes through the inherited setSource slot,
 * found by name, to doSetSource, which appends to urls.
 */
#include "tests/shell/url_recorder.h"

#include <QDesktopServices>

namespace vmrtest {

UrlRecorder::UrlRecorder(const QStringList& schemes) : schemes_(schemes) {
  for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "setSource");
}

UrlRecorder::~UrlRecorder() {
  for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

void UrlRecorder::doSetSource(const QUrl& url, QTextDocument::ResourceType) {
  // Fully encoded, so a space in a path is recorded as %20 and expected strings must match that.
  urls.append(url.toString(QUrl::FullyEncoded));
}

}  // namespace vmrtest
