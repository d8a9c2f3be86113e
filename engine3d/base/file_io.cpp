/*
 * Opens the engine's data streams and puts a buffer over them. A request goes to the create hook
 * if one is set, then to the provider, then to the file system; the required and buffered openers
 * build on that path, and TDataFile loads and saves through the buffered one. The hooks and the
 * provider pointer are process-wide state without a lock. TBufferedDataStream serves reads and
 * writes from one block, keeps its own position and size, and moves the stream below only when
 * bytes have to pass between them.
 */
#include "engine3d/base/file_io.h"

#include <cxxabi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <typeinfo>

namespace engine3d {

namespace {

TDataStreamCreateFunc GCreateHook;
TDataStreamExistsFunc GExistsHook;
TApplicationFileIO* GProvider = nullptr;

// A status that cannot be read counts as a missing file instead of raising, and a directory does
// not count as a file.
bool PlatformFileExists(const std::string& FileName) {
  std::error_code ec;
  const auto st = std::filesystem::status(FileName, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

// Splits at '/' only: "maps/a.jpg" gives "a.jpg", a path without a slash comes back whole, and one
// ending in a slash gives an empty name.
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
  // The pointer is cleared only while it still names this object, so the end of an older provider
  // does not unregister a newer one.
  if (GProvider == this) GProvider = nullptr;
}

// The two hooks count only as a pair; a provider counts by existing, whatever handlers it has.
bool DataStreamHooksDefined() { return (GCreateHook && GExistsHook) || GProvider != nullptr; }

std::unique_ptr<platform::TStream> OpenDataStream(const std::string& FileName, uint16_t Mode) {
  // A hook may set others, and a provider's handler may free the provider.
  if (GCreateHook) return GCreateHook(FileName, Mode);
  std::unique_ptr<platform::TStream> result;
  if (GProvider) result.reset(GProvider->OnFileStream(FileName, Mode));
  if (!result) {
    // The create mode $FF00 passes the comparison and needs no existing file; the read modes $40
    // and $20 fall below it, so for them the file must be there.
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

std::unique_ptr<TBufferedDataStream> OpenBufferedDataStream(const std::string& FileName, uint16_t Mode) {
  return std::make_unique<TBufferedDataStream>(OpenRequiredDataStream(FileName, Mode));
}

TBufferedDataStream::TBufferedDataStream(std::unique_ptr<platform::TStream> Source, int32_t BlockSize)
    : FSource(std::move(Source)), FBlock(static_cast<size_t>(std::max(BlockSize, 16))) {
  // The source may arrive already part-way read, so buffering starts where it stands; positions
  // here are the source's own.
  FPosition = FSource->Position();
  FSourcePosition = FPosition;
  // A file's size from its descriptor: one call instead of three seeks.
  struct stat st {};
  const auto* file = dynamic_cast<platform::TFileStream*>(FSource.get());
  FSize = file && fstat(file->Handle(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size)
                                                                          : FSource->Size();
  FBlockStart = FPosition;
}

void TBufferedDataStream::SourceTo(int64_t Pos) {
  if (Pos == FSourcePosition) return;
  FSourcePosition = -1;  // unknown should the seek fail
  FSource->SetPosition(Pos);
  FSourcePosition = Pos;
}

TBufferedDataStream::~TBufferedDataStream() {
  try {
    Flush();
  } catch (const platform::Exception&) {
    // Nothing can be reported from here; a writer that cares has flushed already.
  }
}

void TBufferedDataStream::Flush() {
  if (!FDirty) return;
  SourceTo(FBlockStart);
  // Unknown until the write completes: if it raises, this stays -1 and FDirty stays set, so the
  // next Flush seeks again and rewrites the whole block.
  FSourcePosition = -1;
  FSource->WriteBuffer(FBlock.data(), FBlockLen);
  FSourcePosition = FBlockStart + FBlockLen;
  FDirty = false;
}

void TBufferedDataStream::Fill() {
  // Pending writes live in the same block the read is about to overwrite, so they must reach the
  // source first.
  Flush();
  FBlockStart = FPosition;
  SourceTo(FPosition);
  // A negative result counts as zero bytes, which leaves the block empty and makes Read stop.
  FBlockLen = std::max<int64_t>(FSource->Read(FBlock.data(), static_cast<int64_t>(FBlock.size())), 0);
  FSourcePosition += FBlockLen;
}

int64_t TBufferedDataStream::Read(void* Buffer, int64_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (Count > 0 && FPosition < FSize) {
    if (!InBlock(FPosition)) {
      if (Count >= static_cast<int64_t>(FBlock.size())) {
        // A large read goes straight to the source.
        Flush();
        SourceTo(FPosition);
        // Capped at the known size. The source may deliver less, and that short count is returned
        // without another try.
        const int64_t n = FSource->Read(out, std::min(Count, FSize - FPosition));
        if (n <= 0) {
          FSourcePosition = -1;
          break;
        }
        FPosition += n;
        FSourcePosition = FPosition;
        return done + n;
      }
      Fill();
      if (!InBlock(FPosition)) break;
    }
    // Copies what the block still holds. With a block at 100 holding 50 bytes, position 140 and
    // Count 30, this takes 10 bytes and the next pass refills at 150 for the other 20.
    const int64_t n = std::min(Count, FBlockStart + FBlockLen - FPosition);
    std::memcpy(out, FBlock.data() + (FPosition - FBlockStart), static_cast<size_t>(n));
    out += n;
    done += n;
    Count -= n;
    FPosition += n;
  }
  return done;
}

int64_t TBufferedDataStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(Buffer);
  const auto blockSize = static_cast<int64_t>(FBlock.size());
  // The block takes the bytes when they continue or overwrite its data and fit in it.
  const bool joins = FPosition >= FBlockStart && FPosition <= FBlockStart + FBlockLen &&
                     FPosition + Count <= FBlockStart + blockSize;
  // With a 16-byte block at 100 holding 10 bytes, 6 bytes at 110 end exactly at 116 and join it; 7
  // would not, so the old data is flushed and a new block starts at 110.
  if (!joins) {
    Flush();
    FBlockStart = FPosition;
    FBlockLen = 0;
    if (Count >= blockSize) {
      SourceTo(FPosition);
      const int64_t n = std::max<int64_t>(FSource->Write(in, Count), 0);
      FPosition += n;
      // After a short write the place of the source is not relied on, so the next access seeks.
      FSourcePosition = n == Count ? FPosition : -1;
      FSize = std::max(FSize, FPosition);
      FBlockStart = FPosition;
      return n;
    }
  }
  std::memcpy(FBlock.data() + (FPosition - FBlockStart), in, static_cast<size_t>(Count));
  FPosition += Count;
  // Overwriting inside the block must not shorten it; only bytes past its end extend it.
  FBlockLen = std::max(FBlockLen, FPosition - FBlockStart);
  FSize = std::max(FSize, FPosition);
  FDirty = true;
  return Count;
}

// Moves only FPosition; the source is not touched until data is needed. soEnd counts from FSize,
// which includes unflushed bytes. A negative result becomes 0, while a position past the end is
// kept.
int64_t TBufferedDataStream::Seek(int64_t Offset, platform::TSeekOrigin Origin) {
  switch (Origin) {
    case platform::soBeginning: FPosition = Offset; break;
    case platform::soCurrent: FPosition += Offset; break;
    case platform::soEnd: FPosition = FSize + Offset; break;
  }
  if (FPosition < 0) FPosition = 0;
  return FPosition;
}

void TBufferedDataStream::SetSize(int64_t NewSize) {
  Flush();
  FSourcePosition = -1;
  FSource->SetSize(NewSize);
  FSize = FSource->Size();
  // The block is dropped because the resize may have cut off bytes it holds.
  FBlockLen = 0;
  FBlockStart = FPosition;
}

bool DataStreamExists(const std::string& FileName) {
  if (GExistsHook) return GExistsHook(FileName);
  if (GProvider && GProvider->OnFileStreamExists.Assigned()) return GProvider->OnFileStreamExists(FileName);
  return PlatformFileExists(FileName);
}

std::string StreamClassName(const platform::TStream& Stream) {
  // The buffer is ours: messages name the stream the file was opened as.
  if (const auto* b = dynamic_cast<const TBufferedDataStream*>(&Stream))
    return StreamClassName(b->Source());
  const char* mangled = typeid(Stream).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  // Drops the namespaces: "platform::TMemoryStream" becomes "TMemoryStream".
  const size_t p = name.rfind("::");
  return p == std::string::npos ? name : name.substr(p + 2);
}

PLATFORM_CLASS_INFO(TDataFile, platform::TPersistent)

std::unique_ptr<TDataFile> TDataFile::CreateCopy(const TDataFile* Source, platform::TPersistent* AOwner) {
  if (!Source) return nullptr;
  // Built from the runtime class of Source, so a descendant yields its own kind; only the owner is
  // set afterwards, and no contents or resource name are copied here.
  std::unique_ptr<platform::TObject> obj(platform::CreateInstance(Source->ClassType(), nullptr));
  auto* copy = dynamic_cast<TDataFile*>(obj.get());
  PLATFORM_ASSERT(copy != nullptr);
  // Ownership is let go only after the cast has been checked; until then obj frees the instance.
  obj.release();
  copy->FOwner = AOwner;
  return std::unique_ptr<TDataFile>(copy);
}

void TDataFile::LoadFromFile(const std::string& FileName) {
  // Set before the open, so the name stays changed even when opening or loading raises.
  FResourceName = ExtractFileName(FileName);
  // Formats read and write a value at a time: through a buffer, not a system call each.
  std::unique_ptr<TBufferedDataStream> s = OpenBufferedDataStream(FileName, cDataStreamRead);
  LoadFromStream(*s);
}

void TDataFile::SaveToFile(const std::string& FileName) {
  FResourceName = ExtractFileName(FileName);
  std::unique_ptr<TBufferedDataStream> s = OpenBufferedDataStream(FileName, cDataStreamCreate);
  SaveToStream(*s);
  // Flushed here so that a write error reaches the caller; the destructor would swallow it.
  s->Flush();
}

void TDataFile::LoadFromStream(platform::TStream& Stream) {
  PLATFORM_ASSERT_MSG(false, "Imaport for " + ClassName() + " to " + StreamClassName(Stream) + " not available.");
}

void TDataFile::SaveToStream(platform::TStream& Stream) {
  PLATFORM_ASSERT_MSG(false, "Export for " + ClassName() + " to " + StreamClassName(Stream) + " not available.");
}

void InitApplicationFileIO() {}

// Only the hooks are reset; the provider withdraws itself in its destructor.
void FinalApplicationFileIO() { SetDataStreamHooks(nullptr, nullptr); }

}  // namespace engine3d
