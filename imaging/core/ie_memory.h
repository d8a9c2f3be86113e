// Memory services of the image container: physical memory, fixed zeroed "global" blocks
// and the hybrid allocator that keeps small blocks in the ordinary heap.
#pragma once

#include <cstdint>

namespace imaging {

// Total (available False) or available physical memory in bytes; 0 when unknown.
int64_t IEGetPhysicalMemory(bool available);

// Zero-initialised block; nil on failure. IEGlobalFree releases it and clears the pointer.
// Clear False leaves the bytes as the heap hands them over, for a caller that writes them all.
void* IEGlobalAlloc(int64_t size, bool Clear = true);
void IEGlobalFree(void*& p);
// Below 1 MiB from the heap, else global memory; one leading tag byte records which. Cleared
// unless Clear is False.
void* IEHybridAlloc(int64_t size, bool Clear = true);
void IEHybridFree(void*& p);
// From the ordinary heap, nil on failure (the memory manager's kind of block).
void* IEHeapAlloc(int64_t size);
void IEHeapFree(void*& p);

// Whether a reader should allocate a picture of PixelBytes for data of which Present bytes are
// left in its stream. Small pictures always may (a cut-short file loads what it holds); a large
// one needs at least 1/MaxRatio of its size in data, so that a header of a few bytes cannot make
// the reader fill gigabytes of memory or temporary file. The default, 256, is more than any
// run-length coding saves; formats that compress further pass their own bound.
bool IEDataCanFill(int64_t Present, int64_t PixelBytes, int64_t MaxRatio = 256);

// Whether a block of Size bytes may be had under the rules the image allocations follow (the
// test limit, and no block over 1 GB that exceeds the physical memory). For libraries that
// allocate on their own, asked before they are handed a declared size.
bool IEAllocationAllowed(int64_t Size);

// Test hook: every allocation above Limit bytes fails (-1 = no limit), so that the
// container's fallbacks (segments, temporary file) can be exercised.
void IESetAllocationLimit(int64_t Limit);

// Test hook: the Nth image allocation from this call on (1: the next one) is refused as one the
// memory or a load's budget refuses; 0 refuses none. An image allocation is every storage a
// TIEBitmap makes for its pixels (an image, its alpha channel, a work copy), in any location.
// IEImageAllocationsAsked counts those asked for since the last call. A test walks N = 1, 2, ...
// until an operation asks for fewer, so that each of its copies is refused once.
void IEFailImageAllocation(int64_t Nth);
int64_t IEImageAllocationsAsked();
// Counts one image allocation; False when the hook refuses it (the container's own use).
bool IEImageAllocationGranted();

}  // namespace imaging
