/*
 * Keeps one record per construction method and answers questions about it: how a stable id becomes
 * a method, which parents a method accepts, and how each parent slot is traversed. A row's
 * position is the method's ConstraintIndex, while its StableId is a separate number that IdMap
 * turns back into the position. The rows start without compute and extra-flatten operations; kinds
 * install them later through RegisterConstraintOperations. Of the parent checks, CheckParentGenera
 * and CheckReadParents judge the kinds and number of parents, while CheckParentCombination judges
 * which parents may be the same object.
 */
#include "model/constraint_table.h"

#include <algorithm>

#include "model/parent_templates.h"

namespace constraint_table_detail {

// The records; the compute and extra-flatten slots start empty and are installed by the kinds.
// clang-format off
ConstraintRecord gConstraintTable[kConstraintCount] = {
    // stable id, result class, result genus, duplicate rule, parent order, template, transform kind, value kind,
    // sentence, given role, compute, extra flatten, flags, tool given code, value text code, undefined text,
    // parent slot mask, related rule, traversal rules (modes 0, 1, 2 by slots 0..4), traits
    // 0 kFree
    {ConstraintId{0}, ObjClass::kPoint, Genus::kPoint, DuplicateRule::kNever, 0, 0, 27, 23, 156, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintIteration,
     0xFFFF, 0xFFFE, 0, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 1 kMidpoint
    {ConstraintId{1}, ObjClass::kPoint, Genus::kMidpoint, DuplicateRule::kSameParents, 0, 1, 27, 22, 1, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x1, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodReadsParentGeometry},
    // 2 kSegment
    {ConstraintId{2}, ObjClass::kStraight, Genus::kSegment, DuplicateRule::kSameOrReversedParents, 255, 2, 27, 22, 2, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintLabelFromParents |
     kConstraintThroughTwoPoints | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 6, 0x30, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodReadsParentGeometry},
    // 3 kCircleByCentreAndPoint
    {ConstraintId{3}, ObjClass::kCircle, Genus::kCircle, DuplicateRule::kSameParents, 255, 2, 27, 22, 5, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 6, 0x20, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 4 kCircleByCentreAndRadius
    {ConstraintId{4}, ObjClass::kCircle, Genus::kCircle, DuplicateRule::kSameParents, 0, 3, 27, 22, 6, 0,
     nullptr, nullptr, kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 4, 0x0, 4, {0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 5 kPerpendicularLine
    {ConstraintId{5}, ObjClass::kStraight, Genus::kPerpendicularLine, DuplicateRule::kSameParents, 0, 4, 27, 22, 7, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     1, 0xFFFF, 1, 0x10, 4, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, kMethodReadsParentGeometry},
    // 6 kParallelLine
    {ConstraintId{6}, ObjClass::kStraight, Genus::kParallelLine, DuplicateRule::kSameParents, 0, 4, 27, 22, 8, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     1, 0xFFFF, 1, 0x10, 4, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, kMethodReadsParentGeometry},
    // 7 kAngleBisector
    {ConstraintId{7}, ObjClass::kStraight, Genus::kBisector, DuplicateRule::kSameParents, 0x60C, 2, 27, 22, 9, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 11, 0x20, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodReadsParentGeometry},
    // 8 kPolygon
    {ConstraintId{8}, ObjClass::kPolygon, Genus::kPolygon, DuplicateRule::kSameParents, 0x1, 2, 27, 22, 10, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x70, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodVertexLabel},
    // 9 kStraightIntersection
    {ConstraintId{9}, ObjClass::kPoint, Genus::kIntersection, DuplicateRule::kSharedPoint, 255, 5, 27, 22, 11, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodReadsParentGeometry},
    // 10 kCircleInterior
    {ConstraintId{10}, ObjClass::kCircleInterior, Genus::kCircleInterior,
     DuplicateRule::kSameParents, 0, 6, 27, 22, 12, 0,
     nullptr, nullptr, kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 11 kFirstStraightCurveIntersection
    {ConstraintId{11}, ObjClass::kPoint, Genus::kIntersection,
     DuplicateRule::kStraightCurveIntersection, 0, 7, 27, 22, 11, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodReadsParentGeometry},
    // 12 kSecondStraightCurveIntersection
    {ConstraintId{12}, ObjClass::kPoint, Genus::kIntersection,
     DuplicateRule::kStraightCurveIntersection, 0, 7, 27, 22, 11, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodReadsParentGeometry},
    // 13 kFirstCurveIntersection
    {ConstraintId{13}, ObjClass::kPoint, Genus::kIntersection, DuplicateRule::kCurveIntersection, 255, 8, 27, 22, 11, 0,
     nullptr, nullptr, kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 14 kSecondCurveIntersection
    {ConstraintId{14}, ObjClass::kPoint, Genus::kIntersection, DuplicateRule::kCurveIntersection, 255, 8, 27, 22, 11, 0,
     nullptr, nullptr, kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 15 kPointOnPath
    {ConstraintId{15}, ObjClass::kPoint, Genus::kPointOnPath, DuplicateRule::kNever, 0, 9, 27, 22, 13, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject |
     kConstraintPointKeepsPosition | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 7, 0x1, 4, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0}, kMethodPointOnPath},
    // 16 kIterationRule
    {ConstraintId{76}, ObjClass::kIterationRule, Genus::kIterationRule, DuplicateRule::kNever, 0, 62, 27, 22, 159, 0,
     nullptr, nullptr, kConstraintOutsideToolCheck | kConstraintSplitGroup,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 17 kIterationRuleByValue
    {ConstraintId{89}, ObjClass::kIterationRule, Genus::kIterationRule, DuplicateRule::kNever, 0, 62, 27, 22, 159, 0,
     nullptr, nullptr, kConstraintOutsideToolCheck | kConstraintSplitGroup,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 18 kIteratedImage
    {ConstraintId{77}, ObjClass::kIteratedImage, Genus::kIteratedImage,
     DuplicateRule::kSameParents, 0, 26, 27, 22, 18, 0,
     nullptr, nullptr, kConstraintReleaseSecondParent | kConstraintStyleFromFirstParent,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodIteratedImage},
    // 19 kTerminalPoint
    {ConstraintId{88}, ObjClass::kPoint, Genus::kPoint, DuplicateRule::kSameParents, 0, 26, 27, 22, 19, 0,
     nullptr, nullptr, kConstraintStyleFromFirstParent | kConstraintMergedOntoObject,
     0xFFFF, 0xFFFF, 1, 0x1, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 20 kTranslateByVector
    {ConstraintId{16}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kTranslationByVector, 0, 11, 0, 22, 20, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 1, 0x0, 4, {1, 2, 2, 0, 0, 1, 3, 3, 0, 0, 1, 3, 3, 0, 0}, 0},
    // 21 kTranslateByStoredOffsets
    {ConstraintId{17}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0, 12, 1, 22, 21, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 1, 0x0, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
    // 22 kTranslateByStoredXAndDistanceY
    {ConstraintId{18}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0, 13, 2, 22, 22, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}, 0},
    // 23 kTranslateByDistanceXAndStoredY
    {ConstraintId{19}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0, 13, 3, 22, 23, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}, 0},
    // 24 kTranslateByDistances
    {ConstraintId{20}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0, 13, 4, 22, 24, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 4, 4, 0, 0, 1, 4, 4, 0, 0, 1, 4, 4, 0, 0}, 0},
    // 25 kTranslateByStoredPolar
    {ConstraintId{21}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0, 12, 5, 22, 25, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 1, 0x0, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
    // 26 kTranslateByStoredDistanceAtPointAngle
    {ConstraintId{22}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0xE, 11, 6, 22, 26, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 14, 0x0, 4, {1, 2, 2, 2, 0, 1, 2, 2, 2, 0, 1, 2, 2, 2, 0}, 0},
    // 27 kTranslateByStoredDistanceAtAngle
    {ConstraintId{23}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0, 14, 8, 22, 27, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}, 0},
    // 28 kTranslateByStoredDistanceAtMarker
    {ConstraintId{117}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0, 15, 9, 22, 28, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}, 0},
    // 29 kTranslateByDistanceAtStoredAngle
    {ConstraintId{24}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0, 13, 10, 22, 29, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}, 0},
    // 30 kTranslateByDistanceAtPointAngle
    {ConstraintId{25}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0x1C, 16, 11, 22, 30, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 13, 0x0, 4, {1, 2, 2, 2, 4, 1, 2, 2, 2, 4, 1, 2, 2, 2, 4}, 0},
    // 31 kTranslateByDistanceAtAngle
    {ConstraintId{26}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0, 17, 13, 22, 31, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 4, 4, 0, 0, 1, 4, 4, 0, 0, 1, 4, 4, 0, 0}, 0},
    // 32 kTranslateByDistanceAtMarker
    {ConstraintId{118}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0, 18, 14, 22, 32, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 4, 4, 0, 0, 1, 4, 4, 0, 0, 1, 4, 4, 0, 0}, 0},
    // 33 kRotateByStoredAngle
    {ConstraintId{27}, kResultClassOfImage, Genus::kOfImage,
     DuplicateRule::kRotationByStoredAngle, 0, 11, 15, 22, 33, 0,
     nullptr, nullptr, kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 1, 0x0, 4, {1, 3, 0, 0, 0, 1, 3, 0, 0, 0, 1, 3, 0, 0, 0}, 0},
    // 34 kRotateByPointAngle
    {ConstraintId{28}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0x38, 11, 16, 22, 34, 0,
     nullptr, nullptr, kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 14, 0x0, 4, {1, 3, 2, 2, 2, 1, 3, 2, 2, 2, 1, 3, 2, 2, 2}, 0},
    // 35 kRotateByAngle
    {ConstraintId{29}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0, 19, 18, 22, 35, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 3, 4, 0, 0, 1, 3, 4, 0, 0, 1, 3, 4, 0, 0}, 0},
    // 36 kRotateByMarker
    {ConstraintId{119}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0, 20, 19, 22, 36, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 3, 3, 0, 0, 1, 3, 3, 0, 0, 1, 3, 3, 0, 0}, 0},
    // 37 kDilateByStoredRatio
    {ConstraintId{30}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameTransform, 0, 11, 20, 22, 37, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 1, 0x0, 4, {1, 3, 0, 0, 0, 1, 3, 0, 0, 0, 1, 3, 0, 0, 0}, 0},
    // 38 kDilateBySegmentRatio
    {ConstraintId{31}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0x18, 22, 21, 22, 38, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 1, 0x0, 4, {1, 3, 4, 4, 0, 1, 3, 4, 4, 0, 1, 3, 4, 4, 0}, 0},
    // 39 kDilateByPointRatio
    {ConstraintId{32}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0x38, 11, 22, 22, 39, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 15, 0x0, 4, {1, 3, 2, 2, 2, 1, 3, 2, 2, 2, 1, 3, 2, 2, 2}, 0},
    // 40 kDilateByValue
    {ConstraintId{33}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0, 23, 23, 22, 40, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent |
     kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {1, 3, 4, 0, 0, 1, 3, 4, 0, 0, 1, 3, 4, 0, 0}, 0},
    // 41 kReflect
    {ConstraintId{34}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kReflection, 0, 24, 24, 22, 41, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 1, 0x0, 4, {1, 3, 0, 0, 0, 1, 3, 0, 0, 0, 1, 3, 0, 0, 0}, 0},
    // 42 kLocusAlongPath
    {ConstraintId{35}, ObjClass::kPlot, Genus::kOfLocus, DuplicateRule::kSameParents, 0, 25, 27, 22, 42, 0,
     nullptr, nullptr, 0,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2},
     kMethodSampledPath | kMethodPathSlotThroughDriver},
    // 43 kMeasureLength
    {ConstraintId{36}, ObjClass::kMeasurement, Genus::kDistanceMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 1, 27, 0, 43, 0,
     nullptr, nullptr, 0,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 44 kMeasureDistance
    {ConstraintId{37}, ObjClass::kMeasurement, Genus::kDistanceMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 2, 27, 1, 44, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 45 kMeasureDistanceToLine
    {ConstraintId{38}, ObjClass::kMeasurement, Genus::kDistanceMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 4, 27, 2, 83, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 46 kMeasurePerimeter
    {ConstraintId{39}, ObjClass::kMeasurement, Genus::kDistanceMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 47, 27, 3, 45, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 47 kMeasureCircumference
    {ConstraintId{40}, ObjClass::kMeasurement, Genus::kDistanceMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 36, 27, 4, 46, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 48 kMeasureAngle
    {ConstraintId{41}, ObjClass::kMeasurement, Genus::kAngleMeasurement,
     DuplicateRule::kHiddenSameParents, 0x60C, 2, 27, 5, 47, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 49 kMeasureMarkedAngle
    {ConstraintId{120}, ObjClass::kMeasurement, Genus::kAngleMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 10, 27, 21, 48, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 50 kMeasureArea
    {ConstraintId{42}, ObjClass::kMeasurement, Genus::kAreaMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 48, 27, 6, 49, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 51 kMeasureArcAngle
    {ConstraintId{43}, ObjClass::kMeasurement, Genus::kAngleMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 28, 27, 7, 154, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 52 kMeasureArcLength
    {ConstraintId{44}, ObjClass::kMeasurement, Genus::kDistanceMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 28, 27, 8, 153, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 53 kMeasureSlope
    {ConstraintId{45}, ObjClass::kMeasurement, Genus::kValueMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 29, 27, 9, 54, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 54 kMeasureRadius
    {ConstraintId{46}, ObjClass::kMeasurement, Genus::kDistanceMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 46, 27, 10, 55, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 55 kMeasureRatio
    {ConstraintId{47}, ObjClass::kMeasurement, Genus::kValueMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 35, 27, 11, 152, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 56 kCalculation
    {ConstraintId{48}, ObjClass::kCalculation, Genus::kMeasurement,
     DuplicateRule::kHiddenSameExpression, 0, 30, 27, 12, 157, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintTakesMeasuredValue | kConstraintNeedsDefinedParents,
     0xFFFF, 8, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 57 kCoordinates
    {ConstraintId{49}, ObjClass::kCaption, Genus::kCoordinates, DuplicateRule::kNever, 0, 31, 27, 22, 59, 2,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 58 kLinearEquation
    {ConstraintId{50}, ObjClass::kCaption, Genus::kLinearEquation, DuplicateRule::kNever, 0, 32, 27, 22, 60, 2,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 13, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 59 kQuadraticEquation
    {ConstraintId{51}, ObjClass::kCaption, Genus::kQuadraticEquation, DuplicateRule::kNever, 0, 33, 27, 22, 60, 2,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 37, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 60 kUnitPointHorizontal
    {ConstraintId{52}, ObjClass::kPoint, Genus::kUnitPoint, DuplicateRule::kSameParents, 0, 2, 27, 22, 61, 0,
     nullptr, nullptr, kConstraintReleaseFirstParent | kConstraintPointKeepsPosition | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 4, 4, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 4, 4}, 0},
    // 61 kUnitPointVertical
    {ConstraintId{53}, ObjClass::kPoint, Genus::kUnitPoint, DuplicateRule::kSameParents, 0, 2, 27, 22, 62, 0,
     nullptr, nullptr, kConstraintReleaseFirstParent | kConstraintPointKeepsPosition | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 4, 4, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 4, 4}, 0},
    // 62 kUnitPointSquare
    {ConstraintId{54}, ObjClass::kPoint, Genus::kUnitPoint, DuplicateRule::kSameParents, 0, 2, 25, 22, 62, 0,
     nullptr, nullptr, kConstraintReleaseAllParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {1, 4, 4, 4, 4, 1, 4, 4, 4, 4, 1, 4, 4, 4, 4}, 0},
    // 63 kUnitPointRectangular
    {ConstraintId{55}, ObjClass::kPoint, Genus::kUnitPoint, DuplicateRule::kSameParents, 0, 2, 27, 22, 62, 0,
     nullptr, nullptr, kConstraintReleaseAllParents | kConstraintPointKeepsPosition | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 4, 4, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 4, 4}, 0},
    // 64 kUnitPointSquareOnAxes
    {ConstraintId{56}, ObjClass::kPoint, Genus::kUnitPoint, DuplicateRule::kSameParents, 0, 34, 27, 22, 62, 0,
     nullptr, nullptr, kConstraintReleaseAllParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 4, 4, 4, 4, 0, 4, 4, 4, 4, 0, 4, 4, 4, 4}, 0},
    // 65 kUnitPointRectangularOnAxes
    {ConstraintId{57}, ObjClass::kPoint, Genus::kUnitPoint, DuplicateRule::kSameParents, 0, 34, 27, 22, 62, 0,
     nullptr, nullptr, kConstraintReleaseAllParents | kConstraintPointKeepsPosition | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 4, 4, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 4, 4}, 0},
    // 66 kAxisByUnitPoint
    {ConstraintId{58}, ObjClass::kAxis, Genus::kAxis, DuplicateRule::kNever, 0, 2, 27, 22, 63, 0,
     nullptr, nullptr, kConstraintReleaseFirstTwoParents | kConstraintSplitGroup | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x30, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 67 kAxisByUnitDistance
    {ConstraintId{59}, ObjClass::kAxis, Genus::kAxis, DuplicateRule::kNever, 0, 3, 27, 22, 63, 0,
     nullptr, nullptr, kConstraintTakesMeasuredValue | kConstraintSplitGroup | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 9, 0x10, 4, {0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 68 kAxisOfUnitCircle
    {ConstraintId{60}, ObjClass::kAxis, Genus::kAxis, DuplicateRule::kNever, 0, 6, 27, 22, 64, 0,
     nullptr, nullptr, kConstraintSplitGroup | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 10, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 69 kCoordinateSystem
    {ConstraintId{61}, ObjClass::kCoordinateSystem, Genus::kCoordinateSystem,
     DuplicateRule::kSameParents, 0, 34, 27, 22, 65, 0,
     nullptr, nullptr, kConstraintReleaseAllParents | kConstraintSplitGroup,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 70 kActionButton
    {ConstraintId{62}, ObjClass::kButton, Genus::kActionButton, DuplicateRule::kNever, 255, 62, 27, 22, 155, 0,
     nullptr, nullptr, 0,
     0xFFFF, 0xFFFF, 0, 0x0, 4, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 0},
    // 71 kLine
    {ConstraintId{63}, ObjClass::kStraight, Genus::kLine, DuplicateRule::kSameOrReversedParents, 255, 2, 27, 22, 4, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintLabelFromParents |
     kConstraintThroughTwoPoints | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 6, 0x30, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodReadsParentGeometry},
    // 72 kRay
    {ConstraintId{64}, ObjClass::kStraight, Genus::kRay, DuplicateRule::kSameParents, 255, 2, 27, 22, 3, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 6, 0x30, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodReadsParentGeometry},
    // 73 kMeasureAbscissa
    {ConstraintId{65}, ObjClass::kMeasurement, Genus::kValueMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 31, 27, 13, 66, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 74 kMeasureOrdinate
    {ConstraintId{66}, ObjClass::kMeasurement, Genus::kValueMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 31, 27, 14, 67, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 75 kMeasurePolarDistance
    {ConstraintId{124}, ObjClass::kMeasurement, Genus::kValueMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 31, 27, 15, 68, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 76 kMeasurePolarDirection
    {ConstraintId{125}, ObjClass::kMeasurement, Genus::kAngleMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 31, 27, 16, 69, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 77 kPlottedPoint
    {ConstraintId{67}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameData, 0, 38, 27, 22, 70, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 78 kPlottedPointStoredXValueY
    {ConstraintId{109}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameData, 0, 39, 27, 22, 71, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}, 0},
    // 79 kPlottedPointValueXStoredY
    {ConstraintId{110}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameData, 0, 39, 27, 22, 72, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}, 0},
    // 80 kPlottedPointValues
    {ConstraintId{69}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameParents, 0, 40, 27, 22, 73, 3,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0, 0}, 0},
    // 81 kPlottedPolarPoint
    {ConstraintId{68}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameData, 0, 38, 27, 22, 74, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 4, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 82 kPlottedPolarPointStoredRValueAngle
    {ConstraintId{111}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameData, 0, 39, 27, 22, 75, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintTakesMeasuredValue |
     kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}, 0},
    // 83 kPlottedPolarPointValueRStoredAngle
    {ConstraintId{112}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameData, 0, 39, 27, 22, 76, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}, 0},
    // 84 kPlottedPolarPointValues
    {ConstraintId{70}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameParents, 0, 40, 27, 22, 77, 3,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintTakesMeasuredValue |
     kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0, 0}, 0},
    // 85 kFunction
    {ConstraintId{71}, ObjClass::kCalculation, Genus::kFunction,
     DuplicateRule::kHiddenSameExpression, 0, 30, 27, 17, 78, 0,
     nullptr, nullptr, kConstraintMotionStateOne | kConstraintNeedsDefinedParents,
     0xFFFF, 1, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 86 kFunctionPlot
    {ConstraintId{72}, ObjClass::kPlot, Genus::kFunctionPlot, DuplicateRule::kSameParents, 0, 41, 27, 22, 158, 2,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}, 0},
    // 87 kTextWithReferences
    {ConstraintId{73}, ObjClass::kCaption, Genus::kLinkedText, DuplicateRule::kNever, 0, 42, 27, 22, 80, 0,
     nullptr, nullptr, kConstraintTextKeepsParentDrawn,
     0xFFFF, 0xFFFE, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 88 kPolarCoordinates
    {ConstraintId{74}, ObjClass::kCaption, Genus::kCoordinates, DuplicateRule::kNever, 0, 31, 27, 22, 82, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 8, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 89 kParametricColour
    {ConstraintId{75}, kResultClassOfImage, Genus::kOfImage, DuplicateRule::kSameParents, 0, 43, 26, 22, 160, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0, 0xFFFF, 4, 0x0, 4, {0, 6, 6, 6, 6, 0, 6, 6, 6, 6, 0, 6, 6, 6, 6}, kMethodComputesColour},
    // 90 kDerivative
    {ConstraintId{78}, ObjClass::kCalculation, Genus::kApproximateDerivative,
     DuplicateRule::kSameFirstParent, 0, 44, 27, 17, 112, 0,
     nullptr, nullptr, kConstraintMotionStateOne | kConstraintNeedsDefinedParents,
     0xFFFF, 1, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, kMethodGenusFromCreator},
    // 91 kArcOnCircle
    {ConstraintId{79}, ObjClass::kArc, Genus::kArc, DuplicateRule::kSameParents, 0x6, 45, 27, 22, 104, 0,
     nullptr, nullptr, kConstraintLabelFromParents | kConstraintLabelRangeFromSecondParent |
     kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 10, 0x60, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 92 kArcByCentre
    {ConstraintId{80}, ObjClass::kArc, Genus::kArc, DuplicateRule::kSameParents, 0xE, 2, 27, 22, 105, 0,
     nullptr, nullptr, kConstraintLabelFromParents | kConstraintLabelRangeFromSecondParent |
     kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x60, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 93 kArcThroughPoints
    {ConstraintId{81}, ObjClass::kArc, Genus::kArc, DuplicateRule::kSameParents, 0xE, 2, 27, 22, 106, 0,
     nullptr, nullptr, kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 12, 0x70, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 94 kArcSector
    {ConstraintId{82}, ObjClass::kArcInterior, Genus::kArcSector, DuplicateRule::kSameParents, 0, 49, 27, 22, 107, 0,
     nullptr, nullptr, kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 8, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 95 kArcSegment
    {ConstraintId{83}, ObjClass::kArcInterior, Genus::kArcSegment, DuplicateRule::kSameParents, 0, 49, 27, 22, 108, 0,
     nullptr, nullptr, kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 8, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 96 kPictureAtCorner
    {ConstraintId{84}, ObjClass::kPicture, Genus::kGivenByCreator, DuplicateRule::kNever, 0, 2, 27, 22, 161, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x10, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 97 kPictureCentred
    {ConstraintId{99}, ObjClass::kPicture, Genus::kGivenByCreator, DuplicateRule::kNever, 0, 2, 27, 22, 161, 0,
     nullptr, nullptr, kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x10, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 98 kPictureInRectangle
    {ConstraintId{85}, ObjClass::kPicture, Genus::kGivenByCreator, DuplicateRule::kNever, 0x6, 2, 27, 22, 161, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 6, 0x30, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 99 kPictureInParallelogram
    {ConstraintId{100}, ObjClass::kPicture, Genus::kGivenByCreator, DuplicateRule::kNever, 0xE, 2, 27, 22, 161, 0,
     nullptr, nullptr, kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 6, 0x70, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 100 kCroppedPicture
    {ConstraintId{108}, ObjClass::kPicture, Genus::kGivenByCreator,
     DuplicateRule::kSameParents, 0x6, 59, 27, 22, 161, 0,
     nullptr, nullptr, kConstraintStyleFromFirstParent | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMethodGenusOfFirstParent},
    // 101 kDataDefinedFunction
    {ConstraintId{122}, ObjClass::kCalculation, Genus::kDataDefinedFunction,
     DuplicateRule::kNever, 0, 60, 27, 17, 125, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMotionStateOne | kConstraintNeedsDefinedParents,
     0xFFFF, 1, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 102 kMeasureCoordinateDistance
    {ConstraintId{86}, ObjClass::kMeasurement, Genus::kValueMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 50, 27, 18, 129, 3,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 103 kMeasureCoordinateSlope
    {ConstraintId{87}, ObjClass::kMeasurement, Genus::kValueMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 51, 27, 19, 130, 2,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 104 kTextOnPoint
    {ConstraintId{90}, ObjClass::kCaption, Genus::kLinkedText, DuplicateRule::kNever, 0, 52, 27, 22, 81, 0,
     nullptr, nullptr, kConstraintOutsideTextColumn | kConstraintTextKeepsParentDrawn | kConstraintNeedsDefinedParents,
     0xFFFF, 4, 1, 0x10, 4, {0, 2, 5, 5, 5, 0, 2, 5, 5, 5, 0, 2, 5, 5, 5}, kMethodTextOnPoint},
    // 105 kTable
    {ConstraintId{91}, ObjClass::kTable, Genus::kValueTable, DuplicateRule::kSameParents, 0, 26, 27, 22, 131, 0,
     nullptr, nullptr, kConstraintTableKeepsParentDrawn,
     0xFFFF, 0xFFFF, 0, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 106 kIterationTable
    {ConstraintId{92}, ObjClass::kTable, Genus::kIterationTable, DuplicateRule::kSameParents, 0, 26, 27, 22, 132, 0,
     nullptr, nullptr, kConstraintTableKeepsParentDrawn,
     0xFFFF, 0xFFFF, 0, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 107 kPerimeterIntersection
    {ConstraintId{93}, ObjClass::kPoint, Genus::kIntersection, DuplicateRule::kSameParents, 255, 53, 27, 22, 133, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 108 kLocusOverRange
    {ConstraintId{97}, ObjClass::kPlot, Genus::kOfLocus, DuplicateRule::kSameParents, 0, 26, 27, 22, 134, 0,
     nullptr, nullptr, 0,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2}, kMethodSampledPath},
    // 109 kMeasurePositionOnPath
    {ConstraintId{94}, ObjClass::kMeasurement, Genus::kValueMeasurement,
     DuplicateRule::kHiddenSameParents, 0, 54, 27, 20, 137, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintListensToLoci | kConstraintNeedsDefinedParents,
     0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    // 110 kPlottedValue
    {ConstraintId{95}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameParents, 0, 55, 27, 22, 138, 0,
     nullptr, nullptr, kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 21, 0x2, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}, 0},
    // 111 kPlottedStoredValue
    {ConstraintId{123}, ObjClass::kPoint, Genus::kPlottedPoint, DuplicateRule::kSameData, 0, 9, 27, 22, 139, 0,
     nullptr, nullptr, kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 21, 0x1, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 112 kPathIntersection
    {ConstraintId{98}, ObjClass::kPoint, Genus::kIntersection, DuplicateRule::kSameData, 0, 56, 27, 22, 11, 0,
     nullptr, nullptr, kConstraintListensToLoci | kConstraintMergedOntoObject | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 113 kTransformedPicture
    {ConstraintId{96}, ObjClass::kPlot, Genus::kTransformedPicture, DuplicateRule::kSameParents, 0, 57, 27, 22, 140, 0,
     nullptr, nullptr, kConstraintPrimedLabel,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2}, 0},
    // 114 kTransformedPoint
    {ConstraintId{101}, ObjClass::kPoint, Genus::kTransformedPoint,
     DuplicateRule::kTransformedDriver, 0, 58, 27, 22, 140, 0,
     nullptr, nullptr, kConstraintPrimedLabel | kConstraintStyleFromSecondParent,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2}, 0},
    // 115 kTransformedPath
    {ConstraintId{102}, ObjClass::kPlot, Genus::kTransformedPath, DuplicateRule::kSameParents, 0, 25, 27, 22, 140, 0,
     nullptr, nullptr, kConstraintPrimedLabel,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2},
     kMethodSampledPath | kMethodPathSlotThroughDriver},
    // 116 kSimpleAngleMarker
    {ConstraintId{113}, ObjClass::kAngleMarker, Genus::kAngleMarker,
     DuplicateRule::kSameParents, 0x60C, 2, 27, 22, 146, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 117 kReflexAngleMarker
    {ConstraintId{114}, ObjClass::kAngleMarker, Genus::kAngleMarker,
     DuplicateRule::kSameParents, 0x60C, 2, 27, 22, 147, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 118 kCounterClockwiseAngleMarker
    {ConstraintId{115}, ObjClass::kAngleMarker, Genus::kAngleMarker,
     DuplicateRule::kSameParents, 0x60C, 2, 27, 22, 148, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 119 kClockwiseAngleMarker
    {ConstraintId{116}, ObjClass::kAngleMarker, Genus::kAngleMarker,
     DuplicateRule::kSameParents, 0x60C, 2, 27, 22, 149, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintLabelFromParents | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 120 kTickMark
    {ConstraintId{121}, ObjClass::kTickMark, Genus::kTickMark, DuplicateRule::kSameTickMarks, 0, 9, 27, 22, 150, 0,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 7, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    // 121 kParametricPlot
    {ConstraintId{126}, ObjClass::kPlot, Genus::kParametricPlot, DuplicateRule::kSameParents, 0, 61, 27, 22, 135, 3,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {4, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0, 0}, 0},
    // 122 kPolarParametricPlot
    {ConstraintId{127}, ObjClass::kPlot, Genus::kParametricPlot, DuplicateRule::kSameParents, 0, 61, 27, 22, 136, 3,
     nullptr, nullptr, kConstraintLocusSampling | kConstraintNeedsDefinedParents,
     0xFFFF, 0xFFFF, 1, 0x0, 4, {4, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0, 0}, 0},
};
// clang-format on

}  // namespace constraint_table_detail

namespace {

using constraint_table_detail::gConstraintTable;

// Records are found by position, so row n has to describe the method whose value is n. This
// compares just the last method with the row count: a method added at the end without raising
// kConstraintCount stops the build. It does not look at the rows themselves, so two swapped rows
// still compile, and a row left out at the end is filled with default values. The numbered comment
// above each row is the aid for keeping the order when a row is added.
static_assert(ToU32(Method::kPolarParametricPlot) + 1 == kConstraintCount, "every method has a name");

// The inverse of the table's StableId column. The two numberings agree for rows 0 to 15 and then
// part: row 16 has stable id 76, and stable id 16 belongs to row 20. An id must therefore go
// through this map before it is used as a row position, and a row position must not be used where
// a stable id is expected.
struct ConstraintIdMap {
  // Indexed by stable id, not by row. The table's 123 rows use ids up to 127, with 103 to 107
  // carried by no row, so the length is a constant of its own and cannot be taken from
  // kConstraintCount.
  ConstraintIndex byId[kConstraintIdCount];
};

// Built on the first call and kept until the program ends, so lookups need no set-up call. C++
// runs the initialiser of a local static once, even when several threads make the first call
// together. The map is not rebuilt afterwards: a StableId changed at run time would not be seen
// here. Installing operations does not disturb it, as that leaves the StableId column alone.
const ConstraintIdMap& IdMap() {
  static const ConstraintIdMap map = [] {
    ConstraintIdMap m;
    // Each entry has to begin as kUnknownConstraint because the loop below writes just the ids
    // that some row carries. Without the fill, an id in a gap, such as 103, would not give the
    // value that ConstraintIdToIndex uses for "no such method".
    std::fill(std::begin(m.byId), std::end(m.byId), kUnknownConstraint);
    // Walks the rows in order, so if two rows carried the same stable id the later row would take
    // the entry and the earlier one could no longer be reached by id. The ids in the table are
    // distinct, and a new row has to keep them so.
    for (uint32_t c = 0; c < static_cast<uint32_t>(kConstraintCount); ++c) {
      uint32_t id = ToU32(gConstraintTable[c].StableId);
      // The row number becomes the value and the id the position: for row 16 this stores 16 in
      // byId[76]. The bound keeps a row whose id is not below kConstraintIdCount from writing past
      // the array. Such a row would be left out without a message and its id would read as
      // unknown, so a new, higher id needs kConstraintIdCount raised with it.
      if (id < static_cast<uint32_t>(kConstraintIdCount)) m.byId[id] = ConstraintIndex{c};
    }
    // Returned by value from the lambda, so the static map is complete before any caller can see
    // it.
    return m;
  }();
  return map;
}

// Pairwise distinct among the parents whose slots are selected by bits s + 1 of a byte (first 8 parents).
bool SlotsDistinct(uint32_t slotBits, const GObjHandle* parents, int count) {
  // Caps the slots at eight, because the selection is one byte. Parents past the eighth take no
  // part, even when one of them repeats an earlier parent. With a count of 0 or 1 there is no pair
  // to compare and the answer is true.
  int n = std::min(count, 8);
  for (int a = 0; a < n; ++a) {
    // Slot a is chosen by bit a + 1, hence the 2u and not 1u; bit 0 chooses no slot. So 0x6
    // selects slots 0 and 1, 0xE selects slots 0, 1 and 2, and 0x38 selects slots 2, 3 and 4.
    if (!(slotBits & (2u << a))) continue;
    // Starting at a + 1 compares each pair once and never a parent with itself, which would always
    // count as equal.
    for (int b = a + 1; b < n; ++b) {
      // Both slots of a pair must be selected before their equality matters. With 0x38, the bits
      // of a rotation by a point angle, the first two parents may equal each other or one of the
      // later three, but slots 2, 3 and 4 must differ from one another.
      if ((slotBits & (2u << b)) && parents[a] == parents[b]) return false;
    }
  }
  // Reached when no selected pair matched. A selected slot beyond the parents given is not an
  // error here, so a list that is too short also passes; the number of parents has to be checked
  // elsewhere.
  return true;
}

// The number of distinct parents, counting stops at limit.
int CountDistinct(const GObjHandle* parents, int count, int limit) {
  // Counts first occurrences, which needs no sorting and no extra memory. The time grows with the
  // square of the count at worst, since each parent is looked up among those before it.
  int distinct = 0;
  // The limit ends the loop as soon as the caller's question is answered. For A, B, C, D with
  // limit 3 it stops after C and returns 3, so the result means "at least 3" and not the full
  // number. With a count of 0 the body does not run and parents is not read.
  for (int a = 0; a < count && distinct < limit; ++a) {
    // Searches just the parents before position a; find returns parents + a, the end of that
    // range, when there is no earlier equal one. For A, B, A, C the third parent finds the first
    // and is not counted, so the result is 3 with a limit of 3 or more.
    if (std::find(parents, parents + a, parents[a]) == parents + a) ++distinct;
  }
  return distinct;
}

}  // namespace

// Indexes the table without a range check, so the index must belong to a row; where that is not
// certain, FindConstraint with its null result is the way used by the other functions here. The
// reference is to the live row and not to a copy, so operations installed or restored later show
// through it.
const ConstraintRecord& ConstraintAt(ConstraintIndex index) { return gConstraintTable[ToU32(index)]; }

// True when the method carries all of the asked traits, not just one of them. An index that has no
// record answers false. Asking for no traits (0) answers true for any method that has a record,
// since there is nothing left to be missing.
bool MethodHasTrait(ConstraintIndex index, uint32_t traits) {
  const ConstraintRecord* record = FindConstraint(index);
  // The record test comes first because the right side reads through the pointer. Comparing with
  // traits, and not with zero, is what makes it "all": asked for kMethodSampledPath together with
  // kMethodPathSlotThroughDriver, kLocusAlongPath and kTransformedPath answer true, while
  // kLocusOverRange, which has just the first, answers false.
  return record && (record->Traits & traits) == traits;
}

// Installs a kind's operations into its method's row. A null argument means "leave what is there",
// so compute and the extra flatten operation can be installed by separate calls in either order.
// For the same reason this function cannot empty a slot again; RestoreConstraintOperations does
// that. A later call for the same method replaces the earlier operations without a message.
void RegisterConstraintOperations(ConstraintIndex index, ConstraintComputeOp compute, ConstraintFlattenOp flattenExtra,
                                  ConstraintResolvedComputeOp resolvedCompute) {
  // An index outside the table is ignored without a report, as the row access below has no check
  // of its own.
  if (!IsConstraintInTable(index)) return;
  ConstraintRecord& record = gConstraintTable[ToU32(index)];
  // The two compute forms are replaced as a pair. Giving compute with a null resolvedCompute
  // clears the resolved form that was there, so a row does not keep the resolved form of one kind
  // beside the plain form of another. A resolvedCompute given without a compute is dropped.
  if (compute) {
    record.Compute = compute;
    record.ResolvedCompute = resolvedCompute;
  }
  // Tested apart from compute, so a kind that adds just extra flattening leaves the row's compute
  // pair untouched.
  if (flattenExtra) record.FlattenExtra = flattenExtra;
}

// Puts all three operations in place exactly as given, null included, which is the difference from
// RegisterConstraintOperations. It suits a caller that read the three fields from the record,
// installed others for a while and now puts the first ones back. Such a caller must save and pass
// all three: a null passed for one it does not care about empties that slot.
void RestoreConstraintOperations(ConstraintIndex index, ConstraintComputeOp compute, ConstraintFlattenOp flattenExtra,
                                 ConstraintResolvedComputeOp resolvedCompute) {
  // The same guard as in registration, so a register and restore pair with an index outside the
  // table changes nothing in either step.
  if (!IsConstraintInTable(index)) return;
  ConstraintRecord& record = gConstraintTable[ToU32(index)];
  // Written without a null test on purpose of the contract: a row that had no compute before must
  // be able to have none again. ResolvedCompute is set below in the same call, so the pair stays
  // matched as long as the caller saved both together.
  record.Compute = compute;
  record.FlattenExtra = flattenExtra;
  record.ResolvedCompute = resolvedCompute;
}

// Turns a stable id into the row position that the rest of the functions here take. Stable id 76
// gives 16 (kIterationRule) and stable id 16 gives 20 (kTranslateByVector). An id that no row
// carries gives kUnknownConstraint, which callers have to test for before they use ConstraintAt,
// as that does no checking.
ConstraintIndex ConstraintIdToIndex(ConstraintId id) {
  uint32_t n = ToU32(id);
  // Two cases end in the same answer: an id past the map is caught by the comparison before the
  // array is read, and an id inside the map but in a gap, such as 105, finds the value left by the
  // fill. The comparison is unsigned, so there is no negative case to handle.
  return n < static_cast<uint32_t>(kConstraintIdCount) ? IdMap().byId[n] : kUnknownConstraint;
}

// Reads the rule for one parent slot from the row's 15 numbers, which are three groups of five:
// one group per mode, one number per slot. The mode must be 0, 1 or 2 and the slot must not be
// negative; neither is checked. The record is passed in, so the caller has already dealt with an
// unknown method.
uint32_t TraversalRule(const ConstraintRecord& record, int mode, int slot) {
  // Slots past the fifth share the fifth one's rule, which lets methods with any number of parents
  // use five numbers. For kLocusAlongPath in mode 0, slot 7 is read as slot 4 and gives 2. Without
  // this, slot 7 would land in the group of the next mode.
  if (slot > 4) slot = 4;
  // For kPerpendicularLine, mode 2 and slot 1 read entry 5 * 2 + 1 = 11, which is 2, while mode 1
  // and slot 1 read entry 6, which is 0. The mask keeps the low five bits, so a rule has to stay
  // in 0 to 31; the table's numbers go no higher than 7 and pass unchanged.
  return record.TraversalRules[5 * mode + slot] & 0x1F;
}

// Judges the kinds of the parents, in order, against the method's parent template. It sees genera
// and not objects, so it cannot tell whether one object was given twice; CheckParentCombination
// does that. The result is 0 for a method without a record, and otherwise whatever
// MatchParentTemplate answers.
int CheckParentGenera(std::span<const GenusIndex> parentGenera, ConstraintIndex constraint) {
  const ConstraintRecord* record = FindConstraint(constraint);
  if (!record) return 0;
  // The method's number goes along with the template index because a template does not identify
  // the method: kSegment, kPolygon and kMeasureAngle all have template 2. Changing a row's
  // TemplateIndex changes which parents are accepted here and in CheckReadParents.
  return MatchParentTemplate(record->TemplateIndex, parentGenera, ToU32(constraint));
}

// Gives the smallest number of parents for the methods listed below, and 0 for the rest. A 0 means
// that this function sets no minimum, not that the method has no parents: kMidpoint, for one,
// answers 0. CheckReadParents adds this minimum to the template check.
size_t LeastParents(ConstraintIndex method) {
  // Local to the function, as the pair serves just the list below and the search through it.
  struct Least {
    ConstraintIndex method;
    size_t parents;
  };
  // All the methods listed have template 2 in the table, though not every method with that
  // template is listed. The numbers are minimums, not exact counts: a longer list passes this
  // test, and whether it fits is left to the template. A new method that needs a minimum has to be
  // added by hand, since nothing ties this list to the table at build time.
  constexpr Least kLeast[] = {
      {Method::kSegment, 2},
      {Method::kRay, 2},
      {Method::kLine, 2},
      {Method::kCircleByCentreAndPoint, 2},
      {Method::kAxisByUnitPoint, 2},
      {Method::kAngleBisector, 3},
      {Method::kArcByCentre, 3},
      {Method::kArcThroughPoints, 3},
      {Method::kUnitPointHorizontal, 1},
      {Method::kUnitPointVertical, 1},
      {Method::kUnitPointSquare, 1},
      {Method::kUnitPointRectangular, 1},
      {Method::kPictureAtCorner, 1},
      {Method::kPictureCentred, 1},
      {Method::kPictureInRectangle, 2},
      {Method::kPictureInParallelogram, 3},
  };
  // A plain search that ends at the first match, so the order of the entries does not matter while
  // each method is listed once. The list has 16 entries, and a method that is not in it costs a
  // full pass.
  for (const Least& least : kLeast)
    if (least.method == method) return least.parents;
  // The neutral answer: no list of parents is shorter than 0, so the size test in CheckReadParents
  // passes for a method that is not listed, and the template alone decides.
  return 0;
}

// The genus check with the minimum number of parents added. For kArcByCentre the minimum is 3, so
// two parents give 0 even if the template accepts both. Use CheckParentGenera where a list that is
// still too short should not be refused for its length alone. Repeated parents are not noticed
// here either.
int CheckReadParents(std::span<const GenusIndex> parentGenera, ConstraintIndex method) {
  // The genus check runs first and already answers 0 for a method without a record, so the minimum
  // of 0 that LeastParents gives for such a method cannot let it through. The conditional turns
  // any non-zero answer of the template check into exactly 1.
  return CheckParentGenera(parentGenera, method) && parentGenera.size() >= LeastParents(method) ? 1 : 0;
}

// Decides whether the same object may stand in several parent slots, by the row's ParentOrderRule.
// The rule is either one of the special values 0, 1 and 255 or a pair of slot selections, one in
// each byte. It compares handles and nothing else: the kinds of the parents and, except for rule
// 1, their number are not judged, so it complements the genus checks and does not replace them.
int CheckParentCombination(ConstraintIndex constraint, const GObjHandle* parents, int count) {
  const ConstraintRecord* record = FindConstraint(constraint);
  if (!record) return 0;
  // A null list or a negative count is treated as an empty list, which keeps the helpers from
  // reading through the pointer. An empty list then passes each rule except 1, which asks for
  // three distinct parents. This comes after the record test, so an unknown method answers 0
  // whatever the list is.
  if (!parents || count < 0) count = 0;
  uint32_t rule = record->ParentOrderRule;
  // The special values have to be picked out before the general case, because they would also read
  // as slot selections with another meaning: 1 would select no slot and accept everything, and 255
  // would cover just the first parents instead of all of them.
  switch (rule) {
    // No restriction: one object may fill several slots, as with kMidpoint, whose rule is 0.
    case 0:
      return 1;
    // All parents must differ, however many there are. With the limit equal to the count, the
    // count of distinct parents can reach it just when no parent repeats. A kSegment from A to A
    // counts 1 distinct parent of 2 and is refused; from A to B it counts 2 and is accepted.
    case 255:
      return CountDistinct(parents, count, count) == count ? 1 : 0;
    // At least three different parents, with repeats allowed beyond that; kPolygon is the row with
    // this rule. The corners A, B, A, C have three distinct points and pass, while A, B, A, B have
    // two and are refused. The limit of 3 stops the count early for polygons with many corners.
    case 1:
      return CountDistinct(parents, count, 3) >= 3 ? 1 : 0;
    // The rule is two selections, and the parents must be distinct within each but may repeat
    // across them. A rule below 0x100, such as 0xE, has an empty high byte, which selects nothing
    // and passes.
    default:
      // For 0x60C, the rule of kMeasureAngle and the angle markers, the low byte 0x0C selects
      // slots 1 and 2 and the high byte 0x06 selects slots 0 and 1. The middle parent must
      // therefore differ from both others, while the outer two may be equal: A, B, A passes and A,
      // A, B is refused. One byte could not say this, because selecting all three slots would also
      // forbid A, B, A.
      return SlotsDistinct(rule & 0xFF, parents, count) && SlotsDistinct(rule >> 8, parents, count) ? 1 : 0;
  }
}
