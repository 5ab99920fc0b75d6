// Build-time resource compiler.
//
//   vmr_rcgen strings <symbol> <output.cpp> <input.txt>...
//
// A string file is UTF-8 text, one entry a line:  <id><TAB><text>
// Blank lines and lines starting with '#' are skipped. In the text, \n \t \r \\ stand for themselves and
// \u{XXXX} names any code point (for characters that are invisible or hard to type). Everything else,
// non-ASCII included, is taken as it stands. Ids are 0..65535 and unique across all inputs.
// A control text of a dialog layout is keyed <layout id>.<control id> instead: the layout id 0..65535, the
// control id -32768..65535 (a negative id is the same control as 65536 plus it); each key once.
// The output defines `const StringTableEntry <symbol>[]` sorted by id and `<symbol>Count`, and
// `const DialogTextEntry <symbol>Dialog[]` sorted by layout and control with `<symbol>DialogCount`.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  uint32_t id;
  std::u32string text;
  std::string where;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::cerr << where << ": error: " << what << "\n";
  std::exit(1);
}

// A decimal number of the line's key (digits with an optional leading '-' when negatives are allowed).
int64_t ParseKeyNumber(const std::string& digits, bool allowNegative, const std::string& where) {
  size_t k = 0;
  bool negative = false;
  if (allowNegative && !digits.empty() && digits[0] == '-') {
    negative = true;
    k = 1;
  }
  if (k >= digits.size()) Fail(where, "id is not a decimal number");
  int64_t value = 0;
  for (; k < digits.size(); ++k) {
    if (digits[k] < '0' || digits[k] > '9') Fail(where, "id is not a decimal number");
    value = value * 10 + (digits[k] - '0');
    if (value > 0xFFFF) Fail(where, "id above 65535");
  }
  return negative ? -value : value;
}

// Decodes one UTF-8 line strictly; malformed input stops the build rather than changing a text.
std::u32string DecodeUtf8(const std::string& s, const std::string& where) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      Fail(where, "bad UTF-8 lead byte");
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size()) Fail(where, "truncated UTF-8 sequence");
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) Fail(where, "bad UTF-8 continuation byte");
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail(where, "invalid UTF-8 code point");
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::u32string Unescape(const std::u32string& in, const std::string& where) {
  std::u32string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != U'\\') {
      out.push_back(in[i]);
      continue;
    }
    if (++i >= in.size()) Fail(where, "lone backslash at end of line");
    switch (in[i]) {
      case U'n':
        out.push_back(U'\n');
        break;
      case U't':
        out.push_back(U'\t');
        break;
      case U'r':
        out.push_back(U'\r');
        break;
      case U'\\':
        out.push_back(U'\\');
        break;
      case U'u': {
        if (i + 1 >= in.size() || in[i + 1] != U'{') Fail(where, "expected \\u{XXXX}");
        size_t close = in.find(U'}', i + 2);
        if (close == std::u32string::npos || close == i + 2 || close - (i + 2) > 6) Fail(where, "expected \\u{XXXX}");
        uint32_t cp = 0;
        for (size_t k = i + 2; k < close; ++k) {
          char32_t h = in[k];
          uint32_t v;
          if (h >= U'0' && h <= U'9')
            v = h - U'0';
          else if (h >= U'a' && h <= U'f')
            v = h - U'a' + 10;
          else if (h >= U'A' && h <= U'F')
            v = h - U'A' + 10;
          else
            Fail(where, "bad hex digit in \\u{...}");
          cp = cp * 16 + v;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail(where, "bad code point in \\u{...}");
        out.push_back(cp);
        i = close;
        break;
      }
      default:
        Fail(where, "unknown escape");
    }
  }
  return out;
}

// Emits the text as a u"" literal built from octal and universal-character escapes only, so the
// generated source is plain ASCII and no escape can run into the next character.
std::string Literal(const std::u32string& text) {
  std::string out = "u\"";
  char buf[16];
  for (char32_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != U'"' && c != U'\\' && c != U'?') {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x80) {
      std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(c));
      out += buf;
    } else if (c <= 0xFFFF) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  out += "\"";
  return out;
}

size_t Utf16Length(const std::u32string& text) {
  size_t n = 0;
  for (char32_t c : text) n += c > 0xFFFF ? 2 : 1;
  return n;
}

int CompileStrings(const std::string& symbol, const std::string& output, const std::vector<std::string>& inputs) {
  std::map<uint32_t, Entry> entries;
  // Dialog control texts by (layout id << 16 | control id).
  std::map<uint32_t, Entry> dialogTexts;
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot open");
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      std::string where = path + ":" + std::to_string(lineNo);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      if (line.empty() || line[0] == '#') continue;
      size_t tab = line.find('\t');
      if (tab == std::string::npos || tab == 0) Fail(where, "expected <id><TAB><text>");
      const std::string key = line.substr(0, tab);
      const size_t dot = key.find('.');
      std::map<uint32_t, Entry>* table = &entries;
      uint32_t id = 0;
      if (dot == std::string::npos) {
        id = static_cast<uint32_t>(ParseKeyNumber(key, false, where));
      } else {
        const int64_t layout = ParseKeyNumber(key.substr(0, dot), false, where);
        const int64_t control = ParseKeyNumber(key.substr(dot + 1), true, where);
        if (control < -32768) Fail(where, "control id below -32768");
        id = static_cast<uint32_t>(layout) << 16 | static_cast<uint16_t>(control);
        table = &dialogTexts;
      }
      auto it = table->find(id);
      if (it != table->end()) Fail(where, "id " + key + " already given at " + it->second.where);
      (*table)[id] = Entry{id, Unescape(DecodeUtf8(line.substr(tab + 1), where), where), where};
    }
  }

  std::ostringstream os;
  os << "// Generated by vmr_rcgen from the string files; edit those instead.\n"
     << "#include \"resources/string_table.h\"\n\n"
     << "extern const StringTableEntry " << symbol << "[];\n"
     << "extern const unsigned " << symbol << "Count;\n\n"
     << "const StringTableEntry " << symbol << "[] = {\n";
  for (const auto& [id, e] : entries)
    os << "    {" << id << ", " << Utf16Length(e.text) << ", " << Literal(e.text) << "},\n";
  if (entries.empty()) os << "    {0, 0, nullptr},\n";
  os << "};\n"
     << "const unsigned " << symbol << "Count = " << entries.size() << ";\n\n"
     << "extern const DialogTextEntry " << symbol << "Dialog[];\n"
     << "extern const unsigned " << symbol << "DialogCount;\n\n"
     << "const DialogTextEntry " << symbol << "Dialog[] = {\n";
  for (const auto& [key, e] : dialogTexts)
    os << "    {" << (key >> 16) << ", " << (key & 0xFFFF) << ", " << Utf16Length(e.text) << ", " << Literal(e.text)
       << "},\n";
  if (dialogTexts.empty()) os << "    {0, 0, 0, nullptr},\n";
  os << "};\n"
     << "const unsigned " << symbol << "DialogCount = " << dialogTexts.size() << ";\n";

  // Only touch the output when it changes, so unrelated builds stay incremental.
  std::string text = os.str();
  {
    std::ifstream old(output, std::ios::binary);
    if (old) {
      std::string existing((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
      if (existing == text) return 0;
    }
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) Fail(output, "cannot write");
  out << text;
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "strings")
    return CompileStrings(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  std::cerr << "usage: vmr_rcgen strings <symbol> <output.cpp> <input.txt>...\n";
  return 2;
}
