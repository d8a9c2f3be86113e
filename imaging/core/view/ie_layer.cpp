#include "imaging/core/view/ie_layer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/stream.h"

namespace imaging {

namespace {
// A layer's identifier only has to differ from every other layer's in this process and in
// the undo records it writes.
void NewLayerId(uint8_t* Id) {
  static std::mt19937_64 gen{std::random_device{}()};
  for (int i = 0; i < 16; i += 8) {
    const uint64_t v = gen();
    for (int k = 0; k < 8; ++k) Id[i + k] = uint8_t(v >> (8 * k));
  }
}
}  // namespace

TIELayer::TIELayer(TIEView* Owner, TIEBitmap* Bitmap_, bool UseBitmap) : FOwner(Owner) {
  NewLayerId(Id);
  if (UseBitmap && Bitmap_) {
    Bitmap = Bitmap_;
  } else {
    Bitmap = new TIEBitmap();
    if (Bitmap_ && Bitmap_->Width() > 0 && Bitmap_->Height() > 0) {
      // A size that cannot be had leaves the layer's image empty, which is how its view sees it.
      const bool made = (Bitmap_->Location() != ieTBitmap || Bitmap->SetLocation(ieTBitmap)) &&
                        Bitmap->Allocate(Bitmap_->Width(), Bitmap_->Height(), Bitmap_->PixelFormat());
      if (!made) Bitmap->FreeImage(true);
    }
  }
  OwnsBitmap = true;
  SetDefaults();
}

// The image may be what a running load or operation works on: it is freed when that ends.
TIELayer::~TIELayer() {
  if (OwnsBitmap) IEFreeBitmap(Bitmap);
  FreeUserData();
  FreeAlphaCache();
}

void TIELayer::FreeAlphaCache() {
  delete AlphaCache;
  AlphaCache = nullptr;
}

void TIELayer::FreeUserData() {
  if (FUserDataSize > 0) std::free(FUserData);
  FUserData = nullptr;
  FUserDataSize = 0;
}

void TIELayer::SetUserData(void* Data, int32_t Size) {
  if (Data != FUserData) FreeUserData();
  FUserData = Data;
  FUserDataSize = Data ? std::max(Size, 0) : 0;
}

void* TIELayer::AllocUserData(int32_t Size) {
  FreeUserData();
  if (Size <= 0) return nullptr;
  FUserData = std::calloc(size_t(Size), 1);
  if (FUserData) FUserDataSize = Size;
  return FUserData;
}

void TIELayer::SetDefaults() {
  Width = Height = 0;
  SetRotation(0);
  Visible = true;
  ShowBox = true;
  Opacity = 255;
  PosX = PosY = 0;
  ScreenRect = platform::TRect{0, 0, 0, 0};
  ClipToBackground = false;
  Locked = false;
  Selectable = true;
  Magnifier = TIEMagnifier();
  BlendOperation = 0;
  FreeUserData();
  IsMask = false;
  for (int32_t& v : DrawnRect) v = 0;
  for (platform::TPoint& p : DrawnCorners) p = platform::TPoint{0, 0};
  ShadeOutside = false;
  RotationCenterX = RotationCenterY = 0.5;
}

bool TIELayer::Assign(TIELayer* Source) {
  if (!Source || Source == this) return true;
  // The image first: a copy that cannot be made leaves the layer as it was.
  if (!Bitmap->Assign(Source->Bitmap)) return false;
  Width = Source->Width;
  Height = Source->Height;
  Visible = Source->Visible;
  ShowBox = Source->ShowBox;
  Selectable = Source->Selectable;
  Opacity = Source->Opacity;
  PosX = Source->PosX;
  PosY = Source->PosY;
  ScreenRect = Source->ScreenRect;
  ClipToBackground = Source->ClipToBackground;
  Locked = Source->Locked;
  Magnifier = Source->Magnifier;
  BlendOperation = Source->BlendOperation;
  // An owned block is copied: sharing it would have both layers free it.
  if (Source->FUserDataSize > 0) {
    if (void* copy = AllocUserData(Source->FUserDataSize))
      std::memcpy(copy, Source->FUserData, size_t(Source->FUserDataSize));
  } else {
    SetUserData(Source->FUserData, 0);
  }
  ResampleFilter = Source->ResampleFilter;
  UseResampleFilter = Source->UseResampleFilter;
  Name = Source->Name;
  IsMask = Source->IsMask;
  ShadeOutside = Source->ShadeOutside;
  return true;
}

void TIELayer::SetRotation(double Angle) {
  const double whole = std::trunc(Angle);
  FRotation = (Angle == whole && std::fmod(whole, 360.0) == 0) ? 0 : Angle;
}

int32_t TIELayer::GetWidth() const { return Width != 0 ? Width : Bitmap->Width(); }
int32_t TIELayer::GetHeight() const { return Height != 0 ? Height : Bitmap->Height(); }

// --- undo record --------------------------------------------------------------------------

void TIELayer::SaveToStream(platform::TStream& Stream, bool WithImage) {
  using namespace platform;
  const int64_t start = Stream.Position();
  WriteLE32(Stream, 0);  // the length, patched below
  Stream.WriteBuffer(Id, 16);
  WriteLE32(Stream, uint32_t(Width));
  WriteLE32(Stream, uint32_t(Height));
  WriteByte(Stream, Visible);
  WriteByte(Stream, ShowBox);
  WriteByte(Stream, Selectable);
  WriteLE32(Stream, uint32_t(Opacity));
  WriteLE32(Stream, uint32_t(PosX));
  WriteLE32(Stream, uint32_t(PosY));
  WriteLE32(Stream, uint32_t(ScreenRect.Left));
  WriteLE32(Stream, uint32_t(ScreenRect.Top));
  WriteLE32(Stream, uint32_t(ScreenRect.Right));
  WriteLE32(Stream, uint32_t(ScreenRect.Bottom));
  WriteByte(Stream, ClipToBackground);
  WriteByte(Stream, Locked);
  // The magnifier as the 24-byte record it always was: flag, padding, rate, shape, source.
  uint8_t mag[24] = {};
  mag[0] = Magnifier.Enabled;
  PutLEDouble(mag + 8, Magnifier.Rate);
  mag[16] = Magnifier.Shape;
  mag[17] = Magnifier.Source;
  Stream.WriteBuffer(mag, 24);
  WriteByte(Stream, BlendOperation);
  // The user data's old place: a pointer means nothing outside this moment, so 0 is stored.
  WriteLE32(Stream, 0);
  WriteByte(Stream, uint8_t(ResampleFilter));
  WriteByte(Stream, UseResampleFilter);
  IEStreamWriteAnsiString(Stream, Name);
  WriteByte(Stream, IsMask);
  WriteByte(Stream, ShadeOutside);
  WriteLEDouble(Stream, FRotation);
  WriteLEDouble(Stream, RotationCenterX);
  WriteLEDouble(Stream, RotationCenterY);
  WriteByte(Stream, WithImage);
  if (WithImage) Bitmap->SaveRawToStream(nullptr, &Stream);
  const int64_t end = Stream.Position();
  Stream.SetPosition(start);
  WriteLE32(Stream, uint32_t(end - start));
  Stream.SetPosition(end);
}

bool TIELayer::LoadFromStream(platform::TStream& Stream) {
  using namespace platform;
  try {
    ReadLE32(Stream);  // the record length
    Stream.ReadBuffer(Id, 16);
    Width = int32_t(ReadLE32(Stream));
    Height = int32_t(ReadLE32(Stream));
    Visible = ReadByte(Stream) != 0;
    ShowBox = ReadByte(Stream) != 0;
    Selectable = ReadByte(Stream) != 0;
    Opacity = int32_t(ReadLE32(Stream));
    PosX = int32_t(ReadLE32(Stream));
    PosY = int32_t(ReadLE32(Stream));
    ScreenRect.Left = int32_t(ReadLE32(Stream));
    ScreenRect.Top = int32_t(ReadLE32(Stream));
    ScreenRect.Right = int32_t(ReadLE32(Stream));
    ScreenRect.Bottom = int32_t(ReadLE32(Stream));
    ClipToBackground = ReadByte(Stream) != 0;
    Locked = ReadByte(Stream) != 0;
    uint8_t mag[24];
    Stream.ReadBuffer(mag, 24);
    Magnifier.Enabled = mag[0] != 0;
    Magnifier.Rate = GetLEDouble(mag + 8);
    Magnifier.Shape = mag[16];
    Magnifier.Source = mag[17];
    BlendOperation = ReadByte(Stream);
    ReadLE32(Stream);  // the pointer's place: the layer keeps its current block
    const uint8_t filter = ReadByte(Stream);
    ResampleFilter = filter <= rfProjectWB ? TResampleFilter(filter) : rfNone;
    UseResampleFilter = ReadByte(Stream) != 0;
    IEStreamReadAnsiString(Stream, Name);
    IsMask = ReadByte(Stream) != 0;
    ShadeOutside = ReadByte(Stream) != 0;
    SetRotation(ReadLEDouble(Stream));
    RotationCenterX = ReadLEDouble(Stream);
    RotationCenterY = ReadLEDouble(Stream);
    if (ReadByte(Stream) != 0) return Bitmap->LoadRawFromStream(nullptr, &Stream);
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

}  // namespace imaging
