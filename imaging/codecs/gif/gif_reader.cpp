// ReadGIFStream: one frame of a GIF87a/89a file. Every call walks the whole file, so that the
// frame count and the comments of all frames come back whatever frame is decoded. ReadGIFFrames
// reads frames in turn, each from where the one before it ended.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/core/streams/ie_streams.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/gif/gif_lzw.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

namespace {

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

void Report(const TIEProgressRec& Progress, int32_t Percent) {
  if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, Percent);
}

// The stream as the walk reads it. A read that delivers less than asked means the file was cut
// there (whatever size the stream still claims: a file cut while it is read may keep the size
// it had when opened, or give its new one): the walk ends and the file is reported damaged.
// Missing bytes read as zero, and no loop goes round without taking in a byte. Only where a
// block may begin does the end of the data end the file cleanly.
struct TGifInput {
  platform::TStream& S;
  bool Cut = false;
  uint8_t U8() {
    uint8_t b = 0;
    if (S.Read(&b, 1) != 1) Cut = true;
    return b;
  }
  // No byte follows: asked of the stream itself, as a pipe's size is known only at its end, and
  // never further than the byte the walk reads next anyway.
  bool AtEnd() { return IEStreamLeft(S, 1) == 0; }
  void Bytes(uint8_t* Out, int64_t Count) {
    const int64_t n = std::max<int64_t>(0, S.Read(Out, Count));
    if (n < Count) {
      std::memset(Out + n, 0, size_t(Count - n));
      Cut = true;
    }
  }
};

// A colour table of 2^(Code+1) entries, red-green-blue in the file, kept as TRGB. Entries the
// file does not define stay black, so an index beyond the table reads black.
void ReadColorTable(TGifInput& In, int32_t Code, TGIFColorTable& Table) {
  uint8_t raw[256 * 3];
  const int32_t n = 1 << (Code + 1);
  In.Bytes(raw, n * 3);
  Table.fill(TRGB{});
  for (int32_t i = 0; i < n; ++i) Table[size_t(i)] = TRGB{raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]};
}

// Skips a chain of data sub-blocks up to its zero-length terminator or the end of the data.
// The blocks are read, not sought over, so that a chain the file's end cuts short is seen.
void SkipSubBlocks(TGifInput& In) {
  uint8_t block[255];
  while (!In.Cut) {
    const uint8_t n = In.U8();
    if (n == 0) return;
    In.Bytes(block, n);
  }
}

void ReadComments(TGifInput& In, platform::TStringList& Comments) {
  uint8_t block[256];
  uint8_t n = In.U8();
  while (n != 0 && !In.Cut) {
    In.Bytes(block, n);
    const size_t len = strnlen(reinterpret_cast<const char*>(block), n);
    if (len > 0) Comments.Add(platform::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(block), len)));
    n = In.U8();
  }
}

// The graphic control extension's packed byte, delay and transparent index. Blocks longer
// than the standard four bytes are read to their end, so the walk keeps its place.
struct TGraphicControl {
  uint8_t Packed = 0;
  uint16_t Delay = 0;
  uint8_t TranspIndex = 0;
};
TGraphicControl ReadGraphicControl(TGifInput& In) {
  uint8_t data[256] = {};
  const uint8_t n = In.U8();
  In.Bytes(data, n);
  SkipSubBlocks(In);
  return TGraphicControl{data[0], platform::GetLE16(data + 1), data[3]};
}

// The frame's palette indices into Bitmap (ie1g, ie8p or ie24RGB as chosen by the caller) and
// the transparent pixels into Mask (when given).
void StoreFrame(const uint8_t* Indices, int32_t Width, int32_t Height, TIEBitmap& Bitmap,
                const TGIFColorTable& Table, TIEMask* Mask, int32_t TranspIndex) {
  const TIEPixelFormat pf = Bitmap.PixelFormat();
  for (int32_t y = 0; y < Height; ++y) {
    const uint8_t* src = Indices + int64_t(y) * Width;
    auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    if (pf == ie1g) {
      std::memset(row, 0, size_t((Width + 7) / 8));
      for (int32_t x = 0; x < Width; ++x)
        if (src[x] == 1) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    } else if (pf == ie8p) {
      std::memcpy(row, src, size_t(Width));
    } else {
      auto* px = reinterpret_cast<TRGB*>(row);
      for (int32_t x = 0; x < Width; ++x) px[x] = Table[src[x]];
    }
    if (Mask) {
      uint8_t* m = Mask->ScanLine(y);
      for (int32_t x = 0; x < Width; ++x)
        if (src[x] == TranspIndex) m[x] = 0;
    }
  }
}

}  // namespace

int64_t GIFMostPixels(int64_t DataBytes) {
  // Codes are at least 3 bits. The j-th code gives at most j + 1 pixels (each new string is
  // one longer than one before it), and no string is longer than the 4096 entries of the table.
  // Past 2^48 bytes the answer is more than any frame has.
  const int64_t codes = std::clamp<int64_t>(DataBytes, 0, int64_t(1) << 48) * 8 / 3;
  const int64_t ramp = std::min<int64_t>(codes, 4096);
  return ramp * (ramp + 3) / 2 + (codes - ramp) * 4096;
}

int64_t GIFLeastBytes(int64_t Pixels) {
  // GIFMostPixels grows with the bytes and gives at least one pixel a byte.
  int64_t low = 0, high = std::max<int64_t>(Pixels, 0);
  while (low < high) {
    const int64_t mid = low + (high - low) / 2;
    if (GIFMostPixels(mid) >= Pixels)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

namespace {

// The walk behind both entry points. With a resume point for the frame asked for, the walk starts
// there and ends after that frame; a whole walk records where the frame asked for ended.
void WalkGIF(platform::TStream& Stream, TIEBitmap& Bitmap, int32_t& FrameCount, TIOParamsVals& Params,
             TIEProgressRec& Progress, bool Preview, TIEMask*& TranspMask, bool NoMask, TGIFResume* Resume) {
  Report(Progress, 0);
  if (Aborted(Progress)) return;
  TGifInput in{Stream};
  FrameCount = 0;
  TGIFColorTable global{}, local{};
  int32_t globalCode = 0;
  const bool resumed = Resume && Resume->Valid && Resume->NextFrame == Params.GIFImageIndex;
  if (Resume) Resume->Valid = false;
  if (resumed) {
    Stream.SetPosition(Resume->Position);
    FrameCount = Resume->NextFrame;
    global = Resume->Global;
    globalCode = Resume->GlobalCode;
  } else {
    uint8_t head[13];
    if (Stream.Read(head, 13) != 13 || std::memcmp(head, "GIF", 3) != 0) return Progress.Abort();
    Params.GIFVersion.assign(reinterpret_cast<const char*>(head), 6);
    // The walk collects every comment of the file again; the loaders call once per frame.
    Params.GIFComments->Clear();
    Params.GIFWinWidth = platform::GetLE16(head + 6);
    Params.GIFWinHeight = platform::GetLE16(head + 8);
    Params.GIFRatio = head[12];
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
    Params.SamplesPerPixel = 1;

    const bool hasGlobal = head[10] & 0x80;
    globalCode = head[10] & 7;
    if (hasGlobal) {
      ReadColorTable(in, globalCode, global);
      Params.GIFBackground = global[head[11]];
    } else {
      // A frame without any colour table shows the gray ramp of the screen's table size.
      const int32_t n = 1 << (globalCode + 1);
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = uint8_t(n > 1 ? i * 255 / (n - 1) : 0);
        global[size_t(i)] = TRGB{v, v, v};
      }
    }
    if (in.AtEnd()) Progress.Abort();
    if (Resume) {
      Resume->Global = global;
      Resume->GlobalCode = globalCode;
    }
  }

  TGraphicControl control;
  bool decoded = false;  // the frame asked for was met
  while (!Aborted(Progress) && !in.Cut) {
    // The data may end where a block begins (a file without its trailer). Its last byte ends
    // the walk whatever it is; a block introducer there begins a block the file lost.
    if (in.AtEnd()) break;
    const uint8_t intro = in.U8();
    if (in.Cut || intro == 0x3B) break;
    if (in.AtEnd()) {
      if (intro == 0x21 || intro == 0x2C) in.Cut = true;
      break;
    }
    if (intro == 0x21) {
      const uint8_t label = in.U8();
      if (label == 0xF9 && FrameCount == Params.GIFImageIndex)
        control = ReadGraphicControl(in);
      else if (label == 0xFE && !resumed)  // a resumed walk's comments were read by the whole one
        ReadComments(in, *Params.GIFComments);
      else
        SkipSubBlocks(in);
      continue;
    }
    if (intro != 0x2C) continue;

    uint8_t desc[9];
    in.Bytes(desc, 9);
    const bool hasLocal = desc[8] & 0x80;
    const int32_t localCode = desc[8] & 7;
    if (hasLocal) ReadColorTable(in, localCode, local);
    if (FrameCount != Params.GIFImageIndex) {
      in.U8();
      SkipSubBlocks(in);
      ++FrameCount;
      continue;
    }

    Report(Progress, 30);
    if (Aborted(Progress)) break;
    const TGIFColorTable& table = hasLocal ? local : global;
    const int32_t width = platform::GetLE16(desc + 4), height = platform::GetLE16(desc + 6);
    Params.GIFTranspColor = table[control.TranspIndex];
    Params.GIFXPos = platform::GetLE16(desc);
    Params.GIFYPos = platform::GetLE16(desc + 2);
    Params.Width = Params.OriginalWidth = width;
    Params.Height = Params.OriginalHeight = height;
    Params.GIFDelayTime = control.Delay;
    Params.GIFTransparent = control.Packed & 1;
    Params.GIFInterlaced = desc[8] & 0x40;
    Params.GIFAction = uint8_t((control.Packed & 0x1C) >> 2);
    // The frame is black and white (read as 1 bit) when its table is exactly black then white;
    // any other table makes a colour frame.
    const int32_t code = hasLocal ? localCode : globalCode;
    const bool blackWhite = code == 0 && table[0] == TRGB{0, 0, 0} && table[1] == TRGB{255, 255, 255};
    const TIEPixelFormat pf = blackWhite ? ie1g : (Params.NativePixelFormat ? ie8p : ie24RGB);

    // Zeroed memory from the system: the pages of a large frame that the code stream never
    // reaches are not touched, and those pixels keep index 0.
    std::unique_ptr<uint8_t, decltype(&std::free)> indices(nullptr, &std::free);
    TGIFLZWResult result = TGIFLZWResult::Complete;
    if (Preview) {
      in.U8();
      SkipSubBlocks(in);
    } else {
      const int64_t pixels = int64_t(width) * height;
      // A frame larger than the rest of the stream could code is refused before anything is
      // allocated or decoded (a pipe is read as far as the fewest bytes that could code it);
      // its buffer of one byte a pixel and its picture are held to the memory budget of a load.
      const int64_t least = GIFLeastBytes(pixels);
      if (pixels == 0 || IEStreamLeft(Stream, least) < least || !IEAllocationAllowed(pixels) ||
          !IELoadBudgetAllowsBlock(width, height, pixels) || !IELoadBudgetAllows(width, height, IEPixelFormatBits[pf])) {
        Progress.Abort();
        break;
      }
      indices.reset(static_cast<uint8_t*>(std::calloc(size_t(pixels), 1)));
      if (!indices) {
        Progress.Abort();
        break;
      }
      TGIFLZWDecompressProc decode = Params.GIFLZWDecompress ? Params.GIFLZWDecompress : DefGIFLZWDecompress;
      const int64_t before = Stream.Position();
      // Our own decoder also tells a frame whose data stops early, which is kept as far as it
      // goes; another hook shows only success or failure.
      if (decode == GIFLZWDecompress)
        result = GIFLZWDecode(Stream, height, width, Params.GIFInterlaced, indices.get());
      else if (decode)
        decode(Stream, height, width, Params.GIFInterlaced, indices.get());
      if (!decode || result == TGIFLZWResult::Failed || Stream.Position() == before) {
        Progress.Abort();
        break;
      }
      Report(Progress, 70);
      if (Aborted(Progress)) break;
    }

    Params.FreeColorMap();
    Params.BitsPerSample = code + 1;
    Params.ColorMapCount = 1 << (code + 1);
    Params.ColorMap.reset(new TRGB[size_t(Params.ColorMapCount)]);
    std::copy_n(table.begin(), Params.ColorMapCount, Params.ColorMap.get());

    if (!Preview) {
      // A colour frame over 65000 pixels a side is not refused for ending the file: what the
      // frame may cost is bounded by its data and the memory budget, both weighed above, and a
      // file whose last frame is that wide (the writer's own) ends soon after it.
      if (!Bitmap.Allocate(width, height, pf)) {
        Progress.Abort();
        break;
      }
      if (pf == ie8p) {
        for (int32_t i = 0; i < 256; ++i) Bitmap.SetPaletteColor(i, table[size_t(i)]);
        Bitmap.PaletteColors = 1 << Params.BitsPerSample;
      }
      TIEMask* mask = nullptr;
      if (!NoMask && Params.GIFTransparent) {
        if (!TranspMask) TranspMask = new TIEMask();
        TranspMask->AllocateBits(width, height, 8);
        TranspMask->Fill(255);
        mask = TranspMask;
      }
      StoreFrame(indices.get(), width, height, Bitmap, table, mask, control.TranspIndex);
      indices.reset();
      if (mask) {
        mask->SyncFull();
        if (mask->Full) {
          delete TranspMask;
          TranspMask = nullptr;
        }
      }
    }
    ++FrameCount;
    decoded = true;
    // A frame cut short is kept as decoded, and the load reported as damaged.
    if (result == TGIFLZWResult::Partial) Progress.Abort();
    if (Resume && !Aborted(Progress)) {
      Resume->Valid = true;
      Resume->Position = Stream.Position();
      Resume->NextFrame = FrameCount;
    }
    // The frames after it were counted by the whole walk that started the run.
    if (resumed) {
      FrameCount = Resume->FrameCount;
      break;
    }
  }

  // A block cut short: whatever was found, the file is not whole. So is a file whose frames end
  // before the one a resumed walk was sent for, which the whole walk had counted.
  if (in.Cut || (resumed && !decoded)) Progress.Abort();
  if (Resume && !resumed) Resume->FrameCount = FrameCount;
  Params.SetImageCount(FrameCount);
  if (!Aborted(Progress)) Report(Progress, 100);
}

}  // namespace

void ReadGIFStream(platform::TStream& Stream, TIEBitmap& Bitmap, int32_t& FrameCount, TIOParamsVals& Params,
                   TIEProgressRec& Progress, bool Preview, TIEMask*& TranspMask, bool NoMask) {
  // A stream that cannot seek (a pipe) is read through a forward view, which answers how much
  // data a frame has by reading it, and leaves the pipe after the trailer.
  std::unique_ptr<TIEForwardReadStream> view;
  WalkGIF(IESeekableView(Stream, view), Bitmap, FrameCount, Params, Progress, Preview, TranspMask, NoMask, nullptr);
}

void ReadGIFFrames(platform::TStream& Stream, TIEBitmap& Bitmap, int32_t& FrameCount, TIOParamsVals& Params,
                   TIEProgressRec& Progress, TIEMask*& TranspMask, TGIFResume& Resume) {
  WalkGIF(Stream, Bitmap, FrameCount, Params, Progress, false, TranspMask, false, &Resume);
}

}  // namespace imaging
