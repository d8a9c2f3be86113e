// TPicture: holds one graphic and reports its changes; loads picture files through the
// class library's list of picture file formats, which libraries extend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/rtl/stream.h"

namespace platform {

// Reads a graphic of its format's class from the stream; raises when it cannot.
using TGraphicLoader = std::function<void(TGraphic& Graphic, TStream& Stream)>;

struct TPictureFileFormat {
  std::string Extension;  // lower case, no dot
  std::string Description;
  TClass GraphicClass = nullptr;
  TGraphicLoader Load;
};

// The picture file formats known: the newest registration first, BMP ("bmp", "Bitmaps",
// TBitmap) built in and last.
std::vector<TPictureFileFormat> PictureFileFormats();
void RegisterPictureFileFormat(const std::string& Extension, const std::string& Description, TClass GraphicClass,
                               TGraphicLoader Load);
// Removes every format registered for the class (a library's shut-down).
void UnregisterGraphicClass(TClass GraphicClass);

class TPicture : public TPersistent {
  PLATFORM_CLASS(TPicture, TPersistent)
public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Keeps a copy of V (a new instance of V's class, assigned from V); null clears.
  void SetGraphic(TGraphic* V);
  // The graphic as a bitmap; an empty bitmap replaces any other graphic.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* V) { SetGraphic(V); }
  int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // From another picture, a graphic or null.
  void Assign(const TPersistent* Source) override;
  // A new graphic of the format found for the file's extension (any case), loaded from the
  // file. EInvalidGraphic "Unknown picture file extension (.ext)" when no format claims it;
  // on any failure the picture keeps what it had.
  void LoadFromFile(const std::string& FileName);

  TNotifyEvent OnChange;

private:
  void GraphicChanged(TObject* Sender);
  void Take(std::unique_ptr<TGraphic> G);
  std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace platform
