#pragma once
// Images of several mebibytes (a view's back buffer) whose pixels live in memory of their own, laid out so
// that the system can back it with large pages where it offers them on request, and given to the image when
// it is made, in one request, instead of a page at a time as its first drawing touches it. Smaller images are
// ordinary ones.
#include <QImage>

// A new image of the size and format, its pixels uninitialised (zero where the memory is fresh); null when
// the memory cannot be had. It behaves as any image made with that size and format.
QImage NewLargeImage(int width, int height, QImage::Format format);

// Maps the memory of a large image about to be made and has it faulted in on other threads (memory_ahead.h)
// while the caller goes on: the next NewLargeImage of an image whose pixels fit in it takes that memory
// instead of faulting its own in on the calling thread. The prepared memory is of ordinary pages. One such
// memory is held at a time; preparing again lets the earlier one go, as ReleasePreparedLargeImage does.
// Nothing is held for a small image.
void PrepareLargeImage(int width, int height, QImage::Format format);
void ReleasePreparedLargeImage();
// The prepared memory's start; null when none is held.
const void* PreparedLargeImageMemory();
