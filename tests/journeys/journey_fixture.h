#pragma once
// What the journeys share: the program as it starts (the program fixture), a documents folder in the scratch
// home, saving through File › Save As… and opening again through File › Open, and the window compared with a
// stored reference image.
#include <QImage>
#include <QString>

#include "model/geometry_math.h"
#include "model/rect16.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {

class JourneyTest : public ProgramTest {
 protected:
  JourneyTest();

  // The scratch home's documents folder, and a file in it.
  QString Documents() const;
  QString DocumentPath(const QString& fileName) const;

  // The next file dialog is answered with the path typed into its name box; typed is set then (a dialog
  // without a name box is cancelled).
  void WhenFileDialogShowsType(const QString& path, bool* typed);
  // Saves the active document through File › Save As… under fileName in the documents folder (the name typed
  // into the file dialog), closes it through File › Close and opens it again through File › Open; whether the
  // reopened document is the active one in the active main window.
  bool SaveCloseAndReopen(const QString& fileName);

  // The view's client point of a sketch point, and the middle of a sketch box there.
  QPoint Client(PointD at) const;
  QPoint Middle(const Rect16& r) const;
  // The arrow tool drags a point to a place of the sketch, in steps; whether the point arrived.
  bool DragPoint(GObj* point, PointD to);

  // The main window as it shows now, menus and palette included.
  QImage WindowShot() const;

  // Compares the main window with references/<name>.png: the two must have one size, and at most a small
  // share of their pixels may differ by more than a small amount in any channel (anti-aliasing, a caret).
  // With VMR_UPDATE_JOURNEY_REFERENCES=1 in the environment the reference is written instead. A mismatch
  // leaves the shown image beside the test program as journey-<name>-shown.png.
  void ExpectLooksLike(const char* name);
  // The same for any image (the sketch view alone, a dialog).
  static void ExpectLooksLike(const QImage& shown, const char* name);
};

// How two images differ: the number of pixels whose channels differ by more than tolerance, of all.
struct ImageDifference {
  bool sameSize = false;
  qint64 differing = 0;
  qint64 total = 0;
};
ImageDifference CompareImages(const QImage& a, const QImage& b, int tolerance);

}  // namespace vmrtest
