/*
 * Ties an image, its sampling settings and an OpenGL texture name together, and brings the driver
 * up to date only when the name is asked for. Most setters store a value, raise a changed flag for
 * the image, the parameters or the target, and send a notice. GetHandle then acts on the flags:
 * AllocateHandle creates and binds the name and sends the parameters, and PrepareImage adjusts the
 * pixels and uploads them. An upload that fails puts an error picture in the image's place.
 * Notices and texture-needed handlers may free the texture, so after such a call the code asks a
 * TFreeWatch before touching a member again.
 */
#include "engine3d/texture/gl_texture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/tex_coord_mapping.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLTexture, TGLUpdateAbleObject, {
  // The image class comes first, so that a form reading the image's own properties finds
  // an image of the right class.
  b.Property("ImageClassName", &TGLTexture::ImageClassName, &TGLTexture::SetImageClassName)
      .Default("TGLPersistentImage");
  b.Property("Image", &TGLTexture::Image, &TGLTexture::SetImage);
  b.Property("ImageAlpha", &TGLTexture::ImageAlpha, &TGLTexture::SetImageAlpha).Default(tiaDefault);
  b.Property("ImageBrightness", &TGLTexture::ImageBrightness, &TGLTexture::SetImageBrightness).Default(1.0f);
  b.Property("ImageGamma", &TGLTexture::ImageGamma, &TGLTexture::SetImageGamma).Default(1.0f);
  b.Property("MagFilter", &TGLTexture::MagFilter, &TGLTexture::SetMagFilter).Default(maLinear);
  b.Property("MinFilter", &TGLTexture::MinFilter, &TGLTexture::SetMinFilter).Default(miLinearMipmapLinear);
  b.Property("TextureMode", &TGLTexture::TextureMode, &TGLTexture::SetTextureMode).Default(tmDecal);
  b.Property("TextureWrap", &TGLTexture::TextureWrap, &TGLTexture::SetTextureWrap).Default(twBoth);
  b.Property("TextureWrapS", &TGLTexture::TextureWrapS, &TGLTexture::SetTextureWrapS).Default(twRepeat);
  b.Property("TextureWrapT", &TGLTexture::TextureWrapT, &TGLTexture::SetTextureWrapT).Default(twRepeat);
  b.Property("TextureWrapR", &TGLTexture::TextureWrapR, &TGLTexture::SetTextureWrapR).Default(twRepeat);
  b.Property("TextureFormat", &TGLTexture::TextureFormat, &TGLTexture::SetTextureFormat).Default(tfDefault);
  b.Property("TextureFormatEx", &TGLTexture::TextureFormatEx, &TGLTexture::SetTextureFormatEx)
      .Stored([](const TGLTexture& t) { return t.TextureFormat() == tfExtended; });
  b.Property("Compression", &TGLTexture::Compression, &TGLTexture::SetCompression).Default(tcDefault);
  b.Property("FilteringQuality", &TGLTexture::FilteringQuality, &TGLTexture::SetFilteringQuality)
      .Default(tfIsotropic);
  b.Property("MappingMode", &TGLTexture::MappingMode, &TGLTexture::SetMappingMode).Default(tmmUser);
  const auto mapping = [&b](const char* Name, TGLCoordinates4* (TGLTexture::*Get)(), int32_t Index) {
    // The getter creates the coordinates on first use, hence the cast from const. The stored test
    // looks at the slot without creating anything.
    b.template Custom<TGLCoordinates4*>(
         Name, [Get](const TGLTexture& t) { return (const_cast<TGLTexture&>(t).*Get)(); },
         [Get](TGLTexture& t, TGLCoordinates4* const& v) {
           // The value is copied into the texture's own coordinates; the pointer is not kept, and
           // null leaves them as they are.
           if (v) (t.*Get)()->Assign(v);
         })
        .Stored([Index](const TGLTexture& t) { return t.MappingCoordinatesStored(Index); });
  };
  mapping("MappingSCoordinates", &TGLTexture::MappingSCoordinates, 0);
  mapping("MappingTCoordinates", &TGLTexture::MappingTCoordinates, 1);
  mapping("MappingRCoordinates", &TGLTexture::MappingRCoordinates, 2);
  mapping("MappingQCoordinates", &TGLTexture::MappingQCoordinates, 3);
  b.Property("EnvColor", &TGLTexture::EnvColor);
  b.Property("BorderColor", &TGLTexture::BorderColor);
  b.Property("Disabled", &TGLTexture::Disabled, &TGLTexture::SetDisabled).Default(true);
  b.Property("NormalMapScale", &TGLTexture::NormalMapScale, &TGLTexture::SetNormalMapScale).Default(0.125f);
  b.Property("TextureCompareMode", &TGLTexture::TextureCompareMode, &TGLTexture::SetTextureCompareMode)
      .Default(tcmNone);
  b.Property("TextureCompareFunc", &TGLTexture::TextureCompareFunc, &TGLTexture::SetTextureCompareFunc)
      .Default(dcfLequal);
  b.Property("DepthTextureMode", &TGLTexture::DepthTextureMode, &TGLTexture::SetDepthTextureMode)
      .Default(dtmLuminance);
})

namespace {

// Indexed by TGLTextureFormat, so its order must follow that enumeration. SetTextureFormat reads
// it forwards and TextureFormat searches it backwards from the stored internal format.
constexpr TGLInternalFormat cFormatOf[] = {tfRGBA8 /*tfDefault, unused*/, tfRGB8, tfRGBA8, tfRGB5, tfRGBA4,
                                           tfALPHA8, tfLUMINANCE8, tfLUMINANCE8_ALPHA8, tfINTENSITY8, tfRGB8,
                                           tfRGBA_FLOAT16, tfRGBA_FLOAT32};

// The mirrored clamp modes exist only with their extensions and throw ETextureWrap without them.
// The exception passes through PrepareParams and AllocateHandle, so it reaches whoever asked for
// the handle.
GLenum SeparateWrapToGL(TGLSeparateTextureWrap W) {
  switch (W) {
    case twRepeat: return GL_REPEAT;
    case twClamp: return GL_CLAMP;
    case twClampToEdge: return GL_CLAMP_TO_EDGE;
    case twClampToBorder: return GL_CLAMP_TO_BORDER;
    case twMirrorRepeat: return GL_MIRRORED_REPEAT;
    case twMirrorClamp:
      if (!GLFlags.ATI_texture_mirror_once) throw ETextureWrap("Unsupported texture wrapping mode.");
      return 0x8742;
    case twMirrorClampToEdge:
      if (!GLFlags.ATI_texture_mirror_once) throw ETextureWrap("Unsupported texture wrapping mode.");
      return 0x8743;
    case twMirrorClampToBorder:
      if (!GLFlags.EXT_texture_mirror_clamp) throw ETextureWrap("Unsupported texture wrapping mode.");
      return 0x8912;
  }
  return GL_REPEAT;
}

// Indexed by TGLMinFilter. The entries from index 2 on are the mipmap filters, which is what
// IsMipmapMinFilter relies on.
constexpr GLenum cMinFilters[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                  GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};

// 5 x 7 glyphs of the letters the error picture needs; bit 4 is the left column.
const uint8_t* Glyph(char C) {
  static const uint8_t T[7] = {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04};
  static const uint8_t E[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
  static const uint8_t X[7] = {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11};
  static const uint8_t U[7] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
  static const uint8_t R[7] = {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
  static const uint8_t O[7] = {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
  switch (C) {
    case 'T': return T;
    case 'E': return E;
    case 'X': return X;
    case 'U': return U;
    case 'R': return R;
    default: return O;
  }
}

// The R wrap parameter is sent only where cube maps or 3D textures exist; other drivers do not
// know it and would raise an error.
bool HasRQGeneration() { return GLFlags.ARB_texture_cube_map || GLFlags.EXT_texture3D; }

}  // namespace

// The table is indexed by the enumeration's value, so both must keep the same order.
// TextureModeToGL works the same way.
GLenum DepthCompareFuncToGL(TGLDepthCompareFunc F) {
  static constexpr GLenum t[] = {GL_LEQUAL, GL_GEQUAL, GL_LESS, GL_GREATER, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS, GL_NEVER};
  return t[static_cast<int>(F)];
}

GLenum TextureModeToGL(TGLTextureMode M) {
  static constexpr GLenum t[] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE, GL_ADD};
  return t[static_cast<int>(M)];
}

// Drawn once, on the first call, and kept for the rest of the program, so the pointer stays valid
// and the caller must not free it. It covers 64 x 64 texels of 3 bytes, 12288 in all, with no
// padding between rows.
const uint8_t* TextureErrorPicture() {
  static const std::vector<uint8_t> picture = [] {
    constexpr int32_t n = 64;
    std::vector<uint8_t> p(n * n * 3, 0);
    // Picture rows from the top; stored in OpenGL order (row 0 at the bottom).
    auto plot = [&](int32_t x, int32_t yTop) {
      // Turns a row counted from the top into an OpenGL row: yTop = 8 lands in row 55.
      uint8_t* q = p.data() + (static_cast<size_t>(n - 1 - yTop) * n + x) * 3;
      q[0] = q[1] = q[2] = 0xE0;
    };
    // Letters are 5 wide and placed 6 apart, so TEXTURE takes 7 * 6 - 1 = 41 columns and, starting
    // at 11, sits about in the middle of 64.
    auto text = [&](const char* s, int32_t x0, int32_t y0, bool turned) {
      for (int32_t i = 0; s[i]; ++i) {
        const uint8_t* g = Glyph(s[i]);
        for (int32_t gy = 0; gy < 7; ++gy)
          for (int32_t gx = 0; gx < 5; ++gx)
            if (g[gy] & (0x10 >> gx)) {
              const int32_t x = x0 + i * 6 + gx, y = y0 + gy;
              // Turning by 180 degrees maps (11, 8) to (52, 55). With both copies drawn, one of
              // them reads upright whichever way up the texture is mapped.
              if (turned) plot(n - 1 - x, n - 1 - y);
              else plot(x, y);
            }
      }
    };
    text("TEXTURE", 11, 8, false);
    text("ERROR", 17, 20, false);
    text("TEXTURE", 11, 8, true);
    text("ERROR", 17, 20, true);
    return p;
  }();
  return picture.data();
}

// ---------------------------------------------------------------------------------------

TGLTexture::TGLTexture(platform::TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner), FTextureFormatEx(DefaultTextureFormat) {
  FHandle = std::make_unique<TGLTextureHandle>();
  FEnvColor = std::make_unique<TGLColor>(this, ColorTransparent);
  FBorderColor = std::make_unique<TGLColor>(this, ColorTransparent);
  // Lets a colour edited in place mark the parameters as changed; without it a new border colour
  // would not reach the driver.
  FEnvColor->OnNotifyChange = platform::TNotifyEvent(this, &TGLTexture::CoordinatesChanged);
  FBorderColor->OnNotifyChange = platform::TNotifyEvent(this, &TGLTexture::CoordinatesChanged);
  // From here on FImage is not null: later changes go through InstallImage, which puts a new image
  // in as it takes the old one out. Other methods use FImage without a test.
  InstallImage(std::make_unique<TGLPersistentImage>(this));
}

// One limit shared by all textures. PrepareImage takes off what other blank textures have already
// reserved and offers the rest.
int64_t TGLTexture::BlankImageBudget = cBlankImageBudget;

int64_t TGLTexture::BlankImagesReserved() { return TGLTextureHandle::BlankReserved(); }

TGLTexture::~TGLTexture() {
  if (FHandle) FHandle->DestroyHandle();
}

void TGLTexture::CoordinatesChanged(platform::TObject* Sender) {
  // Colours are parameters; coordinates only ask for a notice.
  if (Sender == FEnvColor.get() || Sender == FBorderColor.get()) FChangedParams = true;
}

void TGLTexture::InstallImage(std::unique_ptr<TGLTextureImage> NewImage) {
  // The old image may be running its texture-needed handler further up the call stack, and
  // destroying it now would pull it from under that code. It is kept in FRetiredImages until
  // GetHandle finds the handler finished.
  if (FImage && FImage->InTextureNeededHandler()) {
    FImage->Retire();
    FRetiredImages.push_back(std::move(FImage));
  }
  FImage = std::move(NewImage);
  FImage->OnTextureNeeded = TTextureNeededEvent(this, &TGLTexture::DoTextureNeeded);
}

void TGLTexture::DoTextureNeeded(platform::TObject* Sender, std::string& FileName) {
  OnTextureNeeded(Sender, FileName);
}

void TGLTexture::NotifyChange(platform::TObject* Sender) {
  // An extra texture item is not an update-able owner: it hears the notice first, which may
  // free the texture with it.
  platform::TPersistent* owner = Owner();
  if (owner && !dynamic_cast<TGLUpdateAbleObject*>(owner))
    if (auto* n = dynamic_cast<INotifiable*>(owner)) {
      const TFreeWatch watch(this);
      n->NotifyChange(this);
      if (watch.Freed()) return;
    }
  TGLUpdateAbleObject::NotifyChange(Sender);
}

// The flag is set before the notice, so a handler that asks for the handle at once gets the new
// picture. The texture may be gone when the notice returns, so a caller must not touch it
// afterwards without a watch.
void TGLTexture::NotifyImageChange() {
  FChangedImage = true;
  NotifyChange(this);
}

// Leads to the parameters being sent again without uploading the pixels.
void TGLTexture::NotifyParamsChange() {
  FChangedParams = true;
  NotifyChange(this);
}

// OpenGL ties a texture name to the target it is first bound to, so this flag makes AllocateHandle
// destroy the name and create another.
void TGLTexture::NotifyTargetChange() {
  FChangedTarget = true;
  NotifyChange(this);
}

// Null disables the texture and gives it an empty picture. Another texture hands over its settings
// and a copy of its image, and a graphic or picture replaces the image's content while the
// settings stay.
void TGLTexture::Assign(const platform::TPersistent* Source) {
  // Each notice below may reach a handler that frees this texture (with the object holding
  // it) or the source: the copy ends there.
  const TFreeWatch self(this);
  if (!Source) {
    SetDisabled(true);
    if (self.Freed()) return;
    SetImage(nullptr);
    if (self.Freed()) return;
    FChangedImage = FChangedParams = true;
    return;
  }
  if (const auto* t = dynamic_cast<const TGLTexture*>(Source)) {
    if (t == this) return;
    const TFreeWatch source(t);
    // Fields are written directly rather than through the setters, which saves a notice for each.
    // The flags set at the end make up for it.
    FImageAlpha = t->FImageAlpha;
    FTextureMode = t->FTextureMode;
    FTextureWrap = t->FTextureWrap;
    FTextureFormatEx = t->FTextureFormatEx;
    FCompression = t->FCompression;
    FMinFilter = t->FMinFilter;
    FMagFilter = t->FMagFilter;
    FMappingMode = t->FMappingMode;
    // Reading the source's coordinates may create them on first use, so the source cannot stay
    // const here.
    auto* other = const_cast<TGLTexture*>(t);
    MappingSCoordinates()->Assign(other->MappingSCoordinates());
    if (self.Freed() || source.Freed()) return;
    MappingTCoordinates()->Assign(other->MappingTCoordinates());
    if (self.Freed() || source.Freed()) return;
    FDisabled = t->FDisabled;
    SetImage(t->FImage.get());
    if (self.Freed() || source.Freed()) return;
    FImageBrightness = t->FImageBrightness;
    FImageGamma = t->FImageGamma;
    FFilteringQuality = t->FFilteringQuality;
    FEnvColor->Initialize(t->FEnvColor->Color());
    FBorderColor->Initialize(t->FBorderColor->Color());
    FNormalMapScale = t->FNormalMapScale;
    // Set last, whatever the steps above did to the flags, so that the next GetHandle sends both
    // the parameters and the pixels.
    FChangedImage = FChangedParams = true;
    return;
  }
  if (dynamic_cast<const platform::TGraphic*>(Source)) {
    FImage->Assign(Source);
    return;
  }
  if (const auto* p = dynamic_cast<const platform::TPicture*>(Source)) {
    FImage->Assign(p->Graphic());
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

// Copies from Value and does not take ownership of it. If the classes differ, an empty image of
// Value's class is created first, so that the copy is made between images of the same kind.
void TGLTexture::SetImage(TGLTextureImage* Value) {
  if (!Value) {
    InstallImage(std::make_unique<TGLPersistentImage>(this));
    return;
  }
  if (Value->ClassType() != FImage->ClassType()) {
    const TGLTextureImageClass* c = FindGLTextureImageClass(Value->ClassName());
    PLATFORM_ASSERT(c != nullptr);
    InstallImage(c->Create(this));
  }
  FImage->Assign(Value);
}

void TGLTexture::SetImageClassName(const std::string& Name) {
  if (Name.empty() || Name == FImage->ClassName()) return;
  const TGLTextureImageClass* c = FindGLTextureImageClass(Name);
  // Thrown before the current image is touched, so an unknown name leaves the texture as it was.
  if (!c) throw ETexture("Make sure you include the unit for " + Name + " in your uses clause");
  InstallImage(c->Create(this));
  const TFreeWatch watch(this);  // the first notice may free the texture
  NotifyImageChange();
  if (!watch.Freed()) NotifyTargetChange();
}

// Leaves the texture bound to its target with up-to-date parameters, but uploads no pixels. It
// returns 0 if the texture was freed by a notice or the context does not support the target.
GLuint TGLTexture::AllocateHandle() {
  // The image's target, reported for the first time, is a notice that may free this texture.
  const TFreeWatch self(this);
  const GLenum target = FImage->NativeTarget();
  if (self.Freed()) return 0;
  // Must come before the test for a missing name: destroying the old name is what makes the next
  // step create a fresh one for the new target.
  if (FChangedTarget) {
    FHandle->DestroyHandle();
    FChangedTarget = false;
  }
  if (FHandle->Handle() == 0) {
    FHandle->AllocateHandle();
    PLATFORM_ASSERT(FHandle->Handle() != 0);
    // A new name has neither pixels nor parameters, so both have to be sent whatever was changed
    // before.
    FChangedImage = FChangedParams = true;
    FChangedTarget = false;
  }
  if (!TextureTargetAvailable(target)) return 0;
  // The binding must come before PrepareParams, since glTexParameter acts on the texture currently
  // bound.
  GL.glBindTexture(target, FHandle->Handle());
  if (FChangedParams) {
    PrepareParams(target);
    // Cleared after the call, so if a wrap mode throws, the flag stays set and the parameters are
    // tried again next time.
    FChangedParams = false;
  }
  return FHandle->Handle();
}

// The place where pending changes reach the driver. If no flag is set and the name exists, it is
// returned as it is, with nothing bound or uploaded. It needs a current context and may run the
// user's texture-needed handler. It returns 0 if the texture was freed on the way.
GLuint TGLTexture::GetHandle() {
  // Images replaced during their own handler are destroyed here, once that handler has returned.
  std::erase_if(FRetiredImages, [](const auto& I) { return !I->InTextureNeededHandler(); });
  TFreeWatch watch(this);
  if (FHandle->Handle() == 0 || FChangedImage || FChangedParams || FChangedTarget) {
    // A target the context cannot bind leaves the name unbound; the image step below then
    // puts the error picture in its place.
    AllocateHandle();
    if (watch.Freed()) return 0;
    if (FChangedImage) {
      GLenum target = FImage->NativeTarget();
      if (watch.Freed()) return 0;
      if (!TextureTargetAvailable(target) || !InternalFormatAvailable(FTextureFormatEx)) {
        SetErrorImage();
        if (watch.Freed()) return 0;
        // The error picture brings an image of another class, so the target read before it may no
        // longer hold.
        target = FImage->NativeTarget();
        if (watch.Freed()) return 0;
      }
      // Cleared after the error picture's new name set it again: the upload below is its upload.
      FChangedImage = false;
      // The upload below replaces what the last one reserved (every face of a cube map).
      FHandle->SetBlankReserve(0);
      FBlankUploadReduced = false;
      // OpenGL wants the six faces square and of one size. The first picture's width is the
      // measure for all the others, and if one differs or the first is empty no face is uploaded.
      if (auto* cube = dynamic_cast<TGLCubeMapImage*>(FImage.get())) {
        const int32_t w = cube->Picture(0)->Width();
        bool square = w > 0;
        for (int32_t i = 0; i < 6 && square; ++i)
          square = cube->Picture(i)->Width() == w && cube->Picture(i)->Height() == w;
        if (square)
          for (GLenum f = GL_TEXTURE_CUBE_MAP_POSITIVE_X; f <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++f) {
            PrepareImage(f);
            if (watch.Freed()) return 0;
          }
      } else {
        PrepareImage(target);
        if (watch.Freed()) return 0;
      }
    }
  }
  return FHandle->Handle();
}

// Raises all flags, so the next GetHandle builds the texture again from its image. FRequiredMemory
// at -1 means the estimate has to be computed anew.
void TGLTexture::DestroyHandles() {
  FHandle->DestroyHandle();
  FChangedImage = FChangedParams = FChangedTarget = true;
  FRequiredMemory = -1;
}

// Uploads one target, which for a cube map is one face. The bitmap is adjusted in place before the
// upload, in the order alpha, brightness, gamma, so the alpha is taken from the colours as they
// were before correction.
void TGLTexture::PrepareImage(GLenum Target) {
  TGLTextureImage* image = FImage.get();
  TFreeWatch watch(this);
  TGLBitmap32* bitmap = image->GetBitmap32(Target);
  // A texture-needed handler may have freed the texture, or given it another image meanwhile:
  // that one is marked changed and waits for the next upload.
  if (watch.Freed() || image != FImage.get() || !bitmap || bitmap->IsEmpty()) return;
  // Only an error a step below raises is its own: one an earlier call left pending (a
  // material's value out of range, a point size of 0) must not cost the user's picture. The
  // alpha, normal-map, brightness and gamma steps make the picture plain RGBA through the
  // driver, and check its errors.
  DrainGLErrors();
  if (TextureFormat() == tfNormalMap)
    bitmap->HeightToNormalMap(FNormalMapScale, FTextureWrap == twBoth || FTextureWrap == twHorizontal,
                              FTextureWrap == twBoth || FTextureWrap == twVertical);
  switch (FImageAlpha) {
    case tiaDefault: break;
    case tiaAlphaFromIntensity:
    case tiaLuminance: bitmap->SetAlphaFromIntensity(); break;
    // Colour 0 is black: texels that are exactly black become fully transparent and the others
    // opaque.
    case tiaSuperBlackTransparent: bitmap->SetAlphaTransparentForColor(0); break;
    case tiaLuminanceSqrt:
      // SqrtAlpha does not convert the layout itself, so SetAlphaFromIntensity has to run first to
      // make the texels plain RGBA. The inverse cases below depend on the same order.
      bitmap->SetAlphaFromIntensity();
      bitmap->SqrtAlpha();
      break;
    case tiaOpaque: bitmap->SetAlphaToValue(255); break;
    case tiaTopLeftPointColorTransparent: {
      // The top-left texel of the picture sits in the last OpenGL row.
      const uint8_t* p = bitmap->ScanLine(bitmap->Height - 1);
      bitmap->SetAlphaTransparentForValue(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                          (static_cast<uint32_t>(p[2]) << 16));
      break;
    }
    case tiaInverseLuminance:
      bitmap->SetAlphaFromIntensity();
      bitmap->InvertAlpha();
      break;
    case tiaInverseLuminanceSqrt:
      bitmap->SetAlphaFromIntensity();
      bitmap->SqrtAlpha();
      // Inverts last: SqrtAlpha computes alpha anew from the colours and would undo an earlier
      // inversion.
      bitmap->InvertAlpha();
      break;
    case tiaBottomRightPointColorTransparent: {
      // Row 0 is the bottom of the picture, and its last texel starts at (Width - 1) * 4, byte 252
      // for a width of 64.
      const uint8_t* p = bitmap->ScanLine(0) + (bitmap->Width - 1) * 4;
      bitmap->SetAlphaTransparentForValue(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                          (static_cast<uint32_t>(p[2]) << 16));
      break;
    }
  }
  // At 1.0 the step would change no value but would still convert the picture to plain RGBA
  // through the driver, so it is left out.
  if (FImageBrightness != 1.0f) bitmap->BrightnessCorrection(FImageBrightness);
  if (FImageGamma != 1.0f) bitmap->GammaCorrection(FImageGamma);
  DrainGLErrors();  // nor is one the steps left the upload's
  // Only sizes a file or a form gave are held: those the program asks for are its own.
  TBlankUploadBudget blank;
  // If more is reserved than the budget allows, the rest counts as 0 and a blank upload shrinks to
  // a single texel. GetHandle has already given back this texture's own last reservation, so it
  // does not count against itself.
  blank.Bytes = std::max<int64_t>(0, BlankImageBudget - TGLTextureHandle::BlankReserved());
  blank.TexelBytes = TexelSizeOfFormat(FTextureFormatEx);
  const bool uploaded = bitmap->UploadToTexture(Target, static_cast<int32_t>(FMinFilter),
                                                GLInternalFormatOf(FTextureFormatEx), TexWidth, TexHeight, TexDepth,
                                                image->SizeFromFileOrForm() ? &blank : nullptr);
  // Added rather than set, because a cube map comes here once per face. Reserved stays 0 when no
  // budget was passed or the image had pixels.
  if (FHandle->Handle() != 0) FHandle->SetBlankReserve(FHandle->BlankReserve() + blank.Reserved);
  FBlankUploadReduced = FBlankUploadReduced || blank.Reduced;
  // UploadToTexture leaves driver errors pending and reports a level it could not hand over by
  // returning false, so both are asked. SetErrorImage swaps the image and the settings but uploads
  // nothing itself.
  if (GL.glGetError() != GL_NO_ERROR || !uploaded) {
    DrainGLErrors();
    SetErrorImage();
  } else {
    // The size, format or filter may have changed since the last estimate, so the kept value is
    // dropped and computed again. That call can send a notice, hence the watch after it.
    FRequiredMemory = -1;
    RequiredMemory();
    if (watch.Freed()) return;
    FImage->ReleaseBitmap32();
  }
}

// Acts on the texture bound to Target, so AllocateHandle binds it first. Settings whose extension
// is missing are skipped or replaced by the nearest one available.
void TGLTexture::PrepareParams(GLenum Target) {
  GL.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // Pixel storage modes belong to the context, not to the texture, so values left by other code
  // would shift the rows read by the next upload. UploadToTexture sets its own alignment for tight
  // rows and then restores this one.
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  GL.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  GL.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  GL.glTexParameterfv(Target, GL_TEXTURE_BORDER_COLOR, FBorderColor->ColorAddress());
  const bool edgeClamp = GLFlags.VERSION_1_2 || GLFlags.EXT_texture_edge_clamp;
  if (edgeClamp) {
    if (FTextureWrap == twSeparate) {
      GL.glTexParameteri(Target, GL_TEXTURE_WRAP_S, static_cast<GLint>(SeparateWrapToGL(FWrapS)));
      GL.glTexParameteri(Target, GL_TEXTURE_WRAP_T, static_cast<GLint>(SeparateWrapToGL(FWrapT)));
      if (HasRQGeneration()) GL.glTexParameteri(Target, GL_TEXTURE_WRAP_R, static_cast<GLint>(SeparateWrapToGL(FWrapR)));
    } else {
      // The names say where the texture repeats: twVertical repeats along T and so clamps S,
      // twHorizontal the other way round, and twNone clamps both. R follows T.
      const bool clampS = FTextureWrap == twNone || FTextureWrap == twVertical;
      const bool clampT = FTextureWrap == twNone || FTextureWrap == twHorizontal;
      GL.glTexParameteri(Target, GL_TEXTURE_WRAP_S, clampS ? GL_CLAMP_TO_EDGE : GL_REPEAT);
      GL.glTexParameteri(Target, GL_TEXTURE_WRAP_T, clampT ? GL_CLAMP_TO_EDGE : GL_REPEAT);
      if (HasRQGeneration()) GL.glTexParameteri(Target, GL_TEXTURE_WRAP_R, clampT ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    }
  } else {
    // Without edge clamping a separate wrap falls back to the both-ways repeat.
    const bool clampS = FTextureWrap == twNone || FTextureWrap == twVertical;
    const bool clampT = FTextureWrap == twNone || FTextureWrap == twHorizontal;
    GL.glTexParameteri(Target, GL_TEXTURE_WRAP_S, clampS ? GL_CLAMP : GL_REPEAT);
    GL.glTexParameteri(Target, GL_TEXTURE_WRAP_T, clampT ? GL_CLAMP : GL_REPEAT);
  }
  if (Target == GL_TEXTURE_RECTANGLE || !(GLFlags.EXT_texture_lod || GLFlags.SGIS_texture_lod)) {
    // The replacement is written to the field, not just sent. From then on MinFilter reports it,
    // and the upload and the memory estimate no longer count mipmaps.
    if (FMinFilter == miNearestMipmapNearest || FMinFilter == miNearestMipmapLinear) FMinFilter = miNearest;
    if (FMinFilter == miLinearMipmapNearest || FMinFilter == miLinearMipmapLinear) FMinFilter = miLinear;
  }
  GL.glTexParameteri(Target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(cMinFilters[static_cast<int>(FMinFilter)]));
  GL.glTexParameteri(Target, GL_TEXTURE_MAG_FILTER, FMagFilter == maNearest ? GL_NEAREST : GL_LINEAR);
  if (GLFlags.EXT_texture_filter_anisotropic)
    GL.glTexParameteri(Target, GL_TEXTURE_MAX_ANISOTROPY_EXT, FFilteringQuality == tfAnisotropic ? 2 : 1);
  // Comparison and depth mode matter only to depth formats, so the fields behind them have no
  // effect on other textures.
  if (IsDepthInternalFormat(FTextureFormatEx)) {
    GL.glTexParameteri(Target, GL_TEXTURE_COMPARE_MODE,
                       FCompareMode == tcmNone ? GL_NONE : GL_COMPARE_R_TO_TEXTURE);
    GL.glTexParameteri(Target, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(DepthCompareFuncToGL(FCompareFunc)));
    static constexpr GLint modes[] = {GL_LUMINANCE, GL_INTENSITY, GL_ALPHA};
    GL.glTexParameteri(Target, GL_DEPTH_TEXTURE_MODE, modes[static_cast<int>(FDepthTextureMode)]);
  }
}

// An estimate from the image's size and the chosen format, kept until an upload or DestroyHandles
// resets it to -1.
int32_t TGLTexture::RequiredMemory() {
  if (FRequiredMemory >= 0) return FRequiredMemory;
  int32_t w = FImage->GetWidth(), h = FImage->GetHeight();
  // Compressed formats are counted in blocks of 4 x 4 texels, rounded up, and e below is then the
  // size of one block.
  if (IsCompressedInternalFormat(FTextureFormatEx)) {
    w = (w + 3) / 4;
    h = (h + 3) / 4;
  }
  const int32_t e = TexelSizeOfFormat(FTextureFormatEx);
  int64_t m = static_cast<int64_t>(w) * h * e;
  if (FImage->GetDepth() > 0) m *= FImage->GetDepth();
  if (IsMipmapMinFilter(static_cast<int32_t>(FMinFilter))) {
    // Adds a quarter of the previous level until one element is left: 64 x 64 at 4 bytes is 16384,
    // the levels add 4096 + 1024 + 256 + 64 + 16 + 4, and the total is 21844.
    int64_t d = m;
    while (d > e) {
      d /= 4;
      m += d;
    }
  }
  // The image's target, reported for the first time, is a notice that may free this texture:
  // the estimate is then returned without being kept.
  const TFreeWatch self(this);
  if (FImage->NativeTarget() == GL_TEXTURE_CUBE_MAP) m *= 6;
  // Summed in 64 bits and capped at the largest 32-bit value, so a huge texture does not turn into
  // a negative number, which would read as not computed.
  const auto memory = static_cast<int32_t>(std::min<int64_t>(m, INT32_MAX));
  if (!self.Freed()) FRequiredMemory = memory;
  return memory;
}

// Resolves the compression in steps: none without the extension, the global default when the
// texture has tcDefault, and none again if that default is itself tcDefault. Float formats and
// those that come after tfNormalMap in the enumeration stay uncompressed.
GLenum TGLTexture::OpenGLTextureFormat() const {
  TGLInternalCompression c = tcNone;
  if (GLFlags.ARB_texture_compression) {
    c = FCompression;
    if (c == tcDefault) c = DefaultTextureCompression == tcDefault ? tcNone : DefaultTextureCompression;
  }
  if (IsFloatType()) c = tcNone;
  const TGLTextureFormat f = TextureFormat();
  if (c == tcNone || f > tfNormalMap) return GLInternalFormatOf(FTextureFormatEx);
  // Although the method is const it changes the context's compression hint, so it needs a current
  // context when compression is on.
  GL.glHint(GL_TEXTURE_COMPRESSION_HINT,
            c == tcStandard ? GL_DONT_CARE : (c == tcHighQuality ? GL_NICEST : GL_FASTEST));
  return GenericCompressedFormatOf(FTextureFormatEx);
}

void TGLTexture::SetErrorImage() {
  // The order of these calls matters: a new size makes the bitmap blank, which SetColorFormat
  // requires, and SetBlank(false) then allocates 64 * 64 * 3 = 12288 bytes, exactly what the copy
  // fills.
  TGLBitmap32 bmp;
  bmp.SetWidth(64);
  bmp.SetHeight(64);
  bmp.SetColorFormat(GL_RGB);
  bmp.SetBlank(false);
  std::memcpy(bmp.GetData(), TextureErrorPicture(), 64 * 64 * 3);
  // The new image's notices may free this texture: the caller asks its own watch.
  const TFreeWatch self(this);
  // Does nothing if the image already has this class; otherwise it sends up to two notices, either
  // of which may free the texture.
  SetImageClassName("TGLBlankImage");
  if (self.Freed()) return;
  FImage->Assign(&bmp);
  if (self.Freed()) return;
  // These overwrite the user's settings directly, without notices. The chosen format is plain and
  // uncompressed and the filters use no mipmaps, so the picture asks little of the driver.
  FTextureFormatEx = tfRGB8;
  FMagFilter = maNearest;
  FMinFilter = miNearest;
  FTextureWrap = twBoth;
  FMappingMode = tmmUser;
  FCompression = tcNone;
  // Binds the name again for the new image's target and sends any pending parameters; the pixels
  // are left to a later PrepareImage.
  AllocateHandle();
}

// --- properties ------------------------------------------------------------------------

void TGLTexture::SetImageAlpha(TGLTextureImageAlpha V) {
  // Setting the same value again must stay free of effect, since a notice would cost a new upload.
  // Alpha, brightness and gamma are worked into the pixels and so count as image changes, while
  // filters and wraps are only parameters.
  if (V == FImageAlpha) return;
  FImageAlpha = V;
  NotifyImageChange();
}

void TGLTexture::SetImageBrightness(float V) {
  if (V == FImageBrightness) return;
  FImageBrightness = V;
  NotifyImageChange();
}

void TGLTexture::SetImageGamma(float V) {
  if (V == FImageGamma) return;
  FImageGamma = V;
  NotifyImageChange();
}

void TGLTexture::SetMagFilter(TGLMagFilter V) {
  if (V == FMagFilter) return;
  FMagFilter = V;
  NotifyParamsChange();
}

void TGLTexture::SetMinFilter(TGLMinFilter V) {
  if (V == FMinFilter) return;
  FMinFilter = V;
  NotifyParamsChange();
}

void TGLTexture::SetTextureMode(TGLTextureMode V) {
  if (V == FTextureMode) return;
  FTextureMode = V;
  NotifyParamsChange();
}

void TGLTexture::SetTextureWrap(TGLTextureWrap V) {
  if (V == FTextureWrap) return;
  FTextureWrap = V;
  NotifyParamsChange();
}

void TGLTexture::SetTextureWrapS(TGLSeparateTextureWrap V) {
  // Kept at any time, but sent to the driver only while TextureWrap is twSeparate. The same goes
  // for T and R.
  if (V == FWrapS) return;
  FWrapS = V;
  NotifyParamsChange();
}

void TGLTexture::SetTextureWrapT(TGLSeparateTextureWrap V) {
  if (V == FWrapT) return;
  FWrapT = V;
  NotifyParamsChange();
}

void TGLTexture::SetTextureWrapR(TGLSeparateTextureWrap V) {
  if (V == FWrapR) return;
  FWrapR = V;
  NotifyParamsChange();
}

TGLTextureFormat TGLTexture::TextureFormat() const {
  // The simple format is not stored but worked out from the internal one. A format equal to the
  // default is reported as tfDefault even if it was chosen by name, and one that is not in the
  // table as tfExtended.
  if (FTextureFormatEx == DefaultTextureFormat) return tfDefault;
  for (int i = static_cast<int>(tfRGB); i <= static_cast<int>(tfRGBAFloat32); ++i)
    if (cFormatOf[i] == FTextureFormatEx) return static_cast<TGLTextureFormat>(i);
  return tfExtended;
}

void TGLTexture::SetTextureFormat(TGLTextureFormat V) {
  // tfExtended names no particular format, so it is ignored here and the format set through
  // SetTextureFormatEx stays.
  if (V == tfDefault) FTextureFormatEx = DefaultTextureFormat;
  else if (V != tfExtended) FTextureFormatEx = cFormatOf[static_cast<int>(V)];
}

void TGLTexture::SetTextureFormatEx(TGLInternalFormat V) {
  if (V == FTextureFormatEx) return;
  FTextureFormatEx = V;
  // The internal format is fixed when the pixels are uploaded, so a change needs a new upload and
  // not just new parameters.
  NotifyImageChange();
}

void TGLTexture::SetCompression(TGLInternalCompression V) {
  if (V == FCompression) return;
  FCompression = V;
  NotifyParamsChange();
}

void TGLTexture::SetFilteringQuality(TGLTextureFilteringQuality V) {
  if (V == FFilteringQuality) return;
  FFilteringQuality = V;
  NotifyParamsChange();
}

void TGLTexture::NotifyTexMap() {
  // An owner without this interface hears nothing, unlike in SetDisabled, which falls back to
  // NotifyChange.
  if (auto* n = dynamic_cast<ITextureNotifiable*>(Owner())) n->NotifyTexMapChange(this);
}

void TGLTexture::SetMappingMode(TGLTextureMappingMode V) {
  if (V == FMappingMode) return;
  // Going back to tmmUser is reported to the owner as a change of texture mapping, while the other
  // modes send the ordinary notice. No flag is raised, as the mode is neither a pixel nor a
  // texture parameter.
  const bool toUser = V == tmmUser && FMappingMode != tmmUser;
  FMappingMode = V;
  if (toUser) NotifyTexMap();
  else NotifyChange(this);
}

void TGLTexture::SetDisabled(bool V) {
  if (V == FDisabled) return;
  FDisabled = V;
  // Turning a texture on or off goes to an owner that follows texture mapping if there is one.
  // Pixels and parameters stay valid, so no changed flag is set.
  if (auto* n = dynamic_cast<ITextureNotifiable*>(Owner())) n->NotifyTexMapChange(this);
  else NotifyChange(this);
}

void TGLTexture::SetNormalMapScale(float V) {
  if (V == FNormalMapScale) return;
  FNormalMapScale = V;
  if (TextureFormat() == tfNormalMap) NotifyImageChange();
}

void TGLTexture::SetTextureCompareMode(TGLTextureCompareMode V) {
  // Stored for any format, but PrepareParams sends the compare settings only for depth formats.
  if (V == FCompareMode) return;
  FCompareMode = V;
  NotifyParamsChange();
}

void TGLTexture::SetTextureCompareFunc(TGLDepthCompareFunc V) {
  if (V == FCompareFunc) return;
  FCompareFunc = V;
  NotifyParamsChange();
}

void TGLTexture::SetDepthTextureMode(TGLDepthTextureMode V) {
  if (V == FDepthTextureMode) return;
  FDepthTextureMode = V;
  NotifyParamsChange();
}

TGLCoordinates4* TGLTexture::MappingCoordinates(std::unique_ptr<TGLCoordinates4>& Slot, const TVector4f& Default) {
  // Created on first use, so a texture with user mapping does not carry four unused objects.
  // Default counts only at that moment; later calls return the slot as it stands.
  if (!Slot) Slot = std::make_unique<TGLCoordinates4>(this, Default, coordVector);
  return Slot.get();
}

// Index runs from 0 to 3 for S, T, R and Q and is not checked. A slot that was not created yet
// counts as default, and so does one set back to its default vector. The vectors here must match
// those of the four getters below.
bool TGLTexture::MappingCoordinatesStored(int32_t Index) const {
  static const TVector4f defaults[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const std::unique_ptr<TGLCoordinates4>* slots[4] = {&FMapS, &FMapT, &FMapR, &FMapQ};
  const auto& slot = *slots[Index];
  return slot && !slot->Equals(defaults[Index]);
}

// The defaults are the rows of an identity matrix: S takes x, T takes y, R takes z and Q takes w.
TGLCoordinates4* TGLTexture::MappingSCoordinates() { return MappingCoordinates(FMapS, {1, 0, 0, 0}); }
TGLCoordinates4* TGLTexture::MappingTCoordinates() { return MappingCoordinates(FMapT, {0, 1, 0, 0}); }
TGLCoordinates4* TGLTexture::MappingRCoordinates() { return MappingCoordinates(FMapR, {0, 0, 1, 0}); }
TGLCoordinates4* TGLTexture::MappingQCoordinates() { return MappingCoordinates(FMapQ, {0, 0, 0, 1}); }

void InitGLTextureClasses() {
  platform::RegisterClasses({TGLTexture::StaticClass(), TGLTextureImage::StaticClass()});
}

}  // namespace engine3d
