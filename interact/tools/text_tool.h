#pragma once
// The text tool: it makes captions (a double click, or a rectangle dragged on empty space), shows and hides
// labels, starts editing a caption's text in place, and hands presses to the caption editor while one is
// open (with any tool). It also fills what the keys, the commands, the clipboard commands and the census ask
// of the caption editor (text/objects/in_place_edit.h).
#include <cstdint>
#include <memory>

#include "interact/tools/interaction_state.h"

struct GObj;

// The press of the text tool at a packed sketch point (doubleClick: the double-click handler's press); 1
// when it opened an editor.
int TextToolPress(uint8_t flags, uint32_t point, int doubleClick);
// A press while the current sketch's caption is edited: inside the editing frame the editor's text press or
// margin drag, outside a click on nothing closes the editor keeping the text, and a click on an object the
// caption may show goes to TrackTextObjectClick.
void EditorPress(uint8_t flags, uint32_t point);
// A press on an object while a caption is edited. With Shift, when the object offers two or more displays,
// the one chosen from a popup goes in at once (0). Otherwise the press is tracked (the answer is its hover
// kind): the object is highlighted while the pointer is over it and a release there inserts a reference to
// it; a drag that makes an angle marker (a marker stroke) inserts a reference to that marker instead, when the
// caption may refer to it (else the stroke's objects go again, with a beep). 0 when nothing is tracked.
int32_t TrackTextObjectClick(uint8_t flags, GObj* object, uint32_t point);
// The hover handler of calculations: over a parameter's value box it takes the pointer (hover kind 12); a
// press there edits the value in place and selects from the press on, Shift extending.
int CalculationHoverHandler(GObj* object, void* event);
// The text tool's hover: the hover kind and the status hint.
void TextToolHover(uint8_t flags, uint32_t point);
// Its pressed moves (states 8 and 9: the caption rectangle) and the end of those states.
void TextToolMove(InteractionState state, uint8_t flags, uint32_t point);
void TextToolEnd(InteractionState state, int release, uint8_t flags);
// The object whose text a click while editing may refer to: not a caption, unless Shift is held and it is
// marked as one the caption may refer to.
GObj* PickLinkableText(uint8_t flags, uint32_t point);

// Installs the text tool's handlers, the calculations' hover handler and the caption editor's links for the
// scope's lifetime.
class TextToolScope {
 public:
  TextToolScope();
  ~TextToolScope();
  TextToolScope(const TextToolScope&) = delete;
  TextToolScope& operator=(const TextToolScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
