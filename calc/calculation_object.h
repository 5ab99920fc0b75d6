#pragma once
// Calculations, parameters and functions (class 11): what the commands fill before creating one, their class
// row, their compute operations, their stored record and the duplicate check of equal expressions. The
// object's parts are in calc/calculation_records.h.
#include <cstdint>
#include <memory>

#include "calc/calculation_records.h"
#include "calc/expression.h"
#include "calc/measurement_display.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "platform/result_codes.h"

// Bits of CalculationSpec::flags.
constexpr uint16_t kCalculationEquationForm = 0x1;  // written as "name: y = ..." instead of "name(x) = ..."
constexpr uint16_t kCalculationParameter = 0x2;     // a calculation made as a parameter

// What the commands fill before creating a calculation or function (the creation context of its class).
struct CalculationSpec {
  ValueFormat format;  // the measurement part's format
  int32_t kind;        // ExpressionKind
  int32_t count;       // edit tokens; 0 for a function defined by data
  uint16_t* tokens;    // handed over to the object (std::malloc memory)
  uint16_t parameterWord;
  double parameterReals[5];
  uint16_t flags;
};

// A creation record for a new calculation (kind 4) or function (0..3): one token (digit 0), flags 0 and the
// value format of measurement kind 12 or 17. 1, or 0 when memory is short (nothing is then held).
int InitExpressionRecord(int32_t kind, CalculationSpec* spec);
// The class's initialise-data operation. Without an object it releases the creation record. Otherwise the
// object takes over the record's tokens, drops repeated parents (renumbering the tokens), converts the tokens to its
// expression and installs the parents they reference; a calculation gets its genus from its units (kept
// while a document is read). 1, or 0 when the tokens do not convert or memory is short.
int InitCalculationData(GObj* object, void* spec);
void FreeCalculationData(GObj* object);
// A twin for iterations and loci (only of an object with a typed definition): shares the expression, has no
// text, no edit tokens and no compiled program of its own.
GObj* MakeCalculationTwin(void* ignored, GObj* object);
// Exchanges the value and its defined word with the words given: a locus over a range drives the number so.
int ExchangeCalculationValue(GObj* object, ValueWords* words);
// 1 when the candidate is a calculation-class object with the creation record's kind and tokens (duplicate
// rule 14).
int SameExpression(GObj* candidate, void* spec);
// A plain number: one constant (its unit included), one constant over another, or a x 10 ^ n; each constant
// may be negated.
bool IsPlainNumberForm(const Expression& e);
// The genus of a calculation from its expression and units: a plain number (IsPlainNumberForm) is a
// parameter, anything else a measurement, refined by the units.
void SetCalculationGenusFromUnits(GObj* object);
// The typed definition the evaluators and the compiler read (class slot Definition); a function defined by
// data hands out its samples instead of an expression.
int CalculationDefinition(const GObj* object, ExpressionDefinition* out);

// --- the stored record: the measurement part, then the definition ---
// The current layout: a sub-record {u32 tag 2311, u32 total size, u32 header size 48}, the 48-byte header
// {u16 count, u16 kind, u16 parameter word, u16 flags, f64 parameter real 5, f64 reals 1..4}, the tokens. The
// older edition's layout: {u16 kind, u16 count}, the tokens. Little-endian.
constexpr uint32_t kCalculationRecordTag = 2311;

struct StoredCalculation {
  uint16_t count;
  uint16_t kind;
  uint16_t parameterWord;
  uint16_t flags;  // kCalculationEquationForm, kCalculationParameter
  double parameterReals[5];
  const uint8_t* tokens;  // count little-endian words
};
// Reads a stored definition from a block of size bytes in either layout; *used the bytes it takes. 39 for a
// wrong tag, a header shorter than 4 bytes or a count or total size past what the block holds; 12 for a kind
// above 4; 4 for a header longer than 48 bytes (its tail skipped). A shorter header reads as zero-filled.
ResultCode ParseStoredCalculation(const uint8_t* block, uint32_t size, int older, StoredCalculation* out,
                                  uint32_t* used);
uint32_t StoredCalculationSize(uint16_t count, int older);
// Writes the layout; the bytes written, 0 when they do not fit. negateAsMinus turns negations (0x1005) into
// the calculator's minus sign (0x1001).
uint32_t PutStoredCalculation(uint8_t* block, uint32_t size, const StoredCalculation& stored, int older,
                              int negateAsMinus);
// Re-encodes a stored definition from one layout into the other (into the current layout negations become
// minus signs); the results of ParseStoredCalculation, 39 when the target is too small.
ResultCode ReencodeStoredCalculation(const uint8_t* source, uint32_t size, int sourceOlder, uint8_t* target,
                                     uint32_t targetSize, int targetOlder, uint32_t* written);
// The class's flatten-data operation: the measurement part, then the definition in the layout of the section
// version (1: the older edition). Reading replaces the object's definition and converts it over its parents.
ResultCode FlattenCalculationData(FlattenContext* context);

// The compute operation of the free construction for calculations and parameters: a calculation of kind 4 is
// computed as a measurement; a free point is placed as before.
void ComputeFreeObject(GObj* object, const GObjHandle* parents);

// The class row of class 11.
GObjClass CalculationClassOps();

// Installs class 11's row, the compute of the free construction, the compute of functions (those defined by a
// drawing included), the compute and point evaluation of function and parametric plots, the duplicate check of
// equal expressions and the undo operations of redefinition records for the scope's lifetime; everything
// replaced comes back at its end.
// Install it after the geometric kinds and the measurement kinds.
class CalculationObjectsScope {
 public:
  CalculationObjectsScope();
  ~CalculationObjectsScope();
  CalculationObjectsScope(const CalculationObjectsScope&) = delete;
  CalculationObjectsScope& operator=(const CalculationObjectsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
