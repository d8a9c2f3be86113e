// Published properties checked through the runtime's reflection, as form streaming and
// property copy see them: a class's own published properties are exactly the listed ones, in
// order, each of its kind and type, reading its default; a written value reads back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/classes.h"

namespace proptest {

struct TPropRow {
  std::string Name;
  platform::TTypeKind Kind;
  std::string TypeName;  // enumeration or class name; empty for plain values
  platform::TVariant Default;
  platform::TVariant Written;  // empty: not written
};

inline std::string TypeNameOf(const platform::TPropInfo& P) {
  if (P.EnumType) return P.EnumType->Name;
  if (P.PropClass()) return P.PropClass()->Name;
  return {};
}

// Rows of the properties Info itself publishes (Info is Obj's class or one of its bases).
inline void ExpectPublished(platform::TObject& Obj, const platform::TClassInfo& Info, const std::vector<TPropRow>& Rows) {
  const platform::TClassInfo& info = Info;
  std::vector<std::string> own, listed;
  for (const auto& p : info.Properties) own.push_back(p.Name);
  for (const auto& r : Rows) listed.push_back(r.Name);
  EXPECT_EQ(own, listed) << info.Name;
  for (const auto& r : Rows) {
    SCOPED_TRACE(std::string(info.Name) + "." + r.Name);
    const platform::TPropInfo* p = info.FindProperty(r.Name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Kind, r.Kind);
    EXPECT_EQ(TypeNameOf(*p), r.TypeName);
    EXPECT_EQ(platform::GetPropValue(Obj, r.Name), r.Default);
    if (std::holds_alternative<std::monostate>(r.Written)) continue;
    platform::SetPropValue(Obj, r.Name, r.Written);
    EXPECT_EQ(platform::GetPropValue(Obj, r.Name), r.Written);
  }
}

inline void ExpectPublished(platform::TObject& Obj, const std::vector<TPropRow>& Rows) {
  ExpectPublished(Obj, *Obj.ClassType(), Rows);
}

}  // namespace proptest
