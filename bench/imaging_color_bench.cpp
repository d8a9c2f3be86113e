// Colour management: a 4000 x 3000 RGB picture through a matrix-shaper profile (Adobe RGB
// compatible, from the test fixtures) into sRGB, ours (TIEICC.ConvertBitmap, and row by row
// through the colour hook as the JPEG reader calls it) against Little CMS's own transform
// called directly on the same rows.
#include <lcms2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_icc.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"

using namespace imaging;

namespace {

constexpr int32_t W = 4000, H = 3000;

std::vector<uint8_t> Profile() {
  std::ifstream f(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/color/adobergb.icc", std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint64_t Checksum(TIEBitmap& B) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < H; y += 97) {
    const auto* r = static_cast<const uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < W * 3; x += 31) h = (h ^ r[x]) * 1099511628211ull;
  }
  return h;
}

void Compare(const std::vector<uint8_t>& Raw) {
  auto ours = imaging_bench::BarkTexture(W, H, 1);
  auto peer = imaging_bench::BarkTexture(W, H, 1);
  TIEICC srgb;
  srgb.LoadSRGB();

  // The peer: the engine's own transform between the same two profiles.
  auto peerTransform = [&](cmsUInt32Number InFormat) {
    cmsHPROFILE in = cmsOpenProfileFromMem(Raw.data(), cmsUInt32Number(Raw.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(out, 2.1);
    cmsHTRANSFORM t = cmsCreateTransform(in, InFormat, out, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return t;
  };
  // Rows in place.
  auto peerConvert = [&](TIEBitmap& B, cmsUInt32Number InFormat) {
    cmsHTRANSFORM t = peerTransform(InFormat);
    for (int32_t y = 0; y < H; ++y) {
      void* row = B.ScanLine(y);
      cmsDoTransform(t, row, row, W);
    }
    cmsDeleteTransform(t);
  };

  const int rounds = peer_compare::Rounds(11);
  peer_compare::TMedians m = peer_compare::TimeAlternately(
      rounds,
      [&] {
        TIEICC icc;
        icc.LoadFromBuffer(Raw.data(), int64_t(Raw.size()));
        icc.ConvertBitmap(*ours, ie24RGB, srgb);
      },
      [&] { peerConvert(*peer, TYPE_BGR_8); });
  std::printf("ConvertBitmap: ours %.1f ms, Little CMS %.1f ms, checksums %s\n", m.Ours * 1e3, m.Peer * 1e3,
              Checksum(*ours) == Checksum(*peer) ? "equal" : "DIFFER");
  peer_compare::PrintRow("ICC ConvertBitmap 4000 x 3000 RGB, matrix-shaper to sRGB", m.Ours * 1e3, m.Peer * 1e3,
                         "ms", 1.1);

  // The colour hook, as the JPEG reader calls it: R, G, B rows in, B, G, R rows out.
  std::vector<uint8_t> rgbRow(size_t(W) * 3);
  const auto* src = static_cast<const uint8_t*>(ours->ScanLine(H / 2));
  for (int32_t x = 0; x < W; ++x) {
    rgbRow[3 * x] = src[3 * x + 2];
    rgbRow[3 * x + 1] = src[3 * x + 1];
    rgbRow[3 * x + 2] = src[3 * x];
  }
  IEEnableCMS = true;
  m = peer_compare::TimeAlternately(
      rounds,
      [&] {
        TIOParamsVals p(nullptr);
        p.GetInputICCProfile()->LoadFromBuffer(Raw.data(), int64_t(Raw.size()));
        for (int32_t y = 0; y < H; ++y) IEConvertColorRow(rgbRow.data(), iecRGB, ours->ScanLine(y), &p, W, iecBGR);
      },
      [&] {
        cmsHTRANSFORM t = peerTransform(TYPE_RGB_8);
        for (int32_t y = 0; y < H; ++y) cmsDoTransform(t, rgbRow.data(), peer->ScanLine(y), W);
        cmsDeleteTransform(t);
      });
  IEEnableCMS = false;
  std::printf("colour hook rows: ours %.1f ms, Little CMS %.1f ms, checksums %s\n", m.Ours * 1e3, m.Peer * 1e3,
              Checksum(*ours) == Checksum(*peer) ? "equal" : "DIFFER");
  peer_compare::PrintRow("ICC colour hook, 3000 rows of 4000 RGB, matrix-shaper to sRGB", m.Ours * 1e3, m.Peer * 1e3,
                         "ms", 1.1);
}

}  // namespace

int main() {
  IEStaticInit();
  const std::vector<uint8_t> raw = Profile();
  if (raw.empty()) {
    std::printf("the Adobe-RGB-compatible test profile is missing\n");
    return 1;
  }
  Compare(raw);
  IEStaticFinal();
  return 0;
}
