// Feeds edit-token lists and parent objects of every value kind to the conversion, the evaluation and the
// unit analysis of expressions. The input names up to six parents (measurements with or without a value,
// calculations and functions typed over all the parents, cycles included, functions defined by data and
// objects that are no values), the sketch's units and the edit tokens of the expression itself. It checks
// that a conversion leaves nothing behind when it fails and makes a consistent expression when it succeeds,
// and that evaluation and unit analysis end on whatever the conversion made. Each converted expression is
// also compiled, and the vector evaluator must agree with the direct evaluator at several inputs (both
// undefined, or the same bits), one at a time and as a batch.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "calc/compiled_expression.h"
#include "calc/expression.h"
#include "calc/expression_eval.h"
#include "calc/expression_tokens.h"
#include "calc/expression_units.h"
#include "calc/vector_evaluator.h"
#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/object_handles.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

// Inclusive limit: the count is read as a byte modulo 7, so an input gets from 0 to 6 parents.
constexpr int kMaxParents = 6;
constexpr int kMaxDefinitionTokens = 16;  // keeps calls between the parents from multiplying without end
// Caps the expression under test only. The definitions of the parents go through TokenList with
// the smaller limit above.
constexpr int kMaxTokens = 256;

// The class part behind the GObj header. NewObject zero-fills it, so a fresh object has no value,
// no definition and a null token pointer until Exercise sets the fields.
struct ValueData {
  double value;
  int32_t valid;
  int32_t hasDefinition;
  int32_t kind;
  Expression expression;
  UnitDimensions units;
  CompiledExpressionCache compiled;
};

// The cast drops const because the class callbacks receive a const object while Definition has to
// hand out a writable compiled cache.
ValueData& DataOf(const GObj* object) { return *static_cast<ValueData*>(const_cast<void*>(ClassPartOf(object))); }

// Returns 0 and leaves out untouched when the object holds no value.
int Value(const GObj* object, double* out) {
  if (!DataOf(object).valid) return 0;
  *out = DataOf(object).value;
  return 1;
}

// The definition points into the object's own data, so it is good only while the object lives. The
// expression pointer is null for functions defined by data and for definitions whose typed tokens
// did not convert.
int Definition(const GObj* object, ExpressionDefinition* out) {
  ValueData& data = DataOf(object);
  if (!data.hasDefinition) return 0;
  *out = {data.kind, data.expression.tokens ? &data.expression : nullptr, &data.units, &data.compiled, nullptr};
  return 1;
}

// Releases what the class part owns, the expression and its compiled cache, but not the block that
// holds them.
void FreeData(GObj* object) {
  FreeExpression(&DataOf(object).expression);
  ClearCompiledExpressionCache(&DataOf(object).compiled);
}

// The static initializer runs the registration once per process, however many inputs the fuzzer
// feeds. Points get a size but no value or definition callbacks, which is what makes them objects
// without a value.
void InstallValueClasses() {
  static const bool installed = [] {
    GObjClass ops{};
    ops.ObjectSize = sizeof(GObj) + sizeof(ValueData);
    ops.ObjectValue = Value;
    ops.Definition = Definition;
    ops.FreeData = FreeData;
    RegisterGObjClass(ObjClass::kMeasurement, ops);
    RegisterGObjClass(ObjClass::kCalculation, ops);
    GObjClass points{};
    points.ObjectSize = sizeof(GObj) + sizeof(ValueData);
    RegisterGObjClass(ObjClass::kPoint, points);
    return true;
  }();
  (void)installed;
}

// A cursor over the input that never fails: past the end Byte returns 0, so a short input still
// drives every later choice with zeros. Loops that should end with the data must ask Empty.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  bool Empty() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Edit tokens: mostly from the ones the calculator makes, sometimes any 16-bit word.
uint16_t Token(Input& in) {
  // The first entry is 0, so an exhausted input yields token 0. The order matters for saved
  // inputs, since a pick selects by position: pick 30 with 26 entries is index 4, the token 9.
  static const uint16_t kCommon[] = {
      0,
      1,
      2,
      3,
      9,
      EditToken::kDecimalPoint,
      EditToken::kOpen,
      EditToken::kClose,
      EditToken::kPi,
      EditToken::kE,
      EditToken::kVariable,
      EditToken::kAngleUnit + 1,
      EditToken::kDistanceUnit + 1,
      EditToken::kAdd,
      EditToken::kMinus,
      EditToken::kMultiply,
      EditToken::kDivide,
      EditToken::kPower,
      EditToken::kNegate,
      EditToken::kFunction + 7,
      EditToken::kFunction + 3,
      EditToken::kValue,
      EditToken::kValue + 1,
      EditToken::kCall,
      EditToken::kCall + 1,
      EditToken::kCall + 2,
  };
  const uint8_t pick = in.Byte();
  if (pick < 200) return kCommon[pick % (sizeof kCommon / sizeof kCommon[0])];
  // Picks 200 to 239 have the high nibble C, D or E, which becomes the token's top nibble, with a
  // small operand below it. Pick 0xD3 followed by byte 0x0A gives 0xD002.
  if (pick < 240) return static_cast<uint16_t>((pick & 0xF0) << 8 | (in.Byte() & 7));
  return in.Word();
}

// The length byte is taken modulo limit + 1, so the limit itself can be reached: with a limit of
// 16, byte 40 gives 40 % 17 = 6 tokens.
std::vector<uint16_t> TokenList(Input& in, int limit) {
  std::vector<uint16_t> tokens(in.Byte() % (limit + 1));
  for (uint16_t& t : tokens) t = Token(in);
  return tokens;
}

// Picks among 16 values that stress arithmetic: signed zeros, huge and tiny magnitudes, infinities
// and NaN. Byte 20 selects index 4, which is 0.5.
double Number(Input& in) {
  static const double kValues[] = {0,
                                   -0.0,
                                   1,
                                   -1,
                                   0.5,
                                   2,
                                   -8,
                                   30,
                                   90,
                                   1.0 / 3,
                                   1e308,
                                   1e-300,
                                   1073741822,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
  return kValues[in.Byte() % (sizeof kValues / sizeof kValues[0])];
}

// Builds an object by hand and links it into the object list. Each kind gets room for a ValueData,
// points included, so DataOf can be used on whatever this returns. The size must stay equal to the
// ObjectSize registered for the classes.
GObj* NewObject(uint32_t classIndex, ConstraintIndex constraint) {
  auto* object = static_cast<GObj*>(EngineAlloc(sizeof(GObj) + sizeof(ValueData), AllocZeroFill));
  if (!object) std::abort();
  object->constraintIndex = constraint;
  object->classIndex = classIndex;
  object->layerOrderKey = kLayerOrderUnassigned;
  object->previous = object->next = kGObjUnlinked;
  object->nextSelected = object->ringPrevious = object->ringNext = kGObjUnlinked;
  object->motionChainLink = kGObjUnlinked;
  object->defined = 1;
  object->pendingGroup = -1;
  object->toolIndex = -1;
  object->handle = NewObjectHandle(object);
  InsertIntoObjectList(object, kGObjUnlinked);
  return object;
}

// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Owns a malloc'd token array and frees it at the end of its scope. list() returns a view sharing
// that array, so edits made through the view show here. Do not copy an OwnedList, because both
// copies would free the same array.
struct OwnedList {
  explicit OwnedList(std::vector<uint16_t> tokens, int32_t kind) : kind(kind) {
    count = static_cast<int32_t>(tokens.size());
    // The extra element keeps the allocation size above zero for an empty list.
    array = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (tokens.size() + 1)));
    if (!tokens.empty()) std::memcpy(array, tokens.data(), sizeof(uint16_t) * tokens.size());
  }
  ~OwnedList() { std::free(array); }
  EditTokenList list() { return {kind, count, array}; }
  int32_t kind;
  int32_t count;
  uint16_t* array;
};

// Copies the whole list heap, from its header to totalBytes, so that two snapshots compare equal
// only if neither the size nor a single byte has changed.
std::vector<unsigned char> HeapBytes() {
  const ListHeap* heap = CurrentListHeap();
  const auto* bytes = reinterpret_cast<const unsigned char*>(heap);
  return {bytes, bytes + heap->totalBytes};
}

// Checks what a successful conversion made: every token is one the evaluators know and indexes what exists.
void CheckExpression(const Expression& e, const EditTokenList& edit, uint32_t newCount) {
  Check(e.tokenCount > 0 && e.tokens);
  for (int32_t i = 0; i < e.tokenCount; ++i) {
    const uint16_t t = e.tokens[i];
    const uint16_t operand = t & kTokenOperandMask;
    switch (t & kTokenClassMask) {
      case kOperatorToken:
        Check(operand <= ExpressionOperator::kParentheses);
        break;
      case kFunctionToken:
        // The bound is strict, so a derivative token in a converted expression counts as an error,
        // whereas the operator bound above includes its last member.
        Check(operand < BuiltinFunction::kDerivative);
        break;
      case kConstantToken:
      case kAngleConstantToken:
      case kLengthConstantToken:
        Check(operand < e.constantCount);
        break;
      case kValueReferenceToken:
      case kFunctionCallToken:
        // Operands index the new parents list made by the conversion, not the candidates that the
        // typed tokens referred to.
        Check(operand < newCount);
        break;
      default:
        Check(false);
    }
  }
  // A successful conversion must leave the references in the edit tokens within the new parents
  // list as well, so they are held to the same bound.
  for (int32_t i = 0; i < edit.count; ++i) {
    const uint16_t cls = edit.tokens[i] & kTokenClassMask;
    if (cls == EditToken::kValue || cls == EditToken::kCall) Check((edit.tokens[i] & kTokenOperandMask) < newCount);
  }
}

// Compares representations, not numbers: 0 and -0.0 differ, while a NaN equals a NaN with the same
// bits, which == would reject.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compiles the converted expression for an owner with its new parents and checks that the vector evaluator
// agrees with the direct evaluator. Units outside the sketch's ranges (which the preferences never hold) are
// left out: their conversions are not the same arithmetic in both.
void CompareEvaluators(const Expression& e, int32_t kind, ListOffset parents, Input& in, const Sketch* sketch) {
  GObj* owner = NewObject(ObjClass::kPoint, Method::kFree);  // freed with the sketch
  // The owner only borrows the list during compilation. The field is reset right after, because
  // Exercise still uses the list and frees it itself.
  owner->parents = parents;
  int invalid = 0;
  CompiledExpression* program = CompileExpression(kind, &e, &invalid, owner);
  owner->parents = 0;
  // The invalid flag must be the exact opposite of the program's own valid field.
  if (program) Check(invalid == (program->valid ? 0 : 1));
  if (program && sketch->preferences.angleUnit <= 2 && sketch->preferences.distanceUnit <= 2) {
    constexpr int kInputs = 6;
    double inputs[kInputs], batch[kInputs];
    int32_t batchDefined[kInputs];
    for (double& x : inputs) x = Number(in);
    EvaluateExpression(program, kInputs, inputs, 0, batch, batchDefined);
    uint32_t count = 0;
    const uint32_t* list = ListElements(parents, &count);
    // Only function kinds receive the input as their variable. For other kinds the direct
    // evaluator gets a null argument, and the inputs must then make no difference.
    const bool function = IsFunctionKind(kind);
    for (int i = 0; i < kInputs; ++i) {
      double direct = 0, single = 0;
      int32_t singleDefined = 0;
      const int defined = EvaluateTokenStream(&e, list, count, function ? &inputs[i] : nullptr, &direct);
      EvaluateExpression(program, 1, &inputs[i], 0, &single, &singleDefined);
      // Whether a result is defined must agree for all three evaluations. The values are compared
      // only where it is, so what an evaluator leaves behind for an undefined result does not
      // matter.
      Check(batchDefined[i] == defined && singleDefined == defined);
      if (defined) Check(SameBits(batch[i], direct) && SameBits(single, direct));
    }
  }
  ReleaseCompiledExpression(program);
}

// The order of the reads from the input is the input format, so adding or moving one changes what
// existing corpus files mean. Parents are created first, then defined, and then the expression
// under test is converted and evaluated.
void Exercise(Input& in, Sketch* sketch) {
  // Values run from 0 to 3, and 3 is deliberately beyond the range that CompareEvaluators accepts,
  // so conversion and direct evaluation still meet it.
  sketch->preferences.angleUnit = in.Byte() % 4;
  sketch->preferences.distanceUnit = in.Byte() % 4;

  // The parents.
  static const ConstraintIndex kMeasurements[] = {Method::kMeasureLength, Method::kMeasureAngle, Method::kMeasureArea,
                                                  Method::kMeasureRatio, Method::kMeasurePolarDirection};
  const int parentCount = in.Byte() % (kMaxParents + 1);
  std::vector<GObj*> objects;
  std::vector<int> definedLater;
  // The remainder by 6 picks the kind of parent and the quotient its variant: 13 gives remainder 1
  // and quotient 2, an area measurement without a value.
  for (int j = 0; j < parentCount; ++j) {
    const uint8_t what = in.Byte();
    GObj* object;
    switch (what % 6) {
      case 0:
      case 1:
        object = NewObject(ObjClass::kMeasurement, kMeasurements[(what / 6) % 5]);
        DataOf(object).value = Number(in);
        DataOf(object).valid = what % 6 == 0;
        break;
      case 2:
        object = NewObject(ObjClass::kCalculation, (what / 6) % 2 ? Method::kCalculation : Method::kFree);
        DataOf(object).hasDefinition = 1;
        DataOf(object).kind = ExpressionKind::kCalculation;
        DataOf(object).value = Number(in);
        DataOf(object).valid = 1;
        definedLater.push_back(j);
        break;
      case 3:
        object = NewObject(ObjClass::kCalculation, Method::kFunction);
        DataOf(object).hasDefinition = 1;
        DataOf(object).kind = (what / 6) % 4;
        definedLater.push_back(j);
        break;
      // This parent claims a definition but is not queued in definedLater, so its expression stays
      // empty and Definition reports a null one.
      case 4:
        object = NewObject(ObjClass::kCalculation, Method::kDataDefinedFunction);
        DataOf(object).hasDefinition = 1;
        DataOf(object).kind = ExpressionKind::kYOfX;
        break;
      default:
        object = NewObject(ObjClass::kPoint, Method::kFree);
        break;
    }
    objects.push_back(object);
  }
  // Handles are appended in creation order, so operand j of a typed reference means objects[j].
  ListOffset candidates = 0;
  for (GObj* object : objects) Check(ListHeapAppend(&candidates, object->handle));

  // Calculations and functions typed over all the parents, themselves included.
  for (int j : definedLater) {
    // Runs only after all parents exist, so a definition can refer to itself or to a later parent;
    // this is how cycles arise.
    GObj* object = objects[j];
    OwnedList typed(TokenList(in, kMaxDefinitionTokens), DataOf(object).kind);
    EditTokenList list = typed.list();
    Expression e{};
    ListOffset made = 0;
    int32_t position = 0;
    if (EditTokensToExpression(&list, candidates, &e, &made, nullptr, &position) == ConversionResult::kConverted) {
      // On success the expression and its parents list pass to the object, so neither is freed
      // here. On failure the object keeps its definition flag with no tokens.
      DataOf(object).expression = e;
      DataOf(object).units = e.units;
      object->parents = made;
    }
  }

  // The expression itself.
  const uint8_t kindByte = in.Byte();
  // Gives kinds 0 to 4, or 9 when the remainder is 5, as for byte 11.
  const int32_t kind = kindByte % 6 == 5 ? 9 : kindByte % 6;
  // Bit 7 asks for a preferred first parent, chosen by the same byte: 0x85 is 133, so with four
  // objects it is objects[1], and the kind is 133 % 6 = 1.
  GObj* first = !objects.empty() && kindByte & 0x80 ? objects[kindByte % objects.size()] : nullptr;
  std::vector<uint16_t> tokens;
  while (!in.Empty() && tokens.size() < kMaxTokens) tokens.push_back(Token(in));

  // Tries the number reader at every position, so it also starts in the middle of numbers and
  // close to the end, where it must not consume more than remains.
  for (size_t i = 0; i < tokens.size(); ++i) {
    NumberRead number{};
    if (ReadNumberTokens(tokens.data() + i, static_cast<int32_t>(tokens.size() - i), &number))
      Check(number.consumed >= 1 && number.consumed <= static_cast<int32_t>(tokens.size() - i));
    Check(TokenPrecedenceClass(tokens[i]) <= ExpressionOperator::kClosing);
    Check(TokenOperandSide(tokens[i]) >= -1 && TokenOperandSide(tokens[i]) <= 1);
  }

  OwnedList owned(tokens, kind);
  EditTokenList list = owned.list();
  // Starts outside the accepted range, so a conversion that never reports a position fails the
  // check below.
  int32_t position = -1;
  // With null outputs this only checks the syntax. Its result is kept to compare with the real
  // conversion.
  const int32_t checked = EditTokensToExpression(&list, candidates, nullptr, nullptr, nullptr, &position);
  Check(checked >= ConversionResult::kConverted && checked <= ConversionResult::kTooDeep);
  Check(position >= 0 && position <= list.count);
  EditTokensToExpression(&list, 0, nullptr, nullptr, nullptr, &position);

  // Taken after the candidates list is built, so any difference after a failed conversion comes
  // from the conversion itself.
  const std::vector<unsigned char> heapBefore = HeapBytes();
  const uint32_t generation = sketch->generationCounter;
  Expression e{};
  ListOffset made = 0;
  const int32_t code = EditTokensToExpression(&list, candidates, &e, &made, first, &position);
  // Without a parents list only a conversion with output refuses references.
  Check(code == checked || code == ConversionResult::kNoMemory ||
        (!candidates && code == ConversionResult::kUnexpected));
  for (size_t j = 0; j < objects.size(); ++j) Check(ListElementAt(candidates, j) == objects[j]->handle);
  if (code != ConversionResult::kConverted) {
    Check(!e.tokens && !e.constants && made == 0);
    // The vector still holds the tokens as read, which shows whether a failed conversion altered
    // the edit list. The empty case is skipped since its data pointer may be null.
    Check(tokens.empty() || std::memcmp(list.tokens, tokens.data(), sizeof(uint16_t) * tokens.size()) == 0);
    Check(HeapBytes() == heapBefore);
  } else {
    uint32_t newCount = 0;
    ListCount(made, &newCount);
    // The conversion must advance the counter once for itself and once per new parent: with two
    // parents, by 3.
    Check(sketch->generationCounter == generation + 1 + newCount);
    CheckExpression(e, list, newCount);
    uint32_t count = 0;
    const uint32_t* parents = ListElements(made, &count);
    double value = 0, argument = Number(in);
    // The results are dropped. These calls only have to finish, with and without a variable, even
    // when the parents form a cycle.
    EvaluateTokenStream(&e, parents, count, nullptr, &value);
    EvaluateTokenStream(&e, parents, count, &argument, &value);
    // The first dimension takes -1, 0 or 1 from the kind byte; 133 % 3 is 1, which gives 0.
    const UnitDimensions variable = {static_cast<int32_t>(kindByte % 3) - 1, 1, 0};
    ComputeExpressionUnits(&e, made, &variable);
    ComputeExpressionUnits(&e, made, nullptr);
    CompareEvaluators(e, kind, made, in, sketch);
  }
  // Also reached after a failed conversion, when the expression is still empty.
  FreeExpression(&e);
  ListHeapFree(&made);

  for (GObj* object : objects) {
    double value = 0;
    if (IsFunctionObject(object)) EvaluateFunctionAt(object, &value, 2);
    ComputeCalculation(object, &value);
  }

  // Implied multiplication, then the syntax again.
  OwnedList grown(tokens, kind);
  // Starts again from the tokens as read, because the conversion above may have renumbered the
  // references in its own list.
  EditTokenList growing = grown.list();
  if (InsertImplicitMultiplication(&growing)) {
    // The insertion may have replaced the array, so the owner takes the current pointer back;
    // otherwise its destructor could free a stale one.
    grown.array = growing.tokens;
    grown.count = growing.count;
    Check(growing.count >= static_cast<int32_t>(tokens.size()));
    EditTokensToExpression(&growing, candidates, nullptr, nullptr, nullptr, &position);
  }

  ListHeapFree(&candidates);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallValueClasses();
  Input in(data, size);
  Sketch* sketch = NewSketch(nullptr);
  if (!sketch) return 0;
  // Objects and lists are created in the current sketch, so this must come before Exercise.
  SetCurrentSketch(sketch, nullptr);
  Exercise(in, sketch);
  DestroySketch(sketch);  // leaves no sketch current
  return 0;
}
