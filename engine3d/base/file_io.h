// The one way the engine opens files: a data-stream function with optional host hooks
// (an archive, resources, memory), and the loadable data-file base class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace engine3d {

// Open modes the engine uses (the platform's file-stream modes).
inline constexpr uint16_t cDataStreamCreate = platform::fmCreate;                                 // $FF00
inline constexpr uint16_t cDataStreamRead = platform::fmOpenRead | platform::fmShareDenyNone;     // $40
inline constexpr uint16_t cDataStreamReadDenyWrite = platform::fmOpenRead | platform::fmShareDenyWrite;  // $20

using TDataStreamCreateFunc = std::function<std::unique_ptr<platform::TStream>(const std::string& FileName, uint16_t Mode)>;
using TDataStreamExistsFunc = std::function<bool(const std::string& FileName)>;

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
