// The engine's tagged binary archive: abstract reader and writer over a byte stream and
// their binary implementation. Every value is a tag byte and its little-endian payload;
// raw blocks carry no tag and no length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace engine3d {

class EFilerException : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EFilerException"; }
};

class EInvalidFileSignature : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EInvalidFileSignature"; }
};

// Value tags.
enum TArchiveValue : uint8_t {
  vaNull = 0,      // end of list
  vaList = 1,      // begin of list
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,  // 10-byte x87 extended
  vaString = 6,    // 1-byte length, ANSI bytes
  vaFalse = 8,
  vaTrue = 9,
  vaLString = 12,  // 4-byte length, ANSI bytes
  vaWString = 18,  // 4-byte length in UTF-16 units
  vaUTF8String = 20
};

class TVirtualReader : public platform::TObject {
  PLATFORM_CLASS(TVirtualReader, platform::TObject)
public:
  explicit TVirtualReader(platform::TStream& Stream) : FStream(Stream) {}
  platform::TStream& Stream() const { return FStream; }

  virtual void Read(void* Buffer, int64_t Count) = 0;
  virtual uint8_t NextValue() = 0;
  virtual int32_t ReadInteger() = 0;
  virtual bool ReadBoolean() = 0;
  virtual std::string ReadString() = 0;  // UTF-8
  virtual long double ReadFloat() = 0;
  virtual void ReadListBegin() = 0;
  virtual void ReadListEnd() = 0;
  virtual bool EndOfList() = 0;
  // EReadError "<reader class>, read type error".
  [[noreturn]] void ReadTypeError();

  // Bytes left in the stream: a bound for sizes read from untrusted archives.
  int64_t BytesLeft() const;
  // Depth of object lists being read, so that hostile nesting cannot exhaust the stack.
  int32_t NestingLevel = 0;

private:
  platform::TStream& FStream;
};

class TVirtualWriter : public platform::TObject {
  PLATFORM_CLASS(TVirtualWriter, platform::TObject)
public:
  explicit TVirtualWriter(platform::TStream& Stream) : FStream(Stream) {}
  platform::TStream& Stream() const { return FStream; }

  virtual void Write(const void* Buffer, int64_t Count) = 0;
  virtual void WriteInteger(int32_t Value) = 0;
  virtual void WriteBoolean(bool Value) = 0;
  virtual void WriteString(const std::string& Value) = 0;  // UTF-8
  virtual void WriteFloat(long double Value) = 0;
  virtual void WriteListBegin() = 0;
  virtual void WriteListEnd() = 0;

  // Depth of object lists being written, kept as the reader keeps its own: what the reader
  // would refuse as nested too deeply is not written.
  int32_t NestingLevel = 0;

private:
  platform::TStream& FStream;
};

class TBinaryReader : public TVirtualReader {
  PLATFORM_CLASS(TBinaryReader, TVirtualReader)
public:
  using TVirtualReader::TVirtualReader;
  void Read(void* Buffer, int64_t Count) override;
  uint8_t NextValue() override;
  int32_t ReadInteger() override;
  bool ReadBoolean() override;
  std::string ReadString() override;
  long double ReadFloat() override;
  void ReadListBegin() override;
  void ReadListEnd() override;
  bool EndOfList() override;

private:
  uint8_t ReadTag();
  uint32_t ReadLength(uint32_t UnitSize);
};

class TBinaryWriter : public TVirtualWriter {
  PLATFORM_CLASS(TBinaryWriter, TVirtualWriter)
public:
  using TVirtualWriter::TVirtualWriter;
  void Write(const void* Buffer, int64_t Count) override;
  void WriteInteger(int32_t Value) override;
  void WriteBoolean(bool Value) override;
  // As a wide string (tag 18).
  void WriteString(const std::string& Value) override;
  void WriteFloat(long double Value) override;
  void WriteListBegin() override;
  void WriteListEnd() override;
  // Tag 6 below 256 bytes, else tag 12; text converted to the ANSI code page.
  virtual void WriteAnsiString(const std::string& Value);
  virtual void WriteWideString(const std::u16string& Value);
};

// Reader and writer "classes": factories that make one over a stream. Null means the
// binary pair.
using TVirtualReaderClass = std::unique_ptr<TVirtualReader> (*)(platform::TStream& Stream);
using TVirtualWriterClass = std::unique_ptr<TVirtualWriter> (*)(platform::TStream& Stream);
std::unique_ptr<TVirtualReader> CreateBinaryReader(platform::TStream& Stream);
std::unique_ptr<TVirtualWriter> CreateBinaryWriter(platform::TStream& Stream);

// 80-bit extended value as its 10 little-endian bytes, and back.
void ExtendedToBytes(long double Value, uint8_t Bytes[10]);
long double BytesToExtended(const uint8_t Bytes[10]);

}  // namespace engine3d
