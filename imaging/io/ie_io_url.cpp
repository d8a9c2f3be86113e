// Loading an image from an address: the download goes into memory, then the image is
// loaded from there by its content.
#include "imaging/core/ie_load_budget.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/url_loader.h"

namespace imaging {

void TVoradIrIO::LoadFromURL(const std::string& URL) {
  if (HandOff([=, this] { LoadFromURL(URL); })) return;
  Aborting = false;
  platform::TMemoryStream stream;
  std::string type;
  bool overLimit = false;
  LastWarning.clear();
  const bool ok = DownloadFromURL(URL, stream, ProxyAddress, type, &Aborting,
                                  TIEProgressEvent(this, &TVoradIrIO::DoProgress), this, ProxyPassword, ProxyUser,
                                  &overLimit);
  if (overLimit) {
    LastWarning = "Download of " + URL + " stopped: it is over the limit of " + std::to_string(IEMaxLoadBytes()) +
                  " bytes";
    IEIODebugLog(LastWarning);
  }
  if (!ok || Aborting) return Fail();
  stream.SetPosition(0);
  // The bytes are loaded where they are: the memory stream ends with this call.
  TIESynchronousScope sync;
  LoadFromStream(stream);
}

}  // namespace imaging
