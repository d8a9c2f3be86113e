// Deflate and inflate as byte streams over another stream (zlib format), and a one-call
// inflate of a memory block. The compression stream is write-only, the decompression
// stream read-only and forward-only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/streams/ie_streams.h"
#include "platform/rtl/events.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

class EZLibError : public platform::Exception {
public:
  using platform::Exception::Exception;
  const char* ClassName() const override { return "EZLibError"; }
};
PLATFORM_DECLARE_EXCEPTION(EZCompressionError, EZLibError)
PLATFORM_DECLARE_EXCEPTION(EZDecompressionError, EZLibError)

// Compression level index: 0 store, 1 fastest, 2 zlib's default, 3 best.
enum TZCompressionLevel : uint8_t { zcNone = 0, zcFastest = 1, zcDefault = 2, zcMax = 3 };

// The message of a zlib result code ("data error", ...).
const char* IEZLibMessage(int32_t Code);

class TCustomZStream : public platform::TStream, public IEUnknownLengthStream {
public:
  ~TCustomZStream() override;
  // Fired after every 64 KiB block moved to or from the other stream.
  platform::TEvent<void(platform::TStream*)> OnProgress;

protected:
  explicit TCustomZStream(platform::TStream& Strm);
  void DoProgress();
  struct ZState;
  platform::TStream& FStrm;
  int64_t FStrmPos = 0;
  std::unique_ptr<ZState> FZ;
  std::vector<uint8_t> FBuffer;
};

class TZCompressionStream : public TCustomZStream {
public:
  TZCompressionStream(platform::TStream& Dest, TZCompressionLevel Level = zcDefault);
  // Finishes the compressed data (errors are lost here: call Finish to see them).
  ~TZCompressionStream() override;
  // Writes the end of the compressed data; later writes raise. Idempotent.
  void Finish();
  // Raises EZCompressionError "Invalid ZStream operation!".
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  // Ignores its arguments: the uncompressed bytes written so far.
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  int64_t Size() override;

private:
  bool FFinished = false;
};

class TZDecompressionStream : public TCustomZStream {
public:
  explicit TZDecompressionStream(platform::TStream& Source);
  ~TZDecompressionStream() override;
  // The number of bytes produced; fewer than asked at the end of the data.
  int64_t Read(void* Buffer, int64_t Count) override;
  // Raises EZDecompressionError "Invalid ZStream operation!".
  int64_t Write(const void* Buffer, int64_t Count) override;
  // Forward only: offset 0 from the beginning restarts at the first compressed byte;
  // forward seeks skip by decompressing; backward seeks raise "Invalid ZStream operation!".
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;

private:
  int64_t FStartPos = 0;  // where the compressed data begins in the source
};

// Inflates a whole zlib stream held in memory into Out (which is resized to the exact
// length). Estimate 0 starts from the input size rounded up to 256. With OutLimit >= 0 the
// inflation stops once Out holds that many bytes (readers that know how much they need are
// not made to inflate more). Raises EZDecompressionError (Out emptied) on bad data.
void ZDecompressBuffer(const void* InBuf, int64_t InBytes, std::vector<uint8_t>& Out, int64_t OutEstimate,
                       int64_t OutLimit = -1);

}  // namespace imaging
