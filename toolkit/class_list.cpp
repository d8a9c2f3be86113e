/*
 * Keeps class references in the order added, duplicates included; Find scans from the front and
 * skips null entries.
 */
#include "toolkit/class_list.h"

namespace toolkit {

int32_t TClassList::Add(platform::TClass AClass) {
  FItems.push_back(AClass);
  return Count() - 1;
}

platform::TClass TClassList::Find(const std::string& Name) const {
  for (platform::TClass c : FItems)
    if (c && Name == c->Name) return c;
  return nullptr;
}

}  // namespace toolkit
