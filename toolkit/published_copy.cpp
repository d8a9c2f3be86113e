/*
 * Walks Source's property list and finds each counterpart in Dest by name, so the two objects may
 * be of different classes. Object properties are copied in place through Assign, leaving Dest's
 * own object where it is.
 */
#include "toolkit/published_copy.h"

namespace toolkit {

void CopyPublishedProperties(const platform::TPersistent& Source, platform::TPersistent& Dest, TTypeKinds Kinds,
                             const std::function<bool()>& Going) {
  const auto props = Source.ClassType()->AllProperties();
  if (props.empty()) return;
  for (const platform::TPropInfo* p : props) {
    if (!Kinds.Contains(p->Kind)) continue;
    if (p->Kind == platform::TTypeKind::tkClass) {
      platform::TObject* d = platform::VariantToObject(platform::GetPropValue(Dest, p->Name), p->Name);
      if (!d) continue;
      platform::TObject* s = platform::VariantToObject(p->Get(Source), p->Name);
      if (!s) continue;
      auto* dp = dynamic_cast<platform::TPersistent*>(d);
      auto* sp = dynamic_cast<platform::TPersistent*>(s);
      // Objects that are not persistent are skipped silently.
      if (dp && sp) dp->Assign(sp);
      // Asked before the loop touches Source or Dest again, as either may be gone.
      if (Going && !Going()) return;
      continue;
    }
    // Read-only properties have nothing to write to.
    if (!p->Set) continue;
    platform::SetPropValue(Dest, p->Name, p->Get(Source));
    if (Going && !Going()) return;
  }
}

}  // namespace toolkit
