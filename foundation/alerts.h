#pragma once
// The alert table and the operations that show its messages through the host services.
#include <cstdint>
#include <span>

#include "platform/result_codes.h"

// One message of the alert table. Title and text are indexes in string group 9; the help link is an index in
// string group 21 (0: no Help button); notice 1 lets the operation go on, 0 is a failure (shown with a
// warning sign; both only inform and close with OK).
struct AlertRecord {
  uint32_t code;
  uint16_t titleIndex;
  uint16_t textIndex;
  uint32_t helpLink;
  uint32_t notice;
};

// The rows in table order.
std::span<const AlertRecord> AlertTable();
// The first row with the code, or the generic "Error" row for a code the table does not hold.
const AlertRecord& FindAlert(AlertCode code);

// Shows the message of a code (0, 105 and 206 show nothing) and returns the host service's result (0 when nothing
// was shown). keepIdle 0 suspends idle tasks while it is up.
int ShowAlert(ResultCode code, int keepIdle);
// Asks with OK/Cancel (okCancel set) or Yes/No; 1 for OK or Yes. Code 0 answers 1 and 105 answers 0 unasked.
int AskAlert(ResultCode code, int okCancel, int keepIdle);
