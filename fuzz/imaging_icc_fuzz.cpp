// ICC profiles on their own: the tag table read for the copyright and description texts.
// The bytes are kept as given and written back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  imaging::TIEICC icc;
  icc.LoadFromBuffer(Data, int64_t(Size));
  if (icc.CprtText.size() > Size || icc.DescText.size() > Size) std::abort();
  platform::TMemoryStream out;
  icc.SaveToStream(out, true);
  if (size_t(out.Size()) != Size || (Size && std::memcmp(out.Memory(), Data, Size) != 0)) std::abort();
  imaging::TIEICC copy;
  copy.Assign(icc);
  if (copy.CprtText != icc.CprtText || copy.DescText != icc.DescText) std::abort();
  return 0;
}
