// Typed-list archive reader on arbitrary bytes: every list class must either load or
// raise a platform exception, never read past its buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine3d/base/base_startup.h"
#include "engine3d/base/vector_lists.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  return 0;
}

namespace {

template <class L>
void Load(const std::string& bytes) {
  L list;
  try {
    list.LoadFromString(bytes);
    // Typed access over the whole count must stay inside the buffer.
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < list.Count(); ++i) sink = static_cast<uint8_t>(sink ^ *list.ItemAddress(i));
    if constexpr (std::is_base_of_v<engine3d::TBaseVectorList, L>) {
      engine3d::TAffineVector mn, mx;
      list.GetExtents(mn, mx);
    }
    // A capacity cut below the count takes the count along: what follows stays inside.
    list.SetCapacity(list.Count() / 2);
    list.AddNulls(3);
    list.Reverse();
    for (int32_t i = 0; i < list.Count(); ++i) sink = static_cast<uint8_t>(sink ^ *list.ItemAddress(i));
  } catch (const platform::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Load<engine3d::TAffineVectorList>(bytes);
  Load<engine3d::TVectorList>(bytes);
  Load<engine3d::TQuaternionList>(bytes);
  Load<engine3d::TTexPointList>(bytes);
  Load<engine3d::TIntegerList>(bytes);
  Load<engine3d::TSingleList>(bytes);
  Load<engine3d::TByteList>(bytes);
  Load<engine3d::TDoubleList>(bytes);
  return 0;
}
