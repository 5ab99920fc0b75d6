// Headers nearly every test source includes, compiled once per test program (see vmr_add_test_program).
// Only library headers: a project header here would hide a missing include in a test source. No Qt headers
// either: they define slots, signals and emit as macros, which engine headers may use as names.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
