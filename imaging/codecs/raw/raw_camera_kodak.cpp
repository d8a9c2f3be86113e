// The camera table's rows for the small makers and the Kodak block.
#include <cstring>
#include <strings.h>

#include "imaging/codecs/raw/raw_camera_table.h"
#include "imaging/codecs/raw/raw_loaders.h"

namespace imaging {

namespace {


// Overrides the colour pattern set at the start of RAWKodakRows, so it has to run after that
// assignment.
void Monochrome(TIERAWState& S) {
  S.Colors = 1;
  S.Filters = 0;
}

// Kodak cameras whose model only sets multipliers, levels or margins.
void KodakModelRows(TIERAWState& S) {
  // The three matchers differ: is wants the exact text, model2 compares only the first six
  // characters of Model2, and pro ignores case but still compares the whole string, so "DCS Pro
  // 14n" does not catch "DCS Pro 14nx".
  const auto is = [&](const char* m) { return std::strcmp(S.Model, m) == 0; };
  const auto model2 = [&](const char* m) { return std::strncmp(S.Model2, m, 6) == 0; };
  const auto pro = [&](const char* m) { return strcasecmp(S.Model, m) == 0; };
  if (is("NC2000F")) {
    // The width is reduced relative to what the state already holds, here and in the rows below,
    // so running this function twice on one state would cut it twice.
    S.Width -= 4;
    S.LeftMargin = 1;
    S.CurveLength = 176;
    RAWSetPreMul(S, 1.509f, 0, 2.686f, 0);
  } else if (is("EOSDCS3B") || is("EOSDCS1") || is("DCS420") || is("DCS460")) {
    S.Width -= 4;
    S.LeftMargin = 2;
    // These four models share width and margin and differ only in their multipliers.
    if (is("EOSDCS3B")) RAWSetPreMul(S, 1.629f, 0, 2.767f, 0);
    if (is("EOSDCS1")) RAWSetPreMul(S, 1.386f, 0, 2.405f, 0);
    if (is("DCS420")) RAWSetPreMul(S, 1.327f, 0, 2.074f, 0);
    if (is("DCS460")) RAWSetPreMul(S, 1.724f, 0, 2.411f, 0);
  } else if (is("DCS460A")) {
    S.Width -= 4;
    S.LeftMargin = 2;
    Monochrome(S);
  } else if (is("DCS315C") || is("DCS330C")) {
    S.Black = 32;
    if (is("DCS315C"))
      RAWSetPreMul(S, 0, 1.068f, 1.036f, 0);
    else
      RAWSetPreMul(S, 0, 1.012f, 1.804f, 0);
  } else if (is("DCS520C") || is("DCS620C")) {
    S.Black = 720;
    if (is("DCS520C"))
      RAWSetPreMul(S, 1.006f, 0, 1.858f, 0);
    else
      RAWSetPreMul(S, 0, 1.002f, 1.818f, 0);
  } else if (is("DCS560C")) {
    S.Black = 750;
    RAWSetPreMul(S, 0, 1.053f, 1.703f, 0);
  } else if (is("DCS62$")) {
    S.Black = 740;
    S.IsCMY = true;
    RAWSetPreMul(S, 1.486f, 0, 1.28f, 0);
  } else if (is("DCS660C")) {
    S.Black = 855;
    RAWSetPreMul(S, 1.156f, 0, 1.626f, 0);
  } else if (is("DCS660M")) {
    S.Black = 855;
    Monochrome(S);
  } else if (is("DCS72$")) {
    S.IsCMY = true;
    RAWSetPreMul(S, 1.35f, 0, 1.18f, 0);
  } else if (is("DCS760M")) {
    Monochrome(S);
  } else if (is("DCS760C")) {
    RAWSetPreMul(S, 1.06f, 0, 1.72f, 0);
  } else if (is("ProBack")) {
    RAWSetPreMul(S, 1.06f, 0, 1.385f, 0);
  } else if (model2("PB645C")) {
    RAWSetPreMul(S, 1.0497f, 0, 1.3306f, 0);
  } else if (model2("PB645H")) {
    RAWSetPreMul(S, 1.201f, 0, 1.5061f, 0);
  } else if (model2("PB645M")) {
    RAWSetPreMul(S, 1.01755f, 0, 1.5424f, 0);
  } else if (pro("DCS Pro 14n")) {
    RAWSetPreMul(S, 0, 1.0323f, 1.258f, 0);
  } else if (pro("DCS Pro 14nx")) {
    RAWSetPreMul(S, 1.336f, 0, 1.3155f, 0);
  } else if (pro("DCS Pro SLR/c")) {
    RAWSetPreMul(S, 1.425f, 0, 1.293f, 0);
  } else if (pro("DCS Pro SLR/n")) {
    RAWSetPreMul(S, 1.324f, 0, 1.483f, 0);
  }
}

// The small Kodak cameras, recognised by model after the compression choice.
void SmallKodakRows(TIERAWState& S) {
  // Separates the two frame sizes of the DC25 and DC20 rows: above 99999 bytes a row has 501 of
  // 512 stored columns, otherwise 249 of 256.
  const bool large = S.FileSize > 99999;
  // A substring match, after which the model text is reduced to the short name; the DC20 test
  // further down needs the exact text.
  if (std::strstr(S.Model, "DC25")) {
    RAWSetText(S.Model, "DC25");
    S.Height = 242;
    if (large) {
      S.Width = 501;
      S.RawWidth = 512;
      // Both DC25 offsets equal 15424 + RawWidth + 1: 15937 for 512 columns and 15681 for 256.
      S.DataOffset = 15937;
    } else {
      S.Width = 249;
      S.RawWidth = 256;
      S.DataOffset = 15681;
    }
    // No matrix is set for these four colours, so unless UseCoeff is already set
    // RAWFinishIdentification derives one with CMYGCoefficients. The DC20 row sets its own and
    // skips that.
    S.Colors = 4;
    S.Filters = 0xB4B4B4B4;
    S.LoadRaw = kodak_easy_load_raw;
  } else if (std::strcmp(S.Model, "Digital Camera 40") == 0) {
    RAWSetText(S.Model, "DC40");
    RAWSetSize(S, 512, 768);
    S.DataOffset = 1152;
    S.LoadRaw = radc_load_raw;
  } else if (std::strstr(S.Model, "DC50")) {
    RAWSetText(S.Model, "DC50");
    RAWSetSize(S, 512, 768);
    S.DataOffset = 0x4D00;
    S.LoadRaw = radc_load_raw;
  } else if (std::strstr(S.Model, "DC120")) {
    RAWSetText(S.Model, "DC120");
    RAWSetSize(S, 976, 848);
    // Replaces the loader that the compression switch chose, which for compression 7 was
    // predictive_huffman_load_raw.
    S.LoadRaw = S.TiffCompression == 7 ? kodak_ycc_jpeg_load_raw : dc120_load_raw;
  } else if (std::strcmp(S.Model, "DC20") == 0) {
    S.Height = 242;
    if (large) {
      S.Width = 501;
      S.RawWidth = 512;
    } else {
      S.Width = 249;
      S.RawWidth = 256;
    }
    // Follows from the stored width just chosen: 513 for the large frame and 257 for the small
    // one.
    S.DataOffset = uint32_t(S.RawWidth + 1);
    S.Colors = 4;
    S.Filters = 0x8D8D8D8D;
    RAWSetMatrixDC20(S, 0.5f);
    RAWSetPreMul(S, 1, 1.179f, 1.209f, 1.036f);
    S.LoadRaw = kodak_easy_load_raw;
  }
}

}  // namespace

// The first matching row wins and the makers Rollei and SIGMA are tested before any model name.
// False means that no row matched and that nothing was set here.
bool RAWSmallMakerRows(TIERAWState& S) {
  if (RAWMakeIs(S, "Rollei")) {
    // An unlisted RawWidth keeps the size and margins already in the state, but still gets the
    // pattern, loader and multipliers below.
    if (S.RawWidth == 1316) {
      RAWSetSize(S, 1030, 1300);
      S.TopMargin = 1;
      S.LeftMargin = 6;
    } else if (S.RawWidth == 2568) {
      RAWSetSize(S, 1960, 2560);
      S.TopMargin = 2;
      S.LeftMargin = 8;
    }
    S.Filters = 0x16161616;
    S.LoadRaw = rollei_pairs_load_raw;
    RAWSetPreMul(S, 1.8f, 0, 1.3f, 0);
  } else if (RAWMakeIs(S, "SIGMA")) {
    // Height and width are matched independently, so a short frame can be combined with a wide
    // one.
    if (S.RawHeight == 763) {
      S.Height = 756;
      S.TopMargin = 2;
    } else if (S.RawHeight == 1531) {
      S.Height = 1514;
      S.TopMargin = 7;
    }
    if (S.RawWidth == 1152) {
      S.Width = 1136;
      S.LeftMargin = 8;
    } else if (S.RawWidth == 2304) {
      S.Width = 2271;
      S.LeftMargin = 17;
    }
    // A frame less than half as high as it is wide gets doubled rows: 756 x 2271 does, as 1512 <
    // 2271, while 1514 x 2271 and 756 x 1136 do not.
    if (int64_t(S.Height) * 2 < S.Width) S.YMag = 2;
    S.Filters = 0;
    S.IsFoveon = true;
    S.LoadRaw = foveon_huffman_load_raw;
    RAWSetPreMul(S, 1.179f, 1, 0.713f, 0);
    if (std::strcmp(S.Model, "SD10") == 0) {
      // Scales what RAWSetPreMul just stored, giving about 2.44 and 1.64. It has to come before
      // RAWSetMatrixFoveon, which multiplies these values into the matrix.
      S.PreMul[0] *= 2.07f;
      S.PreMul[2] *= 2.3f;
    }
    RAWSetMatrixFoveon(S);
    S.RgbMax = 5600;
  } else if (RAWModelIs(S, {"PC-CAM 600"})) {
    RAWSetSize(S, 768, 1024);
    S.DataOffset = 1024;
    S.Filters = 0x49494949;
    S.LoadRaw = eight_bit_load_raw;
    RAWSetPreMul(S, 1.14f, 0, 2.73f, 0);
  } else if (RAWModelIs(S, {"QV-2000UX"})) {
    RAWSetSize(S, 1208, 1632);
    S.DataOffset = 3264;
    S.LoadRaw = eight_bit_load_raw;
  } else if (RAWModelIs(S, {"QV-3*00EX"})) {
    RAWSetSize(S, 1546, 2070);
    // Stored rows are ten columns wider than the picture, so the width set above cannot stand in
    // for RawWidth.
    S.RawWidth = 2080;
    S.LoadRaw = eight_bit_load_raw;
  } else if (RAWModelIs(S, {"QV-4000"})) {
    RAWSetSize(S, 1700, 2260);
    S.LoadRaw = unpacked_load_raw_be_shr2;
  } else if (RAWModelIs(S, {"QV-5700"})) {
    RAWSetSize(S, 1924, 2576);
    S.LoadRaw = qv5700_pack10_load_raw;
  } else if (RAWModelIs(S, {"EX-P600"})) {
    RAWSetSize(S, 2142, 2844);
    S.RawWidth = 4288;
    S.LoadRaw = bits12_load_raw;
    RAWSetPreMul(S, 2.356f, 1.069f, 0, 0);
  } else if (RAWMakeIs(S, "Nucore")) {
    S.Filters = 0x61616161;
    S.LoadRaw = nucore_load_raw;
  } else {
    return false;
  }
  return true;
}

// The result is true on every path; a compression without a loader is reported through
// Unsupported, which is otherwise left as the caller set it.
bool RAWKodakRows(TIERAWState& S, bool& Unsupported) {
  // The default pattern comes first so that the monochrome models can clear it in KodakModelRows.
  S.Filters = 0x61616161;
  KodakModelRows(S);
  switch (S.TiffCompression) {
    case 0:
    case 1:
      S.LoadRaw = kodak_easy_load_raw;
      break;
    case 7:
      S.LoadRaw = predictive_huffman_load_raw;
      break;
    // Accepted without choosing a loader, so LoadRaw keeps its earlier value unless SmallKodakRows
    // sets one.
    case 32867:
      break;
    case 65000:
      if (S.Photometric == 32803) {
        S.LoadRaw = kodak_65000_load_raw;
      } else {
        S.LoadRaw = kodak_65000_ycc_load_raw;
        // Rounds both sides up to even, so 1025 becomes 1026 and 1024 stays; the pattern is
        // cleared as well, which rules out the green split in RAWFinishIdentification.
        S.Height = (S.Height + 1) & ~1;
        S.Width = (S.Width + 1) & ~1;
        S.Filters = 0;
      }
      break;
    default:
      Unsupported = true;
      // Leaves before SmallKodakRows, so even a listed small camera is unsupported with an unknown
      // compression; changes made by KodakModelRows remain.
      return true;
  }
  // Must follow the switch, because its rows replace the loader chosen there; run earlier, the
  // DC40 would lose radc_load_raw to the generic choice.
  SmallKodakRows(S);
  return true;
}

}  // namespace imaging
