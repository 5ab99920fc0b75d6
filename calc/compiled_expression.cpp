#include "calc/compiled_expression.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "calc/expression_eval.h"
#include "calc/expression_sharing.h"
#include "calc/units.h"
#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "model/gobj.h"
#include "model/object_list.h"

namespace {

// The longest expression compiled (documents store at most 65,535 tokens): its working block stays far
// inside 32-bit counts.
constexpr int32_t kMaxCompiledTokens = 1 << 17;
// Pool constants and nested programs an opcode's 12 bits can index.
constexpr int32_t kMaxOperand = kTokenOperandMask;

int SampledValueNeutral(const SampledValueTable*, double*, double) { return 0; }
constexpr SampledValueOps kNeutralSampledValues = {SampledValueNeutral};
constinit OperationRecord<SampledValueOps> gSampledValues{kNeutralSampledValues};
const OperationRecordListing kSampledValuesListed{gSampledValues};

// A program the object's cache holds for its current change stamp (also a failed build: null); false when
// the cache is stale or the object keeps none.
bool CacheCurrent(const GObj* object, CompiledExpressionCache** cache) {
  ExpressionDefinition definition{};
  *cache = DefinitionOf(object, &definition) ? definition.compiledCache : nullptr;
  return *cache && ((*cache)->program || (*cache)->invalid) && (*cache)->stamp == object->changeStamp;
}

// How a compile reaches the programs of the functions it calls: through their caches, built first (a whole
// call graph is built from its leaves, with an explicit stack), or only as the caches hold them.
enum class Callees { kBuild, kCached };

CompiledExpression* NewProgram() {
  auto* program = static_cast<CompiledExpression*>(EngineAlloc(sizeof(CompiledExpression), AllocZeroFill));
  if (program) {
    program->referenceCount = 1;
    program->valid = 1;
    program->nesting = 1;
  }
  return program;
}

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

class Compiler {
 public:
  Compiler(int32_t kind, const Expression* expression, const GObj* owner, Callees callees)
      : expression_(expression), callees_(callees), argumentCount_(IsFunctionKind(kind) ? 1 : 0) {
    if (owner) parents_ = ListElements(owner->parents, &parentCount_);
  }
  ~Compiler() {
    for (int32_t k = 0; k < nestedCount_; ++k) ReleaseCompiledExpression(nested_[k]);
    std::free(nested_);
    std::free(nestedOfParent_);
    std::free(block_);
  }
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  CompiledExpression* Compile(int* invalid) {
    *invalid = 1;
    const int32_t count = expression_ ? expression_->tokenCount : 0;
    if (count <= 0 || count > kMaxCompiledTokens || !expression_->tokens) return nullptr;
    if (!Reserve(count)) return nullptr;
    for (int32_t t = 0; t < count && valid_; ++t) {
      if (!Step(expression_->tokens[t])) return nullptr;
    }
    if (valid_ && depth_ != 1) return nullptr;
    CompiledExpression* program = NewProgram();
    if (!program) return nullptr;
    program->argumentCount = argumentCount_;
    program->nesting = nesting_;
    if (!valid_) {
      program->valid = 0;
      *invalid = 1;
      return program;
    }
    if (!Finish(program)) {
      ReleaseCompiledExpression(program);
      return nullptr;
    }
    *invalid = 0;
    return program;
  }

 private:
  // One working block for the whole compile (so that compiling again reuses the same memory): the pool,
  // the items, the shared program, the pool's hash table, the renumbering of the pool and the sharing's
  // scratch. Each token adds at most one pool constant and three items (a function with its unit conversion).
  bool Reserve(int32_t count) {
    itemCapacity_ = 3 * count + 1;
    poolCapacity_ = count + 2;
    uint32_t tableSize = 1;
    while (tableSize < static_cast<uint32_t>(poolCapacity_) * 2) tableSize <<= 1;
    const size_t items = sizeof(CompileItem) * static_cast<size_t>(itemCapacity_);
    const size_t bytes = sizeof(double) * poolCapacity_ + 2 * items + sizeof(int32_t) * (tableSize + poolCapacity_) +
                         SharingScratchBytes(itemCapacity_);
    block_ = static_cast<unsigned char*>(EngineAlloc(bytes, 0));
    if (!block_) return false;
    pool_ = reinterpret_cast<double*>(block_);
    items_ = reinterpret_cast<CompileItem*>(pool_ + poolCapacity_);
    shared_ = items_ + itemCapacity_;
    poolTable_ = reinterpret_cast<int32_t*>(shared_ + itemCapacity_);
    newIndex_ = poolTable_ + tableSize;
    scratch_ = newIndex_ + poolCapacity_;
    std::fill(poolTable_, poolTable_ + tableSize, -1);
    poolMask_ = tableSize - 1;
    return true;
  }

  void Append(uint32_t op, uint32_t size) { items_[itemCount_++] = {op, size}; }

  // A constant into the pool (the same bits are one entry: 0 and -0 stay apart) and onto the program.
  void PushConstant(double value) {
    const uint64_t bits = Bits(value);
    uint32_t slot = static_cast<uint32_t>((bits * 0x9e3779b97f4a7c15ULL) >> 32) & poolMask_;
    while (poolTable_[slot] >= 0 && Bits(pool_[poolTable_[slot]]) != bits) slot = (slot + 1) & poolMask_;
    if (poolTable_[slot] < 0) {
      poolTable_[slot] = poolCount_;
      pool_[poolCount_++] = value;
    }
    Append(kPoolItem + static_cast<uint32_t>(poolTable_[slot]), 1);
  }

  // A folded value: NaN makes the program undefined everywhere.
  void PushFolded(double value) {
    if (std::isnan(value)) {
      valid_ = 0;
      value = 0;
    }
    PushConstant(value);
  }

  bool IsConstant(int32_t item) const { return items_[item].op >= kPoolItem; }
  double ConstantAt(int32_t item) const { return pool_[items_[item].op - kPoolItem]; }

  // A value on the source's stack; deeper than the direct evaluator's stack is undefined, as there.
  void Pushed() {
    if (++depth_ > kExpressionStackLimit) valid_ = 0;
  }

  const GObj* Parent(uint16_t index) const { return index < parentCount_ ? GObjOfHandle(parents_[index]) : nullptr; }

  bool Step(uint16_t token) {
    const uint16_t operand = token & kTokenOperandMask;
    switch (token & kTokenClassMask) {
      case kOperatorToken:
        return Operator(operand);
      case kFunctionToken:
        return Function(operand);
      case kConstantToken:
        if (operand < argumentCount_) {
          Append(kConstantToken + operand, 1);
        } else {
          if (operand >= expression_->constantCount || !expression_->constants) return false;
          PushConstant(expression_->constants[operand]);
        }
        Pushed();
        return true;
      case kAngleConstantToken:
      case kLengthConstantToken: {
        if (operand >= expression_->constantCount || !expression_->constants) return false;
        const double value = expression_->constants[operand];
        PushConstant((token & kTokenClassMask) == kAngleConstantToken ? RadiansToCurrentAngleUnit(value)
                                                                      : PixelsToCurrentDistanceUnit(value));
        Pushed();
        return true;
      }
      case kValueReferenceToken: {
        double value = 0;
        if (!ObjectValueOf(Parent(operand), &value)) {
          valid_ = 0;
          value = 0;
        }
        PushConstant(value);
        Pushed();
        return true;
      }
      case kFunctionCallToken:
        return Call(operand);
      default:
        return false;
    }
  }

  bool Operator(uint16_t op) {
    using namespace ExpressionOperator;
    if (op == kParentheses) return depth_ >= 1;
    if (op > kNegate) return false;
    const int n = op == kNegate ? 1 : 2;
    if (depth_ < n) return false;
    depth_ -= n - 1;
    const int32_t right = itemCount_ - 1;
    const int32_t left = n == 2 ? right - static_cast<int32_t>(items_[right].size) : -1;
    const bool rightConstant = IsConstant(right);
    const bool leftConstant = n == 2 && IsConstant(left);
    if (rightConstant && (n == 1 || leftConstant)) {
      const double value = n == 1 ? ApplyExpressionOperator(op, ConstantAt(right), 0)
                                  : ApplyExpressionOperator(op, ConstantAt(left), ConstantAt(right));
      itemCount_ -= n;
      PushFolded(value);
      return true;
    }
    if (n == 2) {
      const double r = rightConstant ? ConstantAt(right) : std::nan("");
      const double l = leftConstant ? ConstantAt(left) : std::nan("");
      // The identities x + 0, x - 0, x * 1, x / 1 drop their right operand, 0 + x and 1 * x their left. Each
      // gives x itself (see AddValues); with -0 in place of 0 they would not, and are kept.
      if (((op == kAdd || op == kSubtract) && IsPositiveZero(r)) || ((op == kMultiply || op == kDivide) && r == 1)) {
        --itemCount_;
        return true;
      }
      if ((op == kAdd && IsPositiveZero(l)) || (op == kMultiply && l == 1)) {
        std::memmove(items_ + left, items_ + left + 1, sizeof(CompileItem) * (itemCount_ - left - 1));
        --itemCount_;
        return true;
      }
      Append(kOperatorToken + op, items_[right].size + items_[left].size + 1);
    } else {
      Append(kOperatorToken + op, items_[right].size + 1);
    }
    return true;
  }

  // Appends an opcode that takes the top subtree.
  void AppendOver(uint32_t op) { Append(op, items_[itemCount_ - 1].size + 1); }
  // Multiplies the top subtree by a unit factor unless it is 1.
  void ScaleTop(double factor) {
    if (factor == 1) return;
    const uint32_t size = items_[itemCount_ - 1].size;
    PushConstant(factor);
    Append(kOperatorToken + ExpressionOperator::kMultiply, size + 2);
  }

  bool Function(uint16_t function) {
    using namespace BuiltinFunction;
    if (function > kTrunc || depth_ < 1) return false;
    const int32_t top = itemCount_ - 1;
    if (IsConstant(top)) {
      const double value = ApplyBuiltinFunction(function, ConstantAt(top));
      --itemCount_;
      PushFolded(value);
      return true;
    }
    if (function == kSin || function == kCos || function == kTan) ScaleTop(AngleUnitToRadians(1.0));
    if (function == kRound) {
      const uint32_t size = items_[top].size;
      PushConstant(0.5);
      Append(kOperatorToken + ExpressionOperator::kAdd, size + 2);
    }
    AppendOver(kFunctionToken + function);
    if (function == kArcsin || function == kArccos || function == kArctan) ScaleTop(RadiansToCurrentAngleUnit(1.0));
    return true;
  }

  bool Call(uint16_t parent) {
    if (depth_ < 1) return false;
    const int32_t k = NestedIndexOf(parent);
    if (k == -2) return false;
    if (k < 0) return true;  // the program is invalid
    AppendOver(kFunctionCallToken + static_cast<uint32_t>(k));
    return true;
  }

  // The nested list's index of parent i's program, added once per parent; -1 (and the program invalid) when
  // the parent has no valid program with an argument, -2 when memory runs out.
  int32_t NestedIndexOf(uint16_t parent) {
    if (!nestedOfParent_) {
      nestedOfParent_ = static_cast<int32_t*>(EngineAlloc(sizeof(int32_t) * (kMaxOperand + 1), 0));
      nested_ = static_cast<CompiledExpression**>(EngineAlloc(sizeof(CompiledExpression*) * (kMaxOperand + 2), 0));
      if (!nestedOfParent_ || !nested_) {
        std::free(nestedOfParent_);
        nestedOfParent_ = nullptr;
        return -2;
      }
      std::fill(nestedOfParent_, nestedOfParent_ + kMaxOperand + 1, -1);
    }
    if (nestedOfParent_[parent] >= 0) return nestedOfParent_[parent];
    CompiledExpression* program = CalledProgram(Parent(parent));
    // A call needs an argument: a program without one (a calculation) is no function to call.
    if (!program || !program->valid || program->argumentCount != 1 || program->nesting + 1 > kExpressionNestingLimit) {
      ReleaseCompiledExpression(program);
      valid_ = 0;
      return -1;
    }
    nesting_ = std::max(nesting_, program->nesting + 1);
    nested_[nestedCount_] = program;
    nestedOfParent_[parent] = nestedCount_;
    return nestedCount_++;
  }

  // A function's program through its own cache. While a call graph is built from its leaves, a function whose
  // cache is still stale calls back into the graph: a cycle, which has no program.
  CompiledExpression* CalledProgram(const GObj* function) const {
    if (!function || !IsFunctionObject(function)) return nullptr;
    int invalid = 0;
    if (callees_ == Callees::kBuild) return GetCompiledExpression(function, &invalid);
    CompiledExpressionCache* cache = nullptr;
    if (!CacheCurrent(function, &cache) || !cache->program) return nullptr;
    ++cache->program->referenceCount;
    return cache->program;
  }

  // Shares the repeated subexpressions and writes the code, the pool of the constants it uses and the nested
  // list; the stack the program needs follows from the code.
  bool Finish(CompiledExpression* program) {
    CompileItem* shared = shared_;
    int32_t length = 0, definitions = 0;
    ShareSubexpressions(items_, itemCount_, shared, &length, &definitions, scratch_);
    program->code = static_cast<uint16_t*>(EngineAlloc(sizeof(uint16_t) * length, 0));
    program->constants = static_cast<double*>(EngineAlloc(sizeof(double) * std::max(poolCount_, 1), 0));
    program->nested =
        static_cast<CompiledExpression**>(EngineAlloc(sizeof(CompiledExpression*) * (nestedCount_ + 1), 0));
    // The pool indexes the constants by first use in the code.
    int32_t* newIndex = newIndex_;
    bool ok = program->code && program->constants && program->nested;
    std::fill(newIndex, newIndex + poolCount_, -1);
    int32_t depth = 0, maxDepth = 0, workSlots = 0, constants = 0;
    for (int32_t i = 0; ok && i < length; ++i) {
      uint32_t op = shared[i].op;
      if (op >= kPoolItem) {
        int32_t& index = newIndex[op - kPoolItem];
        if (index < 0) {
          index = constants;
          program->constants[constants++] = pool_[op - kPoolItem];
        }
        op = kConstantToken + static_cast<uint32_t>(argumentCount_ + index);
        ok = argumentCount_ + index <= kMaxOperand;
      }
      program->code[i] = static_cast<uint16_t>(op);
      const uint32_t cls = op & kTokenClassMask;
      if (cls == kConstantToken || cls == kSharedValueOpcode) {
        maxDepth = std::max(maxDepth, ++depth);
      } else if (cls == kOperatorToken && (op & kTokenOperandMask) != ExpressionOperator::kNegate) {
        --depth;
      } else if (cls == kFunctionCallToken) {
        workSlots = std::max(workSlots, depth + nested_[op & kTokenOperandMask]->workSlots);
      }
    }
    if (!ok) return false;
    for (int32_t k = 0; k < nestedCount_; ++k) program->nested[k] = nested_[k];
    program->nested[nestedCount_] = nullptr;
    program->nestedCount = nestedCount_;
    nestedCount_ = 0;  // the program holds the references now
    program->constantCount = constants;
    program->codeLength = length;
    program->maxStackDepth = maxDepth;
    program->workSlots = std::max(workSlots, maxDepth);
    return true;
  }

  const Expression* expression_;
  Callees callees_;
  const uint32_t* parents_ = nullptr;
  uint32_t parentCount_ = 0;
  int32_t argumentCount_;
  int valid_ = 1;
  int32_t depth_ = 0;  // values on the source's stack
  int32_t nesting_ = 1;
  unsigned char* block_ = nullptr;
  CompileItem* items_ = nullptr;
  CompileItem* shared_ = nullptr;
  int32_t* newIndex_ = nullptr;
  void* scratch_ = nullptr;
  int32_t itemCount_ = 0;
  int32_t itemCapacity_ = 0;
  double* pool_ = nullptr;
  int32_t poolCount_ = 0;
  int32_t poolCapacity_ = 0;
  int32_t* poolTable_ = nullptr;
  uint32_t poolMask_ = 0;
  CompiledExpression** nested_ = nullptr;
  int32_t nestedCount_ = 0;
  int32_t* nestedOfParent_ = nullptr;
};

// Rebuilds the object's cache: its typed definition compiled over the cached programs of the functions it
// calls, or a program over the samples of a function defined by data. A failed build is kept as well (no
// program, invalid) until the stamp moves.
void Rebuild(const GObj* object) {
  ExpressionDefinition definition{};
  if (!DefinitionOf(object, &definition) || !definition.compiledCache) return;
  CompiledExpression* program = nullptr;
  int invalid = 1;
  if (definition.expression) {
    Compiler compiler(definition.kind, definition.expression, object, Callees::kCached);
    program = compiler.Compile(&invalid);
  } else if (definition.sampledValues) {
    program = NewProgram();
    if (program) {
      program->sampledValues = definition.sampledValues;
      program->argumentCount = 1;
      invalid = 0;
    }
  }
  ClearCompiledExpressionCache(definition.compiledCache);
  *definition.compiledCache = {program, object->changeStamp, program ? invalid : 1};
}

// The next function after token position *at of the object's expression whose cache is stale; null at the
// end.
const GObj* NextStaleCallee(const GObj* object, int32_t* at) {
  ExpressionDefinition definition{};
  if (!DefinitionOf(object, &definition) || !definition.expression) return nullptr;
  const Expression& e = *definition.expression;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  while (*at < e.tokenCount) {
    const uint16_t token = e.tokens[(*at)++];
    if ((token & kTokenClassMask) != kFunctionCallToken || (token & kTokenOperandMask) >= count) continue;
    const GObj* callee = GObjOfHandle(parents[token & kTokenOperandMask]);
    CompiledExpressionCache* cache = nullptr;
    if (callee && IsFunctionObject(callee) && !CacheCurrent(callee, &cache) && cache) return callee;
  }
  return nullptr;
}

// Builds the stale caches of the object's call graph, callees before callers, with an explicit stack. A
// callee already on the stack closes a cycle: it is left stale, so that its caller finds no program.
bool BuildCallGraph(const GObj* object) {
  struct Frame {
    const GObj* object;
    int32_t at;
  };
  int32_t capacity = 16, top = 0;
  auto* stack = static_cast<Frame*>(EngineAlloc(sizeof(Frame) * capacity, 0));
  if (!stack) return false;
  stack[top++] = {object, 0};
  while (top > 0) {
    Frame& frame = stack[top - 1];
    const GObj* callee = NextStaleCallee(frame.object, &frame.at);
    if (!callee) {
      Rebuild(frame.object);
      --top;
      continue;
    }
    bool onStack = false;
    for (int32_t k = 0; k < top && !onStack; ++k) onStack = stack[k].object == callee;
    if (onStack) continue;
    if (top == capacity) {
      void* grown = stack;
      if (!EngineRealloc(0, &grown, sizeof(Frame) * capacity * 2)) {
        std::free(stack);
        return false;
      }
      stack = static_cast<Frame*>(grown);
      capacity *= 2;
    }
    stack[top++] = {callee, 0};
  }
  std::free(stack);
  return true;
}

}  // namespace

CompiledExpression* CompileExpression(int32_t kind, const Expression* expression, int* invalid, const GObj* owner) {
  Compiler compiler(kind, expression, owner, Callees::kBuild);
  return compiler.Compile(invalid);
}

void ReleaseCompiledExpression(CompiledExpression* program) {
  if (!program || --program->referenceCount > 0) return;
  for (int32_t k = 0; k < program->nestedCount; ++k) ReleaseCompiledExpression(program->nested[k]);
  std::free(program->code);
  std::free(program->constants);
  std::free(program->nested);
  std::free(program);
}

CompiledExpression* GetCompiledExpression(const GObj* object, int* invalid) {
  *invalid = 1;
  CompiledExpressionCache* cache = nullptr;
  if (!object || (!CacheCurrent(object, &cache) && (!cache || !BuildCallGraph(object)))) return nullptr;
  if (!cache->program) return nullptr;
  ++cache->program->referenceCount;
  *invalid = cache->invalid;
  return cache->program;
}

void ClearCompiledExpressionCache(CompiledExpressionCache* cache) {
  if (!cache) return;
  ReleaseCompiledExpression(cache->program);
  *cache = {};
}

const SampledValueOps& SampledValueServices() { return gSampledValues.Active(); }
SampledValueOps InstallSampledValueOps(const SampledValueOps& ops) { return gSampledValues.Install(ops); }
