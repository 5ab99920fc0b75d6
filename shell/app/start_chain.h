#pragma once
// The start chain of the subsystems, counted so that the stop undoes exactly what started: 1 the thread
// library, 2 the user-interface fonts, 3 the engine (StartEngine), 4 the foundation stage (InitFoundation),
// 5 the font table.
class FontTable;

class StartChain {
 public:
  // False when a stage fails; the stages before it stay counted for StopSubsystems. Stages 2 and 5 build
  // and finish the font table given, when one is.
  bool StartSubsystems(FontTable* fonts = nullptr);
  // With 4: ShutdownFoundation, then ShutDownEngine; with 3: ShutDownEngine. The count becomes 0.
  void StopSubsystems();
  int count() const { return count_; }

 private:
  int count_ = 0;
};
