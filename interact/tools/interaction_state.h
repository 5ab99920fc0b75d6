#pragma once
// The interaction state of the pointer: what the sketch view's press, move and release events are doing at
// the moment. The tool layer owns the value; the command layer reads it to decide whether a command may run
// now, and ends a hover tracking callback before one runs.
#include <cstdint>

enum class InteractionState : int32_t {
  kIdle = 0,
  kPressedOnObject = 1,       // pressed on an object, the drag has not started
  kDraggingObjects = 2,       // dragging objects
  kDraggingLabel = 3,         // dragging a label
  kAltScroll = 4,             // scrolling the window with Alt held
  kTrackingHover = 5,         // a tracking callback owns the pointer (hover)
  kTrackingPressed = 6,       // a tracking callback owns a pressed pointer
  kConstructionTracking = 7,  // a construction tool tracks the pointer
  kTextPressed = 8,           // the text tool pressed on empty space, the rectangle not started
  kTextRectangle = 9,         // the text tool dragging a caption rectangle
  kBalloonPress = 10,         // pressing in an information balloon
  kButtonPress = 11,          // pressing an action button
  kDraggingPlotEnd = 12,      // dragging the end point of a plot or locus
  kOleDragOver = 13,          // a drag from another program is over a view
  kMarquee = 14,              // the arrow tool dragging a selection marquee
};

// The state in force.
InteractionState CurrentInteractionState();
// Stores the state as it stands; the tool layer ends a hover tracking callback first when it leaves state 5.
void StoreInteractionState(InteractionState state);

// Holds a state for the scope's lifetime, then puts back the state found on entry.
class InteractionStateScope {
 public:
  explicit InteractionStateScope(InteractionState state) : previous_(CurrentInteractionState()) {
    StoreInteractionState(state);
  }
  ~InteractionStateScope() { StoreInteractionState(previous_); }
  InteractionStateScope(const InteractionStateScope&) = delete;
  InteractionStateScope& operator=(const InteractionStateScope&) = delete;

 private:
  InteractionState previous_;
};
