#include "foundation/text_encodings.h"

#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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
using IcuConverter = std::unique_ptr<UConverter, ConverterCloser>;

struct SetCloser {
  void operator()(USet* set) const { uset_close(set); }
};
using CharacterSet = std::unique_ptr<USet, SetCloser>;

// ICU converter names by code page where the "windows-" and "cp" forms do not reach the converter.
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

// Code pages converted through the C library's converters (glibc iconv): the DOS code pages, whose ICU
// tables are IBM's (0x1A, 0x1C and 0x7F exchanged, 0xE6 of 437 read as Greek mu, bytes missing in 852),
// not the Windows ones the C library has; and code pages ICU lacks. Empty for the others.
std::string LibcConverterName(uint32_t codePage) {
  switch (codePage) {
    case 437:
    case 737:
    case 775:
    case 850:
    case 851:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869:
    case 1361:  // Korean Johab
      return "CP" + std::to_string(codePage);
    case 10017:
      return "MAC-UK";  // Mac Ukrainian
    default:
      return std::string();
  }
}

// A code page as byte tables, read once from the C library's converter: the character of every single
// byte and of every lead-and-trail pair, and the way back for each character met. Only sequences that decode
// to one UTF-16 character are kept, and a character keeps the first sequence that gives it, so every
// character of the way back round-trips.
struct ByteTable {
  static constexpr char32_t kUndefined = 0xFFFFFFFF;
  static constexpr char32_t kLeadByte = 0xFFFFFFFE;
  std::array<char32_t, 256> single{};
  std::unordered_map<uint16_t, char16_t> pairs;    // lead << 8 | trail
  std::unordered_map<char16_t, uint16_t> bytesOf;  // a single byte, or lead << 8 | trail (never below 0x100)
};

enum class SequenceResult { kCharacter, kIncomplete, kNone };

// Decodes one whole byte sequence of one or two bytes with the C library's converter.
SequenceResult DecodeSequence(iconv_t converter, const uint8_t* sequence, size_t length, char16_t* character) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char in[2];
  std::memcpy(in, sequence, length);
  char* source = in;
  size_t sourceLeft = length;
  uint8_t out[16];
  char* target = reinterpret_cast<char*>(out);
  size_t targetLeft = sizeof(out);
  if (iconv(converter, &source, &sourceLeft, &target, &targetLeft) == static_cast<size_t>(-1))
    return errno == EINVAL ? SequenceResult::kIncomplete : SequenceResult::kNone;
  if (sizeof(out) - targetLeft != 4) return SequenceResult::kNone;
  char32_t c = char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return SequenceResult::kNone;
  *character = static_cast<char16_t>(c);
  return SequenceResult::kCharacter;
}

std::unique_ptr<ByteTable> ReadByteTable(const std::string& name) {
  iconv_t converter = iconv_open("UTF-32LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto table = std::make_unique<ByteTable>();
  for (int lead = 0; lead < 256; ++lead) {
    uint8_t sequence[2] = {static_cast<uint8_t>(lead), 0};
    char16_t c = 0;
    SequenceResult result = DecodeSequence(converter, sequence, 1, &c);
    if (result == SequenceResult::kCharacter) {
      table->single[lead] = c;
      table->bytesOf.emplace(c, static_cast<uint16_t>(lead));
      continue;
    }
    table->single[lead] = result == SequenceResult::kIncomplete ? ByteTable::kLeadByte : ByteTable::kUndefined;
    if (result != SequenceResult::kIncomplete) continue;
    for (int trail = 0; trail < 256; ++trail) {
      sequence[1] = static_cast<uint8_t>(trail);
      if (DecodeSequence(converter, sequence, 2, &c) != SequenceResult::kCharacter) continue;
      uint16_t pair = static_cast<uint16_t>(lead << 8 | trail);
      table->pairs.emplace(pair, c);
      table->bytesOf.emplace(c, pair);
    }
  }
  iconv_close(converter);
  return table;
}

// The byte table of a code page the C library converts, read on first use; null when the C library has no
// converter for it.
const ByteTable* LibcByteTable(uint32_t codePage, const std::string& name) {
  static std::mutex mutex;
  static std::map<uint32_t, std::unique_ptr<ByteTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = tables.find(codePage);
  if (found == tables.end()) found = tables.emplace(codePage, ReadByteTable(name)).first;
  return found->second.get();
}

IcuConverter OpenIcuConverter(uint32_t codePage) {
  std::string names[3];
  if (const char* special = SpecialConverterName(codePage)) names[0] = special;
  names[1] = "windows-" + std::to_string(codePage);
  names[2] = "cp" + std::to_string(codePage);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    UErrorCode status = U_ZERO_ERROR;
    IcuConverter converter(ucnv_open(name.c_str(), &status));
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

// ICU converters stay open once opened, one per code page and thread (a converter holds state while it
// converts); a code page ICU lacks is remembered as such.
UConverter* KeptIcuConverter(uint32_t codePage) {
  thread_local std::map<uint32_t, IcuConverter> converters;
  auto found = converters.find(codePage);
  if (found == converters.end()) found = converters.emplace(codePage, OpenIcuConverter(codePage)).first;
  return found->second.get();
}

// One code page's converter: a byte table from the C library, or an ICU converter. Empty when the code
// page has neither.
struct Converter {
  uint32_t codePage = 0;
  const ByteTable* table = nullptr;
  UConverter* icu = nullptr;
  explicit operator bool() const { return table || icu; }
};

Converter OpenConverter(uint32_t codePage) {
  Converter converter;
  converter.codePage = codePage;
  if (codePage == 0) return converter;
  std::string libcName = LibcConverterName(codePage);
  if (!libcName.empty()) {
    converter.table = LibcByteTable(codePage, libcName);
  } else {
    converter.icu = KeptIcuConverter(codePage);
  }
  return converter;
}

// The characters an ICU code page maps both ways, kept per code page once asked for.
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

// Bytes without a character (an undefined byte, a lead byte without a known trail) become U+FFFD; returns
// whether there were any.
bool DecodeWithTable(const ByteTable& table, const uint8_t* bytes, size_t count, std::u16string& out) {
  bool invalid = false;
  for (size_t i = 0; i < count; ++i) {
    char32_t c = table.single[bytes[i]];
    if (c == ByteTable::kLeadByte && i + 1 < count) {
      auto found = table.pairs.find(static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]));
      if (found != table.pairs.end()) {
        out += found->second;
        ++i;
        continue;
      }
    }
    if (c == ByteTable::kUndefined || c == ByteTable::kLeadByte) {
      out += u'\uFFFD';
      invalid = true;
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return invalid;
}

Outcome Decode(const Converter& converter, const char* bytes, int byteCount, bool stopAtInvalid, std::u16string& out) {
  out.clear();
  if (converter.table) {
    bool invalid =
        DecodeWithTable(*converter.table, reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(byteCount), out);
    return invalid && stopAtInvalid ? Outcome::kInvalidInput : Outcome::kDone;
  }
  UConverter* icu = converter.icu;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(icu);
  ucnv_setToUCallBack(icu, stopAtInvalid ? UCNV_TO_U_CALLBACK_STOP : UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr,
                      nullptr, &status);
  if (U_FAILURE(status)) return Outcome::kFailed;
  const char* source = bytes;
  const char* sourceEnd = bytes + byteCount;
  char16_t chunk[512];
  for (;;) {
    char16_t* target = chunk;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(icu, &target, chunk + std::size(chunk), &source, sourceEnd, nullptr, true, &status);
    out.append(chunk, target);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND || status == U_TRUNCATED_CHAR_FOUND)
      return Outcome::kInvalidInput;
    return U_FAILURE(status) ? Outcome::kFailed : Outcome::kDone;
  }
}

bool EncodeWithIcu(UConverter* converter, std::u16string_view text, std::string& out) {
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

bool IsLeadSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrailSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Without best-fit mapping: every character the code page cannot map both ways becomes '?' (one for a
// surrogate pair). Returns whether any did.
bool ReplaceInexactCharacters(uint32_t codePage, UConverter* converter, std::u16string& text) {
  const USet* exact = RoundTripSet(codePage, converter);
  if (!exact) return false;
  bool replaced = false;
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    UChar32 codePoint = c;
    bool pair = IsLeadSurrogate(c) && i + 1 < text.size() && IsTrailSurrogate(text[i + 1]);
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

// UTF-16 to the code page; characters without an exact equivalent become '?' (strict), or whatever the
// converter substitutes. *replaced is set when a character was replaced in the strict way.
bool Encode(const Converter& converter, std::u16string text, bool strict, std::string& out, bool* replaced) {
  out.clear();
  *replaced = false;
  if (converter.table) {
    for (size_t i = 0; i < text.size(); ++i) {
      auto found = converter.table->bytesOf.find(text[i]);
      if (found == converter.table->bytesOf.end()) {
        out += '?';
        *replaced = true;
        if (IsLeadSurrogate(text[i]) && i + 1 < text.size() && IsTrailSurrogate(text[i + 1])) ++i;
      } else if (found->second < 0x100) {
        out += static_cast<char>(found->second);
      } else {
        out += static_cast<char>(found->second >> 8);
        out += static_cast<char>(found->second & 0xFF);
      }
    }
    return true;
  }
  if (strict) *replaced = ReplaceInexactCharacters(converter.codePage, converter.icu, text);
  return EncodeWithIcu(converter.icu, text, out);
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
  std::string out;
  bool replaced = false;
  if (!Encode(converter, std::u16string(wide, static_cast<size_t>(charCount)), AcceptsStrictFlags(codePage), out,
              &replaced)) {
    return 0;
  }
  if (replaced && inexact) *inexact = 1;
  return DeliverResult(out, bytes, capacity);
}

// Zero characters stand where the source has zero bytes, and only there: without a zero byte every zero
// character becomes '?'; a source that ends with a zero byte ends the text with a zero character, which takes
// the place of a substitute the byte was taken into, or is added when a converter swallowed the byte. Counting
// and converting both go through here, so they agree. Returns whether anything changed.
bool RepairZeroCharacters(std::string_view bytes, std::u16string& text) {
  bool repaired = false;
  if (bytes.find('\0') == std::string_view::npos) {
    for (char16_t& c : text) {
      if (c == 0) {
        c = u'?';
        repaired = true;
      }
    }
  } else if (bytes.back() == '\0' && (text.empty() || text.back() != 0)) {
    if (!text.empty() && text.back() == u'\uFFFD') {
      text.back() = 0;
    } else {
      text += char16_t{0};
    }
    repaired = true;
  }
  return repaired;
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

bool IsCodePageAvailable(uint32_t codePage) { return static_cast<bool>(OpenConverter(codePage)); }

bool IsEncodingOffered(EncodingIndex index) {
  return index >= 0 && index < kEncodingCount && kCodePageTable[index].listed &&
         IsCodePageAvailable(kCodePageTable[index].codePage);
}

int MultiByteToWideChecked(char16_t* wide, uint32_t codePage, const char* bytes, int byteCount, int wideCapacity,
                           int32_t* inexact) {
  if (byteCount <= 0 || !bytes) return 0;
  Converter converter = OpenConverter(codePage);
  if (!converter) return 0;
  std::u16string text;
  Outcome outcome = Outcome::kFailed;
  if (inexact && *inexact != 1 && ChecksInvalidInput(codePage)) {
    outcome = Decode(converter, bytes, byteCount, true, text);
    if (outcome == Outcome::kInvalidInput) {
      *inexact = 1;
      outcome = Decode(converter, bytes, byteCount, false, text);
    }
  } else {
    outcome = Decode(converter, bytes, byteCount, false, text);
  }
  if (outcome != Outcome::kDone) return 0;
  if (RepairZeroCharacters(std::string_view(bytes, static_cast<size_t>(byteCount)), text) && inexact) *inexact = 1;
  return DeliverResult(text, wide, wideCapacity);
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
  // Bytes that convert to nothing failed to convert (no converter for the code page, or the system refused).
  bool failed = index != kEncodingUtf16 && byteLength > 0 && count == 0;
  auto* wide = failed ? nullptr
                      : static_cast<char16_t*>(EngineAlloc((static_cast<size_t>(count) + extra) * sizeof(char16_t), 0));
  int32_t flag = 0;
  if (wide && index == kEncodingUtf16) {
    if (count > 0) std::memcpy(wide, bytes, static_cast<size_t>(count) * sizeof(char16_t));
  } else if (wide && count > 0 && EncodingToWide(index, count, bytes, byteLength, &wide, &flag) != count) {
    std::free(wide);
    wide = nullptr;
  }
  if (!wide) {
    if (charCount) *charCount = byteLength;
    return 0;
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
