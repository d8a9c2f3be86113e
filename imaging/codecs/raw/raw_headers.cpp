// The small container headers: Rollei's text header and the three-layer sensor's property
// directory.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/raw/raw_identify.h"

namespace imaging {

namespace {

// Copies a property value into a 64-byte name; a value that does not fit is cut and aborts
// the read, as a 64-byte name without its zero does.
void SetNameChecked(TIERAWState& S, char (&Name)[64], const char* Value) {
  const size_t n = std::strlen(Value);
  if (n > 63) RAWSetAbort(S);
  RAWSetText(Name, std::string(Value, std::min<size_t>(n, 63)));
}

}  // namespace

void ParseRolleiHeader(TIERAWState& S) {
  int64_t tx = 0, ty = 0;
  RAWSeek(S, 0);
  for (;;) {
    char line[129];
    if (RAWRead(S, line, 128) < 128) break;
    line[128] = 0;  // a line that fills its 128 bytes ends there
    if (std::strncmp(line, "EOHD", 4) == 0) break;
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    const int64_t v = std::strtoll(eq + 1, nullptr, 10);
    const uint32_t v32 = uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX));
    if (std::strcmp(line, "HDR") == 0) S.DataOffset = v32;
    if (std::strcmp(line, "X  ") == 0) S.RawWidth = int32_t(std::min<uint32_t>(v32, INT32_MAX));
    if (std::strcmp(line, "Y  ") == 0) S.RawHeight = int32_t(std::min<uint32_t>(v32, INT32_MAX));
    if (std::strcmp(line, "TX ") == 0) tx = v32;
    if (std::strcmp(line, "TY ") == 0) ty = v32;
  }
  S.DataOffset = uint32_t(S.DataOffset + uint64_t(tx) * uint64_t(ty) * 2);
  RAWSetText(S.Make, "Rollei");
  RAWSetText(S.Model, "d530flex");
}

void parse_foveon(TIERAWState& S) {
  S.Order = 0x4949;
  if (S.FileSize < 8) return;
  RAWSeek(S, S.FileSize - 4);
  const int64_t d = RAWGet4(S);
  if (d >= S.FileSize) return;
  RAWSeek(S, d);
  for (;;) {
    if (RAWTell(S) + 4 > S.FileSize) return;
    if (RAWGet4(S) == 0x464D4143) break;
  }
  const int64_t v = RAWGet4(S);
  RAWSeek(S, v + 8);
  const int64_t n = RAWGet4(S);
  const int64_t p = v + 8 * n + 24;
  if (p >= d || p < 0) return;
  const int64_t chars = (d - p) / 2;
  std::vector<char> text;
  try {
    text.resize(size_t(chars) + 1);
  } catch (const std::bad_alloc&) {
    RAWOutOfMemory("parse_foveon");
  }
  RAWSeek(S, p);
  for (int64_t i = 0; i < chars; ++i) text[size_t(i)] = char(RAWGet2(S));
  text[size_t(chars)] = 0;  // a buffer without its final zero ends here
  for (size_t i = 0; i < size_t(chars);) {
    const char* name = &text[i];
    i += std::strlen(name) + 1;
    if (i > size_t(chars)) break;
    const char* value = &text[i];
    i += std::strlen(value) + 1;
    if (std::strcmp(name, "CAMMANUF") == 0) SetNameChecked(S, S.Make, value);
    if (std::strcmp(name, "CAMMODEL") == 0) SetNameChecked(S, S.Model, value);
  }
  RAWSeek(S, 248);
  S.RawWidth = int32_t(std::min<uint32_t>(RAWGet4(S), INT32_MAX));
  S.RawHeight = int32_t(std::min<uint32_t>(RAWGet4(S), INT32_MAX));
}

}  // namespace imaging
