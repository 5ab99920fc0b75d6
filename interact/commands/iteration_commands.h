#pragma once
// What the commands, keys and the selection census do with iterations: Iterate and Iterate to Depth, Increase
// and Decrease Iterations (the change-iterations action), the "+", "-" and "!" keys on selected iterated images,
// and the map count and depth changes the census asks about. The work itself is the iteration kind's
// (kinds/loci/iterations.h).
#include <memory>

// Registers the action and installs the keyboard's and the census's iteration operations for the scope's
// lifetime, putting back what they replaced.
class IterationCommandsScope {
 public:
  IterationCommandsScope();
  ~IterationCommandsScope();
  IterationCommandsScope(const IterationCommandsScope&) = delete;
  IterationCommandsScope& operator=(const IterationCommandsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
