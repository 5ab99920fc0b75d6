/*
 * Tests the routines that move object data between live objects and little-endian byte records. A
 * context pairs a source side with a target side, and its mode asks for a size, a transfer or an
 * exchange; which side holds the object decides whether a transfer reads or writes. The tests
 * build contexts over local objects and vectors, run one routine, then check the result code
 * together with the bytes, fields and cursors it touched. The cursor helpers beneath these
 * routines are tested directly on raw buffers.
 */
#include "model/class_flatten.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/gobj.h"

namespace class_flatten_test {

// Stands in for a concrete object class: the common part comes first, so a pointer to it is also
// the base from which field offsets into classPart are counted.
struct TestObject {
  GObj common{};
  int32_t classPart[4]{};
};
// Selects classPart[1] rather than the first element, so a routine that ignored part of the offset
// would hit the wrong integer.
constexpr uint32_t kFieldOffset = offsetof(TestObject, classPart) + sizeof(int32_t);

FlattenSide ObjectSide(GObj* object) { return {kFlattenSideObject, 0, nullptr, nullptr, object}; }

// Both pointers start at the first byte, and tests move only the cursor. The side borrows the
// vector's storage, so the vector must outlive it and must not be resized while it is in use.
FlattenSide RecordSide(std::vector<uint8_t>& body, int32_t kind = kFlattenSideFileRecord) {
  return {kind, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
}

// Value-initialisation leaves advance at zero; tests that want the cursors moved set it
// afterwards.
FlattenContext Pass(int32_t mode, FlattenSide source, FlattenSide target) {
  FlattenContext context{};
  context.mode = mode;
  context.source = source;
  context.target = target;
  return context;
}

TEST(FlattenClassDataDefault, WritesTheBoundsAsEightLittleEndianBytes) {
  TestObject o;
  o.common.bounds = {1, -2, 300, -400};
  // A size pass needs no record memory, so the target has null pointers; the answer arrives in its
  // size member.
  FlattenContext size = Pass(kFlattenSize, ObjectSide(&o.common), {kFlattenSideFileRecord, 0, nullptr, nullptr, {}});
  EXPECT_EQ(FlattenClassDataDefault(&size), kResultOk);
  EXPECT_EQ(size.target.size, 8u);

  std::vector<uint8_t> body(8);
  FlattenContext write = Pass(kFlattenTransfer, ObjectSide(&o.common), RecordSide(body));
  EXPECT_EQ(FlattenClassDataDefault(&write), kResultOk);
  // Two bytes per coordinate, low byte first: 300 is 0x012C and becomes 2C 01, -400 is 0xFE70 and
  // becomes 70 FE.
  EXPECT_EQ(body, (std::vector<uint8_t>{0x01, 0x00, 0xFE, 0xFF, 0x2C, 0x01, 0x70, 0xFE}));
}

TEST(FlattenClassDataDefault, ReadingChecksTheBodyLength) {
  // A body under eight bytes must leave the bounds untouched. A longer one is still read, and its
  // result code reports the surplus.
  struct Case {
    size_t length;
    ResultCode result;
    bool read;
  } cases[] = {{0, kFlattenRecordDamaged, false},
               {7, kFlattenRecordDamaged, false},
               {8, kResultOk, true},
               {12, kResultRecordLong, true}};
  for (const Case& c : cases) {
    // The full twelve bytes hold 10, 20, 30, 40 and four bytes of surplus; the resize then cuts
    // them to the length under test.
    std::vector<uint8_t> body = {0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28, 0x00, 9, 9, 9, 9};
    body.resize(c.length);
    TestObject o;
    o.common.bounds = {-1, -1, -1, -1};
    FlattenContext read = Pass(kFlattenTransfer, RecordSide(body), ObjectSide(&o.common));
    EXPECT_EQ(FlattenClassDataDefault(&read), c.result) << c.length;
    Rect16 expected = c.read ? Rect16{10, 20, 30, 40} : Rect16{-1, -1, -1, -1};
    EXPECT_EQ(std::memcmp(&o.common.bounds, &expected, sizeof expected), 0) << c.length;
  }
}

TEST(FlattenClassDataDefault, ExchangeSwapsAndAdvanceMovesRecordCursors) {
  TestObject a, b;
  a.common.bounds = {1, 2, 3, 4};
  b.common.bounds = {5, 6, 7, 8};
  // From here on a holds 5, 6, 7, 8, which is what the writes below store.
  FlattenContext swap = Pass(kFlattenExchange, ObjectSide(&a.common), ObjectSide(&b.common));
  EXPECT_EQ(FlattenClassDataDefault(&swap), kResultOk);
  EXPECT_EQ(a.common.bounds.left, 5);
  EXPECT_EQ(b.common.bounds.bottom, 4);

  // An odd record position is fine too.
  std::vector<uint8_t> body(9);
  // Skipping one byte of the nine leaves exactly the eight that the bounds need, so the write ends
  // at the end of the body.
  FlattenContext write = Pass(kFlattenTransfer, ObjectSide(&a.common), RecordSide(body, kFlattenSideMemoryRecord));
  write.target.cursor += 1;
  write.advance = 1;
  EXPECT_EQ(FlattenClassDataDefault(&write), kResultOk);
  EXPECT_EQ(write.target.cursor, body.data() + 9);
  EXPECT_EQ(body[1], 5);

  // No room left for the field in the target: nothing is written past its end.
  FlattenContext full = Pass(kFlattenTransfer, ObjectSide(&a.common), RecordSide(body, kFlattenSideMemoryRecord));
  // Starting at byte 2 leaves seven bytes, one too few. The room must therefore be measured from
  // the cursor, since the body as a whole would be large enough.
  full.target.cursor += 2;
  EXPECT_EQ(FlattenClassDataDefault(&full), kFlattenRecordDamaged);
}

// Field callback: memory form an int32, stored form the value times 2; records what it was called with.
struct FieldCall {
  // Raw addresses kept for identity checks only; they are compared later, not read through.
  void* target;
  const void* source;
  int toMemory, toStored;
  FlattenContext* context;
};
// Shared by the tests in this file and appended to by each callback run, so a test that inspects
// it has to clear it first.
std::vector<FieldCall> gCalls;

// Returns 12 so that a test can tell the callback's own result, passed through by
// FlattenDataField, from the kResultOk of a size request. With neither flag set the value is
// copied unchanged, as between two records.
ResultCode DoublingField(void* target, const void* source, int toMemory, int toStored, FlattenContext* context) {
  gCalls.push_back({target, source, toMemory, toStored, context});
  int32_t v;
  // Copying through memcpy avoids an aligned int32 access to what may be an arbitrary position in
  // a byte record.
  std::memcpy(&v, source, sizeof v);
  v = toStored ? v * 2 : toMemory ? v / 2 : v;
  std::memcpy(target, &v, sizeof v);
  return 12;
}

TEST(FlattenDataField, SizeAnswersTheFormOfTheTarget) {
  // The stored size 4 and the memory size 40 differ, so the answer shows which of the two was
  // picked.
  TestObject o;
  std::vector<uint8_t> body(4);
  FlattenContext toRecord = Pass(kFlattenSize, ObjectSide(&o.common), RecordSide(body));
  EXPECT_EQ(FlattenDataField(&toRecord, kFieldOffset, 4, 40, DoublingField), kResultOk);
  EXPECT_EQ(toRecord.target.size, 4u);
  FlattenContext toObject = Pass(kFlattenSize, RecordSide(body), ObjectSide(&o.common));
  EXPECT_EQ(FlattenDataField(&toObject, kFieldOffset, 4, 40, DoublingField), kResultOk);
  EXPECT_EQ(toObject.target.size, 40u);
}

TEST(FlattenDataField, TransferCallsTheFieldForEachDirection) {
  TestObject o;
  o.classPart[1] = 21;
  void* field = &o.classPart[1];
  std::vector<uint8_t> stored(4), copy(4);
  gCalls.clear();

  // The three transfers form a chain: 21 is stored as 42, copied as 42 into the second record, and
  // halved back to 21. Clearing the field before the last step proves that the value really came
  // from the record.
  FlattenContext write = Pass(kFlattenTransfer, ObjectSide(&o.common), RecordSide(stored));
  EXPECT_EQ(FlattenDataField(&write, kFieldOffset, 4, 4, DoublingField), 12);
  FlattenContext convert = Pass(kFlattenTransfer, RecordSide(stored), RecordSide(copy, kFlattenSideMemoryRecord));
  EXPECT_EQ(FlattenDataField(&convert, kFieldOffset, 4, 4, DoublingField), 12);
  o.classPart[1] = 0;
  FlattenContext read = Pass(kFlattenTransfer, RecordSide(copy), ObjectSide(&o.common));
  EXPECT_EQ(FlattenDataField(&read, kFieldOffset, 4, 4, DoublingField), 12);
  EXPECT_EQ(o.classPart[1], 21);

  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].target, stored.data());
  EXPECT_EQ(gCalls[0].source, field);
  // Folds both flags into one number: 1 means towards the stored form, 10 towards memory, and 0 a
  // copy from record to record.
  EXPECT_EQ(gCalls[0].toMemory * 10 + gCalls[0].toStored, 1);
  EXPECT_EQ(gCalls[0].context, &write);
  EXPECT_EQ(gCalls[1].target, copy.data());
  EXPECT_EQ(gCalls[1].source, stored.data());
  EXPECT_EQ(gCalls[1].toMemory * 10 + gCalls[1].toStored, 0);
  EXPECT_EQ(gCalls[1].context, &convert);  // both format versions at hand
  EXPECT_EQ(gCalls[2].target, field);
  EXPECT_EQ(gCalls[2].source, copy.data());
  EXPECT_EQ(gCalls[2].toMemory * 10 + gCalls[2].toStored, 10);
  EXPECT_EQ(gCalls[2].context, &read);  // the encoding is at hand in every direction
}

TEST(FlattenDataField, RefusedMessagesMoveNothing) {
  TestObject a, b;
  std::vector<uint8_t> small(3);
  // Cleared up front because the final check relies on no callback having run in this test.
  gCalls.clear();
  FlattenContext exchange = Pass(kFlattenExchange, ObjectSide(&a.common), ObjectSide(&b.common));
  EXPECT_EQ(FlattenDataField(&exchange, kFieldOffset, 4, 4, DoublingField), kFlattenMessageRefused);
  FlattenContext unknown = Pass(7, ObjectSide(&a.common), RecordSide(small));
  EXPECT_EQ(FlattenDataField(&unknown, kFieldOffset, 4, 4, DoublingField), kFlattenMessageRefused);
  FlattenContext bothObjects = Pass(kFlattenTransfer, ObjectSide(&a.common), ObjectSide(&b.common));
  EXPECT_EQ(FlattenDataField(&bothObjects, kFieldOffset, 4, 4, DoublingField), kFlattenMessageRefused);
  // Three bytes cannot hold the four-byte stored form. This is reported as damage rather than
  // refusal, and still before the callback is called.
  FlattenContext tooSmall = Pass(kFlattenTransfer, ObjectSide(&a.common), RecordSide(small));
  EXPECT_EQ(FlattenDataField(&tooSmall, kFieldOffset, 4, 4, DoublingField), kFlattenRecordDamaged);
  EXPECT_TRUE(gCalls.empty());
}

TEST(FlattenCursor, TakersAndPuttersMoveOnlyWhenTheBytesAreThere) {
  uint8_t buffer[10] = {};
  uint8_t* put = buffer;
  const uint8_t* end = buffer + sizeof buffer;
  // The three values take 2 + 4 + 4 bytes and fill the buffer exactly; the colour occupies four
  // bytes, with its lowest byte first.
  EXPECT_TRUE(PutU16(&put, end, 0x1234));
  EXPECT_TRUE(PutColour24(&put, end, 0x00CCBBAA));
  EXPECT_TRUE(PutU32(&put, end, 0xDEADBEEF));
  EXPECT_FALSE(PutU16(&put, end, 1)) << "no room left";
  EXPECT_EQ(put, end);
  EXPECT_EQ(buffer[0], 0x34);
  EXPECT_EQ(buffer[2], 0xAA);
  EXPECT_EQ(buffer[5], 0);

  const uint8_t* take = buffer;
  uint16_t word = 0;
  uint32_t colour = 0, value = 0;
  EXPECT_TRUE(TakeU16(&take, end, &word));
  EXPECT_TRUE(TakeColour24(&take, end, &colour));
  // The length check has to come before the store, as the output pointer is null here. The cursor
  // must also stay put, or the four-byte take that follows would fail.
  EXPECT_FALSE(TakeDouble(&take, end, nullptr)) << "four bytes left of eight";
  EXPECT_TRUE(TakeU32(&take, end, &value));
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(colour, 0xCCBBAAu);
  EXPECT_EQ(value, 0xDEADBEEFu);

  // Read low byte first these bytes give 2, so the refusal is due to the value and not to the
  // length; the cursor still must not move.
  const uint8_t flags[] = {2, 0};
  const uint8_t* at = flags;
  int32_t flag = -1;
  EXPECT_FALSE(TakeBool16(&at, flags + 2, &flag)) << "only 0 and 1 are booleans";
  EXPECT_EQ(at, flags);
}

TEST(FlattenCursor, SubHeadersAreCheckedAgainstTheirBlock) {
  uint8_t block[20] = {};
  uint8_t* put = block;
  // The header itself takes 12 bytes, so with a size of 8 it needs the whole block of 20, and 19
  // is already too short.
  ASSERT_TRUE(PutSubHeader(&put, block + sizeof block, {7, 20, 8}));
  SubHeader header{};
  EXPECT_EQ(ParseSubHeader(block, 20, &header), kResultOk);
  EXPECT_EQ(header.value, 7u);
  EXPECT_EQ(header.size, 8u);
  EXPECT_EQ(ParseSubHeader(block, 19, &header), kFlattenRecordDamaged);
  uint8_t* huge = block;
  // Added to the 12 header bytes in 32 bits, this size wraps to 4 and would seem to fit a block of
  // 20, so the check must not rely on such a sum.
  ASSERT_TRUE(PutSubHeader(&huge, block + sizeof block, {0, 0, 0xFFFFFFF8u}));
  EXPECT_EQ(ParseSubHeader(block, 20, &header), kFlattenRecordDamaged) << "a size that wraps past the block";
  EXPECT_EQ(ParseSubHeader(block, 11, &header), kFlattenRecordDamaged);
}

TEST(FlattenValue, FileSidesAreCheckedShortAndLong) {
  TestObject o;
  o.classPart[1] = 0x01020304;
  std::vector<uint8_t> body(4);
  FlattenContext write = Pass(kFlattenTransfer, ObjectSide(&o.common), RecordSide(body));
  write.advance = 1;
  EXPECT_EQ(FlattenValue(&write, kFieldOffset, 4), kResultOk);
  EXPECT_EQ(body, (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(write.target.cursor, body.data() + 4);

  // A short record leaves the field at -1, while a long one is read and then reported. A short
  // body has its own result code here, unlike in FlattenClassDataDefault, which calls it damaged.
  struct Case {
    size_t length;
    ResultCode result;
  } cases[] = {{3, kResultRecordShort}, {4, kResultOk}, {6, kResultRecordLong}};
  for (const Case& c : cases) {
    std::vector<uint8_t> stored = {9, 0, 0, 0, 0, 0};
    stored.resize(c.length);
    o.classPart[1] = -1;
    FlattenContext read = Pass(kFlattenTransfer, RecordSide(stored), ObjectSide(&o.common));
    EXPECT_EQ(FlattenValue(&read, kFieldOffset, 4), c.result) << c.length;
    EXPECT_EQ(o.classPart[1], c.result == kResultRecordShort ? -1 : 9) << c.length;
  }
  // The two fields need eight bytes and the record has six, so the first would fit but the second
  // would not. The list reports damage, not the short-record code that a single value gives.
  FlattenField fields[] = {{kFieldOffset, 4}, {kFieldOffset + 4, 4}};
  std::vector<uint8_t> shortList(6);
  FlattenContext list = Pass(kFlattenTransfer, RecordSide(shortList), ObjectSide(&o.common));
  EXPECT_EQ(FlattenFieldList(&list, fields, 2), kFlattenRecordDamaged);
}

}  // namespace class_flatten_test
