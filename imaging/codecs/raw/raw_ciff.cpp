// CIFF heaps: maker and model, raw size, decoder table number and the camera white balance.
#include <cstring>

#include "imaging/codecs/raw/raw_huffman.h"
#include "imaging/codecs/raw/raw_identify.h"

namespace imaging {

namespace {

// Which block of the colour table tag 50 holds the multipliers of white-balance index w.
constexpr int32_t WBBlock[6] = {1, 2, 3, 4, 5, 1};
// The 10D's order of the white-balance table of tag 4265.
constexpr int32_t WB10DIndex[10] = {0, 1, 3, 4, 5, 6, 0, 0, 2, 8};

// The keys that alternate over the words of the white-sample block.
constexpr uint16_t WhiteSampleKeys[2] = {0x410C, 0x3D93};

void ReadMultipliers(TIERAWState& S) {
  const float a = RAWGet2(S), b = RAWGet2(S), c = RAWGet2(S), d = RAWGet2(S);
  if (a != 0) S.CameraRed = b / a;
  S.CameraBlue = d != 0 ? c / d : c;
}

bool ModelIs(const TIERAWState& S, const char* Name) { return std::strcmp(S.Model, Name) == 0; }

}  // namespace

void ParseCIFF(TIERAWState& S, int64_t Offset, int64_t Length, int32_t Depth) {
  if (Depth > RAWMaxCIFFDepth || Length < 4) return;
  RAWSeek(S, Offset + Length - 4);
  const int64_t dir = Offset + int64_t(RAWGet4(S));
  const int32_t count = RAWOpenDirectory(S, dir, 10);
  // -1 until tag 4138 of this same directory gives the index.
  int32_t wbi = -1;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t tag = RAWGet2(S);
    const uint32_t size = RAWGet4(S);
    const int64_t value = Offset + int64_t(RAWGet4(S));
    const int64_t next = RAWTell(S);
    if ((tag >> 8) == 0x28 || (tag >> 8) == 0x30) {
      ParseCIFF(S, value, size, Depth + 1);
      RAWSeek(S, next);
      continue;
    }
    switch (tag) {
      case 2058: {
        RAWSeek(S, value);
        RAWReadName(S, S.Make);
        RAWSeek(S, value + int64_t(std::strlen(S.Make)) + 1);
        RAWReadName(S, S.Model);
        break;
      }
      case 4138:
        RAWSeek(S, value + 14);
        wbi = RAWGet2(S);
        if (wbi == 6 && (ModelIs(S, "Canon EOS DIGITAL REBEL") || ModelIs(S, "Canon EOS 300D DIGITAL"))) wbi = 7;
        break;
      case 4140:
        if (ModelIs(S, "Canon PowerShot G1") || ModelIs(S, "Canon PowerShot Pro90 IS")) {
          RAWSeek(S, value + 120);
          S.WhiteSamples[0][1] = uint16_t(RAWGet2(S) << 4);
          S.WhiteSamples[0][0] = uint16_t(RAWGet2(S) << 4);
          S.WhiteSamples[1][0] = uint16_t(RAWGet2(S) << 4);
          S.WhiteSamples[1][1] = uint16_t(RAWGet2(S) << 4);
        } else {
          RAWSeek(S, value + 100);
          if (wbi == 6 && RAWGet4(S) == 0) {
            wbi = 15;
          } else {
            RAWSeek(S, value + 100);
            ReadMultipliers(S);
          }
        }
        break;
      case 50:
        if (ModelIs(S, "Canon EOS D30")) {
          RAWSeek(S, value + 72);
          ReadMultipliers(S);
        } else if (S.CameraRed == 0 && wbi >= 0) {
          // Without an index in this directory yet there is no block to choose: the camera
          // balance stays unknown.
          const int32_t block = wbi < 6 ? WBBlock[wbi] : 0;
          RAWSeek(S, value + 80 + 8 * block);
          ReadMultipliers(S);
        }
        break;
      case 4265: {
        if (wbi < 0) break;  // no index yet, as for tag 50
        int32_t w = wbi;
        if (ModelIs(S, "Canon EOS 10D")) w = w < 10 ? WB10DIndex[w] : -1;
        if (w < 0 || 2 + 8 * int64_t(w) + 8 > int64_t(size)) {
          // An index past the table the tag holds: the camera balance is unknown.
          S.CameraRed = S.CameraBlue = 0;
          break;
        }
        RAWSeek(S, value + 2 + 8 * w);
        const float a = RAWGet2(S), b = RAWGet2(S), c = RAWGet2(S), d = RAWGet2(S);
        S.CameraRed = b != 0 ? a / b : 0;
        S.CameraBlue = c != 0 ? d / c : 0;
        break;
      }
      case 4144:
        if (wbi > 14) {
          RAWSeek(S, value);
          ReadCIFFWhiteSamples(S);
        }
        break;
      case 4145:
        RAWSeek(S, value + 2);
        S.RawWidth = RAWGet2(S);
        S.RawHeight = RAWGet2(S);
        break;
      case 6197:
        RAWSeek(S, value);
        InitCIFFDecoder(S, int32_t(RAWGet4(S)));
        break;
      default:
        break;
    }
    RAWSeek(S, next);
  }
  if (wbi == 0 && ModelIs(S, "Canon EOS D30")) S.CameraRed = -1;
}

void ReadCIFFWhiteSamples(TIERAWState& S) {
  RAWGet2(S);
  if (RAWGet4(S) != 0x80008 || RAWGet4(S) == 0) return;
  const int32_t bps = RAWGet2(S);
  if (bps != 10 && bps != 12) return;
  uint32_t bits = 0;
  int32_t held = 0;
  int32_t word = 0;
  for (int32_t i = 0; i < 64; ++i) {
    if (held < bps) {
      bits = (bits << 16) | (RAWGet2(S) ^ WhiteSampleKeys[word++ & 1]);
      held += 16;
    }
    const uint32_t v = (bits >> (held - bps)) & ((1u << bps) - 1);
    held -= bps;
    S.WhiteSamples[i >> 3][i & 7] = uint16_t(v << (14 - bps));
  }
}

}  // namespace imaging
