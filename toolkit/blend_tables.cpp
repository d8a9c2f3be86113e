/*
 * Fills the byte tables for products and quotients scaled by 255 and manages a heap block of
 * repeated 16-bit words. The block pointer records whether the word table exists, so building it
 * twice allocates once, and it can be built again after being freed.
 */
#include "toolkit/blend_tables.h"

#include <cmath>
#include <cstdlib>

namespace toolkit {

alignas(64) uint8_t MulTable[256][256];
alignas(64) uint8_t DivTable[256][256];
uint64_t* AlphaWordTable = nullptr;
uint64_t* AlphaBias = nullptr;
bool MMXActive = false;

namespace {
void* AlphaWordBlock = nullptr;
}

void BuildBlendTables() {
  const long double inv255 = 1.0L / 255.0L;
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      MulTable[j][i] = static_cast<uint8_t>(std::nearbyintl(static_cast<long double>(i * j) * inv255));
      // The first index is the divisor: DivTable[100][50] is 127.5 rounded to 128. A numerator
      // above the divisor does not fit: 200 over 100 gives 510, stored as 254.
      DivTable[j][i] =
          j == 0 ? 0 : static_cast<uint8_t>(static_cast<int32_t>(std::nearbyintl(static_cast<long double>(i * 255) / j)));
    }
}

void BuildAlphaWordTable() {
  if (AlphaWordBlock) return;
  // The entries take 256 * 8 = 2048 bytes; the 8 spare bytes allow the start to be rounded up by
  // at most 7. The unrounded pointer is kept because free needs it.
  AlphaWordBlock = std::malloc(2056);
  const uintptr_t p = (reinterpret_cast<uintptr_t>(AlphaWordBlock) + 7) & ~uintptr_t(7);
  AlphaWordTable = reinterpret_cast<uint64_t*>(p);
  // Entry 128, for example, becomes 0x0080008000800080.
  for (uint64_t w = 0; w < 256; ++w) AlphaWordTable[w] = w | (w << 16) | (w << 32) | (w << 48);
  AlphaBias = &AlphaWordTable[128];
}

void FreeAlphaWordTable() {
  std::free(AlphaWordBlock);
  AlphaWordBlock = nullptr;
  AlphaWordTable = nullptr;
  AlphaBias = nullptr;
}

}  // namespace toolkit
