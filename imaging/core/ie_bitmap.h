// TIEBitmap, the image container: storage in one memory block, in memory segments, in a
// temporary file or in a GUI-library bitmap, and the access and editing operations that
// work in every storage through ScanLine.
//
// A row of a file-backed image is a heap copy valid only until the next ScanLine of another
// row on that image (or with other access); code that needs several rows of one image at once uses MapScanLine. A file-backed
// image is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ie_file_buffer.h"
#include "imaging/core/ie_types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/free_watch.h"

namespace platform {
class TStream;
class TBitmap;
class TCanvas;
}  // namespace platform

namespace imaging {

class TIEDibbitmap;
class TIEMask;

// Storage settings read by the container (set by the library start-up).
extern int64_t IEFileThresholdOverride;  // -1: none
extern bool IEFileFallback;
extern bool IEFragmentedAlloc;

// What code that only needs rows, size and palette takes.
class TIEBaseBitmap : public platform::TObject {
public:
  virtual void* ScanLine(int32_t Row) = 0;
  virtual int32_t BitCount() = 0;
  virtual int32_t Height() = 0;
  virtual int32_t Width() = 0;
  virtual TIEPixelFormat PixelFormat() = 0;
  virtual int32_t RowLen() = 0;
  virtual TRGB* PaletteBuffer() = 0;
  virtual TRGB GetPaletteColor(int32_t Index) = 0;
  virtual void SetPaletteColor(int32_t Index, const TRGB& Value) = 0;
  virtual int32_t PaletteLength() = 0;
  // Both say whether the image was made: an ignored failure would leave a caller working on an
  // image without the pixels it asked for.
  [[nodiscard]] virtual bool Allocate(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat) = 0;
  [[nodiscard]] virtual bool Assign(platform::TObject* Source) = 0;
  virtual void CopyPaletteTo(TIEBaseBitmap* Dest) = 0;
};

// Notes its end to its watchers (core/ie_progress_guard.h: the guards of loops that run
// handlers, the leases of operations), so that code which ran a handler asks a watch, not the
// image, whether the image is still there.
class TIEBitmap : public TIEBaseBitmap, public platform::TFreeWatchable {
public:
  TIEBitmap();
  // CreateSized. Raises EOutOfMemory when the pixels cannot be had (a constructor has no result
  // to say so); a size of no pixels (a side of 0 or less, ieNull) gives an empty image.
  TIEBitmap(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat);
  ~TIEBitmap() override;
  // An alpha image: IsAlpha, ie8g, filled with 255 unless Fill is false (ieTBitmap becomes
  // ieMemory); unfilled, a block in memory is cleared unless Clear is false.
  static std::unique_ptr<TIEBitmap> CreateAlpha(int32_t AWidth, TIELocation ALocation, int32_t AHeight,
                                                bool Fill = true, bool Clear = true);

  // --- storage ---------------------------------------------------------------
  [[nodiscard]] bool Allocate(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat) final;
  // Allocate for a caller that writes every byte of every row, padding included, or clears
  // what it leaves: a new block in memory is not cleared first. Uncleared tells whether the
  // rows now hold whatever the memory held; False where the pixels stayed (same size and
  // format) or the storage is of another kind, which Allocate makes as always.
  [[nodiscard]] bool AllocateToOverwrite(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat, bool& Uncleared);
  void FreeImage(bool FreeAlpha);
  // True when the image has no pixels: no size, or a size given while it had none (a refused
  // allocation or FreeImage, then SetWidth and SetHeight). ScanLine and MapScanLine give nil
  // for every row of such an image, the per-pixel reads black (alpha opaque) and the writes
  // store nothing.
  bool IsEmpty();
  int32_t Width() override;
  int32_t Height() override;
  int32_t BitCount() override;
  int32_t ChannelCount();
  TIEPixelFormat PixelFormat() override;
  int32_t RowLen() override;

  void* ScanLine(int32_t Row) override;
  void* MapScanLine(int32_t Row);
  void UnmapScanLine(int32_t Row);
  void FlushMappedRows();

  TIELocation Location() const { return FLocation; }
  // Identifies the pixel storage: it changes when the rows move to other memory (a new
  // block, file or GUI bitmap), so code that kept row addresses can tell they went stale.
  const void* StorageKey() const;
  // Moves at every allocation (also one at the size and format the image has, whose rows stay),
  // assignment, free and move of the storage: code that ran user code meanwhile tells by it that
  // the picture it sized its work by was made anew, also where the new rows have the old size
  // and address (a load of a picture of the same size, a free and an allocation at one shape).
  uint32_t ChangeStamp() const { return FChangeStamp.load(std::memory_order_relaxed); }
  // Moves the pixels to another location; False (and nothing changed) when the new
  // storage cannot be made.
  [[nodiscard]] bool SetLocation(TIELocation ALocation);
  // Refused between an image and its own alpha channel (one would own the other's end).
  void MoveStorageTo(TIEBitmap& Dest);
  int32_t RowAlignment() const { return FRowAlignment; }
  // Re-lays an in-memory image with rows padded to Bits; False (unchanged) on failure or for
  // Bits <= 0.
  [[nodiscard]] bool SetRowAlignment(int32_t Bits);
  // Name of the backing file of an ieFile image (empty otherwise).
  const std::string& TempFileName() const { return FFileBuffer->FileName(); }

  // --- GUI-library bitmap --------------------------------------------------------
  // The image takes a caller's bitmap as its storage. It watches that bitmap's end: when its
  // owner frees it (a picture given another bitmap), the image lets go of it and reads as empty.
  void WrapTBitmap(platform::TBitmap* Bmp, bool FreeFirst);
  void SyncFromTBitmap();
  void BuildRowCache();
  void FreeRowCache();
  platform::TBitmap* GetTBitmap();
  platform::TCanvas* GetCanvas();
  void ApplyCanvasTransform();
  void UpdateTBitmapPalette();

  // --- pixels ----------------------------------------------------------------
  uint8_t GetPixel8(int32_t x, int32_t y);
  void SetPixel8(int32_t x, int32_t y, uint8_t v);
  uint16_t GetPixel16(int32_t x, int32_t y);
  void SetPixel16(int32_t x, int32_t y, uint16_t v);
  float GetPixelFloat(int32_t x, int32_t y);
  void SetPixelFloat(int32_t x, int32_t y, float v);
  TRGB GetPixel24(int32_t x, int32_t y);
  void SetPixel24(int32_t x, int32_t y, const TRGB& v);
  uint32_t GetPixel32(int32_t x, int32_t y);
  void SetPixel32(int32_t x, int32_t y, uint32_t v);
  TRGB48 GetPixel48(int32_t x, int32_t y);
  void SetPixel48(int32_t x, int32_t y, const TRGB48& v);
  TRGB* GetRGBPixelPtr(int32_t x, int32_t y);
  void GetPixelRGB(int32_t x, int32_t y, TRGB& out);
  uint8_t GetAlphaValue(int32_t x, int32_t y);
  void SetAlphaValue(int32_t x, int32_t y, uint8_t v);

  // --- palette ---------------------------------------------------------------
  TRGB* PaletteBuffer() override;
  int32_t PaletteLength() override;
  TRGB GetPaletteColor(int32_t Index) override;
  // Leaves Out untouched for an index outside the palette.
  void GetPaletteColor(int32_t Index, TRGB& Out);
  void SetPaletteColor(int32_t Index, const TRGB& Value) override;
  void CopyPaletteTo(TIEBaseBitmap* Dest) override;

  // --- alpha channel ------------------------------------------------------------
  // The alpha channel, made opaque on first use. One that no longer has the image's size or
  // one byte a pixel (the image took another size, or the alpha was handed in or changed
  // through this pointer) is fitted first, in place: its grey levels where both sizes reach,
  // opaque elsewhere.
  TIEBitmap* GetAlphaChannel();
  // The same, but one it has to make is left unfilled: for a decoder that writes all of it
  // (a pass over a large picture saved). With Clear false its block in memory is not even
  // cleared: the decoder writes every byte, padding included, or fills what it leaves.
  TIEBitmap* GetAlphaChannelToOverwrite(bool Clear = true);
  // True exactly when GetAlphaChannel gives a channel. An alpha channel has none: one it
  // brought along (the storage of an image with alpha moved into it, or handed in with one) is
  // no part of its picture, and is only freed with it.
  bool HasAlphaChannel() const { return !IsAlpha && FAlphaChannel != nullptr; }
  void RemoveAlphaChannel(bool Merge = false, TColor Background = 0);
  // Makes the image the alpha channel (owned from now on); the previous one is neither
  // freed nor copied: a caller that swaps channels keeps its own reference. Ignored for the
  // image itself and on an alpha image.
  void SetAlphaChannelRef(TIEBitmap* Alpha);

  // --- filling, copying, sizes ---------------------------------------------------
  void Fill(double Value);
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Value);
  // Pixel (SrcX + i, SrcY + j), 0 <= i < W and 0 <= j < H, goes to (DstX + i, DstY + j)
  // wherever both lie inside their images (worked out in 64 bits: any arguments are safe).
  // Dest may be this image: each pixel is read before the copy writes over it.
  void CopyRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t DstX, int32_t DstY);
  // The same rectangle over the alpha channels (created when missing): each destination byte
  // becomes the larger of the two.
  void MergeAlphaRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t DstX,
                        int32_t DstY);
  // Moves the part of the inclusive rectangle that lies inside the image to where it lay
  // relative to (x1, y1) from (DstX, DstY), its old place filled with Value first when DoFill.
  // False when the work image cannot be allocated (nothing changed then).
  [[nodiscard]] bool MoveRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t DstX, int32_t DstY, bool DoFill,
                double Value);
  // This image becomes a copy of Source (a TIEBitmap, alpha channel included, or a GUI-library
  // bitmap through CopyFromTBitmap). Source may be a part of this image (its alpha channel) or
  // address its rows (another wrapper of its GUI bitmap): its pixels are read before this image
  // lets them go. False when the copy cannot be made (memory, the budget of a load, a source
  // of another class or nil): the image then keeps what it had. The copy is built aside where
  // the image's storage must change, so the old pixels and the new are held at once for a moment.
  [[nodiscard]] bool Assign(platform::TObject* Source) final;
  // As Assign, but the alpha channel stays (following the new size) and so do RowAlignment
  // and BWConversion. False, the image as it was, when the copy cannot be made or Source has
  // no pixels.
  [[nodiscard]] bool AssignImage(TIEBitmap* Source);
  // AssignImage of a work image its caller gives up (an operation's result built aside): its
  // storage (in memory or a temporary file) is taken over, nothing copied, where its rows are
  // laid out as this image's (the same row alignment, neither in a GUI-library bitmap); Work is
  // then left without pixels. Otherwise its rows are copied, as AssignImage does.
  [[nodiscard]] bool TakeImage(TIEBitmap& Work);
  // Alpha's pixels become this image's alpha channel: the channel object it has stays (callers
  // hold it) or is made, and takes Alpha over as TakeImage does (an ie8g image of the channel's
  // row alignment is taken without a copy; an Alpha without pixels leaves the channel without
  // them). False, the channel as it was, when a copy cannot be made, and for an alpha image.
  [[nodiscard]] bool TakeAlphaChannel(TIEBitmap& Alpha);
  // Keep the overlapping pixels; False (image unchanged) when the new storage cannot be made.
  [[nodiscard]] bool SetWidth(int32_t AWidth);
  [[nodiscard]] bool SetHeight(int32_t AHeight);
  // Alignments: 0 left/top, 1 centre, 2 right/bottom. False (image unchanged) on failure.
  [[nodiscard]] bool ResizeCanvas(int32_t NewWidth, int32_t NewHeight, double Background, int32_t AlphaFill, int32_t HAlign,
                    int32_t VAlign);
  // Converts when the format differs; False when the conversion is not possible (storage that
  // cannot be made, a GUI-library bitmap that cannot hold the format): the image then keeps
  // its format, pixels and alpha channel.
  [[nodiscard]] bool SetPixelFormat(TIEPixelFormat Format);
  [[nodiscard]] bool ConvertToPixelFormat(TIEPixelFormat Format);
  // Writes every pixel of this image (allocated in its target format at Source's size)
  // from Source, and its alpha channel from Source's. Pairs without a direct rule convert
  // Source itself to ie24RGB first. False when nothing could be written (the sizes differ,
  // this image is in a GUI-library bitmap, either has no pixels, Source's 24-bit step cannot
  // be made) or the alpha channel could not be copied; True also for two images of one format,
  // where there is nothing to convert.
  [[nodiscard]] bool ConvertPixelsFrom(TIEBitmap& Source);

  // --- tests -----------------------------------------------------------------
  void SyncFull();
  bool IsAllZero();
  bool IsGrayScale();

  // --- stretch drawing short forms (ie_stretch.cpp): private caches, EnableAlpha on,
  // no row reuse; False when Dest is missing or not ie24RGB ------------------------------
  bool StretchTo(TIEBitmap* Dest, int32_t DstX, int32_t DstY, int32_t DstWidth, int32_t DstHeight, int32_t SrcX,
                 int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t Opacity, TResampleFilter Filter,
                 int32_t Operation);
  bool StretchToTBitmap(platform::TBitmap* Dest, int32_t DstX, int32_t DstY, int32_t DstWidth, int32_t DstHeight,
                        int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t Opacity,
                        TResampleFilter Filter, int32_t Operation);
  // --- imports (ie_imports.cpp) ------------------------------------------------------------
  // This image becomes a copy of a GUI-library bitmap: pf1bit black-and-white as ie1g, other
  // pf1bit, pf4bit and pf8bit as ie8p, pf15bit and pf16bit as ie24RGB, pf24bit and pf32bit
  // as they are. False (image unchanged) for device and custom formats or a failed allocation.
  [[nodiscard]] bool CopyFromTBitmap(platform::TBitmap* Bmp);
  // A 1, 8 or 24-bit DIB as ie1g, ie8g or ie24RGB; nullptr or other depths do nothing
  // (True). False when the image cannot be allocated.
  [[nodiscard]] bool CopyFromTIEDibbitmap(TIEDibbitmap* Dib);
  // A 1 or 8-bit mask as ie1g or ie8g with its Full flag; nullptr fills the image with 255.
  // False when the image cannot be allocated.
  [[nodiscard]] bool CopyFromTIEMask(TIEMask* Mask);
  // ie1g and ie8g into a mask of the same depth, ie24RGB into an 8-bit mask of the grey
  // levels (0..255); other formats leave the mask as it is.
  void CopyToTIEMask(TIEMask* Mask);

  // --- stretch drawing into an ie24RGB image (ie_stretch.cpp) --------------------------
  // Draws a source rectangle into a destination rectangle: ie1g and ie24RGB sources are
  // first resampled with Filter (unless rfNone or same size), then nearest-neighbour index
  // tables with opacity, the alpha channel (EnableAlpha), display range and adjustments,
  // and the combine Operation (0..42). ClipRect: nullptr or left, top, right, bottom
  // (inclusive). The caches: nullptr or an empty vector to have them built; a filled one
  // is used as given (maps are indexed from the destination rectangle's edge, the row
  // cache holds Dest's row addresses and serves memory destinations only). With
  // FreeCaches False the caches built here are handed back through them.
  void StretchRectTo(TIEBitmap* Dest, std::vector<uint8_t*>* RowCache, std::vector<int32_t>* ColumnMap,
                     std::vector<int32_t>* RowMap, const int32_t* ClipRect, int32_t DstX, int32_t DstY,
                     int32_t DstWidth, int32_t DstHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                     int32_t SrcHeight, bool EnableAlpha, bool ReuseRows, int32_t Opacity, TResampleFilter Filter,
                     bool FreeCaches, int32_t Operation);
  // The same without caches.
  void StretchRectTo(TIEBitmap* Dest, const int32_t* ClipRect, int32_t DstX, int32_t DstY, int32_t DstWidth,
                     int32_t DstHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight,
                     bool EnableAlpha, bool ReuseRows, int32_t Opacity, TResampleFilter Filter, int32_t Operation);
  // StretchRectTo into a GUI-library bitmap, wrapped for the call.
  void StretchRectToTBitmap(platform::TBitmap* Dest, std::vector<uint8_t*>* RowCache, std::vector<int32_t>* ColumnMap,
                            std::vector<int32_t>* RowMap, const int32_t* ClipRect, int32_t DstX, int32_t DstY,
                            int32_t DstWidth, int32_t DstHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                            int32_t SrcHeight, bool EnableAlpha, bool ReuseRows, int32_t Opacity,
                            TResampleFilter Filter, bool FreeCaches, int32_t Operation);

  // Draws a source rectangle (scaled by nearest neighbour) into an ie24RGB destination and
  // sets the destination alpha to min(source alpha, Opacity) (ie_imports.cpp). Never raises.
  void CopyRectWithAlphaTo(TIEBitmap* Dest, int32_t DstX, int32_t DstY, int32_t Opacity, TResampleFilter Filter,
                           int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t DstWidth,
                           int32_t DstHeight);

  // --- raw bitmap stream (ie_raw_stream.cpp) ---------------------------------------
  // Into Buffer (sized by the caller) when given, else into Stream; nothing when both are null.
  void SaveRawToStream(uint8_t* Buffer, platform::TStream* Stream);
  // False for a wrong signature, a negative version, an invalid palette count, pixel format,
  // size or row alignment, or when the image cannot be allocated.
  [[nodiscard]] bool LoadRawFromStream(const uint8_t* Buffer, platform::TStream* Stream);
  // The raw stream's header is never longer than this.
  static constexpr int64_t RawHeaderMaxBytes = 843;
  // The most bytes the raw stream whose first Length bytes are Head can take, alpha channel
  // included, with its declared size in Width and Height; -1 when Head does not hold a whole
  // valid header. Lets a caller that inflates or fetches the stream stop at its end.
  static int64_t RawStreamMaxLength(const uint8_t* Head, int64_t Length, int32_t& Width, int32_t& Height);

  // --- settings ----------------------------------------------------------------
  uint8_t Access = ieaRead | ieaWrite;  // read file rows when mapped, write them back
  bool IsAlpha = false;
  bool Full = false;
  int64_t FileThreshold = 0;
  uint8_t BWConversion = 1;
  int32_t PaletteColors = 256;
  double GrayRangeLow = 0;
  double GrayRangeHigh = 0;
  // Display adjustments used only by the stretch drawing.
  int32_t ChannelOffset[3] = {0, 0, 0};
  int32_t ChannelOffsetReserved = 0;
  uint8_t EnableChannelOffset = 0;
  int32_t Contrast = 0;
  uint8_t AllocatorKind = 2;  // 0 heap, 1 global memory, 2 hybrid
  int32_t LayerTag = 0;

private:
  friend class TIEBitmapLease;
  friend class TIEBitmapGuard;
  friend void IEFreeBitmap(TIEBitmap* Bitmap);
  friend bool IEBitmapInUse(const TIEBitmap* Bitmap);
  friend void IEStopWorkOn(TIEBitmap* Bitmap);
  void StorageChanged() { FChangeStamp.fetch_add(1, std::memory_order_relaxed); }
  // The caller's bitmap this image wraps has ended: its rows are gone.
  void ExternalTBitmapEnded(platform::TBitmap* Ended);
  void WatchExternalTBitmap();
  bool AllocateRows(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat, bool Clear, bool& Uncleared);
  bool AllocateStorage(bool Clear = true);
  bool AllocateBlock(int64_t Size, bool Clear);
  void AllocateSegments();
  void FreeSegments();
  bool AllocateTBitmapStorage();
  // After a refused allocation: the image reads as empty.
  void AllocationFailed();
  // Pixel storage exists for the location (a block, segments, a file, a GUI bitmap's rows).
  bool HasRows() const;
  // Resizes the GUI bitmap in place (the top-left part is kept); False when it cannot.
  bool ResizeTBitmap(int32_t AWidth, int32_t AHeight);
  void FreeTBitmap();
  // Sizes an owned GUI bitmap to 0 x 0; False when it cannot.
  bool EmptyOwnedTBitmap();
  // FreeImage, but a GUI bitmap (ours or a caller's) stays the same object for the storage
  // that follows: pointers handed out by GetTBitmap and GetCanvas remain valid.
  void FreeImageKeepingTBitmap(bool FreeAlpha);
  void ReleaseCurrentRow();
  // A GUI bitmap may have been resized behind the image: the routines that go through many
  // rows take its size and rows first (SyncFromTBitmap), as Width() does.
  void SyncSize() {
    if (FLocation == ieTBitmap) SyncFromTBitmap();
  }
  // This image and Other address the same rows (the same image, or one GUI bitmap).
  bool SharesRowsWith(TIEBitmap& Other);
  // Brings the alpha channel to the image's size and to ie8g (see GetAlphaChannel).
  void FitAlphaChannel();
  // A copy of Source in storage of its own, for an assignment from rows this image holds.
  static std::unique_ptr<TIEBitmap> CopyAside(TIEBitmap& Source);
  // What an assignment builds before it lets go of anything: Src's rows in new storage with this
  // image's settings (nil when it cannot be had), and the alpha channel at another size.
  std::unique_ptr<TIEBitmap> RowsAside(TIEBitmap& Src, TIELocation ALocation, int32_t ARowAlignment);
  std::unique_ptr<TIEBitmap> FittedAlphaAside(int32_t AWidth, int32_t AHeight);
  // The storage this image has can take Src's rows as they are (size, format, alignment).
  bool KeepsStorageFor(TIEBitmap& Src, int32_t ARowAlignment);
  // Whether a GUI-library bitmap can be given this size and format (budget, memory, format).
  static bool TBitmapCanHold(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat);
  // Src's rows into this image's storage of the same size and format.
  void CopyStoredRows(TIEBitmap& Src);
  // The alpha channel's object, made without pixels when missing.
  TIEBitmap* GetAlphaChannelObject();
  bool AssignImageFrom(TIEBitmap* Source, bool Take);
  // A new image with this one's settings and location preference, allocated at the size.
  std::unique_ptr<TIEBitmap> NewWorkImage(int32_t AWidth, int32_t AHeight, TIELocation ALocation);
  // The pixels of the top-left overlap copied into a new image of the given size (no alpha).
  std::unique_ptr<TIEBitmap> ResizedCopy(int32_t AWidth, int32_t AHeight);
  // Gives an allocated image the new size, keeping the pixels that fit; the old storage
  // stays in place when the new one cannot be had.
  bool ResizeStorage(int32_t AWidth, int32_t AHeight);
  // Takes Work's storage; the alpha channel becomes NewAlpha when given, else stays.
  void AdoptStorage(TIEBitmap& Work, std::unique_ptr<TIEBitmap> NewAlpha);
  void CopyRowsFrom(TIEBitmap& Src);

  std::unique_ptr<TIEFileBuffer> FFileBuffer;
  uint8_t* FCurrentRow = nullptr;
  // Which row FCurrentRow holds and how it was mapped: asking again for that row with the same
  // access gives the same copy (pixel by pixel access along a row maps it once).
  int32_t FCurrentRowIndex = -1;
  uint8_t FCurrentRowAccess = 0;
  std::unique_ptr<TRGB[]> FPalette;
  int32_t FPaletteLength = 0;
  TIEBitmap* FAlphaChannel = nullptr;  // owned
  uint8_t* FBlockBase = nullptr;
  void* FBlock = nullptr;
  platform::TBitmap* FTBitmap = nullptr;
  std::vector<uint8_t*> FRowCache;
  std::vector<uint8_t*> FMappedRows;
  std::vector<int32_t> FMappedRowIndices;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FBitCount = 0;
  int32_t FChannels = 0;
  int32_t FRowLen = 0;
  TIEPixelFormat FPixelFormat = ieNull;
  TIELocation FLocation = ieFile;
  bool FExternalTBitmap = false;
  int32_t FRowAlignment = 32;
  bool FReallocate = true;
  int32_t FSegmentCount = 0;
  int32_t FRowsPerSegment = 0;
  std::vector<void*> FSegments;
  platform::TFreeWatchable::TWatch FExternalTBitmapWatch;
  // Operations holding the image (TIEBitmapLease) and a free asked for meanwhile.
  int32_t FLeases = 0;
  bool FFreeAsked = false;
  // How often the loops working on the image were asked to stop (IEStopWorkOn).
  std::atomic<uint32_t> FWorkStops{0};
  std::atomic<uint32_t> FChangeStamp{0};
};

}  // namespace imaging
