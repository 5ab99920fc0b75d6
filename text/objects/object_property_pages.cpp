/*
 * Moves an object's state into the fields of two property pages and back. A load fills the fields
 * and allocates what they point to: two handle lists, a text buffer and a text style. Each load
 * must be followed by one store or by another direction, which drops the edits, because those
 * branches free that memory. Outside a tool definition the Object page also shows a hidden object
 * while the page is loaded, so both ways of closing set its hidden state again from the value kept
 * at load. PageObjectList turns a loaded list back into object pointers.
 */
#include "text/objects/object_property_pages.h"

#include <algorithm>
#include <cstring>

#include "foundation/list_heap.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/styles/object_styles.h"

namespace {

using ObjectList = std::vector<GObjHandle>;

constexpr uint32_t kShownEnabled = kFieldVisible | kFieldEnabled;

// A copy of a parents or children list without repeats.
ObjectList* CopyObjectList(ListOffset list) {
  // The copy lives on the heap and belongs to the field until FreeObjectList. The first occurrence
  // keeps its place, so handles 5, 7, 5 become 5, 7.
  auto* copy = new ObjectList;
  uint32_t count = 0;
  const uint32_t* handles = ListElements(list, &count);
  for (uint32_t i = 0; i < count; ++i)
    if (std::find(copy->begin(), copy->end(), handles[i]) == copy->end()) copy->push_back(handles[i]);
  return copy;
}

// Clearing the pointer makes a second call harmless, since deleting null does nothing.
void FreeObjectList(FieldDescriptor* field) {
  delete static_cast<ObjectList*>(field->value.data);
  field->value.data = nullptr;
}

void ObjectTemplate(FieldDescriptor* fields) {
  using namespace ObjectPageField;
  fields[kObject] = {kFieldData11, 0, {}, 0, 0};
  fields[kSwitchTo] = {kFieldData11, 0, {}, 0, 0};
  fields[kHidden] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
  // Has no flags, neither visible nor enabled: it carries the state from load to store and is not
  // there for the user.
  fields[kHiddenAtLoad] = {kFieldCheckBox, 0, {}, 1, 0};
  fields[kParents] = {kFieldListIndex, kShownEnabled, {}, 0, 0};
  fields[kChildren] = {kFieldListIndex, kShownEnabled, {}, 0, 0};
  fields[kArrowSelectable] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
  fields[kDescription] = {kFieldStaticText, kShownEnabled, {}, 0, 0};
}

void ObjectExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  using namespace ObjectPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kObject];
  const bool toolMode = InToolDefinition();
  switch (direction) {
    case PageExchange::kLoad: {
      fields[kObject].value.data = object;
      fields[kSwitchTo].value.data = nullptr;
      const int32_t state = object->hiddenState;
      // The raw state is kept because the check box holds just 0 or 1 and could not tell one
      // hidden state from another.
      fields[kHiddenAtLoad].value.integer = state;
      fields[kHidden].value.integer = state != kShown ? 1 : 0;
      // Without kFieldEnabled the box can be seen but not changed.
      if (records->pinned || object->classIndex == ObjClass::kIterationRule ||
          (toolMode && IsToolDefinitionGiven(object)))
        fields[kHidden].flags = kFieldVisible;
      // The object shows while the sheet is open.
      if (!toolMode && state != kShown) HideShowGObj(object, kShown, 0);
      for (const int32_t k : {kParents, kChildren}) {
        auto* list = CopyObjectList(k == kParents ? object->parents : object->children);
        fields[k].value.data = list;
        // An empty list leaves its field visible but disabled.
        fields[k].flags = list->empty() ? kFieldVisible : kShownEnabled;
      }
      fields[kArrowSelectable].value.integer = object->selectable ? 1 : 0;
      break;
    }
    case PageExchange::kStore: {
      // With the box cleared the result is kShown. With it checked, an object that was shown
      // becomes kHiddenByUser, while one already hidden gets its own earlier state back.
      const int32_t old = fields[kHiddenAtLoad].value.integer;
      // A box left checked keeps the old state (hidden by construction stays so).
      const int32_t wanted = fields[kHidden].value.integer ? (old != kShown ? old : kHiddenByUser) : kShown;
      // In a tool definition the load did not show the object, so there is nothing to undo and the
      // state is assigned directly.
      if (toolMode) {
        object->hiddenState = wanted;
      } else {
        // The load showed a hidden object, so its old state is put back first; the second call
        // then starts from the state the object had before the sheet opened.
        SetGObjHidden(object, old, 0);
        SetGObjHidden(object, wanted, 0);
      }
      object->selectable = fields[kArrowSelectable].value.integer ? 1 : 0;
      FreeObjectList(&fields[kParents]);
      FreeObjectList(&fields[kChildren]);
      break;
    }
    // Any direction but load and store ends here: the lists are freed, the hidden state returns to
    // the one at load, and an edited arrow setting is dropped with the fields.
    default:
      FreeObjectList(&fields[kParents]);
      FreeObjectList(&fields[kChildren]);
      if (!toolMode) SetGObjHidden(object, fields[kHiddenAtLoad].value.integer, 0);
      break;
  }
}

void LabelTemplate(FieldDescriptor* fields) {
  using namespace LabelPageField;
  // The same room is allocated for the buffer at load, so the field's limit and the buffer must
  // change together.
  fields[kText] = {kFieldText, kShownEnabled, {}, kLabelPageTextRoom, 0};
  fields[kShowLabel] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
  fields[kStyle] = {kFieldData, 0, {}, 0, 0};
  fields[kUseLabel] = {kFieldCheckBox, kShownEnabled, {}, 1, 0};
  fields[kUseLabelText] = {kFieldRadioGroup, 0, {}, 0, 0};
}

// The text style the page keeps for the label: the object's own once it has a label of its own or is a
// measurement, else the document's default for the class's kind of text, which a label made now takes.
TextStyle* CopyLabelStyle(const GObj* object) {
  // The caller owns the new style; LabelExchange keeps it in the style field and frees it through
  // FreeLabelStyle.
  auto* style = new TextStyle{};
  if (LabelOf(object)->level >= kLabelRequest || GenusIsA(object->genus, Genus::kMeasurement)) {
    for (int i = 0; i < kTextStyleWordCount; ++i) style->word[i] = static_cast<int16_t>(object->textStyle[i]);
  } else {
    GetDefaultStyle(static_cast<int>(GObjClassOf(object->classIndex).TextKind), style);
  }
  return style;
}

void FreeLabelStyle(FieldDescriptor* field) {
  delete static_cast<TextStyle*>(field->value.data);
  field->value.data = nullptr;
}

bool LabelFollows(GObj* object) {
  // A class row may have no such operation, and its objects then count as not followed by a label.
  const GObjClass& row = GObjClassOf(object->classIndex);
  return row.LabelFollowsObject && row.LabelFollowsObject(object);
}

// Null and empty text count as blank. The test knows the plain space alone, so a tab makes the
// text non-blank.
bool BlankText(const char16_t* text) {
  for (; text && *text; ++text)
    if (*text != u' ') return false;
  return true;
}

void LabelExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  using namespace LabelPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kLabel];
  const bool toolMode = InToolDefinition();
  switch (direction) {
    case PageExchange::kLoad: {
      // The buffer starts as all zeros, so copying at most room - 1 units into it leaves the text
      // terminated.
      auto* text = new char16_t[kLabelPageTextRoom]();
      const LabelBlock* label = LabelOf(object);
      if (label->level >= kLabelRequest) {
        int length = 0;
        const char16_t* stored = LabelText(label, &length);
        // The bounds keep a negative length away from copy_n and reserve the last unit for the
        // terminating 0.
        length = std::clamp(length, 0, kLabelPageTextRoom - 1);
        if (stored) std::copy_n(stored, length, text);
      }
      fields[kText].value.text = text;
      // The whole room is copied, zeros included, so appliedLabel must hold at least
      // kLabelPageTextRoom units.
      std::copy_n(text, kLabelPageTextRoom, records->appliedLabel);
      fields[kShowLabel].value.integer = IsLabelShown(object);
      // Flags of 0 mean more than a hidden box: the store step reads them and then leaves the
      // label's visibility alone.
      fields[kShowLabel].flags = LabelFollows(object) ? kShownEnabled : 0;
      fields[kStyle].value.data = CopyLabelStyle(object);
      const uint32_t cls = object->classIndex;
      fields[kStyle].flags = fields[kShowLabel].flags || cls == ObjClass::kMeasurement || cls == ObjClass::kButton ||
                                     cls == ObjClass::kCalculation
                                 ? kShownEnabled
                                 : 0;
      fields[kUseLabel].value.integer = label->useLabel ? 1 : 0;
      if (!toolMode && ToU32(object->constraintIndex) == 0) fields[kUseLabel].flags = kFieldVisible;
      fields[kUseLabelText].value.integer = kUseLabelInCustomTools;
      // These settings override the ones above, so the block has to come last. Inside a tool
      // definition the label style is not offered.
      if (toolMode) {
        fields[kStyle].flags = 0;
        fields[kUseLabelText].value.integer = kUseLabelInSketches;
        if (IsToolDefinitionGiven(object)) {
          fields[kShowLabel].flags = kFieldVisible;
          // toolIndex is used as an index into toolGivens, which is why the lookup stands behind
          // the IsToolDefinitionGiven test.
          const GenusIndex shown = CurrentSketch()->toolGivens[object->toolIndex].genus;
          fields[kUseLabelText].value.integer =
              GenusIsA(shown, Genus::kCoordinateSystem) ? kMatchMarkedCoordinateSystem : kMatchSketchObject;
        }
      }
      break;
    }
    case PageExchange::kStore: {
      char16_t* text = fields[kText].value.text;
      if (text) {
        // Terminates the text whatever the field left in the buffer, before the calls below look
        // for its end.
        text[kLabelPageTextRoom - 1] = 0;
        ExpandLabelEscapes(text, kLabelPageTextRoom);
        if (BlankText(text)) {
          // Emptying the label hides it; its text stays.
          if (LabelOf(object)->level >= kLabelRequest) fields[kShowLabel].value.integer = 0;
        } else {
          // The label is set only when the length or a unit differs, so closing the page with the
          // text unchanged does not turn it into a given label.
          int length = 0;
          const char16_t* current = LabelText(LabelOf(object), &length);
          const int newLength = int(std::char_traits<char16_t>::length(text));
          if (newLength != length || !current || !std::equal(text, text + newLength, current))
            SetGivenLabel(object, text, toolMode ? 0 : 1);
        }
      }
      // Runs after the text is stored, so IsLabelShown is asked about the label as it now stands.
      // Blank text reaches this point with the value 0 and so hides the label.
      if (fields[kShowLabel].flags && fields[kShowLabel].value.integer != IsLabelShown(object))
        UpdateObjectLabel(object, fields[kShowLabel].value.integer, nullptr, 1);
      LabelOf(object)->useLabel = fields[kUseLabel].value.integer ? 1 : 0;
      if (!toolMode && fields[kStyle].value.data) {
        const auto* style = static_cast<const TextStyle*>(fields[kStyle].value.data);
        // A zero word in the page's style does not count as a difference: 0 against the object's
        // 12 is passed over, 14 against 12 applies the style.
        bool same = true;
        for (int i = 0; i < kTextStyleWordCount; ++i)
          if (style->word[i] && static_cast<uint16_t>(style->word[i]) != object->textStyle[i]) same = false;
        if (!same) SetObjectStyle(0, object, style);
      }
      delete[] fields[kText].value.text;
      fields[kText].value.text = nullptr;
      FreeLabelStyle(&fields[kStyle]);
      break;
    }
    // Frees what the load allocated and leaves the object as it is, since the load changed nothing
    // on it.
    default:
      delete[] fields[kText].value.text;
      fields[kText].value.text = nullptr;
      FreeLabelStyle(&fields[kStyle]);
      break;
  }
}

}  // namespace

PropertyPageRow ObjectPageRow() { return {ObjectPageField::kCount, ObjectExchange, ObjectTemplate, 0}; }
PropertyPageRow LabelPageRow() { return {LabelPageField::kCount, LabelExchange, LabelTemplate, 1}; }

std::vector<GObj*> PageObjectList(const FieldDescriptor& field) {
  std::vector<GObj*> objects;
  // The list holds handles, not pointers, so an object deleted since the load is looked up as null
  // and left out. A field without a list gives an empty result.
  if (const auto* list = static_cast<const ObjectList*>(field.value.data))
    for (const GObjHandle handle : *list)
      if (GObj* object = GObjOfHandle(handle)) objects.push_back(object);
  return objects;
}
