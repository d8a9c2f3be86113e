// The small PDF objects a document is built from in memory: references, booleans, numbers,
// strings, names, arrays, dictionaries and streams. Containers own their elements unless
// an element's Shared flag is set (an object referred to from several places).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/stream.h"

namespace imaging {

// An allocator that leaves the bytes of a resized block as they come: the writers fill a data
// block right after they size it, and clearing a page of gigabytes first would write it twice.
template <class T>
struct TIEPDFUninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TIEPDFUninitAllocator<U>;
  };
  TIEPDFUninitAllocator() = default;
  template <class U>
  TIEPDFUninitAllocator(const TIEPDFUninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* P) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... A>
  void construct(U* P, A&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<A>(Args)...);
  }
};
using TIEPDFBytes = std::vector<uint8_t, TIEPDFUninitAllocator<uint8_t>>;

class TIEPDFObject {
public:
  virtual ~TIEPDFObject() = default;
  // Stores the stream position in Offset, then writes the object's text.
  virtual void Write(platform::TStream& Stream) = 0;

  // 1-based place in the document's object list when indirect, else 0.
  int32_t Number = 0;
  // Where the object was last written; for an indirect object its "obj" line. 64-bit: a
  // document may pass 2 GiB.
  int64_t Offset = 0;
  bool Shared = false;
};

// Frees an element held by a container unless it is shared.
void IEPDFRelease(TIEPDFObject* Obj);

class TIEPDFRefObject : public TIEPDFObject {
public:
  TIEPDFRefObject(int32_t ANumber, int32_t AGeneration) : RefNumber(ANumber), Generation(AGeneration) {}
  void Write(platform::TStream& Stream) override;
  int32_t RefNumber;
  int32_t Generation;
};

class TIEPDFBooleanObject : public TIEPDFObject {
public:
  explicit TIEPDFBooleanObject(bool AValue) : Value(AValue) {}
  void Write(platform::TStream& Stream) override;
  bool Value;
};

class TIEPDFNumericObject : public TIEPDFObject {
public:
  explicit TIEPDFNumericObject(double AValue) : Value(AValue) {}
  void Write(platform::TStream& Stream) override;
  double Value;
};

class TIEPDFStringObject : public TIEPDFObject {
public:
  explicit TIEPDFStringObject(std::string AValue) : Value(std::move(AValue)) {}
  void Write(platform::TStream& Stream) override;
  std::string Value;
};

class TIEPDFNameObject : public TIEPDFObject {
public:
  explicit TIEPDFNameObject(std::string AValue) : Value(std::move(AValue)) {}
  void Write(platform::TStream& Stream) override;
  std::string Value;
};

class TIEPDFArrayObject : public TIEPDFObject {
public:
  TIEPDFArrayObject() = default;
  ~TIEPDFArrayObject() override;
  TIEPDFArrayObject(const TIEPDFArrayObject&) = delete;
  TIEPDFArrayObject& operator=(const TIEPDFArrayObject&) = delete;
  void Write(platform::TStream& Stream) override;
  void Add(TIEPDFObject* Obj) { Items.push_back(Obj); }
  std::vector<TIEPDFObject*> Items;
};

class TIEPDFDictionaryObject : public TIEPDFObject {
public:
  TIEPDFDictionaryObject() = default;
  ~TIEPDFDictionaryObject() override;
  TIEPDFDictionaryObject(const TIEPDFDictionaryObject&) = delete;
  TIEPDFDictionaryObject& operator=(const TIEPDFDictionaryObject&) = delete;
  void Write(platform::TStream& Stream) override;
  // Entries keep insertion order; duplicates are allowed.
  void Add(const std::string& Key, TIEPDFObject* Obj) { Items.emplace_back(Key, Obj); }
  void Insert(size_t Index, const std::string& Key, TIEPDFObject* Obj);
  // Index of the first entry with Key (case-insensitive), -1 when none.
  int32_t IndexOf(const std::string& Key) const;
  TIEPDFObject* Get(const std::string& Key) const;
  std::vector<std::pair<std::string, TIEPDFObject*>> Items;
};

class TIEPDFStreamObject : public TIEPDFObject {
public:
  // Empty data, a dictionary holding Length 0.
  TIEPDFStreamObject();
  // As above, then a private copy of the data.
  TIEPDFStreamObject(const void* AData, int64_t ASize);
  ~TIEPDFStreamObject() override;
  TIEPDFStreamObject(const TIEPDFStreamObject&) = delete;
  TIEPDFStreamObject& operator=(const TIEPDFStreamObject&) = delete;
  // Length becomes the data size, then: dictionary, "stream", data, "endstream".
  void Write(platform::TStream& Stream) override;
  // 64-bit: an uncompressed page passes 2 GiB at about 26800 x 26800 pixels.
  int64_t Size() const { return static_cast<int64_t>(Data.size()); }
  TIEPDFBytes Data;
  TIEPDFDictionaryObject* Dictionary;
};

}  // namespace imaging
