#pragma once
// What a formatted-text window does with a link of its text that the user clicks: it hands the link's
// record to its link actor, the page that shows the window (the Object page makes the linked object the
// subject of its Properties sheet).
struct BalloonLink;

class CHyperMfsLinkActor {
 public:
  virtual ~CHyperMfsLinkActor() = default;
  // The left button was released over the link; the record names the linked object, or none.
  virtual void ActOnLink(BalloonLink* link) = 0;
};
