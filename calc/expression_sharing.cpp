#include "calc/expression_sharing.h"

#include <algorithm>
#include <cstring>

#include "calc/compiled_expression.h"
#include "calc/expression.h"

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

// The hash table of shapes: a power of two of at least twice the items.
uint32_t TableSize(int32_t count) {
  uint32_t size = 1;
  while (size < static_cast<uint32_t>(count) * 2) size <<= 1;
  return size;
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
  // The scratch holds the shapes, then the shape of each item, the table, the pending and chosen shapes
  // and the counting sort's starts.
  Sharing(const CompileItem* items, int32_t count, void* scratch) : items_(items), count_(count) {
    shapes_ = static_cast<Shape*>(scratch);
    shapeOf_ = reinterpret_cast<int32_t*>(shapes_ + count);
    table_ = shapeOf_ + count;
    tableMask_ = TableSize(count) - 1;
    pending_ = table_ + tableMask_ + 1;
    order_ = pending_ + count;
    start_ = order_ + count;
  }

  static size_t ScratchBytes(int32_t count) {
    const size_t n = static_cast<size_t>(count);
    return sizeof(Shape) * n + sizeof(int32_t) * (4 * n + TableSize(count) + 2);
  }

  void Run(CompileItem* out, int32_t* outCount, int32_t* definitions) {
    NumberShapes();
    DecideSharing();
    int32_t at = 0;
    // The definitions, smallest first: a definition's operands are smaller, so their slots come before it.
    for (int32_t d = decidedCount_ - 1; d >= 0; --d) {
      Shape& shape = shapes_[order_[d]];
      for (int32_t copy = 0; copy < shape.copies; ++copy) at = Write(shape.item, true, out, at);
    }
    at = Write(count_ - 1, false, out, at);
    *outCount = at;
    *definitions = slotCount_;
  }

 private:
  // Gives every subtree the number of its shape; identical subtrees share one.
  void NumberShapes() {
    std::fill(table_, table_ + tableMask_ + 1, -1);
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
  }

  // From the largest shapes down: a shape reached at least twice is shared (its body then reaches its
  // operands once per definition); otherwise each occurrence reaches its operands.
  void DecideSharing() {
    // Shapes by decreasing size (a counting sort over the sizes, which are at most the item count).
    uint32_t maxSize = 0;
    for (int32_t s = 0; s < shapeCount_; ++s) maxSize = std::max(maxSize, shapes_[s].size);
    int32_t* start = start_;
    std::fill(start, start + maxSize + 2, 0);
    for (int32_t s = 0; s < shapeCount_; ++s) ++start[maxSize - shapes_[s].size + 1];
    for (uint32_t k = 1; k <= maxSize + 1; ++k) start[k] += start[k - 1];
    for (int32_t s = 0; s < shapeCount_; ++s) pending_[start[maxSize - shapes_[s].size]++] = s;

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
  int32_t* start_ = nullptr;
  int32_t decidedCount_ = 0;
  int32_t slotCount_ = 0;
};

}  // namespace

void ShareSubexpressions(const CompileItem* items, int32_t count, CompileItem* out, int32_t* outCount,
                         int32_t* definitions, void* scratch) {
  *outCount = 0;
  *definitions = 0;
  if (count <= 0) return;
  Sharing sharing(items, count, scratch);
  sharing.Run(out, outCount, definitions);
}

size_t SharingScratchBytes(int32_t count) { return Sharing::ScratchBytes(count); }
