#pragma once
// A growable stack of plain records in engine memory, for the tree walks that keep their own stack
// instead of recursing. Push fails (false) when memory is short; the stack frees its block at the end of
// its scope.
#include <cstdlib>
#include <type_traits>

#include "foundation/engine_memory.h"

template <typename T>
class MfsWorkStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MfsWorkStack() = default;
  ~MfsWorkStack() { std::free(items_); }
  MfsWorkStack(const MfsWorkStack&) = delete;
  MfsWorkStack& operator=(const MfsWorkStack&) = delete;

  bool Push(const T& item) {
    if (count_ == capacity_ && !Grow()) return false;
    items_[count_++] = item;
    return true;
  }
  void Pop() { --count_; }
  T& Top() { return items_[count_ - 1]; }
  // The entry below the top (count must be at least 2).
  T& BelowTop() { return items_[count_ - 2]; }
  bool Empty() const { return count_ == 0; }
  int Size() const { return count_; }

 private:
  bool Grow() {
    int next = capacity_ ? capacity_ * 2 : 32;
    void* block = items_;
    if (!block) {
      block = EngineAlloc(sizeof(T) * static_cast<size_t>(next), 0);
      if (!block) return false;
    } else if (!EngineRealloc(1, &block, sizeof(T) * static_cast<size_t>(next))) {
      return false;
    }
    items_ = static_cast<T*>(block);
    capacity_ = next;
    return true;
  }

  T* items_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};
