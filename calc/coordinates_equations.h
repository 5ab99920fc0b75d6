#pragma once
// The texts that show a point's coordinates, a straight object's equation or a circle's equation with respect
// to a coordinate system: captions (class 0) of the rectangular- and polar-coordinates constructions and of
// the two equation constructions, parent 0 the point, straight object or circle and parent 1 the coordinate
// system. Their compute works out the numbers in the system's units and keeps a choice of formatted texts
// whose chosen alternative is the form the values call for (y = mx + b, x = c, y = d; five circle forms).
#include <cstdint>
#include <memory>

#include "model/gobj.h"
#include "model/gobj_handle.h"

// The forms of the texts: coordinates, polar coordinates, three line forms, five circle forms.
enum EquationForm : int {
  kFormCoordinates = 0,     // (x, y)
  kFormPolar = 1,           // (r, θ unit)
  kFormSlopeIntercept = 2,  // y = m x + b
  kFormVertical = 3,        // x = c
  kFormHorizontal = 4,      // y = d
  kFormCircle = 5,          // (x − h)² + (y − k)² = r²
  kFormCircleOnYAxis = 6,   // x² + (y − k)² = r²
  kFormCircleOnXAxis = 7,   // (x − h)² + y² = r²
  kFormCircleAtOrigin = 8,  // x² + y² = r²
  kFormEllipse = 9,         // (x − h)²/a² + (y − k)²/b² = 1
};
constexpr int kEquationFormCount = 10;

// The numbers of one compute: the form, up to four values and the precision of each.
struct EquationValues {
  int form;
  double value[4];
  int precision[4];
};

// The value itself, or the target when the two differ by less than 1e-10.
double SnapToValue(double target, double value);

// The compute of the four constructions: nothing while the text is being built; only the drawing mode is
// noted while the object is hidden and not drawn; otherwise the values in the system's units, the text built
// when it is missing (else brought up to date) and measured again.
void ComputeCoordinatesOrEquation(GObj* object, const GObjHandle* parents);
// Builds the choice of the form's group (coordinates, polar coordinates, lines or circles) as the object's
// text and writes the values; 1 when built, 0 (the object left without a text display) when a template could
// not be made.
int BuildEquationDisplay(GObj* object, const EquationValues& values);
// Chooses the form's alternative and writes each value into its slot.
void UpdateEquationDisplay(GObj* object, const EquationValues& values);

// Installs the compute of the four constructions for the scope's lifetime, then the previous ones.
class CoordinatesEquationsScope {
 public:
  CoordinatesEquationsScope();
  ~CoordinatesEquationsScope();
  CoordinatesEquationsScope(const CoordinatesEquationsScope&) = delete;
  CoordinatesEquationsScope& operator=(const CoordinatesEquationsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
