// TMetafile: the class library's metafile graphic. It holds an enhanced metafile (EMF) or a
// Windows metafile (WMF, with or without the 22-byte placeable header) as the file's bytes
// and plays its records through this layer's own primitives (metafile_player.h).
//
// Sizes: an enhanced metafile's MMWidth x MMHeight is its frame in 0.01 mm; a placeable
// Windows metafile's is its bounding box at its units per inch; a plain Windows metafile's is
// its first window extent (or, without one, the box of its drawing coordinates) taken as
// pixels. Width and Height are those sizes at 96 pixels per inch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/rtl/stream.h"

namespace platform {

class TMetafile : public TGraphic {
  PLATFORM_CLASS(TMetafile, TGraphic)
public:
  TMetafile();
  ~TMetafile() override;

  // Reads an enhanced or Windows metafile from the stream's position up to its end record,
  // where the stream is left. Raises EInvalidGraphic "Invalid metafile" when the bytes are
  // neither; the metafile keeps what it had. A metafile the stream ends inside keeps the records
  // it holds, and is not Complete.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  // Same, from memory; bytes after the end record, or after the last whole record of a
  // metafile cut short, are left out.
  void LoadFromBytes(const uint8_t* Data, size_t Size);
  void Clear();

  void Assign(const TPersistent* Source) override;
  bool Empty() const override { return FData.empty(); }
  int32_t Width() const override { return FWidth; }
  void SetWidth(int32_t V) override;
  int32_t Height() const override { return FHeight; }
  void SetHeight(int32_t V) override;
  // Size in 0.01 mm.
  int32_t MMWidth() const { return FMMWidth; }
  int32_t MMHeight() const { return FMMHeight; }
  // True for an enhanced metafile, false for a Windows metafile.
  bool Enhanced() const { return FEnhanced; }
  // Whether the records read reach the end record: a metafile cut short draws only part of
  // its picture.
  bool Complete() const { return FComplete; }
  // The records as read (for a placeable Windows metafile, after its 22-byte header).
  const std::vector<uint8_t>& Data() const { return FData; }

  // Plays the records stretched over Rect of the canvas.
  void Draw(TCanvas& ACanvas, const TRect& Rect) override;
  // Plays the records onto DC, the picture's frame stretched over Rect (device pixels).
  // Drawing stays inside Rect and the context's own clip; the context's state is restored.
  bool Play(TDeviceContext& DC, const TRect& Rect) const;

private:
  std::vector<uint8_t> FData;
  bool FEnhanced = false;
  bool FComplete = false;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FMMWidth = 0;
  int32_t FMMHeight = 0;
  // Windows metafiles: the logical rectangle the picture spans (placeable bounding box, or
  // the plain file's window or drawing box).
  TRect FLogicalBox;
};

// Signature tests on the first bytes of a file.
bool IsEnhancedMetafileData(const uint8_t* Data, size_t Size);
bool IsWindowsMetafileData(const uint8_t* Data, size_t Size);

}  // namespace platform
