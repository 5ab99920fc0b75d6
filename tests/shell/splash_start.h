#pragma once
// The shell tests start without the start-up splash (the shell fixture switches it off), so that their first
// clicks and keys reach the program. A fixture that wants the program as a user starts it, splash and all,
// derives from StartWithSplash ahead of ProgramTest: the next program started shows the splash. A fixture
// whose program starts with arguments (documents named on the command line) asks for them the same way.
#include <QStringList>

namespace vmrtest {

// The next ProgramTest starts the program with its start-up splash switched on.
void StartNextProgramWithSplash();
// Whether the next start was asked to show the splash; clears the request.
bool TakeSplashStartRequest();

// The next ProgramTest starts the program with these command-line arguments; taking them clears them.
void StartNextProgramWith(const QStringList& arguments);
QStringList TakeStartArguments();

struct StartWithSplash {
  StartWithSplash() { StartNextProgramWithSplash(); }
};

}  // namespace vmrtest
