// DCX files: the magic, a zero-ended table of page offsets, then the PCX pages. Offsets count
// from the magic: a file may lie after other data in a stream (a layers file holds its
// images so), and other data may follow it.
#include <algorithm>
#include <memory>

#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

std::vector<uint32_t> ReadDCXPageTable(platform::TStream& Stream) {
  std::vector<uint32_t> offsets;
  uint8_t b[4];
  while (int32_t(offsets.size()) < KDCXMaxPages && Stream.Read(b, 4) == 4) {
    const uint32_t off = platform::GetLE32(b);
    if (off == 0) break;
    offsets.push_back(off);
  }
  return offsets;
}

std::vector<int64_t> DCXPageSizes(int64_t DataSize, const std::vector<uint32_t>& Offsets) {
  std::vector<uint32_t> sorted(Offsets);
  std::sort(sorted.begin(), sorted.end());
  std::vector<int64_t> sizes;
  sizes.reserve(Offsets.size());
  for (uint32_t off : Offsets) {
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), off);
    const int64_t end = next != sorted.end() ? int64_t(*next) : DataSize;
    sizes.push_back(std::max<int64_t>(0, std::min(end, DataSize) - int64_t(off)));
  }
  return sizes;
}

std::vector<int64_t> DCXPageSizes(platform::TStream& Stream, int64_t Start, const std::vector<uint32_t>& Offsets) {
  // A stream read forward only (a pipe) tells no size: its last page is measured, and the
  // stream is read no further than that page's end.
  const int64_t dataSize = IEStreamEndKnown(Stream) ? Stream.Size() - Start : INT64_MAX;
  std::vector<int64_t> sizes = DCXPageSizes(dataSize, Offsets);
  if (Offsets.empty()) return sizes;
  const int64_t at = Stream.Position();
  const size_t last = size_t(std::max_element(Offsets.begin(), Offsets.end()) - Offsets.begin());
  Stream.SetPosition(Start + Offsets[last]);
  const int64_t length = PCXImageLength(Stream, sizes[last]);
  for (size_t i = 0; i < Offsets.size(); ++i)
    if (Offsets[i] == Offsets[last]) sizes[i] = length;
  Stream.SetPosition(at);
  return sizes;
}

// The magic and a table of at least one page whose offsets all lie inside the stream. A table
// without pages is refused: there is nothing to read.
bool IsDCX(platform::TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t b[4];
  bool ok = Stream.Read(b, 4) == 4 && platform::GetLE32(b) == KDCXMagic;
  if (ok) {
    const std::vector<uint32_t> offsets = ReadDCXPageTable(Stream);
    // Every page starts inside the stream (asked of the stream no further than the last one).
    const int64_t last = offsets.empty() ? 0 : int64_t(*std::max_element(offsets.begin(), offsets.end()));
    Stream.SetPosition(start);
    ok = !offsets.empty() && IEStreamLeft(Stream, last + 1) > last;
  }
  Stream.SetPosition(start);
  return ok;
}

void ReadDCXStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  if (!IsDCX(Stream)) return Progress.Abort();
  const int64_t start = Stream.Position();
  Stream.Seek(4, platform::soCurrent);
  const std::vector<uint32_t> offsets = ReadDCXPageTable(Stream);
  const int32_t index = std::clamp(Params.ImageIndex, 0, int32_t(offsets.size()) - 1);
  Params.SetImageIndex(index);
  const std::vector<int64_t> sizes = DCXPageSizes(Stream, start, offsets);
  Stream.SetPosition(start + offsets[size_t(index)]);
  ReadPCXStream(Stream, Bitmap, Params, Preview, Progress, sizes[size_t(index)]);
  // The file ends with its last page, wherever the page read lies.
  const size_t last = size_t(std::max_element(offsets.begin(), offsets.end()) - offsets.begin());
  Stream.SetPosition(start + offsets[last] + sizes[last]);
}

// The new file replaces the stream's bytes from its position on (a DCX file there, or
// nothing); what lies before the position stays.
namespace {

void WriteDCX(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  const int64_t start = Stream.Position();
  std::vector<uint32_t> offsets;
  std::vector<int64_t> sizes;
  if (Stream.Size() > start) {
    if (!IsDCX(Stream)) return Progress.Abort();
    Stream.Seek(4, platform::soCurrent);
    offsets = ReadDCXPageTable(Stream);
    sizes = DCXPageSizes(Stream, start, offsets);
  }
  const int32_t pages = int32_t(offsets.size());
  // A page past what the reader takes could never be loaded again.
  if (pages >= KDCXMaxPages) return Progress.Abort();
  // An index past the last page appends the new one.
  const int32_t insertAt = std::clamp(Params.ImageIndex, 0, pages);

  platform::TMemoryStream out;
  std::vector<uint8_t> table(size_t(pages + 2) * 4 + 4, 0);
  platform::PutLE32(table.data(), KDCXMagic);
  out.WriteBuffer(table.data(), int64_t(table.size()));
  for (int32_t p = 0, entry = 0;; ++p) {
    if (p == insertAt) {
      platform::PutLE32(table.data() + 4 + 4 * entry++, uint32_t(out.Position()));
      WritePCXStream(out, Bitmap, Params, Progress);
    }
    if (p == pages) break;
    platform::PutLE32(table.data() + 4 + 4 * entry++, uint32_t(out.Position()));
    if (sizes[size_t(p)] > 0) {
      Stream.SetPosition(start + offsets[size_t(p)]);
      out.CopyFrom(Stream, sizes[size_t(p)]);
    }
  }
  // A page that could not be written leaves the stream's pages as they were.
  if (Progress.Aborting && *Progress.Aborting) {
    Stream.SetPosition(start);
    return;
  }
  out.SetPosition(0);
  out.WriteBuffer(table.data(), int64_t(table.size()));
  if (Stream.Size() > start) Stream.SetSize(start);
  Stream.SetPosition(start);
  if (Progress.Aborting)
    IEStreamWriteChecked(Stream, *Progress.Aborting, out.Memory(), out.Size());
  else
    Stream.Write(out.Memory(), out.Size());
}

}  // namespace

void WriteDCXStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteDCX(S, Bitmap, Params, R); });
}

}  // namespace imaging
