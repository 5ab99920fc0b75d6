#pragma once
// The motion engine's services to the folders below it: the model's motion record (stepping on the sketch
// tick, stopping, the activity word, the drag calls the tool layer makes), the undo log's stop of the
// motions of an object it restores and its parameter values, the rows of the six motion kinds, and the
// motion commands (Animate, Change Speed, Stop, Pause). Installed whole at engine start; the scope puts the
// previous records back.
#include <memory>

// Installs the motion engine's operations for the scope's lifetime.
class MotionEngineScope {
 public:
  MotionEngineScope();
  ~MotionEngineScope();
  MotionEngineScope(const MotionEngineScope&) = delete;
  MotionEngineScope& operator=(const MotionEngineScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
