// Lookup tables of the portable blend variants and the word table of the lane variants.
#pragma once

#include <cstdint>

namespace toolkit {

// MulTable[a][b] = round(a * b / 255); DivTable[d][n] = round(n * 255 / d) (ties to
// even, low 8 bits), 0 for d = 0. Only n <= d is ever looked up.
extern uint8_t MulTable[256][256];
extern uint8_t DivTable[256][256];

// 256 entries of four 16-bit words equal to the index, on an 8-byte boundary; exists
// only when the processor has MMX. AlphaBias is entry 128.
extern uint64_t* AlphaWordTable;
extern uint64_t* AlphaBias;
// True when AlphaWordTable was built.
extern bool MMXActive;

void BuildBlendTables();
void BuildAlphaWordTable();
void FreeAlphaWordTable();

}  // namespace toolkit
