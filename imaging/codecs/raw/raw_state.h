// The decoder state of one camera RAW read and the input helpers every stage shares:
// byte-order readers over a read-ahead buffer, the MSB-first bit reader, the colour filter
// lookup and the bounded store into the pixel array. One TIERAWState per read; nothing here
// is process-wide, so two threads may decode two files at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

// Decoder failures that leave the read through the caller: ": Out of memory in x()",
// ": decoder table overflow", ": incorrect JPEG dimensions".
class EIERAWError : public platform::Exception {
public:
  using platform::Exception::Exception;
  const char* ClassName() const override { return "EIERAWError"; }
};

struct TIERAWState;
using TRAWLoadProc = void (*)(TIERAWState&);

constexpr int32_t RAWHuffNodeCount = 2048;
constexpr int32_t RAWCurveSize = 4096;

// A Huffman tree node of the shared store; Branch -1 = none (a leaf or an empty node).
struct TRAWHuffNode {
  int32_t Branch[2];
  int32_t Leaf;
};

struct TIERAWState {
  TIERAWState();
  ~TIERAWState();
  TIERAWState(const TIERAWState&) = delete;
  TIERAWState& operator=(const TIERAWState&) = delete;

  // IHeight x IWidth pixels of four 16-bit channels, from IEGlobalAlloc (see RAWAllocImage).
  uint16_t (*Image)[4] = nullptr;

  uint16_t Order = 0;  // 0x4949 little-endian, anything else big-endian
  char Make[64] = {};
  char Model[64] = {};
  char Model2[64] = {};
  uint32_t DataOffset = 0;
  uint32_t CurveOffset = 0;
  int32_t CurveLength = 0;
  uint32_t TiffCompression = 0;
  uint32_t Photometric = 0;
  int32_t RawHeight = 0, RawWidth = 0;
  int32_t TopMargin = 0, LeftMargin = 0;
  int32_t Height = 0, Width = 0;
  int32_t Colors = 0;
  int32_t Black = 0, RgbMax = 0;
  int32_t IHeight = 0, IWidth = 0, Shrink = 0;
  bool IsCanon = false, IsCMY = false, IsFoveon = false, UseCoeff = false;
  int32_t Trim = 0, XMag = 1, YMag = 1;
  bool ZeroAfterFF = false;
  uint32_t Filters = 0;
  uint16_t WhiteSamples[8][8] = {};
  TRAWLoadProc LoadRaw = nullptr;

  // Development options (copied from the parameters by the entry point).
  float Gamma = 0.6f, Bright = 1.0f, RedScale = 1.0f, BlueScale = 1.0f;
  bool FourColorRGB = false, DocumentMode = false, QuickInterpolate = true, UseAutoWB = false, UseCameraWB = false;
  float CameraRed = 0, CameraBlue = 0;
  float PreMul[4] = {1, 1, 1, 1};
  float Coeff[3][4] = {};
  uint32_t Histogram[8192] = {};

  uint8_t JpegBuffer[4096] = {};
  uint32_t SonyPad[128] = {};
  uint32_t SonyPadIndex = 0;

  uint32_t BitBuffer = 0;
  int32_t BitCount = 0;
  int32_t BitPastEnd = 0;  // bytes the bit reader invented past the end of the stream
  // Bytes the readers were asked for past the end of the stream (given as zeros): a loader
  // that ran out of data before its frame.
  int64_t InputPastEnd = 0;
  // A bit reader handed out bits it invented past the end of the stream (its look-ahead alone
  // is no sign: it reads a few bytes ahead of what it hands out).
  bool BitsOverrun = false;
  // The frame was cut to the rows the data holds (RAWFitFrameToData).
  bool FrameCut = false;
  // A loader's embedded decoder found its data ended before its picture did.
  bool DataCut = false;

  TRAWHuffNode Nodes[RAWHuffNodeCount] = {};
  int32_t FreeNode = 0;
  int32_t SecondRoot = 0;

  // Radial decoder: the 18 roots, built on the first token after the store was cleared.
  int32_t RadcRoots[18] = {};
  bool RadcBuilt = false;

  bool FujiRotate = false;
  TIEProgressRec Progress;
  // Row bands of the development stages: 0 one per physical core.
  int32_t Bands = 0;

  // Input: the stream (not owned), its size, and a cache of the blocks read from it. The
  // parsers jump between a directory and the values it points at, so blocks are kept, the
  // least recently used giving way; the current block is the window the readers walk.
  platform::TStream* Stream = nullptr;
  int64_t FileSize = 0;
  std::vector<uint8_t> Cache;         // RAWCacheSlots blocks of RAWBlockSize bytes
  std::vector<int64_t> CacheBlock;    // block number held by each slot, -1 none
  std::vector<int32_t> CacheLength;   // bytes each slot holds (less at the end of the stream)
  std::vector<uint64_t> CacheUsed;    // when each slot was last the window
  uint64_t CacheClock = 0;
  std::vector<uint8_t> ReadAhead;     // one fetch of several blocks, before they go to slots
  int64_t NextBlock = 0;              // the block after the last one fetched: reading on
  const uint8_t* InData = nullptr;   // the current block
  int64_t InPos = 0;                 // stream position of InData[0]
  int32_t InLen = 0;
  int32_t InIdx = 0;

  // Bounds of the structure walks of one identification (loops and hostile nesting): the
  // byte ranges of the directory tables parsed so far.
  int32_t IFDsParsed = 0;
  std::vector<std::pair<int64_t, int64_t>> VisitedIFDs;
  bool SawHeapSignature = false;
};

// Clears the bit reader and the decoder store and attaches the input (positioned at 0).
void InitRAWState(TIERAWState& S, platform::TStream& Stream);

// Marks the read as failed: the caller's abort flag, when the state has one.
void RAWSetAbort(TIERAWState& S);
bool RAWAborted(const TIERAWState& S);
[[noreturn]] void RAWOutOfMemory(const char* Routine);
[[noreturn]] void RAWRaise(TIERAWState& S, const char* Message);

// Input. A read past the end returns -1 (RAWGetc) or fewer bytes, the rest zero-filled. A seek
// only moves the position: nothing is read until a byte is asked for, so the parsers may jump
// to a value and back at no cost when the value is not used.
constexpr int32_t RAWBlockSize = 4096;
constexpr int32_t RAWCacheSlots = 64;
// Blocks fetched at once when reading on from the last fetch.
constexpr int32_t RAWReadAheadBlocks = 16;
void RAWSeek(TIERAWState& S, int64_t Pos);
inline int64_t RAWTell(const TIERAWState& S) { return S.InPos + S.InIdx; }
bool RAWFillInput(TIERAWState& S);
inline int32_t RAWGetc(TIERAWState& S) {
  if (S.InIdx < S.InLen || RAWFillInput(S)) return S.InData[S.InIdx++];
  return -1;
}
// A byte the loader needs: past the end it reads as 0 and counts in InputPastEnd.
inline int32_t RAWGetByte(TIERAWState& S) {
  const int32_t c = RAWGetc(S);
  if (c >= 0) return c;
  ++S.InputPastEnd;
  return 0;
}
int64_t RAWRead(TIERAWState& S, void* Buffer, int64_t Count);
void RAWSkip(TIERAWState& S, int64_t Count);

// Two and four bytes combined in Order.
uint16_t RAWGet2(TIERAWState& S);
uint32_t RAWGet4(TIERAWState& S);
uint16_t RAWSGet2(const TIERAWState& S, const uint8_t* P);
uint32_t RAWSGet4(const TIERAWState& S, const uint8_t* P);
inline bool RAWLittleEndian(const TIERAWState& S) { return S.Order == 0x4949; }

// Reads Count bytes into a 64-byte name, always leaving it zero-terminated. A name that fills
// the whole field without a zero is damaged: it is cut to 63 characters and the read aborted.
void RAWReadName(TIERAWState& S, char (&Name)[64]);

// n = -1 empties the buffer, 0 returns 0, otherwise the next n bits MSB first (n at most 25).
uint32_t RAWGetBits(TIERAWState& S, int32_t n);

// True once the bit reader has handed out every bit the stream held: the Huffman loaders stop
// there instead of decoding padding for the rest of a forged geometry.
inline bool RAWBitsExhausted(const TIERAWState& S) { return S.BitPastEnd > 4; }
// True when a load needed data past the end of the stream: bytes it read, or bits a bit reader
// handed out (not the bytes it only looked ahead at). A file one byte short is cut.
inline bool RAWInputExhausted(const TIERAWState& S) { return S.InputPastEnd > 0 || S.BitsOverrun; }

// Stored rows a sequential loader walks: the raw height, or the visible rows when more.
inline int32_t RAWLoaderRows(const TIERAWState& S) {
  return S.RawHeight > S.Height + S.TopMargin ? S.RawHeight : S.Height + S.TopMargin;
}

// Black level from a sum of masked values: Sum x Scale / Count, 0 when nothing was summed.
int32_t RAWBlackFromSum(int64_t Sum, int64_t Scale, int64_t Count);

// Colour of sensor position (row, col) in the 8 x 2 filter tile.
inline int32_t RAWFC(const TIERAWState& S, int32_t Row, int32_t Col) {
  return int32_t((S.Filters >> ((((Row << 1) & 14) + (Col & 1)) << 1)) & 3);
}

// Stores v at visible position (row, col) (margins already subtracted) into the channel the
// filter pattern gives; positions outside the visible area or the pixel array store nothing.
inline void RAWStore(TIERAWState& S, int32_t Row, int32_t Col, uint32_t v) {
  if (uint32_t(Row) >= uint32_t(S.Height) || uint32_t(Col) >= uint32_t(S.Width)) return;
  const int32_t r = Row >> S.Shrink, c = Col >> S.Shrink;
  if (r >= S.IHeight || c >= S.IWidth) return;
  S.Image[int64_t(r) * S.IWidth + c][RAWFC(S, Row, Col)] = uint16_t(v);
}
// The same into a given channel (sensors without a filter pattern).
inline void RAWStoreChannel(TIERAWState& S, int32_t Row, int32_t Col, int32_t Channel, uint32_t v) {
  if (uint32_t(Row) >= uint32_t(S.Height) || uint32_t(Col) >= uint32_t(S.Width)) return;
  const int32_t r = Row >> S.Shrink, c = Col >> S.Shrink;
  if (r >= S.IHeight || c >= S.IWidth) return;
  S.Image[int64_t(r) * S.IWidth + c][Channel & 3] = uint16_t(v);
}

// Reports Row of Rows as 0..50 % (loading is the first half of a read); False when the read
// was aborted meanwhile.
bool RAWLoadProgress(TIERAWState& S, int32_t Row, int32_t Rows);

// Gives Image IHeight x IWidth zeroed pixels for the identified geometry (Shrink already set).
// Sizes come from the file: a picture is refused (abort flag, False) when its raw or visible
// size could not be filled by the data after DataOffset (at most 1024 bytes of pixel array per
// byte, however small the picture) or the allocation fails.
bool RAWAllocImage(TIERAWState& S);
void RAWFreeImage(TIERAWState& S);

// Texts of the fixed-size name fields.
inline std::string RAWText(const char (&Name)[64]) { return std::string(Name, strnlen(Name, 64)); }
void RAWSetText(char (&Name)[64], const std::string& Text);

}  // namespace imaging
