// TIEBitmap storage: allocation by size and location, rows, freeing, moving storage.
#include "imaging/core/ie_bitmap.h"

#include <cstring>

#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

int64_t IEFileThresholdOverride = -1;
bool IEFileFallback = true;
bool IEFragmentedAlloc = true;

namespace {
int64_t DefaultFileThreshold() {
  if (IEFileThresholdOverride != -1) return IEFileThresholdOverride;
  const int64_t mem = IEGetPhysicalMemory(false);
  if (mem == 0) return 33554432;
  return int64_t(double(mem) / 1.3);
}
}  // namespace

TIEBitmap::TIEBitmap() : FileThreshold(DefaultFileThreshold()), FFileBuffer(std::make_unique<TIEFileBuffer>()) {}

TIEBitmap::TIEBitmap(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat) : TIEBitmap() {
  if (Allocate(AWidth, AHeight, APixelFormat)) return;
  if (AWidth <= 0 || AHeight <= 0 || APixelFormat == ieNull || APixelFormat >= IEPixelFormatCount) return;
  throw platform::EOutOfMemory("Out of memory");
}

TIEBitmap::~TIEBitmap() {
  try {
    FreeImage(true);
  } catch (const std::exception&) {
    // A file row that cannot be written back while the image dies is lost with it.
  }
}

std::unique_ptr<TIEBitmap> TIEBitmap::CreateAlpha(int32_t AWidth, TIELocation ALocation, int32_t AHeight,
                                                   bool Fill, bool Clear) {
  auto a = std::make_unique<TIEBitmap>();
  a->IsAlpha = true;
  a->FLocation = ALocation == ieTBitmap ? ieMemory : ALocation;
  bool uncleared = false;
  a->AllocateRows(AWidth, AHeight, ie8g, Clear || Fill, uncleared);
  if (Fill) a->Fill(255);
  return a;
}

bool TIEBitmap::Allocate(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat) {
  bool uncleared = false;
  return AllocateRows(AWidth, AHeight, APixelFormat, true, uncleared);
}

bool TIEBitmap::AllocateToOverwrite(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat,
                                    bool& Uncleared) {
  return AllocateRows(AWidth, AHeight, APixelFormat, false, Uncleared);
}

bool TIEBitmap::AllocateRows(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat, bool Clear,
                             bool& Uncleared) {
  StorageChanged();
  Uncleared = false;
  // The size held is a wrapped GUI bitmap's as it is now: after a refused size the fields no
  // longer tell, and that size asked again must not pass for the one the image has.
  SyncSize();
  // A load over the memory budget fails like any refused allocation, also into an image that
  // already has that size.
  if (APixelFormat < IEPixelFormatCount && !IELoadBudgetAllows(AWidth, AHeight, IEPixelFormatBits[APixelFormat]))
    FReallocate = true;
  // The pixels stay, but the caller allocates to write new ones: like every allocation this
  // one clears Full, which a fill or SyncFull sets again. An image given this size while it had
  // no pixels has no rows to keep, and is given them.
  if (!FReallocate && AWidth == FWidth && AHeight == FHeight && APixelFormat == FPixelFormat && FRowLen > 0 &&
      HasRows()) {
    Full = false;
    return true;
  }
  if (FExternalTBitmap) {
    delete FAlphaChannel;
    FAlphaChannel = nullptr;
  } else {
    FreeImageKeepingTBitmap(true);
  }
  FWidth = AWidth;
  FHeight = AHeight;
  FPixelFormat = APixelFormat;
  const bool ok = AllocateStorage(Clear);
  if (!ok) AllocationFailed();
  FReallocate = false;
  // Any block: those from the heap (small ones, or the heap allocator) are never cleared.
  Uncleared = ok && FLocation == ieMemory && FBlock != nullptr;
  return ok;
}

bool TIEBitmap::AllocateStorage(bool Clear) {
  StorageChanged();
  if (FWidth <= 0 || FHeight <= 0 || FPixelFormat == ieNull || FPixelFormat >= IEPixelFormatCount) return false;
  if (!IEImageAllocationGranted()) return false;
  if (!IELoadBudgetAllows(FWidth, FHeight, IEPixelFormatBits[FPixelFormat])) return false;
  FBitCount = IEPixelFormatBits[FPixelFormat];
  FChannels = IEPixelFormatChannels[FPixelFormat];
  // Sizes from hostile headers must not overflow the 32-bit row length, and a row alignment
  // of no bits gives no row to address.
  const int64_t rowBits = int64_t(FWidth) * FBitCount;
  if (FRowAlignment <= 0 || rowBits + FRowAlignment > int64_t(INT32_MAX)) {
    FRowLen = 0;
    return false;
  }
  if (FPixelFormat == ie8p) {
    FPalette.reset(new TRGB[256]);
    FPaletteLength = 256;
  }
  FRowLen = IEBitmapRowLen(FWidth, FBitCount, FRowAlignment);
  const int64_t size = int64_t(FRowLen) * FHeight;

  if (FLocation == ieFile && size < FileThreshold) FLocation = ieMemory;
  else if (FLocation == ieMemory && size > FileThreshold) FLocation = ieFile;

  if (FLocation == ieFile && !FFileBuffer->AllocateFile("IMG", true, size)) FLocation = ieMemory;
  if (FLocation == ieMemory) {
    if (!AllocateBlock(size, Clear)) {
      AllocateSegments();
      if (FSegmentCount == 0) {
        if (!IEFileFallback) return false;
        FLocation = ieFile;
        if (!FFileBuffer->AllocateFile("IMG", true, size)) return false;
      }
    }
  } else if (FLocation == ieTBitmap) {
    if (!AllocateTBitmapStorage()) return false;
  }
  Full = false;
  return true;
}

bool TIEBitmap::AllocateBlock(int64_t Size, bool Clear) {
  const int64_t n = Size + 128;
  switch (AllocatorKind) {
    case 0:
      // The heap hands back freed memory as it was: a new picture is black all the same.
      FBlock = IEHeapAlloc(n);
      if (FBlock && Clear) std::memset(FBlock, 0, size_t(n));
      break;
    case 1: FBlock = IEGlobalAlloc(n, Clear); break;
    default: FBlock = IEHybridAlloc(n, Clear); break;
  }
  if (!FBlock) return false;
  const uintptr_t a = reinterpret_cast<uintptr_t>(FBlock);
  FBlockBase = static_cast<uint8_t*>(FBlock) + ((64 - (a & 63)) & 63);
  return true;
}

void TIEBitmap::AllocateSegments() {
  FreeSegments();
  if (!IEFragmentedAlloc) return;
  // Splitting cannot make memory the machine lacks: the pieces of a forged huge size would
  // each be granted lazily and exhaust memory once the rows are written.
  const int64_t phys = IEGetPhysicalMemory(false);
  if (phys > 0 && int64_t(FRowLen) * FHeight > phys) return;
  int32_t n = 4;
  for (;;) {
    const int32_t rows = IECeil((long double)FHeight / n);
    const int64_t segSize = int64_t(FRowLen) * rows;
    if (segSize < 10485760 && n > 4) return;
    FSegments.assign(size_t(n), nullptr);
    bool ok = true;
    for (int32_t i = 0; i < n && ok; ++i) {
      FSegments[size_t(i)] = IEGlobalAlloc(segSize);
      ok = FSegments[size_t(i)] != nullptr;
    }
    if (ok) {
      FSegmentCount = n;
      FRowsPerSegment = rows;
      return;
    }
    FreeSegments();
    n *= 2;
    if (n >= FHeight) return;
  }
}

void TIEBitmap::FreeSegments() {
  for (void*& s : FSegments)
    if (s) IEGlobalFree(s);
  FSegments.clear();
  FSegmentCount = 0;
  FRowsPerSegment = 0;
}

void TIEBitmap::ReleaseCurrentRow() {
  if (FCurrentRow) {
    uint8_t* p = FCurrentRow;
    FCurrentRow = nullptr;
    FFileBuffer->UnmapBlock(p);
  }
}

bool TIEBitmap::HasRows() const {
  switch (FLocation) {
    case ieMemory: return FBlockBase != nullptr || FSegmentCount > 0;
    case ieFile: return FFileBuffer->HasFile();
    case ieTBitmap: return !FRowCache.empty();
  }
  return false;
}

void* TIEBitmap::ScanLine(int32_t Row) {
  switch (FLocation) {
    case ieMemory:
      if (FSegmentCount > 0)
        return static_cast<uint8_t*>(FSegments[size_t(Row / FRowsPerSegment)]) +
               int64_t(Row % FRowsPerSegment) * FRowLen;
      return FBlockBase ? FBlockBase + int64_t(FRowLen) * (FHeight - 1 - Row) : nullptr;
    case ieFile:
      if (!FFileBuffer->HasFile()) return nullptr;
      if (FCurrentRow && FCurrentRowIndex == Row && FCurrentRowAccess == Access) return FCurrentRow;
      ReleaseCurrentRow();
      FCurrentRow = FFileBuffer->MapBlock(Access, FRowLen, int64_t(Row) * FRowLen);
      FCurrentRowIndex = Row;
      FCurrentRowAccess = Access;
      return FCurrentRow;
    case ieTBitmap: return FRowCache.empty() ? nullptr : FRowCache[size_t(Row)];
  }
  return nullptr;
}

const void* TIEBitmap::StorageKey() const {
  switch (FLocation) {
    case ieMemory: return FSegmentCount > 0 && !FSegments.empty() ? FSegments[0] : FBlockBase;
    case ieFile: return FFileBuffer.get();
    case ieTBitmap: return FRowCache.empty() ? nullptr : FRowCache[0];
  }
  return nullptr;
}

void* TIEBitmap::MapScanLine(int32_t Row) {
  if (FLocation != ieFile || !FFileBuffer->HasFile()) return ScanLine(Row);
  ReleaseCurrentRow();
  uint8_t* p = FFileBuffer->MapBlock(Access, FRowLen, int64_t(Row) * FRowLen);
  FMappedRows.push_back(p);
  FMappedRowIndices.push_back(Row);
  return p;
}

void TIEBitmap::UnmapScanLine(int32_t Row) {
  if (FLocation != ieFile) return;
  for (size_t i = FMappedRowIndices.size(); i-- > 0;) {
    if (FMappedRowIndices[i] != Row) continue;
    uint8_t* p = FMappedRows[i];
    FMappedRows.erase(FMappedRows.begin() + int64_t(i));
    FMappedRowIndices.erase(FMappedRowIndices.begin() + int64_t(i));
    FFileBuffer->UnmapBlock(p);
    return;
  }
}

void TIEBitmap::FlushMappedRows() {
  ReleaseCurrentRow();
  while (!FMappedRows.empty()) {
    uint8_t* p = FMappedRows.back();
    FMappedRows.pop_back();
    FFileBuffer->UnmapBlock(p);
  }
  FMappedRowIndices.clear();
  FCurrentRow = nullptr;
}

void TIEBitmap::FreeImage(bool FreeAlpha) {
  StorageChanged();
  if (FreeAlpha) {
    delete FAlphaChannel;
    FAlphaChannel = nullptr;
  }
  FPalette.reset();
  FPaletteLength = 0;
  try {
    FlushMappedRows();
  } catch (...) {
    FMappedRows.clear();
    FMappedRowIndices.clear();
    FFileBuffer->FreeFile();
    throw;
  }
  FFileBuffer->FreeFile();
  if (FBlock) {
    switch (AllocatorKind) {
      case 0: IEHeapFree(FBlock); break;
      case 1: IEGlobalFree(FBlock); break;
      default: IEHybridFree(FBlock); break;
    }
  }
  FBlock = nullptr;
  FBlockBase = nullptr;
  if (!FExternalTBitmap) FreeTBitmap();
  FTBitmap = nullptr;
  FreeRowCache();
  FreeSegments();
  FWidth = FHeight = FRowLen = FBitCount = FChannels = 0;
  Full = false;
  FExternalTBitmap = false;
}

// An image given a size while it had no pixels keeps the size fields but has no rows: it is
// empty, and ScanLine gives nil for each of its rows.
bool TIEBitmap::IsEmpty() {
  return Width() == 0 || Height() == 0 || RowLen() == 0 || BitCount() == 0 || !HasRows();
}

int32_t TIEBitmap::Width() {
  if (FLocation == ieTBitmap) SyncFromTBitmap();
  return FWidth;
}
int32_t TIEBitmap::Height() {
  if (FLocation == ieTBitmap) SyncFromTBitmap();
  return FHeight;
}
int32_t TIEBitmap::BitCount() {
  if (FLocation == ieTBitmap) SyncFromTBitmap();
  return FBitCount;
}
int32_t TIEBitmap::ChannelCount() {
  if (FLocation == ieTBitmap) SyncFromTBitmap();
  return FChannels;
}
TIEPixelFormat TIEBitmap::PixelFormat() {
  if (FLocation == ieTBitmap) SyncFromTBitmap();
  return FPixelFormat;
}
int32_t TIEBitmap::RowLen() {
  if (FLocation == ieTBitmap) SyncFromTBitmap();
  return FRowLen;
}

void TIEBitmap::MoveStorageTo(TIEBitmap& Dest) {
  if (&Dest == this || &Dest == FAlphaChannel || Dest.FAlphaChannel == this) return;
  Dest.FreeImage(true);
  Dest.FWidth = FWidth;
  Dest.FHeight = FHeight;
  Dest.FBitCount = FBitCount;
  Dest.FChannels = FChannels;
  Dest.FRowLen = FRowLen;
  Dest.FPixelFormat = FPixelFormat;
  Dest.FCurrentRow = FCurrentRow;
  Dest.FCurrentRowIndex = FCurrentRowIndex;
  Dest.FCurrentRowAccess = FCurrentRowAccess;
  Dest.FPalette = std::move(FPalette);
  Dest.FPaletteLength = FPaletteLength;
  Dest.FAlphaChannel = FAlphaChannel;
  Dest.IsAlpha = IsAlpha;
  Dest.FBlock = FBlock;
  Dest.FBlockBase = FBlockBase;
  Dest.FTBitmap = FTBitmap;
  Dest.FExternalTBitmap = FExternalTBitmap;
  if (Dest.FExternalTBitmap) Dest.WatchExternalTBitmap();
  Dest.FLocation = FLocation;
  Dest.Full = Full;
  Dest.FRowCache = std::move(FRowCache);
  Dest.FSegments = std::move(FSegments);
  Dest.FSegmentCount = FSegmentCount;
  Dest.FRowsPerSegment = FRowsPerSegment;
  Dest.FFileBuffer = std::move(FFileBuffer);
  Dest.FMappedRows = std::move(FMappedRows);
  Dest.FMappedRowIndices = std::move(FMappedRowIndices);
  Dest.BWConversion = BWConversion;
  Dest.FRowAlignment = FRowAlignment;
  Dest.AllocatorKind = AllocatorKind;

  FWidth = FHeight = FBitCount = FChannels = FRowLen = 0;
  FPixelFormat = ieNull;
  FCurrentRow = nullptr;
  FPaletteLength = 0;
  FAlphaChannel = nullptr;
  FBlock = nullptr;
  FBlockBase = nullptr;
  FTBitmap = nullptr;
  FExternalTBitmap = false;
  Full = false;
  FRowCache.clear();
  FSegments.clear();
  FSegmentCount = FRowsPerSegment = 0;
  FReallocate = true;
  FFileBuffer = std::make_unique<TIEFileBuffer>();
  FMappedRows.clear();
  FMappedRowIndices.clear();
  StorageChanged();
}

std::unique_ptr<TIEBitmap> TIEBitmap::NewWorkImage(int32_t AWidth, int32_t AHeight, TIELocation ALocation) {
  auto w = std::make_unique<TIEBitmap>();
  w->FileThreshold = FileThreshold;
  w->FRowAlignment = FRowAlignment;
  w->AllocatorKind = AllocatorKind;
  w->BWConversion = BWConversion;
  w->PaletteColors = PaletteColors;
  w->IsAlpha = IsAlpha;
  w->FLocation = ALocation;
  if (!w->Allocate(AWidth, AHeight, FPixelFormat)) return nullptr;
  return w;
}

void TIEBitmap::CopyRowsFrom(TIEBitmap& Src) {
  const int32_t rows = std::min(FHeight, Src.FHeight);
  const int32_t len = std::min(FRowLen, Src.FRowLen);
  if (rows <= 0 || len <= 0) return;  // a source or target without rows
  const uint8_t srcAccess = Src.Access, dstAccess = Access;
  Src.Access = ieaRead;
  Access = ieaWrite;
  try {
    for (int32_t y = 0; y < rows; ++y) {
      const void* s = Src.ScanLine(y);
      std::memcpy(ScanLine(y), s, size_t(len));
    }
  } catch (...) {
    Src.Access = srcAccess;
    Access = dstAccess;
    throw;
  }
  Src.Access = srcAccess;
  Access = dstAccess;
  Src.FlushMappedRows();
  FlushMappedRows();
}

void TIEBitmap::AdoptStorage(TIEBitmap& Work, std::unique_ptr<TIEBitmap> NewAlpha) {
  TIEBitmap* alpha = FAlphaChannel;
  FAlphaChannel = nullptr;
  const bool isAlpha = IsAlpha;
  if (FPalette && Work.FPalette) {
    const int32_t n = std::min(FPaletteLength, Work.FPaletteLength);
    std::memcpy(Work.FPalette.get(), FPalette.get(), size_t(n) * sizeof(TRGB));
  }
  Work.MoveStorageTo(*this);
  IsAlpha = isAlpha;
  if (NewAlpha) {
    delete alpha;
    FAlphaChannel = NewAlpha.release();
  } else {
    FAlphaChannel = alpha;
  }
  UpdateTBitmapPalette();
}

bool TIEBitmap::SetLocation(TIELocation ALocation) {
  if (ALocation == FLocation) return true;
  SyncSize();  // the rows copied out are the GUI bitmap's as it is now
  FReallocate = true;
  // An image given a size while it had no pixels has none to move: it keeps its fields.
  if (FPixelFormat == ieNull || FWidth <= 0 || FHeight <= 0 || IsEmpty()) {
    // An empty wrapper lets go of the caller's bitmap, or later storage would not be its own
    // to free, and a move back would resize that bitmap.
    if (FExternalTBitmap && ALocation != ieTBitmap) {
      FTBitmap = nullptr;
      FExternalTBitmap = false;
    }
    FLocation = ALocation;
    return true;
  }
  std::unique_ptr<TIEBitmap> work = NewWorkImage(FWidth, FHeight, ALocation);
  if (!work) return false;  // the pixels stay where they are
  work->CopyRowsFrom(*this);
  AdoptStorage(*work, nullptr);
  return true;
}

bool TIEBitmap::SetRowAlignment(int32_t Bits) {
  if (Bits == FRowAlignment) return true;
  // Rows of no length would leave every pixel outside the block.
  if (Bits <= 0) return false;
  FReallocate = true;
  if (FLocation != ieMemory) return true;
  if (FPixelFormat == ieNull || FWidth <= 0 || FHeight <= 0 || IsEmpty()) {
    FRowAlignment = Bits;
    return true;
  }
  const int32_t old = FRowAlignment;
  FRowAlignment = Bits;
  std::unique_ptr<TIEBitmap> work = NewWorkImage(FWidth, FHeight, ieMemory);
  FRowAlignment = old;
  if (!work) return false;
  work->CopyRowsFrom(*this);
  AdoptStorage(*work, nullptr);
  return true;
}

}  // namespace imaging
