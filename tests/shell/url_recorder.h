#pragma once
// Records the URLs the program hands to the desktop: while it lives it is the desktop's handler of the
// schemes given, and nothing is opened.
#include <QStringList>
#include <QTextBrowser>

namespace vmrtest {

// The desktop calls a handler through a slot that takes the URL; the text browser's source slot is one, and
// its hook records the URL in place of loading it.
class UrlRecorder : public QTextBrowser {
 public:
  explicit UrlRecorder(const QStringList& schemes = {"http", "https", "mailto", "file"});
  ~UrlRecorder() override;
  UrlRecorder(const UrlRecorder&) = delete;
  UrlRecorder& operator=(const UrlRecorder&) = delete;

  QStringList urls;

 protected:
  void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override;

 private:
  QStringList schemes_;
};

}  // namespace vmrtest
