#pragma once
// Shared subexpressions of a compiled program: a subexpression that occurs more than once is computed once, at
// the front of the program, and every occurrence becomes a copy of its stack slot. Found in one linear pass by
// numbering identical subtrees, so that compiling stays fast for the longest expressions.
#include <cstddef>
#include <cstdint>

// One opcode of the compiler's working program with the size of the subtree it ends (1 for a leaf). Pool
// constants carry their pool index above the 16 opcode bits (kPoolItem + index) until the code is written.
struct CompileItem {
  uint32_t op;
  uint32_t size;
};
constexpr uint32_t kPoolItem = 0x10000;

// Uses of one shared subexpression a definition serves, and definitions of one program.
constexpr int32_t kMaxSharedUses = 30;
constexpr int32_t kMaxSharedDefinitions = 256;

// Rewrites a program that is one expression in postfix (count items, its root last) as the definitions of its
// repeated subexpressions (size above 1, at least two occurrences once the larger repeated ones are shared),
// each leaving its value on the stack, then the expression. A definition refers only to definitions before
// it; an occurrence becomes kSharedValueOpcode + the definition's slot. Larger subexpressions are shared first;
// a definition serves at most kMaxSharedUses occurrences, a program has at most kMaxSharedDefinitions.
// out (room for count items) receives the program; *outCount its length, *definitions how many it defines.
// scratch is working memory of SharingScratchBytes(count) bytes, aligned for 32-bit words.
void ShareSubexpressions(const CompileItem* items, int32_t count, CompileItem* out, int32_t* outCount,
                         int32_t* definitions, void* scratch);
size_t SharingScratchBytes(int32_t count);
