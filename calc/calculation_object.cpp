/*
 * Gives calculations and functions their data: typed tokens, whose references are positions in the
 * parents list, are converted into an expression. A creation record reaches InstallDefinition
 * through InitCalculationData; an object read from a document is first made empty, and
 * FlattenCalculationData later parses its record and installs the definition through
 * DefineFromStored. Tokens, expression and samples live in the object's CalculationPart.
 * CalculationObjectsScope connects these operations to the class and method tables and puts the
 * former method and redefinition operations back when it ends.
 */
#include "calc/calculation_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "calc/data_defined_function.h"
#include "calc/expression_text.h"
#include "calc/expression_tokens.h"
#include "calc/function_plots.h"
#include "calc/function_references.h"
#include "calc/measurement_kinds.h"
#include "calc/redefinition.h"
#include "calc/value_text.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "model/class_flatten.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "text/sentences/description_tree.h"

namespace {

// The operation code of a sketch while the document reader builds it.
constexpr int32_t kReadingDocument = 1;

CalculationPart& Calc(GObj* object) { return *CalculationPartOf(object); }

bool IsReference(uint16_t token) {
  const uint16_t tokenClass = token & kTokenClassMask;
  return tokenClass == EditToken::kValue || tokenClass == EditToken::kCall;
}

// Drops repeated entries of a parents list (object handles): the tokens that refer to a dropped entry refer
// to its first occurrence, those above it move down by one.
void DropRepeatedParents(std::vector<uint32_t>& parents, uint16_t* tokens, int32_t count) {
  for (size_t i = 1; i < parents.size();) {
    size_t j = 0;
    while (j < i && parents[j] != parents[i]) ++j;
    if (j == i) {
      ++i;
      continue;
    }
    // Example: with parents {7, 9, 7, 5} and i = 2, j is 0, so a reference to 2 becomes 0 and a
    // reference to 3 becomes 2; the list ends as {7, 9, 5}. The token class bits are kept.
    for (int32_t t = 0; t < count; ++t) {
      if (!IsReference(tokens[t])) continue;
      const uint16_t operand = tokens[t] & kTokenOperandMask;
      const uint16_t tokenClass = tokens[t] & kTokenClassMask;
      if (operand == i) {
        tokens[t] = static_cast<uint16_t>(tokenClass | j);
      } else if (operand > i) {
        tokens[t] = static_cast<uint16_t>(tokenClass | (operand - 1));
      }
    }
    // i stays where it is, because the erase moves the next unexamined parent into this position.
    parents.erase(parents.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// A list of the handles; 0 with *ok 0 when memory is short.
ListOffset MakeList(const std::vector<uint32_t>& handles, bool* ok) {
  ListOffset list = 0;
  *ok = true;
  for (uint32_t h : handles) {
    if (!ListHeapAppend(&list, h)) {
      ListHeapFree(&list);
      *ok = false;
      return 0;
    }
  }
  // An empty input also gives 0, so callers must look at *ok to tell it from a failure.
  return list;
}

bool IsConstantToken(uint16_t token) {
  const uint16_t tokenClass = token & kTokenClassMask;
  return tokenClass == kConstantToken || tokenClass == kAngleConstantToken || tokenClass == kLengthConstantToken;
}

// The parameter genera and those below them.
bool IsParameterGenus(GenusIndex genus) {
  return GenusIsA(genus, Genus::kParameter) || GenusIsA(genus, Genus::kDistanceParameter) ||
         GenusIsA(genus, Genus::kAngleParameter);
}

// A function whose definition is its samples rather than typed tokens.
bool DefinedByData(const CalculationPart& calc) { return IsFunctionKind(calc.edit.kind) && calc.edit.count == 0; }

// Releases what a creation record's format holds when the object cannot take it; 0.
int ReleaseFormat(CalculationSpec* spec) {
  InitMeasurementDisplay(nullptr, &spec->format);
  return 0;
}

}  // namespace

// Fills a record with a one-token definition, the digit 0, which a caller can keep or replace with
// its own tokens. After success the caller owns the token array, which comes from malloc and must
// go to free.
int InitExpressionRecord(int32_t kind, CalculationSpec* spec) {
  *spec = {};
  const uint32_t valueKind = kind == ExpressionKind::kCalculation ? ValueKind::kCalculation : ValueKind::kFunction;
  if (!InitValueFormat(valueKind, &spec->format)) return 0;
  spec->format.expressionKind = kind;
  spec->tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t)));
  if (!spec->tokens) {
    // The format was already set up, so it has to be released before the record is given up.
    InitMeasurementDisplay(nullptr, &spec->format);
    return 0;
  }
  spec->tokens[0] = EditToken::kDigit0;
  spec->kind = kind;
  spec->count = 1;
  return 1;
}

namespace {

// Installs the definition of a creation record in an object whose calculation part is empty: takes over the tokens,
// drops repeated parents, converts and installs the parents the tokens reference. 1, or 0 when the tokens
// do not convert or memory is short (the tokens are then the object's, freed with it).
int InstallDefinition(GObj* object, CalculationSpec* spec) {
  CalculationPart& calc = Calc(object);
  // The object takes the tokens before any step can fail, and the record loses them, so that just
  // one side frees them.
  calc.edit = {spec->kind, spec->tokens ? spec->count : 0, spec->tokens};
  spec->tokens = nullptr;
  spec->count = 0;
  // Calculations get false here; a function gets true unless its record carries the equation flag.
  // StoredFormOf turns this back into the flag.
  calc.notation = calc.edit.kind != ExpressionKind::kCalculation && !(spec->flags & kCalculationEquationForm);
  calc.expression = {};
  // No tokens means there is nothing to convert: the object keeps its parents and an empty
  // expression, as for a function defined by samples or an object whose stored definition is still
  // to be read.
  if (calc.edit.count <= 0) return 1;
  calc.parameter = calc.edit.kind == ExpressionKind::kCalculation && (spec->flags & kCalculationParameter) ? 1 : 0;
  calc.parameterWord = spec->parameterWord;
  std::memcpy(calc.parameterReals, spec->parameterReals, sizeof calc.parameterReals);
  uint32_t count = 0;
  const uint32_t* elements = ListElements(object->parents, &count);
  // The repeats are dropped from a copy; the object's own parents list stays as it was until the
  // conversion has succeeded. The tokens, though, are renumbered in place.
  std::vector<uint32_t> handles(elements, elements + count);
  DropRepeatedParents(handles, calc.edit.tokens, calc.edit.count);
  bool ok = true;
  ListOffset candidates = MakeList(handles, &ok);
  if (!ok) return 0;
  GObj* first = object->constraintIndex == Method::kDerivative ? ParentObjectAt(object, 0) : nullptr;
  Expression expression{};
  ListOffset newParents = 0;
  int32_t position = 0;
  const int32_t code = EditTokensToExpression(&calc.edit, candidates, &expression, &newParents, first, &position);
  ListHeapFree(&candidates);
  if (code != ConversionResult::kConverted) return 0;
  // The object must leave its old parents before their list is freed, and only then can it take
  // the list the conversion produced, which may be shorter.
  UnlinkFromParents(object);
  ListHeapFree(&object->parents);
  if (!SetGObjParents(object, newParents)) {
    // The expression has not reached the object yet, so FreeDefinition would not find it.
    FreeExpression(&expression);
    return 0;
  }
  // A definition that reads none of the values it was given is free, as one made without them.
  if (!object->parents &&
      (object->constraintIndex == Method::kCalculation || object->constraintIndex == Method::kFunction))
    object->constraintIndex = Method::kFree;
  calc.expression = expression;
  const Sketch* sketch = CurrentSketch();
  const bool reading = sketch && sketch->operationCode == kReadingDocument;
  if (calc.edit.kind == ExpressionKind::kCalculation) {
    // While a document is being read the genus is left as it is; otherwise it follows from the
    // units, so the expression has to be in place first.
    if (!reading) SetCalculationGenusFromUnits(object);
    if (IsParameterGenus(object->genus) && calc.parameterReals[ParameterSetting::kStep] == 0)
      MotionServices().ResetParameterAnimation(object, -1);
  }
  return 1;
}

// Frees the definition of an object (the expression only when it is the object's own).
void FreeDefinition(GObj* object) {
  CalculationPart& calc = Calc(object);
  ClearCompiledExpressionCache(&calc.compiled);
  std::free(calc.edit.tokens);
  calc.edit.tokens = nullptr;
  calc.edit.count = 0;
  // A sharing object leaves the expression and the samples to their owner and just drops its own
  // references below.
  if (!object->sharesData) {
    FreeExpression(&calc.expression);
    FreeSampledValueTable(&calc.samples);
  }
  // Emptying the fields lets DefineFromStored install a new definition in the same object, since
  // InstallDefinition overwrites them without freeing.
  calc.expression = {};
  ClearSampledValueTable(&calc.samples);
}

}  // namespace

// Three cases share this entry: no object means the record is only to be discarded, no record
// means an empty object awaiting its stored definition, and both together mean a normal creation.
int InitCalculationData(GObj* object, void* context) {
  auto* spec = static_cast<CalculationSpec*>(context);
  if (!object) {
    if (spec) {
      std::free(spec->tokens);
      spec->tokens = nullptr;
      spec->count = 0;
      InitMeasurementDisplay(nullptr, &spec->format);
    }
    return 1;
  }
  // InstallDefinition assigns pointers without freeing earlier ones, so the class part must start
  // as zeros.
  std::memset(ClassPartOf(object), 0, sizeof(CalculationObject));
  if (!spec) {
    // An object read from a document: its definition comes with its class data.
    CalculationSpec empty{};
    empty.kind = ExpressionKind::kYOfX;
    InstallDefinition(object, &empty);
    return InitMeasurementDisplay(object, nullptr);
  }
  // On failure the tokens already belong to the object, which leaves the format as the one thing
  // of the record to release.
  if (!InstallDefinition(object, spec)) return ReleaseFormat(spec);
  spec->format.expressionKind = Calc(object).edit.kind;
  return InitMeasurementDisplay(object, &spec->format);
}

void FreeCalculationData(GObj* object) {
  FreeMeasurementData(object);
  FreeDefinition(object);
}

// Copies the whole calculation part and then empties what the twin must not hold in common with
// the original: typed tokens, compiled cache and samples. The expression stays shared. An object
// without expression tokens, such as a function defined by samples, gets no twin.
GObj* MakeCalculationTwin(void* ignored, GObj* object) {
  if (!Calc(object).expression.tokens) return nullptr;
  GObj* twin = MakeMeasurementTwin(ignored, object);
  if (!twin) return nullptr;
  CalculationPart& calc = Calc(twin);
  calc = Calc(object);
  calc.edit = {Calc(object).edit.kind, 0, nullptr};
  calc.compiled = {};
  ClearSampledValueTable(&calc.samples);
  calc.refreshRunning = 0;
  return twin;
}

// A swap rather than a copy: the caller's words receive the old value, so a second call with the
// same words restores it.
int ExchangeCalculationValue(GObj* object, ValueWords* words) {
  MeasurementPart* part = MeasurementPartOf(object);
  std::swap(part->value, words->value);
  std::swap(part->defined, words->defined);
  return 1;
}

// Compares the typed tokens, not their meaning: 1+2 and 2+1 differ. References are positions, so
// equal tokens say nothing about which parents they stand for. Two definitions without tokens
// match on the kind alone.
int SameExpression(GObj* candidate, void* context) {
  const auto* spec = static_cast<const CalculationSpec*>(context);
  if (!candidate || !spec || candidate->classIndex != ObjClass::kCalculation) return 0;
  const EditTokenList& edit = Calc(candidate).edit;
  if (edit.kind != spec->kind || edit.count != spec->count) return 0;
  if (edit.count == 0) return 1;
  return edit.tokens && spec->tokens &&
         std::memcmp(edit.tokens, spec->tokens, sizeof(uint16_t) * static_cast<size_t>(edit.count)) == 0;
}

// The expression is postfix, with a negation directly after the constant it applies to. Accepted
// are one constant, a quotient of two, and a constant times a power, as in scientific notation.
bool IsPlainNumberForm(const Expression& e) {
  if (!e.tokens) return false;
  // The constants, each possibly negated, then the operators that join them.
  int32_t at = 0, constants = 0;
  while (at < e.tokenCount && IsConstantToken(e.tokens[at])) {
    ++constants;
    ++at;
    if (at < e.tokenCount && e.tokens[at] == (kOperatorToken | ExpressionOperator::kNegate)) ++at;
  }
  const auto op = [&e](int32_t i, uint16_t which) { return e.tokens[i] == (kOperatorToken | which); };
  // -5 is held as 5 negate: one constant, at = 2, tokenCount = 2.
  if (constants == 1) return at == e.tokenCount;
  // 1/2 is held as 1 2 divide: two constants, at = 2, tokenCount = 3.
  if (constants == 2) return at + 1 == e.tokenCount && op(at, ExpressionOperator::kDivide);
  // 2.5 times 10 to the power 3 is held as 2.5 10 3 power multiply: three constants, at = 3,
  // tokenCount = 5.
  return constants == 3 && at + 2 == e.tokenCount && op(at, ExpressionOperator::kPower) &&
         op(at + 1, ExpressionOperator::kMultiply);
}

// Derives the genus from the units and the form of the expression. A length exponent of 1 with no
// angle gives a distance, 2 an area; a plain number becomes the matching parameter where there is
// one. Mismatched or other units, such as length 3, keep the unitless genus chosen first.
void SetCalculationGenusFromUnits(GObj* object) {
  const CalculationPart& calc = Calc(object);
  const bool parameter = IsPlainNumberForm(calc.expression);
  GenusIndex genus = parameter ? Genus::kParameter : Genus::kValueMeasurement;
  const UnitDimensions& u = calc.expression.units;
  if (!u.mismatch) {
    if (u.angle == 1 && u.length == 0) {
      genus = parameter ? Genus::kAngleParameter : Genus::kAngleMeasurement;
    } else if (u.length == 1 && u.angle == 0) {
      genus = parameter ? Genus::kDistanceParameter : Genus::kDistanceMeasurement;
    } else if (u.length == 2 && u.angle == 0) {
      genus = Genus::kAreaMeasurement;
    }
  }
  object->genus = genus;
}

namespace {
// The form of the plots of a function: its kind (4 for a calculation).
int32_t FunctionPlotFormOf(const GObj* object) { return CalculationPartOf(object)->edit.kind; }
int32_t ShowsDefinition(GObj* object) {
  return object && object->classIndex == ObjClass::kCalculation &&
                 MeasurementPartOf(object)->displayForm == kDisplayDescription
             ? 1
             : 0;
}
}  // namespace

// Hands out pointers into the object's own part, valid only as long as its definition stays
// installed. The expression is null when it has no tokens, and the samples are given only for a
// function without typed tokens.
int CalculationDefinition(const GObj* object, ExpressionDefinition* out) {
  auto& calc = const_cast<CalculationPart&>(*CalculationPartOf(object));
  *out = {calc.edit.kind, calc.expression.tokens ? &calc.expression : nullptr, &calc.expression.units, &calc.compiled,
          DefinedByData(calc) ? &calc.samples : nullptr};
  return 1;
}

// Registered for Method::kFree, which objects of several classes can have, and which
// InstallDefinition also gives to calculations and functions left without parents. The class is
// checked first because Calc is meaningful only for ObjClass::kCalculation.
void ComputeFreeObject(GObj* object, const GObjHandle* parents) {
  if (object->classIndex != ObjClass::kCalculation) {
    // Only a point takes its bounds from its position; a free text keeps the bounds of its text.
    if (object->classIndex == ObjClass::kPoint) RefreshPointBounds(object);
    return;
  }
  if (Calc(object).edit.kind == ExpressionKind::kCalculation) {
    ComputeMeasurement(object, parents);
  } else {
    RefreshFunctionDisplay(object, parents);
  }
}

GObjClass CalculationClassOps() {
  GObjClass ops = CalculationValueOps();
  ops.ObjectSize = kCalculationObjectSize;
  ops.InitData = InitCalculationData;
  ops.FreeData = FreeCalculationData;
  ops.MakeTwin = MakeCalculationTwin;
  ops.CopyState = CopyMeasurementState;
  ops.ExchangeValue = ExchangeCalculationValue;
  ops.Definition = CalculationDefinition;
  ops.PlotForm = FunctionPlotFormOf;
  ops.FlattenData = FlattenCalculationData;
  ops.GetTextRefInterface = GetCalculationTextRefInterface;
  return ops;
}

struct CalculationObjectsScope::Saved {
  GObjClassRowInstaller row{ObjClass::kCalculation,
                            MergeGObjClassOps(GObjClassOf(ObjClass::kCalculation), CalculationClassOps())};
  FactoryServicesInstaller factory{[] {
    // Starts from the services installed now, so that only SameExpression changes.
    FactoryServices services = InstalledFactoryServices();
    services.SameExpression = SameExpression;
    return services;
  }()};
  SampledValueOpsInstaller samples{SampledValueOps{InterpolateSampledValue}};
  // Numbers stored with constructions are written as values are.
  NumberTextOpsInstaller numberTexts{NumberTextOps{[](char16_t* out, double value, int32_t size, int32_t decimals) {
    // A buffer without room cannot take even a terminator, so nothing is written and the length is
    // 0.
    if (size <= 0) return int32_t{0};
    FormatNumber(out, value, size, decimals);
    return static_cast<int32_t>(std::char_traits<char16_t>::length(out));
  }}};
  DefinitionTextOpsInstaller definitionTexts{DefinitionTextOps{DefinitionHeadingMfs, DefinitionBodyMfs,
                                                               FunctionVariableMfs, ExpressionToText, ShowsDefinition}};
  // Redefinitions are undone and redone through their own records.
  UndoRecordOps previousRedefinition = UndoRecordOpsOf(kUndoRedefine);
  struct Method {
    ConstraintIndex index;
    ConstraintComputeOp compute;
    ConstraintFlattenOp flattenExtra;
  };
  std::vector<Method> methods;
  std::vector<std::unique_ptr<PlotPointAtRegistrar>> plotPoints;
};

namespace {

// The methods whose compute operation the class installs, with that operation.
struct MethodCompute {
  ConstraintIndex index;
  ConstraintComputeOp compute;
};
constexpr MethodCompute kMethodComputes[] = {
    {Method::kFree, ComputeFreeObject},
    {Method::kFunction, RefreshFunctionDisplay},
    {Method::kDerivative, RefreshFunctionDisplay},
    {Method::kDataDefinedFunction, ComputeDataDefinedFunction},
};

}  // namespace

CalculationObjectsScope::CalculationObjectsScope() : saved_(std::make_unique<Saved>()) {
  // saved_ is already built at this point and holds the earlier redefinition operations, so they
  // can be replaced.
  RegisterUndoRecordOps(kUndoRedefine, RedefinitionUndoOps());
  for (const MethodCompute& m : kMethodComputes) {
    const ConstraintRecord& record = ConstraintAt(m.index);
    // The old operations must be saved before the registration replaces them; the extra flatten
    // operation becomes null, so it is saved too.
    saved_->methods.push_back({m.index, record.Compute, record.FlattenExtra});
    RegisterConstraintOperations(m.index, m.compute, nullptr);
  }
  int count = 0;
  const FunctionPlotMethod* plots = FunctionPlotMethods(&count);
  for (int i = 0; i < count; ++i) {
    const ConstraintRecord& record = ConstraintAt(plots[i].method);
    saved_->methods.push_back({plots[i].method, record.Compute, record.FlattenExtra});
    RegisterConstraintOperations(plots[i].method, plots[i].compute, nullptr);
    saved_->plotPoints.push_back(std::make_unique<PlotPointAtRegistrar>(plots[i].method, plots[i].pointAt));
  }
}

CalculationObjectsScope::~CalculationObjectsScope() {
  // Undone in reverse order, so that a method registered twice would end with its first
  // operations.
  for (auto it = saved_->methods.rbegin(); it != saved_->methods.rend(); ++it)
    RestoreConstraintOperations(it->index, it->compute, it->flattenExtra);
  RegisterUndoRecordOps(kUndoRedefine, saved_->previousRedefinition);
}

// --- the stored record ---

namespace {

// Four 16-bit fields and five doubles: 4 * 2 + 5 * 8 = 48. The older header has just kind and
// count, 2 * 2 = 4.
constexpr uint32_t kCurrentHeaderSize = 48;
constexpr uint32_t kOlderHeaderSize = 4;

bool IsRecordKind(int32_t kind) { return kind != kFlattenSideObject; }

bool OlderEdition(const FlattenContext* context) { return context->settings.sectionVersion <= 1; }

// The stored form of an object's definition.
StoredCalculation StoredFormOf(const GObj* object) {
  const CalculationPart& calc = *CalculationPartOf(object);
  StoredCalculation stored{};
  stored.kind = static_cast<uint16_t>(calc.edit.kind);
  stored.count = static_cast<uint16_t>(calc.edit.tokens ? calc.edit.count : 0);
  stored.parameterWord = calc.parameterWord;
  // The inverse of the flag handling in InstallDefinition. The parameter flag needs tokens, since
  // InstallDefinition ignores it without them.
  stored.flags = static_cast<uint16_t>((calc.notation ? 0 : kCalculationEquationForm) |
                                       (calc.parameter && stored.count ? kCalculationParameter : 0));
  std::memcpy(stored.parameterReals, calc.parameterReals, sizeof stored.parameterReals);
  return stored;
}

// Gives a read object the stored definition; 39 when the tokens do not convert, 100 when memory is short.
ResultCode DefineFromStored(GObj* object, const StoredCalculation& stored) {
  CalculationSpec spec{};
  spec.kind = stored.kind;
  spec.count = stored.count;
  spec.flags = stored.flags;
  spec.parameterWord = stored.parameterWord;
  std::memcpy(spec.parameterReals, stored.parameterReals, sizeof spec.parameterReals);
  if (stored.count) {
    spec.tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * stored.count));
    if (!spec.tokens) return kResultOutOfMemory;
    const uint8_t* cursor = stored.tokens;
    const uint8_t* end = stored.tokens + 2u * stored.count;
    for (uint16_t i = 0; i < stored.count; ++i) TakeU16(&cursor, end, &spec.tokens[i]);
  }
  // The old definition has to go first, because InstallDefinition overwrites its pointers. After a
  // failure it is not brought back.
  FreeDefinition(object);
  return InstallDefinition(object, &spec) ? kResultOk : kFlattenRecordDamaged;
}

}  // namespace

// Reads either layout without copying the tokens: out->tokens points into block, which must
// outlive it. The older layout is kind, count, tokens; the current one is a sub-header, a header
// of stated size, then the tokens.
ResultCode ParseStoredCalculation(const uint8_t* block, uint32_t size, int older, StoredCalculation* out,
                                  uint32_t* used) {
  *out = {};
  *used = 0;
  const uint8_t* end = block + size;
  if (older) {
    const uint8_t* cursor = block;
    if (!TakeU16(&cursor, end, &out->kind) || !TakeU16(&cursor, end, &out->count)) return kFlattenRecordDamaged;
    // Each token takes 2 bytes: count 3 needs 6 after the header, and *used becomes 4 + 6 = 10.
    if (static_cast<uint32_t>(end - cursor) < 2u * out->count) return kFlattenRecordDamaged;
    // A kind above the last known one leaves tokens null and *used 0, so callers test for this
    // result separately from failures.
    if (out->kind > ExpressionKind::kCalculation) return kResultUnrecognisedObject;
    out->tokens = cursor;
    *used = kOlderHeaderSize + 2u * out->count;
    return kResultOk;
  }
  SubHeader header{};
  if (IsFailure(ParseSubHeader(block, size, &header))) return kFlattenRecordDamaged;
  const uint32_t total = header.endOffset;
  if (header.value != kCalculationRecordTag || header.size < kOlderHeaderSize || header.size > total - kSubHeaderSize ||
      total < kSubHeaderSize || total > size)
    return kFlattenRecordDamaged;
  // The header as the current layout has it; a shorter one is completed with zeros.
  uint8_t fields[kCurrentHeaderSize] = {};
  std::memcpy(fields, block + kSubHeaderSize, std::min(header.size, kCurrentHeaderSize));
  const uint8_t* cursor = fields;
  const uint8_t* fieldsEnd = fields + kCurrentHeaderSize;
  TakeU16(&cursor, fieldsEnd, &out->count);
  TakeU16(&cursor, fieldsEnd, &out->kind);
  TakeU16(&cursor, fieldsEnd, &out->parameterWord);
  TakeU16(&cursor, fieldsEnd, &out->flags);
  // The real at index 4 comes first in the record, then 0 to 3; PutStoredCalculation writes the
  // same order, so the two must change together.
  TakeDouble(&cursor, fieldsEnd, &out->parameterReals[4]);
  for (int i = 0; i < 4; ++i) TakeDouble(&cursor, fieldsEnd, &out->parameterReals[i]);
  if (static_cast<uint64_t>(kSubHeaderSize) + header.size + 2ull * out->count > total) return kFlattenRecordDamaged;
  if (out->kind > ExpressionKind::kCalculation) return kResultUnrecognisedObject;
  // The tokens follow the header as long as the record says it is, not as long as the current
  // layout; extra fields are skipped and reported as kResultRecordLong.
  out->tokens = block + kSubHeaderSize + header.size;
  *used = total;
  return header.size > kCurrentHeaderSize ? kResultRecordLong : kResultOk;
}

uint32_t StoredCalculationSize(uint16_t count, int older) {
  return (older ? kOlderHeaderSize : kSubHeaderSize + kCurrentHeaderSize) + 2u * count;
}

// Writes nothing and returns 0 when the block is too small; otherwise returns the bytes needed.
// The older layout drops the parameter word, the flags and the reals.
uint32_t PutStoredCalculation(uint8_t* block, uint32_t size, const StoredCalculation& stored, int older,
                              int negateAsMinus) {
  const uint32_t needed = StoredCalculationSize(stored.count, older);
  if (size < needed) return 0;
  uint8_t* cursor = block;
  const uint8_t* end = block + size;
  if (older) {
    PutU16(&cursor, end, stored.kind);
    PutU16(&cursor, end, stored.count);
  } else {
    PutSubHeader(&cursor, end, {kCalculationRecordTag, needed, kCurrentHeaderSize});
    PutU16(&cursor, end, stored.count);
    PutU16(&cursor, end, stored.kind);
    PutU16(&cursor, end, stored.parameterWord);
    PutU16(&cursor, end, stored.flags);
    PutDouble(&cursor, end, stored.parameterReals[4]);
    for (int i = 0; i < 4; ++i) PutDouble(&cursor, end, stored.parameterReals[i]);
  }
  const uint8_t* tokens = stored.tokens;
  const uint8_t* tokensEnd = stored.tokens ? stored.tokens + 2u * stored.count : nullptr;
  for (uint16_t i = 0; i < stored.count; ++i) {
    uint16_t token = 0;
    TakeU16(&tokens, tokensEnd, &token);
    if (negateAsMinus && token == EditToken::kNegate) token = EditToken::kMinus;
    PutU16(&cursor, end, token);
  }
  return needed;
}

// Moves an object to or from its stored form: the measurement part comes first and the definition
// directly after it. Size mode only adds up the two lengths. An object as source writes, a record
// as source reads, and other pairings are refused.
ResultCode FlattenCalculationData(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const bool older = OlderEdition(context);
  // The measurement part first; its own pass moves the cursors, which are put back when the pass does not
  // advance.
  FlattenContext part = *context;
  // Advancing in the copy leaves its cursors right behind the measurement part, where the
  // definition starts; the caller's cursors move further down, and only when it asked for that.
  part.advance = 1;
  if (IsRecordKind(source.kind) == IsRecordKind(target.kind)) return kFlattenMessageRefused;
  ResultCode result = FlattenMeasurementData(&part);
  if (IsFailure(result)) return result;
  if (context->mode == kFlattenSize) {
    if (!IsRecordKind(source.kind) && source.object) {
      target.size = part.target.size + StoredCalculationSize(StoredFormOf(source.object).count, older);
      return result;
    }
    return kFlattenMessageRefused;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  if (!IsRecordKind(source.kind) && IsRecordKind(target.kind)) {
    const StoredCalculation stored = StoredFormOf(source.object);
    const CalculationPart& calc = *CalculationPartOf(source.object);
    std::vector<uint8_t> tokens(2u * stored.count);
    uint8_t* cursor = tokens.data();
    for (uint16_t i = 0; i < stored.count; ++i) PutU16(&cursor, tokens.data() + tokens.size(), calc.edit.tokens[i]);
    StoredCalculation withTokens = stored;
    withTokens.tokens = tokens.data();
    const uint32_t written =
        PutStoredCalculation(part.target.cursor, FlattenBytesLeft(part.target), withTokens, older, 0);
    if (!written) return kFlattenRecordDamaged;
    if (context->advance) target.cursor = part.target.cursor + written;
    return result;
  }
  if (IsRecordKind(source.kind) && !IsRecordKind(target.kind) && target.object) {
    StoredCalculation stored{};
    uint32_t used = 0;
    const ResultCode parsed =
        ParseStoredCalculation(part.source.cursor, FlattenBytesLeft(part.source), older, &stored, &used);
    if (IsFailure(parsed) || parsed == kResultUnrecognisedObject) return parsed;
    // The tokens copied out (an older record's negations become the calculator's minus sign).
    std::vector<uint8_t> olderForm(StoredCalculationSize(stored.count, 1));
    PutStoredCalculation(olderForm.data(), static_cast<uint32_t>(olderForm.size()), stored, 1, older);
    StoredCalculation converted = stored;
    // Only the tokens come from the older form; flags, parameter word and reals stay as parsed,
    // since that layout does not carry them. olderForm has to live until the definition is
    // installed.
    converted.tokens = olderForm.data() + kOlderHeaderSize;
    const ResultCode defined = DefineFromStored(target.object, converted);
    if (IsFailure(defined)) return defined;
    // A document's object is made before its definition is read, as a function when it has no parents: a
    // calculation read into it takes a calculation's name, so that its text shows.
    uint32_t parentCount = 0;
    // Counted after the definition is installed, because that may drop parents and change the
    // method to Method::kFree.
    ListCount(target.object->parents, &parentCount);
    const bool calculation = CalculationPartOf(target.object)->edit.kind == kCalculationExpressionKind;
    MeasurementPartOf(target.object)->nameCode = MeasurementNameCodeFor(MeasurementKindOf(target.object, calculation),
                                                                        target.object->constraintIndex, parentCount);
    if (context->advance) source.cursor = part.source.cursor + used;
    return std::max({result, parsed, defined});
  }
  return kFlattenMessageRefused;
}

// Converts bytes to bytes without making an object. Since stored.tokens points into source while
// target is being written, the two blocks must not overlap. A target in the current layout gets
// its negations as minus signs, whichever layout the source has.
ResultCode ReencodeStoredCalculation(const uint8_t* source, uint32_t size, int sourceOlder, uint8_t* target,
                                     uint32_t targetSize, int targetOlder, uint32_t* written) {
  *written = 0;
  StoredCalculation stored{};
  uint32_t used = 0;
  const ResultCode parsed = ParseStoredCalculation(source, size, sourceOlder, &stored, &used);
  if (IsFailure(parsed) || parsed == kResultUnrecognisedObject) return parsed;
  *written = PutStoredCalculation(target, targetSize, stored, targetOlder, !targetOlder);
  // Nothing written means the target was too small; otherwise the parse result goes back,
  // including kResultRecordLong.
  return *written ? parsed : kFlattenRecordDamaged;
}
