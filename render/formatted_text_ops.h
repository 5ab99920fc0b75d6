#pragma once
// The formatted-text operations the drawing of kinds needs (axis tick labels): parsing markup with two
// fill-in filled, refilling a slot's text, layout, drawing and freeing a tree. The text code installs the
// record at engine start; without it nothing parses, so nothing is drawn or measured.
#include <cstdint>

#include "foundation/text_style.h"
#include "platform/operation_record.h"

struct DrawPort;
// A formatted-text tree (the text code's node).
struct MfsNode;

// The box of a laid-out tree.
struct TextTreeBox {
  int32_t width;
  int32_t ascent;
  int32_t descent;
};

struct FormattedTextOps {
  // Parses 8-bit markup in which the elements `<%[n<content>]>` (n = 0 or 1) stand for their content and
  // name it as slot n; the tree, with each slot's content node in filled[n]. Null when it cannot be parsed.
  // Neutral: null.
  MfsNode* (*ParseWithSlots)(const char* markup, int32_t length, MfsNode** filled);
  // Replaces the text of a text-run node by bytes; 0 when memory is short. Neutral: 0.
  int (*SetSlotText)(MfsNode* node, const char* bytes, int32_t count);
  // Marks every node of the tree for layout again. Neutral: nothing.
  void (*MarkTreeDirty)(MfsNode* tree);
  // Lays the tree out in the style on the port (null: the desktop) and gives its box. Neutral: an empty box.
  void (*LayoutTree)(MfsNode* tree, DrawPort* port, const TextStyle* style, TextTreeBox* box);
  // Draws the tree with its baseline origin at (x, y) at the opacity. Neutral: nothing.
  void (*DrawTree)(MfsNode* tree, DrawPort* port, const TextStyle* style, int32_t x, int32_t y, float opacity);
  // Frees a tree (null: nothing). Neutral: nothing.
  void (*FreeTree)(MfsNode* tree);
};
const FormattedTextOps& FormattedText();
FormattedTextOps InstallFormattedTextOps(const FormattedTextOps& ops);
const FormattedTextOps& InstalledFormattedTextOps();
using FormattedTextOpsInstaller = OperationInstaller<FormattedTextOps, InstallFormattedTextOps>;
