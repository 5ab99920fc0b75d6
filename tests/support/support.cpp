/*
 * The length comes from the view, so the text needs no terminator.
 */
#include "tests/support/support.h"

#include <QString>

namespace vmrtest {

std::string Utf8(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

}  // namespace vmrtest
