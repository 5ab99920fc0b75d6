#pragma once
// The status line's prompt: what a click or drag would do where the pointer is. The tool layer installs a
// prompt provider, a record whose callback builds the text when the status line asks for it, and marks the
// prompt changed; an idle task of priority 5 then fetches the text once and shows it through the host's
// SetStatusText. Several changes between two idle turns cost one build, and a request for the prompt
// already installed costs nothing.
#include <cstdint>

#include "model/genera.h"

struct GObj;
struct IdleTask;
struct PromptProvider;

// Builds the provider's text into a new block (EngineAlloc; the prompt takes it over) at *text, or leaves
// *text null when there is none or memory is short.
using PromptBuildOp = void (*)(char16_t** text, const PromptProvider* provider);

// A caller-owned, long-lived provider record.
struct PromptProvider {
  PromptBuildOp build;
  uint32_t argument;
};

// String groups of the prompts: the construction and custom tools' prompts, and the hover hints by hover
// kind.
constexpr int kToolPromptGroup = 15;
constexpr int kHoverHintGroup = 16;
// The prompt number that shows no tool prompt.
constexpr int32_t kNoToolPrompt = 12;
// The idle-task priority of the prompt.
constexpr int32_t kStatusPromptPriority = 5;

// The default provider's build: item argument of the hover hints, at most 255 characters.
void LoadHoverHint(char16_t** text, const PromptProvider* provider);
// Installs the default provider with the hover kind's hint, unless that hint is installed already, and
// queues the prompt task.
void ScheduleStatusPrompt(int32_t hoverKind);
// Installs a provider unless one with the same callback and argument is installed; shows its text at once
// with now, else queues the prompt task.
void SetPromptProvider(const PromptProvider* provider, int now);
// Removes the installed provider (nothing when none is): the status line goes back to its idle prompt.
void ResetStatusPrompt(int now);
// The status side's accessor: when the prompt changed, rebuilds it through the provider and answers true;
// *text is the current text (null for none) and stays owned by the prompt.
bool TakeStatusPrompt(const char16_t** text);
// Shows a pending prompt at once and drops its idle task.
void FlushPendingStatusPrompt();
// Queues the prompt task with the prompt marked changed, so that the status line is shown again (the
// selection phrase when no provider gives a text).
void RefreshStatusPrompt();
// Marks an installed provider's text changed and queues the prompt task (a new tool shows its prompt again).
void RefreshInstalledPrompt();
// Forgets the provider, the text and the task (engine stop).
void FreeStatusPrompt();
// The prompt's idle task (for tests and the status side).
const IdleTask& StatusPromptTask();

// The construction and custom tools' prompt: a text of the tool prompt group with ^A the genus name.
struct ToolPromptRequest {
  GenusIndex genus;
  int32_t prompt;
  GObj* object;
};
struct ToolPrompt {
  GenusIndex genus;
  int32_t prompt;
  GObj* object;
  uint32_t changeCounter;
};
const ToolPrompt& CurrentToolPrompt();
// Null or prompt kNoToolPrompt takes the tool prompt down; otherwise the request becomes the prompt (prompt 0
// reads as 1 except under the custom tool and the custom-tools button) and its builder the provider.
void SetToolPrompt(const ToolPromptRequest* request);
// The tool prompt's build: item n of the tool prompt group, at most 511 characters, ^A the genus's title (for
// item 0 the named object with its label when there is one).
void BuildToolPrompt(char16_t** text, const PromptProvider* provider);
