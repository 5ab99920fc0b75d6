// The names of classes, genera and construction methods against the tables they name: each name is checked
// against what it claims (a class's row, a genus's title, the class or genus a method builds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "resources/string_table.h"
#include "tests/support/support.h"

namespace vocabulary_test {

// Pairs identifiers of the model's tables with their own spelling, so that a name can be held
// against the record it stands for. The genus and method lists are built from such pairs; genus
// names are compared with titles from the string resources, while ClaimOf reads method names by
// exact genus, prefix and suffix. The class test works from a separate list of class and method
// numbers. Sets of numbers already met, together with the table counts, keep the class and genus
// lists complete and free of duplicates, and the method list must also stand in table order. A new
// class, genus or method therefore fails here until it is listed.
template <typename T>
struct Named {
  T value;
  std::string name;
};
// The # operator turns the identifier into text, so value and name cannot drift apart:
// NAMED(Genus, kPoint) gives {Genus::kPoint, "kPoint"}. The leading k stays in the string, and the
// lookups by name below depend on it.
#define NAMED(space, name) \
  { space::name, #name }

// Letters only, in lower case: "Pre-image" and "kPreImage" both give "preimage".
std::string Letters(std::string text) {
  // The k goes only when a capital follows, so an ordinary word that begins with k keeps its first
  // letter. The size test comes first because text[1] is read next. The parameter is a copy, so
  // the erase does not reach the caller's string.
  if (text.size() > 1 && text[0] == 'k' && std::isupper(static_cast<unsigned char>(text[1]))) text.erase(0, 1);
  std::string letters;
  for (char c : text) {
    // The cast matters because isalpha is undefined for a negative char, which a UTF-8 byte can be
    // where char is signed. Spaces, hyphens and digits drop out here, which lets a title of
    // several words match an identifier written in one.
    if (std::isalpha(static_cast<unsigned char>(c))) letters += static_cast<char>(std::tolower(c));
  }
  return letters;
}

// The size test must come first: with a shorter s the unsigned subtraction would wrap and compare
// would throw for a position past the end. An empty end matches any string.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Every class by name, with a method named after what it builds.
TEST(Vocabulary, ClassesNameTheirRowsAndTheMethodsThatBuildThem) {
  // One row per class. The method is one example of a builder, not the sole one: kPoint is paired
  // with kMidpoint here, though kFree is also expected to give a point in ClaimOf.
  struct Case {
    uint32_t cls;
    ConstraintIndex method;
  } cases[] = {
      {ObjClass::kCaption, Method::kCoordinates},
      {ObjClass::kPoint, Method::kMidpoint},
      {ObjClass::kStraight, Method::kSegment},
      {ObjClass::kCircle, Method::kCircleByCentreAndPoint},
      {ObjClass::kPolygon, Method::kPolygon},
      {ObjClass::kCircleInterior, Method::kCircleInterior},
      {ObjClass::kPlot, Method::kFunctionPlot},
      {ObjClass::kMeasurement, Method::kMeasureLength},
      {ObjClass::kCoordinateSystem, Method::kCoordinateSystem},
      {ObjClass::kAxis, Method::kAxisByUnitPoint},
      {ObjClass::kButton, Method::kActionButton},
      {ObjClass::kCalculation, Method::kCalculation},
      {ObjClass::kArc, Method::kArcOnCircle},
      {ObjClass::kArcInterior, Method::kArcSector},
      {ObjClass::kIterationRule, Method::kIterationRule},
      {ObjClass::kIteratedImage, Method::kIteratedImage},
      {ObjClass::kPicture, Method::kPictureAtCorner},
      {ObjClass::kTable, Method::kTable},
      {ObjClass::kAngleMarker, Method::kSimpleAngleMarker},
      {ObjClass::kTickMark, Method::kTickMark},
  };
  // Class numbers met so far, used both to catch a class listed twice and to count the distinct
  // ones after the loop.
  std::set<uint32_t> classes;
  for (const Case& c : cases) {
    EXPECT_TRUE(classes.insert(c.cls).second) << c.cls;
    // The row found under a number must carry that same number, which catches a class table whose
    // rows have been shifted or swapped.
    EXPECT_EQ(GObjClassOf(c.cls).ClassId, c.cls);
    // Ties the two tables together: the method's record has to name the class it is paired with.
    // The message prints the method's number, since the list holds no names.
    EXPECT_EQ(ConstraintAt(c.method).ResultClass, c.cls) << "method " << ToU32(c.method);
  }
  // With duplicates ruled out in the loop, equal counts mean that no class of the table is left
  // out. Adding a class to the table needs a row in the list above.
  EXPECT_EQ(classes.size(), static_cast<size_t>(kGObjClassCount));
}

// Every genus by name; the name is its title unless titles repeat, when the title is given.
std::vector<Named<GenusIndex>> AllGenera() {
  // The order is free here, unlike in AllMethods: the tests put these entries into a set or a map
  // before judging them. The spelling does matter, as it is compared with the title and is also
  // the key by which ClaimOf finds a genus.
  return {
      NAMED(Genus, kNone),
      NAMED(Genus, kObject),
      NAMED(Genus, kGeometric),
      NAMED(Genus, kPointLike),
      NAMED(Genus, kPoint),
      NAMED(Genus, kPath),
      NAMED(Genus, kGeometricPath),
      NAMED(Genus, kStraight),
      NAMED(Genus, kCurve),
      NAMED(Genus, kInterior),
      NAMED(Genus, kPointOnPath),
      NAMED(Genus, kMidpoint),
      NAMED(Genus, kLine),
      NAMED(Genus, kRay),
      NAMED(Genus, kSegment),
      NAMED(Genus, kPolygon),
      NAMED(Genus, kCircleInterior),
      NAMED(Genus, kText),
      NAMED(Genus, kMeasurementText),
      NAMED(Genus, kCaption),
      NAMED(Genus, kActionButton),
      NAMED(Genus, kAnalyticMeasure),
      NAMED(Genus, kCircle),
      NAMED(Genus, kArcObject),
      NAMED(Genus, kArc),
      NAMED(Genus, kArcInterior),
      NAMED(Genus, kArcSector),
      NAMED(Genus, kArcSegment),
      NAMED(Genus, kMeasurement),
      NAMED(Genus, kCoordinates),
      NAMED(Genus, kEquation),
      NAMED(Genus, kLinearEquation),
      NAMED(Genus, kQuadraticEquation),
      NAMED(Genus, kAxis),
      NAMED(Genus, kCoordinateSystem),
      NAMED(Genus, kUnitPoint),
      NAMED(Genus, kOriginPoint),
      NAMED(Genus, kLocus),
      NAMED(Genus, kObjectLocus),
      NAMED(Genus, kBisector),
      NAMED(Genus, kIntersection),
      NAMED(Genus, kParallelLine),
      NAMED(Genus, kPerpendicularLine),
      NAMED(Genus, kDistanceMeasurement),
      NAMED(Genus, kAngleMeasurement),
      NAMED(Genus, kAreaMeasurement),
      NAMED(Genus, kValueMeasurement),
      NAMED(Genus, kTriangle),
      NAMED(Genus, kQuadrilateral),
      NAMED(Genus, kPentagon),
      NAMED(Genus, kHexagon),
      NAMED(Genus, kIterationRule),
      NAMED(Genus, kIteratedImage),
      NAMED(Genus, kPlottedPoint),
      NAMED(Genus, kFunction),
      NAMED(Genus, kFunctionPlot),
      NAMED(Genus, kLinkedText),
      NAMED(Genus, kDerivative),
      NAMED(Genus, kExactDerivative),
      NAMED(Genus, kApproximateDerivative),
      NAMED(Genus, kDataDefinedFunction),
      NAMED(Genus, kImportedObject),
      NAMED(Genus, kPicture),
      NAMED(Genus, kDrawing),
      NAMED(Genus, kParameter),
      NAMED(Genus, kDistanceParameter),
      NAMED(Genus, kAngleParameter),
      NAMED(Genus, kTable),
      NAMED(Genus, kValueTable),
      NAMED(Genus, kIterationTable),
      NAMED(Genus, kTransformedPoint),
      NAMED(Genus, kTransformedPath),
      NAMED(Genus, kTransformedPicture),
      NAMED(Genus, kMarker),
      NAMED(Genus, kAngleMarker),
      NAMED(Genus, kTickMark),
      NAMED(Genus, kParametricPlot),
      NAMED(Genus, kDistance),
      NAMED(Genus, kCircleOrInterior),
      NAMED(Genus, kArea),
      NAMED(Genus, kGeometricPreImage),
      NAMED(Genus, kCircularCurve),
      NAMED(Genus, kAnyArea),
      NAMED(Genus, kPerimeteredInterior),
      NAMED(Genus, kPlottedPath),
      NAMED(Genus, kCircleOrArc),
      NAMED(Genus, kSimplePath),
      NAMED(Genus, kSimpleOrPlottedPath),
      NAMED(Genus, kPreImage),
      NAMED(Genus, kRayOrSegment),
  };
}

// Genus strings lie two numbers apart, starting with genus 1: genus 1 reads string 3072, genus 2
// reads 3074 and genus 5 reads 3080. Number 0 would wrap around to 3070, below the block, so the
// caller skips the genus without a title.
std::string GenusTitle(GenusIndex g) {
  std::string name = vmrtest::Utf8(FindResourceString(3072 + 2 * (ToU32(g) - 1)));
  // The title is the part before the first bar. Without a bar, find returns npos and substr gives
  // back the whole string.
  return name.substr(0, name.find('|'));
}

// Compares letters alone, so case, spaces and punctuation of a title do not count. A genus whose
// identifier differs from its title in its letters needs an entry in the map; a misspelt key there
// is simply not found, and the identifier is then compared with the title directly.
TEST(Vocabulary, GeneraFollowTheirTitles) {
  // Names that tell apart genera of one title, or say more than the title.
  const std::map<std::string, std::string> retitled = {
      {"kGeometric", "Object"},
      {"kPointLike", "Object"},
      {"kPath", "Path Object"},
      {"kGeometricPath", "Path Object"},
      {"kStraight", "Straight Object"},
      {"kPointOnPath", "Point"},
      {"kMeasurementText", "Measurement"},
      {"kArcObject", "Arc"},
      {"kObjectLocus", "Locus"},
      {"kValueMeasurement", "Measurement"},
      {"kLinkedText", "Text"},
      {"kExactDerivative", "Derivative"},
      {"kValueTable", "Table"},
      {"kIterationTable", "Table"},
      {"kCircleOrInterior", "Circle"},
      {"kGeometricPreImage", "Pre-image"},
      {"kCircularCurve", "Curve"},
      {"kAnyArea", "Area"},
      {"kCircleOrArc", "Circle or Simple Path"},
      {"kSimpleOrPlottedPath", "Simple Path"},
  };
  std::set<uint32_t> seen;
  for (const Named<GenusIndex>& g : AllGenera()) {
    // insert reports false in second when the number was already there, so two names for one genus
    // fail at the later one.
    EXPECT_TRUE(seen.insert(ToU32(g.value)).second) << g.name;
    if (g.value == Genus::kNone) continue;  // the root has no title
    // A given title replaces the name's own claim. For kGeometricPreImage the map gives
    // "Pre-image", and both sides become "preimage"; kMidpoint has no entry and claims "midpoint"
    // by itself.
    auto retitle = retitled.find(g.name);
    std::string claimed = retitle != retitled.end() ? retitle->second : g.name;
    EXPECT_EQ(Letters(GenusTitle(g.value)), Letters(claimed)) << g.name;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kGenusCount));
  // A set is ordered, so rbegin is the largest number. With n distinct unsigned numbers and a
  // largest of n - 1, the list must cover 0 to n - 1 without a gap, which the count on its own
  // would not show.
  EXPECT_EQ(*seen.rbegin() + 1, static_cast<uint32_t>(kGenusCount));
}

// Must be kept in the order of the constraint table, because MethodsBuildWhatTheirNamesSay
// compares each position with the method's number. A new method belongs at its own index, not at
// the end by habit.
std::vector<Named<ConstraintIndex>> AllMethods() {
  return {
      NAMED(Method, kFree),
      NAMED(Method, kMidpoint),
      NAMED(Method, kSegment),
      NAMED(Method, kCircleByCentreAndPoint),
      NAMED(Method, kCircleByCentreAndRadius),
      NAMED(Method, kPerpendicularLine),
      NAMED(Method, kParallelLine),
      NAMED(Method, kAngleBisector),
      NAMED(Method, kPolygon),
      NAMED(Method, kStraightIntersection),
      NAMED(Method, kCircleInterior),
      NAMED(Method, kFirstStraightCurveIntersection),
      NAMED(Method, kSecondStraightCurveIntersection),
      NAMED(Method, kFirstCurveIntersection),
      NAMED(Method, kSecondCurveIntersection),
      NAMED(Method, kPointOnPath),
      NAMED(Method, kIterationRule),
      NAMED(Method, kIterationRuleByValue),
      NAMED(Method, kIteratedImage),
      NAMED(Method, kTerminalPoint),
      NAMED(Method, kTranslateByVector),
      NAMED(Method, kTranslateByStoredOffsets),
      NAMED(Method, kTranslateByStoredXAndDistanceY),
      NAMED(Method, kTranslateByDistanceXAndStoredY),
      NAMED(Method, kTranslateByDistances),
      NAMED(Method, kTranslateByStoredPolar),
      NAMED(Method, kTranslateByStoredDistanceAtPointAngle),
      NAMED(Method, kTranslateByStoredDistanceAtAngle),
      NAMED(Method, kTranslateByStoredDistanceAtMarker),
      NAMED(Method, kTranslateByDistanceAtStoredAngle),
      NAMED(Method, kTranslateByDistanceAtPointAngle),
      NAMED(Method, kTranslateByDistanceAtAngle),
      NAMED(Method, kTranslateByDistanceAtMarker),
      NAMED(Method, kRotateByStoredAngle),
      NAMED(Method, kRotateByPointAngle),
      NAMED(Method, kRotateByAngle),
      NAMED(Method, kRotateByMarker),
      NAMED(Method, kDilateByStoredRatio),
      NAMED(Method, kDilateBySegmentRatio),
      NAMED(Method, kDilateByPointRatio),
      NAMED(Method, kDilateByValue),
      NAMED(Method, kReflect),
      NAMED(Method, kLocusAlongPath),
      NAMED(Method, kMeasureLength),
      NAMED(Method, kMeasureDistance),
      NAMED(Method, kMeasureDistanceToLine),
      NAMED(Method, kMeasurePerimeter),
      NAMED(Method, kMeasureCircumference),
      NAMED(Method, kMeasureAngle),
      NAMED(Method, kMeasureMarkedAngle),
      NAMED(Method, kMeasureArea),
      NAMED(Method, kMeasureArcAngle),
      NAMED(Method, kMeasureArcLength),
      NAMED(Method, kMeasureSlope),
      NAMED(Method, kMeasureRadius),
      NAMED(Method, kMeasureRatio),
      NAMED(Method, kCalculation),
      NAMED(Method, kCoordinates),
      NAMED(Method, kLinearEquation),
      NAMED(Method, kQuadraticEquation),
      NAMED(Method, kUnitPointHorizontal),
      NAMED(Method, kUnitPointVertical),
      NAMED(Method, kUnitPointSquare),
      NAMED(Method, kUnitPointRectangular),
      NAMED(Method, kUnitPointSquareOnAxes),
      NAMED(Method, kUnitPointRectangularOnAxes),
      NAMED(Method, kAxisByUnitPoint),
      NAMED(Method, kAxisByUnitDistance),
      NAMED(Method, kAxisOfUnitCircle),
      NAMED(Method, kCoordinateSystem),
      NAMED(Method, kActionButton),
      NAMED(Method, kLine),
      NAMED(Method, kRay),
      NAMED(Method, kMeasureAbscissa),
      NAMED(Method, kMeasureOrdinate),
      NAMED(Method, kMeasurePolarDistance),
      NAMED(Method, kMeasurePolarDirection),
      NAMED(Method, kPlottedPoint),
      NAMED(Method, kPlottedPointStoredXValueY),
      NAMED(Method, kPlottedPointValueXStoredY),
      NAMED(Method, kPlottedPointValues),
      NAMED(Method, kPlottedPolarPoint),
      NAMED(Method, kPlottedPolarPointStoredRValueAngle),
      NAMED(Method, kPlottedPolarPointValueRStoredAngle),
      NAMED(Method, kPlottedPolarPointValues),
      NAMED(Method, kFunction),
      NAMED(Method, kFunctionPlot),
      NAMED(Method, kTextWithReferences),
      NAMED(Method, kPolarCoordinates),
      NAMED(Method, kParametricColour),
      NAMED(Method, kDerivative),
      NAMED(Method, kArcOnCircle),
      NAMED(Method, kArcByCentre),
      NAMED(Method, kArcThroughPoints),
      NAMED(Method, kArcSector),
      NAMED(Method, kArcSegment),
      NAMED(Method, kPictureAtCorner),
      NAMED(Method, kPictureCentred),
      NAMED(Method, kPictureInRectangle),
      NAMED(Method, kPictureInParallelogram),
      NAMED(Method, kCroppedPicture),
      NAMED(Method, kDataDefinedFunction),
      NAMED(Method, kMeasureCoordinateDistance),
      NAMED(Method, kMeasureCoordinateSlope),
      NAMED(Method, kTextOnPoint),
      NAMED(Method, kTable),
      NAMED(Method, kIterationTable),
      NAMED(Method, kPerimeterIntersection),
      NAMED(Method, kLocusOverRange),
      NAMED(Method, kMeasurePositionOnPath),
      NAMED(Method, kPlottedValue),
      NAMED(Method, kPlottedStoredValue),
      NAMED(Method, kPathIntersection),
      NAMED(Method, kTransformedPicture),
      NAMED(Method, kTransformedPoint),
      NAMED(Method, kTransformedPath),
      NAMED(Method, kSimpleAngleMarker),
      NAMED(Method, kReflexAngleMarker),
      NAMED(Method, kCounterClockwiseAngleMarker),
      NAMED(Method, kClockwiseAngleMarker),
      NAMED(Method, kTickMark),
      NAMED(Method, kParametricPlot),
      NAMED(Method, kPolarParametricPlot),
  };
}

// What a method's name claims, read from its words: a genus it names exactly, or the first rule that
// matches. Each claim is a check of the method's record.
struct Claim {
  // Text for the failure message alone; it has no part in the verdict.
  std::string what;
  // The verdict, worked out while the record was at hand, so the caller needs to know nothing
  // about the rule that was applied.
  bool holds;
};

// The order of the rules is part of their meaning, since the first match decides. kTextOnPoint has
// to meet the kText prefix before the "Point" suffix, or it would be expected to build a point.
// The name and the record must belong to the same method, and genera maps names with their leading
// k to genus numbers.
Claim ClaimOf(const std::string& name, const ConstraintRecord& r, const std::map<std::string, GenusIndex>& genera) {
  // Asks about the record's result genus, with the claimed genus as the second argument. A return
  // other than 1 counts as no.
  auto isA = [&](GenusIndex g) { return GenusIsA(r.ResultGenus, g) == 1; };
  // The method's descriptive sentence, found by its index from string 4448 on. Only the
  // translation, rotation, dilation and reflection rules search it, and that search is
  // case-sensitive.
  std::string sentence = vmrtest::Utf8(FindResourceString(4448 + r.SentenceIndex));
  auto says = [&](const char* word) { return sentence.find(word) != std::string::npos; };
  // The transformations share these two markers in place of a class and genus of their own, so the
  // record's result fields cannot tell a rotation from a dilation. That is why those rules also
  // look for a word in the sentence.
  bool image = r.ResultClass == kResultClassOfImage && r.ResultGenus == Genus::kOfImage;
  // rfind with position 0 can match at the very start and nowhere else, which makes it a prefix
  // test.
  auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };

  // Comes first so that a name equal to a genus is held to that genus and not to a looser rule.
  // kArcSector is checked against Genus::kArcSector here and does not reach the kArc prefix, which
  // would ask for an arc.
  if (auto exact = genera.find(name); exact != genera.end()) return {"its genus", isA(exact->second)};
  // The class alone would not do, since other methods build points too; the template index of 0 is
  // what sets this one apart here.
  if (name == "kFree") return {"a free point", r.ResultClass == ObjClass::kPoint && r.TemplateIndex == 0};
  if (name == "kCalculation") return {"a calculation", r.ResultClass == ObjClass::kCalculation};
  if (name == "kParametricColour") return {"a coloured image", image && (r.Traits & kMethodComputesColour)};
  // Stands before the suffix rules and asks for the class alone, so the many kinds of measurement
  // share one rule whatever their genus.
  if (starts("kMeasure")) return {"a measurement", r.ResultClass == ObjClass::kMeasurement};
  if (starts("kTranslateBy")) return {"a translation", image && says("translation")};
  if (starts("kRotateBy")) return {"a rotation", image && says("rotation")};
  if (starts("kDilateBy")) return {"a dilation", image && says("dilation")};
  // The full word is needed: kReflexAngleMarker shares the letters "kRefle" but not the c, so it
  // passes on to the angle marker rule.
  if (starts("kReflect")) return {"a reflection", image && says("reflection")};
  if (starts("kLocus")) return {"a locus", r.ResultGenus == Genus::kOfLocus};
  // Covers the variants with stored or computed values, such as kPlottedPolarPointValues.
  // kPlottedPoint itself was already settled by its genus.
  if (starts("kPlotted")) return {"a plotted point", isA(Genus::kPlottedPoint)};
  if (starts("kUnitPoint")) return {"a unit point", isA(Genus::kUnitPoint)};
  if (starts("kAxis")) return {"an axis", isA(Genus::kAxis)};
  if (starts("kCircleBy")) return {"a circle", isA(Genus::kCircle)};
  if (starts("kArc")) return {"an arc", isA(Genus::kArc)};
  if (starts("kIterationRule")) return {"an iteration rule", isA(Genus::kIterationRule)};
  if (starts("kText")) return {"a linked text", isA(Genus::kLinkedText)};
  // The suffix catches kCroppedPicture, where the word comes last; the prefix catches names such
  // as kPictureAtCorner.
  if (starts("kPicture") || EndsWith(name, "Picture")) return {"a picture", r.ResultClass == ObjClass::kPicture};
  if (EndsWith(name, "Intersection")) return {"an intersection", isA(Genus::kIntersection)};
  if (EndsWith(name, "AngleMarker")) return {"an angle marker", isA(Genus::kAngleMarker)};
  if (EndsWith(name, "Bisector")) return {"a bisector", isA(Genus::kBisector)};
  if (EndsWith(name, "Coordinates")) return {"coordinates", isA(Genus::kCoordinates)};
  if (EndsWith(name, "ParametricPlot")) return {"a parametric plot", isA(Genus::kParametricPlot)};
  // The loosest rule, so it stands last: it asks for the class and not for a genus. kTerminalPoint
  // ends up here.
  if (EndsWith(name, "Point")) return {"a point", r.ResultClass == ObjClass::kPoint};
  // A name that fits no rule fails, so a method with a new kind of name needs a rule of its own
  // and cannot slip through unchecked.
  return {"nothing", false};
}

TEST(Vocabulary, MethodsBuildWhatTheirNamesSay) {
  // Built from the same list that the genus test holds against the titles, so an exact match rests
  // on a checked name.
  std::map<std::string, GenusIndex> genera;
  for (const Named<GenusIndex>& g : AllGenera()) genera[g.name] = g.value;
  std::vector<Named<ConstraintIndex>> methods = AllMethods();
  // Stops the test when the list is incomplete: one missing method would shift the positions after
  // it and bury the cause under follow-up failures.
  ASSERT_EQ(methods.size(), static_cast<size_t>(kConstraintCount));
  for (uint32_t i = 0; i < methods.size(); ++i) {
    const Named<ConstraintIndex>& m = methods[i];
    // Position and number must agree. The claim below uses the method's own number and not i, so a
    // misplaced entry is still judged against its own record.
    EXPECT_EQ(ToU32(m.value), i) << m.name << " out of table order";
    Claim claim = ClaimOf(m.name, ConstraintAt(m.value), genera);
    EXPECT_TRUE(claim.holds) << m.name << " claims " << claim.what;
  }
}

// The traits stand where the behaviour that asks for them belongs.
TEST(Vocabulary, TraitsSitOnTheMethodsTheyDescribe) {
  EXPECT_TRUE(MethodHasTrait(Method::kPointOnPath, kMethodPointOnPath));
  EXPECT_TRUE(MethodHasTrait(Method::kLocusAlongPath, kMethodSampledPath | kMethodPathSlotThroughDriver));
  EXPECT_TRUE(MethodHasTrait(Method::kTransformedPath, kMethodSampledPath | kMethodPathSlotThroughDriver));
  // Together with the next line this separates the two loci: both are sampled paths, but the one
  // over a range does not have the driver trait that the one along a path has.
  EXPECT_TRUE(MethodHasTrait(Method::kLocusOverRange, kMethodSampledPath));
  EXPECT_FALSE(MethodHasTrait(Method::kLocusOverRange, kMethodPathSlotThroughDriver));
  // The unknown method has no traits, and the answer is no even when the mask asks for none.
  EXPECT_FALSE(MethodHasTrait(kUnknownConstraint, 0));
  EXPECT_TRUE(MethodHasTrait(Method::kPolygon, kMethodVertexLabel));
  EXPECT_TRUE(MethodHasTrait(Method::kMidpoint, kMethodReadsParentGeometry));
  // The intersection of two paths tests their boxes before it looks for crossings.
  EXPECT_FALSE(MethodHasTrait(Method::kPathIntersection, kMethodReadsParentGeometry));
  // A creator's genus stands only where the result genus says so or the method takes it.
  for (uint32_t c = 0; c < kConstraintCount; ++c) {
    // Walks the table by raw number, so methods added later are covered without a change here. The
    // number is printed on failure.
    const ConstraintRecord& r = ConstraintAt(ConstraintIndex{c});
    // The rule runs one way: a method with this trait must leave its genus to the creator, but the
    // marker may also stand in a record without the trait.
    if (r.Traits & kMethodGenusOfFirstParent) {
      EXPECT_EQ(r.ResultGenus, Genus::kGivenByCreator) << c;
    }
    // Here the opposite holds: the record has to name a real row of the genus table, even though
    // the creator may have a say in the genus.
    if (r.Traits & kMethodGenusFromCreator) {
      EXPECT_TRUE(IsGenusInTable(r.ResultGenus)) << c;
    }
    // A sampled path is a plot by class, which includes kLocusOverRange and kTransformedPath
    // checked above.
    if (r.Traits & kMethodSampledPath) {
      EXPECT_EQ(r.ResultClass, ObjClass::kPlot) << c;
    }
  }
}

}  // namespace vocabulary_test
