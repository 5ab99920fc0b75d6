#pragma once
// Engine start-up and shut-down. The start runs every folder's registrations (class rows, construction
// methods, path interfaces, snapshot kinds and the services each folder gives the ones below it), then sets
// up memory, streams, colours, preferences, drawing metrics and the shared resource registry. A start that
// fails leaves nothing behind. The shut-down undoes it in reverse and puts every registration back.

// True when the engine is up. Runs once, on the user-interface thread.
bool StartEngine();
// Writes the preferences file when the pending-quit request's save value is non-zero, then takes everything
// down. Runs after all documents are closed.
void ShutDownEngine();
// True between a successful StartEngine and ShutDownEngine.
bool EngineRunning();
