// Texture images: the exchangeable pixel sources of a texture object, and the two
// registries (image classes by name, GUI graphic classes by file extension).
#pragma once

#include <GL/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine3d/base/free_watch.h"
#include "engine3d/base/notification_bases.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "platform/graphics/picture.h"

namespace engine3d {

class TGLTexture;

class ETexture : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "ETexture"; }
};

// Sender and the file name, which the handler may replace.
using TTextureNeededEvent = platform::TEvent<void(platform::TObject* Sender, std::string& FileName)>;

class TGLTextureImage : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLTextureImage, TGLUpdateAbleObject)
public:
  // The owner is a texture or nothing.
  explicit TGLTextureImage(TGLTexture* AOwner = nullptr);

  TGLTexture* OwnerTexture() const { return FOwnerTexture; }
  // The OpenGL target; a change is reported to the owner texture.
  virtual GLenum NativeTarget();
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetDepth() = 0;
  virtual std::string FriendlyName() const = 0;
  virtual std::string FriendlyDescription() const { return FriendlyName(); }
  virtual TGLBitmap32* GetBitmap32(GLenum Target) = 0;
  virtual void ReleaseBitmap32() {}
  virtual void SaveToFile(const std::string& FileName) = 0;
  // Fires OnTextureNeeded with a copy of the name (its change is discarded).
  virtual void LoadFromFile(const std::string& FileName);
  virtual void Invalidate();
  // Marks the owner's image as changed, reads the target, then the owner's change notice.
  void NotifyChange(platform::TObject* Sender) override;

  // True while OnTextureNeeded runs. A texture that replaces such an image keeps it alive,
  // retired, until the firing call has returned; that call then stops without touching it.
  bool InTextureNeededHandler() const { return FHandlerDepth > 0; }
  bool Retired() const { return FRetired; }
  void Retire() { FRetired = true; }

  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& V) { FResourceName = V; }
  TTextureNeededEvent OnTextureNeeded;

  // The image's size came from a file or a form (a description file, the properties a
  // form's reader sets), not from the program's calls since: what its texture makes the
  // driver reserve without pixels is then held to TGLTexture::BlankImageBudget (blank and
  // float-data images). A size the program sets is its own.
  bool SizeFromFileOrForm() const { return FSizeFromFile; }

protected:
  // A size setter's step, V held to its range: a form's reader gives the size, or the
  // program asks for it.
  void SetSize(int32_t& Field, int32_t V);
  void SetSizeFromFile(bool V) { FSizeFromFile = V; }

  // Stores the target and tells the owner when it differs from the remembered one.
  GLenum ReportTarget(GLenum Target);
  // The name the handler gave; none when the handler freed this image (with its texture,
  // library material or library) or retired it: the caller then returns at once.
  std::optional<std::string> FireTextureNeeded(const std::string& FileName);

private:
  TGLTexture* FOwnerTexture;
  GLenum FPreviousTarget = GL_TEXTURE_2D;
  std::string FResourceName;
  int32_t FHandlerDepth = 0;
  bool FRetired = false;
  bool FSizeFromFile = false;
};

class TGLBlankImage : public TGLTextureImage {
  PLATFORM_CLASS(TGLBlankImage, TGLTextureImage)
public:
  explicit TGLBlankImage(TGLTexture* AOwner = nullptr);
  void Assign(const platform::TPersistent* Source) override;
  GLenum NativeTarget() override;
  int32_t GetWidth() override { return FWidth; }
  int32_t GetHeight() override { return FHeight; }
  int32_t GetDepth() override { return FDepth; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t Depth() const { return FDepth; }
  void SetWidth(int32_t V);
  void SetHeight(int32_t V);
  void SetDepth(int32_t V);
  bool CubeMap() const { return FCubeMap; }
  void SetCubeMap(bool V);
  bool TextureArray() const { return FArray; }
  void SetTextureArray(bool V);
  uint32_t ColorFormat() const { return FColorFormat; }
  void SetColorFormat(uint32_t V) { FColorFormat = V; }
  std::string FriendlyName() const override { return "Blank Image"; }
  std::string FriendlyDescription() const override;
  TGLBitmap32* GetBitmap32(GLenum Target) override;
  void ReleaseBitmap32() override { FBitmap.reset(); }
  void SaveToFile(const std::string& FileName) override;
  void LoadFromFile(const std::string& FileName) override;

private:
  std::unique_ptr<TGLBitmap32> FBitmap;
  int32_t FWidth = 256, FHeight = 256, FDepth = 0;
  bool FCubeMap = false, FArray = false;
  uint32_t FColorFormat = GL_RGBA;
};

class TGLPictureImage : public TGLTextureImage {
  PLATFORM_CLASS(TGLPictureImage, TGLTextureImage)
public:
  explicit TGLPictureImage(TGLTexture* AOwner = nullptr);
  ~TGLPictureImage() override;
  void Assign(const platform::TPersistent* Source) override;
  GLenum NativeTarget() override { return ReportTarget(GL_TEXTURE_2D); }
  int32_t GetWidth() override { return Picture()->Width(); }
  int32_t GetHeight() override { return Picture()->Height(); }
  int32_t GetDepth() override { return 0; }
  TGLBitmap32* GetBitmap32(GLenum Target) override;
  void ReleaseBitmap32() override { FBitmap.reset(); }
  platform::TPicture* Picture();
  void SetPicture(platform::TPicture* V) { Picture()->Assign(V); }
  bool HasPicture() const { return FPicture != nullptr; }

protected:
  void PictureChanged(platform::TObject* Sender);
  // Detach the picture's change handler; pairs nest.
  void BeginPictureUpdate();
  void EndPictureUpdate();
  std::unique_ptr<TGLBitmap32> FBitmap;

private:
  std::unique_ptr<platform::TPicture> FPicture;
  int32_t FPictureUpdates = 0;
};

class TGLPersistentImage : public TGLPictureImage {
  PLATFORM_CLASS(TGLPersistentImage, TGLPictureImage)
public:
  using TGLPictureImage::TGLPictureImage;
  std::string FriendlyName() const override { return "Persistent Image"; }
  std::string FriendlyDescription() const override;
  void SaveToFile(const std::string& FileName) override;
  void LoadFromFile(const std::string& FileName) override;
};

class TGLPicFileImage : public TGLPictureImage {
  PLATFORM_CLASS(TGLPicFileImage, TGLPictureImage)
public:
  using TGLPictureImage::TGLPictureImage;
  void Assign(const platform::TPersistent* Source) override;
  int32_t GetWidth() override { return FWidth; }
  int32_t GetHeight() override { return FHeight; }
  std::string FriendlyName() const override { return "PicFile Image"; }
  std::string FriendlyDescription() const override { return "Image data is retrieved from a file."; }
  TGLBitmap32* GetBitmap32(GLenum Target) override;
  const std::string& PictureFileName() const { return FFileName; }
  void SetPictureFileName(const std::string& V);
  void Invalidate() override;
  void SaveToFile(const std::string& FileName) override;
  void LoadFromFile(const std::string& FileName) override;

private:
  std::string FFileName;
  bool FAlreadyWarnedAboutMissingFile = false;
  int32_t FWidth = 0, FHeight = 0;
};

class TGLCubeMapImage : public TGLTextureImage {
  PLATFORM_CLASS(TGLCubeMapImage, TGLTextureImage)
public:
  explicit TGLCubeMapImage(TGLTexture* AOwner = nullptr);
  ~TGLCubeMapImage() override;
  void Assign(const platform::TPersistent* Source) override;
  GLenum NativeTarget() override { return ReportTarget(GL_TEXTURE_CUBE_MAP); }
  int32_t GetWidth() override { return FPictures[0]->Width(); }
  int32_t GetHeight() override { return FPictures[0]->Height(); }
  int32_t GetDepth() override { return 0; }
  std::string FriendlyName() const override { return "CubeMap Image"; }
  std::string FriendlyDescription() const override { return "Image data is contain 6 pictures of cubemap faces."; }
  TGLBitmap32* GetBitmap32(GLenum Target) override;
  void ReleaseBitmap32() override { FBitmap.reset(); }
  // Faces PX, NX, PY, NY, PZ, NZ.
  platform::TPicture* Picture(int32_t Index) const { return FPictures[static_cast<size_t>(Index)].get(); }
  void SetPicture(int32_t Index, const platform::TPicture* V) { Picture(Index)->Assign(V); }
  void SaveToFile(const std::string& FileName) override;
  void LoadFromFile(const std::string& FileName) override;

private:
  void FaceChanged(platform::TObject* Sender);
  std::unique_ptr<TGLBitmap32> FBitmap;
  std::array<std::unique_ptr<platform::TPicture>, 6> FPictures;
};

class TGLFloatDataImage : public TGLTextureImage {
  PLATFORM_CLASS(TGLFloatDataImage, TGLTextureImage)
public:
  explicit TGLFloatDataImage(TGLTexture* AOwner = nullptr);
  void Assign(const platform::TPersistent* Source) override;
  GLenum NativeTarget() override { return ReportTarget(GL_TEXTURE_2D); }
  int32_t GetWidth() override { return FWidth; }
  int32_t GetHeight() override { return FHeight; }
  int32_t GetDepth() override { return 0; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t Depth() const { return 0; }
  void SetWidth(int32_t V);
  void SetHeight(int32_t V);
  void SetDepth(int32_t) {}
  std::string FriendlyName() const override { return "FloatData Image"; }
  std::string FriendlyDescription() const override { return "Image to be dynamically generated by OpenGL"; }
  TGLBitmap32* GetBitmap32(GLenum Target) override;
  void ReleaseBitmap32() override { FBitmap.reset(); }
  void SaveToFile(const std::string& FileName) override;
  void LoadFromFile(const std::string& FileName) override;

private:
  std::unique_ptr<TGLBitmap32> FBitmap;
  int32_t FWidth = 256, FHeight = 256;
};

// Image-class registry.
using TGLTextureImageFactory = std::function<std::unique_ptr<TGLTextureImage>(TGLTexture* Owner)>;
struct TGLTextureImageClass {
  platform::TClass Class = nullptr;
  TGLTextureImageFactory Create;
};
void RegisterGLTextureImageClass(platform::TClass Class, TGLTextureImageFactory Create);
template <class T>
void RegisterGLTextureImageClass() {
  RegisterGLTextureImageClass(T::StaticClass(), [](TGLTexture* Owner) { return std::make_unique<T>(Owner); });
}
// The first registered class of exactly that name, or null.
const TGLTextureImageClass* FindGLTextureImageClass(const std::string& ClassName);
const std::vector<TGLTextureImageClass>& GLTextureImageClasses();

// Graphic classes by file extension. A loader reads a graphic of its class from a stream.
using TGraphicLoader = platform::TGraphicLoader;
using TPictureFormat = platform::TPictureFileFormat;
void RegisterGraphicClassFileExtension(const std::string& Extension, platform::TClass GraphicClass,
                                       TGraphicLoader Load);
// The picture formats the GUI layer knows: its own BMP and those other libraries registered
// (the imaging library registers every format it reads).
std::vector<TPictureFormat> ListPictureFormats();
// With or without one leading "."; null when unknown.
platform::TClass GetGraphicClassForExtension(const std::string& Extension);
// A loaded graphic, or null when the file does not exist or has no known graphic class.
std::unique_ptr<platform::TGraphic> CreateGraphicFromFile(const std::string& FileName);

// Start-up: the five image classes and ".bmp"; shut-down empties both registries.
void InitGLTextureImages();
void FinalGLTextureImages();

}  // namespace engine3d
