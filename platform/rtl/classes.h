// The class library's object model: TObject with class information and published
// properties, TPersistent, TComponent with ownership and free notification, and the
// process-wide class registry used for virtual construction by name.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/rtl/events.h"
#include "platform/rtl/sysutils.h"

namespace platform {

class TObject;
class TPersistent;
class TComponent;
class TFiler;
class TReader;
class TWriter;
struct TClassInfo;
using TClass = const TClassInfo*;

// ---------------------------------------------------------------------------
// Enumeration names and sets

// Names of an enumeration's values, in ordinal order starting at 0.
struct TEnumInfo {
  const char* Name;
  std::vector<std::string> Names;
  // Ordinal of a name (case-insensitive), or -1.
  int ValueOf(const std::string& S) const;
  std::string NameOf(int Ordinal) const;
};

// Enum types opt in to reflection by specialising EnumInfo (see PLATFORM_ENUM_INFO).
template <class E>
const TEnumInfo* EnumInfo();

#define PLATFORM_ENUM_INFO(E, ...)                                  \
  template <>                                                       \
  inline const ::platform::TEnumInfo* ::platform::EnumInfo<E>() {   \
    static const ::platform::TEnumInfo info{#E, {__VA_ARGS__}};     \
    return &info;                                                   \
  }

// A set of up to 64 values of an enumeration, as the class library's small sets.
template <class E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> l) {
    for (E e : l) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint64_t b) {
    TSet s;
    s.FBits = b;
    return s;
  }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr TSet& Include(E e) { FBits |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) { FBits &= ~Bit(e); return *this; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint64_t Bits() const { return FBits; }
  constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
  constexpr TSet operator+(E e) const { return FromBits(FBits | Bit(e)); }
  constexpr TSet operator-(E e) const { return FromBits(FBits & ~Bit(e)); }
  constexpr bool operator==(const TSet& o) const = default;
  // Subset test (a <= b).
  constexpr bool operator<=(TSet o) const { return (FBits & ~o.FBits) == 0; }

private:
  static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
  uint64_t FBits = 0;
};

template <class T>
struct IsTSet : std::false_type {};
template <class E>
struct IsTSet<TSet<E>> : std::true_type {
  using Element = E;
};

// ---------------------------------------------------------------------------
// Published properties

enum class TTypeKind { tkUnknown, tkInteger, tkInt64, tkFloat, tkBool, tkEnumeration, tkSet, tkString, tkClass };

// Value of a property read or written by name. Enumerations and sets travel as text
// ("psSolid", "[fsBold,fsItalic]"); integers as int64; objects as TObject*.
using TVariant = std::variant<std::monostate, int64_t, double, bool, std::string, TObject*>;

struct TPropInfo {
  std::string Name;
  TTypeKind Kind = TTypeKind::tkUnknown;
  const TEnumInfo* EnumType = nullptr;  // enumeration, or element type of a set
  // Class of an object property; looked up when asked, so that a class may publish a
  // property of its own type.
  TClass (*PropClassOf)() = nullptr;
  TClass PropClass() const { return PropClassOf ? PropClassOf() : nullptr; }
  std::function<TVariant(const TObject&)> Get;
  std::function<void(TObject&, const TVariant&)> Set;  // empty for read-only properties
  // Form streaming writes the property only when Stored allows it (empty: always) and its
  // value differs from Default; a property without a Default is always written (a nil object
  // never), so that 0 or the empty text in a property that starts elsewhere is not read back
  // as its start value.
  std::function<bool(const TObject&)> Stored;
  TVariant Default;
};

struct TClassInfo {
  const char* Name = "";
  TClass Parent = nullptr;
  // Virtual constructor; null for abstract classes. Components receive their owner.
  std::function<TObject*(TComponent* Owner)> Create;
  std::vector<TPropInfo> Properties;  // own published properties, in declaration order

  bool InheritsFrom(TClass C) const;
  // Published properties, inherited first, in declaration order.
  std::vector<const TPropInfo*> AllProperties() const;
  const TPropInfo* FindProperty(const std::string& Name) const;  // case-insensitive
};

// ---------------------------------------------------------------------------
// TObject

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  std::string ClassName() const { return ClassType()->Name; }
  bool InheritsFrom(TClass C) const { return ClassType()->InheritsFrom(C); }
  template <class T>
  bool Is() const { return InheritsFrom(T::StaticClass()); }
};

// Declares the class information of a class; put it first in the class body.
#define PLATFORM_CLASS(Name, Base)                                         \
public:                                                                    \
  using inherited = Base;                                                  \
  static ::platform::TClass StaticClass();                                 \
  ::platform::TClass ClassType() const override { return StaticClass(); }  \
                                                                           \
private:

// Conversions between property values and variants (defined in classes.cpp for the basics).
std::string SetToString(const TEnumInfo* Info, uint64_t Bits);
uint64_t StringToSet(const TEnumInfo* Info, const std::string& S, const std::string& PropName);
int64_t VariantToInt(const TVariant& V, const std::string& PropName);
double VariantToFloat(const TVariant& V, const std::string& PropName);
bool VariantToBool(const TVariant& V, const std::string& PropName);
std::string VariantToString(const TVariant& V, const std::string& PropName);
TObject* VariantToObject(const TVariant& V, const std::string& PropName);
int VariantToEnum(const TEnumInfo* Info, const TVariant& V, const std::string& PropName);

// A property value as the variant reflection hands out: enumerations and sets as their text,
// integers as int64, floats as double.
template <class V>
TVariant ToVariant(const V& Value) {
  if constexpr (std::is_same_v<V, bool>) {
    return Value;
  } else if constexpr (std::is_enum_v<V>) {
    return EnumInfo<V>()->NameOf(static_cast<int>(Value));
  } else if constexpr (IsTSet<V>::value) {
    return SetToString(EnumInfo<typename IsTSet<V>::Element>(), Value.Bits());
  } else if constexpr (std::is_integral_v<V>) {
    return static_cast<int64_t>(Value);
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<double>(Value);
  } else if constexpr (std::is_convertible_v<V, std::string>) {
    return std::string(Value);
  } else {
    static_assert(sizeof(V) == 0, "unsupported property value type");
  }
}

// Builds the information of class T: its parent and published properties.
template <class T>
class TClassBuilder {
public:
  explicit TClassBuilder(TClassInfo& Info) : FInfo(Info) {}

  // A property read through a getter member function and written through a setter
  // member function (pass nullptr for a read-only property). The value type is the
  // getter's result type without reference and const.
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Property(const char* Name, G Getter, S Setter = nullptr) {
    using Val = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    std::function<void(T&, const Val&)> set;
    if constexpr (!std::is_same_v<S, std::nullptr_t>) set = [Setter](T& o, const Val& v) { std::invoke(Setter, o, v); };
    AddProp<Val>(Name, [Getter](const T& o) -> Val { return std::invoke(Getter, o); }, std::move(set));
    return *this;
  }
  // A property that is a plain field.
  template <class V>
  TClassBuilder& Field(const char* Name, V T::*Member) {
    AddProp<V>(Name, [Member](const T& o) -> V { return o.*Member; }, [Member](T& o, const V& v) { o.*Member = v; });
    return *this;
  }
  // Any getter/setter pair given as callables.
  template <class V>
  TClassBuilder& Custom(const char* Name, std::function<V(const T&)> Get, std::function<void(T&, const V&)> Set) {
    AddProp<V>(Name, std::move(Get), std::move(Set));
    return *this;
  }

  // Streaming modifiers of the property declared last: its default value, and when it is
  // stored at all (a member predicate, a callable, or never).
  template <class V>
  TClassBuilder& Default(const V& Value) {
    FInfo.Properties.back().Default = ToVariant(Value);
    return *this;
  }
  TClassBuilder& Stored(bool (T::*Pred)() const) {
    FInfo.Properties.back().Stored = [Pred](const TObject& o) { return (static_cast<const T&>(o).*Pred)(); };
    return *this;
  }
  TClassBuilder& Stored(std::function<bool(const T&)> Pred) {
    FInfo.Properties.back().Stored = [Pred](const TObject& o) { return Pred(static_cast<const T&>(o)); };
    return *this;
  }
  TClassBuilder& NotStored() {
    FInfo.Properties.back().Stored = [](const TObject&) { return false; };
    return *this;
  }

private:
  template <class V>
  void AddProp(const char* Name, std::function<V(const T&)> Get, std::function<void(T&, const V&)> Set);

  TClassInfo& FInfo;
};

template <class T>
template <class V>
void TClassBuilder<T>::AddProp(const char* Name, std::function<V(const T&)> Get, std::function<void(T&, const V&)> Set) {
  TPropInfo p;
  p.Name = Name;
  const std::string pname = Name;
  if constexpr (std::is_same_v<V, bool>) {
    p.Kind = TTypeKind::tkBool;
    p.Get = [Get](const TObject& o) -> TVariant { return Get(static_cast<const T&>(o)); };
    if (Set) p.Set = [Set, pname](TObject& o, const TVariant& v) { Set(static_cast<T&>(o), VariantToBool(v, pname)); };
  } else if constexpr (std::is_enum_v<V>) {
    p.Kind = TTypeKind::tkEnumeration;
    const TEnumInfo* ei = EnumInfo<V>();
    p.EnumType = ei;
    p.Get = [Get](const TObject& o) -> TVariant { return ToVariant(Get(static_cast<const T&>(o))); };
    if (Set)
      p.Set = [Set, ei, pname](TObject& o, const TVariant& v) {
        Set(static_cast<T&>(o), static_cast<V>(VariantToEnum(ei, v, pname)));
      };
  } else if constexpr (IsTSet<V>::value) {
    using E = typename IsTSet<V>::Element;
    p.Kind = TTypeKind::tkSet;
    const TEnumInfo* ei = EnumInfo<E>();
    p.EnumType = ei;
    p.Get = [Get](const TObject& o) -> TVariant { return ToVariant(Get(static_cast<const T&>(o))); };
    if (Set)
      p.Set = [Set, ei, pname](TObject& o, const TVariant& v) {
        Set(static_cast<T&>(o), V::FromBits(StringToSet(ei, VariantToString(v, pname), pname)));
      };
  } else if constexpr (std::is_integral_v<V>) {
    p.Kind = sizeof(V) > 4 ? TTypeKind::tkInt64 : TTypeKind::tkInteger;
    p.Get = [Get](const TObject& o) -> TVariant { return ToVariant(Get(static_cast<const T&>(o))); };
    if (Set)
      p.Set = [Set, pname](TObject& o, const TVariant& v) {
        Set(static_cast<T&>(o), static_cast<V>(VariantToInt(v, pname)));
      };
  } else if constexpr (std::is_floating_point_v<V>) {
    p.Kind = TTypeKind::tkFloat;
    p.Get = [Get](const TObject& o) -> TVariant { return ToVariant(Get(static_cast<const T&>(o))); };
    if (Set)
      p.Set = [Set, pname](TObject& o, const TVariant& v) {
        Set(static_cast<T&>(o), static_cast<V>(VariantToFloat(v, pname)));
      };
  } else if constexpr (std::is_same_v<V, std::string>) {
    p.Kind = TTypeKind::tkString;
    p.Get = [Get](const TObject& o) -> TVariant { return Get(static_cast<const T&>(o)); };
    if (Set) p.Set = [Set, pname](TObject& o, const TVariant& v) { Set(static_cast<T&>(o), VariantToString(v, pname)); };
  } else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TObject, std::remove_pointer_t<V>>) {
    using C = std::remove_cv_t<std::remove_pointer_t<V>>;
    p.Kind = TTypeKind::tkClass;
    p.PropClassOf = &C::StaticClass;
    p.Get = [Get](const TObject& o) -> TVariant {
      return static_cast<TObject*>(const_cast<C*>(Get(static_cast<const T&>(o))));
    };
    if (Set)
      p.Set = [Set, pname](TObject& o, const TVariant& v) {
        TObject* obj = VariantToObject(v, pname);
        if (obj && !obj->InheritsFrom(C::StaticClass())) throw EPropertyError("Invalid property value");
        Set(static_cast<T&>(o), static_cast<V>(obj));
      };
  } else {
    static_assert(sizeof(V) == 0, "unsupported published property type");
  }
  FInfo.Properties.push_back(std::move(p));
}

// Defines the class information of T in a .cpp file. Body is a statement list using `b`
// (a TClassBuilder<T>&), e.g. PLATFORM_CLASS_INFO(TFoo, TPersistent, { b.Field("Tag", &TFoo::Tag); })
// Use PLATFORM_CLASS_INFO_ABSTRACT for classes without a virtual constructor.
namespace detail {
template <class T>
std::function<TObject*(TComponent*)> DefaultFactory() {
  if constexpr (std::is_abstract_v<T>) {
    return nullptr;
  } else if constexpr (std::is_constructible_v<T, TComponent*>) {
    return [](TComponent* Owner) -> TObject* { return new T(Owner); };
  } else if constexpr (std::is_default_constructible_v<T>) {
    return [](TComponent*) -> TObject* { return new T(); };
  } else {
    return nullptr;
  }
}
}  // namespace detail

#define PLATFORM_CLASS_INFO(T, Base, ...)                                     \
  ::platform::TClass T::StaticClass() {                                       \
    static const ::platform::TClassInfo info = [] {                           \
      ::platform::TClassInfo i;                                               \
      i.Name = #T;                                                            \
      i.Parent = Base::StaticClass();                                         \
      i.Create = ::platform::detail::DefaultFactory<T>();                     \
      [[maybe_unused]] ::platform::TClassBuilder<T> b(i);                     \
      __VA_ARGS__;                                                            \
      return i;                                                               \
    }();                                                                      \
    return &info;                                                             \
  }

// Property access by name; EPropertyError "Property <name> does not exist" if there is none,
// "Property is read-only" when setting one without a setter, "Invalid property value" when
// the value does not fit the property's type.
TVariant GetPropValue(const TObject& Obj, const std::string& Name);
void SetPropValue(TObject& Obj, const std::string& Name, const TVariant& Value);
bool IsPublishedProp(const TObject& Obj, const std::string& Name);
// Copies every writable published property of Source into Dest, in declaration order,
// inherited first. Both must be of the same class or Dest of a class that has them all.
void CopyPublishedProperties(const TObject& Source, TObject& Dest);

// ---------------------------------------------------------------------------
// TPersistent

class TPersistent : public TObject {
  PLATFORM_CLASS(TPersistent, TObject)
public:
  // Copies Source into this object; the default asks Source->AssignTo(this), whose
  // default raises EConvertError "Cannot assign a <Source class> to a <Dest class>"
  // ("nil" for a null source).
  virtual void Assign(const TPersistent* Source);
  virtual std::string GetNamePath() const { return ClassName(); }
  // Declares the object's form-stream data that published properties do not carry
  // (TFiler::DefineProperty, DefineBinaryProperty). The base declares none.
  virtual void DefineProperties(TFiler& Filer);

protected:
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
  virtual TPersistent* GetOwner() const { return nullptr; }
};

// ---------------------------------------------------------------------------
// TComponent

enum class TOperation { opInsert, opRemove };

enum class TComponentStateItem {
  csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups, csFreeNotification,
  csInline, csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;
enum class TComponentStyleItem { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = TSet<TComponentStyleItem>;

class TComponent : public TPersistent {
  PLATFORM_CLASS(TComponent, TPersistent)
public:
  explicit TComponent(TComponent* AOwner);
  // Tells free-notified components (opRemove, once each), leaves the owner and frees
  // every owned component.
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  int ComponentIndex() const;
  TComponent* FindComponent(const std::string& AName) const;
  // The component a form stream's reference "<this name>.<AName>" names: the owned component
  // of that name. A component whose stream children are read into another owner answers for
  // them as well, so that a reference written while it owned them is still found.
  virtual TComponent* FindReferencedComponent(const std::string& AName) const { return FindComponent(AName); }

  const std::string& Name() const { return FName; }
  // Raises EComponentError "'<name>' is not a valid component name" or
  // "A component named <name> already exists".
  virtual void SetName(const std::string& NewName);
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t V) { FTag = V; }
  TComponentState ComponentState() const { return FComponentState; }
  TComponentStyle ComponentStyle() const { return FComponentStyle; }
  // A sub-component is part of another component's published state, not a child of its own.
  void SetSubComponent(bool IsSubComponent) {
    if (IsSubComponent)
      FComponentStyle.Include(TComponentStyleItem::csSubComponent);
    else
      FComponentStyle.Exclude(TComponentStyleItem::csSubComponent);
  }

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  void Destroying();
  // Tells the free-notified components now (opRemove, once each). A class whose handlers
  // of others may read its members calls this at the end of its own destructor, while
  // those members still exist; the base destructor then has nobody left to tell.
  void SendFreeNotifications();
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  std::string GetNamePath() const override { return FName; }
  void SetLoading(bool Loading);
  virtual void Loaded();

  // Form streaming (filer.h). The components written after this one's properties: the base
  // gives none, except that a component written as the root gives the components it owns
  // that have no parent of their own.
  virtual void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) const;
  // The parent and the owner of the components read as this one's children (null owner: the
  // reader's root).
  virtual TComponent* GetChildParent() { return this; }
  virtual TComponent* GetChildOwner() { return nullptr; }
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // Called by the reader with the component whose children list held this one.
  virtual void SetParentComponent(TComponent* Value) { (void)Value; }
  virtual void SetChildOrder(TComponent* Child, int32_t Order) {
    (void)Child;
    (void)Order;
  }
  // Reads or writes this component's properties and children (TReader::ReadData,
  // TWriter::WriteData).
  virtual void ReadState(TReader& Reader);
  virtual void WriteState(TWriter& Writer);

protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  TPersistent* GetOwner() const override { return FOwner; }
  void SetComponentState(TComponentState S) { FComponentState = S; }

private:
  friend class TReader;
  friend class TWriter;
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  intptr_t FTag = 0;
  TComponentState FComponentState;
  TComponentStyle FComponentStyle{TComponentStyleItem::csInheritable, TComponentStyleItem::csCheckPropAvail};
  std::vector<TComponent*> FComponents;
  // The components linked with this one for free notification: both ends of a link hear of the
  // other's end. FFreeWatchers are those that asked for it (FreeNotification called on this
  // one); a link stays while either end still asks, so one letting go keeps the other's.
  std::vector<TComponent*> FFreeNotifies;
  std::vector<TComponent*> FFreeWatchers;
};

// ---------------------------------------------------------------------------
// Class registry: classes registered by name for virtual construction. Modules
// register their classes in their start-up step.

void RegisterClass(TClass C);
void RegisterClasses(std::initializer_list<TClass> Classes);
void UnRegisterClass(TClass C);
// Null when no class of that name is registered.
TClass GetClass(const std::string& Name);
// EClassNotFound "Class <name> not found" when missing.
TClass FindClass(const std::string& Name);
// Creates an instance through the class's virtual constructor; EAbstractError when it has none.
TObject* CreateInstance(TClass C, TComponent* Owner = nullptr);

}  // namespace platform
