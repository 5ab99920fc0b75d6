/*
 * Moves the settings of action buttons and parameters between the objects and the field arrays of
 * their property pages. Each page has a template that sets up its fields and an exchange that
 * fills them on load and writes them back on store. The exchanges are installed through the
 * Recorded wrapper, which takes the object's state as bytes before and after a store and pushes an
 * undo entry if the two differ. The Animate page differs in editing a working copy of the button's
 * target records, which replaces the button's own list only on store. The Link page can also
 * change a second button, the one it points to, and records that change separately.
 */
#include "motion/action_button_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/class_part_heads.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "motion/animation_page.h"
#include "motion/parameter_animation.h"

namespace {

constexpr uint32_t kShownEnabled = kFieldVisible | kFieldEnabled;
// String group 18 index 10: the address a new link to a web page starts with.
constexpr int kButtonCaptionGroup = 18;
constexpr int kDefaultAddressItem = 10;
// The option bits of hide and show buttons that new buttons take over.
constexpr uint16_t kNewButtonOptionBits = kButtonSelectAfterShow | kButtonFade;

// Serves both as the text shown when a button has no address and as the value a store compares
// with to see whether the user typed anything.
std::u16string DefaultAddress() { return GroupString(kButtonCaptionGroup, kDefaultAddressItem); }

// The copy is made with malloc because it ends up in a text field or a button's linkText, which
// are both released with std::free. Null text gives an empty string, so a null result means that
// memory ran out.
char16_t* CopyText(const char16_t* text) {
  const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
  auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  return copy;
}

// A button's targets are the objects in its parents list. A button with no such list has 0
// targets.
uint32_t TargetCount(const GObj* button) {
  uint32_t count = 0;
  if (button->parents) ListCount(button->parents, &count);
  return count;
}

// --- undo ---

// What the pages change of a button (its kind, flags, option, number, target page, address and target
// records) or of a parameter (its animation settings), as bytes.
using SavedState = std::vector<uint8_t>;

// Appends the raw bytes of a value, without padding between values. Put and Take must name types
// of the same size in the same order, and the type must be one that can be copied byte by byte.
template <typename T>
void Put(SavedState* out, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), bytes, bytes + sizeof value);
}

// Goes through memcpy because packed values can lie at any address, where a direct read through a
// typed pointer would not be allowed. The cursor moves on by the size of T, so successive calls
// walk through the state.
template <typename T>
T Take(const uint8_t** cursor) {
  T value;
  std::memcpy(&value, *cursor, sizeof value);
  *cursor += sizeof value;
  return value;
}

// The order of the Put calls is the format that RestoreState reads, so a field added here must be
// added there at the same place. The result is also compared byte for byte to find out whether a
// store changed anything. The parents list is not part of it.
SavedState StateOf(GObj* object) {
  SavedState state;
  if (IsParameter(object)) {
    ParameterAnimationSettings settings{};
    GetParameterAnimation(object, ParameterUnits::kSketch, &settings);
    Put(&state, settings);
    return state;
  }
  const ButtonData& data = *ButtonDataOf(object);
  Put(&state, data.head.kind);
  Put(&state, data.head.flags);
  Put(&state, data.head.option);
  Put(&state, data.head.spare);
  Put(&state, data.targetPage);
  const uint32_t length = data.head.linkText ? uint32_t(std::char_traits<char16_t>::length(data.head.linkText)) : 0;
  // Presence and length are stored apart so that a null text and an empty one stay distinct. The
  // text "ab" gives 1, 2 and then two char16_t units; a null text gives 0, 0 and no units.
  Put(&state, uint32_t(data.head.linkText ? 1 : 0));
  Put(&state, length);
  for (uint32_t i = 0; i < length; ++i) Put(&state, data.head.linkText[i]);
  // The record list is saved as a count followed by its plain 32-bit words. A button without a
  // list saves a count of 0.
  uint32_t words = 0;
  const uint32_t* elements = object->data ? ListElements(object->data, &words) : nullptr;
  Put(&state, words);
  for (uint32_t i = 0; i < words; ++i) Put(&state, elements[i]);
  return state;
}

// Reads back what StateOf wrote for the same kind of object. The cursor has no end to check
// against, so each Take has to match its Put exactly.
void RestoreState(GObj* object, const uint8_t* cursor) {
  if (IsParameter(object)) {
    const auto s = Take<ParameterAnimationSettings>(&cursor);
    // The direction and the discrete setting are both packed into flags and have to be separated
    // for the setter. Its third argument has the opposite sense of kParameterDiscrete: a discrete
    // parameter passes 0.
    SetParameterAnimation(s.flags & kParameterDirectionMask, object, (s.flags & kParameterDiscrete) ? 0 : 1, s.minimum,
                          s.maximum, s.speed, s.duration, s.step);
    return;
  }
  ButtonData& data = *ButtonDataOf(object);
  // The kind is held back in a local because the caption test below needs the button's present
  // kind to compare with. It is assigned only after that test.
  const auto kind = Take<int32_t>(&cursor);
  data.head.flags = Take<uint16_t>(&cursor);
  data.head.option = Take<uint16_t>(&cursor);
  data.head.spare = Take<int32_t>(&cursor);
  data.targetPage = Take<int32_t>(&cursor);
  // The caption verb is changed only when the button really turns into the other of hide and show.
  // With an equal kind the caption is left alone.
  if ((kind == ButtonKind::kHide || kind == ButtonKind::kShow) && kind != data.head.kind)
    SetHideShowCaptionVerb(kind, object);
  data.head.kind = kind;
  const bool hasText = Take<uint32_t>(&cursor) != 0;
  const auto length = Take<uint32_t>(&cursor);
  // The old text belongs to the button and is released before the pointer is replaced. Setting the
  // pointer to null first means that a failed allocation leaves the button without a text rather
  // than with a dangling pointer.
  std::free(data.head.linkText);
  data.head.linkText = nullptr;
  if (hasText) {
    data.head.linkText = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (data.head.linkText) {
      std::memcpy(data.head.linkText, cursor, length * sizeof(char16_t));
      data.head.linkText[length] = 0;
    }
  }
  // Steps over the characters even when no memory was found for them, because the word count that
  // follows must be read from the right place.
  cursor += length * sizeof(char16_t);
  const auto words = Take<uint32_t>(&cursor);
  uint32_t have = 0;
  if (object->data) ListCount(object->data, &have);
  // A list of the right length is overwritten in place. Otherwise it is freed and allocated anew:
  // going from 12 words to 24 replaces it, and going to 0 just frees it. If the allocation fails,
  // the text and head are already restored and the records are given up.
  if (have != words) {
    ListHeapFree(&object->data);
    if (words && !ListHeapAllocList(words, &object->data, words)) return;
  }
  uint32_t count = 0;
  if (words) std::memcpy(ListElements(object->data, &count), cursor, words * sizeof(uint32_t));
}

// The undo block: the object's handle, the sizes of the state before and after, then both states.
void ExchangeState(void* block, int undo) {
  // The header is copied out with memcpy into locals, as the block is only a run of bytes. An
  // object that its handle no longer finds makes the whole exchange do nothing.
  const auto* bytes = static_cast<const uint8_t*>(block);
  GObjHandle handle;
  uint32_t sizes[2];
  std::memcpy(&handle, bytes, sizeof handle);
  std::memcpy(sizes, bytes + sizeof handle, sizeof sizes);
  GObj* object = GObjOfHandle(handle);
  if (!object) return;
  const uint8_t* before = bytes + sizeof handle + sizeof sizes;
  // The state after the change starts where the state before it ends, so redo skips sizes[0]
  // bytes. With sizes 40 and 44, undo reads from offset 0 behind the header and redo from offset
  // 40.
  RestoreState(object, undo ? before : before + sizes[0]);
  InvalidateObject(object);
}

// Records what the store changed of the object as an undo entry, which the sheet's run takes into its step.
void RecordChange(GObj* object, const SavedState& before) {
  const SavedState after = StateOf(object);
  // Confirming a page without changing anything leaves no entry in the undo log.
  if (after == before) return;
  SavedState block;
  Put(&block, object->handle);
  Put(&block, uint32_t(before.size()));
  Put(&block, uint32_t(after.size()));
  block.insert(block.end(), before.begin(), before.end());
  block.insert(block.end(), after.begin(), after.end());
  PushNamedUndoBlock({kUndoChange, UndoGenusCode(object->genus, false)}, uint32_t(block.size()), block.data(),
                     ExchangeState, 0);
}

// --- Hide/Show ---

void HideShowTemplate(FieldDescriptor* fields) {
  using namespace HideShowPageField;
  fields[kChoice] = {kFieldRadioGroup, kShownEnabled, {}, HideShowChoice::kToggle, 0};
  fields[kSelectAfterShow] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
  fields[kFade] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
}

// The toggle is a flag bit and not a kind of its own, so loading tests it before the kind. A
// toggle button therefore shows as toggle whichever kind it holds.
void HideShowExchange(PropertyPageRecords* records, GObj* button, int32_t direction) {
  using namespace HideShowPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kHideShow];
  ButtonHead* head = ButtonHeadOf(button);
  if (direction == PageExchange::kLoad) {
    if (head->flags & kButtonToggle)
      fields[kChoice].value.integer = HideShowChoice::kToggle;
    else
      fields[kChoice].value.integer = head->kind == ButtonKind::kShow ? HideShowChoice::kShow : HideShowChoice::kHide;
    fields[kSelectAfterShow].value.integer = (head->flags & kButtonSelectAfterShow) ? 1 : 0;
    fields[kFade].value.integer = (head->flags & kButtonFade) ? 1 : 0;
    return;
  }
  if (direction != PageExchange::kStore) return;
  const uint16_t before = head->flags;
  // The flags are rebuilt from nothing, which also clears the toggle bit when a plain show or hide
  // is chosen. The toggle case assigns the whole word, so the two option bits have to be added
  // after the switch.
  head->flags = 0;
  switch (fields[kChoice].value.integer) {
    case HideShowChoice::kShow:
      if (head->kind != ButtonKind::kShow) SetHideShowCaptionVerb(ButtonKind::kShow, button);
      break;
    case HideShowChoice::kHide:
      if (head->kind != ButtonKind::kHide) SetHideShowCaptionVerb(ButtonKind::kHide, button);
      break;
    default:
      head->flags = kButtonToggle;
      UpdateHideShowCaption(button);
      break;
  }
  if (fields[kSelectAfterShow].value.integer) head->flags |= kButtonSelectAfterShow;
  if (fields[kFade].value.integer) head->flags |= kButtonFade;
  const uint16_t options = head->flags & kNewButtonOptionBits;
  // Only a change in the two option bits reaches the preferences; switching to toggle alone does
  // not. The mask replaces just these bits and keeps the rest of newButtonOptions. The preferences
  // are not in the saved state, so undoing the store does not bring their old value back.
  if ((before & kNewButtonOptionBits) != options) {
    PreferencesRecord preferences = LivePreferences();
    preferences.newButtonOptions = (preferences.newButtonOptions & ~int32_t(kNewButtonOptionBits)) | options;
    InstallLivePreferences(preferences);
  }
  InvalidateObject(button);
}

// --- Move and Scroll ---

void MoveTemplate(FieldDescriptor* fields) {
  fields[MovePageField::kSpeed] = {kFieldListIndex, kShownEnabled, {}, kMoveSpeedCount - 1, 0};
  fields[MovePageField::kTowardInitial] = {kFieldRadioGroup, kShownEnabled, {}, 1, 0};
}

// For these buttons the flags word holds the speed's list index instead of bits. It is read as a
// signed 16-bit number, so 0xFFFF loads as -1, and storing clamps the index to the range from 0 to
// kMoveSpeedCount - 1.
void MoveExchange(PropertyPageRecords* records, GObj* button, int32_t direction) {
  FieldDescriptor* fields = records->pages[PropertyPage::kMove];
  ButtonHead* head = ButtonHeadOf(button);
  if (direction == PageExchange::kLoad) {
    fields[MovePageField::kSpeed].value.integer = int16_t(head->flags);
    fields[MovePageField::kTowardInitial].value.integer = head->option & 1;
  } else if (direction == PageExchange::kStore) {
    head->flags = uint16_t(std::clamp(fields[MovePageField::kSpeed].value.integer, 0, kMoveSpeedCount - 1));
    head->option = fields[MovePageField::kTowardInitial].value.integer ? 1 : 0;
  }
}

void ScrollTemplate(FieldDescriptor* fields) {
  fields[ScrollPageField::kPosition] = {kFieldRadioGroup, kShownEnabled, {}, 1, 0};
}

// The flags word holds the radio choice itself, so nothing is masked or combined here.
void ScrollExchange(PropertyPageRecords* records, GObj* button, int32_t direction) {
  FieldDescriptor* fields = records->pages[PropertyPage::kScroll];
  ButtonHead* head = ButtonHeadOf(button);
  if (direction == PageExchange::kLoad) fields[ScrollPageField::kPosition].value.integer = int16_t(head->flags);
  if (direction == PageExchange::kStore) head->flags = uint16_t(fields[ScrollPageField::kPosition].value.integer);
}

// --- Link ---

void LinkTemplate(FieldDescriptor* fields) {
  using namespace LinkPageField;
  fields[kToAddress] = {kFieldRadioGroup, kShownEnabled, {}, 1, 0};
  fields[kPage] = {kFieldData, kShownEnabled, {}, 0, 0};
  fields[kButton] = {kFieldData, kShownEnabled, {}, 0, 0};
  fields[kAddress] = {kFieldOwnedText, kShownEnabled, {}, 0, 0};
}

// The address field owns a heap copy of the text from load on. A store may hand it to the button;
// with any other direction except load it is freed at the end. Pages and buttons are counted from
// 1 in the fields, with 0 for none.
void LinkExchange(PropertyPageRecords* records, GObj* button, int32_t direction) {
  using namespace LinkPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kLink];
  ButtonData* data = ButtonDataOf(button);
  Sketch* own = CurrentSketch();
  SketchDocument* document = own ? own->document : nullptr;
  if (direction == PageExchange::kLoad) {
    const std::u16string fallback = DefaultAddress();
    fields[kAddress].value.text = CopyText(data->head.linkText ? data->head.linkText : fallback.c_str());
    fields[kToAddress].value.integer = data->head.kind == ButtonKind::kLinkToUrl ? 1 : 0;
    fields[kPage].value.integer = 0;
    fields[kButton].value.integer = 0;
    int32_t index = -1;
    Sketch* page = document ? FindPageById(document, static_cast<uint16_t>(data->targetPage), &index) : nullptr;
    // A target page that no longer exists, or that is the button's own page, loads as no choice.
    // The page and button fields were set to 0 above for this case.
    if (!page || index < 0 || page == own) return;
    fields[kPage].value.integer = index + 1;
    // An option of 0 means that the link names a page but no button on it. Any other value is the
    // number that the target button carries in spare, which is looked up to find its position in
    // the list.
    if (data->head.option == 0) return;
    const std::vector<GObj*> buttons = LinkTargetButtons(page);
    for (size_t i = 0; i < buttons.size(); ++i)
      if (ButtonHeadOf(buttons[i])->spare == int32_t(data->head.option)) fields[kButton].value.integer = int32_t(i + 1);
    return;
  }
  char16_t*& text = fields[kAddress].value.text;
  if (direction == PageExchange::kStore) {
    const bool toAddress = fields[kToAddress].value.integer == 1;
    // Must be worked out before the text is handed over below, as it reads the field. An empty
    // address and the untouched default both count as plain.
    const bool plain = !text || !text[0] || DefaultAddress() == std::u16string_view(text);
    std::free(data->head.linkText);
    data->head.linkText = nullptr;
    // An address the user typed is kept even when the link goes to a page, so it is there again on
    // the next load. The button takes over the field's buffer, and the field is set to null so
    // that the free at the end does not release it.
    if (toAddress || !plain) {
      data->head.linkText = text;
      text = nullptr;
    }
    data->head.kind = toAddress ? ButtonKind::kLinkToUrl : ButtonKind::kLinkToPage;
    const int32_t chosen = fields[kPage].value.integer;
    // The field counts from 1 and DocumentPage from 0, so choice 3 asks for page 2. With no page
    // chosen, the button's targetPage and option stay as they were.
    Sketch* page = document && chosen >= 1 ? DocumentPage(document, chosen - 1) : nullptr;
    if (page) {
      data->targetPage = page->pageId;
      const std::vector<GObj*> buttons = LinkTargetButtons(page);
      const int32_t ordinal = fields[kButton].value.integer;
      if (ordinal >= 1 && size_t(ordinal) <= buttons.size()) {
        ButtonHead* target = ButtonHeadOf(buttons[size_t(ordinal - 1)]);
        // A button gets its number the first time a link points to it. The new number is one above
        // the largest in use among the page's candidates: with 0, 3 and 1 present, the chosen
        // button with 0 becomes 4. Buttons already numbered keep theirs, since other links may
        // refer to it.
        if (target->spare == 0) {
          const SavedState numberless = StateOf(buttons[size_t(ordinal - 1)]);
          int32_t largest = 0;
          for (GObj* other : buttons) largest = std::max(largest, ButtonHeadOf(other)->spare);
          target->spare = largest + 1;
          // The Recorded wrapper compares only the link button itself, so the number given to the
          // target needs an entry of its own. Nothing is recorded while the records are pinned,
          // the same rule the wrapper follows.
          if (!records->pinned) RecordChange(buttons[size_t(ordinal - 1)], numberless);
        }
        data->head.option = uint16_t(target->spare);
      } else {
        data->head.option = 0;
      }
    }
    InvalidateObject(button);
  }
  std::free(text);
  text = nullptr;
}

// --- Presentation ---

void PresentationTemplate(FieldDescriptor* fields) {
  using namespace PresentationPageField;
  fields[kSequential] = {kFieldRadioGroup, 7, {}, 1, 0};
  fields[kDeselect] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
  fields[kStopMotions] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
  fields[kEraseTraces] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
  fields[kStopRule] = {kFieldRadioGroup, kShownEnabled, {}, PresentationStop::kElapsedTime, 0};
  fields[kElapsed] = {kFieldReal, kShownEnabled, {}, 0, 0};
  fields[kPause] = {kFieldReal, kShownEnabled, {}, 0, 0};
}

void PresentationExchange(PropertyPageRecords* records, GObj* button, int32_t direction) {
  using namespace PresentationPageField;
  namespace Option = PresentationOption;
  FieldDescriptor* fields = records->pages[PropertyPage::kPresentation];
  ButtonHead* head = ButtonHeadOf(button);
  // Playing targets in sequence needs at least two of them. With fewer, the choice loads as not
  // sequential, whatever the stored bit says, and its field gets no flags.
  const bool several = TargetCount(button) >= 2;
  if (direction == PageExchange::kLoad) {
    const uint16_t word = head->flags;
    const bool sequential = several && (word & Option::kSequential);
    fields[kSequential].value.integer = sequential ? 1 : 0;
    fields[kSequential].flags = several ? 7 : 0;
    fields[kDeselect].value.integer = (word & Option::kDeselect) ? 1 : 0;
    fields[kStopMotions].value.integer = (word & Option::kStopMotions) ? 1 : 0;
    fields[kEraseTraces].value.integer = (word & Option::kEraseTraces) ? 1 : 0;
    int32_t stop = PresentationStop::kLastAction;
    // The tests run in order of rising priority, so when both bits are set the elapsed time wins.
    // With fewer than two targets the first action is also the last, and the page shows it as the
    // first.
    if (word & Option::kFirstActionStops) stop = PresentationStop::kFirstAction;
    if (word & Option::kElapsedTimeStops) stop = PresentationStop::kElapsedTime;
    if (!several && stop == PresentationStop::kLastAction) stop = PresentationStop::kFirstAction;
    fields[kStopRule].value.integer = stop;
    // The option word is one time in tenths, used as the pause or as the elapsed time depending on
    // the mode. A stored 25 loads as 2.5 into the field in use, while the other gets its starting
    // value, 10 or 0.
    const double time = head->option / 10.0;
    fields[kElapsed].value.real = sequential ? 10.0 : time;
    fields[kPause].value.real = sequential ? time : 0.0;
    return;
  }
  if (direction != PageExchange::kStore) return;
  const bool sequential = fields[kSequential].value.integer == 1;
  double time = sequential ? fields[kPause].value.real : fields[kElapsed].value.real;
  // Written as a negated comparison so that a value that is not a number becomes 0 too, along with
  // the negative ones. The cap after it keeps the time within kPresentationLongestTime.
  if (!(time >= 0)) time = 0;
  time = std::min(time, kPresentationLongestTime);
  uint16_t word = sequential ? Option::kSequential : 0;
  if (fields[kDeselect].value.integer) word |= Option::kDeselect;
  if (fields[kStopMotions].value.integer) word |= Option::kStopMotions;
  if (fields[kEraseTraces].value.integer) word |= Option::kEraseTraces;
  if (fields[kStopRule].value.integer == PresentationStop::kFirstAction) word |= Option::kFirstActionStops;
  if (fields[kStopRule].value.integer == PresentationStop::kElapsedTime) word |= Option::kElapsedTimeStops;
  // Switching between the two ways while the presentation runs ends it first.
  if (((head->flags & Option::kSequential) != 0) != sequential && head->runningCount > 0)
    PerformButton(button, nullptr);
  // Assigned only after the running presentation was ended, because PerformButton must still find
  // the flags it was started with.
  head->flags = word;
  // Rounds to the nearest tenth: 1.26 gives 12.6, then 13.1 with the half added, and is stored as
  // 13, which loads as 1.3.
  head->option = uint16_t(std::floor(time * 10.0 + 0.5));
  InvalidateObject(button);
}

// --- Parameter ---

void ParameterTemplate(FieldDescriptor* fields) {
  // Sets up every field as a real number first; the line after the loop then replaces the one that
  // is a radio choice, so the order matters.
  for (int32_t i = 0; i < ParameterPageField::kCount; ++i) fields[i] = {kFieldReal, kShownEnabled, {}, 0, 0};
  fields[ParameterPageField::kDiscrete] = {kFieldRadioGroup, kShownEnabled, {}, 1, 0};
}

// The present settings are read for a store as well, because the page has no field for the
// direction and it must be passed back unchanged. If they cannot be read, neither the fields nor
// the parameter are touched.
void ParameterExchange(PropertyPageRecords* records, GObj* parameter, int32_t direction) {
  using namespace ParameterPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kParameter];
  ParameterAnimationSettings settings{};
  if (!GetParameterAnimation(parameter, ParameterUnits::kSketch, &settings)) return;
  if (direction == PageExchange::kLoad) {
    fields[kFrom].value.real = settings.minimum;
    fields[kTo].value.real = settings.maximum;
    fields[kSpeed].value.real = settings.speed;
    fields[kDuration].value.real = settings.duration;
    fields[kStep].value.real = settings.step;
    fields[kDiscrete].value.integer = (settings.flags & kParameterDiscrete) ? 1 : 0;
  } else if (direction == PageExchange::kStore) {
    SetParameterAnimation(settings.flags & kParameterDirectionMask, parameter,
                          fields[kDiscrete].value.integer == 0 ? 1 : 0, fields[kFrom].value.real,
                          fields[kTo].value.real, fields[kSpeed].value.real, fields[kDuration].value.real,
                          fields[kStep].value.real);
  }
}

// --- Animate ---

void AnimateTemplate(FieldDescriptor* fields) {
  using namespace AnimatePageField;
  // Nearly all fields start without flags because what can be shown depends on the selected
  // target. ApplyAnimatePageFields turns them on and off each time a target is loaded.
  fields[kRecords] = {kFieldData, 0, {}, 0, 0};
  fields[kPage] = {kFieldBlock, 0, {}, 0, 0};
  fields[kTargets] = {kFieldData, 0, {}, 0, 0};
  fields[kFlags] = {kFieldData, 0, {}, 0, 0};
  fields[kTarget] = {kFieldData, kShownEnabled, {}, 1, 1};
  fields[kDirection] = {kFieldData, 0, {}, 3, 0};
  fields[kSpeed] = {kFieldData, 0, {}, 3, 0};
  fields[kCustomSpeed] = {kFieldReal, 0, {}, 0, 0};
  fields[kOnceOnly] = {kFieldCheckBox, 0, {}, 1, 0};
  fields[kDiscrete] = {kFieldRadioGroup, 0, {}, 1, 0};
  for (int32_t i : {kAmount, kDuration, kMinimum, kMaximum}) fields[i] = {kFieldReal, 0, {}, 0, 0};
}

// Frees the working copy of the records and the page block, but not the list in kTargets, which is
// the button's own parents list. Both fields are cleared, so they cannot be freed a second time or
// taken for a live page.
void ReleaseAnimatePage(FieldDescriptor* fields) {
  using namespace AnimatePageField;
  auto records = ListOffset(fields[kRecords].value.integer);
  ListHeapFree(&records);
  fields[kRecords].value.integer = 0;
  std::free(fields[kPage].value.data);
  fields[kPage].value.data = nullptr;
}

void AnimateExchange(PropertyPageRecords* records, GObj* button, int32_t direction) {
  using namespace AnimatePageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kAnimate];
  if (direction == PageExchange::kLoad) {
    // A page loaded again without a store in between still holds its earlier copy and block, which
    // are released here. If an allocation below fails, the fields stay empty and a later store
    // changes nothing.
    ReleaseAnimatePage(fields);
    SyncAnimateTargetUnits(button->parents, button->data);
    ListOffset copy = 0;
    if (button->data && !ListHeapCopyList(button->data, &copy)) return;
    // The block must start zeroed: a loaded value of 0 tells ApplyAnimatePageFields that the
    // fields do not yet hold any target's settings.
    auto* page = static_cast<AnimationPage*>(std::calloc(1, sizeof(AnimationPage)));
    if (!page) {
      ListHeapFree(&copy);
      return;
    }
    fields[kRecords].value.integer = int32_t(copy);
    fields[kPage].value.data = page;
    fields[kTargets].value.integer = int32_t(button->parents);
    fields[kTarget].value.integer = 1;
    fields[kTarget].maximum = int32_t(std::max<uint32_t>(1, TargetCount(button)));
    ApplyAnimatePageFields(fields);
    return;
  }
  if (direction == PageExchange::kStore && fields[kPage].value.data) {
    // Brings the last edits from the fields into the working copy before it is handed over. The
    // button then owns that list, and the field is set to 0 so that ReleaseAnimatePage does not
    // free it.
    ApplyAnimatePageFields(fields);
    ListHeapFree(&button->data);
    button->data = ListOffset(fields[kRecords].value.integer);
    fields[kRecords].value.integer = 0;
  }
  ReleaseAnimatePage(fields);
}

// The target index counts from 1. An index outside the list gives null, which the caller treats as
// a target that is not a parameter.
const GObj* CurrentTargetOf(const FieldDescriptor* fields) {
  using namespace AnimatePageField;
  const int32_t index = fields[kTarget].value.integer;
  uint32_t count = 0;
  const uint32_t* handles = ListElements(ListOffset(fields[kTargets].value.integer), &count);
  if (!handles || index < 1 || uint32_t(index) > count) return nullptr;
  return GObjOfHandle(handles[index - 1]);
}

// A page's exchange whose store becomes an undo entry (not for an object a command is making, whose making is
// the undo step).
template <PropertyPageExchange exchange>
void Recorded(PropertyPageRecords* records, GObj* object, int32_t direction) {
  // Loading and closing pass straight through, as do stores while the records are pinned. Only the
  // remaining stores pay for the two copies of the state.
  if (direction != PageExchange::kStore || records->pinned) {
    exchange(records, object, direction);
    return;
  }
  const SavedState before = StateOf(object);
  exchange(records, object, direction);
  RecordChange(object, before);
}

}  // namespace

// clang-format off
const AnimatePageControl kAnimatePageControls[] = {
    {1330, AnimatePageBit::kForwardList | AnimatePageBit::kClockwiseList | AnimatePageBit::kValueList},
    {1329, AnimatePageBit::kForwardList | AnimatePageBit::kClockwiseList | AnimatePageBit::kValueList},
    {1133, AnimatePageBit::kOnceOnly},
    {1324, AnimatePageBit::kDomain},
    {1316, AnimatePageBit::kDomain},
    {1318, AnimatePageBit::kDomain},
    {1312, AnimatePageBit::kAmount | AnimatePageBit::kDuration},
    {1314, AnimatePageBit::kAmount | AnimatePageBit::kDuration | AnimatePageBit::kRandomValue},
    {1327, AnimatePageBit::kAmount | AnimatePageBit::kDuration | AnimatePageBit::kRandomValue},
    {1325, AnimatePageBit::kAmount | AnimatePageBit::kDuration | AnimatePageBit::kRandomValue},
    {1326, AnimatePageBit::kRandomValue},
    {1320, AnimatePageBit::kSpeed},
    {1321, AnimatePageBit::kSpeed},
    {1309, AnimatePageBit::kRandomValue | AnimatePageBit::kRandomDomain},
    {1328, AnimatePageBit::kFreePoint},
    {1331, AnimatePageBit::kUnitPoint},
    {1332, AnimatePageBit::kParents},
    // The fields' own controls.
    {1322, AnimatePageBit::kSpeed},
    {1323, AnimatePageBit::kCustomSpeed},
    {1310, AnimatePageBit::kAmount},
    {1311, AnimatePageBit::kAmount},
    {1313, AnimatePageBit::kAmount},
    {1315, AnimatePageBit::kDuration | AnimatePageBit::kRandomValue},
    {1317, AnimatePageBit::kDomain},
    {1319, AnimatePageBit::kDomain},
};
// clang-format on
const int32_t kAnimatePageControlCount = int32_t(std::size(kAnimatePageControls));

// One shared bit is enough to show a control, so one listed under two bits appears for either. A
// control that the table does not list is shown whatever the flags are.
bool AnimatePageControlShown(int32_t controlId, uint32_t flagWord) {
  for (const AnimatePageControl& control : kAnimatePageControls)
    if (control.controlId == controlId) return (flagWord & control.bits) != 0;
  return true;
}

// The three direction lists start at items 13, 17 and 21. The forward list is tested first, and 21
// also stands for a word with none of the list bits.
int32_t AnimateDirectionFirstItem(uint32_t flagWord) {
  if (flagWord & AnimatePageBit::kForwardList) return 13;
  return (flagWord & AnimatePageBit::kClockwiseList) ? 17 : 21;
}

// Translates the field states of the animation page into the bits that the control table uses. For
// a target that is not a parameter, kSpeedPresets alone gives kSpeed and kFreePoint.
uint32_t AnimatePageFlagWord(uint32_t fieldStates, bool parameter) {
  namespace State = AnimationPageField;
  namespace Bit = AnimatePageBit;
  uint32_t word = 0;
  if (fieldStates & State::kSpeedPresets) word |= Bit::kSpeed;
  if (fieldStates & State::kDirectionList) {
    // A parameter uses the value list even when the clockwise state is set. For other targets that
    // state chooses between the two remaining lists.
    if (parameter)
      word |= Bit::kValueList;
    else
      word |= (fieldStates & State::kClockwiseList) ? Bit::kClockwiseList : Bit::kForwardList;
  }
  if (fieldStates & State::kOnceOnlyBox) word |= Bit::kOnceOnly;
  if (fieldStates & State::kCustomSpeedBox) word |= Bit::kCustomSpeed;
  if (fieldStates & State::kContinuity) word |= Bit::kAmount | Bit::kDuration;
  if (fieldStates & State::kDomainEnds) {
    word |= Bit::kDomain;
    // Domain ends without the continuity choice also set kRandomDomain; with it they give kDomain
    // alone.
    if (!(fieldStates & State::kContinuity)) word |= Bit::kRandomDomain;
  }
  if (fieldStates & State::kUnitExplanation) word |= Bit::kUnitPoint;
  if (fieldStates & State::kParentsExplanation) word |= Bit::kParents;
  // The free point text is the remaining case: speed presets are offered, but there is neither a
  // direction list nor a unit explanation.
  if (!parameter && (fieldStates & State::kSpeedPresets) &&
      !(fieldStates & (State::kDirectionList | State::kUnitExplanation)))
    word |= Bit::kFreePoint;
  return word;
}

// Called on load, on store and whenever the target or a field changes, it keeps the fields and the
// working records in step. It returns the result of the last ApplyAnimationPageChanges call, or 0
// when there is no page block.
int ApplyAnimatePageFields(FieldDescriptor* fields) {
  using namespace AnimatePageField;
  auto* page = static_cast<AnimationPage*>(fields[kPage].value.data);
  if (!page) return 0;
  page->targets = ListOffset(fields[kTargets].value.integer);
  page->records = ListOffset(fields[kRecords].value.integer);
  const int32_t wanted = fields[kTarget].value.integer;
  // The fields hold the settings of the target loaded last: they go into its record first.
  if (page->loaded) {
    page->target = page->loaded;
    page->direction = fields[kDirection].value.integer;
    page->speedPreset = fields[kSpeed].value.integer;
    page->customSpeed = fields[kCustomSpeed].value.real;
    page->onceOnly = fields[kOnceOnly].value.integer;
    page->discrete = fields[kDiscrete].value.integer;
    page->amount = fields[kAmount].value.real;
    page->duration = fields[kDuration].value.real;
    page->minimum = fields[kMinimum].value.real;
    page->maximum = fields[kMaximum].value.real;
    // Going from target 1 to target 2 applies the page twice: here to write the edits into record
    // 1, then below to bring in target 2. If the target stays the same, the call below does both.
    if (wanted != page->loaded) ApplyAnimationPageChanges(page);
  }
  page->target = wanted;
  const int changed = ApplyAnimationPageChanges(page);
  // Everything is read back from the page, since applying it may have loaded another target or
  // altered the values entered.
  fields[kDirection].value.integer = page->direction;
  fields[kSpeed].value.integer = page->speedPreset;
  fields[kCustomSpeed].value.real = page->customSpeed;
  fields[kOnceOnly].value.integer = page->onceOnly;
  fields[kDiscrete].value.integer = page->discrete;
  fields[kAmount].value.real = page->amount;
  fields[kDuration].value.real = page->duration;
  fields[kMinimum].value.real = page->minimum;
  fields[kMaximum].value.real = page->maximum;
  const GObj* target = CurrentTargetOf(fields);
  const uint32_t word = AnimatePageFlagWord(page->fieldStates, target && IsParameter(target));
  fields[kFlags].value.integer = int32_t(word);
  namespace Bit = AnimatePageBit;
  const struct {
    int32_t field;
    uint32_t bits;
  } kFieldBits[] = {
      {kDirection, Bit::kForwardList | Bit::kClockwiseList | Bit::kValueList},
      {kSpeed, Bit::kSpeed},
      {kCustomSpeed, Bit::kCustomSpeed},
      {kOnceOnly, Bit::kOnceOnly},
      {kDiscrete, Bit::kAmount},
      {kAmount, Bit::kAmount},
      {kDuration, Bit::kDuration | Bit::kRandomValue},
      {kMinimum, Bit::kDomain},
      {kMaximum, Bit::kDomain},
  };
  // Hidden fields lose their flags but keep their values, which are still passed to the page on
  // the next call. kDiscrete has no bit of its own and follows kAmount.
  for (const auto& entry : kFieldBits) fields[entry.field].flags = (word & entry.bits) ? kShownEnabled : 0;
  return changed;
}

// The Link page stores a position in this list as its button choice, so load and store depend on
// the same filter and the same page order. Link buttons are left out, so a link cannot start
// another link.
std::vector<GObj*> LinkTargetButtons(Sketch* page) {
  std::vector<GObj*> buttons;
  if (!page) return buttons;
  for (GObj* o = page->firstObject; o; o = o->next) {
    if (!IsActionButton(o) || !o->defined) continue;
    const int32_t kind = ButtonHeadOf(o)->kind;
    if (kind != ButtonKind::kLinkToPage && kind != ButtonKind::kLinkToUrl) buttons.push_back(o);
  }
  return buttons;
}

// The page rows below differ in their fields and exchange, but each passes its exchange through
// Recorded. A row given the bare exchange would still store its changes, but they could not be
// undone.
PropertyPageRow HideShowPageRow() {
  return {HideShowPageField::kCount, Recorded<HideShowExchange>, HideShowTemplate, 0};
}
PropertyPageRow AnimatePageRow() { return {AnimatePageField::kCount, Recorded<AnimateExchange>, AnimateTemplate, 3}; }
PropertyPageRow MovePageRow() { return {MovePageField::kCount, Recorded<MoveExchange>, MoveTemplate, 0}; }
PropertyPageRow ScrollPageRow() { return {ScrollPageField::kCount, Recorded<ScrollExchange>, ScrollTemplate, 0}; }
PropertyPageRow LinkPageRow() { return {LinkPageField::kCount, Recorded<LinkExchange>, LinkTemplate, 0}; }
PropertyPageRow PresentationPageRow() {
  return {PresentationPageField::kCount, Recorded<PresentationExchange>, PresentationTemplate, 0};
}
PropertyPageRow ParameterPageRow() {
  return {ParameterPageField::kCount, Recorded<ParameterExchange>, ParameterTemplate, 0};
}

// Ties each page row to its page number through one member per page, so the rows are in place for
// as long as this object lives.
ActionButtonPagesScope::ActionButtonPagesScope()
    : hideShow_(PropertyPage::kHideShow, HideShowPageRow()),
      animate_(PropertyPage::kAnimate, AnimatePageRow()),
      move_(PropertyPage::kMove, MovePageRow()),
      scroll_(PropertyPage::kScroll, ScrollPageRow()),
      link_(PropertyPage::kLink, LinkPageRow()),
      presentation_(PropertyPage::kPresentation, PresentationPageRow()),
      parameter_(PropertyPage::kParameter, ParameterPageRow()) {}

// The members are destroyed in the reverse of the order in which the class declares them.
ActionButtonPagesScope::~ActionButtonPagesScope() = default;
