/*
 * Stateless arithmetic on maps the caller owns, with no pointer checked for null.
 */
#include "model/affine_map.h"

const AffineMap* ComposeAffine(const AffineMap* first, AffineMap* out, const AffineMap* second) {
  // Later lines still read both inputs after this write, so an out sharing their storage would
  // spoil the remaining fields.
  out->a = first->a * second->a + first->b * second->c;
  out->b = first->a * second->b + first->b * second->d;
  out->tx = first->a * second->tx + first->b * second->ty + first->tx;
  out->c = first->c * second->a + first->d * second->c;
  out->d = first->c * second->b + first->d * second->d;
  out->ty = first->c * second->tx + first->d * second->ty + first->ty;
  return first;
}

AffineMap* IdentityAffine(AffineMap* out) {
  *out = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
  return out;
}

void ApplyAffineToPoints(const AffineMap* map, const double* pointsIn, double* pointsOut, int count) {
  for (int i = 0; i < count; ++i) {
    // Both coordinates are read before either is written, which allows mapping in place.
    double x = pointsIn[2 * i];
    double y = pointsIn[2 * i + 1];
    pointsOut[2 * i] = map->a * x + map->b * y + map->tx;
    pointsOut[2 * i + 1] = map->c * x + map->d * y + map->ty;
  }
}

int InvertAffine(const AffineMap* map, AffineMap* out) {
  const AffineMap& m = *map;
  // For a = 2, d = 4, b = c = 0, tx = 6, ty = 8 this is 8, and the inverse's offsets are -3 and
  // -2.
  double det = m.a * m.d - m.b * m.c;
  if (det == 0.0) return 0;
  *out = {m.d / det,  -m.b / det, (m.b * m.ty - m.d * m.tx) / det,
          -m.c / det, m.a / det,  (m.c * m.tx - m.a * m.ty) / det};
  return 1;
}

// Compares without tolerance: maps differing by rounding are unequal, and a NaN entry equals
// nothing.
int AffineEqual(const AffineMap* first, const AffineMap* second) {
  return first->a == second->a && first->b == second->b && first->tx == second->tx && first->c == second->c &&
                 first->d == second->d && first->ty == second->ty
             ? 1
             : 0;
}
