#pragma once
// Mime data that counts how often its formats are looked at: each list of formats and each question about
// one format counts once.
#include <QMimeData>
#include <QStringList>

namespace vmrtest {

class CountingMimeData final : public QMimeData {
 public:
  explicit CountingMimeData(int* reads) : reads_(reads) {}
  QStringList formats() const override {
    ++*reads_;
    return QMimeData::formats();
  }
  bool hasFormat(const QString& format) const override {
    ++*reads_;
    return QMimeData::formats().contains(format);
  }

 private:
  int* reads_;
};

}  // namespace vmrtest
