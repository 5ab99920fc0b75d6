#pragma once
// The object classes, named by their row of the class table (GObj::classIndex, GObjClass::ClassId), and the
// codes of the class table's columns that code keys on: drawing layers, text kinds, class flags and style
// capabilities. The class rows themselves are in model/class_table.cpp.
#include <cstdint>

namespace ObjClass {
enum : uint32_t {
  kCaption = 0,           // captions, coordinates, equations, text attached to a point
  kPoint = 1,             // points
  kStraight = 2,          // lines, rays and segments
  kCircle = 3,            // circles
  kPolygon = 4,           // polygons
  kCircleInterior = 5,    // circle interiors
  kPlot = 6,              // function and parametric plots, loci, transformed pictures and paths
  kMeasurement = 7,       // measurements
  kCoordinateSystem = 8,  // coordinate systems
  kAxis = 9,              // axes
  kButton = 10,           // action buttons
  kCalculation = 11,      // calculations, functions, parameters
  kArc = 12,              // arcs
  kArcInterior = 13,      // arc sectors and arc segments
  kIterationRule = 14,    // iteration rules
  kIteratedImage = 15,    // iterated images
  kPicture = 16,          // pictures
  kTable = 17,            // tables
  kAngleMarker = 18,      // angle markers
  kTickMark = 19,         // tick marks
  kNone = 0xFFFFFFFF,     // no class (tables of codes that name none)
};
}  // namespace ObjClass

// Drawing layers (GObjClass::DrawLayer); a sketch keeps one ring of objects per layer 0..11.
namespace DrawLayer {
enum : uint32_t {
  kIterationRules = 0,
  kOrdered = 1,  // interiors and pictures: the only layer ordered by the objects' layer order keys
  kAngleMarkers = 2,
  kCoordinateSystems = 3,
  kAxes = 4,
  kPaths = 5,  // straight objects, circles and arcs
  kTickMarks = 6,
  kTables = 7,
  kTexts = 8,  // captions, measurements and calculations
  kButtons = 9,
  kPointImages = 10,  // iterated images of points, one layer below the points
  kPoints = 11,
  kDerived = 13,  // the class derives the layer per object (DrawLayerOf)
};
}  // namespace DrawLayer

// Text kinds (GObjClass::TextKind): they select the sketch's default text style and the label handling.
namespace TextKind {
enum : uint32_t {
  kGeometric = 0,
  kCaption = 1,
  kValue = 2,  // measurements and calculations
  kButton = 3,
  kTable = 4,
  kAxis = 5,
  kNone = 8,
};
}  // namespace TextKind

// Bits of GObjClass::ClassFlags.
enum ClassFlag : uint32_t {
  kClassFixedStyle = 0x1,           // new objects take line style 2 and line weight 1 whatever the defaults
  kClassStyleShapesGeometry = 0x2,  // a style change recomputes the object
  kClassReferableInText = 0x4,      // objects of the class can be referred to from formatted text
  kClassNoLiveReference = 0x8,      // objects of the class are never targets of live references
};

// Style capability bits (GObjClass::StyleCaps).
enum StyleCapability : uint32_t {
  kStyleStroked = 0x1,
  kStyleColour = 0x2,
  kStyleLineStyle = 0x4,
  kStyleLineWeight = 0x8,
  kStylePointStyle = 0x10,
  kStyleFillOpacityRule = 0x20,
  kStyleOpacityFromParent = 0x40,
};
