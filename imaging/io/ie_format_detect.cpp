#include "imaging/io/ie_format_detect.h"

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/core/ie_routines.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_format_detect_probes.h"
#include "imaging/io/ie_format_registry.h"

namespace imaging {

namespace {

// The first bytes of the stream at P, read only as far as a test asks: a stream read forward
// only (a pipe) gives up nothing the tests did not need, so that a small file followed by
// another is not read into the next one. A test compares byte by byte and stops at the first
// that differs.
class TLazyHead {
public:
  TLazyHead(platform::TStream& S, int64_t P) : FStream(S), FStart(P) {}
  // Byte I (below 32) from P; -1 past the stream's end. The stream is left at P, where the
  // next test starts.
  int32_t At(int64_t I) {
    if (FGot <= I && !FEnded) {
      FStream.SetPosition(FStart + FGot);
      while (FGot <= I && !FEnded) {
        if (FStream.Read(FBytes + FGot, 1) == 1)
          ++FGot;
        else
          FEnded = true;
      }
      FStream.SetPosition(FStart);
    }
    return I < FGot ? FBytes[I] : -1;
  }
  // The bytes at Offset are Expected.
  bool Is(int64_t Offset, std::initializer_list<int32_t> Expected) {
    int64_t i = Offset;
    for (const int32_t b : Expected)
      if (At(i++) != b) return false;
    return true;
  }
  // The stream holds at least N bytes from P.
  bool Has(int64_t N) {
    FStream.SetPosition(FStart);
    const bool has = IEStreamLeft(FStream, N) >= N;
    FStream.SetPosition(FStart);
    return has;
  }

private:
  platform::TStream& FStream;
  int64_t FStart;
  uint8_t FBytes[32] = {};
  int64_t FGot = 0;
  bool FEnded = false;
};

// The tests run from the formats known by a signature at the start, each test reading no
// further than its signature until that matched, to those that need more (a DICOM preamble, a
// JPEG found after other bytes, a camera RAW file's whole identification): a small file of a
// format with a signature is decided before a test reads past it.
TIEFileType RunChain(platform::TStream& Stream, int64_t P, TIEFileType& Found) {
  TLazyHead h(Stream, P);
  auto test = [&](bool Cond, TIEFileType Id) {
    Stream.SetPosition(P);
    if (Cond) Found = Id;
    return Cond;
  };
  const bool tiffOrder = (h.At(0) == 'I' && h.At(1) == 'I') || (h.At(0) == 'M' && h.At(1) == 'M');
  // The stream headers and the short magic numbers first.
  if (test(h.Is(0, {'J', 'F', 'I', 'F', 0}) && h.Has(13), ioJPEG)) return Found;
  if (test(h.Is(0, {'G', 'I', 'F'}) && h.Has(14), ioGIF)) return Found;
  if (test(h.Is(0, {'P', 'C', 'X', '2', 0}) && h.Has(13), ioPCX)) return Found;
  if (test(h.Is(0, {'P', 'C', 'X', 0}) && h.Has(5), ioPCX)) return Found;
  if (test(h.Is(0, {'B', 'M'}) && h.Has(15), ioBMP)) return Found;
  if (test(h.At(0) == 0x0A && h.At(1) >= 0 && h.At(1) <= 5 && h.Has(129), ioPCX)) return Found;
  if (test(h.Is(0, {'T', 'I', 'F', 'F', 0}) && h.Has(13), ioTIFF)) return Found;
  // A DICOM file may hold a TIFF header in its preamble, its directory offset pointing past the
  // preamble (often past the file): "DICM" after it decides, before a directory walk that
  // would read, from a pipe, to that offset and so into what follows the file.
  if (tiffOrder) {
    const int64_t ifd = h.At(0) == 'I' ? int64_t(h.At(4)) | int64_t(h.At(5)) << 8 | int64_t(h.At(6)) << 16 | int64_t(h.At(7)) << 24
                                       : int64_t(h.At(7)) | int64_t(h.At(6)) << 8 | int64_t(h.At(5)) << 16 | int64_t(h.At(4)) << 24;
    if (test(h.At(7) >= 0 && ifd >= 132 && IsDICOM(Stream), ioDICOM)) return Found;
  }
  if (test(h.Is(0, {'I', 'I'}) && IsHDPhoto(Stream), ioHDP)) return Found;
  if (test(tiffOrder && IsTIFF(Stream) && (Stream.SetPosition(P), !IsCameraRAWTIFF(Stream)), ioTIFF)) return Found;
  if (test(h.Is(0, {137, 80, 78, 71}) && h.Has(9), ioPNG)) return Found;
  if (test(h.Is(0, {0, 0, 1, 0}) && IsICO(Stream), ioICO)) return Found;
  if (test(h.Is(0, {0, 0, 2, 0}) && IsCUR(Stream), ioCUR)) return Found;
  // A TGA has no signature: its colour map type and image type come first.
  const int32_t tgaType = h.At(1) >= 0 && h.At(1) < 2 ? h.At(2) : -1;
  if (test(((tgaType >= 1 && tgaType <= 3) || (tgaType >= 9 && tgaType <= 11)) && IsTGA(Stream), ioTGA)) return Found;
  if (test(h.Is(0, {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}), ioJP2)) return Found;
  if (test(h.Is(0, {0xFF, 0x4F, 0xFF, 0x51}), ioJ2K)) return Found;
  if (test(h.Is(0, {'R', 'I', 'F', 'F'}) && IsAVI(Stream), ioAVI)) return Found;
  if (test(h.Is(0, {0xB1, 0x68, 0xDE, 0x3A}) && IsDCX(Stream), ioDCX)) return Found;
  if (test((h.Is(0, {0xD7, 0xCD, 0xC6, 0x9A}) || h.Is(0, {1, 0, 9, 0})) && IsWMF(Stream), ioWMF)) return Found;
  if (test(h.Is(0, {1, 0, 0, 0}) && IsEMF(Stream), ioEMF)) return Found;
  if (test(h.Is(0, {'8', 'B', 'P', 'S'}) && IsPSD(Stream), ioPSD)) return Found;
  if (test(h.Is(0, {'I', 'E', 'V'}) && IsIEV(Stream), ioIEV)) return Found;
  auto layers = [&](int64_t At) {
    for (int64_t i = 0; i < 13; ++i)
      if (h.At(At + i) != uint8_t(IELayersSignature[i])) return false;
    return true;
  };
  if (test(layers(0) && IsLYR(Stream), ioLYR)) return Found;
  if (test(layers(4) && IsALL(Stream), ioALL)) return Found;
  if (test(IsPXM(Stream), ioPXM)) return Found;
  if (test(h.Is(0, {0xFF, 0xD8, 0xFF}), ioJPEG)) return Found;
  if (test(IsDICOM(Stream), ioDICOM)) return Found;
  if (test(IsJPEG(Stream), ioJPEG)) return Found;
  for (auto& row : IEFileFormats) {
    Stream.SetPosition(P);
    if (row->TryFunction && row->TryFunction(Stream, row->FileType)) {
      Stream.SetPosition(P);
      return Found = row->FileType;
    }
  }
  if (test(IsRAW(Stream), ioRAW)) return Found;
  return Found = ioUnknown;
}

}  // namespace

TIEFileType FindStreamFormat(platform::TStream& Stream) {
  int64_t P = 0;
  try {
    P = Stream.Position();
  } catch (...) {
    return ioUnknown;
  }
  TIEFileType found = ioUnknown;
  try {
    // The tests take a few bytes at a time (a text header a byte at a time).
    std::unique_ptr<TIEReadAheadStream> ahead;
    RunChain(IEReadAheadView(Stream, ahead), P, found);
  } catch (...) {
    // A test that cannot read ends the chain with what was found before it.
  }
  try {
    Stream.SetPosition(P);
  } catch (...) {
  }
  return found;
}

bool IsAVI(platform::TStream& Stream) {
  int64_t P = Stream.Position();
  uint8_t h[12] = {};
  Stream.Read(h, 12);
  Stream.SetPosition(P);
  return std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "AVI ", 4) == 0;
}

TIEFileType FindFileFormat(const std::string& FileName, bool VerifyExtension) {
  std::error_code ec;
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec)) return ioUnknown;
  TIEFileType result = ioUnknown;
  try {
    TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    result = FindStreamFormat(fs);
  } catch (...) {
    result = ioUnknown;
  }
  TIEFileFormatInfo* row = IEFileFormatGetFromExt(IEExtractFileExtLower(FileName, false));
  if (row && row->FileType == ioRAW && result == ioTIFF) {
    result = ioRAW;
  } else if (row && !row->InternalFormat) {
    result = row->FileType;
  } else if (VerifyExtension && result != ioUnknown) {
    if (!row)
      result = ioUnknown;
    else if (result == ioICO || result == ioCUR)
      result = row->FileType;
    else if (row->FileType != result)
      result = ioUnknown;
  }
  return result;
}

}  // namespace imaging
