/*
 * Checks a handle-based memory allocator: GHND blocks come zeroed and 16-byte aligned, locks are
 * counted, and a request that cannot be met gives a null handle.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/system/global_memory.h"

using namespace platform;

TEST(SystemGlobalMemory, ZeroedBlocksAreZeroAndKeepTheirAddress) {
  for (const uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{4096}, uint64_t{8} << 20}) {
    HGLOBAL h = GlobalAlloc(GHND, size);
    ASSERT_NE(h, nullptr) << size;
    EXPECT_EQ(GlobalSize(h), size);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    uint8_t any = 0;
    for (uint64_t i = 0; i < size; ++i) any |= p[i];
    EXPECT_EQ(any, 0) << size;
    EXPECT_EQ(GlobalLock(h), p);
    // The result tells whether the block is still locked, so the first false below is the normal
    // end of the second lock.
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
}

TEST(SystemGlobalMemory, UnavailableMemoryGivesANullHandle) {
  EXPECT_EQ(GlobalAlloc(GPTR, UINT64_MAX), nullptr);
  // This close to the maximum, adding a header or rounding up could wrap around to a small size.
  EXPECT_EQ(GlobalAlloc(GPTR, UINT64_MAX - 8), nullptr);
  // The limit is inclusive and stays in force until nullopt lifts it.
  SetGlobalAllocLimitForTesting(1000);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 1001), nullptr);
  HGLOBAL h = GlobalAlloc(GPTR, 1000);
  EXPECT_NE(h, nullptr);
  GlobalFree(h);
  SetGlobalAllocLimitForTesting(std::nullopt);
  h = GlobalAlloc(GPTR, 1001);
  EXPECT_NE(h, nullptr);
  GlobalFree(h);
}
