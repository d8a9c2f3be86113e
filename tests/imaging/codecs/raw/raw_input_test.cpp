// How the camera RAW reader reads its file: the cache of blocks behind the byte readers, and
// the directory walks that jump between entries and the values they point at.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/shrunk_stream.h"
#include "common/test_paths.h"
#include "imaging/codecs/raw/raw_identify.h"
#include "imaging/codecs/raw/raw_loaders.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/sysutils.h"
#include "raw_test_util.h"

using namespace imaging;
using rawtest::TRAWRun;

namespace {

// A stream over bytes in memory that counts what is read from it and gives up (raises) once
// more than Limit bytes were asked for, so a reader that reads the file over and over fails
// fast instead of running for minutes.
class TCountingStream : public platform::TStream {
public:
  TCountingStream(const std::vector<uint8_t>& Data, int64_t Limit) : Inner(Data.data(), int64_t(Data.size())), Limit(Limit) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    ++Reads;
    Bytes += Count;
    if (Bytes > Limit) throw platform::Exception("read limit passed");
    return Inner.Read(Buffer, Count);
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override { return Inner.Seek(Offset, Origin); }
  int64_t Size() override { return Inner.Size(); }

  platform::TPointerStream Inner;
  int64_t Limit;
  int64_t Reads = 0, Bytes = 0;
};

void Put16(std::vector<uint8_t>& D, size_t At, uint16_t V) { platform::PutLE16(D.data() + At, V); }
void Put32(std::vector<uint8_t>& D, size_t At, uint32_t V) { platform::PutLE32(D.data() + At, V); }

// Fills D from Start with 12-byte TIFF entries of one tag pointing at Value: read from any
// multiple of 12 past Start, the bytes are a directory of 0x7777 such entries (cut to the file).
void FillWithEntries(std::vector<uint8_t>& D, size_t Start, uint16_t Tag, uint16_t Type, uint32_t Count,
                     uint32_t Value) {
  for (size_t at = Start; at + 12 <= D.size(); at += 12) {
    Put16(D, at, Tag);
    Put16(D, at + 2, Type);
    Put32(D, at + 4, Count);
    Put32(D, at + 8, Value);
  }
}

std::vector<uint8_t> TIFFHeader(size_t Size, uint32_t FirstIFD) {
  std::vector<uint8_t> d(Size, 0);
  d[0] = d[1] = 'I';
  Put16(d, 2, 42);
  Put32(d, 4, FirstIFD);
  return d;
}

constexpr size_t FileBytes = 256 * 1024;

// 256 sub-IFDs, each 12 bytes after the last: every one holds nearly the whole file's entries.
std::vector<uint8_t> OverlappingSubIFDs() {
  std::vector<uint8_t> d = TIFFHeader(FileBytes, 8);
  Put16(d, 8, 1);
  Put16(d, 10, 330);
  Put16(d, 12, 4);
  Put32(d, 14, 256);
  Put32(d, 18, 32);
  const size_t body = 32 + 256 * 4;
  for (uint32_t k = 0; k < 256; ++k) Put32(d, 32 + 4 * k, uint32_t(body + 12 * k));
  FillWithEntries(d, body, 0x7777, 4, 1, uint32_t(FileBytes - 4));
  return d;
}

// A chain of IFDs that each hold nearly the whole file's entries (their tags unused, their
// values past the end of the file); each IFD's next offset points 12 bytes into the one before.
std::vector<uint8_t> OverlappingChain() {
  const size_t start = 10;  // (FileBytes - start - 2) leaves 4 bytes after the last whole entry
  std::vector<uint8_t> d = TIFFHeader(FileBytes, uint32_t(start));
  FillWithEntries(d, start, 0x7777, 4, 1, uint32_t(FileBytes - 4));
  Put32(d, FileBytes - 4, uint32_t(start + 12));
  return d;
}

// One IFD of every entry the file can hold, each a Software tag that points at the file's start.
std::vector<uint8_t> RepeatedUsedTag() {
  std::vector<uint8_t> d = TIFFHeader(FileBytes, 8);
  Put16(d, 8, 0xFFFF);
  FillWithEntries(d, 10, 305, 2, 64, 0);
  return d;
}

// A CIFF heap whose one directory holds every entry the file can hold, each pointing at the
// heap's end.
std::vector<uint8_t> CIFFManyEntries() {
  std::vector<uint8_t> d(FileBytes, 0);
  d[0] = d[1] = 'I';
  Put32(d, 2, 26);
  std::memcpy(d.data() + 6, "HEAPCCDR", 8);
  Put32(d, FileBytes - 4, 0);  // the directory at the heap's start
  Put16(d, 26, 0xFFFF);
  for (size_t at = 28; at + 10 <= FileBytes - 4; at += 10) {
    Put16(d, at, 1);
    Put32(d, at + 2, 4);
    Put32(d, at + 6, uint32_t(FileBytes - 26 - 8));
  }
  return d;
}

struct TReadCase {
  const char* Name;
  std::vector<uint8_t> (*Make)();
};

// Identification (also the format detection of any file starting "II" or "MM") reads each
// byte of these files about once; before, each walked nearly the whole file for every entry
// or every directory (minutes for a file of a few megabytes).
TEST(RAWInput, HostileDirectoriesAreReadAboutOnce) {
  const TReadCase cases[] = {{"overlapping sub-IFDs", OverlappingSubIFDs},
                             {"overlapping IFD chain", OverlappingChain},
                             {"repeated Software tag", RepeatedUsedTag},
                             {"CIFF directory of many entries", CIFFManyEntries}};
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> data = c.Make();
    TCountingStream stream(data, 4 * int64_t(data.size()));
    EXPECT_NO_THROW(IsRAW(stream));
    EXPECT_LE(stream.Bytes, 2 * int64_t(data.size()));
    EXPECT_LE(stream.Reads, int64_t(data.size()) / RAWBlockSize + 16);
  }
}

// A directory table is parsed once: another offset into bytes already parsed as a table, or a
// table that would cover one, is refused; tables that only touch are both parsed.
TEST(RAWInput, DirectoryTablesMayNotShareBytes) {
  std::vector<uint8_t> d(1000, 0);
  Put16(d, 100, 3);  // 100..138
  Put16(d, 90, 5);   // 90..152 would cover it
  Put16(d, 138, 2);  // 138..164 touches it
  Put16(d, 150, 1);
  TRAWRun r(d);
  r.S->Order = 0x4949;
  struct {
    int64_t Pos;
    int32_t Count;
  } const steps[] = {{100, 3}, {100, -1}, {112, -1}, {90, -1}, {138, 2}, {150, -1}, {164, 0}, {1000, -1}, {-2, -1}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Pos);
    EXPECT_EQ(RAWOpenDirectory(*r.S, s.Pos, 12), s.Count);
  }
}

// A jump away and back costs nothing: the parsers' jumps to values they do not use read no
// byte, and blocks already read are kept.
TEST(RAWInput, JumpsReadOnlyWhatIsUsed) {
  std::vector<uint8_t> d(1 << 20);
  for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i * 7 + (i >> 12));
  TCountingStream stream(d, int64_t(d.size()) * 4);
  TIERAWState S;
  InitRAWState(S, stream);
  for (int32_t k = 0; k < 1000; ++k) {
    const int64_t far = int64_t(d.size()) - 1 - k;
    const int64_t near = 5000 + k;
    RAWSeek(S, far);  // never read
    RAWSeek(S, near);
    ASSERT_EQ(RAWGetc(S), d[size_t(near)]);
    RAWSeek(S, 600000 + k % 3);
    ASSERT_EQ(RAWGetc(S), d[size_t(600000 + k % 3)]);
  }
  EXPECT_LE(stream.Reads, 2);
  // Reading on from a jump, through many blocks, gives every byte.
  RAWSeek(S, 123457);
  std::vector<uint8_t> run(300000);
  EXPECT_EQ(RAWRead(S, run.data(), int64_t(run.size())), int64_t(run.size()));
  EXPECT_TRUE(std::equal(run.begin(), run.end(), d.begin() + 123457));
  RAWSeek(S, int64_t(d.size()) - 3);
  uint8_t tail[8];
  EXPECT_EQ(RAWRead(S, tail, 8), 3);
  EXPECT_EQ(tail[2], d.back());
  EXPECT_EQ(tail[3], 0);
}

// The rows a loader's data takes are never over-estimated: no file whose loader finds all its
// data is cut.
TEST(RAWInput, CompleteFilesAreNotCutToTheirData) {
  int32_t laidOut = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing_support::FixturePath("imaging/raw"))) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".bin") continue;
    SCOPED_TRACE(name);
    TRAWRun whole(name);
    TRAWRowLayout layout;
    if (whole.Bytes.empty() || whole.Identify() != 0 || !RAWRowLayout(*whole.S, layout)) continue;
    whole.S->InputPastEnd = 0;
    if (!whole.Load() || RAWInputExhausted(*whole.S)) continue;  // made for identification only
    ++laidOut;
    TRAWRun fitted(name);
    ASSERT_EQ(fitted.Identify(), 0);
    RAWFitFrameToData(*fitted.S);
    EXPECT_FALSE(fitted.S->FrameCut);
    EXPECT_EQ(fitted.S->Height, whole.S->Height);
    EXPECT_EQ(fitted.S->RawHeight, whole.S->RawHeight);
  }
  EXPECT_GE(laidOut, 8);
}

}  // namespace

// A file another program cuts while it is read (the stream still gives the size it had, reads at
// its new end deliver nothing): the walks end there. A Foveon header's directory search went round
// for ever on the cached blocks without asking the stream again.
TEST(RAWInput, FileCutWhileReadEndsTheWalks) {
  std::vector<uint8_t> d(4000, 0);
  std::memcpy(d.data(), "FOVb", 4);
  for (const int64_t left : {int64_t(40), int64_t(3998)}) {
    SCOPED_TRACE(left);
    testing_support::TShrunkStream stream(d, left);
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    ReadRAWStream(stream, bitmap, params, rec, false);
    EXPECT_TRUE(aborting);
  }
}
