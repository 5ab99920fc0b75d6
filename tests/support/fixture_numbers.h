#pragma once
// Numbers a locus can drive, for tests of loci without the calculations: a class-11 row whose objects keep a
// value and its defined word that the row exchanges (GObjClass::ExchangeValue), and points placed at
// (100 + the value, 100) by the plotted-value method, which note every value they see.
#include <vector>

#include "model/genus_table.h"
#include "model/gobj.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/scoped_tables.h"

namespace vmrtest {

// The class part of a fixture number.
struct FixtureNumber {
  double value;
  int32_t defined;
};

class FixtureNumbers {
 public:
  FixtureNumbers();
  ~FixtureNumbers();
  FixtureNumbers(const FixtureNumbers&) = delete;
  FixtureNumbers& operator=(const FixtureNumbers&) = delete;

  // A number of the genus (a parameter, a distance or an angle parameter) in the sketch.
  static GObj* AddNumber(FixtureSketch& sketch, GenusIndex genus, double value);
  // A point of the sketch that the number places, computed.
  static GObj* AddPointOf(FixtureSketch& sketch, GObj* number);
  static FixtureNumber& NumberOf(GObj* number);
  // The values the points were computed with, oldest first.
  std::vector<double>& seen() { return seen_; }

 private:
  ScopedClassRows rows_;
  ScopedMethodOps methods_;
  std::vector<double> seen_;
};

}  // namespace vmrtest
