#pragma once
// The animated move of a merge: the point (or picture) glides to where it is merged in 25 steps of about 20 ms, its
// dependents following and the views repainted at each step. A slow machine skips steps; a click or a key
// ends the move at the target at once.

struct GObj;

constexpr int kMoveAnimationSteps = 25;
constexpr int kMoveStepMilliseconds = 20;

// Moves the point from its position, or the picture from its corner (the top-left of its bounds), to
// (x, y); it ends exactly at (x, y).
void AnimateMoveToPoint(GObj* object, double x, double y);
