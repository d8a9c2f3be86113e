// The one way the engine opens files: a data-stream function with optional host hooks
// (an archive, resources, memory), and the loadable data-file base class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"
#include "platform/rtl/stream.h"

namespace engine3d {

// Open modes the engine uses (the platform's file-stream modes).
inline constexpr uint16_t cDataStreamCreate = platform::fmCreate;                                 // $FF00
inline constexpr uint16_t cDataStreamRead = platform::fmOpenRead | platform::fmShareDenyNone;     // $40
inline constexpr uint16_t cDataStreamReadDenyWrite = platform::fmOpenRead | platform::fmShareDenyWrite;  // $20

using TDataStreamCreateFunc =
    platform::TEvent<std::unique_ptr<platform::TStream>(const std::string& FileName, uint16_t Mode)>;
using TDataStreamExistsFunc = platform::TEvent<bool(const std::string& FileName)>;

// Process-wide hooks, unset at start; a host may set them.
void SetDataStreamHooks(TDataStreamCreateFunc CreateStream, TDataStreamExistsFunc Exists);

// The application-wide provider: at most one exists at a time; it registers itself on
// construction and withdraws on destruction.
class TApplicationFileIO : public platform::TComponent {
  PLATFORM_CLASS(TApplicationFileIO, platform::TComponent)
public:
  explicit TApplicationFileIO(platform::TComponent* AOwner);
  ~TApplicationFileIO() override;

  platform::TEvent<platform::TStream*(const std::string& FileName, uint16_t Mode)> OnFileStream;
  platform::TEvent<bool(const std::string& FileName)> OnFileStreamExists;
};

bool DataStreamHooksDefined();
// Caller owns the stream. Raises platform::Exception "File not found: \"<name>\"" when a
// file to read is missing; a create-stream hook's result (even null) is returned as is.
std::unique_ptr<platform::TStream> OpenDataStream(const std::string& FileName, uint16_t Mode);
bool DataStreamExists(const std::string& FileName);
// OpenDataStream for code that goes on to read or write the stream: a hook's null result
// raises what a missing file ("File not found: ...") or an uncreatable one
// (EFCreateError "Cannot create file ...") raises.
std::unique_ptr<platform::TStream> OpenRequiredDataStream(const std::string& FileName, uint16_t Mode);

// A stream over another one (owned) that reads ahead and writes behind through one block, so
// archive and mesh readers that take a value at a time, peek a byte and ask the position and
// size make no system call per value. Size and position are kept here; Flush hands pending
// bytes to the stream below and raises its write error (the destructor flushes too, but
// cannot report a failure: writers call Flush before they finish).
class TBufferedDataStream : public platform::TStream {
public:
  explicit TBufferedDataStream(std::unique_ptr<platform::TStream> Source, int32_t BlockSize = 1 << 16);
  ~TBufferedDataStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t NewSize) override;
  void Flush();
  platform::TStream& Source() { return *FSource; }
  const platform::TStream& Source() const { return *FSource; }

private:
  bool InBlock(int64_t Pos) const { return Pos >= FBlockStart && Pos < FBlockStart + FBlockLen; }
  void Fill();
  // Seeks the stream below only when it is not already there.
  void SourceTo(int64_t Pos);

  std::unique_ptr<platform::TStream> FSource;
  std::vector<uint8_t> FBlock;
  int64_t FBlockStart = 0;  // source position of FBlock[0]
  int64_t FBlockLen = 0;    // bytes of the block that hold data
  bool FDirty = false;      // the block's data has not reached the source yet
  int64_t FPosition = 0;
  int64_t FSize = 0;
  int64_t FSourcePosition = 0;  // where the stream below stands; -1 when not known
};

// OpenRequiredDataStream behind a TBufferedDataStream.
std::unique_ptr<TBufferedDataStream> OpenBufferedDataStream(const std::string& FileName, uint16_t Mode);

enum class TDataFileCapability { dfcRead, dfcWrite };
using TDataFileCapabilities = platform::TSet<TDataFileCapability>;

// Base of image and mesh file classes that a texture image or mesh object owns.
class TDataFile : public platform::TPersistent {
  PLATFORM_CLASS(TDataFile, platform::TPersistent)
public:
  explicit TDataFile(platform::TPersistent* AOwner = nullptr) : FOwner(AOwner) {}

  // What the class can do; the base reads only.
  virtual TDataFileCapabilities Capabilities() const { return {TDataFileCapability::dfcRead}; }
  // A new instance of the same class with the given owner (null when called on null).
  static std::unique_ptr<TDataFile> CreateCopy(const TDataFile* Source, platform::TPersistent* AOwner);

  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  // The base raises an assertion naming the class and the stream's class.
  virtual void LoadFromStream(platform::TStream& Stream);
  virtual void SaveToStream(platform::TStream& Stream);

  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& Name) { FResourceName = Name; }

protected:
  platform::TPersistent* GetOwner() const override { return FOwner; }

private:
  platform::TPersistent* FOwner;
  std::string FResourceName;
};

// Class name of a stream object as messages show it ("TMemoryStream").
std::string StreamClassName(const platform::TStream& Stream);

void InitApplicationFileIO();
void FinalApplicationFileIO();

}  // namespace engine3d
