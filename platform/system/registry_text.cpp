/*
 * Turns a key's sections and values into line-based text and back. Encoding walks the sections in
 * order and gives each value a type prefix; decoding checks the closing mark first, then reads
 * line by line, carrying the current section from its header to the value lines below it. Both
 * directions share the signature, the end mark and the escape rules, so a change on one side needs
 * its match on the other. One malformed line rejects the whole text.
 */
#include "platform/system/registry_text.h"

#include <charconv>
#include <cstring>

namespace platform {

namespace {

// Decode compares the first line with this text, so changing it makes files already written
// unreadable.
const char kSignature[] = "; RAVELT settings 1";
// The last line: a file cut short anywhere, even between lines, lacks it.
const char kEndMark[] = "\n; end\n";
const char kHex[] = "0123456789abcdef";

std::string Escape(const std::string& S) {
  std::string out;
  out.reserve(S.size());
  // Unsigned, so bytes from 0x80 up are not below 0x20 and pass through unchanged; '=' (0x3D)
  // becomes "\x3d".
  for (unsigned char c : S) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || c == '=' || c == '[' || c == ']' || c == ';') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// On false, Out holds whatever was decoded before the bad spot, so callers must not use it.
bool Unescape(const std::string& S, std::string& Out) {
  Out.clear();
  for (size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '=' || c == '[' || c == ']' || c == ';') return false;  // always escaped when written
    if (c != '\\') {
      Out += c;
      continue;
    }
    if (i + 1 < S.size() && S[i + 1] == '\\') {
      Out += '\\';
      ++i;
    } else if (i + 3 < S.size() && S[i + 1] == 'x' && HexDigit(S[i + 2]) >= 0 && HexDigit(S[i + 3]) >= 0) {
      Out += static_cast<char>(HexDigit(S[i + 2]) * 16 + HexDigit(S[i + 3]));
      // Three here and one from the loop step over the four characters of "\x3d".
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// Without a precision, to_chars writes at most 24 characters for a double, so the buffer cannot
// run out and the error code needs no check.
std::string RealText(double V) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, V);
  return std::string(buf, r.ptr);
}

// Succeeds only when the number fills the whole text: "12x" stops early and fails the pointer
// test, and 2147483648 is out of range for an int32_t.
template <class T>
bool ParseWhole(const std::string& S, T& V) {
  if (S.empty()) return false;
  const auto r = std::from_chars(S.data(), S.data() + S.size(), V);
  return r.ec == std::errc() && r.ptr == S.data() + S.size();
}

// Splits at the first colon, so a string may hold more of them: "str:a:b" has the payload "a:b".
bool ParseValue(const std::string& Text, TRegValue& V) {
  const size_t colon = Text.find(':');
  if (colon == std::string::npos) return false;
  const std::string type = Text.substr(0, colon);
  const std::string payload = Text.substr(colon + 1);
  if (type == "int") {
    V.Type = TRegDataType::rdInteger;
    return ParseWhole(payload, V.Integer);
  }
  if (type == "real") {
    V.Type = TRegDataType::rdReal;
    return ParseWhole(payload, V.Real);
  }
  if (type == "bool") {
    V.Type = TRegDataType::rdBoolean;
    V.Boolean = payload == "true";
    return payload == "true" || payload == "false";
  }
  if (type == "str") {
    V.Type = TRegDataType::rdString;
    return Unescape(payload, V.Data);
  }
  if (type == "bin") {
    V.Type = TRegDataType::rdBinary;
    // Tested before the loop, which reads digits in pairs; an empty payload is a valid empty
    // binary value.
    if (payload.size() % 2 != 0) return false;
    V.Data.clear();
    for (size_t i = 0; i < payload.size(); i += 2) {
      const int hi = HexDigit(payload[i]), lo = HexDigit(payload[i + 1]);
      if (hi < 0 || lo < 0) return false;
      V.Data += static_cast<char>(hi * 16 + lo);
    }
    return true;
  }
  return false;
}

bool Decode(const std::string& Text, TRegKeyData& Data) {
  size_t pos = 0;
  bool first = true;
  // Points into the Sections vector, which may move its elements when Get adds one, so it is set
  // anew at each header.
  TRegSection* section = nullptr;
  while (pos < Text.size()) {
    size_t end = Text.find('\n', pos);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != kSignature) return false;
      first = false;
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      std::string name;
      if (line.back() != ']' || line.size() < 2 || !Unescape(line.substr(1, line.size() - 2), name)) return false;
      section = &Data.Get(name);
      continue;
    }
    // An '=' inside a name is escaped, so the first one is the separator. A value line before any
    // header is an error.
    const size_t eq = line.find('=');
    if (!section || eq == std::string::npos) return false;
    TRegValue v;
    if (!Unescape(line.substr(0, eq), v.Name) || !ParseValue(line.substr(eq + 1), v)) return false;
    section->Put(std::move(v));
  }
  return !first;
}

}  // namespace

std::string EncodeRegistryText(const TRegKeyData& Data) {
  std::string out = std::string(kSignature) + "\n";
  for (const TRegSection& s : Data.Sections) {
    out += "[" + Escape(s.Name) + "]\n";
    for (const TRegValue& v : s.Values) {
      out += Escape(v.Name) + "=";
      switch (v.Type) {
        case TRegDataType::rdInteger: out += "int:" + std::to_string(v.Integer); break;
        case TRegDataType::rdReal: out += "real:" + RealText(v.Real); break;
        case TRegDataType::rdBoolean: out += v.Boolean ? "bool:true" : "bool:false"; break;
        case TRegDataType::rdString: out += "str:" + Escape(v.Data); break;
        case TRegDataType::rdBinary:
          out += "bin:";
          for (unsigned char c : v.Data) {
            out += kHex[c >> 4];
            out += kHex[c & 15];
          }
          break;
      }
      out += "\n";
    }
  }
  // Skips the mark's leading newline, as the line before has already written one.
  return out + (kEndMark + 1);
}

bool DecodeRegistryText(const std::string& Text, TRegKeyData& Data) {
  Data = TRegKeyData{};
  const size_t markLen = sizeof kEndMark - 1;
  if (Text.size() >= markLen && Text.compare(Text.size() - markLen, markLen, kEndMark) == 0 &&
      Decode(Text.substr(0, Text.size() - markLen + 1), Data))
    return true;
  // Decode may have stored sections before it met the bad line.
  Data = TRegKeyData{};
  return false;
}

}  // namespace platform
