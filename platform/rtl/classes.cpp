/*
 * Gives objects run-time class information: property access by name, conversion between variants
 * and typed values, component ownership with notifications, and a registry of classes.
 * GetPropValue and SetPropValue look a name up along the Parent chain and call the getter or
 * setter stored there; the setters built by TClassBuilder use the VariantTo functions to check and
 * convert. An owner frees its components, and FOwner and FComponents change together in Insert and
 * Remove. Free-notification links are held at both ends and are undone while both components still
 * exist. The registry is one map guarded by a mutex.
 */
#include "platform/rtl/classes.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/rtl/numbers.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/string_utils.h"

namespace platform {

namespace {

// Identifiers are ASCII letters, digits and "_" whatever the locale.
bool IsValidIdent(const std::string& s) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Being noreturn lets the converters below end with this call instead of a return value.
[[noreturn]] void InvalidValue(const std::string&) { throw EPropertyError("Invalid property value"); }

}  // namespace

// ---------------------------------------------------------------------------

int TEnumInfo::ValueOf(const std::string& S) const {
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], S)) return static_cast<int>(i);
  return -1;
}

// An ordinal outside the names comes back as its decimal text: with three names, 1 gives the
// second name and 7 gives "7".
std::string TEnumInfo::NameOf(int Ordinal) const {
  if (Ordinal >= 0 && Ordinal < static_cast<int>(Names.size())) return Names[static_cast<size_t>(Ordinal)];
  return std::to_string(Ordinal);
}

std::string SetToString(const TEnumInfo* Info, uint64_t Bits) {
  std::string r = "[";
  bool first = true;
  for (int i = 0; i < 64; ++i) {
    if (!(Bits & (uint64_t(1) << i))) continue;
    if (!first) r += ",";
    r += Info->NameOf(i);
    first = false;
  }
  return r + "]";
}

// Turns a list of names into bits: with names at ordinals 0 and 2, "[a,c]" gives 1 | 4 = 5. The
// brackets are optional and blank items are skipped, so "[]" and empty text both give 0. An
// unknown name raises EPropertyError.
uint64_t StringToSet(const TEnumInfo* Info, const std::string& S, const std::string& PropName) {
  std::string body = Trim(S);
  if (!body.empty() && body.front() == '[') body.erase(0, 1);
  if (!body.empty() && body.back() == ']') body.pop_back();
  uint64_t bits = 0;
  size_t start = 0;
  // The bound includes body.size() because a trailing comma leaves start there; substr then yields
  // an empty item, which is skipped.
  while (start <= body.size()) {
    size_t comma = body.find(',', start);
    std::string item = Trim(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!item.empty()) {
      const int v = Info->ValueOf(item);
      // The upper limit keeps the shift below within the 64 bits of the set.
      if (v < 0 || v >= 64) InvalidValue(PropName);
      bits |= uint64_t(1) << v;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return bits;
}

// Accepts an integer, a bool as 1 or 0, or decimal text; a double is refused rather than rounded.
int64_t VariantToInt(const TVariant& V, const std::string& P) {
  if (auto* i = std::get_if<int64_t>(&V)) return *i;
  if (auto* b = std::get_if<bool>(&V)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&V)) {
    try {
      size_t pos = 0;
      const long long r = std::stoll(*s, &pos, 10);
      // The whole text must be used up: "12x" stops at position 2 of 3 and is refused. Empty or
      // out-of-range text makes stoll throw, and the catch lets it reach the same InvalidValue.
      if (pos == s->size()) return r;
    } catch (...) {
    }
  }
  InvalidValue(P);
}

double VariantToFloat(const TVariant& V, const std::string& P) {
  if (auto* d = std::get_if<double>(&V)) return *d;
  if (auto* i = std::get_if<int64_t>(&V)) return static_cast<double>(*i);
  // Text as written by FloatToStr, with "." whatever the locale.
  double r;
  if (auto* s = std::get_if<std::string>(&V); s && TryStrToFloat(*s, r)) return r;
  InvalidValue(P);
}

bool VariantToBool(const TVariant& V, const std::string& P) {
  if (auto* b = std::get_if<bool>(&V)) return *b;
  if (auto* i = std::get_if<int64_t>(&V)) return *i != 0;
  if (auto* s = std::get_if<std::string>(&V)) {
    if (SameText(*s, "True")) return true;
    if (SameText(*s, "False")) return false;
  }
  InvalidValue(P);
}

std::string VariantToString(const TVariant& V, const std::string& P) {
  if (auto* s = std::get_if<std::string>(&V)) return *s;
  InvalidValue(P);
}

TObject* VariantToObject(const TVariant& V, const std::string& P) {
  if (auto* o = std::get_if<TObject*>(&V)) return *o;
  // An unset variant counts as nil, so it can clear an object property.
  if (std::holds_alternative<std::monostate>(V)) return nullptr;
  InvalidValue(P);
}

// Takes a name, with blanks around it ignored, or an integer that must be the ordinal of a listed
// name. Digits held as text are looked up as a name, not as an ordinal.
int VariantToEnum(const TEnumInfo* Info, const TVariant& V, const std::string& P) {
  if (auto* s = std::get_if<std::string>(&V)) {
    const int r = Info->ValueOf(Trim(*s));
    if (r < 0) InvalidValue(P);
    return r;
  }
  if (auto* i = std::get_if<int64_t>(&V)) {
    if (*i < 0 || *i >= static_cast<int64_t>(Info->Names.size())) InvalidValue(P);
    return static_cast<int>(*i);
  }
  InvalidValue(P);
}

// ---------------------------------------------------------------------------

bool TClassInfo::InheritsFrom(TClass C) const {
  // The walk starts at this class, so a class inherits from itself. Comparing pointers is enough
  // because StaticClass returns the address of one static object per class.
  for (TClass k = this; k; k = k->Parent)
    if (k == C) return true;
  return false;
}

std::vector<const TPropInfo*> TClassInfo::AllProperties() const {
  std::vector<TClass> chain;
  // The chain is gathered from the most derived class up and then walked backwards, which puts
  // inherited properties first. A redeclared property is listed once for each class that declares
  // it.
  for (TClass k = this; k; k = k->Parent) chain.push_back(k);
  std::vector<const TPropInfo*> r;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->Properties) r.push_back(&p);
  return r;
}

const TPropInfo* TClassInfo::FindProperty(const std::string& Name) const {
  // The most derived declaration wins when a descendant redeclares a property.
  for (TClass k = this; k; k = k->Parent)
    for (const TPropInfo& p : k->Properties)
      if (SameText(p.Name, Name)) return &p;
  return nullptr;
}

TObject::~TObject() = default;

// Written out by hand because PLATFORM_CLASS_INFO asks the base for its class information, and the
// root has no base; Parent stays null and ends the walks up the chain.
TClass TObject::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo i;
    i.Name = "TObject";
    i.Create = [](TComponent*) -> TObject* { return new TObject(); };
    return i;
  }();
  return &info;
}

TVariant GetPropValue(const TObject& Obj, const std::string& Name) {
  const TPropInfo* p = Obj.ClassType()->FindProperty(Name);
  if (!p) throw EPropertyError("Property " + Name + " does not exist");
  return p->Get(Obj);
}

void SetPropValue(TObject& Obj, const std::string& Name, const TVariant& Value) {
  const TPropInfo* p = Obj.ClassType()->FindProperty(Name);
  if (!p) throw EPropertyError("Property " + Name + " does not exist");
  // An empty Set marks a read-only property; calling it would raise bad_function_call instead of
  // EPropertyError.
  if (!p->Set) throw EPropertyError("Property is read-only");
  p->Set(Obj, Value);
}

bool IsPublishedProp(const TObject& Obj, const std::string& Name) {
  return Obj.ClassType()->FindProperty(Name) != nullptr;
}

void CopyPublishedProperties(const TObject& Source, TObject& Dest) {
  for (const TPropInfo* sp : Source.ClassType()->AllProperties()) {
    const TPropInfo* dp = Dest.ClassType()->FindProperty(sp->Name);
    // Properties that Dest lacks or cannot write are passed over without an error.
    if (!dp || !dp->Set) continue;
    if (dp->Kind == TTypeKind::tkClass) {
      // Owned sub-objects copy by Assign; references copy as references.
      TObject* so = VariantToObject(sp->Get(Source), sp->Name);
      TObject* d = VariantToObject(dp->Get(Dest), dp->Name);
      auto* sper = dynamic_cast<TPersistent*>(so);
      auto* dper = dynamic_cast<TPersistent*>(d);
      // Assign is used only when both sides hold a persistent object and the one in Dest is not a
      // component. In other cases, a nil on either side included, the setter below receives the
      // source pointer itself.
      if (sper && dper && !dynamic_cast<TComponent*>(dper)) {
        dper->Assign(sper);
        continue;
      }
    }
    dp->Set(Dest, sp->Get(Source));
  }
}

// ---------------------------------------------------------------------------

PLATFORM_CLASS_INFO(TPersistent, TObject)

void TPersistent::Assign(const TPersistent* Source) {
  if (Source) {
    // The source gets the chance to copy itself into this object. If its class does not override
    // AssignTo, the base version calls back AssignError on the destination, so the message names
    // both classes the right way round.
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::DefineProperties(TFiler&) {}

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string src = Source ? Source->ClassName() : std::string("nil");
  throw EConvertError("Cannot assign a " + src + " to a " + ClassName());
}

// ---------------------------------------------------------------------------

PLATFORM_CLASS_INFO(TComponent, TPersistent, {
  // The name travels in a component's header, not as a property.
  b.Property("Name", &TComponent::Name, &TComponent::SetName).NotStored();
  b.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(intptr_t(0));
})

TComponent::TComponent(TComponent* AOwner) {
  // The owner's Notification runs while only the TComponent part of this object is built, so a
  // handler for opInsert must not use members of the derived class. The name is still empty here
  // and cannot clash.
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Free notifications and the owned components' ends reach other components' code.
  const TDestructorScope ending;
  // The order matters: the whole owned tree is marked csDestroying first, linked components are
  // told while the owned ones still exist, and the owner is left last. Virtual calls made on this
  // object from here reach the TComponent versions, since derived parts are already gone.
  Destroying();
  SendFreeNotifications();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& v = FOwner->FComponents;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  // Unnamed components all have an empty name, so an empty search must not match one of them.
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  if (FOwner && !NewName.empty()) {
    TComponent* other = FOwner->FindComponent(NewName);
    // The search ignores case, so changing "button1" to "Button1" finds this component itself,
    // which is allowed. The checks come before the assignment, so a refused name leaves the old
    // one in place.
    if (other && other != this) throw EComponentError("A component named " + NewName + " already exists");
  }
  FName = NewName;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Checked before the component leaves its old owner, so a name clash changes nothing.
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EComponentError("A component named " + AComponent->FName + " already exists");
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  // Sent before the removal, so the component is still in the list and hears of its own removal
  // along with its siblings.
  Notification(AComponent, TOperation::opRemove);
  Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // Free the most recently inserted first, as the class library does.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    // Detaching first clears FOwner, so the destructor of c does not call RemoveComponent on this
    // owner. The loop looks at the list afresh on each pass because that destructor may change it.
    Remove(c);
    delete c;
  }
}

void TComponent::SendFreeNotifications() {
  // Tell every component that asked to hear about our end, once each.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // Both ends of the link are cleared before the handler runs, so c will not later notify this
    // component through a dangling pointer.
    auto& theirs = c->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    auto& watchers = c->FFreeWatchers;
    watchers.erase(std::remove(watchers.begin(), watchers.end(), this), watchers.end());
    FFreeWatchers.erase(std::remove(FFreeWatchers.begin(), FFreeWatchers.end(), c), FFreeWatchers.end());
    c->Notification(this, TOperation::opRemove);
  }
}

void TComponent::Destroying() {
  // The early return also ends the walk for a subtree that has already been marked.
  if (FComponentState.Contains(TComponentStateItem::csDestroying)) return;
  FComponentState.Include(TComponentStateItem::csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

// After A.FreeNotification(B), each is in the other's FFreeNotifies, so whichever ends first tells
// the other. Only A records B in FFreeWatchers, because B did the asking. Repeated calls add no
// duplicates.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end())
    AComponent->FFreeNotifies.push_back(this);
  if (std::find(FFreeWatchers.begin(), FFreeWatchers.end(), AComponent) == FFreeWatchers.end())
    FFreeWatchers.push_back(AComponent);
  FComponentState.Include(TComponentStateItem::csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeWatchers.erase(std::remove(FFreeWatchers.begin(), FFreeWatchers.end(), AComponent), FFreeWatchers.end());
  // The other end may still ask to hear of this one's end: the link stays for it.
  const auto& theirs = AComponent->FFreeWatchers;
  // If B had also been asked to notify A, A.RemoveFreeNotification(B) stops here and the link
  // survives; otherwise both ends drop it.
  if (std::find(theirs.begin(), theirs.end(), this) != theirs.end()) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
}

// Passes the event down through the owned components and, on opRemove, drops the link with the one
// leaving. An override should call the inherited version to keep both effects. The loop runs over
// a copy because handlers may insert or remove components.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove && AComponent) RemoveFreeNotification(AComponent);
  for (TComponent* c : std::vector<TComponent*>(FComponents)) c->Notification(AComponent, Operation);
}

void TComponent::SetLoading(bool Loading) {
  if (Loading)
    FComponentState.Include(TComponentStateItem::csLoading);
  else
    FComponentState.Exclude(TComponentStateItem::csLoading);
}

// An override that does not call this leaves csLoading set until SetLoading(false).
void TComponent::Loaded() { FComponentState.Exclude(TComponentStateItem::csLoading); }

void TComponent::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) const {
  // Like a form or data module, a root writes the components it owns that no other
  // component writes as its child.
  if (Root != this) return;
  for (TComponent* c : std::vector<TComponent*>(FComponents))
    if (!c->HasParent()) Proc(c);
}

// ---------------------------------------------------------------------------

namespace {
// Function-local statics are built on first use, so registering a class during another module's
// static initialisation works.
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
std::map<std::string, TClass>& Registry() {
  static std::map<std::string, TClass> r;
  return r;
}
}  // namespace

void RegisterClass(TClass C) {
  std::lock_guard<std::mutex> g(RegistryLock());
  // The upper-case key makes lookup ignore case; a later class with the same name replaces the
  // earlier one.
  Registry()[UpperCase(C->Name)] = C;
}

void RegisterClasses(std::initializer_list<TClass> Classes) {
  // The lock is taken per class inside RegisterClass; holding it here as well would deadlock,
  // since std::mutex is not recursive.
  for (TClass c : Classes) RegisterClass(c);
}

void UnRegisterClass(TClass C) {
  std::lock_guard<std::mutex> g(RegistryLock());
  auto it = Registry().find(UpperCase(C->Name));
  // The entry goes only if it still refers to this class, so a class that has since taken over the
  // name stays registered.
  if (it != Registry().end() && it->second == C) Registry().erase(it);
}

TClass GetClass(const std::string& Name) {
  std::lock_guard<std::mutex> g(RegistryLock());
  auto it = Registry().find(UpperCase(Name));
  return it == Registry().end() ? nullptr : it->second;
}

TClass FindClass(const std::string& Name) {
  TClass c = GetClass(Name);
  if (!c) throw EClassNotFound("Class " + Name + " not found");
  return c;
}

TObject* CreateInstance(TClass C, TComponent* Owner) {
  // Create is empty for abstract classes and for those that DefaultFactory cannot construct.
  // Classes built without an owner argument ignore Owner, so their instances must be freed by the
  // caller.
  if (!C || !C->Create) throw EAbstractError("Abstract Error");
  return C->Create(Owner);
}

}  // namespace platform
