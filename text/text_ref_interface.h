#pragma once
// The text-provider interface of a class (GObjClass::GetTextRefInterface): how a caption shows an object
// live. A class lists the displays it offers (each titled by a string-table item), says how a stored display
// follows the object, and builds a display tree for an option.
#include <cstdint>

#include "foundation/text_style.h"
#include "text/mfs_node.h"

struct GObj;

// One offered display: its option code and the string group and item of its title.
struct TextRefOption {
  uint32_t code;
  uint32_t titleGroup;
  uint32_t titleItem;
};
constexpr int kMaxTextRefOptions = 8;

// How BuildDisplay hands its tree over.
struct TextRefDisplay {
  int32_t dropFontAndSize;  // the font and size words of style nodes are to be dropped
  int32_t flatten;          // paragraphs are to be flattened to rows
  int32_t wrap;             // the tree is to be wrapped in a style node of the style words
  TextStyle style;
  int32_t owned;  // 1: the tree is the caller's; 0: it belongs to the object and is only to be copied
};

struct TextRefInterface {
  // The displays offered, written into out (room for kMaxTextRefOptions); their count.
  int32_t (*ListDisplayOptions)(const GObj* object, TextRefOption* out);
  // followsStamp: the display is rebuilt whenever the object's change stamp moves; isVolatile: a stored display
  // is discarded when the caption is set up; stop: the refresh is abandoned.
  void (*ReferenceStatus)(const GObj* object, int32_t option, int32_t* followsStamp, int32_t* isVolatile,
                          int32_t* stop);
  // A tree showing the object for the option, or null when none could be made.
  MfsNode* (*BuildDisplay)(GObj* object, int32_t option, TextRefDisplay* out, int32_t forInsertion);
};
