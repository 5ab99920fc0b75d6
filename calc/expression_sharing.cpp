#include "calc/expression_sharing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "calc/compiled_expression.h"
#include "calc/expression.h"
#include "foundation/engine_memory.h"

namespace {

// Operands an opcode takes: 2 for add .. power, 1 for negate, the functions and the calls, 0 for leaves.
int OperandCount(uint32_t op) {
  if (op >= kPoolItem) return 0;
  switch (op & kTokenClassMask) {
    case kOperatorToken:
      return (op & kTokenOperandMask) == ExpressionOperator::kNegate ? 1 : 2;
    case kFunctionToken:
    case kFunctionCallToken:
      return 1;
    default:
      return 0;
  }
}

// One distinct subtree: its root opcode, the numbers of its operands' subtrees (-1 none), its size, an item
// that ends it, and how it is shared.
struct Shape {
  uint32_t op;
  int32_t left;
  int32_t right;
  uint32_t size;
  int32_t item;
  int32_t reach;      // occurrences left in the program once the larger shared subtrees are shared
  int32_t copies;     // definitions serving it (0: not shared)
  int32_t firstSlot;  // slot of its first definition
  int32_t used;       // occurrences written so far
};

template <typename T>
T* Allocate(size_t count) {
  return static_cast<T*>(EngineAlloc(sizeof(T) * std::max<size_t>(count, 1), 0));
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

class Sharing {
 public:
  Sharing(const CompileItem* items, int32_t count) : items_(items), count_(count) {}
  ~Sharing() {
    std::free(shapeOf_);
    std::free(shapes_);
    std::free(table_);
    std::free(order_);
    std::free(pending_);
  }
  Sharing(const Sharing&) = delete;
  Sharing& operator=(const Sharing&) = delete;

  bool Run(CompileItem* out, int32_t* outCount, int32_t* definitions) {
    if (!NumberShapes() || !DecideSharing()) return false;
    int32_t at = 0;
    // The definitions, smallest first: a definition's operands are smaller, so their slots come before it.
    for (int32_t d = decidedCount_ - 1; d >= 0; --d) {
      Shape& shape = shapes_[order_[d]];
      for (int32_t copy = 0; copy < shape.copies; ++copy) at = Write(shape.item, true, out, at);
    }
    at = Write(count_ - 1, false, out, at);
    *outCount = at;
    *definitions = slotCount_;
    return true;
  }

 private:
  // Gives every subtree the number of its shape; identical subtrees share one.
  bool NumberShapes() {
    shapeOf_ = Allocate<int32_t>(count_);
    shapes_ = Allocate<Shape>(count_);
    tableMask_ = 1;
    while (tableMask_ < static_cast<uint32_t>(count_) * 2) tableMask_ <<= 1;
    table_ = Allocate<int32_t>(tableMask_);
    pending_ = Allocate<int32_t>(count_);
    order_ = Allocate<int32_t>(count_);
    if (!shapeOf_ || !shapes_ || !table_ || !pending_ || !order_) return false;
    std::fill(table_, table_ + tableMask_, -1);
    --tableMask_;
    for (int32_t i = 0; i < count_; ++i) {
      const uint32_t op = items_[i].op;
      int32_t left = -1, right = -1;
      const int operands = OperandCount(op);
      if (operands >= 1) {
        right = shapeOf_[i - 1];
        if (operands == 2) left = shapeOf_[i - 1 - static_cast<int32_t>(items_[i - 1].size)];
      }
      uint64_t h = Mix(op ^ static_cast<uint64_t>(static_cast<uint32_t>(left)) << 32) ^
                   Mix(static_cast<uint64_t>(static_cast<uint32_t>(right)) + 0x9e3779b97f4a7c15ULL);
      uint32_t slot = static_cast<uint32_t>(h) & tableMask_;
      while (table_[slot] >= 0) {
        const Shape& s = shapes_[table_[slot]];
        if (s.op == op && s.left == left && s.right == right) break;
        slot = (slot + 1) & tableMask_;
      }
      if (table_[slot] < 0) {
        table_[slot] = shapeCount_;
        shapes_[shapeCount_++] = {op, left, right, items_[i].size, i, 0, 0, 0, 0};
      }
      shapeOf_[i] = table_[slot];
    }
    return true;
  }

  // From the largest shapes down: a shape reached at least twice is shared (its body then reaches its
  // operands once per definition); otherwise each occurrence reaches its operands.
  bool DecideSharing() {
    // Shapes by decreasing size (a counting sort over the sizes).
    uint32_t maxSize = 0;
    for (int32_t s = 0; s < shapeCount_; ++s) maxSize = std::max(maxSize, shapes_[s].size);
    int32_t* start = Allocate<int32_t>(static_cast<size_t>(maxSize) + 2);
    if (!start) return false;
    std::fill(start, start + maxSize + 2, 0);
    for (int32_t s = 0; s < shapeCount_; ++s) ++start[maxSize - shapes_[s].size + 1];
    for (uint32_t k = 1; k <= maxSize + 1; ++k) start[k] += start[k - 1];
    for (int32_t s = 0; s < shapeCount_; ++s) pending_[start[maxSize - shapes_[s].size]++] = s;
    std::free(start);

    shapes_[shapeOf_[count_ - 1]].reach = 1;
    for (int32_t k = 0; k < shapeCount_; ++k) {
      Shape& shape = shapes_[pending_[k]];
      int32_t passes = shape.reach;
      if (shape.size > 1 && shape.reach >= 2) {
        const int32_t copies = (shape.reach + kMaxSharedUses - 1) / kMaxSharedUses;
        if (slotCount_ + copies <= kMaxSharedDefinitions) {
          shape.copies = copies;
          slotCount_ += copies;
          order_[decidedCount_++] = pending_[k];
          passes = copies;
        }
      }
      if (shape.left >= 0) shapes_[shape.left].reach += passes;
      if (shape.right >= 0) shapes_[shape.right].reach += passes;
    }
    // Slots: the smallest shared shape first.
    int32_t slot = 0;
    for (int32_t d = decidedCount_ - 1; d >= 0; --d) {
      shapes_[order_[d]].firstSlot = slot;
      slot += shapes_[order_[d]].copies;
    }
    return true;
  }

  // Writes the subtree ending at item root (a definition's body when body is set: the root itself is not
  // replaced) at out[at]; returns the new end. Walks from the root, operands right to left, and reverses.
  int32_t Write(int32_t root, bool body, CompileItem* out, int32_t at) {
    const int32_t begin = at;
    int32_t top = 0;
    pending_[top++] = root;
    while (top > 0) {
      const int32_t i = pending_[--top];
      Shape& shape = shapes_[shapeOf_[i]];
      if (shape.copies > 0 && !(body && i == root)) {
        // Occurrences are spread evenly over the definitions.
        const int32_t copy = std::min(shape.copies - 1, shape.used * shape.copies / shape.reach);
        ++shape.used;
        out[at++] = {kSharedValueOpcode + static_cast<uint32_t>(shape.firstSlot + copy), 1};
        continue;
      }
      out[at++] = items_[i];
      const int operands = OperandCount(items_[i].op);
      if (operands == 2) pending_[top++] = i - 1 - static_cast<int32_t>(items_[i - 1].size);
      if (operands >= 1) pending_[top++] = i - 1;
    }
    std::reverse(out + begin, out + at);
    return at;
  }

  const CompileItem* items_;
  int32_t count_;
  int32_t* shapeOf_ = nullptr;
  Shape* shapes_ = nullptr;
  int32_t shapeCount_ = 0;
  int32_t* table_ = nullptr;
  uint32_t tableMask_ = 0;
  int32_t* pending_ = nullptr;  // the shapes by size while deciding, then the walk's stack
  int32_t* order_ = nullptr;    // the shared shapes in the order they were chosen
  int32_t decidedCount_ = 0;
  int32_t slotCount_ = 0;
};

}  // namespace

bool ShareSubexpressions(const CompileItem* items, int32_t count, CompileItem* out, int32_t* outCount,
                         int32_t* definitions) {
  *outCount = 0;
  *definitions = 0;
  if (count <= 0) return true;
  Sharing sharing(items, count);
  return sharing.Run(out, outCount, definitions);
}
