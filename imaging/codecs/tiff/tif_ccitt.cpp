/*
 * Holds the white and black run codes and expands them, with the two-dimensional mode codes, into
 * direct lookup tables, so that a decoder finds a code and its length with one index instead of
 * walking bits. TifCCITTStaticInit builds the tables once, the row decoders fetch them through
 * DecodeTables, and TifCCITTStaticFree drops them. Decoding must fall between those two calls,
 * since the tables are shared without a lock.
 */
#include "imaging/codecs/tiff/tif_ccitt.h"

#include <memory>

#include "imaging/codecs/tiff/tif_ccitt_tables.h"

namespace imaging {
namespace ccitt {

// The index carries the meaning: entries 0 to 63 end a run of that length, and entry 64 + k is a
// make-up code for (k + 1) * 64 pixels, so entry 91 stands for 1792. Reordering would change the
// decoded runs.
const TRunCode KWhiteCodes[KRunCodeCount] = {
    {8, 0x35}, {6, 0x7}, {4, 0x7}, {4, 0x8}, {4, 0xB}, {4, 0xC}, {4, 0xE}, {4, 0xF},
    {5, 0x13}, {5, 0x14}, {5, 0x7}, {5, 0x8}, {6, 0x8}, {6, 0x3}, {6, 0x34}, {6, 0x35},
    {6, 0x2A}, {6, 0x2B}, {7, 0x27}, {7, 0xC}, {7, 0x8}, {7, 0x17}, {7, 0x3}, {7, 0x4},
    {7, 0x28}, {7, 0x2B}, {7, 0x13}, {7, 0x24}, {7, 0x18}, {8, 0x2}, {8, 0x3}, {8, 0x1A},
    {8, 0x1B}, {8, 0x12}, {8, 0x13}, {8, 0x14}, {8, 0x15}, {8, 0x16}, {8, 0x17}, {8, 0x28},
    {8, 0x29}, {8, 0x2A}, {8, 0x2B}, {8, 0x2C}, {8, 0x2D}, {8, 0x4}, {8, 0x5}, {8, 0xA},
    {8, 0xB}, {8, 0x52}, {8, 0x53}, {8, 0x54}, {8, 0x55}, {8, 0x24}, {8, 0x25}, {8, 0x58},
    {8, 0x59}, {8, 0x5A}, {8, 0x5B}, {8, 0x4A}, {8, 0x4B}, {8, 0x32}, {8, 0x33}, {8, 0x34},
    {5, 0x1B}, {5, 0x12}, {6, 0x17}, {7, 0x37}, {8, 0x36}, {8, 0x37}, {8, 0x64}, {8, 0x65},
    {8, 0x68}, {8, 0x67}, {9, 0xCC}, {9, 0xCD}, {9, 0xD2}, {9, 0xD3}, {9, 0xD4}, {9, 0xD5},
    {9, 0xD6}, {9, 0xD7}, {9, 0xD8}, {9, 0xD9}, {9, 0xDA}, {9, 0xDB}, {9, 0x98}, {9, 0x99},
    {9, 0x9A}, {6, 0x18}, {9, 0x9B}, {11, 0x8}, {11, 0xC}, {11, 0xD}, {12, 0x12}, {12, 0x13},
    {12, 0x14}, {12, 0x15}, {12, 0x16}, {12, 0x17}, {12, 0x1C}, {12, 0x1D}, {12, 0x1E}, {12, 0x1F},
};

// Same indexing as the white codes, and the entries from 91 on are identical. The longest codes
// here have 13 bits, which sets the window size of the run tables.
const TRunCode KBlackCodes[KRunCodeCount] = {
    {10, 0x37}, {3, 0x2}, {2, 0x3}, {2, 0x2}, {3, 0x3}, {4, 0x3}, {4, 0x2}, {5, 0x3},
    {6, 0x5}, {6, 0x4}, {7, 0x4}, {7, 0x5}, {7, 0x7}, {8, 0x4}, {8, 0x7}, {9, 0x18},
    {10, 0x17}, {10, 0x18}, {10, 0x8}, {11, 0x67}, {11, 0x68}, {11, 0x6C}, {11, 0x37}, {11, 0x28},
    {11, 0x17}, {11, 0x18}, {12, 0xCA}, {12, 0xCB}, {12, 0xCC}, {12, 0xCD}, {12, 0x68}, {12, 0x69},
    {12, 0x6A}, {12, 0x6B}, {12, 0xD2}, {12, 0xD3}, {12, 0xD4}, {12, 0xD5}, {12, 0xD6}, {12, 0xD7},
    {12, 0x6C}, {12, 0x6D}, {12, 0xDA}, {12, 0xDB}, {12, 0x54}, {12, 0x55}, {12, 0x56}, {12, 0x57},
    {12, 0x64}, {12, 0x65}, {12, 0x52}, {12, 0x53}, {12, 0x24}, {12, 0x37}, {12, 0x38}, {12, 0x27},
    {12, 0x28}, {12, 0x58}, {12, 0x59}, {12, 0x2B}, {12, 0x2C}, {12, 0x5A}, {12, 0x66}, {12, 0x67},
    {10, 0xF}, {12, 0xC8}, {12, 0xC9}, {12, 0x5B}, {12, 0x33}, {12, 0x34}, {12, 0x35}, {13, 0x6C},
    {13, 0x6D}, {13, 0x4A}, {13, 0x4B}, {13, 0x4C}, {13, 0x4D}, {13, 0x72}, {13, 0x73}, {13, 0x74},
    {13, 0x75}, {13, 0x76}, {13, 0x77}, {13, 0x52}, {13, 0x53}, {13, 0x54}, {13, 0x55}, {13, 0x5A},
    {13, 0x5B}, {13, 0x64}, {13, 0x65}, {11, 0x8}, {11, 0xC}, {11, 0xD}, {12, 0x12}, {12, 0x13},
    {12, 0x14}, {12, 0x15}, {12, 0x16}, {12, 0x17}, {12, 0x1C}, {12, 0x1D}, {12, 0x1E}, {12, 0x1F},
};

namespace {

std::unique_ptr<TDecodeTables> GTables;

// Every 13-bit window that starts with Code gets its entry; windows of eight or more leading
// zeros (the EOL family) are decoded by counting zeros instead.
void FillRuns(TLookup (&Table)[1 << 13], const TRunCode (&Codes)[KRunCodeCount]) {
  // Length 0 is harmless here, because the decoders step or stop by themselves on KNoCode.
  for (TLookup& l : Table) l = TLookup{0, KNoCode};
  for (int32_t e = 0; e < KRunCodeCount; ++e) {
    const int32_t spare = 13 - Codes[e].Length;
    // White run 2 is {4, 0x7}: spare is 9, so it fills the 512 entries from 3584 to 4095.
    const int32_t first = Codes[e].Code << spare;
    for (int32_t i = 0; i < (1 << spare); ++i) Table[first + i] = TLookup{Codes[e].Length, uint8_t(e)};
  }
}

// Mode codes in the order they are tried: twelve zeros, pass, horizontal, VL3, VL2, VL1, V0,
// VR1, VR2, VR3, the two extensions and EOL.
constexpr TRunCode KModeCodes[13] = {{12, 0x000}, {4, 0x1}, {3, 0x1}, {7, 0x02}, {6, 0x02},
                                     {3, 0x2},    {1, 0x1}, {3, 0x3}, {6, 0x03}, {7, 0x03},
                                     {10, 0x00F}, {12, 0x00F}, {12, 0x001}};

void FillModes(TLookup (&Table)[1 << 12]) {
  for (int32_t w = 0; w < (1 << 12); ++w) {
    // An unmatched window still has length 12, so the two-dimensional decoder moves on instead of
    // looping in place.
    Table[w] = TLookup{12, mdNone};
    for (int32_t m = 0; m < 13; ++m)
      if ((w >> (12 - KModeCodes[m].Length)) == KModeCodes[m].Code) {
        // The stored value is the position in KModeCodes, and the decoder takes its distance from
        // mdV0 as the vertical offset, so VL3 to VR3 must stay consecutive. Window 0x600 starts
        // with 011 and gives entry 7, VR1.
        Table[w] = TLookup{KModeCodes[m].Length, uint8_t(m)};
        break;
      }
  }
}

}  // namespace

// Null outside start-up and shut-down; the row decoders test for that. The tables stay owned here,
// so the pointer must not be kept past TifCCITTStaticFree.
const TDecodeTables* DecodeTables() { return GTables.get(); }

}  // namespace ccitt

void TifCCITTStaticInit() {
  auto t = std::make_unique<ccitt::TDecodeTables>();
  ccitt::FillRuns(t->White, ccitt::KWhiteCodes);
  ccitt::FillRuns(t->Black, ccitt::KBlackCodes);
  ccitt::FillModes(t->Modes);
  // Published only once completely filled; a repeated call frees the previous tables.
  ccitt::GTables = std::move(t);
}

void TifCCITTStaticFree() { ccitt::GTables.reset(); }

}  // namespace imaging
