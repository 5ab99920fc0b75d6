#include "foundation/text_encodings.h"

#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/engine_memory.h"

namespace {

constexpr std::array<CodePageEntry, kEncodingCount> BuildCodePageTable() {
  std::array<CodePageEntry, kEncodingCount> table{};
  auto listed = [&table](int index, uint32_t codePage) { table[index] = {codePage, 1}; };
  auto unlisted = [&table](int index, uint32_t codePage) { table[index] = {codePage, 0}; };
  listed(2, 10000);  // Mac Roman
  listed(3, 1252);   // Windows Latin
  listed(4, 10007);  // Mac Cyrillic, beside Windows Cyrillic
  listed(5, 1251);
  unlisted(9, 65001);
  listed(10, 874);
  listed(11, 949);
  listed(12, 852);
  listed(13, 1253);
  for (int i = 14; i <= 18; ++i) listed(i, 10001 + (i - 14));
  listed(19, 10006);
  for (int i = 20; i <= 40; ++i) listed(i, 10009 + (i - 20));
  listed(45, 10081);
  listed(46, 10082);
  listed(47, 10079);
  listed(48, 10010);
  for (int i = 57; i <= 66; ++i) unlisted(i, 28591 + (i - 57));
  for (int i = 67; i <= 69; ++i) unlisted(i, 28603 + (i - 67));
  constexpr uint32_t kOemPages[] = {437, 737, 775, 850, 851, 855, 857, 860, 861, 862, 863, 864, 865, 866, 869};
  for (int i = 0; i < 15; ++i) listed(71 + i, kOemPages[i]);
  listed(86, 932);
  listed(87, 936);
  listed(88, 950);
  listed(89, 1250);
  for (int i = 90; i <= 94; ++i) listed(i, 1254 + (i - 90));
  listed(95, 1361);
  listed(106, 54936);
  listed(112, 50220);
  listed(116, 50227);
  listed(118, 50225);
  listed(124, 20866);
  listed(126, 52936);
  listed(129, 21866);
  return table;
}

EncodingIndex gDefaultEncodingIndex = kEncodingWindowsLatin;

constexpr uint32_t kUtf8CodePage = 65001;

// Code pages that take no strict conversion flags: they convert leniently and never report inexact output.
// UTF-8 still checks its input for invalid sequences on the way to UTF-16.
bool AcceptsStrictFlags(uint32_t codePage) {
  switch (codePage) {
    case 42:
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 52936:
    case 54936:
    case 65000:
    case 65001:
      return false;
    default:
      return codePage < 57002 || codePage > 57011;
  }
}

bool ChecksInvalidInput(uint32_t codePage) { return codePage == kUtf8CodePage || AcceptsStrictFlags(codePage); }

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

struct SetCloser {
  void operator()(USet* set) const { uset_close(set); }
};
using CharacterSet = std::unique_ptr<USet, SetCloser>;

// Converter names by code page where the "windows-" and "cp" forms do not reach the converter.
const char* SpecialConverterName(uint32_t codePage) {
  switch (codePage) {
    case 28591:
      return "ISO-8859-1";
    case 28600:
      return "ISO-8859-10";
    case 28604:
      return "ISO-8859-14";
    case 50220:
      return "ISO-2022-JP";
    case 50225:
      return "ISO-2022-KR";
    case 50227:
      return "ISO-2022-CN";
    case 52936:
      return "HZ-GB-2312";
    case kUtf8CodePage:
      return "UTF-8";
    default:
      return nullptr;
  }
}

Converter OpenConverter(uint32_t codePage) {
  if (codePage == 0) return nullptr;
  std::string names[3];
  if (const char* special = SpecialConverterName(codePage)) names[0] = special;
  names[1] = "windows-" + std::to_string(codePage);
  names[2] = "cp" + std::to_string(codePage);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_SUCCESS(status) && converter) {
      if (codePage != kUtf8CodePage) {
        // Characters without an equivalent become '?', as the system converters write them.
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_setSubstChars(converter.get(), "?", 1, &ignored);
      }
      return converter;
    }
  }
  return nullptr;
}

// The characters a code page maps both ways, kept per code page once asked for.
const USet* RoundTripSet(uint32_t codePage, UConverter* converter) {
  static std::mutex mutex;
  static std::map<uint32_t, CharacterSet> sets;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = sets.find(codePage);
  if (found != sets.end()) return found->second.get();
  CharacterSet set(uset_openEmpty());
  UErrorCode status = U_ZERO_ERROR;
  ucnv_getUnicodeSet(converter, set.get(), UCNV_ROUNDTRIP_SET, &status);
  if (U_FAILURE(status)) return nullptr;
  return sets.emplace(codePage, std::move(set)).first->second.get();
}

enum class Outcome { kDone, kInvalidInput, kFailed };

Outcome Decode(UConverter* converter, const char* bytes, int byteCount, bool stopAtInvalid, std::u16string& out) {
  out.clear();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter);
  ucnv_setToUCallBack(converter, stopAtInvalid ? UCNV_TO_U_CALLBACK_STOP : UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr,
                      nullptr, nullptr, &status);
  if (U_FAILURE(status)) return Outcome::kFailed;
  const char* source = bytes;
  const char* sourceEnd = bytes + byteCount;
  char16_t chunk[512];
  for (;;) {
    char16_t* target = chunk;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, chunk + std::size(chunk), &source, sourceEnd, nullptr, true, &status);
    out.append(chunk, target);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND || status == U_TRUNCATED_CHAR_FOUND)
      return Outcome::kInvalidInput;
    return U_FAILURE(status) ? Outcome::kFailed : Outcome::kDone;
  }
}

bool Encode(UConverter* converter, std::u16string_view text, std::string& out) {
  out.clear();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(converter);
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  const char16_t* source = text.data();
  const char16_t* sourceEnd = text.data() + text.size();
  char chunk[1024];
  for (;;) {
    char* target = chunk;
    status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, chunk + std::size(chunk), &source, sourceEnd, nullptr, true, &status);
    out.append(chunk, target);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    return U_SUCCESS(status);
  }
}

// Without best-fit mapping: every character the code page cannot map both ways becomes '?'. Returns whether
// any did.
bool ReplaceInexactCharacters(uint32_t codePage, UConverter* converter, std::u16string& text) {
  const USet* exact = RoundTripSet(codePage, converter);
  if (!exact) return false;
  bool replaced = false;
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    UChar32 codePoint = c;
    bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair) codePoint = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    if (uset_contains(exact, codePoint)) {
      out += c;
      if (pair) out += text[i + 1];
    } else {
      out += u'?';
      replaced = true;
    }
    if (pair) ++i;
  }
  text = std::move(out);
  return replaced;
}

// Writes a conversion result the way the system converters do: no buffer (or capacity 0) only counts, output
// that does not fit fails with 0.
template <typename Char, typename Text>
int DeliverResult(const Text& result, Char* buffer, int capacity) {
  if (result.size() > static_cast<size_t>(INT32_MAX)) return 0;
  int count = static_cast<int>(result.size());
  if (!buffer || capacity == 0) return count;
  if (capacity < 0 || count > capacity) return 0;
  std::copy(result.begin(), result.end(), buffer);
  return count;
}

// UTF-16 to a code page without best-fit mapping where the code page allows it; inexact (when given) is set
// when a character had to be replaced.
int WideToMultiByteChecked(char* bytes, uint32_t codePage, const char16_t* wide, int charCount, int capacity,
                           int32_t* inexact) {
  if (charCount <= 0 || !wide) return 0;
  Converter converter = OpenConverter(codePage);
  if (!converter) return 0;
  std::u16string text(wide, static_cast<size_t>(charCount));
  if (AcceptsStrictFlags(codePage) && ReplaceInexactCharacters(codePage, converter.get(), text) && inexact)
    *inexact = 1;
  std::string out;
  if (!Encode(converter.get(), text, out)) return 0;
  return DeliverResult(out, bytes, capacity);
}

// The buffer protocol of the encoding conversions. convert(buffer, capacity, report) behaves as the checked
// conversions do (null buffer or capacity 0 counts); inexact, when given, receives 0 or 1.
template <typename Char, typename Convert>
int ConvertIntoBuffer(int capacity, Char** buffer, int32_t* inexact, Convert convert) {
  int32_t flag = 0;
  int32_t* report = inexact ? &flag : nullptr;
  int produced = 0;
  if (!buffer) {
    produced = convert(static_cast<Char*>(nullptr), 0, report);
  } else if (!*buffer) {
    int needed = convert(static_cast<Char*>(nullptr), 0, report);
    auto* fresh = needed > 0 ? static_cast<Char*>(EngineAlloc(static_cast<size_t>(needed) * sizeof(Char), 0)) : nullptr;
    if (fresh) {
      produced = convert(fresh, needed, report);
      if (produced > 0) {
        *buffer = fresh;
      } else {
        std::free(fresh);
      }
    }
  } else {
    if (capacity == 0) capacity = convert(static_cast<Char*>(nullptr), 0, report);
    produced = capacity > 0 ? convert(*buffer, capacity, report) : 0;
  }
  if (inexact) *inexact = flag;
  return produced;
}

}  // namespace

const std::array<CodePageEntry, kEncodingCount> kCodePageTable = BuildCodePageTable();

EncodingIndex DefaultEncodingIndex() { return gDefaultEncodingIndex; }

void SetDefaultEncodingIndex(EncodingIndex index) { gDefaultEncodingIndex = index; }

uint32_t EncodingCodePage(EncodingIndex index) {
  if (index > 0 && index < kEncodingCount && kCodePageTable[index].codePage != 0) return kCodePageTable[index].codePage;
  EncodingIndex fallback = gDefaultEncodingIndex;
  if (fallback > 0 && fallback < kEncodingCount && kCodePageTable[fallback].codePage != 0)
    return kCodePageTable[fallback].codePage;
  return kCodePageTable[kEncodingWindowsLatin].codePage;
}

bool IsCodePageAvailable(uint32_t codePage) { return OpenConverter(codePage) != nullptr; }

int MultiByteToWideChecked(char16_t* wide, uint32_t codePage, const char* bytes, int byteCount, int wideCapacity,
                           int32_t* inexact) {
  if (byteCount <= 0 || !bytes) return 0;
  Converter converter = OpenConverter(codePage);
  if (!converter) return 0;
  std::u16string text;
  Outcome outcome = Outcome::kFailed;
  if (inexact && *inexact != 1 && ChecksInvalidInput(codePage)) {
    outcome = Decode(converter.get(), bytes, byteCount, true, text);
    if (outcome == Outcome::kInvalidInput) {
      *inexact = 1;
      outcome = Decode(converter.get(), bytes, byteCount, false, text);
    }
  } else {
    outcome = Decode(converter.get(), bytes, byteCount, false, text);
  }
  if (outcome != Outcome::kDone) return 0;

  int count = DeliverResult(text, wide, wideCapacity);
  if (!wide || wideCapacity == 0 || count == 0) return count;
  // Zero characters must stand where the source has zero bytes, and only there.
  const char* end = bytes + byteCount;
  bool sourceHasZero = std::find(bytes, end, '\0') != end;
  bool repaired = false;
  if (!sourceHasZero) {
    for (int i = 0; i < count; ++i) {
      if (wide[i] == 0) {
        wide[i] = u'?';
        repaired = true;
      }
    }
  } else if (end[-1] == '\0' && wide[count - 1] != 0) {
    wide[count - 1] = 0;
    repaired = true;
  }
  if (repaired && inexact) *inexact = 1;
  return count;
}

int EncodingToWide(EncodingIndex index, int capacity, const char* bytes, int byteCount, char16_t** wide,
                   int32_t* inexact) {
  uint32_t codePage = EncodingCodePage(index);
  return ConvertIntoBuffer(capacity, wide, inexact, [&](char16_t* buffer, int bufferCapacity, int32_t* report) {
    return MultiByteToWideChecked(buffer, codePage, bytes, byteCount, bufferCapacity, report);
  });
}

int WideToEncoding(EncodingIndex index, int capacity, const char16_t* wide, int charCount, char** bytes,
                   int32_t* inexact) {
  uint32_t codePage = EncodingCodePage(index);
  return ConvertIntoBuffer(capacity, bytes, inexact, [&](char* buffer, int bufferCapacity, int32_t* report) {
    return WideToMultiByteChecked(buffer, codePage, wide, charCount, bufferCapacity, report);
  });
}

int ConvertTextEncoding(EncodingIndex targetIndex, EncodingIndex sourceIndex, const void* source, int length,
                        void* destination, int32_t* inexact) {
  if (inexact) *inexact = 0;
  if (length <= 0 || !source) return 0;
  if (targetIndex == kEncodingUtf16 && sourceIndex == kEncodingUtf16) {
    if (destination) std::memcpy(destination, source, static_cast<size_t>(length) * sizeof(char16_t));
    return length;
  }
  if (targetIndex == kEncodingUtf16) {
    auto* wide = static_cast<char16_t*>(destination);
    return EncodingToWide(sourceIndex, 0, static_cast<const char*>(source), length, wide ? &wide : nullptr, inexact);
  }
  auto* bytes = static_cast<char*>(destination);
  if (sourceIndex == kEncodingUtf16) {
    return WideToEncoding(targetIndex, 0, static_cast<const char16_t*>(source), length, bytes ? &bytes : nullptr,
                          inexact);
  }
  // Between two 8-bit encodings the text goes through UTF-16.
  char16_t* wide = nullptr;
  int32_t inexactIn = 0;
  int wideCount = EncodingToWide(sourceIndex, 0, static_cast<const char*>(source), length, &wide, &inexactIn);
  int produced = WideToEncoding(targetIndex, 0, wide, wideCount, bytes ? &bytes : nullptr, inexact);
  std::free(wide);
  if (inexact && inexactIn) *inexact = 1;
  return produced;
}

int ConvertTextToWide(void** text, int terminate, int* charCount, EncodingIndex index, int32_t* inexact,
                      int byteLength) {
  if (!text) {
    if (charCount) *charCount = byteLength;
    return 0;
  }
  const char* bytes = static_cast<const char*>(*text);
  if (!bytes) byteLength = 0;
  byteLength = std::max(byteLength, 0);
  int extra = terminate ? 1 : 0;
  int count = index == kEncodingUtf16 ? byteLength / 2 : EncodingToWide(index, 0, bytes, byteLength, nullptr, nullptr);
  auto* wide = static_cast<char16_t*>(EngineAlloc((static_cast<size_t>(count) + extra) * sizeof(char16_t), 0));
  if (!wide) {
    if (charCount) *charCount = byteLength;
    return 0;
  }
  int32_t flag = 0;
  if (index == kEncodingUtf16) {
    if (count > 0) std::memcpy(wide, bytes, static_cast<size_t>(count) * sizeof(char16_t));
  } else if (count > 0) {
    count = EncodingToWide(index, count, bytes, byteLength, &wide, &flag);
  }
  if (terminate) wide[count] = 0;
  std::free(*text);
  *text = wide;
  if (charCount) *charCount = count + extra;
  if (inexact) *inexact = flag;
  return 1;
}

char16_t* CopyWithCrLf(const char16_t* text) {
  if (!text) return nullptr;
  size_t length = 0;
  for (const char16_t* p = text; *p; ++p) {
    if (*p == u'\r' && p[1] == u'\n') ++p;
    length += (*p == u'\r' || *p == u'\n') ? 2 : 1;
  }
  auto* copy = static_cast<char16_t*>(EngineAlloc((length + 1) * sizeof(char16_t), 0));
  if (!copy) return nullptr;
  char16_t* out = copy;
  for (const char16_t* p = text; *p; ++p) {
    if (*p == u'\r' || *p == u'\n') {
      if (*p == u'\r' && p[1] == u'\n') ++p;
      *out++ = u'\r';
      *out++ = u'\n';
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
  return copy;
}
