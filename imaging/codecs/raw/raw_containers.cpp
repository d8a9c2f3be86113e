// The first half of identification: the container is recognised by its leading bytes, its
// headers give maker, model, raw geometry and data offset, and the names are normalised.
#include <cstring>
#include <string>

#include "imaging/codecs/raw/raw_identify.h"

namespace imaging {

namespace {

// Recognises a RAW container and fills the decoder state with maker, model, raw geometry and data
// offset. RAWIdentifyContainer clears those fields, tries the signatures in a fixed sequence, and
// compares the exact file size when none fits. Helpers and parsers share one state, including its
// stream position and byte order, so the sequence of seeks and reads matters. An empty maker after
// RAWNormaliseNames means failure, and IdentifyRAW then returns 1 without running the camera
// table.
struct TSizedFile {
  int64_t Size;
  const char* Make;
  const char* Model;
};

// Files without a header, known by their exact size.
constexpr TSizedFile SizedFiles[] = {
    {62464, "Kodak", "DC20"},           {124928, "Kodak", "DC20"},         {2465792, "NIKON", "E950"},
    {2940928, "NIKON", "E2100"},        {4771840, "NIKON", "E990"},        {5865472, "NIKON", "E4500"},
    {5869568, "NIKON", "E4300"},        {787456, "Creative", "PC-CAM 600"}, {1976352, "Casio", "QV-2000UX"},
    {3217760, "Casio", "QV-3*00EX"},    {6218368, "Casio", "QV-5700"},     {7684000, "Casio", "QV-4000"},
    {9313536, "Casio", "EX-P600"},      {4841984, "Pentax", "Optio S"},    {6114240, "Pentax", "Optio S4"},
    {12582980, "Sinar", ""},
};

void ParseNucoreHeader(TIERAWState& S) {
  RAWSetText(S.Make, "Nucore");
  S.Order = 0x4949;
  RAWSeek(S, 10);
  // Adds to the offset the caller left: 4096 after "BM", 0 after "BR".
  S.DataOffset += RAWGet4(S);
  RAWGet4(S);
  // Capped before the cast, since a field above INT32_MAX would turn into a negative size.
  S.RawWidth = int32_t(std::min<uint32_t>(RAWGet4(S), INT32_MAX));
  S.RawHeight = int32_t(std::min<uint32_t>(RAWGet4(S), INT32_MAX));
  // Of the two callers' models only "BMQ" starts with B, so Model must be set before the call.
  // Taking 4096 off cancels the caller's starting offset.
  if (S.Model[0] == 'B' && S.RawWidth == 2597) {
    S.RawWidth = 2598;
    S.DataOffset -= 4096;
  }
}

void TrimTrailingBlanks(char (&Name)[64]) {
  size_t n = strnlen(Name, 64);
  while (n > 0 && Name[n - 1] == ' ') Name[--n] = 0;
}

}  // namespace

void RAWNormaliseNames(TIERAWState& S) {
  static constexpr const char* Makers[] = {"Canon", "NIKON", "Kodak", "PENTAX", "MINOLTA", "Minolta", "Konica"};
  const char* found = nullptr;
  // No early exit, so the last entry contained in Make wins. The match is case-sensitive and
  // shortens "NIKON CORPORATION" to "NIKON".
  for (const char* m : Makers)
    if (std::strstr(S.Make, m)) found = m;
  if (found) RAWSetText(S.Make, found);
  if (std::strncmp(S.Make, "KODAK", 5) == 0) {
    S.Make[16] = 0;
    S.Model[16] = 0;
  }
  TrimTrailingBlanks(S.Make);
  TrimTrailingBlanks(S.Model);
  const size_t n = std::strlen(S.Make);
  // Make is already shortened and trimmed, so "Canon EOS D30" loses "Canon" and the character
  // after it (cut = 6) and becomes "EOS D30". For a model of just "Canon" the minimum holds cut at
  // 5.
  if (n > 0 && std::strncmp(S.Model, S.Make, n) == 0) {
    const size_t cut = std::min(n + 1, std::strlen(S.Model));
    std::memmove(S.Model, S.Model + cut, 64 - cut);
    std::memset(S.Model + 64 - cut, 0, cut);
  }
}

bool RAWIdentifyContainer(TIERAWState& S) {
  S.RawHeight = S.RawWidth = 0;
  S.Make[0] = S.Model[0] = S.Model2[0] = 0;
  std::memset(S.WhiteSamples, 0, sizeof(S.WhiteSamples));
  S.CameraRed = S.CameraBlue = 0;
  S.DataOffset = S.CurveOffset = S.TiffCompression = 0;
  S.ZeroAfterFF = false;

  RAWSeek(S, 0);
  S.Order = RAWGet2(S);
  const uint32_t hlen = RAWGet4(S);
  uint8_t head[32];
  RAWSeek(S, 0);
  RAWRead(S, head, 32);
  const int64_t fsize = S.FileSize;
  // Pos plus the text length must stay within the 32 bytes of head; "ARECOYK" at 25 ends exactly
  // there. strlen stops at a zero, so "\0MRM" needs its own memcmp.
  const auto at = [&](size_t Pos, const char* Text) { return std::memcmp(head + Pos, Text, std::strlen(Text)) == 0; };

  // Tested before the byte-order branch, because a marker at offset 0 also reads as 0x4D4D and
  // would be parsed as TIFF.
  const uint8_t* phase = static_cast<const uint8_t*>(memmem(head, 32, "MMMMRawT", 8));
  if (phase) {
    RAWSetText(S.Make, "Phase One");
    S.DataOffset = uint32_t(phase - head);
    RAWSeek(S, S.DataOffset + 8);
    const int64_t n = RAWGet4(S);
    RAWSkip(S, n + 136);
    S.RawWidth = int32_t(std::min<uint32_t>(RAWGet4(S), INT32_MAX));
    RAWSkip(S, 12);
    S.RawHeight = int32_t(std::min<uint32_t>(RAWGet4(S), INT32_MAX));
  } else if (S.Order == 0x4949 || S.Order == 0x4D4D) {
    if (at(6, "HEAPCCDR")) {
      S.DataOffset = hlen;
      ParseCIFF(S, hlen, fsize - int64_t(hlen));
    } else {
      ParseRAWTIFF(S, 0);
      if (std::strncmp(S.Make, "NIKON", 5) == 0 && S.RawWidth == 0) S.Make[0] = 0;
    }
  } else if (std::memcmp(head, "\0MRM", 4) == 0) {
    ParseRAWTIFF(S, 48);
    RAWSeek(S, 4);
    S.DataOffset = RAWGet4(S) + 8;
    RAWSeek(S, 24);
    S.RawHeight = RAWGet2(S);
    S.RawWidth = RAWGet2(S);
    RAWSeek(S, 12);
    RAWSkip(S, int64_t(RAWGet4(S)) + 4);
    RAWSkip(S, int64_t(RAWGet4(S)) + 12);
    const float r1 = RAWGet2(S), g1 = RAWGet2(S), g2 = RAWGet2(S), b = RAWGet2(S);
    S.CameraRed = g1 != 0 ? r1 / g1 : 0;
    S.CameraBlue = g2 != 0 ? b / g2 : 0;
  } else if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE1 && at(6, "Exif")) {
    RAWSeek(S, 4);
    const int64_t pos = 4 + int64_t(RAWGet2(S));
    RAWSeek(S, pos);
    // pos is the byte after the Exif segment. If another JPEG marker starts there (0xFF), no maker
    // is read and the file is rejected.
    if (RAWGetc(S) != 0xFF) ParseRAWTIFF(S, 12);
  } else if (at(0, "BM")) {
    S.DataOffset = 4096;
    S.Order = 0x4949;
    RAWSeek(S, 38);
    const uint32_t a = RAWGet4(S), b = RAWGet4(S);
    if (a == 2834 && b == 2834) {
      RAWSetText(S.Model, "BMQ");
      ParseNucoreHeader(S);
    }
  } else if (at(0, "BR")) {
    RAWSetText(S.Model, "RAW");
    ParseNucoreHeader(S);
  } else if (at(25, "ARECOYK")) {
    RAWSetText(S.Make, "CONTAX");
    RAWSetText(S.Model, "N DIGITAL");
  } else if (at(0, "FUJIFILM")) {
    RAWSeek(S, 84);
    ParseRAWTIFF(S, int64_t(RAWGet4(S)) + 12);
    S.Order = 0x4D4D;
    RAWSeek(S, 100);
    S.DataOffset = RAWGet4(S);
  } else if (at(0, "DSC-Image")) {
    ParseRolleiHeader(S);
  } else if (at(0, "FOVb")) {
    parse_foveon(S);
  } else {
    for (const TSizedFile& f : SizedFiles)
      if (fsize == f.Size) {
        RAWSetText(S.Make, f.Make);
        RAWSetText(S.Model, f.Model);
        break;
      }
  }
  // Normalised before the test, so a maker of blanks alone is trimmed to nothing and counts as not
  // found.
  RAWNormaliseNames(S);
  return S.Make[0] != 0;
}

int32_t IdentifyRAW(TIERAWState& S) {
  if (!RAWIdentifyContainer(S)) return 1;
  return RAWApplyCameraTable(S);
}

}  // namespace imaging
