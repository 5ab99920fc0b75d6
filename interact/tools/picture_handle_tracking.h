#pragma once
// Pictures in the tool layer: the arrow tool's drag of a picture's corner handle (the picture class's hover
// handler takes the pointer over a handle, and its tracking callback scales or turns the picture while the
// button is down), and a colour given to a picture recolours its image.

struct GObj;

// The picture class's hover handler: over a corner handle of a selected picture it takes the pointer (the
// handle cursor and hint) with the handle drag as its tracking callback; 0 elsewhere.
int PictureHoverHandler(GObj* object, void* event);

// Installs the hover handler in the picture class's row and the recolouring of pictures given a colour for
// the scope's lifetime.
class PictureHandleTrackingScope {
 public:
  PictureHandleTrackingScope();
  ~PictureHandleTrackingScope();
  PictureHandleTrackingScope(const PictureHandleTrackingScope&) = delete;
  PictureHandleTrackingScope& operator=(const PictureHandleTrackingScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
