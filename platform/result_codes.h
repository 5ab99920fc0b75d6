#pragma once
// Result codes. One number space with the alert table: an operation's result names the message the user
// sees. 0 success; 1..19 warnings (the operation went on; the largest met is reported at the end);
// 20 and above failures (the operation stopped).
#include <cstdint>

using ResultCode = int32_t;
// The same number seen as the message it names in the alert table.
using AlertCode = ResultCode;

constexpr ResultCode kResultOk = 0;
constexpr ResultCode kResultRecordShort = 3;          // a record was shorter than its reader expected
constexpr ResultCode kResultRecordLong = 4;           // a record was longer than its reader expected
constexpr ResultCode kResultSavedWithLoss = 5;        // saved in a form that keeps less than the object holds
constexpr ResultCode kResultUnrecognisedObject = 12;  // a stored object of a kind this program does not know
constexpr ResultCode kResultNotSaveable = 13;         // an object the format being written cannot hold (left out)
constexpr ResultCode kResultFirstFailure = 20;        // codes from here on stop the operation
constexpr ResultCode kResultOutOfMemory = 100;
constexpr ResultCode kResultFailed = 101;     // failed without a particular reason, or nothing to do
constexpr ResultCode kResultCancelled = 105;  // cancelled by the user; never shown

constexpr bool IsFailure(ResultCode code) { return code >= kResultFirstFailure; }
constexpr bool IsWarning(ResultCode code) { return code > 0 && code < kResultFirstFailure; }

// Keeps the larger of the running result and a new code; returns true while the caller may go on
// (the accumulated result is still below 20).
constexpr bool AccumulateResult(ResultCode& accumulated, ResultCode code) {
  if (code > accumulated) accumulated = code;
  return !IsFailure(accumulated);
}
