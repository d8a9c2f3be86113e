// Imaging annotations of a TIFF page (tag 32932): marks carried from the file that is read
// to the file that is written, neither drawn nor edited here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

struct TIEAnnotPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TIEAnnotPoint&) const = default;
};

// One mark: its 164-byte attribute record kept byte for byte, and what its type carries.
class TIEImagingObject {
public:
  TIEImagingObject();
  ~TIEImagingObject();
  // Mark type (uint32 at offset 0) and font height (int32 at offset 48) of the attributes.
  uint32_t MarkType() const;
  int32_t FontHeight() const;
  void SetFontHeight(int32_t Value);

  std::array<uint8_t, 164> Attributes{};
  std::vector<TIEAnnotPoint> Points;  // empty: the mark has no point list
  std::optional<std::string> Text;    // without its terminating zero
  std::unique_ptr<TIEBitmap> Image;
};

class TIEImagingAnnot {
public:
  explicit TIEImagingAnnot(TIOParamsVals* Owner = nullptr);
  ~TIEImagingAnnot();
  TIEImagingAnnot(const TIEImagingAnnot&) = delete;
  TIEImagingAnnot& operator=(const TIEImagingAnnot&) = delete;

  TIOParamsVals* Owner() const { return FOwner; }
  int32_t Count() const { return int32_t(FObjects.size()); }
  TIEImagingObject& Objects(int32_t Index) { return *FObjects.at(size_t(Index)); }
  void Add(std::unique_ptr<TIEImagingObject> Object) { FObjects.push_back(std::move(Object)); }

  void Clear();
  void Assign(const TIEImagingAnnot& Source);
  // Appends the marks of an annotation block. Sizes and counts that run past the block,
  // or negative ones, end the parsing there: the marks read whole so far are kept (a mark
  // whose attribute record is cut is dropped) and the result is False.
  bool LoadFromBuffer(const uint8_t* Buffer, int64_t Size);
  // The block for the current marks; empty for no marks.
  std::vector<uint8_t> SaveToBuffer() const;

private:
  TIOParamsVals* FOwner;
  std::vector<std::unique_ptr<TIEImagingObject>> FObjects;
};

}  // namespace imaging
