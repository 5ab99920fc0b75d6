#pragma once
// The Plot page of the object Properties sheet: the sample count of a plot or locus, whether it draws as
// separate dots, its domain (angles in the sketch's angle unit, distances in its distance unit) and, for a
// transformed picture, how far its mesh may bend.
#include <cstdint>

#include "model/property_page_table.h"

PropertyPageRow PlotPageRow();

// What the domain of a plot measures: a plain number, an angle or a distance.
namespace PlotDomainKind {
enum : int32_t { kPlain = 0, kAngle = 1, kDistance = 2 };
}  // namespace PlotDomainKind
int32_t PlotDomainKindOf(const GObj* plot);
// A domain bound of a plot as the page shows it (angles in degrees when the sketch measures degrees,
// distances in the distance unit), and back.
double PlotDomainToPage(const GObj* plot, double value);
double PlotDomainFromPage(const GObj* plot, double value);
