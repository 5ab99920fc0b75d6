#pragma once
// The stroke tables: pen widths and marks by an object's line weight, point sizes by its point style. They
// hold the screen values until an output scale rebuilds them (printing), and go back with scale 1.
#include <cstdint>

struct LineWeightRecord {
  float PenWidth;
  float EndDotHalfSize;
  float ArrowSize;
  int16_t SelectionOffset;
  int16_t Unused;
  float Value4;  // read by hit tests and grids
  int32_t Value5;
  float Value6;
};

struct PointStyleRecord {
  float Radius;
  float OutlineWidth;
  float RingWidth;
  float DotRadius;
  int32_t HotStyle;  // the style drawn while the object is hot
  float Value5;      // read by points and markers
  float Value6;
};

constexpr int kStrokeTableSize = 4;
extern LineWeightRecord LineWeightTable[kStrokeTableSize];
extern PointStyleRecord PointStyleTable[kStrokeTableSize];

// The record of a line weight or point style; a word outside 0..3 (a damaged document) reads as the
// nearest record.
const LineWeightRecord& LineWeightOf(int32_t weight);
const PointStyleRecord& PointStyleOf(int32_t style);

// Both tables from their screen values, lengths multiplied by the factor (the selection offset rounded;
// the hot style and the integer column kept).
void ScaleStrokeWidths(double factor);

// The rounded-up largest half extent of any point style or line weight in the tables in force (at most
// 30000): the margin by which an object's bounds grow for hit tests, invalidation and trace painting.
int32_t LargestStrokeExtent();
