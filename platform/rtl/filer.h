// The class library's binary component streaming: the filer and its reader and writer.
//
// A form stream is the signature "TPF0" and one component. A component is its class name and
// its name as short strings (a length byte and the bytes), its properties, each a short-string
// name (a dotted path for the properties of owned persistents) and a typed value, ended by a
// zero byte, and then its child components, ended by a zero byte. Published properties are
// found by name through the runtime's reflection (classes.h); a persistent adds data that no
// published property carries through DefineProperties (TFiler::DefineProperty and
// DefineBinaryProperty). Child components are those a component's GetChildren gives; reading
// creates them by registered class name, owned by the reader's root, and hands each its
// parent (SetParentComponent). References to other components travel as their names and are
// resolved when the whole stream has been read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace platform {

// Value types; each value is one of these bytes followed by its little-endian payload.
enum class TValueType : uint8_t {
  vaNull = 0,        // end of a list
  vaList = 1,        // begin of a list
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,    // 10-byte x87 extended
  vaString = 6,      // 1-byte length, Windows-1252 bytes
  vaIdent = 7,       // 1-byte length, an identifier (enumeration value, component name)
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,     // 4-byte length, raw bytes
  vaSet = 11,        // identifiers as short strings, ended by an empty one
  vaLString = 12,    // 4-byte length, Windows-1252 bytes
  vaNil = 13,
  vaCollection = 14, // items, each a list of properties (an item index may come first)
  vaSingle = 15,
  vaCurrency = 16,   // 8-byte integer, 1/10000 units
  vaDate = 17,       // 8-byte double
  vaWString = 18,    // 4-byte length in UTF-16 units, UTF-16LE
  vaInt64 = 19,
  vaUTF8String = 20, // 4-byte length, UTF-8 bytes
  vaDouble = 21
};

enum class TFilerFlag { ffInherited, ffChildPos, ffInline };
using TFilerFlags = TSet<TFilerFlag>;

// A persistent whose published property streams as a collection: the filer writes its items
// in order and, reading, clears it and adds one item per stored item. Items stream through
// their published properties and DefineProperties.
class ICollectionItems {
public:
  virtual int32_t CollectionCount() const = 0;
  virtual TPersistent* CollectionItem(int32_t Index) const = 0;
  virtual TPersistent* CollectionAdd() = 0;
  virtual void CollectionClear() = 0;

protected:
  ~ICollectionItems() = default;
};

class TFiler {
public:
  explicit TFiler(TStream& Stream) : FStream(Stream) {}
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;
  virtual ~TFiler();

  TStream& Stream() const { return FStream; }
  // The component whose owned components names are relative to; also the owner of the
  // components read.
  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* Value) { FRoot = Value; }

  // Data of the persistent whose DefineProperties runs, stored under Name. A value property
  // is written and read through the filer's own value operations; a binary one as a block of
  // bytes, which the reader hands over as a stream of exactly those bytes. Writing happens
  // only when HasData is true.
  virtual void DefineProperty(const std::string& Name, const std::function<void(TReader&)>& ReadData,
                              const std::function<void(TWriter&)>& WriteData, bool HasData) = 0;
  virtual void DefineBinaryProperty(const std::string& Name, const std::function<void(TStream&)>& ReadData,
                                    const std::function<void(TStream&)>& WriteData, bool HasData) = 0;

private:
  TStream& FStream;
  TComponent* FRoot = nullptr;
};

// Reads form streams. Every fault of the stream (a wrong signature or value type, a length or
// count beyond the bytes present, an unknown class or property, a value a property refuses,
// nesting deeper than cMaxNesting, a reference to a component that is not there) raises an
// exception: EReadError for the stream's own faults, wrapped as "Error reading
// <component>.<property>: <reason>" when a property was being read, EClassNotFound for an
// unregistered class, EComponentError for a bad or duplicate name. A read that fails frees
// every component it created, before the exception leaves it; values already given to
// components that existed before are not undone.
class TReader : public TFiler {
public:
  explicit TReader(TStream& Stream);
  ~TReader() override;

  // Deepest nesting of components, collections and lists a stream may have.
  static constexpr int32_t cMaxNesting = 256;

  // The signature, then one component read into Root, or, when Root is null, into a new
  // component of the stream's registered class, which the caller then owns. Root's name is
  // taken from the stream. Each component read is told Loaded at the end, in reading order.
  TComponent* ReadRootComponent(TComponent* Root);
  // The properties and the children of Instance (the default TComponent::ReadState). Outside
  // ReadRootComponent it finishes the read itself: references, Loaded, or the clean-up.
  void ReadData(TComponent* Instance);

  // The owner given to the components read (the root when null) and the parent given to them.
  TComponent* Owner() const { return FOwner; }
  void SetOwner(TComponent* Value) { FOwner = Value; }
  TComponent* Parent() const { return FParent; }
  void SetParent(TComponent* Value) { FParent = Value; }

  void ReadSignature();
  void ReadPrefix(TFilerFlags& Flags, int32_t& ChildPos);

  // Values. A value of another type than the one asked raises EReadError "Invalid property
  // value" (the type byte stays consumed).
  TValueType ReadValue();
  TValueType NextValue();
  bool EndOfList() { return NextValue() == TValueType::vaNull; }
  void ReadListBegin();
  void ReadListEnd();
  int32_t ReadInteger();
  int64_t ReadInt64();  // any integer value, vaInt64 included
  bool ReadBoolean();
  long double ReadFloat();  // vaExtended, vaSingle, vaDouble or an integer
  std::string ReadString();  // UTF-8, from any of the four string values
  std::string ReadIdent();   // vaIdent; vaFalse, vaTrue, vaNil and vaNull give their names
  std::string ReadStr();     // a short string without type byte
  void Read(void* Buffer, int64_t Count) { Stream().ReadBuffer(Buffer, Count); }

  void DefineProperty(const std::string& Name, const std::function<void(TReader&)>& ReadData,
                      const std::function<void(TWriter&)>& WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const std::function<void(TStream&)>& ReadData,
                            const std::function<void(TStream&)>& WriteData, bool HasData) override;

private:
  struct TSession;
  struct TFixup;
  class TTracker;

  // Runs Body as one read: then the references, Loaded, or on failure the clean-up.
  void RunSession(const std::function<void()>& Body);
  void BeginSession();
  void EndSession(bool Succeeded);
  void TrackCreated(TComponent* C);
  void ReadDataInner(TComponent* Instance);
  TComponent* ReadComponent();
  // A component's prefix (a child position at most), class name and name.
  void ReadHeader(TFilerFlags& Flags, int32_t& ChildPos, std::string& ClassName, std::string& Name);
  // A component of the registered class ClassName, owned by Owner, freed if the read fails.
  TComponent* CreateComponent(const std::string& ClassName, TComponent* Owner);
  void ReadProperty(TPersistent* Instance);
  void ReadPropValue(TPersistent* Instance, const TPropInfo& Prop);
  void ReadCollection(ICollectionItems& Collection);
  std::string ReadSetText();
  int64_t BytesLeft();
  void CheckLength(uint64_t Bytes);
  void Enter();
  void Leave() { --FNesting; }
  void ResolveFixups();
  static TComponent* FindReference(TComponent* Root, const std::string& Name);

  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  std::unique_ptr<TSession> FSession;
  std::string FPropName;         // the defined property being looked for
  TComponent* FComponent = nullptr;  // whose properties are read, and the outermost property
  std::string FPropertyPath;
  int32_t FNesting = 0;
  int32_t FPropertyDepth = 0;
  std::vector<ICollectionItems*> FCollections;  // collections being read, outermost first
};

// Writes form streams. Strings of ASCII characters are written as vaString (vaLString from 256
// bytes on), others as vaUTF8String; floats as vaExtended; enumerations as identifiers. A
// component reference is written as the component's name, prefixed by its owner's name and
// "." when its owner is not the root; a component without a name is not written.
class TWriter : public TFiler {
public:
  explicit TWriter(TStream& Stream) : TFiler(Stream) {}
  ~TWriter() override;

  // The signature, then Root as the root of the form.
  void WriteRootComponent(TComponent* Root);
  void WriteComponent(TComponent* Component);
  // The header, properties and children of Instance (the default TComponent::WriteState).
  void WriteData(TComponent* Instance);
  void WriteSignature();
  // Instance's stored published properties, then its defined ones.
  void WriteProperties(TPersistent* Instance);

  void WriteValue(TValueType Value);
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  void WriteInteger(int32_t Value);
  void WriteInteger(int64_t Value);  // vaInt64 outside the 32-bit range
  void WriteBoolean(bool Value) { WriteValue(Value ? TValueType::vaTrue : TValueType::vaFalse); }
  void WriteFloat(long double Value);
  void WriteString(const std::string& Value);  // UTF-8
  void WriteIdent(const std::string& Value);
  // A short string without type byte; EWriteError "Stream write error" from 256 bytes on.
  void WriteStr(const std::string& Value);
  void Write(const void* Buffer, int64_t Count) { Stream().WriteBuffer(Buffer, Count); }

  void DefineProperty(const std::string& Name, const std::function<void(TReader&)>& ReadData,
                      const std::function<void(TWriter&)>& WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const std::function<void(TStream&)>& ReadData,
                            const std::function<void(TStream&)>& WriteData, bool HasData) override;

private:
  void WriteProperty(TPersistent* Instance, const TPropInfo& Prop);
  void WriteCollection(const ICollectionItems& Collection);
  void WritePropName(const std::string& Name) { WriteStr(FPropPath + Name); }
  std::string ReferenceName(const TComponent* Component) const;

  std::string FPropPath;
};

// The form signature: "TPF0".
extern const char cFilerSignature[4];

}  // namespace platform
