/*
 * Lets the HD Photo library read, write and seek one of the program's streams through C callbacks,
 * and translates pixel formats between the library's GUIDs and ours. CreateWmpStream allocates a
 * record with the callbacks, the stream and its position at that time; each callback gets back to
 * that record from the pointer the library passes. Positions are counted from that base,
 * exceptions become error codes, and a short read also sets a flag that stays until it is cleared.
 * The record lives until its Close is called, and the stream must live at least as long.
 */
#include "platform/imaging_component/wmp_stream.h"

#include <cstring>

namespace platform::wic_detail {

namespace {

struct TWmpStreamRecord {
  WMPStream Record;  // first, so that the library's pointer is the record's
  TStream* Stream;
  // Stream position that the library sees as 0.
  int64_t Base;
  bool ReadFailed;
};

// Valid only for records made by CreateWmpStream: the cast relies on Record being the first
// member.
TWmpStreamRecord& RecordOf(WMPStream* Me) { return *reinterpret_cast<TWmpStreamRecord*>(Me); }
TStream& Of(WMPStream* Me) { return *RecordOf(Me).Stream; }

// The library is C: nothing may be thrown through it.
ERR WmpClose(WMPStream** Me) {
  // Clearing the caller's pointer makes a second Close through it harmless.
  if (Me && *Me) {
    delete reinterpret_cast<TWmpStreamRecord*>(*Me);
    *Me = nullptr;
  }
  return WMP_errSuccess;
}
Bool WmpEOS(WMPStream* Me) {
  try {
    return Of(Me).Position() >= Of(Me).Size();
  } catch (...) {
    // A stream that throws counts as ended, so that a loop reading up to the end stops.
    return TRUE;
  }
}
ERR WmpRead(WMPStream* Me, void* Buffer, size_t Count) {
  try {
    // Anything less than the full count is a failure: with 40 bytes left, a request for 100 sets
    // ReadFailed, even though those 40 may already be in the buffer.
    if (Of(Me).Read(Buffer, static_cast<int64_t>(Count)) == static_cast<int64_t>(Count)) return WMP_errSuccess;
  } catch (...) {
  }
  RecordOf(Me).ReadFailed = true;
  return WMP_errFileIO;
}
ERR WmpWrite(WMPStream* Me, const void* Buffer, size_t Count) {
  try {
    return Of(Me).Write(Buffer, static_cast<int64_t>(Count)) == static_cast<int64_t>(Count) ? WMP_errSuccess
                                                                                             : WMP_errFileIO;
  } catch (...) {
    return WMP_errFileIO;
  }
}
ERR WmpSetPos(WMPStream* Me, size_t Pos) {
  try {
    const int64_t base = RecordOf(Me).Base;
    // Tested before adding, because base + Pos could overflow a signed 64-bit value.
    if (Pos > static_cast<size_t>(INT64_MAX - base)) return WMP_errFileIO;
    const int64_t pos = base + static_cast<int64_t>(Pos);
    // Landing anywhere but on the requested position is an error too.
    return Of(Me).Seek(pos, soBeginning) == pos ? WMP_errSuccess : WMP_errFileIO;
  } catch (...) {
    return WMP_errFileIO;
  }
}
ERR WmpGetPos(WMPStream* Me, size_t* Pos) {
  // The inverse of WmpSetPos: with a base of 100, position 150 is reported as 50. A position
  // before the base is reported as 0, since size_t cannot hold a negative one.
  try {
    *Pos = static_cast<size_t>(std::max<int64_t>(Of(Me).Position() - RecordOf(Me).Base, 0));
    return WMP_errSuccess;
  } catch (...) {
    return WMP_errFileIO;
  }
}

struct TFormatPair {
  TWICPixelFormat Format;
  const PKPixelFormatGUID* Guid;
};
// Searched in both directions, so a format or GUID should appear once: the first match wins. Go by
// the pairs, not the names, which may give the channels in another order (BGR555 goes with
// RGB555). Each format the encoder's SetPixelFormat accepts needs a row here, as its Commit uses
// the GUID without a null test.
const TFormatPair kFormats[] = {
    {TWICPixelFormat::BlackWhite, &GUID_PKPixelFormatBlackWhite}, {TWICPixelFormat::Gray8, &GUID_PKPixelFormat8bppGray},
    {TWICPixelFormat::Gray16, &GUID_PKPixelFormat16bppGray},      {TWICPixelFormat::BGR24, &GUID_PKPixelFormat24bppBGR},
    {TWICPixelFormat::RGB24, &GUID_PKPixelFormat24bppRGB},        {TWICPixelFormat::RGB48, &GUID_PKPixelFormat48bppRGB},
    {TWICPixelFormat::CMYK32, &GUID_PKPixelFormat32bppCMYK},      {TWICPixelFormat::BGRA32, &GUID_PKPixelFormat32bppBGRA},
    {TWICPixelFormat::BGR555, &GUID_PKPixelFormat16bppRGB555},    {TWICPixelFormat::BGR565, &GUID_PKPixelFormat16bppRGB565},
    {TWICPixelFormat::RGBA64, &GUID_PKPixelFormat64bppRGBA},
    {TWICPixelFormat::CMYKA40, &GUID_PKPixelFormat40bppCMYKAlpha},
    {TWICPixelFormat::BGRX32, &GUID_PKPixelFormat32bppBGR},
    {TWICPixelFormat::PBGRA32, &GUID_PKPixelFormat32bppPBGRA},
    {TWICPixelFormat::PRGBA64, &GUID_PKPixelFormat64bppPRGBA},
    {TWICPixelFormat::Gray16Fixed, &GUID_PKPixelFormat16bppGrayFixedPoint},
    {TWICPixelFormat::Gray16Half, &GUID_PKPixelFormat16bppGrayHalf},
    {TWICPixelFormat::Gray32Fixed, &GUID_PKPixelFormat32bppGrayFixedPoint},
    {TWICPixelFormat::Gray32Float, &GUID_PKPixelFormat32bppGrayFloat},
    {TWICPixelFormat::RGB48Fixed, &GUID_PKPixelFormat48bppRGBFixedPoint},
    {TWICPixelFormat::RGB48Half, &GUID_PKPixelFormat48bppRGBHalf},
    {TWICPixelFormat::RGB64Fixed, &GUID_PKPixelFormat64bppRGBFixedPoint},
    {TWICPixelFormat::RGB64Half, &GUID_PKPixelFormat64bppRGBHalf},
    {TWICPixelFormat::RGB96Fixed, &GUID_PKPixelFormat96bppRGBFixedPoint},
    {TWICPixelFormat::RGB96Float, &GUID_PKPixelFormat96bppRGBFloat},
    {TWICPixelFormat::RGB128Fixed, &GUID_PKPixelFormat128bppRGBFixedPoint},
    {TWICPixelFormat::RGB128Float, &GUID_PKPixelFormat128bppRGBFloat},
    {TWICPixelFormat::RGBA64Fixed, &GUID_PKPixelFormat64bppRGBAFixedPoint},
    {TWICPixelFormat::RGBA64Half, &GUID_PKPixelFormat64bppRGBAHalf},
    {TWICPixelFormat::RGBA128Fixed, &GUID_PKPixelFormat128bppRGBAFixedPoint},
    {TWICPixelFormat::RGBA128Float, &GUID_PKPixelFormat128bppRGBAFloat},
    {TWICPixelFormat::PRGBA128Float, &GUID_PKPixelFormat128bppPRGBAFloat},
    {TWICPixelFormat::RGBE32, &GUID_PKPixelFormat32bppRGBE},
    {TWICPixelFormat::BGR101010, &GUID_PKPixelFormat32bppRGB101010},
    {TWICPixelFormat::CMYK64, &GUID_PKPixelFormat64bppCMYK},
    {TWICPixelFormat::CMYKA80, &GUID_PKPixelFormat80bppCMYKAlpha},
};

}  // namespace

WMPStream* CreateWmpStream(TStream& Stream) {
  auto* r = new TWmpStreamRecord{};
  r->Stream = &Stream;
  // Fixed here for the record's whole life: the caller places the stream at the start of the
  // container first.
  r->Base = Stream.Position();
  r->Record.Close = WmpClose;
  r->Record.EOS = WmpEOS;
  r->Record.Read = WmpRead;
  r->Record.Write = WmpWrite;
  r->Record.SetPos = WmpSetPos;
  r->Record.GetPos = WmpGetPos;
  return &r->Record;
}

bool WmpStreamReadFailed(WMPStream* Record) { return Record && RecordOf(Record).ReadFailed; }
TStream& WmpStreamOf(WMPStream* Record) { return Of(Record); }

int64_t WmpStreamSize(WMPStream* Record) {
  try {
    // Counted from the base, so it compares directly with offsets stored in the container. The 0
    // given on failure makes the decoder's CutShort treat any declared image data as cut short.
    return Of(Record).Size() - RecordOf(Record).Base;
  } catch (...) {
    return 0;
  }
}
void WmpStreamClearReadFailed(WMPStream* Record) {
  if (Record) RecordOf(Record).ReadFailed = false;
}

const PKPixelFormatGUID* WmpPixelFormat(TWICPixelFormat Format) {
  for (const auto& f : kFormats)
    if (f.Format == Format) return f.Guid;
  return nullptr;
}

TWICPixelFormat FormatOfWmpPixel(const PKPixelFormatGUID& Guid) {
  // The GUID is a plain C struct without a comparison operator, hence the comparison by bytes.
  for (const auto& f : kFormats)
    if (std::memcmp(&Guid, f.Guid, sizeof(Guid)) == 0) return f.Format;
  return TWICPixelFormat::Other;
}

}  // namespace platform::wic_detail
