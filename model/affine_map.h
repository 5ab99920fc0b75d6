#pragma once
// Affine maps of the plane as six doubles (a, b, tx, c, d, ty): x' = a·x + b·y + tx, y' = c·x + d·y + ty.
// Pictures keep their placement in them.

struct AffineMap {
  double a, b, tx;
  double c, d, ty;
};

// out = first applied after second; returns first. out may not be either input.
const AffineMap* ComposeAffine(const AffineMap* first, AffineMap* out, const AffineMap* second);
// (1, 0, 0, 0, 1, 0); returns out.
AffineMap* IdentityAffine(AffineMap* out);
// Maps count points (x, y pairs) into pointsOut, which may be pointsIn.
void ApplyAffineToPoints(const AffineMap* map, const double* pointsIn, double* pointsOut, int count);
// 1 with the inverse in out; 0 with out untouched when the determinant is exactly 0.
int InvertAffine(const AffineMap* map, AffineMap* out);
// 1 when all six numbers are equal.
int AffineEqual(const AffineMap* first, const AffineMap* second);
