#include "imaging/io/ie_picture_formats.h"

#include <memory>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "platform/graphics/picture.h"

namespace imaging {

PLATFORM_CLASS_INFO(TIEPictureBitmap, platform::TBitmap)

namespace {

void LoadPicture(const TIEFileFormatInfo& Format, platform::TGraphic& Graphic, platform::TStream& Stream) {
  auto* dest = dynamic_cast<platform::TBitmap*>(&Graphic);
  const std::string failed = "Cannot read the picture (" + Format.FullName + ")";
  if (!dest) throw platform::EInvalidGraphic(failed);
  TIEBitmap image;
  TVoradIrIO io(nullptr);
  io.SetAttachedIEBitmap(&image);
  io.LoadFromStreamFormat(Stream, Format.FileType);
  // A reader that gave up leaves the abort flag: half a picture is no picture.
  if (io.Aborting || image.Width() <= 0 || image.Height() <= 0) throw platform::EInvalidGraphic(failed);
  platform::TBitmap* upright = image.GetTBitmap();
  if (!upright) throw platform::EInvalidGraphic(failed);
  dest->Assign(upright);
}

}  // namespace

void IERegisterPictureFormats() {
  for (const auto& row : IEFileFormats) {
    // Write-only rows, display-control files, which no codec reads here, and metafiles,
    // which the component imports rather than reads through its row.
    if (!row->ReadFunction || row->ReadFunction == IEReadNotHereEntry || row->FileType == ioWMF ||
        row->FileType == ioEMF)
      continue;
    const TIEFileType type = row->FileType;
    const std::string name = row->FullName;
    for (int32_t i = 0; i < IEFileFormatGetExtCount(type); ++i)
      platform::RegisterPictureFileFormat(
          IEFileFormatGetExt(type, i), name, TIEPictureBitmap::StaticClass(),
          [type](platform::TGraphic& G, platform::TStream& S) {
            // Looked up at load time: the registry may have been rebuilt since.
            const TIEFileFormatInfo* row = IEFileFormatGetInfo(type);
            if (!row) throw platform::EInvalidGraphic("Cannot read the picture");
            LoadPicture(*row, G, S);
          });
  }
}

void IEUnregisterPictureFormats() { platform::UnregisterGraphicClass(TIEPictureBitmap::StaticClass()); }

}  // namespace imaging
