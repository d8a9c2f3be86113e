// Copies published properties between objects by name, by type kind.
#pragma once

#include <functional>

#include "platform/rtl/classes.h"

namespace toolkit {

using TTypeKinds = platform::TSet<platform::TTypeKind>;

// Every type kind a property can have except the unknown one (there are no
// method-typed properties in the reflection).
constexpr TTypeKinds AllPropertyKinds() {
  using K = platform::TTypeKind;
  return TTypeKinds{K::tkInteger, K::tkInt64, K::tkFloat, K::tkBool, K::tkEnumeration, K::tkSet, K::tkString,
                    K::tkClass};
}

// For each published property of Source of a kind in Kinds, in declaration order: an
// object property assigns Source's object to Dest's (skipped when either is nil),
// any other value is written to Dest's property of the same name. EPropertyError when
// Dest lacks one; properties copied before stay copied. When Going is given, the copy stops
// as soon as it says false after a property (a handler freed Source or Dest).
void CopyPublishedProperties(const platform::TPersistent& Source, platform::TPersistent& Dest, TTypeKinds Kinds,
                             const std::function<bool()>& Going = {});

}  // namespace toolkit
