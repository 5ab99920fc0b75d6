#pragma once
// The dialogs the engine asks for by kind: a table of makers, each of which builds its dialog over the
// engine's data and callback, runs it modally and answers true when it ended with OK. The shell installs
// the table at start; kinds without a maker run nothing and answer false.
#include <cstdint>
#include <span>

class CVMRDialog;

using DialogMaker = bool (*)(void* owner, void* callback, void* data, uint32_t value);
struct DialogMakerEntry {
  int kind;
  DialogMaker maker;
};
std::span<const DialogMakerEntry> DialogMakers();

// Runs a dialog built by a maker: the value becomes its help topic; true when it ended with OK.
bool RunMadeDialog(CVMRDialog* dialog, uint32_t value);
