/*
 * Turns in-memory PDF objects into text on a stream. Each Write first notes the stream position in
 * Offset; arrays and dictionaries then call the same method on their elements, so one call on a
 * container writes all that it holds. Containers free their elements through IEPDFRelease, which
 * leaves shared ones alone. A stream object joins a dictionary with raw bytes and brings the
 * Length entry up to date when it is written.
 */
#include "imaging/codecs/pdf/pdf_objects.h"

#include "imaging/core/ie_routines.h"
#include "imaging/core/streams/ie_streams.h"
#include "platform/rtl/string_utils.h"

namespace imaging {

void IEPDFRelease(TIEPDFObject* Obj) {
  if (Obj && !Obj->Shared) delete Obj;
}

void TIEPDFRefObject::Write(platform::TStream& Stream) {
  Offset = Stream.Position();
  IEStreamWriteText(Stream, std::to_string(RefNumber) + " " + std::to_string(Generation) + " R");
}

void TIEPDFBooleanObject::Write(platform::TStream& Stream) {
  Offset = Stream.Position();
  IEStreamWriteText(Stream, Value ? "true" : "false");
}

void TIEPDFNumericObject::Write(platform::TStream& Stream) {
  Offset = Stream.Position();
  IEStreamWriteText(Stream, IEFloatToAnsiStrDot(Value));
}

void TIEPDFStringObject::Write(platform::TStream& Stream) {
  Offset = Stream.Position();
  // Each byte is looked at once, so an added backslash is not escaped again: a(b) comes out as
  // (a\(b\)).
  std::string s = "(";
  for (char c : Value) {
    switch (c) {
      case '\b': s += "\\b"; break;
      case '\t': s += "\\t"; break;
      case '\n': s += "\\n"; break;
      case '\f': s += "\\f"; break;
      case '\r': s += "\\r"; break;
      case '(': s += "\\("; break;
      case ')': s += "\\)"; break;
      case '\\': s += "\\\\"; break;
      default: s += c;
    }
  }
  s += ')';
  IEStreamWriteText(Stream, s);
}

// '#' itself is escaped too: left as it is, a reader takes it for the start of an escape.
void TIEPDFNameObject::Write(platform::TStream& Stream) {
  Offset = Stream.Position();
  static const char kHex[] = "0123456789ABCDEF";
  std::string s = "/";
  for (char c : Value) {
    // Unsigned, so that bytes above 127 give a valid index into kHex. The value "A B" comes out as
    // /A#20B.
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x21 || b > 0x7E || c == '#') {
      s += '#';
      s += kHex[b >> 4];
      s += kHex[b & 15];
    } else {
      s += c;
    }
  }
  IEStreamWriteText(Stream, s);
}

TIEPDFArrayObject::~TIEPDFArrayObject() {
  for (TIEPDFObject* o : Items) IEPDFRelease(o);
}

void TIEPDFArrayObject::Write(platform::TStream& Stream) {
  Offset = Stream.Position();
  IEStreamWriteText(Stream, "[");
  // An element has to be non-null here, though IEPDFRelease accepts null.
  for (TIEPDFObject* o : Items) {
    o->Write(Stream);
    IEStreamWriteText(Stream, " ");
  }
  IEStreamWriteText(Stream, "]");
}

TIEPDFDictionaryObject::~TIEPDFDictionaryObject() {
  for (auto& e : Items) IEPDFRelease(e.second);
}

void TIEPDFDictionaryObject::Insert(size_t Index, const std::string& Key, TIEPDFObject* Obj) {
  // An Index past the end appends, since an iterator beyond end() would be undefined.
  if (Index > Items.size()) Index = Items.size();
  Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(Index), {Key, Obj});
}

int32_t TIEPDFDictionaryObject::IndexOf(const std::string& Key) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (platform::SameText(Items[i].first, Key)) return static_cast<int32_t>(i);
  return -1;
}

TIEPDFObject* TIEPDFDictionaryObject::Get(const std::string& Key) const {
  int32_t i = IndexOf(Key);
  return i < 0 ? nullptr : Items[i].second;
}

void TIEPDFDictionaryObject::Write(platform::TStream& Stream) {
  Offset = Stream.Position();
  IEStreamWriteText(Stream, "<< ");
  for (auto& e : Items) {
    // Keys are written as they are, without the '#' escapes of TIEPDFNameObject, so they must
    // consist of plain name characters.
    IEStreamWriteText(Stream, "/" + e.first + " ");
    e.second->Write(Stream);
    IEStreamWriteText(Stream, "\n");
  }
  IEStreamWriteText(Stream, ">>");
}

TIEPDFStreamObject::TIEPDFStreamObject() : Dictionary(new TIEPDFDictionaryObject()) {
  Dictionary->Add("Length", new TIEPDFNumericObject(0));
}

TIEPDFStreamObject::TIEPDFStreamObject(const void* AData, int64_t ASize) : TIEPDFStreamObject() {
  if (AData && ASize > 0) {
    const auto* p = static_cast<const uint8_t*>(AData);
    Data.assign(p, p + ASize);
  }
}

TIEPDFStreamObject::~TIEPDFStreamObject() { delete Dictionary; }

void TIEPDFStreamObject::Write(platform::TStream& Stream) {
  Offset = Stream.Position();
  // Data is public and may have changed size since construction, so Length is replaced at each
  // write. The old number is released first, as the dictionary owns it.
  auto* length = new TIEPDFNumericObject(static_cast<double>(Size()));
  int32_t i = Dictionary->IndexOf("Length");
  if (i >= 0) {
    IEPDFRelease(Dictionary->Items[i].second);
    Dictionary->Items[i].second = length;
  } else {
    Dictionary->Add("Length", length);
  }
  Dictionary->Write(Stream);
  IEStreamWriteText(Stream, "\nstream\n");
  if (!Data.empty()) Stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  // The line break in front of endstream is not part of Data and is not counted in Length.
  IEStreamWriteText(Stream, "\nendstream");
}

}  // namespace imaging
