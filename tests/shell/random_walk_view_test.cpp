// The random walk: seeded random sequences of what a user does in the program as it starts (the tools, every
// enabled item of Edit, Display, Construct, Transform, Measure, Number and Graph over a random selection that
// enables it, dialogs answered OK or Cancel, Undo and Redo, a paste of a copy, a drag). After every step the
// page's bytes (as the program's own writer stores the page) and the default styles are noted: a step that
// changes the page makes one undo step, and Undo and Redo inside the walk give back the bytes of the step they
// return to. Then Undo all, one step at a time, gives back the bytes of each step; Redo all likewise; then the
// document is saved, opened again and compared. An undone deletion gives its objects back after the others,
// parents first: pages are compared as sets of objects where their order differs.
//
// A fault prints its seed and the shortest sequence of its steps found that still fails (each step is a line of
// text that the table below can take), with the records that differ decoded.
//
// The test runs a fixed set of seeds. VMR_WALK_SEEDS="first-last" (or a comma-separated list) runs those seeds
// instead, for longer searches (RandomWalkTest.SeedsFromTheEnvironment; it skips without the variable).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/commands/label_multiple_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/picking.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/object_records.h"
#include "storage/preference_records.h"
#include "storage/sketch_body.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/url_recorder.h"
#include "text/labels/label_sequences.h"

namespace vmrtest {
namespace random_walk_view_test {

// ---------------------------------------------------------------------------------------------------------
// The page's records.

struct PageRecord {
  uint32_t tag;
  qsizetype offset;  // of the record's header in the page
  QByteArray payload;
  uint32_t object;  // the number of the object whose group holds it, 0 outside the objects
};

uint32_t Le32(const QByteArray& bytes, qsizetype at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.constData() + at, 4);
  return value;
}

// The records of a page body as the writer lays them out: length, tag, payload, a pad byte after odd lengths.
std::vector<PageRecord> RecordsOf(const QByteArray& bytes) {
  std::vector<PageRecord> records;
  qsizetype at = 0;
  uint32_t objects = 0;
  bool inObject = false;
  while (at + 8 <= bytes.size()) {
    const uint32_t length = Le32(bytes, at), tag = Le32(bytes, at + 4);
    if (at + 8 + qsizetype(length) > bytes.size()) break;
    if (tag == ObjectTag::kHeader) ++objects, inObject = true;
    records.push_back({tag, at, bytes.mid(at + 8, length), inObject ? objects : 0});
    if (tag == ObjectTag::kEnd) inObject = false;
    at += 8 + length + (length & 1);
  }
  return records;
}

std::string RecordName(uint32_t tag) {
  static const std::map<uint32_t, const char*> names = {
      {BodyTag::kFullStart, "page start"},
      {BodyTag::kFullEnd, "page end"},
      {BodyTag::kPageName, "page name"},
      {BodyTag::kFontFace, "font face"},
      {BodyTag::kTextStyle, "text style"},
      {BodyTag::kGivens, "givens"},
      {BodyTag::kExtraLabelState, "label counter of the last class"},
      {BodyTag::kSelection, "selection"},
      {BodyTag::kPageId, "page id"},
      {BodyTag::kColourSlot, "colour slot"},
      {BodyTag::kCreator, "creator"},
      {BodyTag::kMark, "mark"},
      {BodyTag::kToolText, "tool text"},
      {BodyTag::kCustomTransformation, "custom transformation"},
      {ObjectTag::kHeader, "object header"},
      {ObjectTag::kParents, "parents"},
      {ObjectTag::kConstructionData, "construction data"},
      {ObjectTag::kLabel, "label"},
      {ObjectTag::kOldStyle, "old style"},
      {ObjectTag::kEnd, "object end"},
      {ObjectTag::kStyleIndex, "style index"},
      {ObjectTag::kNotArrowSelectable, "not selectable by the arrow"},
      {PreferenceTag::kColourSlot, "document colour slot"},
  };
  if (auto found = names.find(tag); found != names.end()) return found->second;
  if (tag >= BodyTag::kLabelStateBase && tag <= BodyTag::kLastReservedLabelState)
    return "label counter of class " + std::to_string(tag - BodyTag::kLabelStateBase);
  if (tag >= ObjectTag::kClassDataBase && tag < ObjectTag::kClassDataBase + 99)
    return "class data of class " + std::to_string(tag - ObjectTag::kClassDataBase);
  if (tag >= ObjectTag::kGeometryBase && tag < ObjectTag::kClassDataBase)
    return "geometry of class " + std::to_string(tag - ObjectTag::kGeometryBase);
  if (tag >= PreferenceTag::kFirstDocument && tag <= PreferenceTag::kLastDocument) return "document preference";
  return "record";
}

std::string Hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

// The runs of bytes in which two payloads differ, with their values read as 16-bit words and, eight bytes
// long, as a double.
std::string PayloadDifference(const QByteArray& was, const QByteArray& is) {
  std::string text;
  const qsizetype common = std::min(was.size(), is.size());
  qsizetype at = 0;
  int runs = 0;
  while (at < common && runs < 4) {
    if (was[at] == is[at]) {
      ++at;
      continue;
    }
    qsizetype end = at;
    // Runs closer than four bytes are one.
    for (qsizetype gap = 0; end < common && gap < 4; ++end) gap = was[end] == is[end] ? gap + 1 : 0;
    while (end > at && was[end - 1] == is[end - 1]) --end;
    const auto words = [&](const QByteArray& bytes) {
      std::string list;
      for (qsizetype w = at & ~qsizetype(1); w + 2 <= end + 1 && w + 2 <= bytes.size(); w += 2) {
        int16_t word = 0;
        std::memcpy(&word, bytes.constData() + w, 2);
        list += (list.empty() ? "" : ", ") + std::to_string(word);
      }
      return "(" + list + ")";
    };
    text += "\n      bytes " + std::to_string(at) + "-" + std::to_string(end - 1) + ": " + Hex(was.mid(at, end - at)) +
            " -> " + Hex(is.mid(at, end - at)) + ", words " + words(was) + " -> " + words(is);
    const qsizetype d = at & ~qsizetype(1);
    if (end - at > 2 && end - at <= 8 && d + 8 <= common) {
      double a = 0, b = 0;
      std::memcpy(&a, was.constData() + d, 8);
      std::memcpy(&b, is.constData() + d, 8);
      text += ", double at " + std::to_string(d) + " " + std::to_string(a) + " -> " + std::to_string(b);
    }
    at = end;
    ++runs;
  }
  if (was.size() != is.size())
    text += "\n      length " + std::to_string(was.size()) + " -> " + std::to_string(is.size());
  return text;
}

std::string Named(const PageRecord& record) {
  return std::to_string(record.tag) + " (" + RecordName(record.tag) +
         (record.object ? ", object " + std::to_string(record.object) : "") + ")";
}

// The records that differ between two pages, aligned by their types (a longest common sequence), decoded:
// type number and name, offset, old and new values.
std::string DescribeDifferences(const QByteArray& was, const QByteArray& is) {
  const std::vector<PageRecord> a = RecordsOf(was), b = RecordsOf(is);
  std::string text = "    " + std::to_string(a.size()) + " records, " + std::to_string(was.size()) + " bytes -> " +
                     std::to_string(b.size()) + " records, " + std::to_string(is.size()) + " bytes";
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<uint16_t>> common(n + 1, std::vector<uint16_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] = a[i].tag == b[j].tag && a[i].payload == b[j].payload
                         ? common[i + 1][j + 1] + 1
                         : std::max(common[i + 1][j], common[i][j + 1]);
  int told = 0;
  size_t i = 0, j = 0;
  while ((i < n || j < m) && told < 12) {
    if (i < n && j < m && a[i].tag == b[j].tag && a[i].payload == b[j].payload) {
      ++i, ++j;
    } else if (i < n && j < m && a[i].tag == b[j].tag && common[i + 1][j + 1] >= common[i + 1][j] &&
               common[i + 1][j + 1] >= common[i][j + 1]) {
      text += "\n    record " + Named(a[i]) + " at offset " + std::to_string(a[i].offset) + " -> " +
              std::to_string(b[j].offset) + PayloadDifference(a[i].payload, b[j].payload);
      ++i, ++j, ++told;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      text += "\n    record " + Named(b[j]) + " at offset " + std::to_string(b[j].offset) +
              " is new: " + Hex(b[j].payload.left(48));
      ++j, ++told;
    } else {
      text += "\n    record " + Named(a[i]) + " at offset " + std::to_string(a[i].offset) +
              " is gone: " + Hex(a[i].payload.left(48));
      ++i, ++told;
    }
  }
  return text;
}

// A page split into the records before its objects, each object's group (header to end) and the records after.
struct PageParts {
  std::vector<PageRecord> before, after;
  std::vector<std::vector<PageRecord>> objects;
};
PageParts PartsOf(const QByteArray& bytes) {
  PageParts parts;
  std::vector<PageRecord>* into = &parts.before;
  for (PageRecord& record : RecordsOf(bytes)) {
    if (record.tag == ObjectTag::kHeader) {
      parts.objects.emplace_back();
      into = &parts.objects.back();
    }
    into->push_back(std::move(record));
    if (record.tag == ObjectTag::kEnd && into != &parts.before) into = &parts.after;
  }
  return parts;
}

// A list of object numbers with each number renumbered (0 where it has none).
QByteArray Renumbered(const QByteArray& payload, qsizetype from, const std::vector<uint32_t>& numbers) {
  QByteArray out = payload;
  for (qsizetype at = from; at + 4 <= out.size(); at += 4) {
    const uint32_t number = Le32(out, at);
    const uint32_t to = number < numbers.size() ? numbers[number] : 0;
    std::memcpy(out.data() + at, &to, 4);
  }
  return out;
}

std::vector<QByteArray> PayloadsOf(const std::vector<PageRecord>& records, uint32_t tag) {
  std::vector<QByteArray> payloads;
  for (const PageRecord& record : records)
    if (record.tag == tag) payloads.push_back(record.payload);
  return payloads;
}

// For each entry of the first table, the place of an equal entry of the second (each used once); empty when
// one has none.
std::vector<uint32_t> TableMap(const std::vector<QByteArray>& from, const std::vector<QByteArray>& to) {
  std::vector<uint32_t> map;
  std::vector<bool> used(to.size(), false);
  if (from.size() != to.size()) return {};
  for (const QByteArray& entry : from) {
    size_t j = 0;
    while (j < to.size() && (used[j] || to[j] != entry)) ++j;
    if (j == to.size()) return {};
    used[j] = true;
    map.push_back(uint32_t(j));
  }
  return map;
}

// A 16-bit index at the start of a payload through a map (kept when outside it).
QByteArray Remapped16(QByteArray payload, const std::vector<uint32_t>& map) {
  if (payload.size() < 2) return payload;
  uint16_t index = 0;
  std::memcpy(&index, payload.constData(), 2);
  if (index < map.size()) index = uint16_t(map[index]);
  std::memcpy(payload.data(), &index, 2);
  return payload;
}

// Whether two pages hold the same objects in another order: each object of the first has one of the second
// with the same records, its parents renumbered as the second numbers them. The font and text style tables,
// which follow the order of the objects, are compared as sets too, and the objects' style indexes through them.
bool SameAsSet(const QByteArray& was, const QByteArray& is) {
  const PageParts a = PartsOf(was), b = PartsOf(is);
  if (a.objects.size() != b.objects.size() || a.before.size() != b.before.size() || a.after.size() != b.after.size())
    return false;
  const std::vector<QByteArray> facesA = PayloadsOf(a.before, BodyTag::kFontFace);
  const std::vector<uint32_t> faces = TableMap(facesA, PayloadsOf(b.before, BodyTag::kFontFace));
  std::vector<QByteArray> stylesA = PayloadsOf(a.before, BodyTag::kTextStyle);
  for (QByteArray& style : stylesA) style = Remapped16(style, faces);
  const std::vector<uint32_t> styles = TableMap(stylesA, PayloadsOf(b.before, BodyTag::kTextStyle));
  if (faces.size() != facesA.size() || styles.size() != stylesA.size()) return false;
  std::vector<uint32_t> numbers(a.objects.size() + 1, 0);  // the number in b of each object of a
  std::vector<bool> taken(b.objects.size(), false);
  // Parents may stand after their children in a: passes until every object found its twin.
  for (size_t found = 0, pass = 0; found < a.objects.size(); ++pass) {
    if (pass > a.objects.size()) return false;
    for (size_t i = 0; i < a.objects.size(); ++i) {
      if (numbers[i + 1]) continue;
      std::vector<PageRecord> group = a.objects[i];
      bool ready = true;
      for (PageRecord& record : group) {
        if (record.tag == ObjectTag::kStyleIndex) record.payload = Remapped16(record.payload, styles);
        if (record.tag != ObjectTag::kParents) continue;
        for (qsizetype at = 4; at + 4 <= record.payload.size(); at += 4) {
          const uint32_t parent = Le32(record.payload, at);
          if (parent >= numbers.size() || !numbers[parent]) ready = false;
        }
        record.payload = Renumbered(record.payload, 4, numbers);
      }
      if (!ready) continue;
      for (size_t j = 0; j < b.objects.size(); ++j) {
        if (taken[j] || b.objects[j].size() != group.size()) continue;
        bool same = true;
        for (size_t r = 0; same && r < group.size(); ++r)
          same = group[r].tag == b.objects[j][r].tag && group[r].payload == b.objects[j][r].payload;
        if (!same) continue;
        taken[j] = true;
        numbers[i + 1] = uint32_t(j + 1);
        ++found;
        break;
      }
    }
  }
  const auto sameRecords = [&numbers](const std::vector<PageRecord>& x, const std::vector<PageRecord>& y) {
    for (size_t r = 0; r < x.size(); ++r) {
      if (x[r].tag != y[r].tag) return false;
      // The tables were compared as sets above.
      if (x[r].tag == BodyTag::kFontFace || x[r].tag == BodyTag::kTextStyle) continue;
      const bool listsObjects = x[r].tag == BodyTag::kSelection || x[r].tag == BodyTag::kMark;
      if ((listsObjects ? Renumbered(x[r].payload, 0, numbers) : x[r].payload) != y[r].payload) return false;
    }
    return true;
  };
  return sameRecords(a.before, b.before) && sameRecords(a.after, b.after);
}

// The page without where its window stands (the start record's window rectangle): scrolling is no change of
// the document.
QByteArray Unscrolled(QByteArray bytes) {
  if (bytes.size() >= 20 && Le32(bytes, 4) == BodyTag::kFullStart) std::memset(bytes.data() + 12, 0, 8);
  return bytes;
}

bool SamePage(const QByteArray& was, const QByteArray& is) {
  const QByteArray a = Unscrolled(was), b = Unscrolled(is);
  return a == b || SameAsSet(a, b);
}

// ---------------------------------------------------------------------------------------------------------
// The walk.

// The generator's random numbers: a small generator of its own, so that a seed walks the same on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return uint32_t(state_ >> 11);
  }
  int Below(int n) { return n > 0 ? int(Next() % uint32_t(n)) : 0; }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

QString Plain(QString text) {
  text = text.section(u'\t', 0, 0);
  text.remove(u'&');
  return text;
}

// An item's name in a step: its text, or its command id where it shows none (the colour swatches).
QString NameOf(const QAction* action) {
  const QString text = Plain(action->text());
  return text.isEmpty() ? QStringLiteral("#%1").arg(action->data().toInt()) : text;
}

QAction* FindItem(QMenu* menu, const QString& name) {
  if (!menu) return nullptr;
  // "=2": the third item that shows (a colour swatch has no text).
  if (name.startsWith(u'=')) {
    int wanted = name.mid(1).toInt();
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && action->isVisible() && wanted-- == 0) return action;
    return nullptr;
  }
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->isVisible() && NameOf(action) == name) return action;
  // A hand-written step may give the start of the text only ("Hide" for "Hide Segment").
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->isVisible() && Plain(action->text()).startsWith(name)) return action;
  return nullptr;
}

// The menus the walk chooses from, and the items it leaves alone: the walk's own Undo and Redo, the program's
// preferences and document options, and what runs on by itself (animation and movement) or shows a palette.
const QStringList kMenus = {"Edit", "Display", "Construct", "Transform", "Measure", "Number", "Graph"};
const QStringList kLeftAlone = {
    "Edit>Undo",
    "Edit>Redo",
    "Edit>Preferences",
    "Edit>Advanced Preferences",
    "Edit>Document Options",
    "Display>Animate",
    "Display>Move",
    "Display>Increase Speed",
    "Display>Decrease Speed",
    "Display>Stop",
    "Display>Show Motion Controller",
    "Display>Hide Motion Controller",
    "Display>Show Text Palette",
    "Display>Hide Text Palette",
    "Edit>Action Buttons>Sound",
    "Display>Pause",
    "Display>Resume",
    "Display>Show Toolbox",
    "Display>Hide Toolbox",
};

// The Hidden box of the Object page of the Properties sheet.
constexpr int kHiddenBox = 1066;

// What changes the document without an undo step by design: a label's place dragged, and Snap Points (which
// marks the document modified only).
const QStringList kNoStepByDesign = {"drag-label", "menu Graph>Snap Points"};

// What went wrong in a walk: its kind (so that a shorter walk is known to fail the same way) and the text.
struct Fault {
  QString kind;
  std::string text;
  explicit operator bool() const { return !kind.isEmpty(); }
};

struct WalkResult {
  QStringList steps;  // the steps run, as text
  Fault fault;
};

class RandomWalkTest : public ProgramTest {
 protected:
  // Styles chosen in a walk become the defaults of new objects, and Label Multiple remembers its pattern and
  // place: each walk starts from what the test found, and the next test too.
  ~RandomWalkTest() override { RestoreProgramState(); }
  void RestoreProgramState() {
    InstallEngineDefaults(defaults_);
    LabelMultiplePlace() = place_;
    std::copy_n(pattern_.c_str(), pattern_.size() + 1, CurrentLabelPattern());
  }
  const EngineDefaults defaults_ = EngineDefaultsRecord();
  const RememberedPlace place_ = LabelMultiplePlace();
  const std::u16string pattern_ = CurrentLabelPattern();

  // The page as the program stores it, nothing selected.
  QByteArray Bytes() const { return PageBytesSelecting({}); }
  static QByteArray DefaultStyles() {
    const DefaultStyleWords& style = EngineDefaultsRecord().style;
    return QByteArray(reinterpret_cast<const char*>(&style), sizeof style);
  }

  // A point of the view's client area where a click of the arrow tool reaches the object (its body or its
  // label); none for an object that does not show.
  // Where a click reaches an object: anywhere on it (its label too), on its body only (where a drag moves it),
  // or on its label. Never where the arrow's click would make an intersection.
  enum class Reach { kAnywhere, kBody, kLabel };
  std::optional<QPoint> HitPoint(GObj* object, Reach reach = Reach::kAnywhere) const {
    const bool labelOnly = reach == Reach::kLabel;
    CurrentSketchScope scope(page());
    const QRect client = viewport()->rect().adjusted(10, 10, -10, -10);
    const Rect16 b = object->bounds;
    const QPoint corner1 = view()->SketchPointToClient({b.left, b.top});
    const QPoint corner2 = view()->SketchPointToClient({b.right, b.bottom});
    const int margin = labelOnly ? 60 : 12;
    const QRect area = QRect(corner1, corner2).normalized().adjusted(-margin, -margin, margin, margin) & client;
    if (area.isEmpty()) return std::nullopt;
    const int step = std::max(3, int(std::sqrt(double(area.width()) * area.height() / 3000)));
    std::vector<QPoint> tries;
    for (int y = area.top(); y <= area.bottom(); y += step)
      for (int x = area.left(); x <= area.right(); x += step) tries.push_back({x, y});
    const QPoint middle = area.center();
    std::stable_sort(tries.begin(), tries.end(), [middle](QPoint p, QPoint q) {
      return (p - middle).manhattanLength() < (q - middle).manhattanLength();
    });
    for (QPoint at : tries) {
      const Point16 s = view()->ClientToSketchPoint(at);
      const uint32_t packed = PackPoint(s.x, s.y);
      uint8_t flags = 0;
      if (PickObjectAt(packed, nullptr, 0, &flags, nullptr) != object || (flags & kPickAtIntersection)) {
        if (labelOnly && PickLabelAt(packed) == object && !(flags & kPickAtIntersection)) return at;
        continue;
      }
      if (reach == Reach::kBody && (flags & (kPickOnLabel | kPickOnAxisUnit | kPickOnEndHandle | kPickOnButton)))
        continue;
      if (labelOnly && !(flags & kPickOnLabel)) continue;
      return at;
    }
    return std::nullopt;
  }

  int SelectedCount() const {
    int count = 0;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) ++count;
    return count;
  }
  int CoordinateSystems() const {
    int count = 0;
    for (GObj* o : Objects()) count += o->classIndex == ObjClass::kCoordinateSystem;
    return count;
  }
  static bool Held() {
    return QApplication::activeModalWidget() || SemiModalMode::WatchingWindow() || QApplication::activePopupWidget();
  }

  // Answers what a step opens: a dialog with OK (its calculator given the typed text, or Label Multiple its
  // first label) or Cancel; alerts and questions with the button that changes nothing; file dialogs with
  // Cancel. The messages it saw are kept.
  class Answerer {
   public:
    Answerer() {
      timer_.setInterval(20);
      QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
      timer_.start();
    }
    // How the next windows are answered; with leaveFiles, file dialogs are left to whoever answers them.
    void Expect(bool ok, QString typed = {}, bool leaveFiles = false) {
      ok_ = ok;
      typed_ = std::move(typed);
      leaveFiles_ = leaveFiles;
      messages.clear();
    }
    QStringList messages;

   private:
    void Poll() {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) modal = SemiModalMode::WatchingWindow();
      if (!modal || !modal->isVisible() || QApplication::activePopupWidget()) return;
      if (leaveFiles_ && qobject_cast<QFileDialog*>(modal)) return;
      // A window is answered once; one that stays after its answer is closed on the next poll.
      if (answered_.contains(modal)) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
          dialog->reject();
        else
          modal->close();
        return;
      }
      answered_.insert(modal);
      if (const QString said = AnswerMessage(modal); !said.isNull()) {
        messages << said.left(80);
        return;
      }
      if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        files->reject();
        return;
      }
      auto* ok = qobject_cast<QAbstractButton*>(FindControl(modal, kIdOk));
      auto* cancel = qobject_cast<QAbstractButton*>(FindControl(modal, kIdCancel));
      if (ok_ && ok) {
        if (typed_ == u"hide") {
          // "ok:hide": the Hidden box of a Properties sheet checked first.
          if (auto* hidden = qobject_cast<QAbstractButton*>(FindControl(modal, kHiddenBox));
              hidden && !hidden->isChecked()) {
            QTest::mouseClick(hidden, Qt::LeftButton, Qt::NoModifier, QPoint(8, hidden->height() / 2));
            WaitUntil([hidden] { return hidden->isChecked(); }, 1000);
          }
        } else if (!typed_.isEmpty()) {
          if (QWidget* area = modal->findChild<QWidget*>("calculatorExpression")) {
            QTest::keyClicks(area, typed_);
          } else if (auto* names = dynamic_cast<CLabelMultiple*>(modal)) {
            if (auto* edit = names->findChild<QLineEdit*>()) {
              edit->selectAll();
              QTest::keyClicks(edit, typed_);
            }
          }
        }
        if (WaitUntil([ok] { return ok->isEnabled(); }, 1000)) {
          QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
          return;
        }
      }
      if (cancel)
        QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
      else if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    }
    bool ok_ = true;
    bool leaveFiles_ = false;
    QString typed_;
    QTimer timer_;
    QSet<QWidget*> answered_;
  };

  // ----- steps -----

  // Ctrl+Z or Ctrl+R in the sketch, its window in front.
  void PressUndoKey(bool undo) {
    frame()->activateWindow();
    view()->setFocus();
    WaitUntil([&] { return frame()->isActiveWindow(); }, 1000);
    PressSketchKey(undo ? Qt::Key_Z : Qt::Key_R, Qt::ControlModifier);
  }

  // An object by its place in the page's list ("3", "-1" the last), or the first (or k-th, from 0) of a class ("@axis",
  // "@point:2").
  GObj* ObjectAt(const QString& token) const {
    static const std::map<QString, uint32_t> classes = {
        {"caption", ObjClass::kCaption},         {"point", ObjClass::kPoint}, {"straight", ObjClass::kStraight},
        {"circle", ObjClass::kCircle},           {"plot", ObjClass::kPlot},   {"measurement", ObjClass::kMeasurement},
        {"system", ObjClass::kCoordinateSystem}, {"axis", ObjClass::kAxis},   {"button", ObjClass::kButton},
        {"calculation", ObjClass::kCalculation}};
    const std::vector<GObj*> objects = Objects();
    if (!token.startsWith(u'@')) {
      // From the end when negative: "-1" is the newest object.
      const int index = token.toInt() < 0 ? int(objects.size()) + token.toInt() : token.toInt();
      return index >= 0 && index < int(objects.size()) ? objects[size_t(index)] : nullptr;
    }
    const auto found = classes.find(token.mid(1).section(u':', 0, 0));
    if (found == classes.end()) return nullptr;
    int wanted = token.section(u':', 1, 1).toInt();
    for (GObj* o : objects)
      if (o->classIndex == found->second && wanted-- == 0) return o;
    return nullptr;
  }

  bool SelectByClicks(const QStringList& which) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    WaitUntil([&] { return SelectedCount() == 0; }, 1000);
    if (which.value(0) == u"all") {
      PressSketchKey(Qt::Key_A, Qt::ControlModifier);
      return WaitUntil([&] { return SelectedCount() > 0; }, 1000);
    }
    int clicked = 0;
    for (const QString& index : which) {
      GObj* object = ObjectAt(index);
      // On its body: a click on a label places the label anew (a label drag, which is no undo step).
      const std::optional<QPoint> at = object ? HitPoint(object, Reach::kBody) : std::nullopt;
      if (!at) continue;
      ClickSketch(*at, Qt::ShiftModifier);
      ++clicked;
    }
    return clicked > 0 || which.isEmpty() || which.value(0) == u"none";
  }

  // Whether a click there reaches an action button (which a press on its face runs).
  bool OnButton(QPoint at) const {
    CurrentSketchScope scope(page());
    const Point16 s = view()->ClientToSketchPoint(at);
    uint8_t flags = 0;
    GObj* hit = PickObjectAt(PackPoint(s.x, s.y), nullptr, 0, &flags, nullptr);
    return hit && (hit->classIndex == ObjClass::kButton || (flags & kPickOnButton));
  }

  // The tool's clicks; none where a button is, which the click would run.
  bool UseTool(int tool, const std::vector<QPoint>& clicks) {
    for (QPoint at : clicks)
      if (OnButton(at)) return false;
    if (!ChooseTool(tool)) return false;
    for (QPoint at : clicks) ClickSketch(at);
    ClickPaletteButton(kArrowButton);
    return true;
  }

  // Opens the path's menus with clicks and clicks the item when it is enabled; whether it did.
  bool ChoosePath(const QStringList& path) {
    QMenu* menu = OpenMenu(path.first());
    for (qsizetype i = 1; menu && i + 1 < path.size(); ++i) {
      QAction* sub = FindItem(menu, path[i]);
      menu = sub && sub->menu() && sub->isEnabled() ? OpenSubmenu(menu, Plain(sub->text())) : nullptr;
    }
    QAction* item = FindItem(menu, path.last());
    if (!item || item->menu() || !WaitUntil([item] { return item->isEnabled(); }, 2000)) {
      CloseMenus();
      return false;
    }
    ClickItem(menu, item);
    WaitUntil([menu] { return !menu->isVisible(); }, 2000);
    return true;
  }

  // Saves the document and opens a copy of the file through File › Open; the messages shown meanwhile. The
  // opened document's window is the active one after (null when none opened).
  CChildFrame* SaveAndOpen(QStringList* messages) {
    const QString saved = QString::fromStdString(home_.PathOf("walk.vmr"));
    const QString copy = QString::fromStdString(home_.PathOf("walk-" + std::to_string(++saves_) + ".vmr"));
    QFile::remove(saved);
    if (!window()->appDocument()->DoSave(saved, true) || !QFile::copy(saved, copy)) return nullptr;
    answer_.Expect(false, {}, true);
    CChildFrame* opened = OpenDocumentFile(copy);
    WaitUntil([] { return !Held(); }, 3000);
    *messages = answer_.messages;
    answer_.Expect(true);
    return opened;
  }

  // Runs one step; whether it did anything a user would call a step (a click on nothing, an item not enabled
  // or an object not shown is none). A check step sets the fault when its check fails.
  bool RunStep(const QString& text, Fault* fault) {
    // What a step opens is answered with OK unless the step says otherwise.
    answer_.Expect(true);
    const bool ran = Run(text, fault);
    WaitUntil([] { return !Held(); }, 8000);
    return ran;
  }
  bool Run(const QString& text, Fault* fault) {
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return false;
    const QString& verb = words[0];
    const auto number = [&words](int i) { return words.value(i).toInt(); };
    const auto at = [&](int i) { return QPoint(number(i), number(i + 1)); };
    static const std::map<QString, int> tools = {{"point", ToolType::kPoint},
                                                 {"segment", ToolType::kSegment},
                                                 {"ray", ToolType::kRay},
                                                 {"line", ToolType::kLine},
                                                 {"circle", ToolType::kCompass}};
    if (auto tool = tools.find(verb); tool != tools.end()) {
      std::vector<QPoint> clicks;
      for (int i = 1; i + 1 < words.size(); i += 2) clicks.push_back(at(i));
      return UseTool(tool->second, clicks);
    }
    if (verb == u"caption") {
      if (!ChooseTool(ToolType::kText)) return false;
      DoubleClickSketch(at(1));
      QTest::keyClicks(view(), words.value(3));
      Pause(20);
      ClickPaletteButton(kArrowButton);
      return true;
    }
    if (verb == u"select") return SelectByClicks(words.mid(1));
    if (verb == u"undo" || verb == u"redo") {
      UndoEntry* const before = page()->undoPosition;
      if (verb == u"undo" ? !page()->undoPosition : !page()->redoPosition) return false;
      PressUndoKey(verb == u"undo");
      return WaitUntil([&] { return page()->undoPosition != before; }, 3000);
    }
    if (verb == u"key") {
      // "key Ctrl+C": a key with its modifiers, pressed in the sketch.
      const QKeyCombination key = QKeySequence::fromString(words.value(1))[0];
      frame()->activateWindow();
      view()->setFocus();
      PressSketchKey(key.key(), key.keyboardModifiers());
      WaitUntil([] { return !Held(); }, 3000);
      return true;
    }
    if (verb == u"drag" || verb == u"drag-label") {
      // "drag 3 40 -20": object 3 dragged by the arrow tool by (40, -20); "drag-label 3 200 300": its label
      // dragged to (200, 300).
      GObj* object = ObjectAt(words.value(1));
      const bool label = verb == u"drag-label";
      const std::optional<QPoint> from = object ? HitPoint(object, label ? Reach::kLabel : Reach::kBody) : std::nullopt;
      if (!from) return false;
      ClickPaletteButton(kArrowButton);
      ClickSketch(kEmpty);
      const QPoint to = label ? at(2) : *from + at(2);
      if (!viewport()->rect().adjusted(10, 10, -10, -10).contains(to)) return false;
      Drag(*from, to);
      return true;
    }
    if (verb == u"textlabel") {
      // The text tool's double click on an object opens its label.
      GObj* object = ObjectAt(words.value(1));
      const std::optional<QPoint> on = object ? HitPoint(object) : std::nullopt;
      if (!on || !ChooseTool(ToolType::kText)) return false;
      DoubleClickSketch(*on);
      WaitUntil([] { return !Held(); }, 5000);
      ClickPaletteButton(kArrowButton);
      return true;
    }
    if (verb == u"context") {
      GObj* object = ObjectAt(words.value(1));
      const std::optional<QPoint> on = object ? HitPoint(object) : std::nullopt;
      if (!on) return false;
      ClickPaletteButton(kArrowButton);
      ClickSketch(kEmpty);
      const bool chosen = ChooseContextMenuItem(*on, words.mid(2).join(u' '));
      WaitUntil([] { return !Held(); }, 5000);
      return chosen;
    }
    if (verb == u"menu") {
      // "menu Transform>Translate… ok", "menu Number>Calculate… ok:2", "menu Edit>Copy".
      QString rest = text.section(u' ', 1);
      QString reply = rest.section(u' ', -1);
      bool ok = true;
      QString typed;
      if (reply == u"ok" || reply == u"cancel" || reply.startsWith(u"ok:")) {
        rest = rest.section(u' ', 0, -2);
        ok = reply != u"cancel";
        typed = reply.mid(3);
      }
      answer_.Expect(ok, typed);
      const bool chosen = ChoosePath(rest.split(u'>'));
      WaitUntil([] { return !Held(); }, 8000);
      Pause(30);
      return chosen;
    }
    if (verb == u"reopen") {
      // Saved, and the copy opened in place of the walk's window: the walk goes on in the opened document.
      QPointer<CChildFrame> walked = window();
      QStringList messages;
      QPointer<CChildFrame> opened = SaveAndOpen(&messages);
      if (!opened) {
        *fault = {"reopen", "the saved document did not open"};
        return false;
      }
      CloseDocumentWindow(walked);
      frame()->mdiArea()->setActiveSubWindow(opened);
      return WaitUntil([&] { return opened && window() == opened && page() != nullptr; });
    }
    if (verb == u"check") {
      const QString what = words.value(1), argument = text.section(u' ', 2);
      if (what == u"undo-item" && UndoItemText() != argument)
        *fault = {"check", "the Edit menu reads \"" + UndoItemText().toStdString() + "\", not \"" +
                               argument.toStdString() + "\""};
      if (what == u"refuses") {
        // The item is not enabled for the selection, or, chosen, says why it makes nothing and makes nothing.
        const QByteArray before = Bytes();
        UndoEntry* const position = page()->undoPosition;
        if (ChoosePath(argument.split(u'>'))) {
          WaitUntil([] { return !Held(); }, 8000);
          if (answer_.messages.isEmpty())
            *fault = {"check", argument.toStdString() + " is enabled and says nothing"};
          else if (page()->undoPosition != position || Bytes() != before)
            *fault = {"check", argument.toStdString() + " says why not but changes the page"};
        }
      }
      if (what == u"pasted-labels") {
        const std::string difference = PastedLabelsDiffer();
        if (!difference.empty()) *fault = {"check", difference};
      }
      if (what == u"unpainted") {
        // The object no longer shows on the screen once a click on empty paper took the selection away (the
        // screen as it is, not a fresh paint of the view).
        GObj* object = ObjectAt(words.value(2));
        if (!object) return false;
        if (object->hiddenState == kShown) *fault = {"check", "the object is not hidden"};
        const QPoint middle = MiddleOf(object);
        ClickPaletteButton(kArrowButton);
        ClickSketch(kEmpty);
        const auto inked = [&] {
          const QPoint corner = viewport()->mapTo(frame(), QPoint(0, 0));
          const QImage screen =
              frame()
                  ->screen()
                  ->grabWindow(frame()->winId(), corner.x(), corner.y(), viewport()->width(), viewport()->height())
                  .toImage();
          for (int dy = -8; dy <= 8; dy += 2)
            if (Inked(screen, middle + QPoint(0, dy))) return true;
          return false;
        };
        if (!WaitUntil([&] { return !inked(); }, 1000))
          *fault = {"check", "the hidden object still shows on the screen"};
      }
      if (what == u"unmodified" && window()->isWindowModified()) *fault = {"check", "the document is marked modified"};
      return false;
    }
    ADD_FAILURE() << "not a step: " << text.toStdString();
    return false;
  }

  // The labels of the objects on the clipboard pasted into a new document: the same label records as the
  // page's, where they stand on their objects included. What differs, empty when nothing does.
  std::string PastedLabelsDiffer() {
    const auto labels = [](const QByteArray& bytes) {
      std::vector<QByteArray> found;
      for (const PageRecord& record : RecordsOf(bytes))
        if (record.tag == ObjectTag::kLabel) found.push_back(record.payload);
      std::sort(found.begin(), found.end());
      return found;
    };
    const std::vector<QByteArray> original = labels(Bytes());
    QPointer<CChildFrame> walked = window();
    if (!ChooseMenuItem("File", "New Sketch") || !WaitUntil([&] { return window() != walked && page(); }))
      return "no new document";
    QPointer<CChildFrame> pasted = window();
    std::string difference;
    if (!ChoosePath({"Edit", "Paste"}) || !WaitUntil([&] { return !Objects().empty(); })) {
      difference = "nothing was pasted";
    } else {
      const std::vector<QByteArray> copies = labels(Bytes());
      for (size_t i = 0; i < std::max(original.size(), copies.size()); ++i) {
        const QByteArray was = i < original.size() ? original[i] : QByteArray(),
                         is = i < copies.size() ? copies[i] : QByteArray();
        if (was != is) difference += "\n    pasted label " + std::to_string(i) + PayloadDifference(was, is);
      }
    }
    if (original.empty()) difference = "\n    the page shows no labels";
    CloseDocumentWindow(pasted);
    frame()->mdiArea()->setActiveSubWindow(walked);
    WaitUntil([&] { return window() == walked; });
    return difference.empty() ? difference : "pasted into another document, the labels differ:" + difference;
  }

  // ----- the walk's checks -----

  // A state of the page on the undo log's chain: the position, and the bytes a step left there.
  struct State {
    UndoEntry* position;
    QByteArray bytes;
    QString step;
    bool madeSystem;  // the step made a coordinate system on its own (which may be a step of its own)
  };

  static Fault Differs(const QString& kind, const std::string& what, const QByteArray& was, const QByteArray& is) {
    return {kind, what + "\n" + DescribeDifferences(was, is)};
  }

  // The classes of the page's objects in their order ("0:1 1:1 2:2"), for writing steps that name them.
  std::string ObjectClasses() const {
    std::string text;
    int index = 0;
    for (GObj* o : Objects()) text += std::to_string(index++) + ":" + std::to_string(o->classIndex) + " ";
    return text;
  }

  // The step's undo or redo came back to a state of the chain: where, or -1.
  static int Find(const std::vector<State>& chain, UndoEntry* position, int from, int to) {
    for (int i = from; i != to; i += from < to ? 1 : -1)
      if (chain[size_t(i)].position == position) return i;
    return -1;
  }

  // Runs the steps (or, with a generator, count steps drawn as the walk goes) in a new document, then takes
  // them all back, puts them all back, saves and opens the document; the steps run and the first fault.
  WalkResult Walk(const QStringList* given, Random* random, int count) {
    WalkResult result;
    Fault& fault = result.fault;
    if (!NewDocument()) {
      fault = {"start", "no new document"};
      return result;
    }
    std::vector<State> chain = {{page()->undoPosition, Bytes(), "(the new document)", false}};
    int at = 0;
    QStringList drawn;
    // A drawn walk is bounded by its count of commands, and by ten draws a command for draws that come to nothing.
    for (int i = 0, commands = 0; !fault && (given ? i < given->size() : commands < count && i < 10 * count); ++i) {
      if (!given && drawn.isEmpty()) drawn = Draw(*random);
      if (!given && drawn.isEmpty()) continue;
      QString step = given ? (*given)[i] : drawn.takeFirst();
      if (step == u"draw-menu") step = DrawMenuItem(*random);
      if (step.isEmpty()) continue;
      if (!step.startsWith(u"select")) ++commands;
      const int systems = CoordinateSystems();
      const QByteArray styles = DefaultStyles();
      const bool ran = RunStep(step, &fault);
      // A step that did not come to what it asked (an item that stayed disabled) may have changed the page still.
      const bool changed =
          !ran && !fault && !step.startsWith(u"check") &&
          (page()->undoPosition != chain[size_t(at)].position || !SamePage(chain[size_t(at)].bytes, Bytes()));
      if (ran || changed || step.startsWith(u"check")) result.steps << step;
      if (fault || !(ran || changed)) continue;
      const QByteArray bytes = Bytes();
      if (bytes.isEmpty()) {
        fault = {"write", "after step " + std::to_string(result.steps.size()) + " (" + step.toStdString() +
                              "): the program's writer does not write the page whole"};
        continue;
      }
      // A reopened document, and the changes the program makes without an undo step by design (a label dragged,
      // Snap Points), start the chain of states again.
      if (step == u"reopen" || kNoStepByDesign.contains(step.section(u' ', 0, 0)) || kNoStepByDesign.contains(step)) {
        chain = {{page()->undoPosition, Bytes(), step, false}};
        at = 0;
        continue;
      }
      UndoEntry* const position = page()->undoPosition;
      const std::string where = "after step " + std::to_string(result.steps.size()) + " (" + step.toStdString() + ")";
      if (step == u"undo" || step == u"redo") {
        const bool undo = step == u"undo";
        const auto find = [&] {
          return undo ? Find(chain, page()->undoPosition, at - 1, -1)
                      : Find(chain, page()->undoPosition, at + 1, int(chain.size()));
        };
        int back = find();
        // Half of a step that made a coordinate system of its own (a step of its own): a second press takes back,
        // or puts back, the rest, as a user presses it.
        const State& maker = chain[size_t(undo ? at : std::min(at + 1, int(chain.size()) - 1))];
        if (back < 0 && maker.madeSystem) {
          UndoEntry* const half = page()->undoPosition;
          PressUndoKey(undo);
          WaitUntil([&] { return page()->undoPosition != half; }, 3000);
          back = find();
        }
        const QByteArray now = Bytes();
        if (back < 0) {
          fault = {step, where + ": the log stands at a step the walk did not make"};
        } else if (!SamePage(chain[size_t(back)].bytes, now)) {
          fault = Differs(
              step,
              where + ": the page differs from its bytes after \"" + chain[size_t(back)].step.toStdString() + "\"",
              chain[size_t(back)].bytes, now);
        }
        at = std::max(back, 0);
        continue;
      }
      if (position == chain[size_t(at)].position) {
        if (!SamePage(chain[size_t(at)].bytes, bytes))
          fault = Differs("no step", where + ": the page changed without an undo step", chain[size_t(at)].bytes, bytes);
        else if (DefaultStyles() != styles)
          fault = {"no step", where + ": the default styles of new objects changed without an undo step"};
        continue;
      }
      chain.resize(size_t(at) + 1);
      chain.push_back({position, bytes, step, CoordinateSystems() > systems});
      ++at;
    }
    if (!fault) fault = UndoAndRedoAll(chain, at);
    // Redo all ends at the newest state of the chain.
    if (!fault) fault = ReopenSame(chain.back().bytes);
    if (fault) fault.text += "\n    objects by class: " + ObjectClasses();
    return result;
  }

  // Undo all, one step at a time, then Redo all: each state of the chain comes back with its bytes, and Redo is
  // offered for every step Undo took back.
  Fault UndoAndRedoAll(const std::vector<State>& chain, int at) {
    for (const bool undo : {true, false}) {
      const int end = undo ? 0 : int(chain.size()) - 1;
      // A step may be more than one entry (the coordinate system a command makes on its own): bounded by a
      // few presses per state.
      for (int presses = 0; at != end && presses < 3 * int(chain.size()) + 3; ++presses) {
        UndoEntry* const before = page()->undoPosition;
        const State& from = chain[size_t(at)];
        const QString command = undo ? "undo" : "redo";
        const std::string what = (undo ? "Undo all, taking back \"" : "Redo all, putting back \"") +
                                 (undo ? from.step : chain[size_t(at) + 1].step).toStdString() + "\"";
        if (undo ? !page()->undoPosition : !page()->redoPosition)
          return {command + " all", what + ": " + command.toStdString() + " is not offered"};
        PressUndoKey(undo);
        if (!WaitUntil([&] { return page()->undoPosition != before; }, 3000))
          return {command + " all", what + ": nothing happened"};
        if (undo && !page()->redoPosition) return {"undo all", what + ": Redo is no longer offered"};
        const int found = undo ? Find(chain, page()->undoPosition, at - 1, -1)
                               : Find(chain, page()->undoPosition, at + 1, int(chain.size()));
        if (found < 0) {
          // Between two states of the chain: allowed only inside the step that made a coordinate system.
          const State& maker = undo ? from : chain[size_t(at) + 1];
          if (!maker.madeSystem) return {"two steps", what + ": one choice made more than one undo step"};
          continue;
        }
        if (undo && found != at - 1) return {"two steps", what + ": Undo skipped a step"};
        if (!SamePage(chain[size_t(found)].bytes, Bytes()))
          return Differs(
              command + " all",
              what + ": the page differs from its bytes after \"" + chain[size_t(found)].step.toStdString() + "\"",
              chain[size_t(found)].bytes, Bytes());
        at = found;
      }
      if (at != end) return {CommandName(undo) + " all", "did not come to the end of the log"};
    }
    return {};
  }
  static QString CommandName(bool undo) { return undo ? "undo" : "redo"; }

  // Saved and opened again, the page has the same bytes, and no message said anything.
  Fault ReopenSame(const QByteArray& bytes) {
    QPointer<CChildFrame> walked = window();
    QStringList messages;
    CChildFrame* opened = SaveAndOpen(&messages);
    if (!opened)
      return {"reopen", "the saved document did not open" +
                            (messages.isEmpty() ? std::string() : ": " + messages.join(" / ").toStdString())};
    Fault fault;
    if (!messages.isEmpty())
      fault = {"reopen", "opening the saved document said: " + messages.join(" / ").toStdString()};
    else if (!SamePage(bytes, Bytes()))
      fault = Differs("reopen", "saved and opened, the page differs", bytes, Bytes());
    CloseDocumentWindow(opened);
    frame()->mdiArea()->setActiveSubWindow(walked);
    return fault;
  }

  // A new document in front (File › New Sketch), every other window closed, the program's state as the test
  // found it and nothing on the clipboard.
  bool NewDocument() {
    RestoreProgramState();
    QApplication::clipboard()->clear();
    const QList<CChildFrame*> old = frame()->children();
    if (!ChooseMenuItem("File", "New Sketch")) return false;
    if (!WaitUntil([&] { return window() && !old.contains(window()) && page(); })) return false;
    QPointer<CChildFrame> walk = window();
    for (CChildFrame* child : old) CloseDocumentWindow(child);
    // The windows an item showed beside the main window (a palette, a script view) go too.
    for (QWidget* shown : QApplication::topLevelWidgets())
      if (shown != frame() && shown->isVisible() && !qobject_cast<QMenu*>(shown) && shown != &desktop_) shown->close();
    frame()->mdiArea()->setActiveSubWindow(walk);
    if (!WaitUntil([&] { return window() == walk; })) return false;
    walk->showMaximized();
    WaitUntil([&] { return viewport()->width() > 500; }, 2000);
    frame()->activateWindow();
    view()->setFocus();
    return true;
  }

  // ----- drawing the next step -----

  QPoint DrawPlace(Random& random) const {
    const QSize size = viewport()->size();
    const int columns = std::max(2, (size.width() - 80) / 90), rows = std::max(2, (size.height() - 80) / 80);
    return {60 + 90 * random.Below(columns) + random.Below(20), 60 + 80 * random.Below(rows) + random.Below(20)};
  }
  // A place on an object (a point to use, or a path to put a point on) now and then, else a place of the grid.
  QString DrawClick(Random& random) const {
    QPoint place = DrawPlace(random);
    if (random.Chance(30)) {
      const std::vector<GObj*> objects = Objects();
      if (!objects.empty())
        if (std::optional<QPoint> on = HitPoint(objects[size_t(random.Below(int(objects.size())))])) place = *on;
    }
    return QStringLiteral("%1 %2").arg(place.x()).arg(place.y());
  }
  // Up to four objects that show (buttons left out: a click on their face presses them), or everything.
  QString DrawSelection(Random& random) const {
    if (random.Chance(10)) return "select all";
    const std::vector<GObj*> objects = Objects();
    QStringList picked;
    const int wanted = random.Below(5);
    for (int tries = 0; picked.size() < wanted && tries < 12 && !objects.empty(); ++tries) {
      const int index = random.Below(int(objects.size()));
      GObj* object = objects[size_t(index)];
      if (object->classIndex == ObjClass::kButton || picked.contains(QString::number(index))) continue;
      if (HitPoint(object, Reach::kBody)) picked << QString::number(index);
    }
    return picked.isEmpty() ? "select none" : "select " + picked.join(u' ');
  }

  // The enabled items of a menu, depth first, as paths from the menu bar.
  void EnabledItems(QMenu* menu, const QString& path, QStringList* items) const {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) continue;
      const QString here = path + u'>' + NameOf(action);
      bool leftAlone = false;
      for (const QString& prefix : kLeftAlone) leftAlone = leftAlone || here.startsWith(prefix);
      if (leftAlone) continue;
      if (action->menu())
        EnabledItems(action->menu(), here, items);
      else
        items->push_back(here);
    }
  }

  // The next steps of a walk: a command, or a selection and what is chosen over it ("draw-menu" stands for an
  // item drawn once the selection is made).
  QStringList Draw(Random& random) {
    const int kind = random.Below(100);
    if (kind < 28) {
      static const char* const tools[] = {"point", "segment", "segment", "circle", "line", "ray"};
      const QString tool = tools[random.Below(6)];
      if (random.Chance(5)) return {"caption " + DrawClick(random) + " ab"};
      return {tool + " " + DrawClick(random) + (tool == u"point" ? "" : " " + DrawClick(random))};
    }
    if (kind < 34) return {"undo"};
    if (kind < 38) return {"redo"};
    if (kind < 44) {
      const std::vector<GObj*> objects = Objects();
      if (objects.empty()) return {};
      return {QStringLiteral("drag %1 %2 %3")
                  .arg(random.Below(int(objects.size())))
                  .arg(random.Below(121) - 60)
                  .arg(random.Below(121) - 60)};
    }
    // A copy, pasted back.
    if (kind < 49) return {DrawSelection(random), "menu Edit>Copy", "menu Edit>Paste"};
    return {DrawSelection(random), "draw-menu"};
  }

  // An enabled item of the menus over the selection: one menu opened brings them all up to date.
  QString DrawMenuItem(Random& random) {
    QMenu* menu = OpenMenu(kMenus[random.Below(int(kMenus.size()))]);
    const auto enabled = [&] {
      QStringList items;
      for (QAction* top : frame()->menuBar()->actions())
        if (top->menu() && kMenus.contains(Plain(top->text()))) EnabledItems(top->menu(), Plain(top->text()), &items);
      return items;
    };
    // The open menu follows the selection at its idle steps: the items are read once two reads agree.
    QStringList items = menu ? enabled() : QStringList();
    for (int reads = 0; menu && reads < 10; ++reads) {
      Pause(30);
      const QStringList again = enabled();
      if (again == items) break;
      items = again;
    }
    CloseMenus();
    if (items.isEmpty()) return {};
    static const char* const typed[] = {"2", "x^2", "1/2", "3"};
    const QString item = items[random.Below(int(items.size()))];
    if (!item.endsWith(u"…")) return "menu " + item;
    return "menu " + item + (random.Chance(25) ? " cancel" : QStringLiteral(" ok:%1").arg(typed[random.Below(4)]));
  }

  // Runs a seeded walk of 5 to 40 commands (selections besides); the steps it ran and its first fault.
  WalkResult SeededWalk(uint64_t seed) {
    Random random(seed);
    const int count = 5 + random.Below(36);
    return Walk(nullptr, &random, count);
  }

  // The shortest sequence of the steps found that fails the same way: chunks taken out, halves first, then
  // single steps, as long as the sequence still fails (bounded by a count of walks).
  QStringList Shrink(QStringList steps, const QString& kind, std::string* text) {
    int walks = 0;
    // VMR_WALK_SHRINK sets how many walks the shrinking may take (40 unless set; 0 reports the walk as drawn).
    const int kMostWalks =
        qEnvironmentVariableIsSet("VMR_WALK_SHRINK") ? qEnvironmentVariableIntValue("VMR_WALK_SHRINK") : 40;
    for (qsizetype chunk = std::max<qsizetype>(1, steps.size() / 2); chunk >= 1 && walks < kMostWalks; chunk /= 2) {
      for (qsizetype from = 0; from < steps.size() && walks < kMostWalks;) {
        QStringList shorter = steps;
        shorter.remove(from, std::min(chunk, steps.size() - from));
        ++walks;
        const WalkResult result = Walk(&shorter, nullptr, 0);
        if (result.fault.kind == kind) {
          steps = result.steps;
          *text = result.fault.text;
        } else {
          from += chunk;
        }
      }
      if (chunk == 1) break;
    }
    return steps;
  }

  // Runs the seeds; each fault is reported with its seed, its shrunk sequence and what differs.
  void RunSeeds(const std::vector<uint64_t>& seeds) {
    int failed = 0;
    for (uint64_t seed : seeds) {
      QElapsedTimer clock;
      clock.start();
      const WalkResult walk = SeededWalk(seed);
      std::printf("walk seed %llu: %d steps, %lld ms%s\n", static_cast<unsigned long long>(seed),
                  int(walk.steps.size()), static_cast<long long>(clock.elapsed()),
                  walk.fault ? (" FAULT (" + walk.fault.kind.toStdString() + ")").c_str() : "");
      std::fflush(stdout);
      if (!walk.fault) continue;
      ++failed;
      std::string text = walk.fault.text;
      const QStringList shrunk = Shrink(walk.steps, walk.fault.kind, &text);
      ADD_FAILURE() << "seed " << seed << " fails (" << walk.fault.kind.toStdString() << "); shortest sequence:\n  "
                    << shrunk.join("\n  ").toStdString() << "\n"
                    << text;
    }
    std::printf("walked %d seeds, %d failed\n", int(seeds.size()), failed);
  }

  static constexpr QPoint kEmpty{20, 20};
  Answerer answer_;
  // What an item hands to the desktop (a help page, a link) is recorded, not opened.
  UrlRecorder desktop_;
  int saves_ = 0;
};

// The seeds CI walks: a fixed set, each walk bounded by its count of steps.
const std::vector<uint64_t> kSeeds = {4, 5, 16, 18};

TEST_F(RandomWalkTest, SeededWalksComeBackExactly) { RunSeeds(kSeeds); }

// VMR_WALK_SEEDS="first-last" or "a,b,c": the seeds of a longer search.
std::vector<uint64_t> SeedsFromTheEnvironment() {
  std::vector<uint64_t> seeds;
  const QString text = qEnvironmentVariable("VMR_WALK_SEEDS");
  for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
    const QStringList range = part.split(u'-');
    const uint64_t first = range.value(0).toULongLong(), last = range.value(range.size() - 1).toULongLong();
    for (uint64_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
  }
  return seeds;
}

// VMR_WALK_SEEDS runs those seeds; VMR_WALK_STEPS="step; step; ..." replays one sequence of steps.
TEST_F(RandomWalkTest, SeedsFromTheEnvironment) {
  const std::vector<uint64_t> seeds = SeedsFromTheEnvironment();
  QStringList steps = qEnvironmentVariable("VMR_WALK_STEPS").split(u';', Qt::SkipEmptyParts);
  for (QString& step : steps) step = step.trimmed();
  if (seeds.empty() && steps.isEmpty()) GTEST_SKIP() << "VMR_WALK_SEEDS and VMR_WALK_STEPS name nothing to walk";
  if (!steps.isEmpty()) {
    const WalkResult walk = Walk(&steps, nullptr, 0);
    if (!walk.fault) {
      EXPECT_EQ(walk.steps.join(" ; ").toStdString(), steps.join(" ; ").toStdString()) << "not every step ran";
    } else {
      std::string text = walk.fault.text;
      const QStringList shrunk = Shrink(walk.steps, walk.fault.kind, &text);
      ADD_FAILURE() << "the steps fail (" << walk.fault.kind.toStdString() << "); shortest sequence:\n  "
                    << shrunk.join("\n  ").toStdString() << "\n"
                    << text;
    }
  }
  RunSeeds(seeds);
}

// Short sequences the walk replays, one for each fault found before: every step must run, and the walk's checks
// hold. A row whose fault is not mended yet names it in pending and is left out (VMR_WALK_PENDING=1 runs it
// too); taking the name out enables the row.
struct Row {
  const char* name;
  const char* pending;
  QStringList steps;
};

const std::vector<Row> kRows = {
    {"Redo of Paste gives back every pasted object in its place",
     "",
     {"segment 150 150 300 150", "select all", "menu Edit>Copy", "menu Edit>Paste", "undo", "redo"}},
    {"Redo of the Paste of a coordinate system",
     "",
     {"menu Graph>Define Coordinate System", "select all", "menu Edit>Copy", "menu Edit>Paste", "undo", "redo"}},
    {"A plotted constant function reopens", "", {"menu Graph>Plot New Function… ok:2"}},
    {"A Hide/Show button reopens in its state",
     "",
     {"segment 150 150 300 150", "select 2", "menu Edit>Action Buttons>Hide/Show"}},
    {"Coordinate-system values read back as saved",
     "",
     {"menu Graph>Define Coordinate System", "menu Graph>Hide Grid", "menu Display>Show All Hidden", "undo",
      "select 0 1 2", "menu Transform>Translate… ok"}},
    {"Label offsets read back as saved",
     "",
     {"segment 150 150 300 150", "select 2", "menu Transform>Dilate… ok", "select 2 5", "menu Display>Color>=2",
      "select 2", "menu Display>Trace", "point 450 350", "select 0 1 -1", "menu Measure>Angle",
      "menu Edit>Action Buttons>Link… ok", "menu Edit>Action Buttons>Link… ok"}},
    {"Construct > Angle Bisector is one undo step",
     "",
     {"segment 150 300 350 300", "segment 350 300 250 150", "select 0", "menu Display>Hide", "select 2 4",
      "menu Construct>Angle Bisector"}},
    {"Measure > Angle is one undo step",
     "",
     {"segment 150 300 350 300", "segment 350 300 250 150", "select 0", "menu Display>Hide", "select 2 4",
      "menu Measure>Angle"}},
    {"The label counter stays on save and reopen",
     "",
     {"menu Graph>Define Coordinate System", "menu Graph>Dotted Grid"}},
    {"Undo of Cut of an axis gives back the system's mark",
     "",
     {"menu Graph>Show Grid", "select @axis", "menu Edit>Cut", "undo"}},
    {"Undo of Clear of the axes gives back the system's mark after a plot made a system of its own",
     "",
     {"menu Graph>Define Coordinate System", "select 2 5", "menu Edit>Clear Objects",
      "menu Graph>Plot New Function… ok:2"}},
    {"Undo of a colour over a caption keeps its paragraph",
     "",
     {"menu Graph>Grid Form>Rectangular Grid", "caption 600 150 ab", "select @caption @axis", "menu Display>Color>=1",
      "undo"}},
    {"Undo of a colour over a caption on a dotted grid keeps its paragraph",
     "",
     {"menu Graph>Dotted Grid", "caption 690 74 ab", "select 6 2", "menu Display>Color>#32859", "undo"}},
    {"Undo of Label Multiple takes back the relabelling",
     "",
     {"point 150 300", "point 350 300", "point 250 150", "select 1 0 2", "menu Measure>Angle", "select 0 1",
      "menu Display>Label ok:P", "undo"}},
    {"Redo of Split Point puts the pieces where the split made them",
     "",
     {"point 300 250", "segment 300 250 450 250", "segment 300 250 200 350", "circle 300 250 380 300",
      "context 0 Split Point", "undo", "redo"}},
    {"Undo of a grid form gives back the vertical unit point's distance exactly",
     "Undo of a grid form change leaves the unit point's stored distance a last digit off",
     {"menu Graph>Show Grid", "menu Graph>Grid Form>Rectangular Grid"}},
    {"Parametric colour over a measurement's own objects leaves nothing out of the saved page",
     "The writer leaves out the parametric colours of objects their measurement depends on",
     {"segment 150 150 300 150", "select 2", "menu Measure>Length", "select all", "menu Display>Color>Parametric… ok"}},
    {"Transform > Iterate… that makes nothing leaves the origin's label alone",
     "Iterate's OK with no image chosen labels the origin without a step",
     {"menu Graph>Grid Form>Trigonometric Axis", "select none", "menu Transform>Iterate… ok"}},
    {"A segment hidden through its Properties sheet leaves the screen",
     "",
     {"segment 150 150 300 150", "select 2", "menu Edit>Properties… ok:hide", "check unpainted 2"}},
    {"Construct > Locus makes nothing of a lone point on a path and says why",
     "",
     {"segment 150 150 350 150", "point 250 150", "select 3", "check refuses Construct>Locus", "point 250 300",
      "select 3 4", "check refuses Construct>Locus"}},
    {"The text tool's label of a segment is an undo step", "", {"segment 150 150 300 150", "textlabel 2"}},
    {"The text tool's label of a coordinate system is an undo step",
     "",
     {"menu Graph>Define Coordinate System", "textlabel @system", "undo"}},
    {"A line style objects have already leaves the default alone",
     "",
     {"segment 150 150 300 150", "select 2", "menu Display>Line Style>Dashed", "segment 150 250 300 250", "select 5",
      "menu Display>Line Style>Solid", "select 2", "menu Display>Line Style>Dashed"}},
    {"A colour objects have already leaves the default alone",
     "",
     {"segment 150 150 300 150", "select 2", "menu Display>Color>=1", "segment 150 250 300 250", "select 5",
      "menu Display>Color>=2", "select 2", "menu Display>Color>=1"}},
    {"Hide Grid's step names the grid",
     "",
     {"menu Graph>Define Coordinate System", "menu Graph>Hide Grid", "check undo-item Undo Hide Grid"}},
    {"Copy leaves an opened document unmodified",
     "",
     {"segment 150 150 300 150", "select all", "menu Display>Show Labels", "reopen", "key Ctrl+A", "key Ctrl+C",
      "check unmodified"}},
    {"A pasted circle's label stands where the copied one did",
     "",
     {"circle 300 250 380 250", "select 2", "menu Display>Show Label", "drag-label 2 300 350", "select all",
      "menu Edit>Copy", "check pasted-labels"}},
    {"Redo is offered for every step Undo all took back",
     "",
     {"menu Graph>Define Coordinate System", "segment 150 450 300 450", "select @straight", "menu Measure>Length",
      "select @measurement", "menu Graph>Plot Value on Axis… ok", "select @point", "menu Edit>Action Buttons>Link… ok",
      "select @straight", "menu Transform>Translate… cancel", "menu Transform>Rotate… cancel",
      "menu Transform>Dilate… cancel"}},
};

TEST_F(RandomWalkTest, ShortSequencesOfFaultsFoundBeforeComeBackExactly) {
  const bool pendingToo = qEnvironmentVariableIntValue("VMR_WALK_PENDING") != 0;
  for (const Row& row : kRows) {
    if (*row.pending && !pendingToo) {
      std::printf("row \"%s\" waits for: %s\n", row.name, row.pending);
      continue;
    }
    const WalkResult walk = Walk(&row.steps, nullptr, 0);
    std::printf("row \"%s\": %s\n", row.name, walk.fault ? "FAILS" : "passes");
    std::fflush(stdout);
    // A walk stops at its fault: only a walk without one has run every step.
    if (!walk.fault) {
      EXPECT_EQ(walk.steps.join(" ; ").toStdString(), row.steps.join(" ; ").toStdString())
          << row.name << ": not every step ran";
    }
    EXPECT_FALSE(walk.fault) << row.name << " (" << walk.fault.kind.toStdString() << "):\n" << walk.fault.text;
  }
}

}  // namespace random_walk_view_test
}  // namespace vmrtest
