#pragma once
// The action buttons that keep running after a press: animate and move buttons (their motions), presentations
// (of other buttons, all at once or one after another) and sound buttons (a playing function). A running
// button counts its running activities; a button a presentation started remembers that presenter and holds
// one of its running units. Presentations waiting for their pause or elapsed time and playing sound buttons
// sit in their sketch's timer list, which the sketch tick services.
#include <cstdint>

#include "platform/result_codes.h"

struct GObj;

// Presentation flag bits besides sequential.
constexpr uint16_t kPresentationDeselect = 0x2;
constexpr uint16_t kPresentationStopMotions = 0x4;
constexpr uint16_t kPresentationEraseTraces = 0x8;
// When a presentation stops (its flags' bits 4 and 5).
constexpr int kPresentationStopsAfterLast = 0;
constexpr int kPresentationStopsAfterFirst = 1;
constexpr int kPresentationStopsAfterTime = 2;
int PresentationStopRule(const GObj* presentation);
// Move buttons: the option bit that captures the destination where it is at the press (clear: follow it).
constexpr uint16_t kMoveToInitialDestination = 0x1;
// Speed presets of move buttons beside medium.
constexpr uint16_t kMoveSpeedSlow = 0;
constexpr uint16_t kMoveSpeedFast = 2;
constexpr uint16_t kMoveSpeedInstant = 3;

// Whether the button has running activities.
bool ButtonIsRunning(const GObj* button);

// The presses of the kinds that run; a press of a running button stops it.
AlertCode PerformAnimateButton(GObj* button);
AlertCode PerformMoveButton(GObj* button);
AlertCode PerformPresentation(GObj* button);
AlertCode PerformSoundButton(GObj* button);

// A sequential presentation presents its next targets until one keeps running or its pause begins.
AlertCode PresentNextStep(GObj* presentation);
// Stops what the presentation started and the presentation itself.
void FinishPresentation(GObj* presentation);

// One more running activity of the button (the first one redraws it).
void ButtonActivityStarted(GObj* button);
// One running activity of the button ended; the last one ends the unit it holds of its presenter.
void ButtonActivityEnded(GObj* button);
// Stops a button that is destroyed or hidden: its motions, its player, its place in the timer list, and what
// it presents forgets it.
void StopButton(GObj* button);
// Stops every sound button of the current sketch.
void ReleaseSoundButtons();

// The button's timer fires the given tenths of a second from now (at once for 0); the button joins the end
// of the current sketch's timer list.
void ScheduleButtonTimer(GObj* button, int32_t tenths);
// One look at the current sketch's timer list: presentations whose time came go on or finish, players refill.
void ServiceButtonTimers();
