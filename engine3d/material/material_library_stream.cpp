// The library's own binary form (versions 0 to 3; version 3 is written).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine3d/base/handler_scopes.h"
#include "engine3d/material/material_library.h"
#include "platform/graphics/bmp_stream.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/text_encoding.h"

namespace engine3d {

namespace {

// WriteToFiler stamps this number first and ReadFromFiler refuses a higher one. The records carry
// no field tags or lengths, so a change to their layout needs a new number and its own branch on
// reading.
constexpr int32_t cLibraryVersion = 3;

[[noreturn]] void Corrupt(const std::string& What) { throw EFilerException("Invalid material library data: " + What); }

// Each float goes out as its 32-bit pattern in little-endian order, so 1.0 (0x3F800000) becomes
// the bytes 00 00 80 3F and comes back bit for bit. The buffer holds 16 bytes, so N must not
// exceed 4.
void WriteRawFloats(TVirtualWriter& W, const float* V, int N) {
  uint8_t b[16];
  for (int i = 0; i < N; ++i) {
    uint32_t u;
    std::memcpy(&u, &V[i], 4);
    platform::PutLE32(b + 4 * i, u);
  }
  W.Write(b, 4 * N);
}

void ReadRawFloats(TVirtualReader& R, float* V, int N) {
  uint8_t b[16];
  R.Read(b, 4 * N);
  for (int i = 0; i < N; ++i) {
    const uint32_t u = platform::GetLE32(b + 4 * i);
    std::memcpy(&V[i], &u, 4);
  }
}

void WriteRawColor(TVirtualWriter& W, TGLColor& C, int N) { WriteRawFloats(W, C.ColorAddress(), N); }

// The colour's present value is loaded first because only N floats are overwritten: with N of 3
// the alpha in memory survives the read.
void ReadRawColor(TVirtualReader& R, TGLColor& C, int N) {
  TColorVector v = C.Color();
  ReadRawFloats(R, &v.X, N);
  C.Initialize(v);
}

void WriteRawCoords(TVirtualWriter& W, TGLCustomCoordinates& C, int N) { WriteRawFloats(W, C.AsAddress(), N); }

// As with colours, an N of 3 leaves the W already held untouched. The callers rebuild what depends
// on the coordinates, such as a texture matrix, after this returns.
void ReadRawCoords(TVirtualReader& R, TGLCustomCoordinates& C, int N) {
  TVector4f v = C.AsVector();
  ReadRawFloats(R, &v.X, N);
  C.SetDirectly(v);
}

// An enumeration stored as an Integer; anything outside its range is refused.
// A stored Float as a Single; values beyond its range become infinities instead of undefined casts.
float ReadSingle(TVirtualReader& R) {
  const long double v = R.ReadFloat();
  // NaN compares false with both limits, so it is picked out before them.
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

template <class E>
E ReadEnum(TVirtualReader& R, E Last, const char* Name) {
  // Last is the highest ordinal accepted. If it is 2, the stored values 0 to 2 pass while -1 and 3
  // raise through Corrupt, so the cast below sees only values in range. A value appended to an
  // enumeration needs Last moved at the call.
  const int32_t v = R.ReadInteger();
  if (v < 0 || v > static_cast<int32_t>(Last)) Corrupt(Name);
  return static_cast<E>(v);
}

template <class E>
void WriteEnum(TVirtualWriter& W, E V) {
  W.WriteInteger(static_cast<int32_t>(V));
}

// True when the texture has a picture worth storing.
platform::TGraphic* StoredGraphic(TGLTexture& T) {
  // Gives the graphic itself, still held by the texture's image, or null when the texture is
  // disabled, the image is not a persistent one or it holds no picture. WriteToFiler turns the
  // null test into the stored picture flag.
  if (!T.Enabled()) return nullptr;
  auto* img = dynamic_cast<TGLPersistentImage*>(T.Image());
  if (!img || !img->HasPicture()) return nullptr;
  return img->Picture()->Graphic();
}

// The picture saved as a BMP file image, one character per byte through the single-byte code page.
void WriteGraphic(TVirtualWriter& W, platform::TGraphic& G) {
  // Characters above 0x7F take more than one byte in UTF-8, so the string may be longer than the
  // BMP data. ReadGraphic has to undo the same conversion to get the bytes back.
  platform::TMemoryStream ms;
  platform::SaveGraphicToBMPStream(G, ms);
  W.WriteString(platform::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(ms.Memory()),
                                                      static_cast<size_t>(ms.Size()))));
}

std::unique_ptr<platform::TBitmap> ReadGraphic(TVirtualReader& R) {
  const std::string bytes = platform::Utf8ToAnsi(R.ReadString());
  platform::TMemoryStream ms;
  if (!bytes.empty()) ms.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing left the position at the end of the data, so the stream is rewound for the loader.
  ms.SetPosition(0);
  auto bmp = std::make_unique<platform::TBitmap>();
  platform::LoadBitmapFromBMPStream(*bmp, ms);
  return bmp;
}

// The order of these calls is the layout: ReadTextureSettings takes the fields back one by one in
// the same sequence. Colours and mapping planes are four raw floats, enumerations are integers.
void WriteTextureSettings(TVirtualWriter& W, TGLTexture& T) {
  WriteRawColor(W, *T.BorderColor(), 4);
  WriteEnum(W, T.Compression());
  WriteEnum(W, T.DepthTextureMode());
  WriteRawColor(W, *T.EnvColor(), 4);
  WriteEnum(W, T.FilteringQuality());
  WriteEnum(W, T.ImageAlpha());
  W.WriteFloat(T.ImageBrightness());
  W.WriteFloat(T.ImageGamma());
  WriteEnum(W, T.MagFilter());
  WriteEnum(W, T.MappingMode());
  WriteRawCoords(W, *T.MappingSCoordinates(), 4);
  WriteRawCoords(W, *T.MappingTCoordinates(), 4);
  WriteRawCoords(W, *T.MappingRCoordinates(), 4);
  WriteRawCoords(W, *T.MappingQCoordinates(), 4);
  WriteEnum(W, T.MinFilter());
  W.WriteFloat(T.NormalMapScale());
  WriteEnum(W, T.TextureCompareFunc());
  WriteEnum(W, T.TextureCompareMode());
  WriteEnum(W, T.TextureFormat());
  WriteEnum(W, T.TextureMode());
  WriteEnum(W, T.TextureWrap());
  WriteEnum(W, T.TextureWrapR());
  WriteEnum(W, T.TextureWrapS());
  WriteEnum(W, T.TextureWrapT());
}

void ReadTextureSettings(TVirtualReader& R, TGLTexture& T) {
  TColorVector c;
  ReadRawFloats(R, &c.X, 4);
  T.BorderColor()->SetColor(c);
  T.SetCompression(ReadEnum(R, tcHighSpeed, "Compression"));
  T.SetDepthTextureMode(ReadEnum(R, dtmAlpha, "DepthTextureMode"));
  ReadRawFloats(R, &c.X, 4);
  T.EnvColor()->SetColor(c);
  T.SetFilteringQuality(ReadEnum(R, tfAnisotropic, "FilteringQuality"));
  T.SetImageAlpha(ReadEnum(R, tiaBottomRightPointColorTransparent, "ImageAlpha"));
  T.SetImageBrightness(ReadSingle(R));
  T.SetImageGamma(ReadSingle(R));
  T.SetMagFilter(ReadEnum(R, maLinear, "MagFilter"));
  T.SetMappingMode(ReadEnum(R, tmmCubeMapCamera, "MappingMode"));
  for (TGLCoordinates4* m : {T.MappingSCoordinates(), T.MappingTCoordinates(), T.MappingRCoordinates(),
                             T.MappingQCoordinates()}) {
    TVector4f v;
    ReadRawFloats(R, &v.X, 4);
    m->SetDirectly(v);  // all four as stored: a plane's W is not a vector's zero
    m->NotifyChange(m);
  }
  T.SetMinFilter(ReadEnum(R, miLinearMipmapLinear, "MinFilter"));
  T.SetNormalMapScale(ReadSingle(R));
  T.SetTextureCompareFunc(ReadEnum(R, dcfNever, "TextureCompareFunc"));
  T.SetTextureCompareMode(ReadEnum(R, tcmCompareRtoTexture, "TextureCompareMode"));
  T.SetTextureFormat(ReadEnum(R, tfExtended, "TextureFormat"));
  T.SetTextureMode(ReadEnum(R, tmAdd, "TextureMode"));
  T.SetTextureWrap(ReadEnum(R, twSeparate, "TextureWrap"));
  T.SetTextureWrapR(ReadEnum(R, twMirrorClampToBorder, "TextureWrapR"));
  T.SetTextureWrapS(ReadEnum(R, twMirrorClampToBorder, "TextureWrapS"));
  T.SetTextureWrapT(ReadEnum(R, twMirrorClampToBorder, "TextureWrapT"));
}

void WriteFace(TVirtualWriter& W, TGLFaceProperties& F) {
  WriteRawColor(W, *F.Ambient(), 3);
  WriteRawColor(W, *F.Diffuse(), 4);
  WriteRawColor(W, *F.Emission(), 3);
  WriteRawColor(W, *F.Specular(), 3);
  const auto s = static_cast<uint8_t>(F.Shininess());
  W.Write(&s, 1);
  WriteEnum(W, F.PolygonMode());
}

// Reading a face is split in two because a version 0 record holds the front colours and nothing
// else of the faces.
void ReadFaceColors(TVirtualReader& R, TGLFaceProperties& F) {
  ReadRawColor(R, *F.Ambient(), 3);
  ReadRawColor(R, *F.Diffuse(), 4);
  ReadRawColor(R, *F.Emission(), 3);
  ReadRawColor(R, *F.Specular(), 3);
}

void ReadFaceRest(TVirtualReader& R, TGLFaceProperties& F) {
  uint8_t s = 0;
  R.Read(&s, 1);
  F.SetShininess(s);
  F.SetPolygonMode(ReadEnum(R, pmPoints, "PolygonMode"));
}

}  // namespace

// After the version and the count, each material is a flat record: name, picture flag with
// optional picture and settings, both faces, blending, culling, options, offset, scale, second
// texture name and the extra textures. ReadFromFiler must take them back in exactly this order.
void TGLMaterialLibrary::WriteToFiler(TVirtualWriter& Writer) {
  Writer.WriteInteger(cLibraryVersion);
  Writer.WriteInteger(FMaterials->Count());
  for (int32_t i = 0; i < FMaterials->Count(); ++i) {
    TGLLibMaterial& l = *FMaterials->GetItems(i);
    TGLMaterial& m = *l.Material();
    Writer.WriteString(l.Name());
    TGLTexture& tex = *m.GetTexture();
    platform::TGraphic* g = StoredGraphic(tex);
    // A disabled texture counts as having no picture, so its settings are left out of the stream
    // as well.
    Writer.WriteBoolean(g != nullptr);
    if (g) {
      WriteGraphic(Writer, *g);
      WriteTextureSettings(Writer, tex);
    }
    WriteFace(Writer, *m.FrontProperties());
    WriteFace(Writer, *m.GetBackProperties());
    WriteEnum(Writer, m.BlendingMode());
    // The reader decides by this flag, not by the blending mode, whether the six parameters
    // follow.
    Writer.WriteBoolean(m.BlendingMode() == bmCustom);
    if (m.BlendingMode() == bmCustom) {
      const TGLBlendingParameters& p = *m.BlendingParams();
      Writer.WriteFloat(p.AlphaFuncRef);
      WriteEnum(Writer, p.AlphaFunctType);
      WriteEnum(Writer, p.BlendFuncDFactor);
      WriteEnum(Writer, p.BlendFuncSFactor);
      Writer.WriteBoolean(p.UseAlphaFunc);
      Writer.WriteBoolean(p.UseBlendFunc);
    }
    WriteEnum(Writer, m.FaceCulling());
    // Size in bytes of the options set that follows; ReadFromFiler refuses a size other than 1.
    Writer.WriteInteger(1);
    const uint8_t options = static_cast<uint8_t>(m.MaterialOptions().Bits());
    Writer.Write(&options, 1);
    WriteRawCoords(Writer, *l.TextureOffset(), 3);
    WriteRawCoords(Writer, *l.TextureScale(), 3);
    Writer.WriteString(l.Texture2Name());
    TGLTextureEx& ex = *m.GetTextureEx();
    Writer.WriteInteger(ex.Count());
    for (int32_t j = 0; j < ex.Count(); ++j) {
      TGLTextureExItem& item = *ex.GetItems(j);
      platform::TGraphic* ig = StoredGraphic(*item.Texture());
      Writer.WriteBoolean(ig != nullptr);
      if (ig) WriteGraphic(Writer, *ig);
      Writer.WriteInteger(item.TextureIndex());
      WriteRawCoords(Writer, *item.TextureOffset(), 3);
      WriteRawCoords(Writer, *item.TextureScale(), 3);
    }
  }
}

// Rebuilds the library from the stream, or merges into it when DoNotClearMaterialsOnLoad is set: a
// material found by its stored name is then read over in place, and other names are added. Older
// versions hold shorter records, so the read of one material may stop early.
void TGLMaterialLibrary::ReadFromFiler(TVirtualReader& Reader) {
  const int32_t version = Reader.ReadInteger();
  if (version < 0 || version > cLibraryVersion) RaiseFilerException(ClassType(), version);
  // The materials cleared tell their users of their end, and a material read into tells its
  // users once it is read: their handlers may free this library, which ends the read.
  const TFreeWatch self(this);
  if (!DoNotClearMaterialsOnLoad) FMaterials->Clear();
  if (self.Freed()) return;
  const int32_t count = Reader.ReadInteger();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = Reader.ReadString();
    TGLLibMaterial* l = DoNotClearMaterialsOnLoad ? LibMaterialByName(name) : nullptr;
    const bool reused = l != nullptr;
    // A lambda lets an older record end with a return that leaves this material only; the loop
    // then goes on to the next. Both the new and the reused path below call it.
    const auto read = [&] {
      if (Reader.ReadBoolean()) {
        auto bmp = ReadGraphic(Reader);
        // A reused material keeps its object and only its image is replaced. When no picture is
        // stored for it, its present texture stays as it was.
        if (reused) l->Material()->GetTexture()->Image()->Assign(bmp.get());
        else l = AddTextureMaterial(name, bmp.get());
        if (version == 3) ReadTextureSettings(Reader, *l->Material()->GetTexture());
      } else if (!reused) {
        l = FMaterials->Add();
        l->SetName(name);
      }
      TGLMaterial& m = *l->Material();
      ReadFaceColors(Reader, *m.FrontProperties());
      // A version 0 record ends with the front colours.
      if (version < 1) return;
      ReadFaceRest(Reader, *m.FrontProperties());
      ReadFaceColors(Reader, *m.GetBackProperties());
      ReadFaceRest(Reader, *m.GetBackProperties());
      m.SetBlendingMode(ReadEnum(Reader, bmCustom, "BlendingMode"));
      if (version >= 3) {
        if (Reader.ReadBoolean()) {
          TGLBlendingParameters& p = *m.BlendingParams();
          p.AlphaFuncRef = ReadSingle(Reader);
          p.AlphaFunctType = ReadEnum(Reader, af_GL_ALWAYS, "AlphaFunctType");
          p.BlendFuncDFactor = ReadEnum(Reader, bff_GL_ONE_MINUS_CONSTANT_ALPHA, "BlendFuncDFactor");
          p.BlendFuncSFactor = ReadEnum(Reader, bff_GL_ONE_MINUS_CONSTANT_ALPHA, "BlendFuncSFactor");
          p.UseAlphaFunc = Reader.ReadBoolean();
          p.UseBlendFunc = Reader.ReadBoolean();
        }
        m.SetFaceCulling(ReadEnum(Reader, fcNoCull, "FaceCulling"));
      }
      // The options set is one byte; any other stored size is refused rather than copied into it.
      const int32_t optionsSize = Reader.ReadInteger();
      if (optionsSize != 1) Corrupt("options size " + std::to_string(optionsSize));
      uint8_t options = 0;
      Reader.Read(&options, 1);
      // Only the two lowest bits are taken over, so a stored 0x07 becomes 0x03.
      m.SetMaterialOptions(TMaterialOptions::FromBits(options & 0x03));
      ReadRawCoords(Reader, *l->TextureOffset(), 3);
      ReadRawCoords(Reader, *l->TextureScale(), 3);
      l->CalculateTextureMatrix();
      l->SetTexture2Name(Reader.ReadString());
      // A version 1 record ends with the second texture name and has no extra textures.
      if (version < 2) return;
      const int32_t items = Reader.ReadInteger();
      for (int32_t j = 0; j < items; ++j) {
        TGLTextureExItem* item = m.GetTextureEx()->Add();
        if (Reader.ReadBoolean()) {
          auto bmp = ReadGraphic(Reader);
          item->Texture()->Image()->Assign(bmp.get());
          // WriteToFiler stores a picture only for an enabled texture, so its presence also means
          // enabled.
          item->Texture()->SetDisabled(false);
        }
        item->SetTextureIndex(Reader.ReadInteger());
        ReadRawCoords(Reader, *item->TextureOffset(), 3);
        ReadRawCoords(Reader, *item->TextureScale(), 3);
        item->CalculateTextureMatrix();
      }
    };
    if (!reused) {
      read();
      if (self.Freed()) return;
      continue;
    }
    // A material that has users tells them once, when it is read.
    {
      // The scope marks the material as notifying during the read and ends before NotifyUsers, so
      // the changes made field by field lead to the one notice below. If a handler freed the
      // material but not the library, the loop goes on with the next record.
      const TValueScope notifying(l, l->FNotifying, true);
      read();
      if (self.Freed()) return;
      if (notifying.Freed()) continue;
    }
    l->NotifyUsers();
    if (self.Freed()) return;
  }
}

}  // namespace engine3d
