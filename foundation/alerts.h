#pragma once
// The alert table and the operations that show its messages through the host services.
#include "foundation/result_codes.h"

// Shows the message of a code (0 and 105 show nothing). keepIdle 0 suspends idle tasks while it is up.
int ShowAlert(ResultCode code, int keepIdle);
// Asks with OK/Cancel (okCancel set) or Yes/No; 1 for OK or Yes.
int AskAlert(ResultCode code, int okCancel, int keepIdle);
