/*
 * Learns the locale's decimal separator, works out the size of enhanced-metafile pictures from
 * their header and describes the running system. The separator is one global: InitFoundation fills
 * it, DecimalSeparator reads it and ShutdownFoundation puts the point back. The picture size needs
 * nothing from that stage and works only on the bytes passed in.
 */
#include "foundation/os_layer.h"

#include <QString>
#include <QSysInfo>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

char16_t gDecimalSeparator = u'.';

constexpr int kMaxOsNameLength = 255;

// Enhanced-metafile header: the record type of the header record, the signature " EMF", and the offsets of
// the fields read here.
constexpr uint32_t kEmfHeaderType = 1;
constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr size_t kEmfFrameOffset = 24;
constexpr size_t kEmfSignatureOffset = 40;
constexpr size_t kEmfDevicePixelsOffset = 72;
constexpr size_t kEmfDeviceMillimetresOffset = 80;
constexpr size_t kEmfHeaderMinSize = 88;

// Builds the number from single bytes, lowest first, so neither the alignment of the buffer nor
// the machine's byte order matters. The caller has to make sure that four bytes lie at the offset.
int32_t ReadInt32(const uint8_t* bytes, size_t offset) {
  const uint8_t* p = bytes + offset;
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// a * b / c rounded to the nearest integer (halves away from zero); -1 when c is 0 or the result overflows.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t product = int64_t{a} * b;
  bool negative = (product < 0) != (c < 0);
  // Half the divisor is added to the magnitude before dividing and the sign is put back
  // afterwards, so both signs round alike: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives
  // -3.
  int64_t magnitude = (std::llabs(product) + std::llabs(int64_t{c}) / 2) / std::llabs(int64_t{c});
  int64_t result = negative ? -magnitude : magnitude;
  return result > INT32_MAX || result < INT32_MIN ? -1 : static_cast<int32_t>(result);
}

// The character(s) printf puts between the integer and fraction digits of 1.1 in the current locale.
char16_t LearnDecimalSeparator() {
  char text[32];
  std::snprintf(text, sizeof text, "%f", 1.1);
  if (text[0] != '1' || text[1] == '\0') return u'.';
  // In "1,100000" the second 1 marks the end of the separator, which may take several bytes in the
  // locale's encoding.
  const char* end = std::strchr(text + 1, '1');
  QString separator = QString::fromLocal8Bit(text + 1, end ? end - (text + 1) : 1);
  return separator.isEmpty() ? u'.' : separator.at(0).unicode();
}

}  // namespace

int InitFoundation() {
  // The locale has to be set before the separator is learned, since snprintf formats by the
  // current one.
  std::setlocale(LC_ALL, "");
  gDecimalSeparator = LearnDecimalSeparator();
  return 1;
}

char16_t DecimalSeparator() { return gDecimalSeparator; }

void ShutdownFoundation() { gDecimalSeparator = u'.'; }

int GetEmfPictureSize(const uint8_t* metafile, size_t size, int32_t* height, int32_t resolution, int keepDeviceUnits,
                      int32_t* width) {
  if (!metafile || size < kEmfHeaderMinSize) return 0;
  if (static_cast<uint32_t>(ReadInt32(metafile, 0)) != kEmfHeaderType ||
      static_cast<uint32_t>(ReadInt32(metafile, kEmfSignatureOffset)) != kEmfSignature) {
    return 0;
  }
  int32_t frameWidth = ReadInt32(metafile, kEmfFrameOffset + 8) - ReadInt32(metafile, kEmfFrameOffset);
  int32_t frameHeight = ReadInt32(metafile, kEmfFrameOffset + 12) - ReadInt32(metafile, kEmfFrameOffset + 4);
  int32_t devicePixelsX = ReadInt32(metafile, kEmfDevicePixelsOffset);
  int32_t devicePixelsY = ReadInt32(metafile, kEmfDevicePixelsOffset + 4);
  int32_t millimetresX = ReadInt32(metafile, kEmfDeviceMillimetresOffset);
  int32_t millimetresY = ReadInt32(metafile, kEmfDeviceMillimetresOffset + 4);
  // These sizes become divisors below, so zero and negative ones are refused; the upper limit
  // keeps millimetres * 100 within 32 bits.
  if (devicePixelsX <= 0 || devicePixelsY <= 0 || millimetresX <= 0 || millimetresY <= 0 ||
      millimetresX > INT32_MAX / 100 || millimetresY > INT32_MAX / 100) {
    return 0;
  }
  // A reference device of 320 x 240 mm is the screen, recorded at 96 pixels per inch.
  bool screenReference = millimetresX == 320 && millimetresY == 240;
  // An inch is 25.4 mm, hence 254 and 10: 1920 pixels over 508 mm give 254 * 1920 / 5080 = 96
  // pixels per inch.
  int32_t deviceResolutionX = screenReference ? 96 : MulDiv(254, devicePixelsX, 10 * millimetresX);
  int32_t deviceResolutionY = screenReference ? 96 : MulDiv(254, devicePixelsY, 10 * millimetresY);
  // The frame is in hundredths of a millimetre, hence the 100: a frame 2540 wide on a device of
  // 1920 pixels and 508 mm is 2540 * 1920 / 50800 = 96 pixels.
  int32_t pictureWidth = MulDiv(frameWidth, devicePixelsX, millimetresX * 100);
  int32_t pictureHeight = MulDiv(frameHeight, devicePixelsY, millimetresY * 100);
  if (!keepDeviceUnits) {
    if (deviceResolutionX <= 0 || deviceResolutionY <= 0) return 0;
    pictureWidth = MulDiv(pictureWidth, resolution, deviceResolutionX);
    pictureHeight = MulDiv(pictureHeight, resolution, deviceResolutionY);
  }
  *width = pictureWidth;
  *height = pictureHeight;
  return 1;
}

void GetOsNameText(std::u16string& text) {
  QString name = QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + u' ' +
                 QSysInfo::kernelVersion() + u')';
  text = name.left(kMaxOsNameLength).toStdU16String();
}
