#include "imaging/io/ie_format_detect.h"

#include <cstring>
#include <filesystem>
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

// Reads up to Count bytes at Start; fewer bytes leave the rest zero.
void PeekAt(platform::TStream& S, int64_t Start, uint8_t* Buf, int64_t Count) {
  std::memset(Buf, 0, static_cast<size_t>(Count));
  S.SetPosition(Start);
  S.Read(Buf, Count);
  S.SetPosition(Start);
}

bool HeaderTag(const uint8_t* H, const char* Tag) { return std::memcmp(H, Tag, 4) == 0 && H[4] == 0; }

TIEFileType RunChain(platform::TStream& Stream, int64_t P, TIEFileType& Found) {
  // The tests below ask no more than 129 bytes of size: a stream read forward only (a pipe) is
  // read no further than a test reads.
  Stream.SetPosition(P);
  const int64_t S = P + IEStreamLeft(Stream, 129);
  uint8_t h[16];
  PeekAt(Stream, P, h, sizeof h);
  auto test = [&](bool Cond, TIEFileType Id) {
    Stream.SetPosition(P);
    if (Cond) Found = Id;
    return Cond;
  };
  // The stream headers and the short magic numbers first.
  if (test(S > 12 && HeaderTag(h, "JFIF"), ioJPEG)) return Found;
  if (test(S > 13 && std::memcmp(h, "GIF", 3) == 0, ioGIF)) return Found;
  if (test(S > 12 && HeaderTag(h, "PCX2"), ioPCX)) return Found;
  if (test(S > 4 && std::memcmp(h, "PCX", 3) == 0 && h[3] == 0, ioPCX)) return Found;
  if (test(S > 14 && h[0] == 'B' && h[1] == 'M', ioBMP)) return Found;
  if (test(S > 128 && h[0] == 0x0A && h[1] <= 5, ioPCX)) return Found;
  if (test(S > 12 && HeaderTag(h, "TIFF"), ioTIFF)) return Found;
  if (test(IsHDPhoto(Stream), ioHDP)) return Found;
  if (test(IsTIFF(Stream) && (Stream.SetPosition(P), !IsCameraRAWTIFF(Stream)), ioTIFF)) return Found;
  if (test(S > 8 && IsPNG(Stream), ioPNG)) return Found;
  if (test(IsDICOM(Stream), ioDICOM)) return Found;
  if (test(IsICO(Stream), ioICO)) return Found;
  if (test(IsCUR(Stream), ioCUR)) return Found;
  if (test(IsTGA(Stream), ioTGA)) return Found;
  if (test(IsPXM(Stream), ioPXM)) return Found;
  if (test(IsJP2(Stream), ioJP2)) return Found;
  if (test(IsJ2K(Stream), ioJ2K)) return Found;
  if (test(IsAVI(Stream), ioAVI)) return Found;
  if (test(IsDCX(Stream), ioDCX)) return Found;
  if (test(IsWMF(Stream), ioWMF)) return Found;
  if (test(IsEMF(Stream), ioEMF)) return Found;
  if (test(IsPSD(Stream), ioPSD)) return Found;
  if (test(IsIEV(Stream), ioIEV)) return Found;
  if (test(IsLYR(Stream), ioLYR)) return Found;
  if (test(IsALL(Stream), ioALL)) return Found;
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
