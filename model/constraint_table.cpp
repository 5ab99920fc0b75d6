#include "model/constraint_table.h"

#include <algorithm>

#include "model/parent_templates.h"

namespace {

// The records; the compute and extra-flatten slots start empty and are installed by the kinds.
// clang-format off
ConstraintRecord gConstraintTable[kConstraintCount] = {
    // stable id, result class, result genus, duplicate rule, parent order, template, transform kind, value kind,
    // sentence, given role, compute, extra flatten, flags, tool given code, value text code, undefined text,
    // parent slot mask, related rule, traversal rules (modes 0, 1, 2 by slots 0..4)
    {ConstraintId{0}, 1, GenusIndex{4}, 0, 0, 0, 27, 23, 156, 0, nullptr, nullptr, 0x400002, 0xFFFF, 0xFFFE, 0, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 0
    {ConstraintId{1}, 1, GenusIndex{11}, 1, 0, 1, 27, 22, 1, 0, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 1, 0x1, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 1
    {ConstraintId{2}, 2, GenusIndex{14}, 4, 255, 2, 27, 22, 2, 0, nullptr, nullptr, 0x404011, 0xFFFF, 0xFFFF, 6, 0x30, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 2
    {ConstraintId{3}, 3, GenusIndex{22}, 1, 255, 2, 27, 22, 5, 0, nullptr, nullptr, 0x404001, 0xFFFF, 0xFFFF, 6, 0x20, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 3
    {ConstraintId{4}, 3, GenusIndex{22}, 1, 0, 3, 27, 22, 6, 0, nullptr, nullptr, 0x41, 0xFFFF, 0xFFFF, 4, 0x0, 4, {0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},  // 4
    {ConstraintId{5}, 2, GenusIndex{42}, 1, 0, 4, 27, 22, 7, 0, nullptr, nullptr, 0x400001, 1, 0xFFFF, 1, 0x10, 4, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},  // 5
    {ConstraintId{6}, 2, GenusIndex{41}, 1, 0, 4, 27, 22, 8, 0, nullptr, nullptr, 0x400001, 1, 0xFFFF, 1, 0x10, 4, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},  // 6
    {ConstraintId{7}, 2, GenusIndex{39}, 1, 0x60C, 2, 27, 22, 9, 0, nullptr, nullptr, 0x1, 0xFFFF, 0xFFFF, 11, 0x20, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 7
    {ConstraintId{8}, 4, GenusIndex{15}, 1, 0x1, 2, 27, 22, 10, 0, nullptr, nullptr, 0x1, 0xFFFF, 0xFFFF, 1, 0x70, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 8
    {ConstraintId{9}, 1, GenusIndex{40}, 5, 255, 5, 27, 22, 11, 0, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 9
    {ConstraintId{10}, 5, GenusIndex{16}, 1, 0, 6, 27, 22, 12, 0, nullptr, nullptr, 0x4001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 10
    {ConstraintId{11}, 1, GenusIndex{40}, 6, 0, 7, 27, 22, 11, 0, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 11
    {ConstraintId{12}, 1, GenusIndex{40}, 6, 0, 7, 27, 22, 11, 0, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 12
    {ConstraintId{13}, 1, GenusIndex{40}, 7, 255, 8, 27, 22, 11, 0, nullptr, nullptr, 0x9, 0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 13
    {ConstraintId{14}, 1, GenusIndex{40}, 7, 255, 8, 27, 22, 11, 0, nullptr, nullptr, 0x9, 0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 14
    {ConstraintId{15}, 1, GenusIndex{10}, 0, 0, 9, 27, 22, 13, 0, nullptr, nullptr, 0x40000D, 0xFFFF, 0xFFFF, 7, 0x1, 4, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0}},  // 15
    {ConstraintId{76}, 14, GenusIndex{51}, 0, 0, 62, 27, 22, 159, 0, nullptr, nullptr, 0x40020, 0xFFFF, 0xFFFF, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 16
    {ConstraintId{89}, 14, GenusIndex{51}, 0, 0, 62, 27, 22, 159, 0, nullptr, nullptr, 0x40020, 0xFFFF, 0xFFFF, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 17
    {ConstraintId{77}, 15, GenusIndex{52}, 1, 0, 26, 27, 22, 18, 0, nullptr, nullptr, 0x18100, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 18
    {ConstraintId{88}, 1, GenusIndex{4}, 1, 0, 26, 27, 22, 19, 0, nullptr, nullptr, 0x108, 0xFFFF, 0xFFFF, 1, 0x1, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 19
    {ConstraintId{16}, 22, GenusIndex{92}, 10, 0, 11, 0, 22, 20, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 1, 0x0, 4, {1, 2, 2, 0, 0, 1, 3, 3, 0, 0, 1, 3, 3, 0, 0}},  // 20
    {ConstraintId{17}, 22, GenusIndex{92}, 2, 0, 12, 1, 22, 21, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 1, 0x0, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},  // 21
    {ConstraintId{18}, 22, GenusIndex{92}, 2, 0, 13, 2, 22, 22, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}},  // 22
    {ConstraintId{19}, 22, GenusIndex{92}, 2, 0, 13, 3, 22, 23, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}},  // 23
    {ConstraintId{20}, 22, GenusIndex{92}, 1, 0, 13, 4, 22, 24, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 4, 4, 0, 0, 1, 4, 4, 0, 0, 1, 4, 4, 0, 0}},  // 24
    {ConstraintId{21}, 22, GenusIndex{92}, 2, 0, 12, 5, 22, 25, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 1, 0x0, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},  // 25
    {ConstraintId{22}, 22, GenusIndex{92}, 2, 0xE, 11, 6, 22, 26, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 14, 0x0, 4, {1, 2, 2, 2, 0, 1, 2, 2, 2, 0, 1, 2, 2, 2, 0}},  // 26
    {ConstraintId{23}, 22, GenusIndex{92}, 2, 0, 14, 8, 22, 27, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}},  // 27
    {ConstraintId{117}, 22, GenusIndex{92}, 2, 0, 15, 9, 22, 28, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}},  // 28
    {ConstraintId{24}, 22, GenusIndex{92}, 2, 0, 13, 10, 22, 29, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 4, 0, 0, 0, 1, 4, 0, 0, 0, 1, 4, 0, 0, 0}},  // 29
    {ConstraintId{25}, 22, GenusIndex{92}, 1, 0x1C, 16, 11, 22, 30, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 13, 0x0, 4, {1, 2, 2, 2, 4, 1, 2, 2, 2, 4, 1, 2, 2, 2, 4}},  // 30
    {ConstraintId{26}, 22, GenusIndex{92}, 1, 0, 17, 13, 22, 31, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 4, 4, 0, 0, 1, 4, 4, 0, 0, 1, 4, 4, 0, 0}},  // 31
    {ConstraintId{118}, 22, GenusIndex{92}, 1, 0, 18, 14, 22, 32, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 4, 4, 0, 0, 1, 4, 4, 0, 0, 1, 4, 4, 0, 0}},  // 32
    {ConstraintId{27}, 22, GenusIndex{92}, 8, 0, 11, 15, 22, 33, 0, nullptr, nullptr, 0x101, 0, 0xFFFF, 1, 0x0, 4, {1, 3, 0, 0, 0, 1, 3, 0, 0, 0, 1, 3, 0, 0, 0}},  // 33
    {ConstraintId{28}, 22, GenusIndex{92}, 1, 0x38, 11, 16, 22, 34, 0, nullptr, nullptr, 0x101, 0, 0xFFFF, 14, 0x0, 4, {1, 3, 2, 2, 2, 1, 3, 2, 2, 2, 1, 3, 2, 2, 2}},  // 34
    {ConstraintId{29}, 22, GenusIndex{92}, 1, 0, 19, 18, 22, 35, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 3, 4, 0, 0, 1, 3, 4, 0, 0, 1, 3, 4, 0, 0}},  // 35
    {ConstraintId{119}, 22, GenusIndex{92}, 1, 0, 20, 19, 22, 36, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 4, 0x0, 4, {1, 3, 3, 0, 0, 1, 3, 3, 0, 0, 1, 3, 3, 0, 0}},  // 36
    {ConstraintId{30}, 22, GenusIndex{92}, 2, 0, 11, 20, 22, 37, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 1, 0x0, 4, {1, 3, 0, 0, 0, 1, 3, 0, 0, 0, 1, 3, 0, 0, 0}},  // 37
    {ConstraintId{31}, 22, GenusIndex{92}, 1, 0x18, 22, 21, 22, 38, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 1, 0x0, 4, {1, 3, 4, 4, 0, 1, 3, 4, 4, 0, 1, 3, 4, 4, 0}},  // 38
    {ConstraintId{32}, 22, GenusIndex{92}, 1, 0x38, 11, 22, 22, 39, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 15, 0x0, 4, {1, 3, 2, 2, 2, 1, 3, 2, 2, 2, 1, 3, 2, 2, 2}},  // 39
    {ConstraintId{33}, 22, GenusIndex{92}, 1, 0, 23, 23, 22, 40, 0, nullptr, nullptr, 0x400141, 0, 0xFFFF, 4, 0x0, 4, {1, 3, 4, 0, 0, 1, 3, 4, 0, 0, 1, 3, 4, 0, 0}},  // 40
    {ConstraintId{34}, 22, GenusIndex{92}, 9, 0, 24, 24, 22, 41, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 1, 0x0, 4, {1, 3, 0, 0, 0, 1, 3, 0, 0, 0, 1, 3, 0, 0, 0}},  // 41
    {ConstraintId{35}, 6, GenusIndex{93}, 1, 0, 25, 27, 22, 42, 0, nullptr, nullptr, 0x0, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2}},  // 42
    {ConstraintId{36}, 7, GenusIndex{43}, 13, 0, 1, 27, 0, 43, 0, nullptr, nullptr, 0x0, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 43
    {ConstraintId{37}, 7, GenusIndex{43}, 13, 0, 2, 27, 1, 44, 0, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 44
    {ConstraintId{38}, 7, GenusIndex{43}, 13, 0, 4, 27, 2, 83, 0, nullptr, nullptr, 0x1, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 45
    {ConstraintId{39}, 7, GenusIndex{43}, 13, 0, 47, 27, 3, 45, 0, nullptr, nullptr, 0x1, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 46
    {ConstraintId{40}, 7, GenusIndex{43}, 13, 0, 36, 27, 4, 46, 0, nullptr, nullptr, 0x1, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 47
    {ConstraintId{41}, 7, GenusIndex{44}, 13, 0x60C, 2, 27, 5, 47, 0, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 48
    {ConstraintId{120}, 7, GenusIndex{44}, 13, 0, 10, 27, 21, 48, 0, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 49
    {ConstraintId{42}, 7, GenusIndex{45}, 13, 0, 48, 27, 6, 49, 0, nullptr, nullptr, 0x1, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 50
    {ConstraintId{43}, 7, GenusIndex{44}, 13, 0, 28, 27, 7, 154, 0, nullptr, nullptr, 0x1, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 51
    {ConstraintId{44}, 7, GenusIndex{43}, 13, 0, 28, 27, 8, 153, 0, nullptr, nullptr, 0x1, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 52
    {ConstraintId{45}, 7, GenusIndex{46}, 13, 0, 29, 27, 9, 54, 0, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 53
    {ConstraintId{46}, 7, GenusIndex{43}, 13, 0, 46, 27, 10, 55, 0, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 54
    {ConstraintId{47}, 7, GenusIndex{46}, 13, 0, 35, 27, 11, 152, 0, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 55
    {ConstraintId{48}, 11, GenusIndex{28}, 14, 0, 30, 27, 12, 157, 0, nullptr, nullptr, 0x400041, 0xFFFF, 8, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 56
    {ConstraintId{49}, 0, GenusIndex{29}, 0, 0, 31, 27, 22, 59, 2, nullptr, nullptr, 0x1, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 57
    {ConstraintId{50}, 0, GenusIndex{31}, 0, 0, 32, 27, 22, 60, 2, nullptr, nullptr, 0x1, 0xFFFF, 13, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 58
    {ConstraintId{51}, 0, GenusIndex{32}, 0, 0, 33, 27, 22, 60, 2, nullptr, nullptr, 0x1, 0xFFFF, 37, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 59
    {ConstraintId{52}, 1, GenusIndex{35}, 1, 0, 2, 27, 22, 61, 0, nullptr, nullptr, 0x10005, 0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 4, 4, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 4, 4}},  // 60
    {ConstraintId{53}, 1, GenusIndex{35}, 1, 0, 2, 27, 22, 62, 0, nullptr, nullptr, 0x10005, 0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 4, 4, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 4, 4}},  // 61
    {ConstraintId{54}, 1, GenusIndex{35}, 1, 0, 2, 25, 22, 62, 0, nullptr, nullptr, 0x8001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {1, 4, 4, 4, 4, 1, 4, 4, 4, 4, 1, 4, 4, 4, 4}},  // 62
    {ConstraintId{55}, 1, GenusIndex{35}, 1, 0, 2, 27, 22, 62, 0, nullptr, nullptr, 0x8005, 0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 4, 4, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 4, 4}},  // 63
    {ConstraintId{56}, 1, GenusIndex{35}, 1, 0, 34, 27, 22, 62, 0, nullptr, nullptr, 0x8001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 4, 4, 4, 4, 0, 4, 4, 4, 4, 0, 4, 4, 4, 4}},  // 64
    {ConstraintId{57}, 1, GenusIndex{35}, 1, 0, 34, 27, 22, 62, 0, nullptr, nullptr, 0x8005, 0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 4, 4, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 4, 4}},  // 65
    {ConstraintId{58}, 9, GenusIndex{33}, 0, 0, 2, 27, 22, 63, 0, nullptr, nullptr, 0x20021, 0xFFFF, 0xFFFF, 1, 0x30, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 66
    {ConstraintId{59}, 9, GenusIndex{33}, 0, 0, 3, 27, 22, 63, 0, nullptr, nullptr, 0x61, 0xFFFF, 0xFFFF, 9, 0x10, 4, {0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 67
    {ConstraintId{60}, 9, GenusIndex{33}, 0, 0, 6, 27, 22, 64, 0, nullptr, nullptr, 0x21, 0xFFFF, 0xFFFF, 10, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 68
    {ConstraintId{61}, 8, GenusIndex{34}, 1, 0, 34, 27, 22, 65, 0, nullptr, nullptr, 0x8020, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 69
    {ConstraintId{62}, 10, GenusIndex{20}, 0, 255, 62, 27, 22, 155, 0, nullptr, nullptr, 0x0, 0xFFFF, 0xFFFF, 0, 0x0, 4, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},  // 70
    {ConstraintId{63}, 2, GenusIndex{12}, 4, 255, 2, 27, 22, 4, 0, nullptr, nullptr, 0x404011, 0xFFFF, 0xFFFF, 6, 0x30, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 71
    {ConstraintId{64}, 2, GenusIndex{13}, 1, 255, 2, 27, 22, 3, 0, nullptr, nullptr, 0x404001, 0xFFFF, 0xFFFF, 6, 0x30, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 72
    {ConstraintId{65}, 7, GenusIndex{46}, 13, 0, 31, 27, 13, 66, 2, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 73
    {ConstraintId{66}, 7, GenusIndex{46}, 13, 0, 31, 27, 14, 67, 2, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 74
    {ConstraintId{124}, 7, GenusIndex{46}, 13, 0, 31, 27, 15, 68, 2, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 75
    {ConstraintId{125}, 7, GenusIndex{44}, 13, 0, 31, 27, 16, 69, 2, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 76
    {ConstraintId{67}, 1, GenusIndex{53}, 3, 0, 38, 27, 22, 70, 0, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 77
    {ConstraintId{109}, 1, GenusIndex{53}, 3, 0, 39, 27, 22, 71, 2, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}},  // 78
    {ConstraintId{110}, 1, GenusIndex{53}, 3, 0, 39, 27, 22, 72, 2, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}},  // 79
    {ConstraintId{69}, 1, GenusIndex{53}, 1, 0, 40, 27, 22, 73, 3, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0, 0}},  // 80
    {ConstraintId{68}, 1, GenusIndex{53}, 3, 0, 38, 27, 22, 74, 0, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 4, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 81
    {ConstraintId{111}, 1, GenusIndex{53}, 3, 0, 39, 27, 22, 75, 2, nullptr, nullptr, 0x400049, 0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}},  // 82
    {ConstraintId{112}, 1, GenusIndex{53}, 3, 0, 39, 27, 22, 76, 2, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}},  // 83
    {ConstraintId{70}, 1, GenusIndex{53}, 1, 0, 40, 27, 22, 77, 3, nullptr, nullptr, 0x400049, 0xFFFF, 0xFFFF, 4, 0x0, 4, {4, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0, 0}},  // 84
    {ConstraintId{71}, 11, GenusIndex{54}, 14, 0, 30, 27, 17, 78, 0, nullptr, nullptr, 0x201, 0xFFFF, 1, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 85
    {ConstraintId{72}, 6, GenusIndex{55}, 1, 0, 41, 27, 22, 158, 2, nullptr, nullptr, 0x1, 0xFFFF, 0xFFFF, 1, 0x0, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}},  // 86
    {ConstraintId{73}, 0, GenusIndex{56}, 0, 0, 42, 27, 22, 80, 0, nullptr, nullptr, 0x80, 0xFFFF, 0xFFFE, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 87
    {ConstraintId{74}, 0, GenusIndex{29}, 0, 0, 31, 27, 22, 82, 0, nullptr, nullptr, 0x1, 0xFFFF, 8, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 88
    {ConstraintId{75}, 22, GenusIndex{92}, 1, 0, 43, 26, 22, 160, 0, nullptr, nullptr, 0x400101, 0, 0xFFFF, 4, 0x0, 4, {0, 6, 6, 6, 6, 0, 6, 6, 6, 6, 0, 6, 6, 6, 6}},  // 89
    {ConstraintId{78}, 11, GenusIndex{59}, 12, 0, 44, 27, 17, 112, 0, nullptr, nullptr, 0x201, 0xFFFF, 1, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 90
    {ConstraintId{79}, 12, GenusIndex{24}, 1, 0x6, 45, 27, 22, 104, 0, nullptr, nullptr, 0x6001, 0xFFFF, 0xFFFF, 10, 0x60, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 91
    {ConstraintId{80}, 12, GenusIndex{24}, 1, 0xE, 2, 27, 22, 105, 0, nullptr, nullptr, 0x6001, 0xFFFF, 0xFFFF, 1, 0x60, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 92
    {ConstraintId{81}, 12, GenusIndex{24}, 1, 0xE, 2, 27, 22, 106, 0, nullptr, nullptr, 0x4001, 0xFFFF, 0xFFFF, 12, 0x70, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 93
    {ConstraintId{82}, 13, GenusIndex{26}, 1, 0, 49, 27, 22, 107, 0, nullptr, nullptr, 0x4001, 0xFFFF, 0xFFFF, 8, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 94
    {ConstraintId{83}, 13, GenusIndex{27}, 1, 0, 49, 27, 22, 108, 0, nullptr, nullptr, 0x4001, 0xFFFF, 0xFFFF, 8, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 95
    {ConstraintId{84}, 16, GenusIndex{91}, 0, 0, 2, 27, 22, 161, 0, nullptr, nullptr, 0x1, 0xFFFF, 0xFFFF, 1, 0x10, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 96
    {ConstraintId{99}, 16, GenusIndex{91}, 0, 0, 2, 27, 22, 161, 0, nullptr, nullptr, 0x9, 0xFFFF, 0xFFFF, 1, 0x10, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 97
    {ConstraintId{85}, 16, GenusIndex{91}, 0, 0x6, 2, 27, 22, 161, 0, nullptr, nullptr, 0x1, 0xFFFF, 0xFFFF, 6, 0x30, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 98
    {ConstraintId{100}, 16, GenusIndex{91}, 0, 0xE, 2, 27, 22, 161, 0, nullptr, nullptr, 0x1, 0xFFFF, 0xFFFF, 6, 0x70, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 99
    {ConstraintId{108}, 16, GenusIndex{91}, 1, 0x6, 59, 27, 22, 161, 0, nullptr, nullptr, 0x101, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 100
    {ConstraintId{122}, 11, GenusIndex{60}, 0, 0, 60, 27, 17, 125, 2, nullptr, nullptr, 0x400201, 0xFFFF, 1, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 101
    {ConstraintId{86}, 7, GenusIndex{46}, 13, 0, 50, 27, 18, 129, 3, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 102
    {ConstraintId{87}, 7, GenusIndex{46}, 13, 0, 51, 27, 19, 130, 2, nullptr, nullptr, 0x400001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 103
    {ConstraintId{90}, 0, GenusIndex{56}, 0, 0, 52, 27, 22, 81, 0, nullptr, nullptr, 0x800081, 0xFFFF, 4, 1, 0x10, 4, {0, 2, 5, 5, 5, 0, 2, 5, 5, 5, 0, 2, 5, 5, 5}},  // 104
    {ConstraintId{91}, 17, GenusIndex{68}, 1, 0, 26, 27, 22, 131, 0, nullptr, nullptr, 0x100000, 0xFFFF, 0xFFFF, 0, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 105
    {ConstraintId{92}, 17, GenusIndex{69}, 1, 0, 26, 27, 22, 132, 0, nullptr, nullptr, 0x100000, 0xFFFF, 0xFFFF, 0, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 106
    {ConstraintId{93}, 1, GenusIndex{40}, 1, 255, 53, 27, 22, 133, 0, nullptr, nullptr, 0x400009, 0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 107
    {ConstraintId{97}, 6, GenusIndex{93}, 1, 0, 26, 27, 22, 134, 0, nullptr, nullptr, 0x0, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2}},  // 108
    {ConstraintId{94}, 7, GenusIndex{46}, 13, 0, 54, 27, 20, 137, 0, nullptr, nullptr, 0x480001, 0xFFFF, 7, 1, 0x0, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},  // 109
    {ConstraintId{95}, 1, GenusIndex{53}, 1, 0, 55, 27, 22, 138, 0, nullptr, nullptr, 0x9, 0xFFFF, 0xFFFF, 21, 0x2, 4, {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0}},  // 110
    {ConstraintId{123}, 1, GenusIndex{53}, 3, 0, 9, 27, 22, 139, 0, nullptr, nullptr, 0x9, 0xFFFF, 0xFFFF, 21, 0x1, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 111
    {ConstraintId{98}, 1, GenusIndex{40}, 3, 0, 56, 27, 22, 11, 0, nullptr, nullptr, 0x80009, 0xFFFF, 0xFFFF, 5, 0x3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 112
    {ConstraintId{96}, 6, GenusIndex{72}, 1, 0, 57, 27, 22, 140, 0, nullptr, nullptr, 0x1000000, 0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2}},  // 113
    {ConstraintId{101}, 1, GenusIndex{70}, 11, 0, 58, 27, 22, 140, 0, nullptr, nullptr, 0x1200000, 0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2}},  // 114
    {ConstraintId{102}, 6, GenusIndex{71}, 1, 0, 25, 27, 22, 140, 0, nullptr, nullptr, 0x1000000, 0xFFFF, 0xFFFF, 1, 0x0, 4, {2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2}},  // 115
    {ConstraintId{113}, 18, GenusIndex{74}, 1, 0x60C, 2, 27, 22, 146, 0, nullptr, nullptr, 0x404001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 116
    {ConstraintId{114}, 18, GenusIndex{74}, 1, 0x60C, 2, 27, 22, 147, 0, nullptr, nullptr, 0x404001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 117
    {ConstraintId{115}, 18, GenusIndex{74}, 1, 0x60C, 2, 27, 22, 148, 0, nullptr, nullptr, 0x404001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 118
    {ConstraintId{116}, 18, GenusIndex{74}, 1, 0x60C, 2, 27, 22, 149, 0, nullptr, nullptr, 0x404001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 119
    {ConstraintId{121}, 19, GenusIndex{75}, 15, 0, 9, 27, 22, 150, 0, nullptr, nullptr, 0x400001, 0xFFFF, 0xFFFF, 7, 0x0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 120
    {ConstraintId{126}, 6, GenusIndex{76}, 1, 0, 61, 27, 22, 135, 3, nullptr, nullptr, 0x400001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {4, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0, 0}},  // 121
    {ConstraintId{127}, 6, GenusIndex{76}, 1, 0, 61, 27, 22, 136, 3, nullptr, nullptr, 0x400001, 0xFFFF, 0xFFFF, 1, 0x0, 4, {4, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0, 0}},  // 122
};
// clang-format on

struct ConstraintIdMap {
  ConstraintIndex byId[kConstraintIdCount];
};

const ConstraintIdMap& IdMap() {
  static const ConstraintIdMap map = [] {
    ConstraintIdMap m;
    std::fill(std::begin(m.byId), std::end(m.byId), kUnknownConstraint);
    for (uint32_t c = 0; c < static_cast<uint32_t>(kConstraintCount); ++c) {
      uint32_t id = ToU32(gConstraintTable[c].StableId);
      if (id < static_cast<uint32_t>(kConstraintIdCount)) m.byId[id] = ConstraintIndex{c};
    }
    return m;
  }();
  return map;
}

// Pairwise distinct among the parents whose slots are selected by bits s + 1 of a byte (first 8 parents).
bool SlotsDistinct(uint32_t slotBits, const GObjHandle* parents, int count) {
  int n = std::min(count, 8);
  for (int a = 0; a < n; ++a) {
    if (!(slotBits & (2u << a))) continue;
    for (int b = a + 1; b < n; ++b) {
      if ((slotBits & (2u << b)) && parents[a] == parents[b]) return false;
    }
  }
  return true;
}

// The number of distinct parents, counting stops at limit.
int CountDistinct(const GObjHandle* parents, int count, int limit) {
  int distinct = 0;
  for (int a = 0; a < count && distinct < limit; ++a) {
    if (std::find(parents, parents + a, parents[a]) == parents + a) ++distinct;
  }
  return distinct;
}

}  // namespace

const ConstraintRecord* FindConstraint(ConstraintIndex index) {
  return IsConstraintInTable(index) ? &gConstraintTable[ToU32(index)] : nullptr;
}

const ConstraintRecord& ConstraintAt(ConstraintIndex index) { return gConstraintTable[ToU32(index)]; }

void RegisterConstraintOperations(ConstraintIndex index, ConstraintComputeOp compute,
                                  ConstraintFlattenOp flattenExtra) {
  if (!IsConstraintInTable(index)) return;
  ConstraintRecord& record = gConstraintTable[ToU32(index)];
  if (compute) record.Compute = compute;
  if (flattenExtra) record.FlattenExtra = flattenExtra;
}

ConstraintIndex ConstraintIdToIndex(ConstraintId id) {
  uint32_t n = ToU32(id);
  return n < static_cast<uint32_t>(kConstraintIdCount) ? IdMap().byId[n] : kUnknownConstraint;
}

uint32_t TraversalRule(const ConstraintRecord& record, int mode, int slot) {
  if (slot > 4) slot = 4;
  return record.TraversalRules[5 * mode + slot] & 0x1F;
}

int CheckParentGenera(std::span<const GenusIndex> parentGenera, ConstraintIndex constraint) {
  const ConstraintRecord* record = FindConstraint(constraint);
  if (!record) return 0;
  return MatchParentTemplate(record->TemplateIndex, parentGenera, ToU32(constraint));
}

int CheckParentCombination(ConstraintIndex constraint, const GObjHandle* parents, int count) {
  const ConstraintRecord* record = FindConstraint(constraint);
  if (!record) return 0;
  if (!parents || count < 0) count = 0;
  uint32_t rule = record->ParentOrderRule;
  switch (rule) {
    case 0:
      return 1;
    case 255:
      return CountDistinct(parents, count, count) == count ? 1 : 0;
    case 1:
      return CountDistinct(parents, count, 3) >= 3 ? 1 : 0;
    default:
      return SlotsDistinct(rule & 0xFF, parents, count) && SlotsDistinct(rule >> 8, parents, count) ? 1 : 0;
  }
}
