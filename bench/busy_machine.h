#pragma once
// A loaded machine for benchmarks that compare the worker pool with one processor: every processor kept busy
// by a spinning thread from the object's construction to its destruction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class BusyMachine {
 public:
  // Starts the spinning threads when busy is set; otherwise the machine is left as it is.
  explicit BusyMachine(bool busy) {
    if (!busy) return;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        uint64_t x = 1;
        while (!stop_.load(std::memory_order_relaxed)) {
          for (int k = 0; k < 1000; ++k) x = x * 6364136223846793005u + 1442695040888963407u;
          benchmark::DoNotOptimize(x);
        }
      });
    }
  }
  ~BusyMachine() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};
