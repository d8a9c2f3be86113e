/*
 * Reads an annotation block into a list of marks and writes such a list back as a block. The
 * parser walks the records once: an attribute record opens a mark, the named blocks after it fill
 * a pending set, and the next attribute record or the end of the data turns both into an object in
 * the target list. How a named block is read depends on the mark type in the attributes, so these
 * have to come first. Saving follows the same order, with the shorter block heads and
 * little-endian numbers.
 */
#include "imaging/metadata/ie_imaging_annot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/services/ie_display_values.h"

namespace imaging {

namespace {

// Joins four little-endian bytes at any alignment: hex 10 27 00 00 gives 10000. Each byte is
// widened before its shift, so the top one is not shifted into a sign bit. Nothing is checked
// here; callers make sure that four bytes are present.
int32_t GetI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
void PutI32(std::vector<uint8_t>& o, int32_t v) {
  const uint32_t u = uint32_t(v);
  o.insert(o.end(), {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
}

// Named blocks of one set: the data of "OiDIB" and "OiAnText", and a point list.
struct TBlockSet {
  std::map<std::string, std::vector<uint8_t>> Data;
  bool HasPoints = false;
  std::vector<TIEAnnotPoint> Points;
  void Clear() {
    Data.clear();
    HasPoints = false;
    Points.clear();
  }
};

class TAnnotParser {
public:
  TAnnotParser(const uint8_t* B, int64_t Size, TIEImagingAnnot& Target) : FB(B), FSize(Size), FTarget(Target) {}

  // False when the block was cut or a size in it ran past its end: the parsing stopped there.
  bool Run() {
    if (FSize < 8) return false;
    // A zero in the second header number selects 16-byte block heads, another value 12-byte ones.
    // Saving writes 1 there.
    FWideHeads = GetI32(FB + 4) == 0;
    FPos = 8;
    bool whole = true;
    while (FPos < FSize && whole) {
      if (FSize - FPos < 8) {
        whole = false;
        break;
      }
      const int32_t type = GetI32(FB + FPos);
      FPos += 8;  // the record size is not needed
      if (type == 2) {
        whole = ReadNamed(FDefault);
      } else if (type == 5) {
        // The new attributes are about to overwrite FAttr, so the pending mark becomes an object
        // first.
        Finish();
        FMark.Clear();
        // The finished mark's attributes go with it: a record cut short starts no mark, and
        // must not finish the previous one a second time.
        FAttr.fill(0);
        if (FSize - FPos < 164) {
          whole = false;
          break;
        }
        std::memcpy(FAttr.data(), FB + FPos, 164);
        FPos += 164;
      } else if (type == 6) {
        whole = ReadNamed(FMark);
      }
    }
    // The last mark has no successor to close it. After a cut block this also keeps what was read
    // of the current mark.
    Finish();
    return whole;
  }

private:
  int32_t MarkType() const { return GetI32(FAttr.data()); }

  bool ReadNamed(TBlockSet& S) {
    // Both heads start with an 8-byte name and a 4-byte size; the wide one has four more bytes,
    // which are skipped.
    const int64_t head = FWideHeads ? 16 : 12;
    if (FSize - FPos < head) return false;
    const uint8_t* n = FB + FPos;
    // A name may fill all eight bytes with no zero after it, as OiAnoDat does, so the scan is
    // limited to eight.
    size_t len = 0;
    while (len < 8 && n[len] != 0) ++len;
    const std::string name(reinterpret_cast<const char*>(n), len);
    const int32_t d = GetI32(FB + FPos + 8);
    FPos += head;
    if (d < 0 || d > FSize - FPos) return false;
    const uint8_t* data = FB + FPos;
    const int32_t type = MarkType();
    if (name == "OiAnoDat" && (type == 3 || type == 4)) {
      if (d < 8) return false;
      const int32_t count = GetI32(data + 4);
      // The count is checked against the bytes present before the list is resized: a block of 24
      // bytes holds at most (24 - 8) / 8 = 2 points.
      if (count < 0 || int64_t(count) > (int64_t(d) - 8) / 8) return false;
      S.HasPoints = true;
      S.Points.resize(size_t(count));
      for (int32_t i = 0; i < count; ++i) S.Points[size_t(i)] = {GetI32(data + 8 + 8 * i), GetI32(data + 12 + 8 * i)};
    } else if (name == "OiDIB" || name == "OiAnText") {
      // A second block of the same name within a mark replaces the first.
      S.Data[name].assign(data, data + d);
    }
    // Blocks that matched no name above, such as OiGroup and OiIndex, are stepped over here.
    FPos += d;
    return true;
  }

  void Finish() {
    const int32_t type = MarkType();
    // Zeroed attributes mean that no mark is open, as before the first attribute record.
    if (type <= 0) return;
    auto obj = std::make_unique<TIEImagingObject>();
    obj->Attributes = FAttr;
    const auto dib = FMark.Data.find("OiDIB");
    const auto text = FMark.Data.find("OiAnText");
    if (type == 1 && dib != FMark.Data.end() && !dib->second.empty()) {
      auto img = std::make_unique<TIEBitmap>();
      // If the image cannot be decoded, the mark is still added, just without one.
      if (IECopyDIBToIEBitmap(dib->second.data(), int64_t(dib->second.size()), *img) >= 0 && !img->IsEmpty())
        obj->Image = std::move(img);
    } else if ((type == 3 || type == 4) && FMark.HasPoints) {
      obj->Points = FMark.Points;
    } else if (type >= 7 && type <= 10 && text != FMark.Data.end()) {
      const std::vector<uint8_t>& t = text->second;
      if (t.size() >= 16) {
        size_t end = 16;
        while (end < t.size() && t[end] != 0) ++end;
        obj->Text = std::string(t.begin() + 16, t.begin() + long(end));
      }
      uint32_t scale = t.size() >= 12 ? uint32_t(GetI32(t.data() + 8)) : 0;
      // A missing or zero creation scale counts as 7500, which also keeps the division below
      // defined.
      if (scale == 0) scale = 7500;
      const long double h = obj->FontHeight();
      // Converts the height to a creation scale of 7500 and drops the fraction twice. With scale
      // 2000 and height 20, 0.5 * 20 gives 10, and 10 * 7500 / 1000 gives 75.
      const long double scaled = std::trunc(std::trunc((1000.0L / scale) * h) * 7500 / 1000);
      // A tiny creation scale with a large height overflows the field: keep it in range.
      obj->SetFontHeight(int32_t(std::clamp(scaled, (long double)INT32_MIN, (long double)INT32_MAX)));
    }
    FTarget.Add(std::move(obj));
  }

  const uint8_t* FB;
  int64_t FSize;
  TIEImagingAnnot& FTarget;
  int64_t FPos = 0;
  bool FWideHeads = false;
  std::array<uint8_t, 164> FAttr{};
  TBlockSet FDefault, FMark;
};

// Appends a named block: 8-byte name, data size, data.
void PutNamed(std::vector<uint8_t>& o, const char* Name, const std::vector<uint8_t>& Data) {
  // Shorter names are padded with zeros, where the reader stops.
  uint8_t name[8] = {};
  std::memcpy(name, Name, std::min<size_t>(8, std::strlen(Name)));
  o.insert(o.end(), name, name + 8);
  PutI32(o, int32_t(Data.size()));
  o.insert(o.end(), Data.begin(), Data.end());
}

void PutRecord(std::vector<uint8_t>& o, int32_t Type, int32_t Size) {
  PutI32(o, Type);
  PutI32(o, Size);
}

std::vector<uint8_t> ZString(const std::string& s) {
  std::vector<uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

}  // namespace

TIEImagingObject::TIEImagingObject() = default;
// Defined here because the header only forward-declares TIEBitmap, and deleting the image needs
// the complete type.
TIEImagingObject::~TIEImagingObject() = default;

uint32_t TIEImagingObject::MarkType() const { return uint32_t(GetI32(Attributes.data())); }
int32_t TIEImagingObject::FontHeight() const { return GetI32(Attributes.data() + 48); }
void TIEImagingObject::SetFontHeight(int32_t Value) {
  const uint32_t u = uint32_t(Value);
  for (int i = 0; i < 4; ++i) Attributes[size_t(48 + i)] = uint8_t(u >> (8 * i));
}

TIEImagingAnnot::TIEImagingAnnot(TIOParamsVals* Owner) : FOwner(Owner) {}
TIEImagingAnnot::~TIEImagingAnnot() { Clear(); }

void TIEImagingAnnot::Clear() { FObjects.clear(); }

void TIEImagingAnnot::Assign(const TIEImagingAnnot& Source) {
  // Without this test, Clear would empty the source as well.
  if (&Source == this) return;
  Clear();
  for (const auto& s : Source.FObjects) {
    auto o = std::make_unique<TIEImagingObject>();
    o->Attributes = s->Attributes;
    o->Points = s->Points;
    o->Text = s->Text;
    if (s->Image) {
      // An image that cannot be copied leaves the object without one, never with another's.
      o->Image = std::make_unique<TIEBitmap>();
      if (!o->Image->Assign(s->Image.get())) o->Image.reset();
    }
    FObjects.push_back(std::move(o));
  }
}

bool TIEImagingAnnot::LoadFromBuffer(const uint8_t* Buffer, int64_t Size) {
  // No data counts as success and adds nothing, while 1 to 7 bytes fail for want of a full header.
  if (!Buffer || Size <= 0) return true;
  return TAnnotParser(Buffer, Size, *this).Run();
}

std::vector<uint8_t> TIEImagingAnnot::SaveToBuffer() const {
  std::vector<uint8_t> o;
  if (FObjects.empty()) return o;
  PutI32(o, 0);
  PutI32(o, 1);
  // The 12 is the length of the block head alone; the length of the data stands inside that head.
  PutRecord(o, 2, 12);
  PutNamed(o, "OiGroup", ZString("0"));
  PutRecord(o, 2, 12);
  PutNamed(o, "OiIndex", ZString("1"));
  for (size_t i = 0; i < FObjects.size(); ++i) {
    const TIEImagingObject& m = *FObjects[i];
    PutRecord(o, 5, 164);
    o.insert(o.end(), m.Attributes.begin(), m.Attributes.end());
    const int32_t type = int32_t(m.MarkType());
    std::vector<uint8_t> d;
    if (type == 1) {
      for (int32_t v : {1, 1000, ScreenDpiX, ScreenDpiY, ScreenDpiX, ScreenDpiY}) PutI32(d, v);
      for (int k = 0; k < 8; ++k) PutI32(d, 0);
      PutRecord(o, 6, 12);
      PutNamed(o, "OiAnoDat", d);
      // A mark without an image gets an empty block, which reads back as no image.
      std::vector<uint8_t> dib;
      if (m.Image && !m.Image->IsEmpty()) dib = _CopyBitmaptoDIBEx(*m.Image, 0, 0, 0, 0, 200, 200);
      PutRecord(o, 6, 12);
      PutNamed(o, "OiDIB", dib);
    } else if (type == 3 || type == 4) {
      PutI32(d, int32_t(m.Points.size()));
      // The count is written twice, and the reader takes the second one, at offset 4.
      PutI32(d, int32_t(m.Points.size()));
      for (const TIEAnnotPoint& p : m.Points) {
        PutI32(d, p.x);
        PutI32(d, p.y);
      }
      PutRecord(o, 6, 12);
      PutNamed(o, "OiAnoDat", d);
    } else if (type >= 7 && type <= 10) {
      // A missing text is saved as an empty string and reads back as one.
      const std::string text = m.Text.value_or(std::string());
      // The reader finds the scale 7500 at offset 8 and the text at offset 16. The stored length
      // leaves out the final zero.
      for (int32_t v : {0, 1000, 7500, int32_t(text.size())}) PutI32(d, v);
      const std::vector<uint8_t> z = ZString(text);
      d.insert(d.end(), z.begin(), z.end());
      PutRecord(o, 6, 12);
      PutNamed(o, "OiAnText", d);
    }
    PutRecord(o, 6, 12);
    PutNamed(o, "OiGroup", ZString("0"));
    PutRecord(o, 6, 12);
    PutNamed(o, "OiIndex", ZString(std::to_string(i)));
  }
  return o;
}

}  // namespace imaging
