#pragma once
// The shell tests start without the start-up splash (the shell fixture switches it off), so that their first
// clicks and keys reach the program. A fixture that wants the program as a user starts it, splash and all,
// derives from StartWithSplash ahead of ProgramTest: the next program started shows the splash.

namespace vmrtest {

// The next ProgramTest starts the program with its start-up splash switched on.
void StartNextProgramWithSplash();
// Whether the next start was asked to show the splash; clears the request.
bool TakeSplashStartRequest();

struct StartWithSplash {
  StartWithSplash() { StartNextProgramWithSplash(); }
};

}  // namespace vmrtest
