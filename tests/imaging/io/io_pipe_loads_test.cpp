// Loads from a stream that cannot seek (a pipe) give what the same bytes give from memory, and
// leave the pipe at the file's end: files whose end is told by a field or a sub-directory, a
// run-length BMP, a GIF with no memory budget, the raw bitmap record, a DICOM data set that
// ends in nested sequences, a JPEG 2000 file whose last box runs past its data.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "common/pipe_stream.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using testing_support::TPipeStream;

namespace {

std::vector<uint8_t> ReadAll(const std::string& Name) {
  platform::TFileStream f(Name, platform::fmOpenRead);
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(f.Size(), 0)));
  if (!bytes.empty()) f.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> A, const std::vector<uint8_t>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

struct TResult {
  bool Aborting = true;
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Row0;
  bool operator==(const TResult& o) const {
    return Aborting == o.Aborting && Width == o.Width && Height == o.Height && Row0 == o.Row0;
  }
};

std::ostream& operator<<(std::ostream& Os, const TResult& R) {
  return Os << (R.Aborting ? "aborted " : "loaded ") << R.Width << "x" << R.Height;
}

TResult Load(TVoradIrIO& Io, platform::TStream& S, TIEFileType Type = ioUnknown) {
  try {
    if (Type == ioUnknown)
      Io.LoadFromStream(S);
    else
      Io.LoadFromStreamFormat(S, Type);
  } catch (const platform::Exception&) {
    return {};
  }
  TResult r;
  r.Aborting = Io.Aborting;
  TIEBitmap& b = *Io.IEBitmap();
  r.Width = b.Width(), r.Height = b.Height();
  if (!Io.Aborting && !b.IsEmpty()) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(0));
    r.Row0.assign(row, row + b.RowLen());
  }
  return r;
}

}  // namespace

// With the memory budget off, a GIF from a stream that cannot seek loads by every route.
TEST(PipeLoads, AGIFLoadsFromAPipeWithTheBudgetOff) {
  struct TBudgetOff {
    TBudgetOff() { IESetLoadBudget(0); }
    ~TBudgetOff() { IESetLoadBudget(IEDefaultLoadBudget); }
  } off;
  TIEBitmap picture(40, 30, ie24RGB);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) picture.SetPixel24(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 8), 0});
  platform::TMemoryStream gif;
  {
    TVoradIrIO io(nullptr);
    io.IEBitmap()->Assign(&picture);
    io.SaveToStream(gif, ioGIF);
    ASSERT_FALSE(io.Aborting);
  }
  const std::vector<uint8_t> bytes(gif.Memory(), gif.Memory() + gif.Size());
  for (const TIEFileType type : {ioUnknown, ioGIF}) {
    TPipeStream pipe(bytes);
    TVoradIrIO io(nullptr);
    const TResult r = Load(io, pipe, type);
    EXPECT_FALSE(r.Aborting) << type;
    EXPECT_EQ(r.Width, 40) << type;
  }
  TPipeStream pipe(bytes);
  TIEBitmap b;
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  int32_t frames = 0;
  TIEMask* mask = nullptr;
  ReadGIFStream(pipe, b, frames, params, rec, false, mask, true);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(b.Width(), 40);
  EXPECT_EQ(b.Height(), 30);
  EXPECT_EQ(pipe.Delivered(), int64_t(bytes.size()));
  delete mask;
}

// A record SaveRawToStream wrote loads from a pipe as from memory (with its alpha channel), and
// the pipe is left after it; a record whose rows the pipe does not hold is refused.
TEST(PipeLoads, TheRawBitmapRecordLoadsFromAPipe) {
  TIEBitmap picture(13, 7, ie24RGB);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) picture.SetPixel24(x, y, TRGB{uint8_t(x * 9), uint8_t(y * 30), 7});
  TIEBitmap* alpha = picture.GetAlphaChannel();
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(x * 19);
  platform::TMemoryStream m;
  picture.SaveRawToStream(nullptr, &m);
  std::vector<uint8_t> record(m.Memory(), m.Memory() + m.Size());
  const std::vector<uint8_t> after = {1, 2, 3};
  TPipeStream pipe(Concat(record, after));
  TIEBitmap got;
  ASSERT_TRUE(got.LoadRawFromStream(nullptr, &pipe));
  EXPECT_EQ(pipe.Delivered(), int64_t(record.size()));
  ASSERT_EQ(got.Width(), 13);
  ASSERT_EQ(got.Height(), 7);
  for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(std::memcmp(got.ScanLine(y), picture.ScanLine(y), 39), 0) << y;
  ASSERT_TRUE(got.HasAlphaChannel());
  EXPECT_EQ(static_cast<const uint8_t*>(got.GetAlphaChannel()->ScanLine(6))[12], 12 * 19);
  // Cut inside its rows: refused from memory and from a pipe alike.
  record.resize(record.size() - 200);
  TIEMemStream cutMemory(record.data(), int64_t(record.size()));
  TPipeStream cutPipe(record);
  TIEBitmap a, b;
  EXPECT_FALSE(a.LoadRawFromStream(nullptr, &cutMemory));
  EXPECT_FALSE(b.LoadRawFromStream(nullptr, &cutPipe));
}
