// Reads arbitrary bytes as a TIFF structure with the tag handler, writes it back and reads
// the result again; the first byte also picks a maker-note read of the rest.
#include <cstddef>
#include <cstdint>

#include "imaging/metadata/tiff_tags.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  platform::TPointerStream s(Data + 1, int64_t(Size - 1));
  if (Data[0] & 1) {
    imaging::TIETagsHandler note;
    s.SetPosition(int64_t(Data[0] >> 1) % (int64_t(Size - 1) + 1));
    note.ReadFromStream(s, int64_t(Size), (Data[0] & 2) != 0);
    platform::TMemoryStream out;
    note.WriteToStream(out);
    return 0;
  }
  imaging::TIETIFFHandler h;
  if (!h.ReadStream(s)) return 0;
  platform::TMemoryStream out;
  h.WriteStream(out, -1);
  out.SetPosition(0);
  imaging::TIETIFFHandler again;
  again.ReadStream(out);
  return 0;
}
