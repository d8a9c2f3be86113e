// Global memory blocks of the kernel: fixed or movable, optionally zeroed, reported as a
// null handle (never an exception) when they cannot be had.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

using HGLOBAL = void*;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GMEM_DDESHARE = 0x2000;
constexpr uint32_t GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Null when the memory is not available. Blocks never move here, so a fixed block's
// handle is its address and GlobalLock of any block gives the same address each time.
HGLOBAL GlobalAlloc(uint32_t Flags, uint64_t Bytes);
// Handles must come from GlobalAlloc; null is accepted and ignored. Returns null.
HGLOBAL GlobalFree(HGLOBAL Mem);
void* GlobalLock(HGLOBAL Mem);
// False once the lock count is back to zero (as the kernel reports it).
bool GlobalUnlock(HGLOBAL Mem);
// Requested size of the block, 0 for a null handle.
uint64_t GlobalSize(HGLOBAL Mem);

// Makes every allocation above Bytes fail, so tests can take the out-of-memory paths;
// nullopt lifts the limit.
void SetGlobalAllocLimitForTesting(std::optional<uint64_t> Bytes);

}  // namespace platform
