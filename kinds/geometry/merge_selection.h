#pragma once
// What the Edit menu's Split/Merge item offers for the selection: its text, the command it runs and the
// operation it hands the command.
#include <cstdint>

struct GObj;

// Items of string group 1 the item's text comes from.
constexpr uint16_t kSplitFromTextItem = 72;            // "&Split ^A from ^B"
constexpr uint16_t kSplitFromDefinitionTextItem = 73;  // "&Split ^A from Definition"
constexpr uint16_t kSplitPointTextItem = 74;           // "&Split Point"
constexpr uint16_t kMergeToTextItem = 75;              // "&Merge ^A to ^B"
constexpr uint16_t kMergePointsTextItem = 76;          // "&Merge Points"
// The command actions.
constexpr uint16_t kSplitAction = 15;
constexpr uint16_t kMergeAction = 16;

struct MergeSelectionClass {
  int applies;
  uint16_t textItem;  // an item of string group 1
  uint16_t variant;
  uint16_t command;  // kSplitAction or kMergeAction
  int operation;
};

// Classifies the current sketch's selection (the most recently selected object first). With shiftVariant
// set (the Shift key held) any constructed point can be split from its definition.
MergeSelectionClass ClassifyMergeSelection(int shiftVariant);

// 1 when other is one of object's ancestors.
int IsAncestor(GObj* object, const GObj* other);
