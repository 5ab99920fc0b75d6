#pragma once
// The kinds of action buttons and the command kinds of the Action Buttons items.
#include <cstdint>

// A button's kind (ButtonHead::kind).
namespace ButtonKind {
enum : int32_t {
  kHide = 0,
  kShow = 1,
  kAnimate = 2,
  kMove = 3,
  kScroll = 4,
  kLinkToPage = 5,
  kLinkToUrl = 6,
  kPresentation = 7,
  kSound = 8,
  kSoundOfTwo = 9,
};
constexpr int32_t kCount = 10;
// Edit > Action Buttons > Hide && Show (Shift held): a hide button and a show button at once.
constexpr int32_t kHideAndShow = 11;
// The Link… item's own command kind, which makes a link to a page.
constexpr int32_t kPackedLink = 53;
}  // namespace ButtonKind
