#pragma once
// What the kinds share: reading parents inside a compute, the 32-bit data words of a construction, the
// fixed-size geometry records the class flatten operations move, and doubles in record byte order.
#include <cstdint>

#include "model/geometry_math.h"
#include "model/gobj_handle.h"
#include "model/object_list.h"
#include "model/rect16.h"
#include "platform/result_codes.h"

struct GObj;
struct FlattenContext;
struct FlattenSide;

// The straight segment hit test between two screen points: p lies within the box of a and b grown by the
// tolerance, and nearer than the tolerance to the line through them.
bool NearScreenSegment(Point16 p, Point16 a, Point16 b, int tolerance);

// The parent in a slot of the parents array a compute operation receives.
inline GObj* ParentOf(const GObjHandle* parents, int slot) { return parents ? GObjOfHandle(parents[slot]) : nullptr; }
// The parent in a slot of the resolved parents a compute's resolved form receives.
inline const GObj* ParentOf(const GObj* const* parents, int slot) { return parents[slot]; }
// The two forms of a compute's parents. A compute written once over either (a template over Parents, reading
// them through ParentOf) gives a method record both its compute and its resolved form.
using HandleParents = const GObjHandle*;
using ResolvedParents = const GObj* const*;

// The first count data words of the object into words; false (words untouched) when its data list is shorter.
bool ReadDataWords(const GObj* object, uint32_t count, uint32_t* words);
// Stores the words as the first count data words, making or growing the list; 0 when memory is short (the
// list is then as before).
int StoreDataWords(GObj* object, const uint32_t* words, uint32_t count);
// One double as two data words (low word first) and back.
bool ReadDataDouble(const GObj* object, double* value);
int StoreDataDouble(GObj* object, double value);
void DoubleToWords(double value, uint32_t words[2]);
double WordsToDouble(const uint32_t words[2]);

// Doubles as records hold them: file records little-endian, memory records and objects in memory order.
double LoadRecordDouble(const uint8_t* place, int sideKind);
void StoreRecordDouble(uint8_t* place, int sideKind, double value);

// The geometry record of a class: count doubles of the class part from byteOffset, flattened as one field of
// 8 × count bytes. Size: the target grows by that. Transfer and exchange: a file-record source shorter than
// the record gives 39 and one longer the warning 4; a record side without room gives 39; anything else 31.
// After a transfer or exchange that wrote an object without failing, refresh(object) runs.
ResultCode FlattenClassDoubles(FlattenContext* context, uint32_t byteOffset, uint32_t count, void (*refresh)(GObj*));

// Moves count data words of the point on the object side between its data list and the record, as doubles
// (count even): the stored parameter of a point on a path. Size grows the target by 4 × count; a record
// source without the words gives 39; reading makes the data list.
ResultCode FlattenDataDoubles(FlattenContext* context, uint32_t count);

// What the field callback of a class data block (FlattenDataField) does before it reads the stored form of
// bytes: a record source shorter than that gives 39 and a longer one the warning 4; between two records the
// stored form is copied as it is and *copied set. The callback reads the stored form while the code is no
// failure and nothing was copied.
ResultCode BeginStoredFieldRead(void* target, const void* source, int toMemory, const FlattenContext* context,
                                uint32_t bytes, bool* copied);

// The object of a flatten pass (the object side, source first); null when both sides are records.
GObj* FlattenObjectOf(const FlattenContext* context);

// A sketch point rounded to a screen point (each coordinate floor(v + 0.5), clamped to +-30000).
Point16 RoundedPoint(PointD p);
// The pen width of a line weight, rounded up: the stroke width the hit tests use.
int RoundedStrokeWidth(int32_t lineWeight);
// A sketch point through the print layout: (origin + p) × scale.
PointD PrintScaledPoint(PointD p);
// The hit tolerance of curves: the pick radius + (width + 1) / 2, in whole numbers.
int CurveHitTolerance(int width);
// The distance unit of the preferences in force on the current sketch.
int DistanceUnitInForce();
// The angle unit of the preferences in force on the current sketch.
int AngleUnitInForce();
// The length a parent gives: a straight object's length, or a value parent's value (valid and finite) in
// pixels by the distance unit in force; *measured tells which. False when the parent gives none.
bool LengthOfParent(const GObj* parent, double* length, bool* measured);
