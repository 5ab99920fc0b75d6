#pragma once
// A growable array of plain values in engine memory, for the working arrays of the differentiator and of the
// conversion of its results. Growth that fails leaves the array as it was.
#include <cstdint>
#include <cstdlib>

#include "foundation/engine_memory.h"

template <typename T>
class WorkArray {
 public:
  WorkArray() = default;
  ~WorkArray() { std::free(data_); }
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;

  // Room for capacity elements; false when memory is short.
  bool Reserve(int32_t capacity) {
    if (capacity <= capacity_) return true;
    int32_t grown = capacity_ > capacity / 2 ? capacity_ * 2 : capacity;
    if (grown < 16) grown = 16;
    void* block = data_;
    if (!EngineRealloc(1, &block, sizeof(T) * static_cast<size_t>(grown))) return false;
    data_ = static_cast<T*>(block);
    capacity_ = grown;
    return true;
  }
  bool Push(T value) {
    if (!Reserve(count_ + 1)) return false;
    data_[count_++] = value;
    return true;
  }
  // Takes over an engine block of count elements.
  void Adopt(T* data, int32_t count) {
    std::free(data_);
    data_ = data;
    count_ = capacity_ = data ? count : 0;
  }
  // Hands the block over, shrunk to its elements when that can be done (null when empty).
  T* Release() {
    if (count_ == 0) {
      std::free(data_);
      data_ = nullptr;
    } else if (capacity_ > count_) {
      void* block = data_;
      if (EngineRealloc(1, &block, sizeof(T) * static_cast<size_t>(count_))) data_ = static_cast<T*>(block);
    }
    T* data = data_;
    data_ = nullptr;
    count_ = capacity_ = 0;
    return data;
  }
  void Clear() { count_ = 0; }

  T* data() const { return data_; }
  int32_t count() const { return count_; }
  // Sets the count within the capacity reserved.
  void SetCount(int32_t count) { count_ = count; }
  T& operator[](int32_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};
