#pragma once
// The text styles of a sketch body: the face table (records 1201, one face each) and the style table
// (records 1203, 20 bytes: u16 face slot, then style words 1 to 9) written before the objects, and each
// object's style as an index into the style table (record 2008) or, in the older layout, as style bits, size
// and face slot + 1 (record 2006).
#include <cstdint>

#include "foundation/stream_handles.h"
#include "foundation/text_style.h"
#include "model/class_flatten.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;
struct FlattenBodyTables;

constexpr uint32_t kTextStyleRecordSize = 20;
// The most faces one body keeps.
constexpr uint32_t kFaceTableLimit = 32767;
// The font word of the default face.
constexpr int16_t kDefaultFaceWord = 1;

// 1 when the object's group carries its text style: a class of text kind 1 to 5, or a geometric object whose
// label level is 3 or more.
int CarriesTextStyle(const GObj* object);
// Collects, in object order, the styles of the objects that carry one into the style table (distinct
// entries) and their faces into the face table, and notes each object's entry.
void CollectTextStyles(const Sketch* sketch, FlattenBodyTables* tables);
// Writes 1201 per face, then (version byte above 3) 1203 per style.
ResultCode WriteTextStyleTables(const FormatSettings& settings, StreamHandle stream, const FlattenBodyTables& tables);
// Reads one record 1201 or 1203 into the tables.
ResultCode ReadTextStyleTableRecord(uint32_t tag, const uint8_t* payload, uint32_t length, FlattenBodyTables* tables);
// Writes the object's 2008 (section version 3 or more) or 2006 when it carries a style.
ResultCode WriteObjectStyleRecord(const GObj* object, const FormatSettings& settings, StreamHandle stream,
                                  const FlattenBodyTables& tables);
// Applies a record 2006 or 2008 read after an object; 12 for a style index past the table (the object keeps
// its own style), 4 for a record longer than its layout.
ResultCode ReadObjectStyleRecord(uint32_t tag, const uint8_t* payload, uint32_t length, GObj* object,
                                 const FormatSettings& settings, const FlattenBodyTables& tables);
