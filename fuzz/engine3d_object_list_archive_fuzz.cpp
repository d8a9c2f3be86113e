// Object-list archive reader on arbitrary bytes: items are built only from registered
// archivable classes, pointers are never taken from the file, and every failure is an
// exception with nothing leaked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
  // Plain lists own nothing: the lists read inside the list are freed here, the deepest first.
  std::vector<engine3d::TPersistentObjectList*> lists{&list};
  for (size_t k = 0; k < lists.size(); ++k)
    for (int32_t i = 0; i < lists[k]->Count(); ++i)
      if (platform::TObject* item = lists[k]->GetItem(i);
          item && item->ClassType() == engine3d::TPersistentObjectList::StaticClass())
        lists.push_back(static_cast<engine3d::TPersistentObjectList*>(item));
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) (*it)->CleanFree();
  return 0;
}
