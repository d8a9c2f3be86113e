// The camera table: an ordered chain of tests on maker, model and raw width; the first that
// matches sets the visible geometry, filter pattern, levels and multipliers and the loader.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "imaging/codecs/raw/raw_camera_table.h"
#include "imaging/codecs/raw/raw_identify.h"
#include "imaging/codecs/raw/raw_loaders.h"

namespace imaging {

namespace {

// Turns an identified maker, model and raw size into the settings a loader decodes with.
// RAWApplyCameraTable resets the shared state to defaults, picks a Canon or Nikon loader from the
// file's own bytes, and then lets MainRows override what differs for one camera. Cameras that
// MainRows does not know go to the Kodak or small-maker rows. A row therefore writes just its
// exceptions and relies on the reset and the loader choice having run before it. Some rows probe
// the stream to tell apart cameras that report the same model, and may rewrite the model name.
constexpr uint32_t MaxSide = 1 << 20;

// A prefix match, unlike RAWModelIs with full names: "E-20" also accepts a longer name such as
// "E-20N". A model shorter than the prefix fails at its terminating zero.
bool ModelStarts(const TIERAWState& S, const char* Prefix) {
  return std::strncmp(S.Model, Prefix, std::strlen(Prefix)) == 0;
}

void Margins(TIERAWState& S, int32_t Top, int32_t Left) {
  S.TopMargin = Top;
  S.LeftMargin = Left;
}

// Colors and Filters change together here because the reset leaves Colors at 3; a four-colour
// pattern set alone would keep the three-colour count.
void FourColors(TIERAWState& S, uint32_t Filters) {
  S.Colors = 4;
  S.Filters = Filters;
}

// Compression 34713 settles the matter except on the D100, which can carry that value over
// uncompressed data. There, bytes 15, 31, and so on up to 255 of the raw data are sampled: one
// non-zero byte among the sixteen means compressed, all zero means plain packed data. The stream
// is left moved.
bool NikonCompressed(TIERAWState& S) {
  if (S.TiffCompression != 34713) return false;
  if (!RAWModelIs(S, {"D100"})) return true;
  uint8_t buf[256];
  RAWSeek(S, S.DataOffset);
  RAWRead(S, buf, 256);
  for (int i = 15; i < 256; i += 16)
    if (buf[i]) return true;
  return false;
}

// Separates the E990 from the E995 by a byte histogram at a fixed offset. The four values, 0x00,
// 0x55, 0xAA and 0xFF, are each one bit pair repeated four times; a single one of them filling
// more than 400 of the 2000 bytes, over a fifth, decides for the E990.
bool E990Test(TIERAWState& S) {
  uint8_t buf[2000];
  int32_t count[256] = {};
  RAWSeek(S, 2383920);
  RAWRead(S, buf, 2000);
  for (uint8_t b : buf) ++count[b];
  for (int v : {0, 85, 170, 255})
    if (count[v] > 400) return true;
  return false;
}

// Checks 1024 groups of 12 bytes, 12288 bytes from the file's start. ANDing four bytes keeps a bit
// only if all four have it, so bits 0x30 must be set in bytes 2, 4, 7 and 9, and bits 0x03 in
// bytes 1, 6, 8 and 11. One failing group rejects the file.
bool E2100Test(TIERAWState& S) {
  uint8_t g[12];
  RAWSeek(S, 0);
  for (int i = 0; i < 1024; ++i) {
    RAWRead(S, g, 12);
    if (((g[2] & g[4] & g[7] & g[9]) & 0x30) != 0x30) return false;
    if (((g[1] & g[6] & g[8] & g[11]) & 0x03) != 0x03) return false;
  }
  return true;
}

// One non-zero byte in the file's last 424 decides for the DiMAGE Z2. The size test comes first
// because a shorter file would give a negative seek position.
bool Z2Test(TIERAWState& S) {
  if (S.FileSize < 424) return false;
  uint8_t tail[424];
  RAWSeek(S, S.FileSize - 424);
  RAWRead(S, tail, 424);
  for (uint8_t b : tail)
    if (b) return true;
  return false;
}

// Shared by both KD rows and the DiMAGE G models. The white level 15856 is 991 << 4, and 0x4D4D is
// TIFF's "MM" mark for big-endian data.
void KD400ZSettings(TIERAWState& S) {
  S.LoadRaw = unpacked_load_raw_be_shl4;
  S.RgbMax = 15856;
  S.Order = 0x4D4D;
  RAWSetPreMul(S, 1.42f, 0, 1.25f, 0);
}

// General Minolta settings come first and the two model families then replace them. Model[8] is
// the character right after the eight of "DiMAGE A" or "DiMAGE G": "DiMAGE A1" gives '1' and level
// 15916, other A models get 16380, which is 4095 << 2.
void MinoltaRows(TIERAWState& S) {
  S.LoadRaw = unpacked_load_raw_be_shl2;
  S.RgbMax = 15860;
  RAWSetPreMul(S, 1.42f, 0, 1.25f, 0);
  if (ModelStarts(S, "DiMAGE A")) {
    S.LoadRaw = bits12_load_raw;
    S.RgbMax = S.Model[8] == '1' ? 15916 : 16380;
  } else if (ModelStarts(S, "DiMAGE G")) {
    // A G model other than 4, 5 or 6 keeps its size and data offset, and -1 makes the white
    // balance come from wherever the stream stands.
    int64_t wb = -1;
    switch (S.Model[8]) {
      case '4':
        S.DataOffset = 5056;
        wb = 2078;
        RAWSetSize(S, 1716, 2304);
        break;
      case '5':
        S.DataOffset = 4016;
        wb = 1936;
        RAWSetSize(S, 1956, 2607);
        S.RawWidth = 2624;
        break;
      case '6':
        S.DataOffset = 4032;
        wb = 2030;
        RAWSetSize(S, 2136, 2848);
        break;
      default:
        break;
    }
    S.Filters = 0x61616161;
    RAWReadKDWhiteBalance(S, wb);
    // Has to stay last: it replaces the loader and white level set at the top of this function.
    KD400ZSettings(S);
  }
}

bool PhaseOneRows(TIERAWState& S) {
  // The raw height alone identifies the back. An unlisted height keeps the model name, the full
  // raw frame and zero margins, yet still gets the loader below.
  switch (S.RawHeight) {
    case 2060:
      RAWSetText(S.Model, "LightPhase");
      RAWSetSize(S, 2048, 3080);
      Margins(S, 5, 22);
      RAWSetPreMul(S, 1.331f, 0, 1.154f, 0);
      break;
    case 2682:
      RAWSetText(S.Model, "H10");
      RAWSetSize(S, 2672, 4012);
      Margins(S, 5, 26);
      break;
    case 4128:
      RAWSetText(S.Model, "H20");
      RAWSetSize(S, 4098, 4098);
      Margins(S, 20, 26);
      RAWSetPreMul(S, 1.963f, 0, 1.43f, 0);
      break;
    case 5488:
      RAWSetText(S.Model, "H25");
      RAWSetSize(S, 5458, 4098);
      Margins(S, 20, 26);
      RAWSetPreMul(S, 2.8f, 0, 1.2f, 0);
      break;
    default:
      break;
  }
  // Cropping an odd number of rows shifts the filter pattern by one row, so this must follow the
  // switch that sets the margin. A top margin of 5 gives 0x94949494; 20, or the default 0, gives
  // 0x49494949.
  S.Filters = (S.TopMargin & 1) ? 0x94949494 : 0x49494949;
  S.LoadRaw = phase_one_xor_load_raw;
  S.RgbMax = 0xFFFF;
  return true;
}

// The Canon rows keyed by raw width.
bool CanonWidthRows(TIERAWState& S) {
  // Models sharing a raw width share their geometry, so the model is asked only where the colours
  // differ. Margin plus visible size must stay within the raw frame: for width 3152, 64 + 3088
  // uses it fully. The default case must change nothing, since the caller uses this function as a
  // condition and goes on to later rows.
  switch (S.RawWidth) {
    case 2144:
      RAWSetSize(S, 1550, 2088);
      Margins(S, 8, 4);
      if (RAWModelIs(S, {"PowerShot G1"})) {
        FourColors(S, 0xB4B4B4B4);
        RAWSetPreMul(S, 1.446f, 1.405f, 1.016f, 0);
      } else {
        RAWSetPreMul(S, 1.785f, 0, 1.266f, 0);
      }
      return true;
    case 2224:
      RAWSetSize(S, 1448, 2176);
      Margins(S, 6, 48);
      RAWSetPreMul(S, 1.592f, 0, 1.261f, 0);
      return true;
    case 2376:
      RAWSetSize(S, 1720, 2312);
      Margins(S, 6, 12);
      if (RAWModelIs(S, {"PowerShot G2", "PowerShot S40"}))
        RAWSetPreMul(S, 1.965f, 0, 1.208f, 0);
      else
        RAWSetPreMul(S, 1.855f, 0, 1.339f, 0);
      return true;
    case 2672:
      RAWSetSize(S, 1960, 2616);
      Margins(S, 6, 12);
      RAWSetPreMul(S, 1.895f, 0, 1.403f, 0);
      return true;
    case 3152:
      RAWSetSize(S, 2056, 3088);
      Margins(S, 12, 64);
      S.RgbMax = 16000;
      if (RAWModelIs(S, {"EOS Kiss Digital"}))
        RAWSetPreMul(S, 1.882f, 0, 1.094f, 0);
      else
        RAWSetPreMul(S, 2.242f, 0, 1.245f, 0);
      return true;
    case 3160:
      RAWSetSize(S, 2328, 3112);
      Margins(S, 12, 44);
      RAWSetPreMul(S, 1.85f, 0, 1.53f, 0);
      return true;
    case 3344:
      RAWSetSize(S, 2472, 3288);
      Margins(S, 6, 4);
      RAWSetPreMul(S, 1.621f, 0, 1.528f, 0);
      return true;
    default:
      return false;
  }
}

// The first part of the table; False when no row matched.
bool MainRows(TIERAWState& S) {
  if (RAWModelIs(S, {"PowerShot 600"})) {
    RAWSetSize(S, 613, 854);
    FourColors(S, 0xE1E4E1E4);
    S.LoadRaw = canon_row1120_load_raw;
    RAWSetPreMul(S, 1.137f, 1.257f, 0, 0);
  } else if (RAWModelIs(S, {"PowerShot A5", "PowerShot A5 Zoom"})) {
    RAWSetSize(S, 776, 960);
    S.RawWidth = 992;
    FourColors(S, 0x1E4E1E4E);
    S.LoadRaw = canon_pack10_load_raw;
    RAWSetPreMul(S, 1.5842f, 1.2966f, 1.0419f, 0);
  } else if (RAWModelIs(S, {"PowerShot A50"})) {
    RAWSetSize(S, 968, 1290);
    S.RawWidth = 1320;
    FourColors(S, 0x1B4E4B1E);
    S.LoadRaw = canon_pack10_load_raw;
    RAWSetPreMul(S, 1.75f, 1.381f, 0, 1.182f);
  } else if (RAWModelIs(S, {"PowerShot Pro70"})) {
    RAWSetSize(S, 1024, 1552);
    FourColors(S, 0x1E4B4E1B);
    S.LoadRaw = canon_pack10_load_raw;
    RAWSetPreMul(S, 1.389f, 1.343f, 0, 1.034f);
  } else if (RAWModelIs(S, {"PowerShot Pro90 IS"})) {
    // This row stands above the width rows so that the model name wins over a raw width they may
    // also list. Height and loader stay as chosen earlier.
    S.Width = 1896;
    FourColors(S, 0xB4B4B4B4);
    RAWSetPreMul(S, 1.496f, 1.509f, 0, 1.009f);
  } else if (S.IsCanon && CanonWidthRows(S)) {
  } else if (RAWModelIs(S, {"EOS-1D"})) {
    // Canon models from here on are reached only when their raw width is not among the width rows.
    // The loader is still the one picked from the file signature.
    RAWSetSize(S, 1662, 2496);
    S.DataOffset = 288912;
    RAWSetPreMul(S, 1.976f, 0, 1.282f, 0);
  } else if (RAWModelIs(S, {"EOS-1DS"})) {
    RAWSetSize(S, 2718, 4082);
    S.DataOffset = 289168;
    S.RgbMax = 14464;
    RAWSetPreMul(S, 1.66f, 0, 1.13f, 0);
  } else if (RAWModelIs(S, {"EOS-1D Mark II", "EOS 20D"})) {
    RAWSetSize(S, 2348, 3522);
    // The raw size is the margins plus the visible area: 12 + 2348 = 2360 rows and 74 + 3522 =
    // 3596 columns. Change these numbers together.
    S.RawHeight = 2360;
    S.RawWidth = 3596;
    Margins(S, 12, 74);
    S.Colors = 3;
    // Restores the default pattern, which the signature test replaces with 0x61616161 for Canon
    // files that are not CIFF.
    S.Filters = 0x94949494;
    RAWSetPreMul(S, 1.95f, 0, 1.36f, 0);
  } else if (RAWModelIs(S, {"EOS-1Ds Mark II"})) {
    RAWSetSize(S, 3336, 5010);
    S.RawHeight = 3349;
    S.RawWidth = 5108;
    Margins(S, 13, 98);
    S.Colors = 3;
    S.Filters = 0x94949494;
    S.RgbMax = 14848;
    RAWSetPreMul(S, 1.609f, 0, 1.848f, 0);
  } else if (RAWModelIs(S, {"EOS D2000C"})) {
    S.Black = 800;
    RAWSetPreMul(S, 0, 0, 1.25f, 0);
  } else if (RAWModelIs(S, {"D1", "D1H"})) {
    S.Filters = 0x16161616;
    if (RAWModelIs(S, {"D1"}))
      RAWSetPreMul(S, 0.838f, 0, 1.095f, 0);
    else
      RAWSetPreMul(S, 2.301f, 0, 1.129f, 0);
  } else if (RAWModelIs(S, {"D1X"})) {
    S.Width = 4024;
    S.Filters = 0x16161616;
    S.YMag = 2;
    RAWSetPreMul(S, 1.91f, 0, 1.22f, 0);
  } else if (RAWModelIs(S, {"D100"})) {
    // True when the compression value says compressed but NikonCompressed found plain data.
    // RawWidth must be computed before Width grows: 3000 becomes a raw width of 3006 and a visible
    // width of 3003, while the reverse order would give 3009.
    if (S.TiffCompression == 34713 && S.LoadRaw == nikon_bits12_load_raw) {
      S.RawWidth = S.Width + 6;
      S.Width += 3;
    }
    S.Filters = 0x61616161;
    S.RgbMax = 15632;
    RAWSetPreMul(S, 2.374f, 0, 1.677f, 0);
  } else if (RAWModelIs(S, {"D2H"})) {
    S.Width = 2482;
    S.LeftMargin = 6;
    S.Filters = 0x49494949;
    RAWSetPreMul(S, 2.8f, 0, 1.2f, 0);
  } else if (RAWModelIs(S, {"D70"})) {
    S.Filters = 0x16161616;
    RAWSetPreMul(S, 2.043f, 0, 1.625f, 0);
  } else if (RAWModelIs(S, {"E950"})) {
    RAWSetSize(S, 1203, 1616);
    FourColors(S, 0x4B4B4B4B);
    S.LoadRaw = bits10_gap_load_raw;
    RAWSetMatrixE950(S);
    RAWSetPreMul(S, 1.18193f, 0, 1.16452f, 1.1725f);
  } else if (RAWModelIs(S, {"E990"})) {
    RAWSetSize(S, 1540, 2064);
    S.Colors = 4;
    if (E990Test(S)) {
      S.Filters = 0xB4B4B4B4;
      RAWSetMatrixE950(S);
      RAWSetPreMul(S, 1.196f, 1.246f, 1.018f, 0);
    } else {
      // Renaming cannot trigger another row, as the chain ends with this branch; it makes later
      // code see the corrected model.
      RAWSetText(S.Model, "E995");
      S.Filters = 0xE1E1E1E1;
      RAWSetPreMul(S, 1.253f, 1.178f, 0, 1.035f);
    }
  } else if (RAWModelIs(S, {"E2100"})) {
    S.Width = 1616;
    if (E2100Test(S)) {
      S.Height = 1206;
      S.LoadRaw = pack12_swapped_load_raw;
      RAWSetPreMul(S, 1.945f, 0, 1.04f, 0);
    } else {
      // No loader is set here, so the one chosen by the NIKON test stays in force.
      RAWSetText(S.Model, "E2500");
      S.Height = 1204;
      FourColors(S, 0x4B4B4B4B);
      RAWSetPreMul(S, 1.3f, 1.3f, 0, 1.148f);
    }
  } else if (RAWModelIs(S, {"E4300"})) {
    RAWSetSize(S, 1710, 2288);
    S.Filters = 0x16161616;
    // Size and pattern above serve both cameras. The new maker does not lead into MinoltaRows,
    // because that test belongs to the same else-if chain.
    if (Z2Test(S)) {
      RAWSetText(S.Make, "Minolta");
      RAWSetText(S.Model, "DiMAGE Z2");
      S.LoadRaw = pack12_swapped_load_raw;
    }
  } else if (RAWModelIs(S, {"E4500"})) {
    RAWSetSize(S, 1708, 2288);
    FourColors(S, 0xB4B4B4B4);
    RAWSetPreMul(S, 1.3f, 1.3f, 0, 1.148f);
  } else if (RAWModelIs(S, {"E5000", "E5700"})) {
    FourColors(S, 0xB4B4B4B4);
    RAWSetPreMul(S, 1.3f, 1.3f, 0, 1.148f);
  } else if (RAWModelIs(S, {"E5400", "E8700", "E8800"})) {
    S.Filters = 0x16161616;
    if (RAWModelIs(S, {"E5400"}))
      RAWSetPreMul(S, 1.7f, 0, 1.344f, 0);
    else
      RAWSetPreMul(S, 2.131f, 0, 1.3f, 0);
  } else if (RAWModelIs(S, {"FinePixS2Pro"})) {
    RAWSetSize(S, 3584, 3583);
    S.Filters = 0x61616161;
    S.LoadRaw = fuji_s2pro_load_raw;
    S.Black = 512;
    RAWSetPreMul(S, 1.424f, 0, 1.718f, 0);
  } else if (RAWModelIs(S, {"FinePix S5000"})) {
    RAWSetSize(S, 2499, 2500);
    S.Filters = 0x49494949;
    S.LoadRaw = fuji_diagonal_load_raw_1472;
    S.RgbMax = 0xF800;
    RAWSetPreMul(S, 1.639f, 0, 1.438f, 0);
  } else if (RAWModelIs(S, {"FinePix S7000", "FinePix E550"})) {
    RAWSetSize(S, 3587, 3588);
    S.Filters = 0x49494949;
    S.LoadRaw = fuji_diagonal_load_raw_2048;
    S.RgbMax = 0xF800;
    if (RAWModelIs(S, {"FinePix S7000"}))
      RAWSetPreMul(S, 1.62f, 0, 1.38f, 0);
    else
      RAWSetPreMul(S, 1.45f, 0, 1.25f, 0);
  } else if (RAWModelIs(S, {"FinePix F700", "FinePix S20Pro"})) {
    RAWSetSize(S, 2523, 2524);
    S.Filters = 0x49494949;
    S.LoadRaw = fuji_dual_diagonal_load_raw;
    // 0x3E00 is a quarter of the 0xF800 used by the other diagonal loaders, so loader and white
    // level have to be changed as a pair.
    S.RgbMax = 0x3E00;
    RAWSetPreMul(S, 1.639f, 0, 1.438f, 0);
  } else if (RAWModelIs(S, {"Digital Camera KD-400Z"})) {
    RAWSetSize(S, 1712, 2312);
    S.RawWidth = 2336;
    S.DataOffset = 4034;
    RAWReadKDWhiteBalance(S, 2032);
    KD400ZSettings(S);
  } else if (RAWModelIs(S, {"Digital Camera KD-510Z"})) {
    RAWSetSize(S, 1956, 2607);
    S.RawWidth = 2624;
    S.DataOffset = 4032;
    S.Filters = 0x61616161;
    RAWReadKDWhiteBalance(S, 2032);
    KD400ZSettings(S);
  } else if (strcasecmp(S.Make, "MINOLTA") == 0) {
    MinoltaRows(S);
  } else if (RAWModelIs(S, {"*ist D"})) {
    RAWSetSize(S, 2024, 3040);
    S.DataOffset = 0x10000;
    S.LoadRaw = unpacked_load_raw_be_shl2;
    RAWSetPreMul(S, 1.76f, 1.07f, 0, 0);
  } else if (RAWModelIs(S, {"Optio S"})) {
    RAWSetSize(S, 1544, 2068);
    S.RawWidth = 3136;
    S.LoadRaw = bits12_load_raw;
    RAWSetPreMul(S, 1.506f, 0, 1.152f, 0);
  } else if (RAWModelIs(S, {"Optio S4"})) {
    RAWSetSize(S, 1737, 2324);
    S.RawWidth = 3520;
    S.LoadRaw = bits12_load_raw;
    RAWSetPreMul(S, 1.308f, 0, 1.275f, 0);
  } else if (RAWMakeIs(S, "Phase One")) {
    PhaseOneRows(S);
  } else if (RAWModelIs(S, {"Ixpress"})) {
    RAWSetSize(S, 4084, 4080);
    S.Filters = 0x49494949;
    S.LoadRaw = ixpress_reverse_load_raw;
    S.RgbMax = 0xFFFF;
    RAWSetPreMul(S, 1.963f, 0, 1.43f, 0);
  } else if (RAWMakeIs(S, "Sinar") && [&] {
               char sig[4];
               // The probe runs only for Sinar files, since && stops at a different maker; other
               // cameras keep their stream position.
               RAWSeek(S, 0);
               RAWRead(S, sig, 4);
               return std::memcmp(sig, "8BPS", 4) == 0;
             }()) {
    // In a Photoshop header the height is at byte 14 and the width follows at 18, so the two reads
    // must keep this order.
    RAWSeek(S, 14);
    // The limit is applied while the value is unsigned: 0xFFFFFFFF becomes 1048576, whereas
    // converting first would give -1.
    S.Height = int32_t(std::min<uint32_t>(RAWGet4(S), MaxSide));
    S.Width = int32_t(std::min<uint32_t>(RAWGet4(S), MaxSide));
    S.DataOffset = 68;
    S.Filters = 0x61616161;
    S.LoadRaw = unpacked_load_raw_be;
    S.RgbMax = 0xFFFF;
  } else if (RAWMakeIs(S, "Leaf")) {
    // Only a portrait frame changes the pattern; landscape and square ones keep the default.
    if (S.Width < S.Height) S.Filters = 0x16161616;
    S.LoadRaw = unpacked_load_raw_be;
    S.RgbMax = 0xFFFF;
    RAWSetPreMul(S, 1.1629f, 0, 1.3556f, 0);
  } else if (RAWModelIs(S, {"DIGILUX 2", "DMC-LC1"})) {
    RAWSetSize(S, 1928, 2568);
    S.DataOffset = 1024;
    S.LoadRaw = unpacked_load_raw_le_shr2;
    RAWSetPreMul(S, 1.883f, 0, 1.367f, 0);
  } else if (RAWModelIs(S, {"E-1"})) {
    S.Filters = 0x61616161;
    S.LoadRaw = unpacked_load_raw_le_shr2;
    RAWSetPreMul(S, 1.57f, 0, 1.48f, 0);
  } else if (RAWModelIs(S, {"E-10"})) {
    S.LoadRaw = unpacked_load_raw_be_shr2;
    RAWSetPreMul(S, 1.43f, 0, 1.77f, 0);
  } else if (ModelStarts(S, "E-20")) {
    S.LoadRaw = unpacked_load_raw_be_shr2;
    S.Black = 640;
    RAWSetPreMul(S, 1.43f, 0, 1.77f, 0);
  } else if (RAWModelIs(S, {"C5050Z", "C8080WZ"})) {
    S.Filters = 0x16161616;
    S.LoadRaw = olympus_interlaced_load_raw;
    if (RAWModelIs(S, {"C5050Z"}))
      RAWSetPreMul(S, 1.533f, 0, 1.88f, 0);
    else
      RAWSetPreMul(S, 2.335f, 0, 1.323f, 0);
  } else if (RAWModelIs(S, {"C5060WZ"})) {
    S.LoadRaw = olympus_interlaced_load_raw;
    RAWSetPreMul(S, 2.285f, 0, 1.023f, 0);
  } else if (RAWModelIs(S, {"N DIGITAL"})) {
    RAWSetSize(S, 2047, 3072);
    S.DataOffset = 6656;
    S.Filters = 0x61616161;
    S.LoadRaw = bits12_load_raw;
    RAWSetPreMul(S, 1.366f, 0, 1.251f, 0);
  } else if (RAWModelIs(S, {"DSC-F828"})) {
    RAWSetSize(S, 2460, 3288);
    S.RawWidth = 3360;
    S.LeftMargin = 5;
    FourColors(S, 0xB4B4B4B4);
    S.LoadRaw = sony_f828_load_raw;
    RAWSetMatrixF828(S);
    RAWSetPreMul(S, 1.512f, 1.02f, 1.405f, 0);
  } else {
    // Failed tests leave the settings untouched, so the maker tables tried next still start from
    // the defaults.
    return false;
  }
  return true;
}

}  // namespace

int32_t RAWApplyCameraTable(TIERAWState& S) {
  // No sensor comes near this size; the rows' arithmetic on larger ones would overflow.
  if (S.RawWidth > int32_t(MaxSide) || S.RawHeight > int32_t(MaxSide)) {
    RAWSetAbort(S);
    return 1;
  }
  // Null stands for "no loader found" and is tested at the end, so a loader from an earlier use of
  // the state must not survive.
  S.LoadRaw = nullptr;
  // Visible size starts as the full raw frame, which is what a row that sets no size keeps.
  S.Height = S.RawHeight;
  S.Width = S.RawWidth;
  S.TopMargin = S.LeftMargin = 0;
  S.Colors = 3;
  S.Filters = 0x94949494;
  S.Black = 0;
  S.IsCMY = S.IsFoveon = S.UseCoeff = false;
  // Has to precede the rows: RAWSetPreMul leaves an entry alone when given 0, which means 1 only
  // because of this loop.
  for (float& p : S.PreMul) p = 1;
  std::memset(S.Coeff, 0, sizeof(S.Coeff));
  S.XMag = S.YMag = 1;
  S.RgbMax = 0x4000;
  S.IsCanon = RAWMakeIs(S, "Canon");

  if (S.IsCanon) {
    char sig[8];
    // A CIFF file has a two-byte order mark and a four-byte offset before its signature, hence
    // position 6.
    RAWSeek(S, 6);
    RAWRead(S, sig, 8);
    if (std::memcmp(sig, "HEAPCCDR", 8) != 0) {
      S.Filters = 0x61616161;
      S.LoadRaw = predictive_huffman_load_raw;
    } else if (S.RawWidth != 0) {
      S.LoadRaw = canon_compressed_load_raw;
    }
  }
  // Must run before MainRows, whose D100 row compares the loader chosen here.
  if (RAWMakeIs(S, "NIKON")) S.LoadRaw = NikonCompressed(S) ? nikon_compressed_load_raw : nikon_bits12_load_raw;

  bool unsupported = false;
  if (!MainRows(S)) {
    // The small-maker result can be ignored: a file no row matched is refused below if it has no
    // loader, while a Canon or Nikon file that already has one is accepted with the defaults.
    if (strcasecmp(S.Make, "KODAK") != 0)
      RAWSmallMakerRows(S);
    else
      RAWKodakRows(S, unsupported);
  }
  if (unsupported || !S.LoadRaw || S.Height == 0) return 1;
  RAWFinishIdentification(S);
  return 0;
}

}  // namespace imaging
