// The sensor-data loaders the camera table chooses from. Each reads from DataOffset (the
// stream stands there), stores every visible value scaled to 16 bits into the channel the
// filter pattern gives (RAWStore) and reports 0..50 % progress. None reports errors: damaged
// data gives undefined values but never a write outside Image.
#pragma once

#include <cstdint>

#include "imaging/codecs/raw/raw_state.h"

namespace imaging {

// Bit unpackers and Huffman loaders.
void canon_compressed_load_raw(TIERAWState& S);
void canon_row1120_load_raw(TIERAWState& S);
void canon_pack10_load_raw(TIERAWState& S);
void predictive_huffman_load_raw(TIERAWState& S);
void nikon_compressed_load_raw(TIERAWState& S);
void nikon_bits12_load_raw(TIERAWState& S);
void pack12_swapped_load_raw(TIERAWState& S);
void bits10_gap_load_raw(TIERAWState& S);
void rollei_pairs_load_raw(TIERAWState& S);
void phase_one_xor_load_raw(TIERAWState& S);
void ixpress_reverse_load_raw(TIERAWState& S);
void bits12_load_raw(TIERAWState& S);
void olympus_interlaced_load_raw(TIERAWState& S);
void eight_bit_load_raw(TIERAWState& S);
void qv5700_pack10_load_raw(TIERAWState& S);
void nucore_load_raw(TIERAWState& S);
void dc120_load_raw(TIERAWState& S);
void kodak_easy_load_raw(TIERAWState& S);

// Rows of 16-bit words, value (word x 256) >> (Shift + 8): a negative shift moves left.
void unpacked_load_raw(TIERAWState& S, bool BigEndian, int32_t Shift);
void unpacked_load_raw_be(TIERAWState& S);
void unpacked_load_raw_be_shr2(TIERAWState& S);
void unpacked_load_raw_be_shl2(TIERAWState& S);
void unpacked_load_raw_be_shl4(TIERAWState& S);
void unpacked_load_raw_le_shr2(TIERAWState& S);

// Diagonal layouts (FujiRotate).
void fuji_s2pro_load_raw(TIERAWState& S);
void fuji_diagonal_load_raw(TIERAWState& S, int32_t RowWords, int32_t LastColumn, int32_t Rows);
void fuji_diagonal_load_raw_1472(TIERAWState& S);
void fuji_diagonal_load_raw_2048(TIERAWState& S);
void fuji_dual_diagonal_load_raw(TIERAWState& S);

// The special decoders.
void radc_load_raw(TIERAWState& S);
void kodak_ycc_jpeg_load_raw(TIERAWState& S);
void kodak_65000_load_raw(TIERAWState& S);
void kodak_65000_ycc_load_raw(TIERAWState& S);
void sony_f828_load_raw(TIERAWState& S);

// The three-layer sensor.
void foveon_huffman_load_raw(TIERAWState& S);
void foveon_interpolate(TIERAWState& S);

// Loaders whose data is laid out in rows read from top to bottom, each at least RowBits long
// (rows of words, packed values, the three-layer sensor's coded rows; not interlaced fields):
// stored row FirstRow + v gives visible row v, and the first stored row starts at Start. False
// for loaders without such a layout (the data of Huffman loaders can code many values a bit).
struct TRAWRowLayout {
  int64_t RowBits = 0;
  int32_t FirstRow = 0;
  int64_t Start = 0;
  // The loader reads the rows from FirstRow through the picture's last only, not all RawHeight.
  bool PictureRowsOnly = false;
};
bool RAWRowLayout(const TIERAWState& S, TRAWRowLayout& Layout);
// Cuts the frame (Height, and RawHeight when above) to the rows the data after the layout's
// start can fill, so that what is allocated for a file cut short is what its data fills; sets
// FrameCut when it cut rows the loader reads.
void RAWFitFrameToData(TIERAWState& S);

// The 4096-entry tone curve of Kodak files (identity for other makers); sets RgbMax from
// the curve's last value and returns the stream to DataOffset.
void ReadKodakCurve(TIERAWState& S, uint16_t (&Curve)[RAWCurveSize]);

}  // namespace imaging
