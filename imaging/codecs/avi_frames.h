// Frames of an AVI file, read from its RIFF structure: the first video stream's header and
// format, and the offsets of its frame chunks. Uncompressed frames (RGB, bit fields and the
// packed YUV layouts the DIB decoder knows) are decoded; any other codec fails cleanly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;

class TIEAVIReader {
public:
  // Reads the structure; false when the stream is no AVI with a video stream whose format
  // is a bitmap header. The reader keeps the stream.
  bool Open(std::unique_ptr<platform::TStream> Stream);
  // The stream's length in frames, as its header gives it.
  int32_t FrameCount() const { return FLength; }
  uint32_t Rate() const { return FRate; }
  uint32_t Scale() const { return FScale; }
  // Milliseconds per frame, Trunc(1000 / (rate / scale)); 0 when rate or scale is 0.
  int32_t FrameDelay() const;
  // Decodes frame Index into Target (ie1g for 1-bit video, else ie24RGB) and gives the
  // frame's bit count; false (Target unchanged) when the frame is missing or cannot be
  // decoded.
  bool ReadFrame(int32_t Index, TIEBitmap& Target, int32_t& BitCount);

private:
  struct TChunk {
    int64_t Offset;
    uint32_t Size;
  };
  bool ReadList(int64_t Start, int64_t End, int32_t Depth, bool InMovie);
  void ReadStreamList(int64_t Start, int64_t End);

  std::unique_ptr<platform::TStream> FStream;
  int64_t FFileSize = 0;
  int32_t FStreamCount = 0;
  int32_t FVideoIndex = -1;
  int32_t FLength = 0;
  uint32_t FRate = 0;
  uint32_t FScale = 0;
  std::vector<uint8_t> FFormat;  // the bitmap header and its colour table
  std::vector<TChunk> FFrames;
};

}  // namespace imaging
