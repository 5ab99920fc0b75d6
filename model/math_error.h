#pragma once
// The maths library's error indicator: invalid operations, division by zero and overflow raised by
// floating-point arithmetic since it was last cleared.

void ClearMathError();
bool MathErrorRaised();
