#include "calc/sampled_values.h"

#include <cstdlib>
#include <cstring>

void FreeSampledValueTable(SampledValueTable* table) {
  if (!table) return;
  std::free(table->spare);
  std::free(table->values);
  std::free(table->valid);
  table->spare = nullptr;
  table->values = nullptr;
  table->valid = nullptr;
  table->capacity = 0;
  table->count = 0;
  table->step = 0;
}

void ClearSampledValueTable(SampledValueTable* table) {
  if (table) std::memset(table, 0, sizeof *table);
}

int InterpolateSampledValue(const SampledValueTable* table, double* out, double x) {
  if (!table || !table->values || !table->valid) return 0;
  const int32_t count = table->count < table->capacity ? table->count : table->capacity;
  const double b = (x - table->start) / table->step;
  // Outside the cells (or no number at all): no value. The right edge of the last cell still belongs to it.
  if (!(b >= 0.0 && b <= static_cast<double>(count))) return 0;
  int32_t i = static_cast<int32_t>(b);
  if (i == count) i = count - 1;
  if (i < 0 || i >= count || !table->valid[i]) return 0;
  const double f = b - i;
  const double* v = table->values;
  if (f < 0.5 && i > 0 && table->valid[i - 1]) {
    *out = v[i - 1] + (v[i] - v[i - 1]) * (f + 0.5);
  } else if (f >= 0.5 && i + 1 < count && table->valid[i + 1]) {
    *out = v[i] + (v[i + 1] - v[i]) * (f - 0.5);
  } else {
    *out = v[i];
  }
  return 1;
}

void SmoothSampledValues(SampledValueTable* table, int32_t passes) {
  if (!table || !table->values || !table->valid) return;
  const int32_t count = table->count < table->capacity ? table->count : table->capacity;
  double* v = table->values;
  const int32_t* valid = table->valid;
  for (int32_t pass = 0; pass < passes; ++pass) {
    // Each sample is weighed against its neighbours as they were before the pass: the left one is kept
    // aside before it changes, the right one has not changed yet.
    double left = count > 0 ? v[0] : 0;
    for (int32_t i = 1; i + 1 < count; ++i) {
      const double own = v[i];
      if (valid[i - 1] && valid[i] && valid[i + 1]) v[i] = (0.25 * left + own + 0.25 * v[i + 1]) / 1.5;
      left = own;
    }
  }
}
