#pragma once
// The sketch tick: a timed idle task of 33 ms per sketch, installed while something in the sketch needs
// periodic service (motions and drags, fading traces, the caret, buttons, balloons). Background sketches
// may tick more slowly while ticks run late.
#include <cstdint>

struct Sketch;
struct SketchTickRecord;

constexpr int32_t kSketchTickMs = 33;
// A tick more than this late raises the background delay.
constexpr int32_t kTickLateMs = 100;
constexpr int32_t kBackgroundDelayStepUp = 30;
constexpr int32_t kBackgroundDelayStepDown = 15;
constexpr int32_t kBackgroundDelayCeiling = 250;

// The extra delay of background sketches in milliseconds: 0 .. 270.
int32_t BackgroundTickDelay();
void SetBackgroundTickDelay(int32_t milliseconds);

// Links the sketch's tick as a timed task, due at once; an installed tick stays as it is. The tick leaves
// the idle list after a tick in which nothing wanted more ticks, or when the sketch's activity stops.
void InstallSketchTick(Sketch* sketch);
// One tick of a sketch (null: the current sketch's). Non-zero when something ran that wants more ticks.
int SketchTick(SketchTickRecord* record);
// Ticks between two fade steps of traces for the current sketch's fade setting: max(1, (17 - s) × 2 / 4).
int32_t LayerFadeSteps();
// One idle run that adapts the background delay: +30 ms (while below 250) when a tick ran late, else -15 ms
// down to 0. Returns what the idle run returned.
int RunIdleTasksAdaptive();
// The same adaptation, for timed loops that run the idle tasks themselves.
void AdaptBackgroundTickDelay(int late);
