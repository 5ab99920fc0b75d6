#include <gtest/gtest.h>

#include <vector>

#include "platform/result_codes.h"

namespace result_codes_test {

// A caller keeps the largest code met and stops at the first code of 20 or more.
TEST(ResultCodes, AccumulateKeepsLargestAndStopsAtFailure) {
  struct Case {
    std::vector<ResultCode> codes;
    ResultCode result;
    size_t stepsTaken;
  } cases[] = {
      {{0, 0, 0}, 0, 3},
      {{3, 1, 4, 0}, 4, 4},
      {{4, 22, 3}, 22, 2},
      {{1, kResultOutOfMemory, 0}, kResultOutOfMemory, 2},
      {{kResultCancelled, 0}, kResultCancelled, 1},
      {{19, 20}, 20, 2},
  };
  for (const auto& c : cases) {
    ResultCode result = kResultOk;
    size_t steps = 0;
    for (ResultCode code : c.codes) {
      ++steps;
      if (!AccumulateResult(result, code)) break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(steps, c.stepsTaken);
  }
}

}  // namespace result_codes_test
