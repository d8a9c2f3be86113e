// Loaders of uncompressed sensor data: 16-bit words, packed 8-, 10- and 12-bit values,
// field-interlaced rows, and the scrambled or mirrored rows of a few backs.
#include <algorithm>
#include <vector>

#include "imaging/codecs/raw/raw_loaders.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

namespace {

// Reads uncompressed sensor values from the input and passes each one to RAWStore, which takes
// picture coordinates, hence the subtracted margins where a loader counts in sensor rows. The row
// loops end early when RAWLoadProgress returns false or the input is exhausted, and the remaining
// rows are then not stored. RAWRowLayout maps the loader in S.LoadRaw to its bits per row, and
// RAWFitFrameToData uses that to shrink the frame before the image is allocated and the loader
// runs. The layout repeats the read sizes of the loaders, so a changed row size must be changed in
// both places.
template <typename T>
std::vector<T> RowBuffer(size_t Count, const char* Routine) {
  try {
    return std::vector<T>(std::max<size_t>(Count, 1));
  } catch (const std::bad_alloc&) {
    RAWOutOfMemory(Routine);
  }
}

}  // namespace

void unpacked_load_raw(TIERAWState& S, bool BigEndian, int32_t Shift) {
  if (S.RawWidth <= 0) return;
  auto data = RowBuffer<uint8_t>(size_t(S.RawWidth) * 2, "unpacked_load_raw");
  const int32_t rows = RAWLoaderRows(S);
  for (int32_t row = 0; row < rows; ++row) {
    if (!RAWLoadProgress(S, row, rows) || RAWInputExhausted(S)) break;
    RAWRead(S, data.data(), int64_t(S.RawWidth) * 2);
    const int32_t used = std::min(S.Width, S.RawWidth);
    for (int32_t col = 0; col < used; ++col) {
      const uint8_t* p = data.data() + 2 * col;
      const uint32_t word = BigEndian ? platform::GetBE16(p) : platform::GetLE16(p);
      // The word is first raised by 8 bits so that a negative Shift, meaning a left shift, still
      // gives a valid right-shift count. With Shift -2 the word 0x0FFF becomes 0xFFF00 and then,
      // shifted right by 6, 0x3FFC. Shift must therefore stay at -8 or above.
      RAWStore(S, row - S.TopMargin, col - S.LeftMargin, uint16_t((word << 8) >> (Shift + 8)));
    }
  }
}

void unpacked_load_raw_be(TIERAWState& S) { unpacked_load_raw(S, true, 0); }
void unpacked_load_raw_be_shr2(TIERAWState& S) { unpacked_load_raw(S, true, 2); }
void unpacked_load_raw_be_shl2(TIERAWState& S) { unpacked_load_raw(S, true, -2); }
void unpacked_load_raw_be_shl4(TIERAWState& S) { unpacked_load_raw(S, true, -4); }
void unpacked_load_raw_le_shr2(TIERAWState& S) { unpacked_load_raw(S, false, 2); }

void bits12_load_raw(TIERAWState& S) {
  RAWGetBits(S, -1);
  const int32_t rows = RAWLoaderRows(S);
  // RawWidth counts bytes here, not pixels. A row of 2000 pixels takes 3000 bytes, so a RawWidth
  // of 3016 leaves a gap of 16 padding bytes.
  const int64_t gap = std::max<int64_t>(int64_t(S.RawWidth) - int64_t(S.Width) * 3 / 2, 0);
  for (int32_t row = 0; row < rows; ++row) {
    if (!RAWLoadProgress(S, row, rows) || RAWInputExhausted(S)) break;
    for (int32_t col = 0; col < S.Width; ++col)
      RAWStore(S, row - S.TopMargin, col - S.LeftMargin, RAWGetBits(S, 12) << 2);
    // The padding is read through the bit reader instead of being skipped in the stream, so the
    // next row continues from the same bit position.
    for (int64_t k = 0; k < gap; ++k) RAWGetBits(S, 8);
  }
}

void eight_bit_load_raw(TIERAWState& S) {
  if (S.RawWidth <= 0) return;
  auto pixel = RowBuffer<uint8_t>(size_t(S.RawWidth), "eight_bit_load_raw");
  const int32_t rows = RAWLoaderRows(S);
  for (int32_t row = 0; row < rows; ++row) {
    if (!RAWLoadProgress(S, row, rows) || RAWInputExhausted(S)) break;
    RAWRead(S, pixel.data(), S.RawWidth);
    for (int32_t col = 0; col < S.RawWidth; ++col)
      RAWStore(S, row - S.TopMargin, col - S.LeftMargin, uint32_t(pixel[size_t(col)]) << 6);
  }
}

void olympus_interlaced_load_raw(TIERAWState& S) {
  // A height below 2 would make S.Height / 2 zero, which the row formula divides by.
  if (S.Height < 2) return;
  // The first field holds half the rows at 12 bits a pixel, that is 3 * Width * Height / 4 bytes,
  // and the second starts at the next multiple of 2048. For 2000 by 1000 pixels, 1500000 bytes
  // round up to 1501184.
  const int64_t secondField =
      int64_t(S.DataOffset) + ((int64_t(3) * S.Width * S.Height / 4 + 2047) & ~int64_t(2047));
  for (int32_t i = 0; i < S.Height; ++i) {
    if (!RAWLoadProgress(S, i, S.Height) || RAWInputExhausted(S)) break;
    // Even rows come first, then odd ones: with a height of 6 the rows run 0, 2, 4, 1, 3, 5.
    const int32_t row = int32_t((int64_t(i) * 2) % S.Height + i / (S.Height / 2));
    // Rows 0 and 1 open the two fields, so only they need a seek. The bit reader is restarted
    // after it, because the seek breaks the run of bits.
    if (row < 2) {
      RAWSeek(S, row == 0 ? int64_t(S.DataOffset) : secondField);
      RAWGetBits(S, -1);
    }
    for (int32_t col = 0; col < S.Width; ++col) RAWStore(S, row, col, RAWGetBits(S, 12) << 2);
  }
}

void qv5700_pack10_load_raw(TIERAWState& S) {
  uint8_t data[3232];
  uint16_t pixel[2584];
  for (int32_t row = 0; row < S.Height; ++row) {
    if (!RAWLoadProgress(S, row, S.Height) || RAWInputExhausted(S)) break;
    RAWRead(S, data, sizeof(data));
    // The 646 groups of five bytes use 3230 of the 3232 bytes in a row and give 2584 pixels; the
    // last two bytes are ignored.
    for (int32_t g = 0; g < 646; ++g) {
      const uint8_t* b = data + g * 5;
      uint16_t* w = pixel + g * 4;
      // Four 10-bit values lie in five bytes, high bits first. Bits of the preceding value stay
      // above bit 9 and are masked off at the store: bytes FF C0 00 give 0x3FF, then 0xC00, which
      // masks to 0.
      w[0] = uint16_t(b[0] << 2 | b[1] >> 6);
      w[1] = uint16_t(b[1] << 4 | b[2] >> 4);
      w[2] = uint16_t(b[2] << 6 | b[3] >> 2);
      w[3] = uint16_t(b[3] << 8 | b[4]);
    }
    for (int32_t col = 0; col < S.Width && col < 2584; ++col)
      RAWStore(S, row, col, uint32_t(pixel[col] & 0x3FF) << 4);
  }
}

void nucore_load_raw(TIERAWState& S) {
  if (S.Width <= 0) return;
  auto data = RowBuffer<uint8_t>(size_t(S.Width) * 2, "nucore_load_raw");
  const bool folded = S.Model[0] == 'B' && S.Width == 2598;
  for (int32_t i = 0; i < S.Height; ++i) {
    if (!RAWLoadProgress(S, i, S.Height) || RAWInputExhausted(S)) break;
    RAWRead(S, data.data(), int64_t(S.Width) * 2);
    // Folded files alternate between the lower and upper half of the picture, both from the bottom
    // up. With a height of 6 the rows run 5, 2, 4, 1, 3, 0.
    const int32_t row = folded ? S.Height - 1 - i / 2 - ((i & 1) ? S.Height / 2 : 0) : i;
    for (int32_t col = 0; col < S.Width; ++col)
      RAWStore(S, row, col, uint32_t(platform::GetLE16(data.data() + 2 * col)) * 4);
  }
}

// Ten bytes carry eight 10-bit values. Five sit in the low bits of big-endian words and go to the
// first 5/8 of the frame; the spare top six bits of those words join into 30 bits, three more
// values for the last 3/8. In a frame of 800 positions, near starts at 0 and far at 500, and 100
// groups fill both.
void rollei_pairs_load_raw(TIERAWState& S) {
  if (S.RawWidth <= 0) return;
  const auto put = [&](int64_t p, uint32_t v) {
    // The row is capped before the cast, so a position far beyond the frame cannot wrap round to a
    // valid row.
    RAWStore(S, int32_t(std::min<int64_t>(p / S.RawWidth, INT32_MAX)) - S.TopMargin,
             int32_t(p % S.RawWidth) - S.LeftMargin, (v & 0x3FF) << 4);
  };
  int64_t near = 0;
  int64_t far = int64_t(S.RawWidth) * S.RawHeight * 5 / 8;
  uint8_t b[10];
  int64_t groups = 0;
  // The groups go on to the end of the data, which a short read tells: that read is the end,
  // not a read past it. Data that ends before the frame's groups did is cut.
  const int64_t pastEnd = S.InputPastEnd;
  const int64_t frameNear = far;
  while (RAWRead(S, b, 10) == 10) {
    // The abort flag is polled once in 4096 groups, starting with the first.
    if ((groups++ & 0xFFF) == 0 && RAWAborted(S)) break;
    uint32_t high = 0;
    for (int32_t k = 0; k < 5; ++k) {
      put(near++, uint32_t(b[2 * k] << 8 | b[2 * k + 1]));
      high = (high << 6) | (b[2 * k] >> 2);
    }
    for (int32_t shift = 20; shift >= 0; shift -= 10) put(far++, high >> shift);
  }
  S.InputPastEnd = pastEnd;
  if (near < frameNear && !RAWAborted(S)) S.DataCut = true;
}

void phase_one_xor_load_raw(TIERAWState& S) {
  if (S.RawWidth <= 0) return;
  // The skips count from the current position, so the caller must have placed the stream at
  // DataOffset. The two XOR keys lie behind a distance that the header itself stores.
  RAWSkip(S, 8);
  RAWSkip(S, int64_t(RAWGet4(S)) + 296);
  const uint16_t a = RAWGet2(S), b = RAWGet2(S);
  // The seek already passes the rows of the top margin, so rows are stored below without
  // subtracting TopMargin.
  RAWSeek(S, int64_t(S.DataOffset) + int64_t(S.TopMargin) * S.RawWidth * 2 + 12);
  auto data = RowBuffer<uint8_t>(size_t(S.RawWidth) * 2 + 2, "phase_one_xor_load_raw");
  std::vector<uint16_t> word(size_t(S.RawWidth) + 1);
  for (int32_t row = 0; row < S.Height; ++row) {
    if (!RAWLoadProgress(S, row, S.Height) || RAWInputExhausted(S)) break;
    RAWRead(S, data.data(), int64_t(S.RawWidth) * 2);
    for (int32_t col = 0; col < S.RawWidth; ++col) word[size_t(col)] = platform::GetBE16(data.data() + 2 * col);
    for (int32_t col = 0; col + 1 < S.RawWidth; col += 2) {
      // After the XOR, the two words of a pair swap their odd-numbered bits. With both keys zero,
      // 0xFFFF and 0x0000 become 0x5555 and 0xAAAA. Both words are copied into x and y first,
      // since each result needs both.
      const uint16_t x = word[size_t(col)] ^ a, y = word[size_t(col) + 1] ^ b;
      word[size_t(col)] = uint16_t((y & 0xAAAA) | (x & 0x5555));
      word[size_t(col) + 1] = uint16_t((x & 0xAAAA) | (y & 0x5555));
    }
    for (int32_t col = 0; col < S.Width; ++col) {
      const int64_t src = int64_t(col) + S.LeftMargin;
      if (src >= 0 && src < S.RawWidth) RAWStore(S, row, col, word[size_t(src)]);
    }
  }
}

void ixpress_reverse_load_raw(TIERAWState& S) {
  uint8_t data[4090 * 2];
  RAWSeek(S, 49384);
  for (int32_t i = 0; i < S.Height; ++i) {
    if (!RAWLoadProgress(S, i, S.Height) || RAWInputExhausted(S)) break;
    RAWRead(S, data, sizeof(data));
    // The picture is stored turned by 180 degrees: the first row read is the bottom one, and the
    // first word of a row belongs in the last column.
    const int32_t row = S.Height - 1 - i;
    for (int32_t col = 0; col < S.Width; ++col) {
      const int32_t src = S.Width - 1 - col;
      if (src >= 0 && src < 4090) RAWStore(S, row, col, platform::GetLE16(data + 2 * src));
    }
  }
}

// Returns false for loaders whose rows have no fixed layout here, and their frame is then left as
// described. Interlaced and folded files are among them: their file order is not picture order, so
// missing data would not simply be the bottom rows.
bool RAWRowLayout(const TIERAWState& S, TRAWRowLayout& Layout) {
  const int64_t rawWidth = std::max(S.RawWidth, 0), width = std::max(S.Width, 0);
  Layout = TRAWRowLayout{};
  Layout.Start = S.DataOffset;
  const TRAWLoadProc load = S.LoadRaw;
  if (load == unpacked_load_raw_be || load == unpacked_load_raw_be_shr2 || load == unpacked_load_raw_be_shl2 ||
      load == unpacked_load_raw_be_shl4 || load == unpacked_load_raw_le_shr2) {
    Layout.RowBits = rawWidth * 16;
    Layout.FirstRow = S.TopMargin;
  } else if (load == bits12_load_raw) {
    // Pixel bits plus the padding bytes that bits12_load_raw reads after them.
    Layout.RowBits = width * 12 + std::max<int64_t>(rawWidth - width * 3 / 2, 0) * 8;
    Layout.FirstRow = S.TopMargin;
  } else if (load == eight_bit_load_raw) {
    Layout.RowBits = rawWidth * 8;
    Layout.FirstRow = S.TopMargin;
  } else if (load == qv5700_pack10_load_raw) {
    Layout.RowBits = 3232 * 8;
  } else if (load == nucore_load_raw && !(S.Model[0] == 'B' && S.Width == 2598)) {
    Layout.RowBits = width * 16;
  } else if (load == phase_one_xor_load_raw) {
    // The rows start 12 bytes after the header's start; the loader reads the picture's rows
    // only, below the top margin, and never the rows under them.
    Layout.RowBits = rawWidth * 16;
    Layout.Start += 12;
    Layout.FirstRow = S.TopMargin;
    Layout.PictureRowsOnly = true;
  } else if (load == canon_pack10_load_raw) {
    // Rounds down to whole bytes: 1001 pixels have 10010 bits, which count as 10008.
    Layout.RowBits = rawWidth * 10 / 8 * 8;
    Layout.FirstRow = S.TopMargin;
  } else if (load == kodak_easy_load_raw) {
    Layout.RowBits = rawWidth * 8;
    Layout.FirstRow = S.TopMargin;
  } else if (load == dc120_load_raw) {
    Layout.RowBits = 848 * 8;
  } else if (load == sony_f828_load_raw) {
    Layout.RowBits = rawWidth * 16;
    Layout.Start = 862144;
  } else if (load == nikon_bits12_load_raw && !(S.Model[0] == 'E' && S.Height >= 2)) {
    // This compression adds one byte for every ten pixels: 3040 pixels take 36480 bits plus 304
    // bytes, 38912 bits in all.
    Layout.RowBits = rawWidth * 12 + (S.TiffCompression == 34713 ? rawWidth / 10 * 8 : 0);
    Layout.FirstRow = S.TopMargin;
  } else if (load == foveon_huffman_load_raw) {
    // Three codes of a bit or more for every position, after the tables.
    Layout.RowBits = rawWidth * 3;
    Layout.FirstRow = S.TopMargin;
    Layout.Start = 260 + 1024 * 2 + 1024 * 4;
  } else {
    return false;
  }
  // A zero width is refused here, which keeps RAWFitFrameToData from dividing by zero.
  return Layout.RowBits > 0;
}

void RAWFitFrameToData(TIERAWState& S) {
  TRAWRowLayout layout;
  if (!RAWRowLayout(S, layout)) return;
  // Only whole rows count: 999000 bytes after the start, at 16000 bits a row, give 499 rows.
  const int64_t rows = std::max<int64_t>(S.FileSize - layout.Start, 0) * 8 / layout.RowBits;
  if (S.RawHeight > rows) {
    // Rows under the picture that the loader never reads may be missing without loss.
    const int64_t read = layout.PictureRowsOnly ? int64_t(std::max(layout.FirstRow, 0)) + S.Height : S.RawHeight;
    S.RawHeight = int32_t(rows);
    if (read > rows) S.FrameCut = true;
  }
  // Rows above the picture use up data first, so they are taken off before the picture height is
  // compared. Decode turns FrameCut into the abort flag while still delivering the shortened
  // picture.
  const int64_t visible = std::max<int64_t>(rows - std::max(layout.FirstRow, 0), 0);
  if (S.Height > visible) {
    S.Height = int32_t(visible);
    S.FrameCut = true;
  }
}

}  // namespace imaging
