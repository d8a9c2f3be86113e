#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/file_io.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/texture/texture_image.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/stream.h"
#include "tests/common/test_paths.h"

using namespace engine3d;

namespace {

class TPlainDataFile : public TDataFile {
  PLATFORM_CLASS(TPlainDataFile, TDataFile)
public:
  using TDataFile::TDataFile;
};

}  // namespace

PLATFORM_CLASS_INFO(TPlainDataFile, TDataFile)

TEST(FileUtils, NumbersAndTables) {
  struct Case { int32_t In, Out; };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 4}, Case{256, 256}, Case{257, 512}}) EXPECT_EQ(NextPowerOfTwo(c.In), c.Out);
  const uint8_t* t = SqrtByteTable();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 15);
  EXPECT_EQ(t[64], 127);
  EXPECT_EQ(t[255], 255);
}

TEST(FileUtils, WholeFilesThroughTheDataStream) {
  testing_support::TempDir dir;
  EXPECT_EQ(ReadBytesFromFile(dir.File("none")), "");
  EXPECT_EQ(FileSizeOf(dir.File("none")), 0);
  WriteBytesToFile(dir.File("a.bin"), std::string("ab\0c", 4));
  EXPECT_EQ(ReadBytesFromFile(dir.File("a.bin")), std::string("ab\0c", 4));
  EXPECT_EQ(FileSizeOf(dir.File("a.bin")), 4);
  WriteBytesToFile(dir.File("empty.bin"), "");
  EXPECT_TRUE(DataStreamExists(dir.File("empty.bin")));
  EXPECT_EQ(FileSizeOf(dir.File("empty.bin")), 0);
}

TEST(FileIO, HooksRedirectAndMissingFilesRaise) {
  try {
    OpenDataStream("/nonexistent/x.glsm", cDataStreamRead);
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "File not found: \"/nonexistent/x.glsm\"");
  }
  EXPECT_FALSE(DataStreamHooksDefined());
  {
    TApplicationFileIO provider(nullptr);
    EXPECT_TRUE(DataStreamHooksDefined());
    provider.OnFileStream = [](const std::string& name, uint16_t) -> platform::TStream* {
      return name == "mem" ? new platform::TStringStream("xyz") : nullptr;
    };
    provider.OnFileStreamExists = [](const std::string& name) { return name == "mem"; };
    EXPECT_EQ(ReadBytesFromFile("mem"), "xyz");
    EXPECT_THROW(OpenDataStream("/nonexistent/y", cDataStreamRead), platform::Exception);
  }
  SetDataStreamHooks([](const std::string&, uint16_t) { return std::unique_ptr<platform::TStream>(); },
                     [](const std::string&) { return true; });
  EXPECT_TRUE(DataStreamHooksDefined());
  EXPECT_EQ(OpenDataStream("/nonexistent/z", cDataStreamRead), nullptr);  // the hook's null passes through
  SetDataStreamHooks(nullptr, nullptr);
}

// A host's create-stream hook may answer null; every loader and saver then raises the error
// of a missing or uncreatable file instead of using the stream.
TEST(FileIO, NullStreamFromTheHookRaisesTheFileError) {
  InitGLVectorFileObjects();
  SetDataStreamHooks([](const std::string&, uint16_t) { return std::unique_ptr<platform::TStream>(); },
                     [](const std::string&) { return true; });
  struct TRestore {
    ~TRestore() {
      SetDataStreamHooks(nullptr, nullptr);
      FinalGLVectorFileObjects();
    }
  } restore;
  TGLFreeForm mesh(nullptr);
  TGLPersistentImage image;
  platform::TBitmap bitmap;
  bitmap.SetSize(2, 2);
  image.Picture()->SetGraphic(&bitmap);
  TPlainDataFile dataFile(nullptr);
  struct Case {
    const char* Name;
    std::function<void()> Call;
    const char* Message;
  };
  const Case cases[] = {
      {"mesh load", [&] { mesh.LoadFromFile("m.glsm"); }, "File not found: \"m.glsm\""},
      {"mesh add", [&] { mesh.AddDataFromFile("m.glsm"); }, "File not found: \"m.glsm\""},
      {"mesh save", [&] { mesh.SaveToFile("m.glsm"); }, "Cannot create file \"m.glsm\""},
      {"picture", [&] { CreateGraphicFromFile("p.bmp"); }, "File not found: \"p.bmp\""},
      {"image save", [&] { image.SaveToFile("p.bmp"); }, "Cannot create file \"p.bmp\""},
      {"data file load", [&] { dataFile.LoadFromFile("d.bin"); }, "File not found: \"d.bin\""},
      {"data file save", [&] { dataFile.SaveToFile("d.bin"); }, "Cannot create file \"d.bin\""},
      {"bytes", [&] { WriteBytesToFile("b.bin", "x"); }, "Cannot create file \"b.bin\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Call();
      ADD_FAILURE() << "no error";
    } catch (const platform::Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(FileIO, DataFileBaseNamesItsResourceAndRefusesToLoad) {
  testing_support::TempDir dir;
  WriteBytesToFile(dir.File("mesh.obj"), "v 0 0 0");
  TPlainDataFile f(nullptr);
  try {
    f.LoadFromFile(dir.File("mesh.obj"));
    FAIL();
  } catch (const platform::EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind("Imaport for TPlainDataFile to TFileStream not available.", 0), 0u);
  }
  EXPECT_EQ(f.ResourceName(), "mesh.obj");
  EXPECT_TRUE(f.Capabilities().Contains(TDataFileCapability::dfcRead));
  EXPECT_FALSE(f.Capabilities().Contains(TDataFileCapability::dfcWrite));
  std::unique_ptr<TDataFile> copy = TDataFile::CreateCopy(&f, nullptr);
  EXPECT_EQ(copy->ClassName(), "TPlainDataFile");
  EXPECT_EQ(TDataFile::CreateCopy(nullptr, nullptr), nullptr);
}

namespace {

// A memory stream that counts the calls that would each be a system call on a file, and
// keeps what was written in a store that outlives it.
class TCountingStream : public platform::TMemoryStream {
public:
  TCountingStream(std::string& Store, int64_t& Calls, bool Load) : FStore(Store), FCalls(Calls), FLoad(Load) {
    if (Load) platform::TMemoryStream::Write(Store.data(), static_cast<int64_t>(Store.size()));
    platform::TMemoryStream::Seek(0, platform::soBeginning);
  }
  ~TCountingStream() override {
    if (!FLoad) FStore.assign(reinterpret_cast<const char*>(Memory()), static_cast<size_t>(Size()));
  }
  int64_t Read(void* Buffer, int64_t Count) override {
    ++FCalls;
    return platform::TMemoryStream::Read(Buffer, Count);
  }
  int64_t Write(const void* Buffer, int64_t Count) override {
    ++FCalls;
    return platform::TMemoryStream::Write(Buffer, Count);
  }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    ++FCalls;
    return platform::TMemoryStream::Seek(Offset, Origin);
  }

private:
  std::string& FStore;
  int64_t& FCalls;
  bool FLoad;
};

}  // namespace

// The buffered stream answers every read, write and seek as the stream below it would,
// whatever the mix and wherever the block boundaries fall.
TEST(FileIO, BufferedStreamMatchesItsSource) {
  platform::TMemoryStream plain;
  auto* below = new platform::TMemoryStream;
  const std::string start = "0123456789abcdefghijklmnopqrstuvwxyz";
  plain.Write(start.data(), static_cast<int64_t>(start.size()));
  below->Write(start.data(), static_cast<int64_t>(start.size()));
  plain.SetPosition(0);
  below->SetPosition(0);
  TBufferedDataStream buffered(std::unique_ptr<platform::TStream>(below), 16);
  EXPECT_EQ(buffered.Size(), 36);
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const uint32_t op = next(4), n = next(40);
    if (op == 0) {
      std::string a(n, '\0'), b(n, '\0');
      ASSERT_EQ(buffered.Read(b.data(), n), plain.Read(a.data(), n));
      ASSERT_EQ(a, b);
    } else if (op == 1) {
      std::string data(n, static_cast<char>('A' + next(26)));
      ASSERT_EQ(buffered.Write(data.data(), n), plain.Write(data.data(), n));
    } else if (op == 2) {
      const int64_t to = next(static_cast<uint32_t>(plain.Size()) + 8);
      ASSERT_EQ(buffered.Seek(to, platform::soBeginning), plain.Seek(to, platform::soBeginning));
    } else {
      ASSERT_EQ(buffered.Seek(-static_cast<int64_t>(n % 5), platform::soEnd),
                plain.Seek(-static_cast<int64_t>(n % 5), platform::soEnd));
    }
    ASSERT_EQ(buffered.Size(), plain.Size());
    ASSERT_EQ(buffered.Position(), plain.Position());
  }
  buffered.Flush();
  ASSERT_EQ(below->Size(), plain.Size());
  EXPECT_EQ(std::memcmp(below->Memory(), plain.Memory(), static_cast<size_t>(plain.Size())), 0);
}

// Archives and mesh files saved and loaded by name go through a buffer: a few calls on the
// file for thousands of values, and the bytes read back are the ones written.
TEST(FileIO, FilesByNameAreReadAndWrittenThroughABuffer) {
  InitGLVectorFileObjects();
  std::string store;
  int64_t calls = 0;
  SetDataStreamHooks(
      [&](const std::string&, uint16_t Mode) {
        return std::unique_ptr<platform::TStream>(new TCountingStream(store, calls, Mode < cDataStreamCreate));
      },
      [](const std::string&) { return true; });
  struct TRestore {
    ~TRestore() {
      SetDataStreamHooks(nullptr, nullptr);
      FinalGLVectorFileObjects();
    }
  } restore;

  TPersistentObjectList list;
  for (int32_t i = 0; i < 2000; ++i) {
    auto* item = new TSingleList;
    item->Add(static_cast<float>(i));
    list.Add(item);
  }
  list.SaveToFile("list.bin");
  EXPECT_LT(calls, 20);
  const std::string saved = store;
  EXPECT_EQ(saved, list.SaveToString());
  calls = 0;
  TPersistentObjectList back;
  back.LoadFromFile("list.bin");
  EXPECT_LT(calls, 20);
  ASSERT_EQ(back.Count(), 2000);
  EXPECT_EQ(static_cast<TSingleList*>(back.GetItem(1999))->List()[0], 1999);
  back.CleanFree();
  list.CleanFree();

  TGLFreeForm mesh(nullptr);
  TMeshObject* m = TMeshObject::CreateOwned(mesh.MeshObjects());
  m->Mode = momFaceGroups;
  for (int32_t i = 0; i < 300; ++i) {
    m->Vertices()->Add({static_cast<float>(i), 0, 0});
    auto* g = new TFGVertexIndexList(m->FaceGroups());
    g->Mode = fgmmTriangles;
    g->VertexIndices()->AddThree(i, i, i);
  }
  calls = 0;
  mesh.SaveToFile("m.glsm");
  EXPECT_LT(calls, 20);
  calls = 0;
  TGLFreeForm other(nullptr);
  other.LoadFromFile("m.glsm");
  EXPECT_LT(calls, 20);
  ASSERT_EQ(other.MeshObjects()->Count(), 1);
  EXPECT_EQ(other.MeshObjects()->GetItem(0)->FaceGroups()->Count(), 300);

  // A data file of its own, by name, goes through the buffer too.
  calls = 0;
  TGLGLSMVectorFile file(&mesh);
  file.SaveToFile("file.glsm");
  EXPECT_LT(calls, 20);
  EXPECT_EQ(store, mesh.MeshObjects()->SaveToString());
  calls = 0;
  TGLFreeForm third(nullptr);
  TGLGLSMVectorFile into(&third);
  into.LoadFromFile("file.glsm");
  EXPECT_LT(calls, 20);
  EXPECT_EQ(into.ResourceName(), "file.glsm");
  ASSERT_EQ(third.MeshObjects()->Count(), 1);
  EXPECT_EQ(third.MeshObjects()->GetItem(0)->FaceGroups()->Count(), 300);
}

// The fuzz seeds that declare far more than they hold: each reader refuses them, or takes only
// what the bytes carry, without making what they declare.
TEST(FileIO, SeedsWithLargeDeclaredCountsAreRefusedCheaply) {
  InitGLVectorFileObjects();
  struct TRestore {
    ~TRestore() { FinalGLVectorFileObjects(); }
  } restore;
  const auto seed = [](const std::string& Target, const std::string& Name) {
    return ReadBytesFromFile(std::string(RAVELT_SOURCE_DIR) + "/fuzz/corpus/" + Target + "/" + Name);
  };
  const auto mesh = [](const std::string& Glsm) {
    TGLFreeForm m(nullptr);
    platform::TStringStream s(Glsm);
    m.LoadFromStream("mesh.glsm", s);
    return m.MeshObjects()->Count() > 0 ? m.MeshObjects()->GetItem(0)->Vertices()->Count() : -1;
  };
  EXPECT_THROW(mesh(seed("engine3d_mesh_registry_fuzz", "large-count-vertices").substr(1)), platform::Exception);
  TPersistentObjectList list;
  EXPECT_THROW(list.LoadFromString(seed("engine3d_object_list_archive_fuzz", "large-count-vector-list")),
               platform::Exception);
  list.CleanFree();
  // The weight table's declared 16M rows are within its limit: the mesh loads with the three
  // rows it holds.
  const std::string skinned = seed("engine3d_mesh_registry_fuzz", "large-capacity-bone-weights").substr(1);
  TGLFreeForm m(nullptr);
  platform::TStringStream s(skinned);
  m.LoadFromStream("mesh.glsm", s);
  auto* sk = dynamic_cast<TSkeletonMeshObject*>(m.MeshObjects()->GetItem(0));
  ASSERT_NE(sk, nullptr);
  EXPECT_EQ(sk->VerticeBoneWeightCapacity, 0xFFFFFF);
  EXPECT_EQ(sk->VerticeBoneWeight(2, 0).Weight, 1);
  // One bone with the largest ID, found by its collider.
  TSkeleton skeleton;
  skeleton.LoadFromString(seed("engine3d_skeleton_archive_fuzz", "largest-bone-id").substr(1));
  ASSERT_EQ(skeleton.Colliders()->Count(), 1);
  EXPECT_EQ(skeleton.Colliders()->GetItem(0)->Bone(), skeleton.BoneByName("far"));
  EXPECT_EQ(skeleton.BoneByID(cMaxSkeletonBoneID)->Name, "far");
}

// Adding a file's objects to a mesh that already holds many: the held objects go back in
// front of the read ones, in their order. The add copies the held objects aside, which is
// linear; putting them back one at a time at the front moved the whole list each time, over
// ten times the copy for 200,000 objects. Only time shows the moves, so the add is held to
// four times a copy of the same list made here (it now takes little more than one).
TEST(FileIO, AddingToAMeshWithManyObjectsKeepsThemInFrontInOneStep) {
  InitGLVectorFileObjects();
  struct TRestore {
    ~TRestore() { FinalGLVectorFileObjects(); }
  } restore;
  std::string file;
  {
    TGLFreeForm src(nullptr);
    for (const char* name : {"read0", "read1"}) TMeshObject::CreateOwned(src.MeshObjects())->Name = name;
    platform::TStringStream s;
    src.SaveToStream("mesh.glsm", s);
    file = s.DataString();
  }
  constexpr int32_t kKept = 200000;
  TGLFreeForm mesh(nullptr);
  mesh.MeshObjects()->SetCapacity(kKept);
  for (int32_t i = 0; i < kKept; ++i) TMeshObject::CreateOwned(mesh.MeshObjects())->Name = std::to_string(i);
  const auto secondsOf = [](const std::function<void()>& Work) {
    const auto start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double copySeconds = secondsOf([&] {
    TMeshObjectList copy;
    copy.Assign(mesh.MeshObjects());
  });
  platform::TStringStream s(file);
  const double seconds = secondsOf([&] { mesh.AddDataFromStream("mesh.glsm", s); });
  TMeshObjectList& list = *mesh.MeshObjects();
  ASSERT_EQ(list.Count(), kKept + 2);
  for (int32_t i : {0, 1, kKept / 2, kKept - 1}) EXPECT_EQ(list.GetItem(i)->Name, std::to_string(i));
  EXPECT_EQ(list.GetItem(kKept)->Name, "read0");
  EXPECT_EQ(list.GetItem(kKept + 1)->Name, "read1");
  for (int32_t i = 0; i < list.Count(); ++i) ASSERT_EQ(list.GetItem(i)->Owner(), &list) << i;
  EXPECT_LT(seconds, 4 * copySeconds + 0.05) << "a copy of the list took " << copySeconds << " s";
}
