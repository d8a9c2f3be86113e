/*
 * Tests whether the bytes at a stream's current position look like one of several image formats.
 * The public tests take the position on entry through TPositionGuard, read a fixed header or, for
 * anymaps, text tokens, and check signatures and field ranges. The guard puts the position back on
 * return, so a caller can run one test after another on the same stream. Input too short for a
 * required header answers false.
 */
#include "imaging/io/ie_format_detect_probes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/streams/ie_streams.h"

namespace imaging {

namespace {

// Restores the stream position when the test returns, whatever path it takes.
class TPositionGuard {
public:
  explicit TPositionGuard(platform::TStream& S) : FStream(S), FPos(S.Position()) {}
  ~TPositionGuard() { FStream.SetPosition(FPos); }
  int64_t Start() const { return FPos; }

private:
  platform::TStream& FStream;
  int64_t FPos;
};

uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LE32(const uint8_t* p) {
  // Each byte is widened before its shift, because a top byte of 0x80 or more shifted as an int
  // would reach the sign bit. The bytes D7 CD C6 9A give 0x9AC6CDD7, the value IsWMF looks for.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool ReadExact(platform::TStream& S, void* Buf, int64_t Count) { return S.Read(Buf, Count) == Count; }

bool IsIconOrCursor(platform::TStream& Stream, uint16_t Type) {
  TPositionGuard g(Stream);
  if (IEStreamLeft(Stream, 23) <= 22) return false;
  uint8_t head[6];
  if (!ReadExact(Stream, head, 6)) return false;
  uint16_t n = LE16(head + 4);
  if (LE16(head) != 0 || LE16(head + 2) != Type || n == 0) return false;
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t e[16];
    if (!ReadExact(Stream, e, 16)) return false;
    if (e[3] != 0 || LE32(e + 8) == 0) return false;
    // Image data may not start inside the part of the directory read so far. After the first entry
    // 6 + 16 = 22 bytes are consumed, so its offset must be at least 22; for the second entry the
    // bound is 38.
    if (static_cast<int64_t>(LE32(e + 12)) < Stream.Position() - g.Start()) return false;
  }
  return true;
}

bool IsAlnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Next anymap header token: a run of letters and digits, or "#" and a comment's text.
std::string ReadPXMToken(platform::TStream& Stream) {
  uint8_t c;
  while (Stream.Read(&c, 1) == 1) {
    if (c == '#') {
      std::string text = "#";
      while (Stream.Read(&c, 1) == 1 && c != '\r' && c != '\n') text += static_cast<char>(c);
      return text;
    }
    if (IsAlnum(c)) {
      std::string tok(1, static_cast<char>(c));
      while (Stream.Read(&c, 1) == 1 && IsAlnum(c)) tok += static_cast<char>(c);
      return tok;
    }
  }
  return {};
}

int32_t TokenNumber(const std::string& T) {
  // Nine digits at most keep v within int32_t, as 999999999 still fits. The -1 for other tokens
  // fails IsPXM's test for sizes of at least 1.
  if (T.empty() || T.size() > 9) return -1;
  int32_t v = 0;
  for (char c : T) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

bool IsPNG(platform::TStream& Stream) {
  TPositionGuard g(Stream);
  uint8_t sig[8];
  if (!ReadExact(Stream, sig, 8)) return false;
  return sig[0] == 137 && sig[1] == 80 && sig[2] == 78 && sig[3] == 71;
}

bool IsICO(platform::TStream& Stream) { return IsIconOrCursor(Stream, 1); }
bool IsCUR(platform::TStream& Stream) { return IsIconOrCursor(Stream, 2); }

bool IsTGA(platform::TStream& Stream) {
  TPositionGuard g(Stream);
  uint8_t h[18];
  if (!ReadExact(Stream, h, 18)) return false;
  uint8_t type = h[2];
  uint8_t depth = h[16];
  bool typeOk = (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
  bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  return typeOk && depthOk && h[1] < 2 && LE16(h + 12) > 0 && LE16(h + 14) > 0;
}

bool IsPXM(platform::TStream& Stream) {
  TPositionGuard g(Stream);
  TIEBufferedReadStream buf(Stream, true, 512);
  std::string magic;
  int32_t tokens = 0;
  // Comments count towards the limit of 501 that both loops share, so a long run of them ends in
  // false instead of reading on through the stream.
  for (; tokens < 501; ++tokens) {
    std::string t = ReadPXMToken(buf);
    if (t.empty()) return false;
    if (t[0] == '#') continue;
    magic = t;
    break;
  }
  if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return false;
  std::vector<int32_t> nums;
  while (nums.size() < 2 && tokens < 501) {
    std::string t = ReadPXMToken(buf);
    ++tokens;
    if (t.empty()) return false;
    if (t[0] == '#') continue;
    nums.push_back(TokenNumber(t));
  }
  return nums.size() == 2 && nums[0] >= 1 && nums[1] >= 1;
}

bool IsPSD(platform::TStream& Stream) {
  TPositionGuard g(Stream);
  uint8_t h[26];
  if (!ReadExact(Stream, h, 26)) return false;
  if (std::memcmp(h, "8BPS", 4) != 0 || BE16(h + 4) != 1) return false;
  uint16_t channels = BE16(h + 12);
  uint16_t depth = BE16(h + 22);
  uint16_t mode = BE16(h + 24);
  return channels >= 1 && channels <= 24 && depth >= 1 && depth <= 16 && mode < 10;
}

bool IsWMF(platform::TStream& Stream) {
  TPositionGuard g(Stream);
  uint8_t h[22];
  if (!ReadExact(Stream, h, 20)) return false;
  // With this leading value a 22-byte header comes before the standard one, so the second read
  // starts at 22 instead of 0 and overwrites h.
  Stream.SetPosition(g.Start() + (LE32(h) == 0x9AC6CDD7u ? 22 : 0));
  if (!ReadExact(Stream, h, 18)) return false;
  return LE16(h) == 1 && LE16(h + 2) == 9 && LE16(h + 16) == 0;
}

bool IsEMF(platform::TStream& Stream) {
  TPositionGuard g(Stream);
  uint8_t h[100];
  if (!ReadExact(Stream, h, 100)) return false;
  return LE32(h) == 1 && LE32(h + 40) == 0x464D4520u;
}

bool IsJPEG(platform::TStream& Stream) {
  TPositionGuard g(Stream);
  uint8_t buf[152];
  int64_t n = Stream.Read(buf, sizeof buf);
  // The last start tried is 149, whose third byte is buf[151], hence the 152-byte buffer. After a
  // short read, i + 2 < n keeps the comparison within the bytes received.
  for (int64_t i = 0; i < 150 && i + 2 < n; ++i)
    if (buf[i] == 0xFF && buf[i + 1] == 0xD8 && buf[i + 2] == 0xFF) return true;
  return false;
}

}  // namespace imaging
