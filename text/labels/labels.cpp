#include "text/labels/labels.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "foundation/string_utils.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "platform/memory_ahead.h"
#include "platform/sanitizer_build.h"
#include "text/labels/genus_names.h"
#include "text/labels/label_text.h"
#include "text/mfs/mfs_node.h"
#include "text/styles/text_format_ops.h"

namespace {

constexpr char16_t kAngleSign = 0x2220;
constexpr char16_t kFirstGreekCharacter = 0x0380;
constexpr char16_t kLastGreekCharacter = 0x03FF;
constexpr int kAlphabetGroup = 10;
constexpr int kNumberedFormatItem = 20;
constexpr int kVariableNameGroup = 14;
constexpr int kArgumentNameItem = 32;
constexpr int kDependentNameItem = 36;
// Nested label building (a derived label asks for its parents' labels) stops at this depth, so that a long
// chain of images cannot exhaust the stack.
constexpr int kMaxLabelBuildDepth = 200;
constexpr int kResultNoMemory = 100;
constexpr int kResultTooDeep = 39;

Sketch* LabelSketch() { return CurrentSketch(); }

// Texts kept off the label block. Those of up to kSlotUnits units with their terminator (numbered labels such
// as "#12345" among them) take slots of that size, cut one after the other from blocks and handed out again
// once given back, so that the labels of a large page lie densely; longer ones come from the C heap, as every
// text does in sanitizer builds (whose address checks then see each one). A text's length tells which it is.
// Each block is twice as large as the one before, up to kLargestSlotBlockBytes; a large one is faulted in
// ahead while its first slots are used. Labels belong to the user-interface thread.
#ifdef VMR_ADDRESS_SANITIZED
constexpr int kSlotUnits = 0;
#else
constexpr int kSlotUnits = 8;
#endif
constexpr size_t kFirstSlotBlockBytes = 64 * 1024;
constexpr size_t kLargestSlotBlockBytes = 1024 * 1024;
// The most room one expectation of labels makes (a million texts): beyond, the blocks come as the texts do.
constexpr size_t kMostExpectedSlotBytes = size_t{16} << 20;

union TextSlot {
  TextSlot* next;  // while given back
  char16_t units[8];
};
static_assert(kSlotUnits <= 8);

struct TextSlots {
  TextSlot* givenBack = nullptr;
  size_t givenBackCount = 0;
  TextSlot* unused = nullptr;  // the rest of the newest block
  TextSlot* unusedEnd = nullptr;
  size_t nextBlockBytes = kFirstSlotBlockBytes;
};

TextSlots& Slots() {
  static TextSlots slots;
  return slots;
}

// Room for a text of length units and its terminator; null when memory is short.
char16_t* NewHeapText(int length) {
  if (length + 1 > kSlotUnits) return static_cast<char16_t*>(std::malloc(size_t(length + 1) * sizeof(char16_t)));
  TextSlots& slots = Slots();
  if (TextSlot* slot = slots.givenBack) {
    slots.givenBack = slot->next;
    --slots.givenBackCount;
    return slot->units;
  }
  if (slots.unused == slots.unusedEnd) {
    // The blocks stay for the slots given back: they are never returned.
    const size_t bytes = slots.nextBlockBytes;
    auto* block = static_cast<TextSlot*>(std::malloc(bytes));
    if (!block) return nullptr;
    if (bytes >= kFaultAheadFrom) FaultInAhead(block, bytes, kFaultAheadFrom / 4);
    slots.unused = block;
    slots.unusedEnd = block + bytes / sizeof(TextSlot);
    slots.nextBlockBytes = std::min(2 * bytes, kLargestSlotBlockBytes);
  }
  return (slots.unused++)->units;
}

// Gives back a text from NewHeapText of the same length.
void FreeHeapText(char16_t* text, int length) {
  if (!text) return;
  if (length + 1 > kSlotUnits) {
    std::free(text);
    return;
  }
  auto* slot = reinterpret_cast<TextSlot*>(text);
  slot->next = Slots().givenBack;
  Slots().givenBack = slot;
  ++Slots().givenBackCount;
}

// The current sketch's counters of a label class; null without a current sketch (labels are then not
// remembered).
LabelCounter* CounterOf(int labelClass) {
  Sketch* sketch = LabelSketch();
  if (!sketch || labelClass < 0 || labelClass >= kLabelClassCount) return nullptr;
  return &sketch->labels.counters[labelClass];
}

std::u16string Alphabet(int labelClass) {
  std::u16string letters = GroupString(kAlphabetGroup, labelClass);
  if (letters.size() > static_cast<size_t>(kAlphabetMaxLetters)) letters.resize(kAlphabetMaxLetters);
  return letters;
}

int WriteText(char16_t* out, int room, const std::u16string& text) {
  int length = std::min<int>(static_cast<int>(text.size()), room - 1);
  std::copy_n(text.data(), length, out);
  out[length] = 0;
  return length;
}

GObj* ParentAt(const GObj* object, uint32_t slot) {
  uint32_t count = 0;
  const uint32_t* handles = ListElements(object->parents, &count);
  return handles && slot < count ? GObjOfHandle(handles[slot]) : nullptr;
}

uint32_t ParentCount(const GObj* object) {
  uint32_t count = 0;
  ListElements(object->parents, &count);
  return count;
}

const ConstraintRecord* MethodOf(const GObj* object) { return FindConstraint(object->constraintIndex); }

// The ordinary label rule: the method is no transformation.
bool OrdinaryRule(const ConstraintRecord* method) { return !method || method->TransformKind == kNotATransform; }
bool PrimedLabel(const ConstraintRecord* method) { return method && (method->Flags & kConstraintPrimedLabel); }
bool IsA(const GObj* object, GenusIndex genus) { return GenusIsA(object->genus, genus) != 0; }

bool InSketch(const GObj* object) { return object->next != kGObjUnlinked; }

// Labels a re-entrant request leaves alone: the object's level is set to busy meanwhile.
class BusyLevel {
 public:
  explicit BusyLevel(GObj* object) : label_(LabelOf(object)), saved_(label_->level) { label_->level = kLabelBusy; }
  ~BusyLevel() { label_->level = saved_; }
  BusyLevel(const BusyLevel&) = delete;
  BusyLevel& operator=(const BusyLevel&) = delete;

 private:
  LabelBlock* label_;
  int32_t saved_;
};

// Counts nested label building in the current sketch.
class BuildDepth {
 public:
  BuildDepth() : sketch_(LabelSketch()) {
    if (sketch_) ++sketch_->labels.buildDepth;
  }
  ~BuildDepth() {
    if (sketch_) --sketch_->labels.buildDepth;
  }
  bool TooDeep() const { return sketch_ && sketch_->labels.buildDepth > kMaxLabelBuildDepth; }
  BuildDepth(const BuildDepth&) = delete;
  BuildDepth& operator=(const BuildDepth&) = delete;

 private:
  Sketch* sketch_;
};

// The form of numbered labels: the number stands in place of its first "%d", or follows it when it has none.
// The program's texts stay as they are while it runs, so the form is looked up once.
struct NumberedForm {
  std::u16string text;
  size_t numberAt;  // where the number goes
  size_t restFrom;  // where the text goes on after it
  bool holdsZero;   // a zero unit of the form ends the label there
};

const NumberedForm& NumberedLabelForm() {
  static const NumberedForm form = [] {
    NumberedForm made{GroupString(kAlphabetGroup, kNumberedFormatItem), 0, 0, false};
    const size_t at = made.text.find(u"%d");
    made.numberAt = at == std::u16string::npos ? made.text.size() : at;
    made.restFrom = at == std::u16string::npos ? made.text.size() : at + 2;
    made.holdsZero = made.text.find(u'\0') != std::u16string::npos;
    return made;
  }();
  return form;
}

// Each new object shown gets a numbered label (each object of a page read from a file does): the text is put
// together in place, at most kMaxLabelLength units up to a zero unit the form may hold. Its length.
int NumberedLabel(char16_t* out, int labelClass) {
  LabelCounter scratch{0, 0, 1};
  LabelCounter* row = CounterOf(labelClass);
  LabelCounter& counter = row ? *row : scratch;
  const int32_t number = counter.numberedCounter;
  ++counter.numberedCounter;
  const NumberedForm& form = NumberedLabelForm();
  size_t length = 0;
  // The form's text before the number, the number's digits (after a minus sign when it is negative, widened
  // to units) and the rest, each copied as far as the label's room goes.
  auto put = [out, &length](const auto* from, size_t count) {
    count = std::min(count, size_t{kMaxLabelLength} - length);
    std::copy_n(from, count, out + length);
    length += count;
  };
  char digits[16];
  const char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, number).ptr;
  put(form.text.data(), form.numberAt);
  put(static_cast<const char*>(digits), size_t(digitsEnd - digits));
  put(form.text.data() + form.restFrom, form.text.size() - form.restFrom);
  // The number's units are never zero: only the form's may end the label early.
  if (form.holdsZero) length = size_t(std::find(out, out + length, u'\0') - out);
  out[length] = 0;
  return static_cast<int>(length);
}

int DefaultCaption(const GObj* object, char16_t* out) {
  out[0] = 0;
  DefaultCaptionOp caption = GObjClassOf(object->classIndex).DefaultCaption;
  int length = caption ? caption(object, out) : 0;
  length = std::clamp(length, 0, kMaxLabelLength);
  out[length] = 0;
  return length;
}

// A label is simple when it is one character, or one character followed only by apostrophes (A''). A
// label with a bracketed number (P[1]) is not: without a separator P[1]P[2] could not be read back.
bool IsSimpleLabel(const char16_t* text, int length) {
  for (int i = 1; i < length; ++i)
    if (text[i] != u'\'') return false;
  return true;
}

// The parents a derived label is made of: [first, last] (empty when last < first).
void ParentLabelRange(const GObj* object, int* first, int* last) {
  const ConstraintRecord* method = MethodOf(object);
  int count = static_cast<int>(ParentCount(object));
  *first = 0;
  *last = count - 1;
  if (!OrdinaryRule(method)) {
    *last = std::min(0, count - 1);
    return;
  }
  if (IsA(object, Genus::kDerivative) || IsA(object, Genus::kFunctionPlot)) {
    *last = std::min(0, count - 1);
  } else if (PrimedLabel(method)) {
    *first = 1;
    *last = std::min(1, count - 1);
  } else {
    if (method && (method->Flags & kConstraintLabelRangeFromSecondParent)) *first = 1;
    if (MethodHasTrait(object->constraintIndex, kMethodVertexLabel)) {
      GObj* firstVertex = ParentAt(object, 0);
      while (*last > 0 && ParentAt(object, static_cast<uint32_t>(*last)) == firstVertex) --*last;
    }
  }
}

// Joins the parents' labels; 0 or the error of a parent.
int JoinParentLabels(GObj* object, char16_t* out) {
  const ConstraintRecord* method = MethodOf(object);
  bool primed = IsA(object, Genus::kDerivative) || !OrdinaryRule(method) || PrimedLabel(method);
  int forceLetters = !OrdinaryRule(method) || PrimedLabel(method) ? 1 : 0;
  int first = 0, last = -1;
  ParentLabelRange(object, &first, &last);

  bool separate = false;
  std::u16string joined;
  bool previousSimple = true;
  for (int slot = first; slot <= last; ++slot) {
    GObj* parent = ParentAt(object, static_cast<uint32_t>(slot));
    if (!parent) continue;
    LabelBlock* label = LabelOf(parent);
    if (label->level < kLabelFromParents) {
      int error = BuildObjectLabel(parent, kLabelFromParents, nullptr, 0, forceLetters);
      if (error) return error;
    }
    int length = 0;
    const char16_t* text = LabelText(label, &length);
    bool simple = IsSimpleLabel(text, length);
    if (slot > first && !(simple && previousSimple)) separate = true;
    previousSimple = simple;
  }
  for (int slot = first; slot <= last; ++slot) {
    GObj* parent = ParentAt(object, static_cast<uint32_t>(slot));
    if (!parent) continue;
    int length = 0;
    const char16_t* text = LabelText(LabelOf(parent), &length);
    if (slot > first && separate) joined.push_back(u'|');
    joined.append(text, length);
    if (primed) joined.push_back(u'\'');
  }
  WriteText(out, kMaxLabelLength + 1, joined);
  return 0;
}

// The plot's label: dependent name, " = ", the function's label, "(", the argument name, ")".
int PlotVariableLabel(GObj* object, char16_t* out) {
  ObjectFormOp formOf = GObjClassOf(object->classIndex).PlotForm;
  int form = formOf ? std::clamp<int>(formOf(object), 0, 3) : 0;
  std::u16string dependent = GroupString(kVariableNameGroup, kDependentNameItem + form);
  std::u16string argument = GroupString(kVariableNameGroup, kArgumentNameItem + form);
  GObj* system = ParentAt(object, 1);
  if (form <= 1 && system) {
    GObj* xAxis = ParentAt(system, form == 0 ? 0 : 1);
    GObj* yAxis = ParentAt(system, form == 0 ? 1 : 0);
    if (xAxis && yAxis) {
      int length = 0;
      const char16_t* text = GetLabelText(yAxis, kLabelRequest, &length);
      dependent.assign(text, length);
      text = GetLabelText(xAxis, kLabelRequest, &length);
      argument.assign(text, length);
    }
  }
  std::u16string function;
  if (GObj* parent = ParentAt(object, 0)) {
    int length = 0;
    const char16_t* text = GetLabelText(parent, kLabelRequest, &length);
    function.assign(text, length);
  }
  WriteText(out, kMaxLabelLength + 1, dependent + u" = " + function + u"(" + argument + u")");
  return 0;
}

bool TakesParentLabel(const GObj* object, int transformsOnly) {
  const ConstraintRecord* method = MethodOf(object);
  if (!OrdinaryRule(method) || PrimedLabel(method)) return true;
  if (transformsOnly) return false;
  if (method && (method->Flags & kConstraintLabelFromParents)) return true;
  if (MethodHasTrait(object->constraintIndex, kMethodVertexLabel) && ParentCount(object) <= 6) return true;
  if (IsA(object, Genus::kDerivative) || IsA(object, Genus::kFunctionPlot)) return true;
  return object->classIndex == ObjClass::kButton || object->classIndex == ObjClass::kAngleMarker;
}

bool ShownAndAlive(const GObj* object) {
  return LabelOf(object)->shown && InSketch(object) && object->hiddenState == kShown;
}

const TextFormatOps* FormatOpsOf(const GObj* object) { return GObjClassOf(object->classIndex).TextFormatInterface; }

// Asks a text-format interface to refresh; marks the object and counts it when its text changed.
void RefreshAndMark(GObj* object, int mode, Sketch* sketch) {
  const TextFormatOps* ops = FormatOpsOf(object);
  if (!ops || !ops->TextChangeApplies || !InSketch(object)) return;
  if (!ops->TextChangeApplies(object, mode)) return;
  LabelBlock* label = LabelOf(object);
  if (!label->textChanged && sketch) {
    label->textChanged = 1;
    ++sketch->labels.changedTextCount;
  }
}

template <typename Visit>
void ForEachChild(GObj* object, Visit visit) {
  uint32_t count = 0;
  const uint32_t* handles = ListElements(object->children, &count);
  // The list may move while children are rebuilt: copy the handles first.
  std::vector<uint32_t> copy;
  if (handles) copy.assign(handles, handles + count);
  for (uint32_t handle : copy)
    if (GObj* child = GObjOfHandle(handle)) visit(child);
}

// SetLabelText of a text whose length (at most kMaxLabelLength) is known.
int StoreLabelText(GObj* object, const char16_t* text, int length, int propagate) {
  LabelBlock* label = LabelOf(object);
  int oldLength = 0;
  const char16_t* old = LabelText(label, &oldLength);
  if (oldLength == length && std::equal(old, old + length, text)) return 0;

  if (ShownAndAlive(object)) TextServices().InvalidateLabel(object);
  DropObjectLabelTree(object);
  if (label->length > 0) FreeHeapText(label->heapText, label->length);
  label->heapText = nullptr;
  label->length = 0;
  int result = 0;
  if (length > kInlineLabelLength) {
    char16_t* copy = NewHeapText(length);
    if (copy) {
      std::copy_n(text, length, copy);
      copy[length] = 0;
      label->heapText = copy;
      label->length = static_cast<int16_t>(length);
    } else {
      result = kResultNoMemory;
    }
  } else {
    std::copy_n(text, length, label->inlineText);
  }

  uint32_t textKind = GObjClassOf(object->classIndex).TextKind;
  if (textKind != TextKind::kCaption && textKind != TextKind::kNone)
    RefreshObjectPresentation(label->shown || object->classIndex == ObjClass::kButton ? 1 : 0, object);
  if (label->shown) {
    TextServices().UpdateLabelPlacement(object);
    TextServices().InvalidateLabel(object);
  }
  if (propagate) PropagateLabelChange(object);
  return result;
}

}  // namespace

LabelBlock* LabelOf(LabelTextRecord* record) { return reinterpret_cast<LabelBlock*>(record->raw); }
const LabelBlock* LabelOf(const LabelTextRecord* record) { return reinterpret_cast<const LabelBlock*>(record->raw); }

const char16_t* LabelText(const LabelBlock* label, int* outLength) {
  static const char16_t kEmpty[1] = {0};
  if (label->length > 0) {
    if (outLength) *outLength = label->heapText ? label->length : 0;
    return label->heapText ? label->heapText : kEmpty;
  }
  int length = 0;
  while (length < kInlineLabelLength && label->inlineText[length]) ++length;
  if (outLength) *outLength = length;
  return label->inlineText;
}

int NextAutoLabel(char16_t* out, int labelClass) {
  if (!out) return 0;
  std::u16string letters = Alphabet(labelClass);
  int n = static_cast<int>(letters.size());
  LabelCounter scratch{0, n < 2 ? 1 : 0, 1};
  LabelCounter* row = CounterOf(labelClass);
  LabelCounter& counter = row ? *row : scratch;
  // An index at or past the end of the alphabet (a document may hold any) starts the letters again.
  if (counter.letterIndex < 0 || counter.letterIndex >= n) counter.letterIndex = 0;
  std::u16string text;
  if (n > 0) text.push_back(letters[counter.letterIndex]);
  if (counter.number > 0 || n == 0) {
    // With no letters the number steps on every label.
    if (counter.number <= 0) counter.number = 1;
    text.push_back(u'[');
    for (char c : std::to_string(counter.number)) text.push_back(static_cast<char16_t>(c));
    text.push_back(u']');
  }
  if (n == 0) {
    ++counter.number;
  } else if (++counter.letterIndex >= n) {
    counter.letterIndex = 0;
    ++counter.number;
  }
  return WriteText(out, kAutoLabelRoom, text);
}

int LabelClassOf(const GObj* object) {
  uint32_t cls = object->classIndex;
  if (cls == ObjClass::kCalculation) {
    if (IsA(object, Genus::kFunction)) return static_cast<int>(ObjClass::kCalculation);
    if (IsA(object, Genus::kParameter)) return 0;
    return static_cast<int>(ObjClass::kMeasurement);
  }
  return cls < 20 ? static_cast<int>(cls) : 0;
}

int BuildObjectLabel(GObj* object, int level, const char16_t* givenText, int propagate, int forceLetters) {
  if (!object) return 0;
  LabelBlock* label = LabelOf(object);
  const ConstraintRecord* method = MethodOf(object);
  if (forceLetters && level < kLabelAutomatic && OrdinaryRule(method) && !PrimedLabel(method)) level = kLabelAutomatic;
  if (label->level >= level || label->level == kLabelBusy) return 0;
  // Asking for a name to show (a window's title, a list of relatives, a heading) does not rename: a label
  // derived from the parents (f' of f, A' of A) stays. Only a pre-image that must have a letter of its own
  // gives it up, and a button, whose automatic label is its default caption.
  if (level == kLabelAutomatic && label->level == kLabelDerived && !forceLetters &&
      object->classIndex != ObjClass::kButton)
    return 0;
  BuildDepth depth;
  if (depth.TooDeep()) return kResultTooDeep;

  // Each form below writes its text with the terminator; the room is not cleared first (every new object's
  // label is built here).
  char16_t text[kMaxLabelLength + 1];
  text[0] = 0;
  int length = -1;  // known when the form gives it, else measured up to the terminator
  int stored = level;
  bool letter = false;
  switch (level) {
    case kLabelPlaceholder:
      NextAutoLabel(text, kPlaceholderLabelClass);
      break;
    case kLabelNumbered:
      if (object->classIndex == ObjClass::kButton)
        DefaultCaption(object, text);
      else
        length = NumberedLabel(text, LabelClassOf(object));
      break;
    case kLabelFromParents:
    case kLabelRequest:
    case kLabelDerived: {
      if (level == kLabelFromParents) {
        int error = 0;
        if (LabelFromParents(object, text, &error, 0)) break;
        if (error) return error;
      }
      if (level <= kLabelRequest && IsA(object, Genus::kMeasurement)) {
        letter = true;
        break;
      }
      bool derived = !OrdinaryRule(method) || PrimedLabel(method) || IsA(object, Genus::kFunctionPlot) ||
                     IsA(object, Genus::kDerivative) || object->classIndex == ObjClass::kButton ||
                     object->classIndex == ObjClass::kAngleMarker;
      if (!derived) {
        letter = true;
        break;
      }
      int error = 0;
      if (!LabelFromParents(object, text, &error, 0)) {
        if (error) return error;
        letter = true;
        break;
      }
      stored = kLabelDerived;
      break;
    }
    case kLabelAutomatic:
      if (object->classIndex == ObjClass::kButton)
        DefaultCaption(object, text);
      else
        letter = true;
      break;
    case kLabelGiven: {
      size_t length = std::min<size_t>(static_cast<size_t>(WideLength(givenText)), kMaxLabelLength);
      std::copy_n(givenText ? givenText : u"", length, text);
      text[length] = 0;
      break;
    }
    default:
      return 0;
  }
  if (letter) {
    NextAutoLabel(text, LabelClassOf(object));
    stored = kLabelAutomatic;
  }
  label->level = stored;
  return length >= 0 ? StoreLabelText(object, text, length, propagate) : SetLabelText(object, text, propagate);
}

int EnsureLabelLevel(int level, GObj* object) {
  if (!object) return 0;
  if (LabelOf(object)->level < level) BuildObjectLabel(object, level, nullptr, 1, 0);
  return LabelOf(object)->level;
}

const char16_t* GetLabelText(GObj* object, int level, int* outLength) {
  EnsureLabelLevel(level, object);
  return LabelText(LabelOf(object), outLength);
}

int SetLabelText(GObj* object, const char16_t* text, int propagate) {
  int length = static_cast<int>(std::min<size_t>(static_cast<size_t>(WideLength(text)), kMaxLabelLength));
  return StoreLabelText(object, text ? text : u"", length, propagate);
}

void SetGivenLabel(GObj* object, const char16_t* text, int invalidateOld) {
  if (!object) return;
  if (invalidateOld && ShownAndAlive(object)) TextServices().InvalidateLabel(object);
  LabelOf(object)->level = kLabelGiven;
  size_t length = std::min<size_t>(static_cast<size_t>(WideLength(text)), kMaxLabelLength);
  std::u16string copy(text ? text : u"", length);
  SetLabelText(object, copy.c_str(), 1);
}

int GetNameAndLabel(char16_t* out, GObj* object, int form, int level, int capacity, int terminate) {
  if (!out || capacity <= 0) return 0;
  char16_t name[kGenusNameMaxLength + 1];
  GenusName(name, static_cast<int>(ToU32(EffectiveGenus(object))), 0, form);
  std::u16string text(name);
  text.push_back(u' ');
  int length = 0;
  const char16_t* label = GetLabelText(object, level, &length);
  text.append(label, length);
  int room = terminate ? capacity - 1 : capacity;
  int written = std::clamp(static_cast<int>(text.size()), 0, room);
  std::copy_n(text.data(), written, out);
  if (terminate) out[written] = 0;
  return written;
}

void ExpectObjectLabels(uint32_t count) {
  if (kSlotUnits == 0) return;
  TextSlots& slots = Slots();
  // The slots given back serve first, then the rest of the newest block.
  const size_t inHand = slots.givenBackCount + size_t(slots.unusedEnd - slots.unused);
  if (count <= inHand) return;
  const size_t bytes = std::clamp((count - inHand) * sizeof(TextSlot), slots.nextBlockBytes, kMostExpectedSlotBytes);
  auto* block = static_cast<TextSlot*>(std::malloc(bytes));
  if (!block) return;
  if (bytes >= kFaultAheadFrom) FaultInAhead(block, bytes, kFaultAheadFrom / 4);
  // The rest of the newest block serves before the new one, as slots given back.
  for (TextSlot* slot = slots.unused; slot != slots.unusedEnd; ++slot) {
    slot->next = slots.givenBack;
    slots.givenBack = slot;
    ++slots.givenBackCount;
  }
  slots.unused = block;
  slots.unusedEnd = block + bytes / sizeof(TextSlot);
}

void ResetObjectLabel(GObj* object) {
  if (!object) return;
  LabelBlock* label = LabelOf(object);
  // A name the class gave the new object as it made it (an axis is called x or y) is kept.
  if (label->level != kLabelGiven) {
    label->level = -1;
    uint32_t textKind = GObjClassOf(object->classIndex).TextKind;
    bool named = textKind < 6 && (object->hiddenState == kShown || object->hiddenState == kHiddenByUser);
    BuildObjectLabel(object, named ? kLabelNumbered : kLabelPlaceholder, nullptr, 0, 0);
  }
  label->anchor = kLabelAnchorUnset;
  object->labelOffsetX = kDefaultLabelOffsetX;
  object->labelOffsetY = kDefaultLabelOffsetY;
  if (object->classIndex == ObjClass::kAngleMarker) object->labelOffsetX = object->labelOffsetY = 0;
}

int LabelFromParents(GObj* object, char16_t* out, int* outError, int transformsOnly) {
  if (outError) *outError = 0;
  if (!object || !out) return 0;
  if (!TakesParentLabel(object, transformsOnly)) return 0;
  BusyLevel busy(object);
  int error = 0;
  if (IsA(object, Genus::kFunctionPlot)) {
    error = PlotVariableLabel(object, out);
  } else if (object->classIndex == ObjClass::kButton) {
    DefaultCaption(object, out);
  } else {
    error = JoinParentLabels(object, out);
  }
  if (error) {
    if (outError) *outError = error;
    return 0;
  }
  return 1;
}

void PropagateLabelChange(GObj* object) {
  Sketch* sketch = LabelSketch();
  if (!object || !sketch) return;
  bool outer = !sketch->labels.propagating;
  sketch->labels.propagating = 1;
  if (outer) RefreshAndMark(object, kRefreshOwnLabel, sketch);
  {
    BusyLevel busy(object);
    ForEachChild(object, [&](GObj* child) {
      LabelBlock* label = LabelOf(child);
      int level = label->level;
      if (level >= kLabelFromParents && level <= kLabelDerived) {
        label->level = kLabelPlaceholder;
        BuildObjectLabel(child, level, nullptr, 1, 0);
      }
      RefreshAndMark(child, kRefreshParentLabel, sketch);
    });
  }
  if (!outer) return;
  // Lay out the marked texts in list order (parents first); each may mark texts that show it.
  while (sketch->labels.changedTextCount > 0) {
    int found = 0;
    for (GObj* marked = sketch->firstObject; marked; marked = marked->next) {
      LabelBlock* label = LabelOf(marked);
      if (!label->textChanged) continue;
      found = 1;
      const TextFormatOps* ops = FormatOpsOf(marked);
      if (ops && ops->RefreshStaleTextObject) ops->RefreshStaleTextObject(marked);
      label->textChanged = 0;
      --sketch->labels.changedTextCount;
      ForEachChild(marked, [&](GObj* child) { RefreshAndMark(child, kRefreshParentLayout, sketch); });
    }
    // Marks of objects that left the list are not found again.
    if (!found) sketch->labels.changedTextCount = 0;
  }
  sketch->labels.propagating = 0;
}

bool MarkerLabelNeedsAngleSign(const GObj* marker, int* hasAngleSign) {
  if (hasAngleSign) *hasAngleSign = 0;
  const LabelBlock* label = LabelOf(marker);
  if (label->level < kLabelDerived) return true;
  int length = 0;
  const char16_t* text = LabelText(label, &length);
  const char16_t first = length > 0 && text ? text[0] : u'\0';
  if (first == kAngleSign) {
    if (hasAngleSign) *hasAngleSign = 1;
    return false;
  }
  if (first >= kFirstGreekCharacter && first <= kLastGreekCharacter) return false;
  return !(first >= u'a' && first <= u'z');
}

int IsLabelShown(const GObj* object) { return object && LabelOf(object)->shown ? 1 : 0; }

void LoadLabelAlphabets(Sketch* sketch) {
  if (!sketch) return;
  for (int k = 0; k < kLabelClassCount; ++k) {
    LabelCounter& counter = sketch->labels.counters[k];
    counter.letterIndex = 0;
    counter.number = Alphabet(k).size() < 2 ? 1 : 0;
    counter.numberedCounter = 1;
  }
}

void CopyLabelAlphabetTable(LabelCounterTable& dst, const LabelCounterTable& src) {
  std::copy(std::begin(src), std::end(src), std::begin(dst));
}

int InitLabelTextRecord(LabelTextRecord* record, const char16_t* text) {
  std::memset(record, 0, sizeof *record);
  LabelBlock* label = LabelOf(record);
  label->level = kLabelAutomatic;
  size_t length = std::min<size_t>(static_cast<size_t>(WideLength(text)), INT16_MAX);
  if (length == 0) return 0;
  char16_t* copy = NewHeapText(static_cast<int>(length));
  if (!copy) return kResultNoMemory;
  std::copy_n(text ? text : u"", length, copy);
  copy[length] = 0;
  label->heapText = copy;
  label->length = static_cast<int16_t>(length);
  return 0;
}

void FreeLabelTextRecord(LabelTextRecord* record) {
  if (!record) return;
  LabelBlock* label = LabelOf(record);
  label->shown = 0;
  if (label->length > 0) FreeHeapText(label->heapText, label->length);
  label->heapText = nullptr;
  label->length = 0;
  FreeMfsNode(label->tree);
  label->tree = nullptr;
}
