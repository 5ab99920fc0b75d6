#pragma once
// Information sentences with links: an object's description sentence (its own name in bold) and the
// sentence about its children as formatted text in which every name is a link. Pointing at a link
// highlights its object in the sketch; a link's look follows the pointer and the mouse button.
#include <cstdint>
#include <string_view>

#include "foundation/object_handles.h"
#include "model/rect16.h"
#include "platform/operation_record.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/objects/hot_objects.h"

struct GObj;

// What a link refers to.
enum BalloonLinkKind : int32_t {
  kLinkMentioned = 1,   // a parent, child or other object the sentence names
  kLinkDescribed = 2,   // the described object itself
  kLinkHiddenMark = 3,  // the "Hidden" check box of a hidden object
};

// One link of a sentence tree. The link node is a choice node ('?', alternative 1 chosen) around a style
// node that holds the linked text; the choice node's value word holds the record's handle.
struct BalloonLink {
  BalloonLink* next;  // the next record of the list (newest first)
  MfsNode* linkNode;
  MfsNode* liveNode;    // the check box of a Hidden mark, else null
  int32_t colour[3];    // red, green, blue + 1, as in TextStyle
  int32_t kind;         // BalloonLinkKind
  GObj* object;         // the object the link refers to
  ObjectHandle handle;  // the record's handle
};

// Link colours: blue for a link, magenta while it is pressed.
inline constexpr int32_t kLinkNormalColour[3] = {1, 1, 256};
inline constexpr int32_t kLinkPressedColour[3] = {256, 1, 256};

// Hover states of a link.
enum HoverLinkStateKind : int32_t {
  kHoverNone = 0,
  kHoverOver = 1,        // the pointer is over the link
  kHoverPressed = 2,     // the button is held over the link
  kHoverPressedOff = 3,  // the button is held after the pointer left the link
};
struct HoverLinkState {
  BalloonLink* link;
  int32_t state;  // HoverLinkStateKind
};

// View cursors: the link cursor while a link is under the pointer, the arrow otherwise.
constexpr int kLinkCursor = 20;
constexpr int kArrowCursor = 17;

// What a sentence is built for: the described object, whether its own name is bold and a link, whether it
// carries the Hidden mark, and the list the links go to.
struct SentenceContext {
  GObj* object;
  int32_t boldOwnName;
  int32_t linkOwnName;
  int32_t markHidden;
  BalloonLink** links;
};

// Flags of BuildBalloonLine.
constexpr uint32_t kBalloonMarkHidden = 0x1;   // the own name carries the Hidden mark
constexpr uint32_t kBalloonLinkOwnName = 0x2;  // the own name is a link too
constexpr uint32_t kBalloonSayIt = 0x4;        // the children sentence calls the object "It"

// The parse record of the Information tool's templates: the parse options first, then the described object,
// the link list, the number of its children, whether its own name is bold, whether it is called "It", and the
// kBalloon... flags of the line.
struct BalloonTemplateContext {
  MfsParseOptions options;
  GObj* object;
  BalloonLink** links;
  int32_t childCount;
  int32_t boldOwnName;
  int32_t useIt;
  uint32_t flags;
};
// The parameter callback of those templates: "A" the object's name ("It" when asked), "B" its children, "C"
// their number, "0" its description, "1" its children sentence; other codes are errors (3).
ResultCode BalloonParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                            MfsParseOptions* options);

// The object's Information sentence as a tree, its own name in bold; null on failure, when every record of
// the list is freed.
MfsNode* BuildObjectDescription(GObj* object, BalloonLink** links, int linkOwnName, int markHidden);
// A caret sentence as a row of text runs and argument trees; 1 on success (the row in *out).
int SentenceToMfs(std::u16string_view sentence, const SentenceContext* context, BalloonLink** links, MfsNode** out);
// The tree of one caret directive; null when it cannot be made.
MfsNode* BalloonArgument(BalloonLink** links, char16_t letter, int variant, const SentenceContext* context);
// "M has no children.", "M has one child: …", "M has 3 children: …".
MfsNode* BuildChildrenSentence(GObj* object, BalloonLink** links, int ownNameBold, int useIt);
// The description, a blank and the children sentence (flags kBalloon...).
MfsNode* BuildBalloonLine(GObj* object, BalloonLink** links, uint32_t flags);
// The object's name: its label where it has one (or one follows from labelled parents), else its placeholder
// label ("#3") without giving it a new label; with the genus name in the form unless form is -1.
MfsNode* NameForSentence(GObj* object, int form, bool compact);

// Wraps the tree in a link node and puts a new record for it at the head of the list, in the normal look;
// findLiveNode remembers the tree's first live node. 1 on success; 0 when memory is short (the tree freed).
int AddLink(BalloonLink** links, MfsNode* tree, int findLiveNode, int32_t kind, GObj* object);
// Gives the link the look of a hover state (underlined unless 0), in the colours when given, and the state
// to its live node.
void StyleLinkNode(int32_t state, BalloonLink* link, const int32_t* colours);
// After the tree changed: gives every record of the list the link node that holds it now, and frees the
// records whose node is gone.
void RefreshLinkTargets(MfsNode* tree, BalloonLink** links);
// The link under a point (the tree's root drawn at origin), or null.
BalloonLink* FindLinkAtPoint(MfsNode* tree, Point16 point, Point16 origin, BalloonLink* links);
// Follows the pointer: link is the link under it, pressed whether the button is held. 1 when a look
// changed; *outClicked 1 when the button was released over the link it was pressed on.
int UpdateHoverLink(BalloonLink* link, HoverLinkState* state, int pressed, int* outClicked);
// No link is current any more.
void ResetHoverLink(HoverLinkState* state);
// Frees every record of the list (not the tree).
void FreeBalloonLinks(BalloonLink** links);
// The record a link node holds, when it is one of the list; else null.
BalloonLink* LinkOfNode(const MfsNode* node, BalloonLink* links);
