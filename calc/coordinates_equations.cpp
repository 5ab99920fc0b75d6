/*
 * Turns sketch geometry into the numbers and text of coordinates or an equation. A compute reduces
 * the parents' geometry to a form and up to four values, then either builds the text or rewrites
 * the value slots of the existing one. Building parses one template per form of the group into a
 * single choice node, so a later change from y = mx + b to x = c only selects another alternative.
 * Both paths meet in the object's display list, which holds the choice, the value slots and, for
 * polar texts, the angle unit. A build must have succeeded before an update finds anything to
 * write to.
 */
#include "calc/coordinates_equations.h"

#include <cmath>
#include <iterator>
#include <string>

#include "calc/measurement_display.h"
#include "calc/units.h"
#include "calc/value_text.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/straights.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/kind_support.h"
#include "model/constraint_table.h"
#include "model/geometry_math.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "text/labels/object_names.h"
#include "text/labels/unit_text.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"
#include "text/sentences/description_tree.h"

namespace {

constexpr int kTemplateGroup = 6;
constexpr int kFirstTemplateItem = 18;
constexpr double kSnapDistance = 1e-10;
// Unit lengths closer than this count as equal, so a circle keeps its circle equation; otherwise
// it is written as an ellipse.
constexpr double kSquareUnitsTolerance = 1e-13;
// The display-tree entry of the choice, and the one that remembers the angle unit of a polar text.
constexpr uint32_t kChoiceEntry = 0;
// Slots are three entries apart (1, 4, 7, ...). A polar text uses only 1 and 4, so entry 7 is free
// for the unit there, while line and circle texts use 7 as a value slot.
constexpr uint32_t kAngleUnitEntry = 7;
// The sign mode of the polar angle: written as a multiple of π in radians, else plainly.
constexpr int kSignAngle = -1;

// The arrays run in parallel and only their first count entries mean anything.
struct FormRow {
  int alternative;  // 1-based place of the form among its group's alternatives
  int count;        // values shown
  int slot[4];      // value-display slot of each value shown
  int value[4];     // which of the four values each shows
  int mode[4];      // sign mode of each
};

// Indexed by EquationForm, so the rows must keep the enum's order. Forms of one group share a
// display list and therefore need distinct slots: the lines use 1, 4, 7 and 10, the circles 1 to
// 34. A slot is 3 × letter index + 1, so the circle on the y axis, with slots 10 and 13, needs the
// letters d and e in its template.
constexpr FormRow kForms[kEquationFormCount] = {
    {1, 2, {1, 4}, {0, 1}, {kSignPlain, kSignPlain}},
    {1, 2, {1, 4}, {0, 1}, {kSignPlain, kSignAngle}},
    {1, 2, {1, 4}, {0, 1}, {kSignCoefficient, kSignTerm}},
    {2, 1, {7}, {0}, {kSignPlain}},
    {3, 1, {10}, {1}, {kSignPlain}},
    {1, 3, {1, 4, 7}, {0, 1, 2}, {kSignTerm, kSignTerm, kSignPlain}},
    {2, 2, {10, 13}, {1, 2}, {kSignTerm, kSignPlain}},
    {3, 2, {16, 19}, {0, 2}, {kSignTerm, kSignPlain}},
    {4, 1, {22}, {2}, {kSignPlain}},
    {5, 4, {25, 28, 31, 34}, {0, 1, 2, 3}, {kSignTerm, kSignTerm, kSignPlain, kSignPlain}},
};

// The forms of the group a form belongs to: the first and the last.
void FormGroup(int form, int* first, int* last) {
  // Relies on the enum's order: 0 and 1 stand alone, 2 to 4 are lines, 5 to 9 circles. Form 3
  // gives first 2 and last 4.
  if (form <= kFormPolar) {
    *first = *last = form;
  } else if (form <= kFormHorizontal) {
    *first = kFormSlopeIntercept;
    *last = kFormHorizontal;
  } else {
    *first = kFormCircle;
    *last = kFormEllipse;
  }
}

TextObjectPart& Text(GObj* object) { return *TextObjectPartOf(object); }

// The raw word of a display-tree entry that holds a number instead of a node.
uint32_t EntryWord(const GObj* object, uint32_t entry) {
  // A list too short for the entry reads as 0, which RememberedAngleUnit turns into -1.
  uint32_t count = 0;
  const uint32_t* words = ListElements(TextObjectPartOf(object)->displayList, &count);
  return words && entry < count ? words[entry] : 0;
}
void SetEntryWord(GObj* object, uint32_t entry, uint32_t word) {
  ListOffset* list = &Text(object).displayList;
  uint32_t count = 0;
  ListCount(*list, &count);
  // Grows the list with zeros up to the entry and gives up silently when memory is short. The
  // elements are fetched after the last append, so no pointer from before the growth is used.
  while (count <= entry) {
    if (!ListHeapAppend(list, 0)) return;
    ++count;
  }
  ListElements(*list, &count)[entry] = word;
}
// The angle unit the polar text was built with, -1 when none is remembered.
int RememberedAngleUnit(const GObj* object) { return static_cast<int>(EntryWord(object, kAngleUnitEntry)) - 1; }

// The options must stay the first member: the parser hands EquationParameter a pointer to them,
// which is cast back to the whole record to reach the object.
struct EquationParse {
  MfsParseOptions options;
  GObj* object;
};

// The name of the system's horizontal (x) or vertical axis: the description code of the axis among the
// system's first two parents whose direction matches.
ResultCode AxisNameNode(MfsNode** node, EquationParse* record, bool horizontal) {
  GObj* system = ParentObjectAt(record->object, 1);
  // The first parent names x unless its direction says otherwise.
  bool useFirst = horizontal;
  // If the first axis is vertical and the x name is wanted, useFirst becomes false and the code is
  // Y2; for the y name it becomes X2.
  if (system && system->constraintIndex == Method::kCoordinateSystem) {
    const GObj* first = ParentObjectAt(system, 0);
    if (first && first->classIndex == ObjClass::kAxis) useFirst = (AxisGeometryOf(first).horizontal != 0) == horizontal;
  }
  const char16_t code[2] = {useFirst ? u'X' : u'Y', u'2'};
  DescriptionParse description{{DescriptionParameter, nullptr, kEncodingUtf16, 0, 0}, record->object};
  const ResultCode result = DescriptionParameter(node, code, 2, nullptr, &description.options);
  // Even a warning counts as failure here, and a partial node is freed. Memory errors keep their
  // code, all others become a syntax error.
  if (result >= kMfsParseWarning || !*node) {
    FreeMfsNode(*node);
    *node = nullptr;
    return result >= kMfsParseNoMemory ? result : kMfsParseSyntaxError;
  }
  return kMfsParseOk;
}

// The parser's callback for each template parameter: A is the name of parent 0, X and Y the axis
// names, U the angle unit, and a to l the value slots.
ResultCode EquationParameter(MfsNode** node, const void* code, int32_t length, MfsNode*, MfsParseOptions* options) {
  *node = nullptr;
  auto* record = reinterpret_cast<EquationParse*>(options);
  GObj* object = record->object;
  char16_t text[4];
  if (WidenParameterCode(code, length, options, text, 4) != 1) return kMfsParseSyntaxError;
  const char16_t letter = text[0];
  ListOffset* list = &Text(object).displayList;
  switch (letter) {
    case u'A': {
      GObj* named = ParentObjectAt(object, 0);
      *node = named ? BuildObjectNameMfs(named, nullptr, -1, true) : nullptr;
      return *node ? kMfsParseOk : kMfsParseSyntaxError;
    }
    case u'X':
    case u'Y':
      return AxisNameNode(node, record, letter == u'X');
    case u'U': {
      const int unit = CurrentAngleUnit();
      *node = UnitText(1, 0, nullptr);
      if (!*node) return kMfsParseNoMemory;
      // Stored as unit + 1 so that 0 can mean that none is remembered; radians, unit 0, are stored
      // as 1.
      SetEntryWord(object, kAngleUnitEntry, static_cast<uint32_t>(unit + 1));
      return kMfsParseOk;
    }
    default:
      break;
  }
  // The letter fixes the slot that kForms refers to: d gives 3 × 3 + 1 = 10, the slot of the
  // horizontal line's value.
  if (letter >= u'a' && letter <= u'l') {
    *node = NewValueTextSlot(nullptr, list, 3 * (letter - u'a') + 1);
    return *node ? kMfsParseOk : kMfsParseNoMemory;
  }
  return kMfsParseSyntaxError;
}

std::u16string TemplateText(int form) {
  char16_t buffer[512] = {};
  // A failed load gives an empty string, which BuildEquationDisplay treats as an error.
  const int length = LoadGroupString(kTemplateGroup, kFirstTemplateItem + form, buffer, 512);
  return std::u16string(buffer, static_cast<size_t>(length > 0 ? length : 0));
}

// The coordinates of a sketch point in the system's units.
PointD SystemPoint(const CoordinateSystemGeometry& system, PointD p) {
  // Sketch y grows downward, hence the minus sign. With the origin at (100, 100) and units of 50,
  // the sketch point (150, 50) becomes (1, 1).
  return {(p.x - system.originX) / system.unitX, -(p.y - system.originY) / system.unitY};
}

bool Finite(PointD p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The values of the object's construction; false when its parents cannot give them.
bool ComputeValues(const GObj* object, const GObj* shape, const GObj* system, EquationValues* out) {
  if (!shape || !system || system->classIndex != ObjClass::kCoordinateSystem) return false;
  const CoordinateSystemGeometry& k = CoordinateSystemOf(system);
  // Every conversion divides by the units, so zero, infinite and NaN units are refused first.
  if (!(k.unitX != 0 && k.unitY != 0 && std::isfinite(k.unitX) && std::isfinite(k.unitY))) return false;
  const int scalar = GetValuePrecision(false, false);
  *out = {};
  for (int& p : out->precision) p = scalar;
  const ConstraintIndex method = object->constraintIndex;
  if (method == Method::kCoordinates || method == Method::kPolarCoordinates) {
    if (shape->classIndex != ObjClass::kPoint) return false;
    const PointD p = SystemPoint(k, PointGeometryOf(shape).position);
    if (!Finite(p)) return false;
    if (method == Method::kCoordinates) {
      out->form = kFormCoordinates;
      out->value[0] = p.x;
      out->value[1] = p.y;
      return true;
    }
    out->form = kFormPolar;
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    out->value[0] = r;
    // The origin has no direction, so its angle is set to 0. The point (0, 2) gives r = 2 and a
    // quarter turn in the current unit.
    out->value[1] = r == 0 ? 0 : RadiansToAngleUnit(CurrentAngleUnit(), std::atan2(p.y, p.x), true);
    out->precision[1] = GetValuePrecision(false, true);
    return true;
  }
  if (method == Method::kLinearEquation) {
    if (shape->classIndex != ObjClass::kStraight && shape->classIndex != ObjClass::kAxis) return false;
    const LineRecord& line = StraightGeometryOf(shape).line;
    const PointD a = SystemPoint(k, line.start), b = SystemPoint(k, line.end);
    if (!Finite(a) || !Finite(b)) return false;
    // Tested before the division by the same difference; the constant c goes into value 0.
    if (b.x - a.x == 0) {
      out->form = kFormVertical;
      out->value[0] = a.x;
      return true;
    }
    double m = (b.y - a.y) / (b.x - a.x);
    // Uses the slope before it is snapped, so that snapping the slope does not shift the
    // intercept.
    const double intercept = SnapToValue(0, b.y - b.x * m);
    // Removes rounding noise near 1, -1 and 0: a slope of 1e-11 becomes exactly 0, and the next
    // test then picks the horizontal form.
    m = SnapToValue(0, SnapToValue(-1, SnapToValue(1, m)));
    out->form = m == 0 ? kFormHorizontal : kFormSlopeIntercept;
    out->value[0] = m;
    out->value[1] = intercept;
    return true;
  }
  if (method == Method::kQuadraticEquation) {
    if (shape->classIndex != ObjClass::kCircle) return false;
    const CircleGeometry& c = CircleGeometryOf(shape);
    const PointD centre = SystemPoint(k, c.centre);
    if (!Finite(centre) || !std::isfinite(c.radius)) return false;
    // The centre is stored negated, as the terms added to x and y: centre (2, -3) gives -2 and 3.
    out->value[0] = -centre.x;
    out->value[1] = -centre.y;
    out->value[2] = c.radius / k.unitX;
    out->value[3] = c.radius / k.unitY;
    // With units 50 and 25, a sketch radius of 100 gives half-axes 2 and 4, an ellipse in the
    // system's numbers. With equal units, a coordinate of the centre that is exactly 0 drops its
    // term.
    if (std::fabs(k.unitX - k.unitY) >= kSquareUnitsTolerance) {
      out->form = kFormEllipse;
    } else if (centre.x != 0 && centre.y != 0) {
      out->form = kFormCircle;
    } else if (centre.y != 0) {
      out->form = kFormCircleOnYAxis;
    } else if (centre.x != 0) {
      out->form = kFormCircleOnXAxis;
    } else {
      out->form = kFormCircleAtOrigin;
    }
    return true;
  }
  return false;
}

}  // namespace

// The comparison is strict, and a NaN fails it and comes back unchanged.
double SnapToValue(double target, double value) { return std::fabs(value - target) < kSnapDistance ? target : value; }

int BuildEquationDisplay(GObj* object, const EquationValues& values) {
  if (!object || !HasTextObjectPart(object) || values.form < 0 || values.form >= kEquationFormCount) return 0;
  TextObjectPart& text = Text(object);
  // Makes ComputeCoordinatesOrEquation return at once while the text is half built; each exit
  // below has to clear it.
  text.refreshRunning = 1;
  // Must come before parsing, because EquationParameter puts its slots and the angle unit into the
  // display list.
  ResetReferenceEntries(object);
  MfsNode* choice = NewChoiceNode(nullptr, 0);
  int first = 0, last = 0;
  FormGroup(values.form, &first, &last);
  bool ok = choice != nullptr;
  // Adds every form of the group in order, which is what makes FormRow's 1-based alternative
  // numbers match.
  for (int form = first; ok && form <= last; ++form) {
    const std::u16string markup = TemplateText(form);
    EquationParse record{{EquationParameter, nullptr, kEncodingUtf16, 0, 0}, object};
    MfsNode* tree = nullptr;
    // Parse warnings are accepted as long as a tree results.
    ok = !markup.empty() &&
         ParseMfs(&record.options, &tree, markup.data(), static_cast<int32_t>(markup.size())) < kMfsParseNoMemory &&
         tree;
    // A tree the choice did not take still belongs to this function.
    if (ok && AddChoiceAlternative(choice, tree) == 0) {
      FreeMfsNode(tree);
      ok = false;
    }
  }
  if (!ok || !SetDisplayListNode(object, kChoiceEntry, choice)) {
    FreeMfsNode(choice);
    ResetReferenceEntries(object);
    text.refreshRunning = 0;
    return 0;
  }
  // The old tree is freed only after the new choice is installed, so a failed build does not
  // destroy it.
  FreeMfsNode(text.tree);
  text.tree = choice;
  UpdateEquationDisplay(object, values);
  text.refreshRunning = 0;
  return 1;
}

void UpdateEquationDisplay(GObj* object, const EquationValues& values) {
  if (!object || values.form < 0 || values.form >= kEquationFormCount) return;
  MfsNode* choice = DisplayListNode(object, kChoiceEntry);
  if (!choice) return;
  const FormRow& row = kForms[values.form];
  SetChoiceSelection(choice, row.alternative);
  ListOffset* list = &Text(object).displayList;
  // Writes only the slots of the chosen alternative; the others may hold old numbers until their
  // form is chosen.
  for (int i = 0; i < row.count; ++i) {
    const double value = values.value[row.value[i]];
    const int precision = values.precision[row.value[i]];
    const int slot = row.slot[i];
    if (row.mode[i] != kSignAngle) {
      FormatValueText(value, list, slot, precision, row.mode[i]);
      continue;
    }
    int32_t numerator = 0, denominator = 0;
    int negative = 0;
    // In radians, 2π/3 is written as the fraction 2 over 3; an angle that is no such multiple
    // falls through to decimals.
    if (CurrentAngleUnit() == 0 && FormatPiMultiple(value, &numerator, &denominator, &negative)) {
      FormatIntegerText(list, slot, numerator, denominator, negative);
    } else {
      FormatValueText(value, list, slot, precision, kSignPlain);
    }
  }
  RefreshChoiceDirty(choice);
}

void ComputeCoordinatesOrEquation(GObj* object, const GObjHandle* parents) {
  if (!object || !HasTextObjectPart(object) || Text(object).refreshRunning) return;
  int mode = 0;
  if (QueryHiddenDrawing(object, &mode)) return;
  EquationValues values{};
  if (!ComputeValues(object, ParentOf(parents, 0), ParentOf(parents, 1), &values)) {
    object->defined = 0;
    return;
  }
  object->defined = 1;
  // The unit's text is fixed when the template is parsed, so a new angle unit needs a rebuild; new
  // values or another form of the group do not.
  const bool unitChanged = values.form == kFormPolar && RememberedAngleUnit(object) != CurrentAngleUnit();
  if (!DisplayListNode(object, kChoiceEntry) || unitChanged) {
    if (!BuildEquationDisplay(object, values)) return;
  } else {
    UpdateEquationDisplay(object, values);
  }
  RemeasureTextObject(object);
}

namespace {

// The order also indexes the saved operations below.
constexpr ConstraintIndex kMethods[] = {Method::kCoordinates, Method::kLinearEquation, Method::kQuadraticEquation,
                                        Method::kPolarCoordinates};

}  // namespace

struct CoordinatesEquationsScope::Saved {
  ConstraintComputeOp compute[std::size(kMethods)];
  ConstraintFlattenOp flatten[std::size(kMethods)];
};

CoordinatesEquationsScope::CoordinatesEquationsScope() : saved_(std::make_unique<Saved>()) {
  for (size_t i = 0; i < std::size(kMethods); ++i) {
    // Both operations are saved before registration replaces them.
    saved_->compute[i] = ConstraintAt(kMethods[i]).Compute;
    saved_->flatten[i] = ConstraintAt(kMethods[i]).FlattenExtra;
    RegisterConstraintOperations(kMethods[i], ComputeCoordinatesOrEquation, nullptr);
  }
}

CoordinatesEquationsScope::~CoordinatesEquationsScope() {
  // Undoes the constructor in reverse; the decrement inside the test lets the unsigned index stop
  // after 0.
  for (size_t i = std::size(kMethods); i-- > 0;)
    RestoreConstraintOperations(kMethods[i], saved_->compute[i], saved_->flatten[i]);
}
