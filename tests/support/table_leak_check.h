#pragma once
// The check every test program runs after each test: no class row, construction-method operation or
// installed operation record is left other than it was before the test. A test that leaves one changed
// fails, and the check puts the tables back so that the tests after it start from the same state.

namespace vmrtest {

// Adds the check to GoogleTest's listeners; called by the test programs' main before RUN_ALL_TESTS.
void AddTableLeakCheck();

}  // namespace vmrtest
