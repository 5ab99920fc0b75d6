/*
 * Fills the plot page of the properties from an object and writes changed fields back to it.
 * PlotPageRow supplies the page's template and PlotExchange, which loads or stores according to
 * the direction. The flags set by LoadPlot also steer StorePlot: a field that was not enabled is
 * not written back. Domain bounds pass through PlotDomainToPage on the way out and
 * PlotDomainFromPage on the way in, so the geometry keeps its own units whatever the page shows.
 */
#include "kinds/graphs/plot_property_page.h"

#include <algorithm>
#include <numbers>

#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "kinds/pictures/transformed_pictures.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"

namespace {

constexpr uint32_t kShownEnabled = kFieldVisible | kFieldEnabled;
// The category of the commands that depend on how plots draw.
constexpr int kPlotCommandCategory = 7;

bool IsFunctionPlot(const GObj* object) { return GenusIsA(object->genus, Genus::kFunctionPlot); }

bool IsParametricPlot(const GObj* object) {
  return object->constraintIndex == Method::kParametricPlot || object->constraintIndex == Method::kPolarParametricPlot;
}

bool HasDomain(const GObj* object) {
  return IsFunctionPlot(object) || IsParametricPlot(object) || object->constraintIndex == Method::kLocusOverRange;
}

bool OffersDisplayChoice(const GObj* object) {
  // Comes first, so a transformed picture is refused whatever its genus would answer below.
  if (object->constraintIndex == Method::kTransformedPicture) return false;
  return IsFunctionPlot(object) || IsParametricPlot(object) || GenusIsA(object->genus, Genus::kLocus);
}

void PlotTemplate(FieldDescriptor* fields) {
  using namespace PlotPageField;
  fields[kSamples] = {kFieldInteger, kShownEnabled, {}, 0, kMinOtherSamples};
  fields[kDiscrete] = {kFieldRadioGroup, kFieldVisible, {}, 1, 0};
  fields[kVariableObject] = {kFieldData11, 0, {}, 0, 0};
  fields[kDomainLow] = {kFieldReal, 0, {}, 0, 0};
  fields[kDomainHigh] = {kFieldReal, 0, {}, 0, 0};
  fields[kSecondParent] = {kFieldData11, 0, {}, 0, 0};
  fields[kArrowheads] = {kFieldCheckBox, kFieldVisible, {}, 1, 0};
  // Indexes count from 0, so the highest is one below the number of levels.
  fields[kDistortion] = {kFieldComboIndex, 0, {}, kMeshQualityLevels - 1, 0};
}

void LoadPlot(PropertyPageRecords* records, GObj* object) {
  using namespace PlotPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kPlot];
  const PlotGeometry& g = PlotGeometryOf(object);
  const bool tool = InToolDefinition();
  fields[kSamples].value.integer = g.sampleCount;
  // In a tool definition the sample count is shown without being enabled, so StorePlot leaves it
  // alone.
  fields[kSamples].minimum = tool ? 0 : MinimumPlotSamples(object);
  // The maximum never drops below the minimum: a preference of 500 with a minimum of 800 gives
  // 800.
  fields[kSamples].maximum = std::max(LivePreferences().maxPlotSamples, fields[kSamples].minimum);
  fields[kSamples].flags = tool ? kFieldVisible : kShownEnabled;

  const bool picture = object->constraintIndex == Method::kTransformedPicture;
  fields[kDiscrete].value.integer = g.drawAsPoints ? 1 : 0;
  fields[kDiscrete].flags = picture ? 0 : OffersDisplayChoice(object) ? 7 : kFieldVisible;
  // No plot here draws arrowheads at its ends: the box shows unchecked and disabled where the display
  // choice is offered.
  fields[kArrowheads].value.integer = 0;
  fields[kArrowheads].flags = picture ? 0 : kFieldVisible;

  const bool function = IsFunctionPlot(object);
  const bool locusOverRange = object->constraintIndex == Method::kLocusOverRange;
  // The variable sits at a different place among the parents: first for a function plot, second
  // for a locus over a range.
  fields[kVariableObject].value.data = function         ? ParentObjectAt(object, 0)
                                       : locusOverRange ? ParentObjectAt(object, 1)
                                                        : nullptr;
  fields[kVariableObject].flags = function || locusOverRange ? kShownEnabled : 0;
  const bool secondParent = function || IsParametricPlot(object);
  fields[kSecondParent].value.data = secondParent ? ParentObjectAt(object, 1) : nullptr;
  fields[kSecondParent].flags = secondParent ? kShownEnabled : 0;

  uint32_t domainFlags = HasDomain(object) ? kShownEnabled : 0;
  // While a tool is being defined, a function plot's domain is only shown, unless it is an angle.
  if (domainFlags && tool && function && PlotDomainKindOf(object) != PlotDomainKind::kAngle)
    domainFlags = kFieldVisible;
  // The stored range may run backwards; the page shows the smaller bound first, so 5..−5 appears
  // as −5 and 5.
  const double low = PlotDomainToPage(object, std::min(g.rangeStart, g.rangeEnd));
  const double high = PlotDomainToPage(object, std::max(g.rangeStart, g.rangeEnd));
  fields[kDomainLow].value.real = low;
  fields[kDomainHigh].value.real = high;
  fields[kDomainLow].flags = fields[kDomainHigh].flags = domainFlags;

  fields[kDistortion].value.integer = picture ? GetPictureMeshQuality(object) : 0;
  fields[kDistortion].flags = picture ? kShownEnabled : 0;
}

void StorePlot(PropertyPageRecords* records, GObj* object) {
  using namespace PlotPageField;
  const FieldDescriptor* fields = records->pages[PropertyPage::kPlot];
  PlotGeometry& g = PlotGeometryOf(object);
  // Reduced to 0 or 1, like the stored flag in the test below, so two different nonzero values do
  // not count as a change.
  const int32_t discrete = fields[kDiscrete].value.integer ? 1 : 0;
  if ((fields[kDiscrete].flags & kFieldEnabled) && discrete != (g.drawAsPoints ? 1 : 0)) {
    g.drawAsPoints = discrete;
    RecomputeGObj(object, nullptr, 1);
    InteractionServices().MarkCommandsDirty(kPlotCommandCategory);
    InvalidateObject(object);
  }
  if ((fields[kDistortion].flags & kFieldEnabled) && fields[kDistortion].value.integer != GetPictureMeshQuality(object))
    SetPictureMeshQuality(object, fields[kDistortion].value.integer);
  if ((fields[kSamples].flags & kFieldEnabled) && fields[kSamples].value.integer != g.sampleCount)
    SetPlotSamplesAtLeast(object, fields[kSamples].value.integer);
  // LoadPlot gives both bounds the same flags, so the lower one speaks for both.
  if (fields[kDomainLow].flags & kFieldEnabled) {
    double low = fields[kDomainLow].value.real;
    double high = fields[kDomainHigh].value.real;
    if (low > high) std::swap(low, high);
    // Equal bounds make no domain: the old one stays. Bounds shown unchanged keep the stored ones exactly.
    const bool shownAsIs = low == PlotDomainToPage(object, std::min(g.rangeStart, g.rangeEnd)) &&
                           high == PlotDomainToPage(object, std::max(g.rangeStart, g.rangeEnd));
    low = PlotDomainFromPage(object, low);
    high = PlotDomainFromPage(object, high);
    if (low != high && !shownAsIs) {
      // Has to come before the assignments, because the record takes the range the plot holds at
      // that moment.
      if (!records->pinned) RecordPlotRangeUndo(object);
      g.rangeStart = low;
      g.rangeEnd = high;
      // Invalidated before and after the recompute, since the curve can cover a different area
      // with the new range.
      InvalidateObject(object);
      RecomputeGObj(object, nullptr, 1);
      InvalidateObject(object);
    }
  }
  // Runs even when no field has changed, but not while a tool is being defined.
  if (!InToolDefinition()) RecomputeDependents(object);
}

// A direction other than load or store does nothing.
void PlotExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  if (direction == PageExchange::kLoad) {
    LoadPlot(records, object);
  } else if (direction == PageExchange::kStore) {
    StorePlot(records, object);
  }
}

// The lower limit keeps the division in PlotDomainToPage away from zero.
double DistanceUnitLength() { return std::max(DistanceUnitPixelLength(DistanceUnitInForce()), 1e-9); }

}  // namespace

// Decides how the bounds are converted. A function plot is an angle only in the form r of theta, a
// locus over a range follows its driver, and everything else, parametric plots included, is plain.
int32_t PlotDomainKindOf(const GObj* plot) {
  if (IsFunctionPlot(plot))
    return PlotGeometryOf(plot).plotForm == PlotForm::kROfTheta ? PlotDomainKind::kAngle : PlotDomainKind::kPlain;
  if (plot->constraintIndex == Method::kLocusOverRange) return PlotDriverKind(plot);
  return PlotDomainKind::kPlain;
}

// With a nonzero angle unit, π/2 is shown as 90; with a distance unit of 50 pixels, 100 is shown
// as 2. Plain values pass unchanged.
double PlotDomainToPage(const GObj* plot, double value) {
  switch (PlotDomainKindOf(plot)) {
    case PlotDomainKind::kAngle:
      return AngleUnitInForce() != 0 ? value * 180.0 / std::numbers::pi : value;
    case PlotDomainKind::kDistance:
      return value / DistanceUnitLength();
    default:
      return value;
  }
}

// The inverse of PlotDomainToPage: 90 becomes π/2 again, and 2 becomes 100. Both read the unit in
// force at the call, so a bound comes back unchanged only if the unit is the same on load and
// store.
double PlotDomainFromPage(const GObj* plot, double value) {
  switch (PlotDomainKindOf(plot)) {
    case PlotDomainKind::kAngle:
      return AngleUnitInForce() != 0 ? value * std::numbers::pi / 180.0 : value;
    case PlotDomainKind::kDistance:
      return value * DistanceUnitLength();
    default:
      return value;
  }
}

PropertyPageRow PlotPageRow() { return {PlotPageField::kCount, PlotExchange, PlotTemplate, 0}; }
