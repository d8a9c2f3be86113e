#include "engine3d/base/file_io.h"

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <typeinfo>

namespace engine3d {

namespace {

TDataStreamCreateFunc GCreateHook;
TDataStreamExistsFunc GExistsHook;
TApplicationFileIO* GProvider = nullptr;

bool PlatformFileExists(const std::string& FileName) {
  std::error_code ec;
  const auto st = std::filesystem::status(FileName, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

std::string ExtractFileName(const std::string& Path) {
  const size_t p = Path.find_last_of('/');
  return p == std::string::npos ? Path : Path.substr(p + 1);
}

}  // namespace

void SetDataStreamHooks(TDataStreamCreateFunc CreateStream, TDataStreamExistsFunc Exists) {
  GCreateHook = std::move(CreateStream);
  GExistsHook = std::move(Exists);
}

PLATFORM_CLASS_INFO(TApplicationFileIO, platform::TComponent)

TApplicationFileIO::TApplicationFileIO(platform::TComponent* AOwner) : platform::TComponent(AOwner) {
  GProvider = this;
}

TApplicationFileIO::~TApplicationFileIO() {
  if (GProvider == this) GProvider = nullptr;
}

bool DataStreamHooksDefined() { return (GCreateHook && GExistsHook) || GProvider != nullptr; }

std::unique_ptr<platform::TStream> OpenDataStream(const std::string& FileName, uint16_t Mode) {
  if (GCreateHook) return GCreateHook(FileName, Mode);
  std::unique_ptr<platform::TStream> result;
  if (GProvider && GProvider->OnFileStream.Assigned()) result.reset(GProvider->OnFileStream(FileName, Mode));
  if (!result) {
    if (Mode >= cDataStreamCreate || PlatformFileExists(FileName))
      result = std::make_unique<platform::TFileStream>(FileName, Mode);
    else
      throw platform::Exception("File not found: \"" + FileName + "\"");
  }
  return result;
}

std::unique_ptr<platform::TStream> OpenRequiredDataStream(const std::string& FileName, uint16_t Mode) {
  std::unique_ptr<platform::TStream> s = OpenDataStream(FileName, Mode);
  if (s) return s;
  if (Mode >= cDataStreamCreate) throw platform::EFCreateError("Cannot create file \"" + FileName + "\"");
  throw platform::Exception("File not found: \"" + FileName + "\"");
}

bool DataStreamExists(const std::string& FileName) {
  if (GExistsHook) return GExistsHook(FileName);
  if (GProvider && GProvider->OnFileStreamExists.Assigned()) return GProvider->OnFileStreamExists(FileName);
  return PlatformFileExists(FileName);
}

std::string StreamClassName(const platform::TStream& Stream) {
  const char* mangled = typeid(Stream).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  const size_t p = name.rfind("::");
  return p == std::string::npos ? name : name.substr(p + 2);
}

PLATFORM_CLASS_INFO(TDataFile, platform::TPersistent)

std::unique_ptr<TDataFile> TDataFile::CreateCopy(const TDataFile* Source, platform::TPersistent* AOwner) {
  if (!Source) return nullptr;
  std::unique_ptr<platform::TObject> obj(platform::CreateInstance(Source->ClassType(), nullptr));
  auto* copy = dynamic_cast<TDataFile*>(obj.get());
  PLATFORM_ASSERT(copy != nullptr);
  obj.release();
  copy->FOwner = AOwner;
  return std::unique_ptr<TDataFile>(copy);
}

void TDataFile::LoadFromFile(const std::string& FileName) {
  FResourceName = ExtractFileName(FileName);
  std::unique_ptr<platform::TStream> s = OpenRequiredDataStream(FileName, cDataStreamRead);
  LoadFromStream(*s);
}

void TDataFile::SaveToFile(const std::string& FileName) {
  FResourceName = ExtractFileName(FileName);
  std::unique_ptr<platform::TStream> s = OpenRequiredDataStream(FileName, cDataStreamCreate);
  SaveToStream(*s);
}

void TDataFile::LoadFromStream(platform::TStream& Stream) {
  PLATFORM_ASSERT_MSG(false, "Imaport for " + ClassName() + " to " + StreamClassName(Stream) + " not available.");
}

void TDataFile::SaveToStream(platform::TStream& Stream) {
  PLATFORM_ASSERT_MSG(false, "Export for " + ClassName() + " to " + StreamClassName(Stream) + " not available.");
}

void InitApplicationFileIO() {}

void FinalApplicationFileIO() { SetDataStreamHooks(nullptr, nullptr); }

}  // namespace engine3d
