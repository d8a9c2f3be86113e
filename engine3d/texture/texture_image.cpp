#include "engine3d/texture/texture_image.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine3d/base/file_io.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/texture/gl_texture.h"
#include "platform/graphics/bmp_stream.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_utils.h"
#include "platform/rtl/text_encoding.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLTextureImage, TGLUpdateAbleObject, {})
PLATFORM_CLASS_INFO(TGLBlankImage, TGLTextureImage, {
  b.Property("Width", &TGLBlankImage::Width, &TGLBlankImage::SetWidth);
  b.Property("Height", &TGLBlankImage::Height, &TGLBlankImage::SetHeight);
  b.Property("Depth", &TGLBlankImage::Depth, &TGLBlankImage::SetDepth);
  b.Property("CubeMap", &TGLBlankImage::CubeMap, &TGLBlankImage::SetCubeMap);
  b.Property("TextureArray", &TGLBlankImage::TextureArray, &TGLBlankImage::SetTextureArray);
  b.Property("ColorFormat", &TGLBlankImage::ColorFormat, &TGLBlankImage::SetColorFormat);
})
PLATFORM_CLASS_INFO(TGLPictureImage, TGLTextureImage, {})
PLATFORM_CLASS_INFO(TGLPersistentImage, TGLPictureImage, {
  // The picture is made on first use, also by a reader.
  b.Custom<platform::TPicture*>(
      "Picture", [](const TGLPersistentImage& o) { return const_cast<TGLPersistentImage&>(o).Picture(); },
      [](TGLPersistentImage& o, platform::TPicture* const& v) { o.SetPicture(v); });
})
PLATFORM_CLASS_INFO(TGLPicFileImage, TGLPictureImage, {
  b.Property("PictureFileName", &TGLPicFileImage::PictureFileName, &TGLPicFileImage::SetPictureFileName);
})
PLATFORM_CLASS_INFO(TGLCubeMapImage, TGLTextureImage, {
  static constexpr const char* faces[6] = {"PicturePX", "PictureNX", "PicturePY",
                                           "PictureNY", "PicturePZ", "PictureNZ"};
  for (int32_t i = 0; i < 6; ++i)
    b.Custom<platform::TPicture*>(
        faces[i], [i](const TGLCubeMapImage& o) { return o.Picture(i); },
        [i](TGLCubeMapImage& o, platform::TPicture* const& v) { o.SetPicture(i, v); });
})
PLATFORM_CLASS_INFO(TGLFloatDataImage, TGLTextureImage, {
  b.Property("Width", &TGLFloatDataImage::Width, &TGLFloatDataImage::SetWidth);
  b.Property("Height", &TGLFloatDataImage::Height, &TGLFloatDataImage::SetHeight);
  b.Property("Depth", &TGLFloatDataImage::Depth, &TGLFloatDataImage::SetDepth);
})

namespace {

int32_t StrToInt32(const std::string& S) { return static_cast<int32_t>(platform::StrToInt(S)); }

std::string FormatCouldNotOpen(const std::string& Name) { return "Could not open file: " + Name; }

std::string LowerExtension(const std::string& FileName) {
  const size_t slash = FileName.find_last_of("/\\");
  const size_t dot = FileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = FileName.substr(dot);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

struct TRegistries {
  std::vector<TGLTextureImageClass> ImageClasses;
  std::vector<std::string> Extensions;
  std::vector<platform::TClass> GraphicClasses;
  std::vector<TGraphicLoader> Loaders;
};

TRegistries& Registries() {
  static TRegistries r;
  return r;
}

// "Key=Value" lines of a small ASCII description file.
std::string DescriptionValue(const std::vector<std::string>& Lines, const std::string& Key) {
  for (const auto& l : Lines) {
    const size_t eq = l.find('=');
    if (eq != std::string::npos && platform::SameText(l.substr(0, eq), Key)) return l.substr(eq + 1);
  }
  return {};
}

std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : Text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------------------

TGLTextureImage::TGLTextureImage(TGLTexture* AOwner) : TGLUpdateAbleObject(AOwner), FOwnerTexture(AOwner) {}

GLenum TGLTextureImage::NativeTarget() { return ReportTarget(GL_TEXTURE_2D); }

GLenum TGLTextureImage::ReportTarget(GLenum Target) {
  if (Target != FPreviousTarget) {
    FPreviousTarget = Target;
    if (FOwnerTexture) FOwnerTexture->NotifyTargetChange();
  }
  return Target;
}

std::optional<std::string> TGLTextureImage::FireTextureNeeded(const std::string& FileName) {
  std::string name = FileName;
  if (!OnTextureNeeded.Assigned()) return name;
  TFreeWatch watch(this);
  ++FHandlerDepth;
  try {
    OnTextureNeeded(this, name);
  } catch (...) {
    if (!watch.Freed()) --FHandlerDepth;
    throw;
  }
  if (watch.Freed()) return std::nullopt;
  --FHandlerDepth;
  if (FRetired) return std::nullopt;
  return name;
}

void TGLTextureImage::LoadFromFile(const std::string& FileName) { FireTextureNeeded(FileName); }

namespace {
// The class library keeps a persistent's owner protected; a pointer to the member, formed in a
// class derived from it, reads any persistent's.
struct TOwnerOf : platform::TPersistent {
  static const platform::TPersistent* Get(const platform::TPersistent* P) {
    constexpr auto getOwner = &TOwnerOf::GetOwner;
    return (P->*getOwner)();
  }
};
}  // namespace

void TGLTextureImage::SetSize(int32_t& Field, int32_t V) {
  // Given by a form's reader when the component that holds the image (through its texture
  // and material) is being read; by the program otherwise. A size that changes hands changes
  // what the upload is held to.
  const platform::TPersistent* o = GetOwner();
  while (o && !dynamic_cast<const platform::TComponent*>(o)) o = TOwnerOf::Get(o);
  const auto* holder = static_cast<const platform::TComponent*>(o);
  const bool fromForm = holder && holder->ComponentState().Contains(platform::TComponentStateItem::csReading);
  if (V == Field && fromForm == FSizeFromFile) return;
  Field = V;
  FSizeFromFile = fromForm;
  Invalidate();
}

void TGLTextureImage::Invalidate() {
  ReleaseBitmap32();
  NotifyChange(this);
}

void TGLTextureImage::NotifyChange(platform::TObject*) {
  if (!FOwnerTexture) return;
  // The texture's notice may free the texture, and this image with it.
  const TFreeWatch watch(this);
  FOwnerTexture->NotifyImageChange();
  if (!watch.Freed()) NativeTarget();
}

// ---------------------------------------------------------------------------------------

TGLBlankImage::TGLBlankImage(TGLTexture* AOwner) : TGLTextureImage(AOwner) {}

void TGLBlankImage::Assign(const platform::TPersistent* Source) {
  if (!Source) return TGLTextureImage::Assign(Source);
  if (const auto* b = dynamic_cast<const TGLBlankImage*>(Source)) {
    FWidth = b->FWidth;
    FHeight = b->FHeight;
    FDepth = b->FDepth;
    FCubeMap = b->FCubeMap;
    FArray = b->FArray;
    FColorFormat = b->FColorFormat;
    SetSizeFromFile(b->SizeFromFileOrForm());
    SetResourceName(b->ResourceName());
    // The notice may free this image with its texture: the second one is not sent.
    const TFreeWatch self(this);
    Invalidate();
    if (self.Freed()) return;
  } else {
    GetBitmap32(GL_TEXTURE_2D)->Assign(Source);
  }
  NotifyChange(this);
}

void TGLBlankImage::SetWidth(int32_t V) { SetSize(FWidth, std::max(1, V)); }

void TGLBlankImage::SetHeight(int32_t V) { SetSize(FHeight, std::max(1, V)); }

void TGLBlankImage::SetDepth(int32_t V) { SetSize(FDepth, std::max(0, V)); }

void TGLBlankImage::SetCubeMap(bool V) {
  if (V == FCubeMap) return;
  FCubeMap = V;
  Invalidate();
}

void TGLBlankImage::SetTextureArray(bool V) {
  if (V == FArray) return;
  FArray = V;
  Invalidate();
}

std::string TGLBlankImage::FriendlyDescription() const {
  return "Blank Image (" + std::to_string(FWidth) + " x " + std::to_string(FHeight) + " x " + std::to_string(FDepth) + ")";
}

TGLBitmap32* TGLBlankImage::GetBitmap32(GLenum) {
  if (!FBitmap) {
    FBitmap = std::make_unique<TGLBitmap32>();
    FBitmap->SetWidth(FWidth);
    FBitmap->SetHeight(FHeight);
    FBitmap->SetDepth(FDepth);
    FBitmap->SetCubeMap(FCubeMap);
    FBitmap->SetTextureArray(FArray);
    FBitmap->SetColorFormat(FColorFormat);
  }
  return FBitmap.get();
}

GLenum TGLBlankImage::NativeTarget() {
  if (FBitmap) {
    FWidth = FBitmap->Width;
    FHeight = FBitmap->Height;
    FDepth = FBitmap->Depth;
    FCubeMap = FBitmap->CubeMap;
    FArray = FBitmap->TextureArray;
  }
  GLenum t;
  if (FArray && FCubeMap) t = GL_TEXTURE_CUBE_MAP_ARRAY;
  else if (FArray && FDepth > 1) t = GL_TEXTURE_2D_ARRAY;
  else if (FArray) t = GL_TEXTURE_1D_ARRAY;
  else if (FDepth > 0) t = GL_TEXTURE_3D;
  else if (FCubeMap) t = GL_TEXTURE_CUBE_MAP;
  else if (FHeight != 1) t = GL_TEXTURE_2D;
  else t = GL_TEXTURE_1D;
  if (OwnerTexture()) {
    const auto f = OwnerTexture()->TextureFormatEx();
    if (f >= tfFLOAT_R16 && f <= tfFLOAT_RGBA32) t = GL_TEXTURE_RECTANGLE;
  }
  return ReportTarget(t);
}

void TGLBlankImage::SaveToFile(const std::string& FileName) {
  WriteBytesToFile(FileName, "[BlankImage]\r\nWidth=" + std::to_string(FWidth) + "\r\nHeight=" + std::to_string(FHeight) +
                                 "\r\nDepth=" + std::to_string(FDepth));
  SetResourceName(FileName);
}

void TGLBlankImage::LoadFromFile(const std::string& FileName) {
  const std::optional<std::string> fired = FireTextureNeeded(FileName);
  if (!fired) return;
  const std::string& name = *fired;
  PLATFORM_ASSERT_MSG(DataStreamExists(name), FormatCouldNotOpen(name));
  const auto lines = SplitLines(ReadBytesFromFile(name));
  // Held to what the setters allow: a bitmap of these sizes is made on first use.
  FWidth = std::max(1, StrToInt32(DescriptionValue(lines, "Width")));
  FHeight = std::max(1, StrToInt32(DescriptionValue(lines, "Height")));
  const std::string d = DescriptionValue(lines, "Depth");
  FDepth = d.empty() ? 1 : std::max(0, StrToInt32(d));
  SetSizeFromFile(true);
  SetResourceName(FileName);
}

// ---------------------------------------------------------------------------------------

TGLPictureImage::TGLPictureImage(TGLTexture* AOwner) : TGLTextureImage(AOwner) {}
TGLPictureImage::~TGLPictureImage() = default;

platform::TPicture* TGLPictureImage::Picture() {
  if (!FPicture) {
    FPicture = std::make_unique<platform::TPicture>();
    FPicture->OnChange = platform::TNotifyEvent(this, &TGLPictureImage::PictureChanged);
  }
  return FPicture.get();
}

void TGLPictureImage::PictureChanged(platform::TObject*) { Invalidate(); }

// Counted: the picture-file image reads its file inside one pair and builds the texels inside
// another; re-attaching at the inner end made its clearing of the picture drop the texels.
void TGLPictureImage::BeginPictureUpdate() {
  if (FPictureUpdates++ == 0) Picture()->OnChange = nullptr;
}

void TGLPictureImage::EndPictureUpdate() {
  if (--FPictureUpdates == 0) Picture()->OnChange = platform::TNotifyEvent(this, &TGLPictureImage::PictureChanged);
}

void TGLPictureImage::Assign(const platform::TPersistent* Source) {
  if (const auto* p = dynamic_cast<const TGLPersistentImage*>(Source)) {
    Picture()->Assign(p->FPicture.get());
    return;
  }
  if (dynamic_cast<const platform::TGraphic*>(Source) || dynamic_cast<const platform::TPicture*>(Source)) {
    Picture()->Assign(Source);
    return;
  }
  if (const auto* b = dynamic_cast<const TGLBitmap32*>(Source)) {
    auto bmp = const_cast<TGLBitmap32*>(b)->ToBitmap();
    // The picture's change notice may reach a handler that frees this image.
    const TFreeWatch self(this);
    Picture()->SetGraphic(bmp.get());
    if (!self.Freed()) SetResourceName(b->ResourceName());
    return;
  }
  TGLTextureImage::Assign(Source);
}

TGLBitmap32* TGLPictureImage::GetBitmap32(GLenum) {
  if (!FBitmap) {
    FBitmap = std::make_unique<TGLBitmap32>();
    BeginPictureUpdate();
    try {
      FBitmap->Assign(Picture()->Graphic());
    } catch (...) {
      EndPictureUpdate();
      throw;
    }
    EndPictureUpdate();
  }
  return FBitmap.get();
}

std::string TGLPersistentImage::FriendlyDescription() const {
  return "Image data is stored in its original format with other form resources,ie. in the DFM at design-time, "
         "and embedded in the EXE at run-time.";
}

void TGLPersistentImage::SaveToFile(const std::string& FileName) {
  platform::TGraphic* g = Picture()->Graphic();
  // Through a buffer: the BMP writer hands over a row at a time.
  auto s = OpenBufferedDataStream(FileName, platform::fmCreate);
  if (g) platform::SaveGraphicToBMPStream(*g, *s);
  s->Flush();
  SetResourceName(FileName);
}

void TGLPersistentImage::LoadFromFile(const std::string& FileName) {
  SetResourceName(FileName);
  const std::optional<std::string> fired = FireTextureNeeded(FileName);
  if (!fired) return;
  const std::string& name = *fired;
  if (DataStreamHooksDefined()) {
    // The host's hooks may serve names that are no plain files.
    if (std::unique_ptr<platform::TGraphic> g = CreateGraphicFromFile(name)) {
      Picture()->SetGraphic(g.get());
      return;
    }
  } else if (platform::FileExists(name)) {
    Picture()->LoadFromFile(name);
    return;
  }
  Picture()->SetGraphic(nullptr);
  throw ETexture(FormatCouldNotOpen(FileName));
}

// ---------------------------------------------------------------------------------------

void TGLPicFileImage::Assign(const platform::TPersistent* Source) {
  if (const auto* p = dynamic_cast<const TGLPicFileImage*>(Source)) {
    FFileName = p->FFileName;
    SetResourceName(p->ResourceName());
    return;
  }
  TGLPictureImage::Assign(Source);
}

void TGLPicFileImage::SetPictureFileName(const std::string& V) {
  if (V == FFileName) return;
  FFileName = V;
  SetResourceName(V);
  FAlreadyWarnedAboutMissingFile = false;
  Invalidate();
}

void TGLPicFileImage::Invalidate() {
  BeginPictureUpdate();
  Picture()->SetGraphic(nullptr);
  EndPictureUpdate();
  FBitmap.reset();
  FWidth = FHeight = 0;
  TGLTextureImage::Invalidate();
}

TGLBitmap32* TGLPicFileImage::GetBitmap32(GLenum Target) {
  if (FWidth <= 0 && !FFileName.empty()) {
    TFreeWatch watch(this);  // the texture-needed handler may free the image
    BeginPictureUpdate();
    try {
      const std::optional<std::string> fired = FireTextureNeeded(FFileName);
      if (!fired) {
        if (!watch.Freed()) EndPictureUpdate();
        return nullptr;
      }
      const std::string& name = *fired;
      std::unique_ptr<platform::TGraphic> g;
      if (DataStreamExists(name)) g = CreateGraphicFromFile(name);
      if (g) {
        Picture()->SetGraphic(g.get());
      } else {
        Picture()->SetGraphic(nullptr);
        if (!FAlreadyWarnedAboutMissingFile) {
          FAlreadyWarnedAboutMissingFile = true;
          PLATFORM_ASSERT_MSG(false, FormatCouldNotOpen(FFileName));
        }
      }
      FBitmap.reset();
      TGLPictureImage::GetBitmap32(Target);
      FWidth = FBitmap->Width;
      FHeight = FBitmap->Height;
      Picture()->SetGraphic(nullptr);
    } catch (...) {
      if (!watch.Freed()) EndPictureUpdate();
      throw;
    }
    EndPictureUpdate();
  }
  return TGLPictureImage::GetBitmap32(Target);
}

void TGLPicFileImage::SaveToFile(const std::string& FileName) {
  WriteBytesToFile(FileName, platform::Utf8ToAnsi(FFileName));
  SetResourceName(FileName);
}

void TGLPicFileImage::LoadFromFile(const std::string& FileName) {
  if (!FireTextureNeeded(FileName)) return;
  std::string picture = FileName;
  if (FileSizeOf(FileName) < 512) {
    const std::string bytes = ReadBytesFromFile(FileName);
    if (bytes.find('\0') == std::string::npos) picture = platform::AnsiToUtf8(bytes);
  }
  // The picture's change notice may reach a handler that frees this image.
  const TFreeWatch self(this);
  SetPictureFileName(picture);
  if (!self.Freed()) SetResourceName(FFileName);
}

// ---------------------------------------------------------------------------------------

TGLCubeMapImage::TGLCubeMapImage(TGLTexture* AOwner) : TGLTextureImage(AOwner) {
  for (auto& p : FPictures) {
    p = std::make_unique<platform::TPicture>();
    p->OnChange = platform::TNotifyEvent(this, &TGLCubeMapImage::FaceChanged);
  }
}

TGLCubeMapImage::~TGLCubeMapImage() = default;

void TGLCubeMapImage::FaceChanged(platform::TObject*) { Invalidate(); }

void TGLCubeMapImage::Assign(const platform::TPersistent* Source) {
  if (const auto* c = dynamic_cast<const TGLCubeMapImage*>(Source)) {
    // Each face's change notice may free this image with its texture, or the source.
    const TFreeWatch self(this), source(c);
    for (size_t i = 0; i < 6; ++i) {
      FPictures[i]->Assign(c->FPictures[i].get());
      if (self.Freed() || source.Freed()) return;
    }
    Invalidate();
    return;
  }
  TGLTextureImage::Assign(Source);
}

TGLBitmap32* TGLCubeMapImage::GetBitmap32(GLenum Target) {
  int32_t face = 0;
  switch (Target) {
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_X: face = 1; break;
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y: face = 2; break;
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y: face = 3; break;
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z: face = 4; break;
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z: face = 5; break;
    default: break;
  }
  FBitmap = std::make_unique<TGLBitmap32>();
  FBitmap->KeepRowOrder = true;
  platform::TPicture& p = *FPictures[static_cast<size_t>(face)];
  const platform::TNotifyEvent keep = p.OnChange;
  p.OnChange = nullptr;
  try {
    FBitmap->Assign(p.Graphic());
  } catch (...) {
    p.OnChange = keep;
    throw;
  }
  p.OnChange = keep;
  return FBitmap.get();
}

// The BMP writer hands over a row at a time and the reader asks for each header part: the
// plain file stream sits behind a buffer so that they are not a system call each.
void TGLCubeMapImage::SaveToFile(const std::string& FileName) {
  TBufferedDataStream fs(std::make_unique<platform::TFileStream>(FileName, platform::fmCreate));
  const uint8_t version[2] = {0x00, 0x01};
  fs.WriteBuffer(version, 2);
  for (const auto& p : FPictures) {
    platform::TBitmap empty;
    platform::SaveGraphicToBMPStream(p->Graphic() ? *p->Graphic() : empty, fs);
  }
  fs.Flush();
}

void TGLCubeMapImage::LoadFromFile(const std::string& FileName) {
  TBufferedDataStream fs(
      std::make_unique<platform::TFileStream>(FileName, platform::fmOpenRead | platform::fmShareDenyWrite));
  uint8_t version[2] = {};
  fs.ReadBuffer(version, 2);
  PLATFORM_ASSERT(version[0] == 0x00 && version[1] == 0x01);
  // Each face's change notice may free this image with its texture.
  const TFreeWatch self(this);
  for (auto& p : FPictures) {
    platform::TBitmap bmp;
    platform::LoadBitmapFromBMPStream(bmp, fs);
    p->SetGraphic(&bmp);
    if (self.Freed()) return;
  }
}

// ---------------------------------------------------------------------------------------

TGLFloatDataImage::TGLFloatDataImage(TGLTexture* AOwner) : TGLTextureImage(AOwner) {}

void TGLFloatDataImage::Assign(const platform::TPersistent* Source) {
  if (const auto* f = dynamic_cast<const TGLFloatDataImage*>(Source)) {
    FWidth = f->FWidth;
    FHeight = f->FHeight;
    SetSizeFromFile(f->SizeFromFileOrForm());
    Invalidate();
    return;
  }
  TGLTextureImage::Assign(Source);
}

void TGLFloatDataImage::SetWidth(int32_t V) { SetSize(FWidth, std::max(1, V)); }

void TGLFloatDataImage::SetHeight(int32_t V) { SetSize(FHeight, std::max(1, V)); }

TGLBitmap32* TGLFloatDataImage::GetBitmap32(GLenum) {
  if (!FBitmap) {
    FBitmap = std::make_unique<TGLBitmap32>();
    FBitmap->SetWidth(FWidth);
    FBitmap->SetHeight(FHeight);
  }
  return FBitmap.get();
}

void TGLFloatDataImage::SaveToFile(const std::string& FileName) {
  WriteBytesToFile(FileName, "[FloatDataImage]\r\nWidth=" + std::to_string(FWidth) + "\r\nHeight=" + std::to_string(FHeight));
  SetResourceName(FileName);
}

void TGLFloatDataImage::LoadFromFile(const std::string& FileName) {
  const std::optional<std::string> fired = FireTextureNeeded(FileName);
  if (!fired) return;
  const std::string& name = *fired;
  PLATFORM_ASSERT_MSG(DataStreamExists(name), FormatCouldNotOpen(name));
  const auto lines = SplitLines(ReadBytesFromFile(name));
  FWidth = std::max(1, StrToInt32(DescriptionValue(lines, "Width")));
  FHeight = std::max(1, StrToInt32(DescriptionValue(lines, "Height")));
  SetSizeFromFile(true);
  SetResourceName(FileName);
}

// ---------------------------------------------------------------------------------------

void RegisterGLTextureImageClass(platform::TClass Class, TGLTextureImageFactory Create) {
  Registries().ImageClasses.push_back({Class, std::move(Create)});
}

const TGLTextureImageClass* FindGLTextureImageClass(const std::string& ClassName) {
  for (const auto& c : Registries().ImageClasses)
    if (ClassName == c.Class->Name) return &c;
  return nullptr;
}

const std::vector<TGLTextureImageClass>& GLTextureImageClasses() { return Registries().ImageClasses; }

void RegisterGraphicClassFileExtension(const std::string& Extension, platform::TClass GraphicClass,
                                       TGraphicLoader Load) {
  std::string e = Extension;
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto& r = Registries();
  r.Extensions.push_back(e);
  r.GraphicClasses.push_back(GraphicClass);
  r.Loaders.push_back(Load);
}

std::vector<TPictureFormat> ListPictureFormats() { return platform::PictureFileFormats(); }

platform::TClass GetGraphicClassForExtension(const std::string& Extension) {
  std::string e = Extension;
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  for (const auto& f : ListPictureFormats())
    if (platform::SameText(f.Extension, e)) return f.GraphicClass;
  return nullptr;
}

std::unique_ptr<platform::TGraphic> CreateGraphicFromFile(const std::string& FileName) {
  if (!DataStreamExists(FileName)) return nullptr;
  const std::string ext = LowerExtension(FileName);
  platform::TClass cls = nullptr;
  TGraphicLoader load = nullptr;
  const auto& r = Registries();
  for (size_t i = 0; i < r.Extensions.size(); ++i)
    if (r.Extensions[i] == ext) {
      cls = r.GraphicClasses[i];
      load = r.Loaders[i];
      break;
    }
  if (!cls) {
    const std::string bare = ext.empty() ? ext : ext.substr(1);
    for (const auto& f : ListPictureFormats())
      if (platform::SameText(f.Extension, bare)) {
        cls = f.GraphicClass;
        load = f.Load;
        break;
      }
  }
  if (!cls || !load) return nullptr;
  std::unique_ptr<platform::TObject> obj(platform::CreateInstance(cls));
  auto* g = dynamic_cast<platform::TGraphic*>(obj.get());
  if (!g) return nullptr;
  obj.release();
  std::unique_ptr<platform::TGraphic> graphic(g);
  auto stream = OpenRequiredDataStream(FileName, platform::fmOpenRead);
  load(*graphic, *stream);
  return graphic;
}

void InitGLTextureImages() {
  RegisterGLTextureImageClass<TGLBlankImage>();
  RegisterGLTextureImageClass<TGLPersistentImage>();
  RegisterGLTextureImageClass<TGLPicFileImage>();
  RegisterGLTextureImageClass<TGLCubeMapImage>();
  RegisterGLTextureImageClass<TGLFloatDataImage>();
  RegisterGraphicClassFileExtension(".bmp", platform::TBitmap::StaticClass(), &platform::LoadGraphicFromBMPStream);
}

void FinalGLTextureImages() {
  auto& r = Registries();
  r.ImageClasses.clear();
  r.Extensions.clear();
  r.GraphicClasses.clear();
  r.Loaders.clear();
}

}  // namespace engine3d
