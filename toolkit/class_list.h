// A list of class references searchable by class name.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/classes.h"

namespace toolkit {

class TClassList : public platform::TObject {
public:
  int32_t Add(platform::TClass AClass);
  // The first class in list order whose name equals Name exactly (case-sensitive).
  platform::TClass Find(const std::string& Name) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  platform::TClass Items(int32_t Index) const { return FItems.at(Index); }

private:
  std::vector<platform::TClass> FItems;
};

}  // namespace toolkit
