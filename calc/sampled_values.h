#pragma once
// The samples of a function defined by data: values at equal steps of the independent variable, each with
// a flag saying whether it exists, kept in the function object's own data. Reading between the samples
// interpolates linearly, each sample standing for the middle of its step.
#include <cstdint>

struct SampledValueTable {
  double start;  // the variable at the first sample
  double end;    // the variable at the last sample: start + (count - 1) x step
  int32_t capacity;
  int32_t count;  // samples taken, at most capacity
  double step;
  double* spare;          // freed with the table
  double* values;         // capacity values
  int32_t* valid;         // capacity flags
  uint32_t pictureStamp;  // the change stamps of the sources when the table was filled
  uint32_t systemStamp;
};

// Frees the three arrays and clears the capacity, the count and the step.
void FreeSampledValueTable(SampledValueTable* table);
// Zeroes every field (the arrays are not freed).
void ClearSampledValueTable(SampledValueTable* table);
// 1 with the value at x in *out; 0 when the table has no arrays or x falls in no cell of a valid sample (the
// samples stand for the middles of cells of one step each, the first cell starting at start).
int InterpolateSampledValue(const SampledValueTable* table, double* out, double x);
// Evens out the samples in passes: within each run of valid samples, a sample with a valid neighbour on each
// side becomes (left / 4 + own + right / 4) / 1.5 of the values before the pass; a run's ends stay.
void SmoothSampledValues(SampledValueTable* table, int32_t passes);
