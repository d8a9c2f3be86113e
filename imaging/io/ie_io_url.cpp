// Loading an image from an address: the download goes into memory, then the image is
// loaded from there by its content.
#include "imaging/io/ie_io.h"
#include "imaging/io/url_loader.h"

namespace imaging {

void TVoradIrIO::LoadFromURL(const std::string& URL) {
  if (HandOff([=, this] { LoadFromURL(URL); })) return;
  Aborting = false;
  platform::TMemoryStream stream;
  std::string type;
  const bool ok = DownloadFromURL(URL, stream, ProxyAddress, type, &Aborting,
                                  TIEProgressEvent(this, &TVoradIrIO::DoProgress), this, ProxyPassword, ProxyUser);
  if (!ok || Aborting) return Fail();
  stream.SetPosition(0);
  // The bytes are loaded where they are: the memory stream ends with this call.
  TIESynchronousScope sync;
  LoadFromStream(stream);
}

}  // namespace imaging
