// The material library: names, texture paths, texture matrices and its binary stream form,
// including hostile option sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/material/material_library.h"
#include "engine3d/mesh/base_mesh.h"
#include "platform/graphics/bmp_stream.h"
#include "engine3d/texture/texture_startup.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text_encoding.h"

using namespace engine3d;

namespace {

// Callers pass get() of the returned temporary, so the bitmap lives only until the end of their
// statement and the library has to take its own copy of the picture.
std::unique_ptr<platform::TBitmap> LoadFixture(const std::string& Name) {
  platform::TFileStream fs(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/engine3d/" + Name, platform::fmOpenRead);
  auto bmp = std::make_unique<platform::TBitmap>();
  platform::LoadBitmapFromBMPStream(*bmp, fs);
  return bmp;
}

std::string Save(TGLMaterialLibrary& Lib) {
  platform::TMemoryStream ms;
  Lib.SaveToStream(ms);
  // The length is given explicitly because the stream contains zero bytes, which would cut a
  // string built from a plain pointer.
  return std::string(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

void Load(TGLMaterialLibrary& Lib, const std::string& Bytes) {
  platform::TMemoryStream ms;
  ms.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // Writing leaves the position at the end, where a load would find no data.
  ms.SetPosition(0);
  Lib.LoadFromStream(ms);
}

class MaterialLibrary : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  }
  // Built anew with the fixture, so tests start with an empty library. Tests that need a second
  // one create it locally.
  TGLMaterialLibrary Lib;
};

TEST_F(MaterialLibrary, NamesAreMadeUnique) {
  TGLLibMaterial* a = Lib.Materials()->Add();
  TGLLibMaterial* b = Lib.Materials()->Add();
  EXPECT_EQ(a->Name(), "LibMaterial");
  EXPECT_EQ(b->Name(), "LibMaterial1");
  b->SetName("LibMaterial");
  // "LibMaterial" is held by a, and "LibMaterial1" is still held by b itself during the rename, so
  // the search goes on to 2.
  EXPECT_EQ(b->Name(), "LibMaterial2");
  EXPECT_EQ(Lib.LibMaterialByName("LibMaterial2"), b);
  // Lookup tells upper and lower case apart.
  EXPECT_EQ(Lib.LibMaterialByName("libmaterial2"), nullptr);
  EXPECT_EQ(ComputeNameHashKey("ab"), 300);
}

// The names a plain list search gives, one material after another: the free name is the base,
// else the base followed by the lowest number from 1 up that no material holds.
struct ListSearchNames {
  // Positions match the item indexes of the real list, which lets both be compared item by item.
  std::vector<std::string> Names;
  bool Taken(const std::string& N) const { return std::find(Names.begin(), Names.end(), N) != Names.end(); }
  // The number is appended as plain text, so the base "A1" with number 1 and the base "A" with
  // number 11 both give "A11". The loop ends because the list is finite.
  std::string Unique(const std::string& Base) const {
    if (!Taken(Base)) return Base;
    for (int i = 1;; ++i)
      if (!Taken(Base + std::to_string(i))) return Base + std::to_string(i);
  }
  void Add() { Names.push_back(Unique("LibMaterial")); }
  void Rename(size_t I, const std::string& V) {
    // Renaming to the present name must be left out, or the item would find its own name taken:
    // "A" would become "A1". For a different name the old one still counts as taken during the
    // search, since it is replaced only afterwards.
    if (V != Names[I]) Names[I] = Unique(V);
  }
  void Assign(size_t Dst, size_t Src) {
    // The source still holds its name, so a copy gets a number: copying "C" gives "C1", and a
    // second copy gives "C2". Copying an item onto itself changes nothing.
    if (Dst != Src) Names[Dst] = Unique(Names[Src]);
  }
  void Delete(size_t I) { Names.erase(Names.begin() + static_cast<std::ptrdiff_t>(I)); }
};

// One edit of the list. Index is not used by add and clear, Name matters only to rename, and Src
// only to copy.
struct NameStep {
  char Op;  // 'a' add, 'r' rename, 'c' copy (Assign) from Src, 'd' delete, 'x' clear
  size_t Index;
  std::string Name;
  size_t Src;
};

// Makes the same edit in the real list and in the reference, so that indexes mean the same item in
// both, also after a delete has moved later items down. Indexes are not checked here; the caller
// must pass ones that exist.
void ApplyStep(TGLLibMaterials& M, ListSearchNames& Ref, const NameStep& S) {
  switch (S.Op) {
    case 'a': M.Add(); Ref.Add(); break;
    case 'r': M.GetItems(static_cast<int32_t>(S.Index))->SetName(S.Name); Ref.Rename(S.Index, S.Name); break;
    case 'c':
      M.GetItems(static_cast<int32_t>(S.Index))->Assign(M.GetItems(static_cast<int32_t>(S.Src)));
      Ref.Assign(S.Index, S.Src);
      break;
    case 'd': M.Delete(static_cast<int32_t>(S.Index)); Ref.Delete(S.Index); break;
    case 'x': M.Clear(); Ref.Names.clear(); break;
  }
}

void ExpectSameNames(const TGLLibMaterials& M, const ListSearchNames& Ref) {
  // Comes first because the loop below indexes both lists by the reference's length. A failed
  // ASSERT leaves only this helper, so callers go on unless they check HasFailure.
  ASSERT_EQ(M.Count(), static_cast<int32_t>(Ref.Names.size()));
  for (size_t i = 0; i < Ref.Names.size(); ++i) {
    EXPECT_EQ(M.GetItems(static_cast<int32_t>(i))->Name(), Ref.Names[i]) << "item " << i;
    // Names are unique, so looking one up must lead back to this very item. This catches a lookup
    // that has fallen out of step with the list after a rename or delete.
    EXPECT_EQ(M.GetLibMaterialByName(Ref.Names[i]), M.GetItems(static_cast<int32_t>(i)));
  }
}

TEST_F(MaterialLibrary, UniqueNamesMatchAPlainListSearch) {
  const NameStep a{'a', 0, "", 0};
  // In the first case four adds give LibMaterial and numbers 1 to 3. Deleting item 1 frees
  // "LibMaterial1", which the next add takes. Deleting item 0 frees the bare name, so the last two
  // adds get "LibMaterial" and "LibMaterial4". In the third case, renaming item 3 to "A1" finds
  // "A1" and "A11" taken and ends as "A12".
  const struct {
    const char* Name;
    std::vector<NameStep> Steps;
  } cases[] = {
      {"a freed numbered name is given again", {a, a, a, a, {'d', 1, "", 0}, a, {'d', 0, "", 0}, a, a}},
      {"a renamed material frees its name", {a, a, a, {'r', 1, "X", 0}, a, {'r', 0, "X", 0}, {'r', 1, "X", 0}}},
      {"names ending in digits number both ways",
       {a, a, a, a, {'r', 0, "A", 0}, {'r', 1, "A", 0}, {'r', 2, "A11", 0}, {'r', 3, "A1", 0},
        {'r', 1, "Z", 0}, {'r', 2, "A1", 0}, {'r', 3, "A", 0}}},
      {"leading zeros are other names",
       {a, a, a, {'r', 0, "B", 0}, {'r', 1, "B01", 0}, {'r', 2, "B", 0}, {'r', 1, "B0", 0}, {'r', 2, "B", 0}}},
      {"copies take the source's name, numbered",
       {a, a, a, {'r', 0, "C", 0}, {'c', 1, "", 0}, {'c', 2, "", 0}, {'d', 1, "", 0}, {'c', 1, "", 0},
        {'c', 0, "", 0}}},
      {"a cleared list starts again", {a, a, a, {'x', 0, "", 0}, a, a}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGLMaterialLibrary lib;
    ListSearchNames ref;
    for (const NameStep& s : c.Steps) ApplyStep(*lib.Materials(), ref, s);
    // These short cases compare only the final names; the long run below compares after each step.
    ExpectSameNames(*lib.Materials(), ref);
  }
  // A long mixed run over a few bases that number into each other.
  const char* names[] = {"A", "A1", "A11", "A2", "A0", "B", "B1", "LibMaterial", "LibMaterial1", "LibMaterial12"};
  TGLMaterialLibrary lib;
  ListSearchNames ref;
  // A fixed seed repeats the same steps on each run, so a failure can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // Relies on unsigned arithmetic wrapping at 32 bits. The result is taken from the upper half
    // because the low bits of such a generator repeat after short cycles. The argument n must not
    // be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Stops at the first mismatch, since later steps would mostly report the same difference again.
  for (int step = 0; step < 3000 && !HasFailure(); ++step) {
    const size_t count = ref.Names.size();
    // With fewer than three items the step is forced to be an add, so the other operations have
    // items to pick from and next is not called with 0. Otherwise 0 to 3 add, 4 to 6 rename, 7
    // copies and 8 or 9 delete. Adds outnumber deletes two to one, so the list keeps growing over
    // the run.
    const uint32_t op = count < 3 ? 0 : next(10);
    NameStep s{'a', 0, "", 0};
    // Braced initialisers are evaluated from left to right, so the index is drawn before the name
    // and the sequence does not depend on the compiler. A copy below may draw the same index
    // twice, which also tests copying an item onto itself.
    if (op >= 4 && op < 7) s = {'r', next(static_cast<uint32_t>(count)), names[next(std::size(names))], 0};
    else if (op == 7) s = {'c', next(static_cast<uint32_t>(count)), "", next(static_cast<uint32_t>(count))};
    else if (op >= 8) s = {'d', next(static_cast<uint32_t>(count)), "", 0};
    ApplyStep(*lib.Materials(), ref, s);
    ExpectSameNames(*lib.Materials(), ref);
  }
}

TEST_F(MaterialLibrary, ManyMaterialsOfOneNameLoadInLinearTime) {
  // 6000 materials all named "Rock!!" (about 1 MB). Searching the list for each free name
  // made this take minutes; it now loads in well under a second, and the bound below is
  // about a hundred times the time it takes.
  constexpr int kCount = 6000;
  {
    // SetName would number repeated names, so a stream full of equal ones cannot be made through
    // the library itself. It is saved with distinct names, which are then overwritten in the
    // bytes.
    TGLMaterialLibrary src;
    for (int i = 0; i < kCount; ++i) {
      char name[8];
      // Gives six characters, such as "R00042", which with the terminator fit the eight bytes.
      std::snprintf(name, sizeof name, "R%05d", i);
      src.Materials()->Add()->SetName(name);
    }
    // Names are stored as UTF-16: swap each for a name of the same length in place.
    auto wide = [](const std::string& S) {
      std::string w;
      // Adding a zero byte after the character is enough for the plain ASCII names used here, with
      // the low byte first.
      for (char c : S) w += {c, '\0'};
      return w;
    };
    std::string bytes = Save(src);
    for (int i = 0; i < kCount; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "R%05d", i);
      const size_t at = bytes.find(wide(name));
      ASSERT_NE(at, std::string::npos);
      // Six characters of two bytes make 12. Replacing them with as many bytes leaves the stored
      // lengths and the later positions valid.
      bytes.replace(at, 12, wide("Rock!!"));
    }
    // Only the load is timed; the slow preparation above is left out. The steady clock is not
    // moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    Load(Lib, bytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
  }
  ASSERT_EQ(Lib.Materials()->Count(), kCount);
  EXPECT_EQ(Lib.Materials()->GetItems(0)->Name(), "Rock!!");
  EXPECT_EQ(Lib.Materials()->GetItems(1)->Name(), "Rock!!1");
  // The first item keeps the bare name and item i gets the number i, so the last of 6000 is
  // "Rock!!5999".
  EXPECT_EQ(Lib.Materials()->GetItems(kCount - 1)->Name(), "Rock!!" + std::to_string(kCount - 1));
  EXPECT_EQ(Lib.LibMaterialByName("Rock!!4321"), Lib.Materials()->GetItems(4321));
}

TEST_F(MaterialLibrary, TexturePathsAreTrimmedAndDelimited) {
  // Splitting at the semicolons gives three parts. The blank middle one is dropped, and the others
  // lose their spaces and gain a closing slash.
  Lib.SetTexturePaths(" textures ; ; maps");
  ASSERT_EQ(Lib.TexturePathList().size(), 2u);
  EXPECT_EQ(Lib.TexturePathList()[0], "textures/");
  EXPECT_EQ(Lib.TexturePathList()[1], "maps/");
  Lib.SetTexturePaths("");
  EXPECT_TRUE(Lib.TexturePathList().empty());
}

TEST_F(MaterialLibrary, TextureMatrixFromOffsetAndScale) {
  TGLLibMaterial* l = Lib.Materials()->Add();
  EXPECT_TRUE(l->TextureMatrixIsIdentity());
  l->TextureOffset()->SetVector(0.5f, 0, 0);
  l->TextureScale()->SetVector(2, 2, 1);
  EXPECT_FALSE(l->TextureMatrixIsIdentity());
  const TMatrix4f& m = l->TextureMatrix();
  EXPECT_FLOAT_EQ(m[0].X, 2);
  EXPECT_FLOAT_EQ(m[1].Y, 2);
  EXPECT_FLOAT_EQ(m[2].Z, 1);
  // The offset stands in the translation row unscaled: 0.5 stays 0.5 and does not become 1 under
  // the scale of 2.
  EXPECT_FLOAT_EQ(m[3].X, 0.5f);
  EXPECT_FLOAT_EQ(m[3].W, 1);
}

TEST_F(MaterialLibrary, UntexturedMaterialRoundTrips) {
  Lib.Materials()->Add()->SetName("Plain");
  const std::string bytes = Save(Lib);
  TGLMaterialLibrary back;
  Load(back, bytes);
  ASSERT_EQ(back.Materials()->Count(), 1);
  EXPECT_EQ(back.Materials()->GetItems(0)->Name(), "Plain");
  // Loading must not switch on a texture that was not enabled when the material was saved.
  EXPECT_FALSE(back.Materials()->GetItems(0)->Material()->GetTexture()->Enabled());
}

TEST_F(MaterialLibrary, WriteReadWriteIsByteIdentical) {
  // Many values are moved away from what a new material has, so that a field lost in writing or
  // reading does not pass by matching a default.
  TGLLibMaterial* t = Lib.AddTextureMaterial("Skin", LoadFixture("rgb5x3.bmp").get());
  TGLMaterial& m = *t->Material();
  m.SetBlendingMode(bmCustom);
  m.BlendingParams()->UseAlphaFunc = true;
  m.BlendingParams()->AlphaFunctType = af_GL_LEQUAL;
  m.BlendingParams()->AlphaFuncRef = 0.3f;
  m.BlendingParams()->BlendFuncDFactor = bff_GL_ONE;
  m.SetMaterialOptions({moNoLighting, moIgnoreFog});
  m.SetFaceCulling(fcNoCull);
  m.FrontProperties()->Diffuse()->SetColor({0.1f, 0.2f, 0.3f, 0.4f});
  m.FrontProperties()->SetShininess(77);
  m.GetBackProperties()->SetPolygonMode(pmLines);
  m.GetTexture()->SetImageAlpha(tiaSuperBlackTransparent);
  m.GetTexture()->SetTextureWrap(twVertical);
  m.GetTexture()->SetImageGamma(1.5f);
  m.GetTexture()->MappingSCoordinates()->SetVector4(0.5f, 0, 0, 0.25f);
  t->TextureOffset()->SetVector(0.25f, 0, 0);
  TGLTextureExItem* item = m.GetTextureEx()->Add();
  // The picture is assigned before the texture is enabled, and its temporary bitmap ends with this
  // statement.
  item->Texture()->Image()->Assign(LoadFixture("rgba3x2.bmp").get());
  item->Texture()->SetDisabled(false);
  item->SetTextureIndex(2);
  item->TextureScale()->SetVector(3, 3, 1);
  TGLLibMaterial* plain = Lib.Materials()->Add();
  // The link is made by name, so a string has to survive the stream rather than a pointer.
  plain->SetTexture2Name("Skin");

  const std::string first = Save(Lib);
  TGLMaterialLibrary back;
  Load(back, first);
  ASSERT_EQ(back.Materials()->Count(), 2);
  TGLLibMaterial* r = back.LibMaterialByName("Skin");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Material()->BlendingMode(), bmCustom);
  EXPECT_EQ(r->Material()->BlendingParams()->AlphaFunctType, af_GL_LEQUAL);
  EXPECT_EQ(r->Material()->GetTexture()->ImageAlpha(), tiaSuperBlackTransparent);
  EXPECT_EQ(r->Material()->GetTexture()->Image()->GetWidth(), 5);
  EXPECT_EQ(r->Material()->GetTextureEx()->Count(), 1);
  EXPECT_EQ(back.Materials()->GetItems(1)->Texture2Name(), "Skin");
  // Comparing all the bytes also catches a field that is written but not restored, even if no
  // check above names it.
  EXPECT_EQ(Save(back), first);
}

// A version 1 or 2 stream by hand; version 2 may carry a picture and ends with the extra textures.
std::string OldStream(int32_t Version, int32_t OptionsSize, int32_t OptionBytes, const platform::TBitmap* Picture = nullptr) {
  platform::TMemoryStream ms;
  {
    // The writer has its own block, so it is gone before the bytes are taken from the stream at
    // the end.
    TBinaryWriter w(ms);
    w.WriteInteger(Version);
    // The stream holds one material, named on the next line.
    w.WriteInteger(1);
    w.WriteString("Hostile");
    w.WriteBoolean(Picture != nullptr);
    if (Picture) {
      platform::TMemoryStream bmp;
      platform::SaveGraphicToBMPStream(*const_cast<platform::TBitmap*>(Picture), bmp);
      // WriteString takes text, so the raw picture bytes are first converted from the ANSI code
      // page to UTF-8; passed as they are, bytes above 127 would not be valid UTF-8.
      w.WriteString(platform::AnsiToUtf8(
          std::string_view(reinterpret_cast<const char*>(bmp.Memory()), static_cast<size_t>(bmp.Size()))));
    }
    const uint8_t zeros[64] = {};
    for (int face = 0; face < 2; ++face) {
      // The sum is 53 bytes, within the 64 zeros available; a longer write would read past the
      // array.
      w.Write(zeros, 12 + 16 + 12 + 12 + 1);
      w.WriteInteger(0);
    }
    w.WriteInteger(0);  // BlendingMode
    // The stated size and the number of bytes that follow are separate arguments, so a stream can
    // claim more than it holds.
    w.WriteInteger(OptionsSize);
    // The value 3 sets the two lowest bits, which the options test expects back as moIgnoreFog and
    // moNoLighting.
    std::string options(static_cast<size_t>(OptionBytes), '\x03');
    w.Write(options.data(), static_cast<int64_t>(options.size()));
    w.Write(zeros, 24);
    w.WriteString("");
    // Version 2 ends with the number of extra textures, here none; in a version 1 stream these
    // bytes would be left over.
    if (Version >= 2) w.WriteInteger(0);
  }
  return std::string(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

std::string VersionOneStream(int32_t OptionsSize, int32_t OptionBytes) { return OldStream(1, OptionsSize, OptionBytes); }

TEST_F(MaterialLibrary, VersionTwoKeepsTheTextureMaterialDefaults) {
  TGLMaterialLibrary lib;
  // The picture makes the loaded material a textured one. Filters and texture mode must then come
  // out as the defaults for such a material, and the zero written for the blending mode as
  // bmOpaque.
  Load(lib, OldStream(2, 1, 1, LoadFixture("rgb5x3.bmp").get()));
  ASSERT_EQ(lib.Materials()->Count(), 1);
  TGLMaterial& m = *lib.Materials()->GetItems(0)->Material();
  EXPECT_EQ(m.GetTexture()->MinFilter(), miLinearMipmapLinear);
  EXPECT_EQ(m.GetTexture()->MagFilter(), maLinear);
  EXPECT_EQ(m.GetTexture()->TextureMode(), tmModulate);
  EXPECT_TRUE(m.GetTexture()->Enabled());
  EXPECT_EQ(m.GetTexture()->Image()->GetWidth(), 5);
  EXPECT_EQ(m.FaceCulling(), fcBufferDefault);
  EXPECT_EQ(m.BlendingMode(), bmOpaque);
}

TEST_F(MaterialLibrary, OptionsSizeOtherThanOneIsRefused) {
  TGLMaterialLibrary good;
  // Loading a well-formed stream first shows that the hand-made layout is right, so the refusals
  // below are due to the size alone.
  Load(good, VersionOneStream(1, 1));
  ASSERT_EQ(good.Materials()->Count(), 1);
  EXPECT_EQ(good.Materials()->GetItems(0)->Material()->MaterialOptions(),
            TMaterialOptions({moIgnoreFog, moNoLighting}));
  for (int32_t n : {2, 1000000}) {
    TGLMaterialLibrary lib;
    try {
      // For 2 the stream really holds two bytes, so it is consistent and still refused. For
      // 1000000 only 16 bytes follow, so the size must be rejected before it is used to read.
      Load(lib, VersionOneStream(n, n == 2 ? 2 : 16));
      FAIL() << n;
    } catch (const EFilerException& e) {
      // The exact message tells a refusal of the size from an error caused by running out of data.
      EXPECT_EQ(e.Message(), "Invalid material library data: options size " + std::to_string(n));
    }
  }
}

TEST_F(MaterialLibrary, UnknownVersionFailsBeforeAnythingChanges) {
  Lib.Materials()->Add()->SetName("Kept");
  platform::TMemoryStream ms;
  {
    TBinaryWriter w(ms);
    // Version 4 is one the loader does not know. The count of 0 after it would give an empty
    // library if the version were ignored.
    w.WriteInteger(4);
    w.WriteInteger(0);
  }
  ms.SetPosition(0);
  // The version has to be judged before the present materials are cleared, or "Kept" would be lost
  // along with the failed load.
  EXPECT_THROW(Lib.LoadFromStream(ms), EFilerException);
  ASSERT_EQ(Lib.Materials()->Count(), 1);
  EXPECT_EQ(Lib.Materials()->GetItems(0)->Name(), "Kept");
}

TEST_F(MaterialLibrary, TruncatedStreamsFailCleanly) {
  Lib.AddTextureMaterial("Skin", LoadFixture("rgb5x3.bmp").get());
  const std::string bytes = Save(Lib);
  // Steps of 7 keep the run short while cutting at many places inside fields. The first cut is the
  // empty stream, and the full length is not reached, so all the loads must fail.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    // A new library per cut keeps what a failed load may leave behind out of the next one.
    TGLMaterialLibrary lib;
    EXPECT_THROW(Load(lib, bytes.substr(0, cut)), platform::Exception) << cut;
  }
}

}  // namespace

namespace {

// Links between library materials and the materials that name them: a loop of second-texture
// names is released once round, a material that closes a loop of library links is refused,
// and freeing either end leaves nothing pointing at freed memory.
TEST_F(MaterialLibrary, SecondTextureNamesInALoopReleaseOnce) {
  struct Case {
    const char* Name;
    int Count;
  };
  for (const Case c : {Case{"self", 1}, Case{"two-step loop", 2}, Case{"three-step loop", 3}}) {
    SCOPED_TRACE(c.Name);
    TGLMaterialLibrary lib;
    std::vector<TGLLibMaterial*> items;
    for (int i = 0; i < c.Count; ++i) items.push_back(lib.Materials()->Add());
    // Done in a second loop because the names must exist first. The remainder closes the ring:
    // with three items 0 names 1, 1 names 2 and 2 names 0, while a single item names itself.
    for (int i = 0; i < c.Count; ++i) items[i]->SetTexture2Name(items[(i + 1) % c.Count]->Name());
    // Releasing a material also follows its second texture, so without a stop the ring would be
    // followed for ever. The test passes here by returning; the next call enters the ring from one
    // item instead of from the library.
    lib.DestroyHandles();
    items[0]->DestroyHandles();
    // Read back from a stream, the loop is the same.
    TGLMaterialLibrary copy;
    Load(copy, Save(lib));
    ASSERT_EQ(copy.Materials()->Count(), c.Count);
    copy.DestroyHandles();
    // Item 0 names item 1, except in the ring of one, where it names itself.
    EXPECT_EQ(copy.Materials()->GetItems(0)->Texture2Name(), items[c.Count > 1 ? 1 : 0]->Name());
  }
}

TEST_F(MaterialLibrary, MaterialClosingALoopOfLibraryLinksIsRefused) {
  TGLLibMaterial* a = Lib.Materials()->Add();
  TGLLibMaterial* b = Lib.Materials()->Add();
  a->Material()->SetMaterialLibrary(&Lib);
  b->Material()->SetMaterialLibrary(&Lib);
  EXPECT_THROW(a->Material()->SetLibMaterialName(a->Name()), EGLMaterial);  // self
  // The refused name must leave no link behind, not even a partly made one.
  EXPECT_EQ(a->Material()->GetLibMaterial(), nullptr);
  a->Material()->SetLibMaterialName(b->Name());
  EXPECT_EQ(a->Material()->GetLibMaterial(), b);
  // The link from a to b already exists, so letting b name a would close the ring.
  EXPECT_THROW(b->Material()->SetLibMaterialName(a->Name()), EGLMaterial);  // two-step loop
  EXPECT_EQ(b->Material()->GetLibMaterial(), nullptr);
  // Renaming the linked material does not hide the loop: the link is followed.
  b->SetName("Renamed");
  EXPECT_THROW(b->Material()->SetLibMaterialName(a->Name()), EGLMaterial);
}

TEST_F(MaterialLibrary, FreeingALibraryDetachesTheMaterialsThatNameIt) {
  struct Case {
    const char* Name;
    bool Present;
  };
  for (const Case c : {Case{"name the library has", true}, Case{"name the library lacks", false}}) {
    SCOPED_TRACE(c.Name);
    auto lib = std::make_unique<TGLMaterialLibrary>();
    lib->Materials()->Add()->SetName("Stone");
    TGLMaterial m;
    m.SetMaterialLibrary(lib.get());
    // With "Missing" there is no library material to link to, yet the material still refers to the
    // library and has to be told when it is freed.
    m.SetLibMaterialName(c.Present ? "Stone" : "Missing");
    TGLMaterial copy;
    // The copy takes over the reference to the library, so it must be detached in its own right
    // and not only through the original.
    copy.Assign(&m);
    lib.reset();
    for (TGLMaterial* x : {&m, &copy}) {
      EXPECT_EQ(x->MaterialLibrary(), nullptr);
      EXPECT_EQ(x->GetLibMaterial(), nullptr);
      // Setting a name after the library is gone must not search the freed one, so even a name it
      // once held finds nothing.
      x->SetLibMaterialName("Stone");
      EXPECT_EQ(x->GetLibMaterial(), nullptr);
    }
    TGLMaterial later;
    // Copying from a detached material must not bring the old library back.
    later.Assign(&m);
    EXPECT_EQ(later.MaterialLibrary(), nullptr);
  }
  // A material freed first leaves the library's list.
  auto m = std::make_unique<TGLMaterial>();
  m->SetMaterialLibrary(&Lib);
  // Lib outlives this material and is destroyed with the fixture; an entry left in its list would
  // then point at freed memory.
  m.reset();
}

// A mesh copied from another takes its libraries through the setters: a freed library is
// forgotten by the copy too.
TEST_F(MaterialLibrary, MeshCopyForgetsAFreedLibrary) {
  auto lib = std::make_unique<TGLMaterialLibrary>();
  TGLFreeForm source(nullptr), copy(nullptr);
  source.SetMaterialLibrary(lib.get());
  // The same library fills both roles, so freeing it once has to clear two references in each
  // mesh.
  source.SetLightmapLibrary(lib.get());
  copy.Assign(&source);
  EXPECT_EQ(copy.MaterialLibrary(), lib.get());
  lib.reset();
  EXPECT_EQ(copy.MaterialLibrary(), nullptr);
  EXPECT_EQ(copy.LightmapLibrary(), nullptr);
  EXPECT_EQ(source.MaterialLibrary(), nullptr);
}

// Assigning a library material, a material or its extra textures to itself changes nothing.
TEST_F(MaterialLibrary, AssignToItselfChangesNothing) {
  TGLLibMaterial* l = Lib.Materials()->Add();
  l->SetName("Stone");
  l->Material()->GetTextureEx()->Add()->SetTextureIndex(1);
  // Without a check for itself the item would find its own name taken and end up as "Stone1".
  l->Assign(l);
  EXPECT_EQ(l->Name(), "Stone");
  l->Material()->Assign(l->Material());
  EXPECT_EQ(l->Material()->TextureExCount(), 1);
  // An assignment that clears the target before copying would empty its own source here, leaving a
  // count of 0.
  l->Material()->GetTextureEx()->Assign(l->Material()->GetTextureEx());
  EXPECT_EQ(l->Material()->TextureExCount(), 1);
}

}  // namespace
