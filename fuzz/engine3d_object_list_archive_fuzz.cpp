// Object-list archive reader on arbitrary bytes: items are built only from registered
// archivable classes, pointers are never taken from the file, and every failure is an
// exception with nothing leaked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine3d/base/base_startup.h"
#include "engine3d/base/persistent_object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine3d::TPersistentObjectList list;
  try {
    list.LoadFromString(std::string(reinterpret_cast<const char*>(data), size));
    // What was read must archive again.
    list.SaveToString();
  } catch (const platform::Exception&) {
  }
  list.CleanFree();
  return 0;
}
