#pragma once
// Older-layout document files made byte by byte for the reader's tests.
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vmrtest {

using Bytes = std::vector<uint8_t>;

// Files of the two oldest layouts: tagged little-endian and untagged big-endian.
class OlderFileBuilder {
 public:
  explicit OlderFileBuilder(bool tagged) : tagged_(tagged) {}

  struct Object {
    uint8_t kind;
    uint8_t construction;
    uint16_t genusCode;
    std::vector<uint16_t> parents;
    Bytes body;
    uint8_t colour = 0;
    uint8_t hidden = 0;
    uint8_t lineStyle = 0;
    uint8_t trace = 0;
    std::string label = {};
    uint16_t labelSize = 0;
    uint8_t labelStyle = 0;
    uint16_t face = 0;
    std::array<int16_t, 4> rect = {};  // left, top, right, bottom
    float x = 0, y = 0;                // the record's two stored numbers
    uint8_t labelOffsetFlag = 0;
    uint8_t noPrefix = 0;
  };

  // A point's stored position and label offset.
  Bytes PointBody(float x, float y, int16_t dx = 0, int16_t dy = 0) const {
    return Cat({F32(x), F32(y), U(2, static_cast<uint16_t>(dx)), U(2, static_cast<uint16_t>(dy))});
  }
  // A straight object or axis: the label's position along it at 16 and the selector of its kind.
  Bytes StraightBody(uint8_t selector, double labelAt = 0) const {
    Bytes body(30, 0);
    uint64_t bits;
    std::memcpy(&bits, &labelAt, 8);
    Put(body, 16, 4, static_cast<uint32_t>(tagged_ ? bits : bits >> 32));
    Put(body, 20, 4, static_cast<uint32_t>(tagged_ ? bits >> 32 : bits));
    body[29] = selector;
    return body;
  }
  // A circle's five floats, the fourth and fifth the direction of its label from the circle; a coordinate
  // system's block.
  Bytes CircleBody(float labelX = 0, float labelY = 0) const { return Cat({Bytes(12, 0), F32(labelX), F32(labelY)}); }
  Bytes SystemBody() const { return Bytes(16, 0); }
  // A locus: its sample count and the flag that asks for more.
  Bytes LocusBody(uint16_t samples, uint8_t more) const {
    Bytes body(6, 0);
    Put(body, 2, 2, samples);
    body[5] = more;
    return body;
  }
  // An arc's nine floats and the bytes after them (more of both in untagged files).
  Bytes ArcBody() const { return Bytes(tagged_ ? 36 + 4 + 1 : 36 + 16 + 4 + 2, 0); }
  // A caption's text: tagged files a length and five words (the fourth a count n), n + 1 words ending in the
  // text's length; untagged files three words ending in it.
  Bytes CaptionBody(const std::string& text) const {
    const Bytes bytes(text.begin(), text.end());
    const auto length = static_cast<uint32_t>(text.size());
    if (!tagged_) return Cat({U(2, 0), U(2, 0), U(2, length), bytes});
    return Cat({U(4, 12 + 2 + length), U(2, 0), U(2, 0), U(2, 0), U(2, 1), U(2, 0), U(2, 0), U(2, length), bytes});
  }
  // A measurement or calculation: the kind block, three texts and, for kind 12, the stored tokens.
  Bytes ValueBody(uint8_t kind, const std::string& prefix, const std::string& third = {},
                  const std::vector<int16_t>& tokens = {}, uint8_t noPrefix = 0) const {
    Bytes block(7, 0);
    block[4] = kind;
    block[6] = noPrefix;
    Bytes out = block;
    const std::string texts[3] = {"", prefix, third};
    for (int i = 0; i < 3; ++i) {
      Bytes text(texts[i].begin(), texts[i].end());
      if (!tagged_) text.resize(i == 0 ? 255 : 251, 0);
      out = Cat({out, Bytes{static_cast<uint8_t>(texts[i].size())}, text});
    }
    if (kind != 12) return out;
    out = Cat({out, Bytes(tagged_ ? 5 : 6, 0), U(2, static_cast<uint32_t>(tokens.size()))});
    for (int16_t token : tokens) out = Cat({out, U(2, static_cast<uint16_t>(token))});
    return out;
  }
  // A float as the two stored tokens of an inline number.
  std::vector<int16_t> FloatTokens(float value) const {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const auto high = static_cast<int16_t>(bits >> 16), low = static_cast<int16_t>(bits & 0xFFFF);
    return tagged_ ? std::vector<int16_t>{low, high} : std::vector<int16_t>{high, low};
  }
  // A table of the column indices and rows of values: the block's length, the block (the counts at 4 and 6)
  // and the records of the indices, then of the values row after row. Tagged files keep the records in a
  // second block, its length at 13, five bytes each; untagged files after 32 bytes a column in the block, six
  // bytes each.
  Bytes TableBody(const std::vector<uint16_t>& columns, const std::vector<std::vector<float>>& rows) const {
    const int pad = tagged_ ? 1 : 2;
    Bytes records;
    for (uint16_t c : columns) records = Cat({records, U(2, c), Bytes(2 + pad, 0)});
    for (const auto& row : rows)
      for (float v : row) records = Cat({records, F32(v), Bytes(pad, 0)});
    Bytes block(tagged_ ? 20 : 10 + 32 * columns.size(), 0);
    Put(block, 4, 2, static_cast<uint32_t>(columns.size()));
    Put(block, 6, 2, static_cast<uint32_t>(rows.size()));
    if (!tagged_) {
      block = Cat({block, records});
      return Cat({U(4, static_cast<uint32_t>(block.size())), block});
    }
    Put(block, 13, 4, static_cast<uint32_t>(records.size()));
    return Cat({U(4, static_cast<uint32_t>(block.size())), block, records});
  }
  // An action button: its body length, then the body.
  Bytes ButtonBody() const { return Cat({U(4, 10), Bytes(10, 0)}); }
  // A button of the old kind: the block (the target count, its second byte a move's speed), then an animate
  // button's targets {moving point, path, ..., speed index, direction code}; the length may be given.
  Bytes ButtonBody(uint8_t kind, uint16_t count, const std::vector<std::array<uint32_t, 2>>& targets = {},
                   uint32_t length = 0, uint8_t direction = 0) const {
    Bytes block(10, 0);
    block[0] = kind;
    Put(block, 2, 2, count);
    Bytes out = block;
    for (const auto& target : targets) {
      Bytes entry(16, 0);
      Put(entry, 0, 4, target[0]);
      Put(entry, 4, 4, target[1]);
      entry[14] = 1;  // the middle speed
      entry[15] = direction;
      out.insert(out.end(), entry.begin(), entry.end());
    }
    return Cat({U(4, length ? length : static_cast<uint32_t>(out.size())), out});
  }

  // The whole file: header with the object count, the objects, then the end mark and a tail for tagged files.
  Bytes File(uint32_t count, uint16_t version = 11, bool endMark = true, uint16_t headerSize = 326) const {
    Bytes out;
    if (tagged_) {
      Bytes h(322, 0);
      Put(h, 0, 4, count);
      Put(h, 4, 2, version);
      Put(h, 8, 2, headerSize);
      Put(h, 10, 2, 30);   // origin x
      Put(h, 12, 2, 40);   // origin y
      Put(h, 14, 2, 400);  // width
      Put(h, 16, 2, 300);  // height
      Put(h, 312, 2, 2);
      Put(h, 314, 2, 3);
      Put(h, 316, 2, 9);  // above the largest precision
      h[318] = 2;         // radians
      h[319] = 1;         // centimetres
      h[321] = gridShape;
      out = Cat({Bytes{'V', 'M', 'R', 'k'}, h});
    } else {
      Bytes h(356, 0);
      Put(h, 0, 2, version);
      Put(h, 2, 2, 10);   // top
      Put(h, 4, 2, 20);   // left
      Put(h, 6, 2, 326);  // bottom: height 300
      Put(h, 8, 2, 436);  // right: width 400
      Put(h, 20, 2, 40);  // origin y
      Put(h, 22, 2, 30);  // origin x
      Put(h, 328, 2, 2);
      Put(h, 330, 2, 3);
      Put(h, 332, 2, 9);
      h[334] = 2;
      h[335] = 1;
      h[322] = gridShape;
      out = Cat({U(4, count), h});
    }
    for (const Object& o : objects) out = Cat({out, Record(o)});
    if (endMark) {
      Object end{0xFF, 0, 0, {}, {}};
      out = Cat({out, Record(end)});
    }
    // The tail: a record the reader steps over, then the font table, which ends it.
    if (tagged_) {
      Bytes table;
      for (const auto& [number, name] : faces) {
        Bytes entry(34, 0);
        Put(entry, 0, 2, number);
        std::memcpy(entry.data() + 2, name.data(), std::min<size_t>(name.size(), 31));
        table = Cat({table, entry});
      }
      out = Cat({out, U(2, 7), U(4, 3), Bytes{1, 2, 3}, U(2, 2001), U(4, static_cast<uint32_t>(table.size())), table});
    }
    return out;
  }

  std::vector<Object> objects;
  std::vector<std::pair<uint16_t, std::string>> faces;  // the font table's entries (tagged files)
  uint8_t gridShape = 0;                                // non-zero: coordinate systems take a polar grid

 private:
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  }
  Bytes U(int width, uint32_t value) const {
    Bytes out(width, 0);
    Put(out, 0, width, value);
    return out;
  }
  static uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
  }
  Bytes F32(float value) const {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U(4, bits);
  }
  void Put(Bytes& b, size_t at, int width, uint32_t value) const {
    for (int i = 0; i < width; ++i) {
      const int shift = tagged_ ? 8 * i : 8 * (width - 1 - i);
      b[at + i] = static_cast<uint8_t>(value >> shift);
    }
  }
  Bytes Record(const Object& o) const {
    Bytes r(tagged_ ? 116 : 136, 0);
    const auto parents = static_cast<uint16_t>(o.parents.size());
    if (tagged_) {
      Put(r, 0, 2, o.genusCode);
      Put(r, 2, 4, static_cast<uint32_t>(116 + 2 * parents + o.body.size()));
      Put(r, 16, 2, parents);
      r[28] = o.kind;
      r[29] = o.colour;
      r[30] = o.construction;
      r[32] = o.trace;
      r[33] = o.hidden;
      r[34] = o.lineStyle;
      std::memcpy(r.data() + 41, o.label.data(), std::min<size_t>(o.label.size(), 33));
      Put(r, 22, 2, o.labelStyle);
      Put(r, 24, 2, o.face);
      Put(r, 26, 2, o.labelSize);
      for (int i = 0; i < 4; ++i) Put(r, 8 + 2 * i, 2, static_cast<uint16_t>(o.rect[i]));
      Put(r, 18, 4, Bits(o.x));
      Put(r, 36, 4, Bits(o.y));
      r[31] = o.labelOffsetFlag;
      r[115] = o.noPrefix;
    } else {
      Put(r, 8, 2, parents);
      Put(r, 14, 2, o.genusCode);
      r[39] = o.colour;
      r[40] = o.construction;
      r[43] = o.kind;
      r[47] = o.trace;
      r[48] = o.hidden;
      r[49] = o.lineStyle;
      r[16] = o.labelStyle;
      Put(r, 20, 2, o.labelSize);
      const int16_t rect[4] = {o.rect[1], o.rect[0], o.rect[3], o.rect[2]};
      for (int i = 0; i < 4; ++i) Put(r, 2 * i, 2, static_cast<uint16_t>(rect[i]));
      Put(r, 10, 4, Bits(o.x));
      Put(r, 52, 4, Bits(o.y));
      r[46] = o.labelOffsetFlag;
      r[134] = o.noPrefix;
      r[58] = static_cast<uint8_t>(o.label.size());
      std::memcpy(r.data() + 59, o.label.data(), std::min<size_t>(o.label.size(), 33));
    }
    Bytes out = Cat({r, o.body});
    for (uint16_t p : o.parents) {
      const Bytes number = U(2, p);
      out.insert(out.end(), number.begin(), number.end());
    }
    return out;
  }

  bool tagged_;
};

// A coordinate system on a unit circle about O (200, 200) through U (250, 200), its axes with their labels at 0.9
// along them, and P plotted at (2, 3): seven objects.
inline OlderFileBuilder CoordinateSystemFile(bool tagged) {
  OlderFileBuilder b(tagged);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(200, 200), 0, 0, 0, 0, "O"});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(250, 200), 0, 0, 0, 0, "U"});
  b.objects.push_back({3, 8, 24, {1, 2}, b.CircleBody()});
  b.objects.push_back({12, 51, 35, {3}, b.SystemBody()});
  b.objects.push_back({13, 52, 34, {4}, b.StraightBody(2, 0.9)});
  b.objects.push_back({13, 53, 34, {4}, b.StraightBody(2, 0.9)});
  OlderFileBuilder::Object plotted{1, 66, 3, {4}, b.PointBody(0, 0), 0, 0, 0, 0, "P"};
  plotted.x = 2;
  plotted.y = 3;
  b.objects.push_back(plotted);
  return b;
}

// The coordinate system file with its circle labelled "c", the label below it (the body's label direction (0, 1));
// D on the circle at (200, 150) and a button "Go" that animates D with the old random direction code; the value
// 2.5 and the line x = 2.5 through a point plotted at it: eleven objects.
inline OlderFileBuilder LabelledCircleAnimationFile(bool tagged) {
  OlderFileBuilder b = CoordinateSystemFile(tagged);
  OlderFileBuilder::Object& circle = b.objects[2];
  circle.body = b.CircleBody(0, 1);
  circle.label = "c";
  circle.labelOffsetFlag = 1;
  b.objects.push_back({1, 9, 3, {3}, b.PointBody(200, 150), 5, 0, 0, 0, "D"});  // 8
  constexpr uint8_t kRandomDirection = 2;
  OlderFileBuilder::Object go{7, 0, 19, {}, b.ButtonBody(3, 1, {{8, 3}}, 0, kRandomDirection), 0, 0, 0, 0, "Go"};
  go.rect = {50, 60, 150, 80};
  b.objects.push_back(go);  // 9
  std::vector<int16_t> tokens = {-24};
  for (int16_t word : b.FloatTokens(2.5f)) tokens.push_back(word);
  OlderFileBuilder::Object value{0, 0, 14, {}, b.ValueBody(12, "", "", tokens)};
  value.noPrefix = 1;
  value.rect = {400, 60, 440, 80};
  b.objects.push_back(value);                                   // 10
  b.objects.push_back({2, 57, 8, {10, 4}, b.StraightBody(0)});  // 11: x = 2.5
  return b;
}

}  // namespace vmrtest
