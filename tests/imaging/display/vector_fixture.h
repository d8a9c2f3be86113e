// Small helpers of the vector control tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/core/streams/ie_zlib_streams.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"

namespace vectortest {

// Appends an object of that kind and box to the control; its handle.
inline int32_t AppendObject(imaging::TVoradIrVect* To, imaging::TIEVObjKind Kind, int32_t X1, int32_t Y1, int32_t X2,
                            int32_t Y2) {
  imaging::TIEVObjectRec r;
  r.Kind = Kind;
  r.X1 = X1;
  r.Y1 = Y1;
  r.X2 = X2;
  r.Y2 = Y2;
  return To->AppendObject(r);
}

// The bytes of a 32-bit field and of a double as the objects block stores them.
inline std::vector<uint8_t> I32Bytes(int32_t V) {
  std::vector<uint8_t> out(4);
  platform::PutLE32(out.data(), uint32_t(V));
  return out;
}
inline std::vector<uint8_t> F64Bytes(double V) {
  std::vector<uint8_t> out(8);
  std::memcpy(out.data(), &V, 8);
  return out;
}

// Saved (an objects block, or a combined file when Combined) of a control whose objects hold no
// images, with each occurrence of Mark in its inflated objects replaced by Value: the writers
// refuse objects beyond any image, so files holding them are forged. Found: how many were.
inline std::vector<uint8_t> ForgeObjects(std::vector<uint8_t> Saved, bool Combined, const std::vector<uint8_t>& Mark,
                                         const std::vector<uint8_t>& Value, int* Found = nullptr) {
  const size_t block = Combined ? platform::GetLE32(Saved.data()) : 0;
  const size_t at = block + 20 + 4 * size_t(platform::GetLE32(&Saved[block + 16]));
  std::vector<uint8_t> objects;
  imaging::ZDecompressBuffer(Saved.data() + at, int64_t(Saved.size() - at), objects, 0);
  int found = 0;
  for (auto i = objects.begin(); (i = std::search(i, objects.end(), Mark.begin(), Mark.end())) != objects.end(); ++found)
    i = std::copy(Value.begin(), Value.end(), i);
  if (Found) *Found = found;
  platform::TMemoryStream packed;
  {
    imaging::TZCompressionStream z(packed);
    z.WriteBuffer(objects.data(), int64_t(objects.size()));
  }
  Saved.resize(at);
  Saved.insert(Saved.end(), packed.Memory(), packed.Memory() + packed.Size());
  platform::PutLE32(&Saved[block + 4], uint32_t(Saved.size() - block));
  return Saved;
}

}  // namespace vectortest
