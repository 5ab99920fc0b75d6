/*
 * Keeps the single prompt of the status line and decides when its text is built. Installing or
 * removing a provider only marks the prompt changed; TakeStatusPrompt builds the text later,
 * reached from the idle task or from a flush, and ShowPrompt hands it to the host. The hover hints
 * and the tool prompt are separate providers for the same slot, so installing one displaces the
 * other. The prompt owns the text block and frees it at the next rebuild, so a pointer taken
 * earlier must not be kept.
 */
#include "interact/menus/status_prompts.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/tool_apply.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/selection_census.h"
#include "interact/tools/construction_tracking.h"
#include "model/gobj.h"
#include "text/sentences/text_templates.h"

namespace {

constexpr int32_t kHoverHintCount = 59;
constexpr int32_t kToolPromptCount = 11;
constexpr int kHoverHintLength = 255;
constexpr int kToolPromptLength = 511;

// The prompt of the program: the installed provider with the callback and argument it had when installed
// (to recognise a repeated request), whether the text must be built again, the text, and the idle task that
// shows it.
struct PromptState {
  const PromptProvider* provider;
  // Copies of the provider's fields, not reads through the pointer: ScheduleStatusPrompt and
  // SetToolPrompt change the argument of a record that may still be installed, and a comparison
  // with the live record would then find no difference.
  PromptBuildOp recordedBuild;
  uint32_t recordedArgument;
  bool changed;
  char16_t* text;
  IdleTask task;
};
PromptState gPrompt = {};

// The default provider: the hint of a hover kind.
PromptProvider gHoverHint = {LoadHoverHint, 0};

// The construction and custom tools' prompt and its provider.
ToolPrompt gToolPrompt = {Genus::kNone, kNoToolPrompt, nullptr, 0};
PromptProvider gToolPromptProvider = {BuildToolPrompt, 0};

// A null or empty text falls back to the selection phrase, so removing the provider is enough to
// bring that phrase back.
void ShowPrompt(const char16_t* text) {
  std::u16string shown = text ? std::u16string(text) : std::u16string();
  if (shown.empty()) shown = SelectionPhrase();
  Host().SetStatusText(shown);
}

int PromptTaskStep(IdleTask*, int) {
  const char16_t* text = nullptr;
  if (TakeStatusPrompt(&text)) ShowPrompt(text);
  return 0;
}

// One task record serves all requests, so it must not be added again while active; later changes
// are picked up by the turn already queued.
void QueuePromptTask() {
  if (!gPrompt.task.active) AddIdleTask(&gPrompt.task, PromptTaskStep, kStatusPromptPriority);
}

void Install(const PromptProvider* provider) {
  gPrompt.provider = provider;
  gPrompt.recordedBuild = provider->build;
  gPrompt.recordedArgument = provider->argument;
  gPrompt.changed = true;
}

// The pointer test matters after ResetStatusPrompt, which leaves the recorded pair behind; without
// it the same hint could not be installed again after a reset.
bool IsInstalled(PromptBuildOp build, uint32_t argument) {
  return gPrompt.provider && gPrompt.recordedBuild == build && gPrompt.recordedArgument == argument;
}

void UpdateStatus(int now) {
  if (!now) {
    QueuePromptTask();
    return;
  }
  FlushPendingStatusPrompt();
}

// A new zero-terminated block holding the text, cut to limit characters; null when memory is short.
char16_t* NewText(const std::u16string& text, int limit) {
  // The limit counts UTF-16 units without the terminator: 300 units under a limit of 255 give a
  // block of 256.
  const size_t n = std::min(text.size(), static_cast<size_t>(limit));
  auto* block = static_cast<char16_t*>(EngineAlloc((n + 1) * sizeof(char16_t), 0));
  if (!block) return nullptr;
  text.copy(block, n);
  block[n] = 0;
  return block;
}

}  // namespace

void LoadHoverHint(char16_t** text, const PromptProvider* provider) {
  *text = nullptr;
  // A negative hover kind, stored unsigned, turns negative again here and is refused; kinds 0 to
  // 58 have a hint.
  const auto kind = static_cast<int32_t>(provider->argument);
  if (kind < 0 || kind >= kHoverHintCount) return;
  *text = NewText(GroupString(kHoverHintGroup, kind), kHoverHintLength);
}

void ScheduleStatusPrompt(int32_t hoverKind) {
  gHoverHint.argument = static_cast<uint32_t>(hoverKind);
  if (IsInstalled(gHoverHint.build, gHoverHint.argument)) return;
  Install(&gHoverHint);
  QueuePromptTask();
}

void SetPromptProvider(const PromptProvider* provider, int now) {
  if (!provider || IsInstalled(provider->build, provider->argument)) return;
  Install(provider);
  UpdateStatus(now);
}

void ResetStatusPrompt(int now) {
  if (!gPrompt.provider) return;
  gPrompt.provider = nullptr;
  gPrompt.changed = true;
  UpdateStatus(now);
}

bool TakeStatusPrompt(const char16_t** text) {
  if (gPrompt.changed) {
    // Cleared before the callback runs, so a change marked during the build stays pending for the
    // next take.
    gPrompt.changed = false;
    std::free(gPrompt.text);
    gPrompt.text = nullptr;
    if (gPrompt.provider) gPrompt.provider->build(&gPrompt.text, gPrompt.provider);
    if (text) *text = gPrompt.text;
    return true;
  }
  if (text) *text = gPrompt.text;
  return false;
}

void FlushPendingStatusPrompt() {
  // The two can differ: a direct TakeStatusPrompt clears the flag but leaves the task queued, and
  // the task must still be removed.
  if (!gPrompt.changed && !gPrompt.task.active) return;
  if (gPrompt.task.active) RemoveIdleTask(&gPrompt.task);
  const char16_t* text = nullptr;
  if (TakeStatusPrompt(&text)) ShowPrompt(text);
}

void RefreshStatusPrompt() {
  gPrompt.changed = true;
  QueuePromptTask();
}

void RefreshInstalledPrompt() {
  if (!gPrompt.provider) return;
  gPrompt.changed = true;
  QueuePromptTask();
}

void FreeStatusPrompt() {
  if (gPrompt.task.active) RemoveIdleTask(&gPrompt.task);
  std::free(gPrompt.text);
  gPrompt.text = nullptr;
  gPrompt.provider = nullptr;
  gPrompt.recordedBuild = nullptr;
  gPrompt.recordedArgument = 0;
  gPrompt.changed = false;
  // The counter goes on instead of restarting, so that later tool prompts do not repeat an
  // argument used before.
  gToolPrompt = {Genus::kNone, kNoToolPrompt, nullptr, gToolPrompt.changeCounter + 1};
}

const IdleTask& StatusPromptTask() { return gPrompt.task; }

const ToolPrompt& CurrentToolPrompt() { return gToolPrompt; }

void SetToolPrompt(const ToolPromptRequest* request) {
  if (!request || request->prompt == kNoToolPrompt) {
    if (gToolPrompt.prompt == kNoToolPrompt) return;
    gToolPrompt = {Genus::kNone, kNoToolPrompt, nullptr, gToolPrompt.changeCounter + 1};
    if (gPrompt.provider) {
      gPrompt.provider = nullptr;
      gPrompt.changed = true;
      QueuePromptTask();
    }
    return;
  }
  int32_t prompt = request->prompt;
  const int32_t tool = CurrentToolType();
  if (prompt == 0 && tool != ToolType::kCustomTool && tool != ToolType::kCustomToolsButton) prompt = 1;
  // Compared after prompt 0 has been turned into 1, so a repeated request for 0 matches the stored
  // 1 and costs no rebuild.
  if (request->genus == gToolPrompt.genus && prompt == gToolPrompt.prompt && request->object == gToolPrompt.object)
    return;
  gToolPrompt = {request->genus, prompt, request->object, gToolPrompt.changeCounter + 1};
  // The counter is the provider's argument, so that every change is a new request.
  gToolPromptProvider.argument = gToolPrompt.changeCounter;
  SetPromptProvider(&gToolPromptProvider, 0);
}

void BuildToolPrompt(char16_t** text, const PromptProvider*) {
  *text = nullptr;
  const ToolPrompt& prompt = gToolPrompt;
  if (prompt.prompt < 0 || prompt.prompt >= kToolPromptCount) return;
  if (CurrentToolType() == ToolType::kCustomTool && CurrentToolTracking().toolSketch) {
    BuildCustomToolPrompt(text, prompt.prompt, prompt.genus);
    return;
  }
  const std::u16string source = GroupString(kToolPromptGroup, prompt.prompt);
  // ^A: the genus's title; for item 0 the given to match, named with its genus and label, and ^B its
  // number among the givens, which stand first in the tool sketch.
  TemplateArgument arguments[2] = {{2, static_cast<uintptr_t>(ToU32(prompt.genus)), 0}, {0, 1, 0}};
  if (prompt.prompt == 0 && prompt.object) {
    arguments[0] = {3, reinterpret_cast<uintptr_t>(prompt.object), 2};
    // toolIndex counts from 0 and the text from 1: index 2 reads as 3, and a negative index gives
    // 1.
    arguments[1].a = static_cast<uintptr_t>(prompt.object->toolIndex >= 0 ? prompt.object->toolIndex + 1 : 1);
  }
  char16_t expanded[kToolPromptLength + 1] = {};
  ExpandTemplate(expanded, arguments, source.c_str(), 2, kToolPromptLength + 1);
  *text = NewText(expanded, kToolPromptLength);
}
