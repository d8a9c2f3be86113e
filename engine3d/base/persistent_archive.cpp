/*
 * Encodes and decodes the archive's tagged values over a byte stream. The writer picks a tag from
 * the value, and the reader switches on the tag it finds, raising a type error when it does not
 * suit the call. Text is UTF-8 in memory for the string calls and is converted on its way to or
 * from the stream. Lists have no stored count: a caller loops until EndOfList sees the end tag,
 * then consumes it with ReadListEnd.
 */
#include "engine3d/base/persistent_archive.h"

#include <cstring>

#include "engine3d/base/archive_text.h"
#include "platform/rtl/binary_io.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TVirtualReader, platform::TObject)
PLATFORM_CLASS_INFO(TVirtualWriter, platform::TObject)
PLATFORM_CLASS_INFO(TBinaryReader, TVirtualReader)
PLATFORM_CLASS_INFO(TBinaryWriter, TVirtualWriter)

namespace {

// Shifting makes the byte order independent of the host: 0x1234 in two bytes is stored as 34 12.
void PutLE(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The result is not sign-extended; callers cast it to the stored width. Bytes FE FF give 0xFFFE,
// which as int16_t is -2.
uint64_t GetLE(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

void ExtendedToBytes(long double Value, uint8_t Bytes[10]) { platform::PutExtended80(Bytes, Value); }

long double BytesToExtended(const uint8_t Bytes[10]) { return platform::GetExtended80(Bytes); }

void TVirtualReader::ReadTypeError() { throw platform::EReadError(ClassName() + ", read type error"); }

int64_t TVirtualReader::BytesLeft() const {
  const int64_t left = FStream.Size() - FStream.Position();
  // A position past the end counts as nothing left. ReadLength casts this to unsigned, where a
  // negative number would pass as a huge allowance.
  return left < 0 ? 0 : left;
}

// ---------------------------------------------------------------------------

void TBinaryReader::Read(void* Buffer, int64_t Count) { Stream().ReadBuffer(Buffer, Count); }

uint8_t TBinaryReader::ReadTag() {
  uint8_t tag = 0;
  Stream().ReadBuffer(&tag, 1);
  return tag;
}

uint32_t TBinaryReader::ReadLength(uint32_t UnitSize) {
  uint8_t b[4];
  Stream().ReadBuffer(b, 4);
  const auto n = static_cast<uint32_t>(GetLE(b, 4));
  // A length beyond the bytes present is a truncated or hostile archive: fail before allocating.
  if (static_cast<uint64_t>(n) * UnitSize > static_cast<uint64_t>(BytesLeft()))
    throw platform::EReadError("Stream read error");
  return n;
}

uint8_t TBinaryReader::NextValue() {
  const uint8_t tag = ReadTag();
  // Stepping back leaves the tag for the real read, so the stream has to support seeking.
  Stream().Seek(-1, platform::soCurrent);
  return tag;
}

int32_t TBinaryReader::ReadInteger() {
  uint8_t b[4];
  switch (ReadTag()) {
    case vaInt8:
      Stream().ReadBuffer(b, 1);
      return static_cast<int8_t>(b[0]);
    case vaInt16:
      Stream().ReadBuffer(b, 2);
      return static_cast<int16_t>(GetLE(b, 2));
    case vaInt32:
      Stream().ReadBuffer(b, 4);
      return static_cast<int32_t>(static_cast<uint32_t>(GetLE(b, 4)));
    default:
      ReadTypeError();
  }
}

bool TBinaryReader::ReadBoolean() {
  switch (ReadTag()) {
    case vaFalse: return false;
    case vaTrue: return true;
    default: ReadTypeError();
  }
}

std::string TBinaryReader::ReadString() {
  switch (ReadTag()) {
    // The one-byte length caps the allocation at 255 bytes, so this form does without ReadLength.
    case vaString: {
      uint8_t n = 0;
      Stream().ReadBuffer(&n, 1);
      std::string s(n, '\0');
      if (n) Stream().ReadBuffer(s.data(), n);
      return AnsiToUtf8(s);
    }
    case vaLString: {
      std::string s(ReadLength(1), '\0');
      if (!s.empty()) Stream().ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
      return AnsiToUtf8(s);
    }
    case vaWString: {
      const uint32_t n = ReadLength(2);
      std::string raw(static_cast<size_t>(n) * 2, '\0');
      if (n) Stream().ReadBuffer(raw.data(), static_cast<int64_t>(raw.size()));
      std::u16string u(n, u'\0');
      // Units are put together low byte first. The uint8_t casts keep a char above 0x7F from
      // sign-extending into the other half.
      for (uint32_t i = 0; i < n; ++i)
        u[i] = static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
      return Utf16ToUtf8(u);
    }
    case vaUTF8String: {
      std::string s(ReadLength(1), '\0');
      if (!s.empty()) Stream().ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
      return Utf16ToUtf8(DecodeArchiveUtf8(s));
    }
    default:
      ReadTypeError();
  }
}

long double TBinaryReader::ReadFloat() {
  // Integer tags are not converted; a number stored by WriteInteger has to be read back with
  // ReadInteger.
  if (ReadTag() != vaExtended) ReadTypeError();
  uint8_t b[10];
  Stream().ReadBuffer(b, 10);
  return BytesToExtended(b);
}

void TBinaryReader::ReadListBegin() {
  if (ReadTag() != vaList) ReadTypeError();
}

void TBinaryReader::ReadListEnd() {
  if (ReadTag() != vaNull) ReadTypeError();
}

bool TBinaryReader::EndOfList() { return NextValue() == vaNull; }

// ---------------------------------------------------------------------------

void TBinaryWriter::Write(const void* Buffer, int64_t Count) { Stream().WriteBuffer(Buffer, Count); }

void TBinaryWriter::WriteInteger(int32_t Value) {
  uint8_t b[5];
  int n;
  // The smallest signed width that holds the value is used. 200 does not fit in 8 signed bits, so
  // it becomes tag 3 followed by C8 00.
  if (Value >= -128 && Value <= 127) {
    b[0] = vaInt8;
    n = 1;
  } else if (Value >= -32768 && Value <= 32767) {
    b[0] = vaInt16;
    n = 2;
  } else {
    b[0] = vaInt32;
    n = 4;
  }
  PutLE(b + 1, static_cast<uint32_t>(Value), n);
  Stream().WriteBuffer(b, n + 1);
}

void TBinaryWriter::WriteBoolean(bool Value) {
  const uint8_t b = Value ? vaTrue : vaFalse;
  Stream().WriteBuffer(&b, 1);
}

void TBinaryWriter::WriteString(const std::string& Value) { WriteWideString(Utf8ToUtf16(Value)); }

void TBinaryWriter::WriteWideString(const std::u16string& Value) {
  uint8_t h[5];
  h[0] = vaWString;
  // The length counts UTF-16 units, not bytes: "A" has length 1 and a payload of 41 00.
  PutLE(h + 1, static_cast<uint32_t>(Value.size()), 4);
  Stream().WriteBuffer(h, 5);
  std::string raw(Value.size() * 2, '\0');
  for (size_t i = 0; i < Value.size(); ++i) {
    raw[2 * i] = static_cast<char>(Value[i] & 0xFF);
    raw[2 * i + 1] = static_cast<char>(Value[i] >> 8);
  }
  if (!raw.empty()) Stream().WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
}

void TBinaryWriter::WriteAnsiString(const std::string& Value) {
  const std::string a = Utf8ToAnsi(Value);
  uint8_t h[5];
  // The tag depends on the size after conversion, which can differ from the UTF-8 size; 255 is the
  // largest that fits the one-byte length.
  if (a.size() < 256) {
    h[0] = vaString;
    h[1] = static_cast<uint8_t>(a.size());
    Stream().WriteBuffer(h, 2);
  } else {
    h[0] = vaLString;
    PutLE(h + 1, static_cast<uint32_t>(a.size()), 4);
    Stream().WriteBuffer(h, 5);
  }
  if (!a.empty()) Stream().WriteBuffer(a.data(), static_cast<int64_t>(a.size()));
}

void TBinaryWriter::WriteFloat(long double Value) {
  uint8_t b[11];
  b[0] = vaExtended;
  ExtendedToBytes(Value, b + 1);
  Stream().WriteBuffer(b, 11);
}

void TBinaryWriter::WriteListBegin() {
  const uint8_t b = vaList;
  Stream().WriteBuffer(&b, 1);
}

void TBinaryWriter::WriteListEnd() {
  const uint8_t b = vaNull;
  Stream().WriteBuffer(&b, 1);
}

std::unique_ptr<TVirtualReader> CreateBinaryReader(platform::TStream& Stream) {
  return std::make_unique<TBinaryReader>(Stream);
}

std::unique_ptr<TVirtualWriter> CreateBinaryWriter(platform::TStream& Stream) {
  return std::make_unique<TBinaryWriter>(Stream);
}

}  // namespace engine3d
