#pragma once
// The Object and Label pages of the object Properties sheet: the object's hidden state (a hidden object
// shows while the sheet is open), its parents and children, whether the arrow selects it, and its label
// text, whether the label shows and whether custom tools use it.
#include <cstdint>
#include <vector>

#include "model/property_page_table.h"

struct GObj;

PropertyPageRow ObjectPageRow();
PropertyPageRow LabelPageRow();

// The objects of the Object page's Parents or Children field (without repeats), those still alive.
std::vector<GObj*> PageObjectList(const FieldDescriptor& field);

// The items of property-page texts (string group 17).
constexpr int kUseLabelInCustomTools = 95;
constexpr int kUseLabelInSketches = 96;
constexpr int kMatchSketchObject = 97;
constexpr int kMatchMarkedCoordinateSystem = 98;
