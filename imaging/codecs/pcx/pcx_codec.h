// PCX images (pcx_reader.cpp, pcx_writer.cpp) and DCX files, a page table in front of PCX
// pages (dcx_codec.cpp). The entry points ReadPCXStream, WritePCXStream, ReadDCXStream,
// WriteDCXStream and the probe IsDCX are declared with the other formats' in
// imaging/formats/ie_formats_services.h; this header holds what they share.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/formats/ie_formats_services.h"
#include "platform/rtl/stream.h"

namespace imaging {

constexpr int32_t KPCXHeaderSize = 128;
constexpr uint32_t KDCXMagic = 0x3ADE68B1;
// The reader takes at most this many page offsets.
constexpr int32_t KDCXMaxPages = 1024;

// A run code's count and byte that did not fit into the plane line it began in.
struct TPCXRun {
  int32_t Count = 0;
  uint8_t Value = 0;
};

// Decodes one plane line of Length bytes from Data (Size bytes, read from Pos onwards) into
// Line, raw or run-length coded. A run that reaches past the line end stays pending in Run
// for the next line. False when the data ended before the line was full; the rest of the
// line is then zero.
bool PCXDecodeLine(const uint8_t* Data, int64_t Size, int64_t& Pos, uint8_t* Line, int32_t Length, bool Encoded,
                   TPCXRun& Run);

// Run-length codes Count bytes taken at Source[Start + i * Stride] into Output (room for
// 2 * Count + 2 bytes), runs of at most 63; an odd Count gets a zero byte appended, so that
// the line decodes to the even line length. Returns the number of bytes produced.
int32_t PCXEncodeRun(uint8_t* Output, const uint8_t* Source, int32_t Count, int32_t Stride, int32_t Start);

// The bytes of the PCX image at the stream position, at most MaxLength: its header, its coded
// rows and, for 256 colours, the palette after them (MaxLength when its header is not one).
// The position is restored.
int64_t PCXImageLength(platform::TStream& Stream, int64_t MaxLength);

// The page offsets of the DCX table at the stream position (just after the magic): up to the
// first zero entry, at most KDCXMaxPages.
std::vector<uint32_t> ReadDCXPageTable(platform::TStream& Stream);

// The byte length of each page: up to the nearest higher offset of another page, else to the
// end of the data. Offsets count from the start of the DCX data, which holds DataSize bytes.
std::vector<int64_t> DCXPageSizes(int64_t DataSize, const std::vector<uint32_t>& Offsets);
// The same for the DCX file at Start in Stream, whose last page ends where its own data end:
// other data may follow the file. The position is restored.
std::vector<int64_t> DCXPageSizes(platform::TStream& Stream, int64_t Start, const std::vector<uint32_t>& Offsets);

}  // namespace imaging
