#include "imaging/codecs/dicom/dicom_lossless_jpeg.h"
#include "imaging/core/streams/ie_streams.h"

#include <algorithm>
#include <array>

#include "imaging/core/ie_load_budget.h"

namespace imaging {

namespace {

struct THuffman {
  bool Defined = false;
  // Canonical decoding (code lengths 1..16) and an 8-bit look-ahead table.
  std::array<int32_t, 17> MaxCode{};
  std::array<int32_t, 17> ValPtr{};
  std::array<int32_t, 17> MinCode{};
  std::array<uint8_t, 17> Values{};
  std::array<uint8_t, 256> LookLen{};  // 0: longer than 8 bits
  std::array<uint8_t, 256> LookVal{};
};

// False for a table that cannot be a lossless one: more than 17 codes, a value above 16,
// or lengths that overflow the code space. The whole table is checked before any of it is
// stored: the look-ahead entries of an overflowing length would lie past the lookup arrays.
bool BuildHuffman(const uint8_t* Counts, const uint8_t* Values, int32_t Total, THuffman& H) {
  if (Total > 17) return false;
  for (int32_t i = 0; i < Total; ++i)
    if (Values[i] > 16) return false;
  for (int32_t len = 1, code = 0; len <= 16; ++len) {
    code += Counts[len - 1];
    if (code > (1 << len)) return false;
    code <<= 1;
  }
  H = THuffman();
  std::copy(Values, Values + Total, H.Values.begin());
  int32_t code = 0, k = 0;
  for (int32_t len = 1; len <= 16; ++len) {
    const int32_t n = Counts[len - 1];
    H.ValPtr[size_t(len)] = k;
    H.MinCode[size_t(len)] = code;
    for (int32_t i = 0; i < n; ++i, ++k, ++code) {
      if (len <= 8) {
        const int32_t shift = 8 - len;
        for (int32_t j = 0; j < (1 << shift); ++j) {
          H.LookLen[size_t((code << shift) | j)] = uint8_t(len);
          H.LookVal[size_t((code << shift) | j)] = H.Values[size_t(k)];
        }
      }
    }
    H.MaxCode[size_t(len)] = n ? code - 1 : -1;
    code <<= 1;
  }
  H.Defined = true;
  return true;
}

// Entropy-coded bytes with the stuffed zeros removed; a marker stops the data until the
// decoder consumes it at a restart.
class TBitReader {
public:
  TBitReader(const uint8_t* Data, size_t Size, size_t Pos) : FData(Data), FSize(Size), FPos(Pos) {}
  int32_t Bit() {
    if (FBits == 0) Fill();
    --FBits;
    return (FAcc >> FBits) & 1;
  }
  int32_t Bits(int32_t N) {
    int32_t v = 0;
    for (int32_t i = 0; i < N; ++i) v = (v << 1) | Bit();
    return v;
  }
  // The next 8 bits without consuming them.
  int32_t Peek8() {
    while (FBits < 8) FillMore();
    return int32_t((FAcc >> (FBits - 8)) & 0xFF);
  }
  void Skip(int32_t N) { FBits -= N; }
  // Drops the bits of the current byte and the restart marker that follows.
  void Restart() {
    FBits = 0;
    FAcc = 0;
    FMarker = false;
    while (FPos + 1 < FSize && FData[FPos] == 0xFF && FData[FPos + 1] == 0xFF) ++FPos;
    if (FPos + 1 < FSize && FData[FPos] == 0xFF && FData[FPos + 1] >= 0xD0 && FData[FPos + 1] <= 0xD7) FPos += 2;
  }
  size_t Position() const { return FPos; }

private:
  void Fill() {
    FAcc = 0;
    FBits = 0;
    FillMore();
  }
  void FillMore() {
    uint8_t b = 0;
    if (!FMarker && FPos < FSize) {
      b = FData[FPos];
      if (b == 0xFF) {
        const uint8_t next = FPos + 1 < FSize ? FData[FPos + 1] : 0xD9;
        if (next == 0x00) {
          FPos += 2;
        } else {
          FMarker = true;  // restart or end of image: zeros from here
          b = 0;
        }
      } else {
        ++FPos;
      }
    }
    FAcc = (FAcc << 8) | b;
    FBits += 8;
  }
  const uint8_t* FData;
  size_t FSize;
  size_t FPos;
  uint64_t FAcc = 0;
  int32_t FBits = 0;
  bool FMarker = false;
};

int32_t DecodeCategory(TBitReader& R, const THuffman& H) {
  const int32_t look = R.Peek8();
  if (H.LookLen[size_t(look)]) {
    R.Skip(H.LookLen[size_t(look)]);
    return H.LookVal[size_t(look)];
  }
  int32_t code = 0;
  for (int32_t len = 1; len <= 16; ++len) {
    code = (code << 1) | R.Bit();
    if (H.MaxCode[size_t(len)] >= 0 && code <= H.MaxCode[size_t(len)] && code >= H.MinCode[size_t(len)])
      return H.Values[size_t(H.ValPtr[size_t(len)] + code - H.MinCode[size_t(len)])];
  }
  return -1;
}

int32_t DecodeDiff(TBitReader& R, int32_t Category) {
  if (Category == 0) return 0;
  if (Category == 16) return 32768;
  const int32_t v = R.Bits(Category);
  return v < (1 << (Category - 1)) ? v - (1 << Category) + 1 : v;
}

int32_t Predict(int32_t Sel, int32_t Ra, int32_t Rb, int32_t Rc) {
  switch (Sel) {
    case 1: return Ra;
    case 2: return Rb;
    case 3: return Rc;
    case 4: return Ra + Rb - Rc;
    case 5: return Ra + ((Rb - Rc) >> 1);
    case 6: return Rb + ((Ra - Rc) >> 1);
    default: return (Ra + Rb) >> 1;
  }
}

uint16_t Get16(const std::vector<uint8_t>& D, size_t P) { return uint16_t((D[P] << 8) | D[P + 1]); }

}  // namespace

TDICOMLosslessResult DICOMLosslessJPEGDecode(platform::TStream& Stream, int64_t Length, int32_t ExpectedWidth,
                                             int32_t ExpectedHeight, TDICOMLosslessImage& Out,
                                             const std::function<void(int32_t)>& Progress) {
  using R = TDICOMLosslessResult;
  // A fragment the stream cannot hold, or whose read comes back short (a file cut while it is
  // read), is not decoded in part.
  if (Length < 32 || Length > IEStreamLeft(Stream, Length)) return R::Failed;
  std::vector<uint8_t> d(size_t(Length), 0);
  if (Stream.Read(d.data(), Length) != Length) return R::Failed;
  const size_t size = d.size();

  std::array<THuffman, 4> tables;
  int32_t firstTable = -1, tableCount = 0;
  bool lossless = false, frame = false, scan = false;
  int32_t precision = 0, width = 0, height = 0, comps = 0;
  int32_t restart = 0, predictor = 1, pt = 0;
  std::array<int32_t, 4> compTable{};
  size_t pos = 2;  // past the start of image
  while (pos + 1 < size && !scan) {
    if (d[pos] != 0xFF) return R::Failed;
    const uint8_t m = d[pos + 1];
    pos += 2;
    if (m == 0x00 || m == 0x01 || m == 0xFF || (m >= 0xD0 && m <= 0xD7)) {
      if (m == 0xFF) --pos;  // fill byte
      continue;
    }
    if (m == 0xD9) break;
    if (pos + 2 > size) return R::Failed;
    const size_t len = Get16(d, pos);
    if (len < 2 || pos + len > size) return R::Failed;
    const size_t seg = pos + 2, end = pos + len;
    if ((m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF)) {
      if (len < 8) return R::Failed;
      precision = d[seg];
      height = Get16(d, seg + 1);
      width = Get16(d, seg + 3);
      comps = d[seg + 5];
      if (len < 8 + size_t(comps) * 3) return R::Failed;
      for (int32_t c = 0; c < comps; ++c)
        if (d[seg + 6 + size_t(c) * 3 + 1] != 0x11) return R::Failed;  // no subsampling in lossless frames here
      lossless = m == 0xC3;
      frame = true;
    } else if (m == 0xC4) {
      size_t p = seg;
      while (end - p > 17) {
        const uint8_t id = d[p] & 0x0F;
        int32_t total = 0;
        for (int32_t i = 0; i < 16; ++i) total += d[p + 1 + size_t(i)];
        if (p + 17 + size_t(total) > end || id > 3 || tableCount >= 4) return R::Failed;
        if (!BuildHuffman(&d[p + 1], &d[p + 17], total, tables[id])) return R::Failed;
        if (firstTable < 0) firstTable = id;
        ++tableCount;
        p += 17 + size_t(total);
      }
    } else if (m == 0xDA) {
      if (len < 3) return R::Failed;
      const int32_t n = d[seg];
      if (len < 6 + size_t(n) * 2) return R::Failed;
      for (int32_t c = 0; c < n && c < 4; ++c) compTable[size_t(c)] = d[seg + 1 + size_t(c) * 2 + 1] >> 4;
      predictor = d[seg + 1 + size_t(n) * 2];
      pt = d[seg + 3 + size_t(n) * 2] & 0x0F;
      scan = true;
    } else if (m == 0xDD) {
      if (len < 4) return R::Failed;
      restart = Get16(d, seg);
    }
    pos = end;
  }
  if (!frame || !lossless) return frame ? R::NotLossless : R::Failed;
  if (!scan || firstTable < 0 || precision < 2 || precision > 16 || (comps != 1 && comps != 3) || predictor < 1 ||
      predictor > 7 || pt >= precision)
    return R::Failed;
  if (width != ExpectedWidth || height != ExpectedHeight || width <= 0 || height <= 0) return R::Failed;
  // Every sample costs at least one bit of entropy-coded data, and the samples (16 bits each)
  // are held to the memory budget of a load before they are allocated.
  const int64_t samples = int64_t(width) * height * comps;
  if (samples > int64_t(size - pos) * 8 || !IELoadBudgetAllowsBlock(width, height, samples * 2)) return R::Failed;

  Out.Width = width;
  Out.Height = height;
  Out.Components = comps;
  Out.Precision = precision;
  Out.Samples.assign(size_t(samples), 0);
  const THuffman* huff[3];
  for (int32_t c = 0; c < comps; ++c) {
    const int32_t t = compTable[size_t(c)];
    huff[c] = t < 4 && tables[size_t(t)].Defined ? &tables[size_t(t)] : &tables[size_t(firstTable)];
  }
  TBitReader br(d.data(), size, pos);
  const int32_t initial = 1 << (precision - pt - 1);
  const int64_t rowSamples = int64_t(width) * comps;
  int64_t sinceRestart = 0;
  int32_t lastPercent = -1;
  // The first line of the image, and of every restart interval, is predicted from the left;
  // its first sample from the middle of the range.
  bool firstLine = true, fresh = true;
  for (int32_t y = 0; y < height; ++y) {
    uint16_t* row = Out.Samples.data() + y * rowSamples;
    const uint16_t* above = y > 0 ? row - rowSamples : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      if (restart > 0 && sinceRestart == restart) {
        br.Restart();
        sinceRestart = 0;
        firstLine = fresh = true;
      }
      for (int32_t c = 0; c < comps; ++c) {
        const int32_t cat = DecodeCategory(br, *huff[c]);
        if (cat < 0) return R::Failed;
        const int32_t diff = DecodeDiff(br, cat);
        int32_t pred;
        if (fresh || (x == 0 && !above))
          pred = initial;
        else if (x == 0)
          pred = above[c];
        else if (firstLine)
          pred = row[(x - 1) * comps + c];
        else
          pred = Predict(predictor, row[(x - 1) * comps + c], above[x * comps + c], above[(x - 1) * comps + c]);
        row[x * comps + c] = uint16_t(pred + diff);
      }
      fresh = false;
      ++sinceRestart;
    }
    firstLine = false;
    if (Progress) {
      const int32_t pc = int32_t(std::min<size_t>(100, br.Position() * 100 / size));
      if (pc != lastPercent) Progress(pc);
      lastPercent = pc;
    }
  }
  return R::Decoded;
}

}  // namespace imaging
