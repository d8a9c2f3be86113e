/*
 * Keeps one owned graphic per picture and loads files through a format list shared by all
 * pictures. Every replacement goes through Take, which connects the new graphic's change event to
 * the picture and then reports the change. Copies and loaded files are completed before Take is
 * called, so an exception on the way leaves the old graphic in place.
 */
#include "platform/graphics/picture.h"

#include <algorithm>
#include <cctype>

#include "platform/graphics/bmp_stream.h"

namespace platform {

PLATFORM_CLASS_INFO(TPicture, TPersistent)

namespace {

std::string Lower(std::string S) {
  // The cast matters: tolower is undefined for negative char values.
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

// Registered formats, oldest first (the list is read newest first).
std::vector<TPictureFileFormat>& Registered() {
  // Built on first use, so formats can be registered during static initialisation.
  static std::vector<TPictureFileFormat> r;
  return r;
}

}  // namespace

std::vector<TPictureFileFormat> PictureFileFormats() {
  std::vector<TPictureFileFormat> r(Registered().rbegin(), Registered().rend());
  r.push_back({"bmp", "Bitmaps", TBitmap::StaticClass(), &LoadGraphicFromBMPStream});
  return r;
}

void RegisterPictureFileFormat(const std::string& Extension, const std::string& Description, TClass GraphicClass,
                               TGraphicLoader Load) {
  std::string ext = Lower(Extension);
  // Accepts both forms: ".PNG" is stored as "png".
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  Registered().push_back({ext, Description, GraphicClass, std::move(Load)});
}

void UnregisterGraphicClass(TClass GraphicClass) {
  auto& r = Registered();
  r.erase(std::remove_if(r.begin(), r.end(), [&](const TPictureFileFormat& f) { return f.GraphicClass == GraphicClass; }),
          r.end());
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::GraphicChanged(TObject*) {
  if (OnChange.Assigned()) OnChange(this);
}

void TPicture::Take(std::unique_ptr<TGraphic> G) {
  // Destroys the previous graphic, so pointers obtained from Graphic or Bitmap become invalid
  // before OnChange runs.
  FGraphic = std::move(G);
  if (FGraphic) FGraphic->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  GraphicChanged(this);
}

void TPicture::SetGraphic(TGraphic* V) {
  // Assigning the held graphic to itself does nothing, while null goes on and fires OnChange even
  // if the picture was already empty.
  if (V == FGraphic.get() && V) return;
  if (!V) {
    Take(nullptr);
    return;
  }
  TObject* made = CreateInstance(V->ClassType());
  std::unique_ptr<TGraphic> g(static_cast<TGraphic*>(made));
  g->Assign(V);
  Take(std::move(g));
}

TBitmap* TPicture::Bitmap() {
  if (!FGraphic || !FGraphic->Is<TBitmap>()) Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::LoadFromFile(const std::string& FileName) {
  const size_t slash = FileName.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
  const size_t dot = FileName.rfind('.');
  const std::string ext =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : FileName.substr(dot + 1);
  const std::vector<TPictureFileFormat> formats = PictureFileFormats();
  // The newest registration comes first, so it wins over older ones and over the built-in BMP.
  auto f = std::find_if(formats.begin(), formats.end(),
                        [&](const TPictureFileFormat& F) { return F.Extension == Lower(ext); });
  if (ext.empty() || f == formats.end()) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> g(static_cast<TGraphic*>(CreateInstance(f->GraphicClass)));
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  f->Load(*g, stream);
  Take(std::move(g));
}

void TPicture::Assign(const TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
  } else if (Source->Is<TPicture>()) {
    SetGraphic(static_cast<const TPicture*>(Source)->Graphic());
  } else if (Source->Is<TGraphic>()) {
    SetGraphic(const_cast<TGraphic*>(static_cast<const TGraphic*>(Source)));
  } else {
    TPersistent::Assign(Source);
  }
}

}  // namespace platform
