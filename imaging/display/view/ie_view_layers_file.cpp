// The layers file: the whole layer stack of a TVoradIrView (every layer's settings and image)
// as one block beginning "VORADIRLAYERS". The reader parses and checks the whole block before
// it touches the view, so a damaged block leaves the layers as they were.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/streams/ie_zlib_streams.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_work_image.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace layersfile {

// One layer record as stored; the fields a version lacks stay empty and leave the layer's
// own values alone.
struct TLayerRecord {
  bool Visible, ShowBox, ClipToBackground, Locked;
  int32_t Opacity, PosX, PosY, Width, Height;
  TIEMagnifier Magnifier;
  uint8_t BlendOperation;
  int32_t Version = 0;
  TResampleFilter ResampleFilter = rfNone;
  bool UseResampleFilter = false, IsMask = false, Selectable = true, ShadeOutside = false;
  std::string Name;
  std::vector<uint8_t> UserData;
  int64_t ImageOffset = 0;
  std::unique_ptr<TIEBitmap> Image;
};

}  // namespace layersfile

namespace {

constexpr int32_t LayersVersion = 6;
constexpr int32_t FormatCompressedRaw = -1;
constexpr int32_t FormatRaw = -2;

class ELayersFile : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// Whether the stream holds Count bytes from its position on. It is asked no further than that:
// a stream that cannot seek (a pipe, read through a forward view) has no size.
bool Holds(platform::TStream& S, int64_t Count) { return Count <= 0 || IEStreamLeft(S, Count) == Count; }

// A count or length read from the block that must fit in what is left of the stream.
int32_t ReadLength(platform::TStream& S) {
  const int32_t n = int32_t(platform::ReadLE32(S));
  if (n < 0 || !Holds(S, n)) throw ELayersFile("layers block: length beyond its data");
  return n;
}

bool ReadBool(platform::TStream& S) { return platform::ReadByte(S) != 0; }
void WriteBool(platform::TStream& S, bool V) { platform::WriteByte(S, V ? 1 : 0); }

using layersfile::TLayerRecord;

// 16,777,216: twice that, zoomed to 3200 %, still fits an int32.
constexpr int32_t LayerCoordinateLimit = 1 << 24;
bool FarFromAnyImage(int32_t V) { return V < -LayerCoordinateLimit || V > LayerCoordinateLimit; }

TLayerRecord ReadRecord(platform::TStream& S, int32_t Version) {
  TLayerRecord r;
  r.Version = Version;
  r.Visible = ReadBool(S);
  r.ShowBox = ReadBool(S);
  r.Opacity = int32_t(platform::ReadLE32(S));
  r.PosX = int32_t(platform::ReadLE32(S));
  r.PosY = int32_t(platform::ReadLE32(S));
  r.ClipToBackground = ReadBool(S);
  r.Locked = ReadBool(S);
  r.Magnifier.Enabled = ReadBool(S);
  r.Magnifier.Rate = platform::ReadLEDouble(S);
  r.Magnifier.Shape = platform::ReadByte(S);
  if (Version > 2) r.Magnifier.Source = platform::ReadByte(S);
  r.BlendOperation = platform::ReadByte(S);
  r.Width = int32_t(platform::ReadLE32(S));
  r.Height = int32_t(platform::ReadLE32(S));
  // A layer placed or sized far beyond any image only overflows the view's geometry (position
  // plus size, times the zoom).
  if (FarFromAnyImage(r.PosX) || FarFromAnyImage(r.PosY) || FarFromAnyImage(r.Width) || FarFromAnyImage(r.Height))
    throw ELayersFile("layers block: layer placed beyond any image");
  if (Version > 2) {
    // A filter this build does not know is read as none rather than handed to the resamplers.
    const uint8_t f = platform::ReadByte(S);
    r.ResampleFilter = f <= rfProjectWB ? TResampleFilter(f) : rfNone;
    r.UseResampleFilter = ReadBool(S);
    r.Name.resize(size_t(ReadLength(S)));
    if (!r.Name.empty()) S.ReadBuffer(r.Name.data(), int64_t(r.Name.size()));
    const int32_t userSize = int32_t(platform::ReadLE32(S));
    if (userSize > 0) {
      if (!Holds(S, userSize)) throw ELayersFile("layers block: user data beyond its data");
      r.UserData.resize(size_t(userSize));
      S.ReadBuffer(r.UserData.data(), userSize);
    }
    r.IsMask = ReadBool(S);
  }
  if (Version > 3) r.Selectable = ReadBool(S);
  if (Version > 5) r.ShadeOutside = ReadBool(S);
  r.ImageOffset = int64_t(platform::ReadLE64(S));
  if (r.ImageOffset < 0) throw ELayersFile("layers block: image offset outside the stream");
  return r;
}

void ApplyRecord(TLayerRecord& r, TIELayer& L) {
  L.Visible = r.Visible;
  L.ShowBox = r.ShowBox;
  L.Opacity = r.Opacity;
  L.PosX = r.PosX;
  L.PosY = r.PosY;
  L.ClipToBackground = r.ClipToBackground;
  L.Locked = r.Locked;
  L.Magnifier.Enabled = r.Magnifier.Enabled;
  L.Magnifier.Rate = r.Magnifier.Rate;
  L.Magnifier.Shape = r.Magnifier.Shape;
  L.BlendOperation = r.BlendOperation;
  L.Width = r.Width;
  L.Height = r.Height;
  if (r.Version > 2) {
    L.Magnifier.Source = r.Magnifier.Source;
    L.ResampleFilter = r.ResampleFilter;
    L.UseResampleFilter = r.UseResampleFilter;
    L.Name = r.Name;
    if (r.UserData.empty())
      L.SetUserData(nullptr, 0);
    else
      std::memcpy(L.AllocUserData(int32_t(r.UserData.size())), r.UserData.data(), r.UserData.size());
    L.IsMask = r.IsMask;
  }
  if (r.Version > 3) L.Selectable = r.Selectable;
  if (r.Version > 5) L.ShadeOutside = r.ShadeOutside;
  L.ScreenRect = platform::TRect{0, 0, 0, 0};
}

bool RawFormat(int32_t Format) { return Format == FormatCompressedRaw || Format == FormatRaw; }

// Raw images, or a file format that can be both written and read: no layers file holds
// another, and the layer, vector and combined formats would read a block inside itself.
bool StorableFormat(int32_t Format) {
  if (RawFormat(Format)) return true;
  if (Format == ioIEV || Format == ioLYR || Format == ioALL) return false;
  const TIEFileFormatInfo* row = IEFileFormatGetInfo(Format);
  return row && row->WriteFunction && row->ReadFunction;
}

// What the layers of one block may hold together: each layer is held to the memory budget of
// loads, and so is their sum (ten layers each within it would otherwise make ten times as much).
// A block of the view's own state (Own: an undo step, a layer image read back) is not held.
class TLayersBudget {
public:
  explicit TLayersBudget(bool Own) : FLeft(IEGetLoadBudget()), FLimited(FLeft > 0 && !Own), FBudget(FLeft) {}
  // Takes Bytes from what is left; raises once the block's layers pass the budget.
  void Take(int64_t Bytes) {
    if (!FLimited) return;
    if (Bytes > FLeft) throw ELayersFile("layers block: layer images over the memory budget");
    FLeft -= Bytes;
  }
  // The bytes an image read keeps: its rows and its alpha channel's.
  void TakeImage(TIEBitmap& B) {
    int64_t bytes = IEPictureBytes(B.Width(), B.Height(), B.BitCount());
    if (B.HasAlphaChannel()) bytes += IEPictureBytes(B.Width(), B.Height(), 8);
    Take(bytes);
  }
  // What the layers take all together once the view has grown them: held to the budget whole.
  void Hold(int64_t Total) {
    if (FLimited && Total > FBudget) throw ELayersFile("layers block: layers grown to the largest over the memory budget");
  }

private:
  int64_t FLeft;
  bool FLimited;
  int64_t FBudget;
};

// The image of one layer at the stream's position, into a new bitmap. Its bytes end by End: a
// file format's reader gets those bytes alone (some read on to the stream's end, which holds the
// next layers' images, or the objects of a combined file). With End -1 (the last image of a
// block whose end nothing gives) the reader reads the stream itself and leaves it where the
// image ends.
std::unique_ptr<TIEBitmap> ReadLayerImage(platform::TStream& S, int64_t End, int32_t Format, bool IsMask,
                                          TLayersBudget& Budget, bool Own) {
  auto image = std::make_unique<TIEBitmap>();
  const int64_t available = End >= 0 ? End - S.Position() : -1;
  if (End >= 0 && (available < 0 || !Holds(S, available))) throw ELayersFile("layers block: image beyond the block");
  if (RawFormat(Format)) {
    const int32_t length = ReadLength(S);
    if (End >= 0 && length > available - 4) throw ELayersFile("layers block: image beyond the block");
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!bytes.empty()) S.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    if (Format == FormatCompressedRaw) {
      // The header first: the image it declares says how much to inflate (and must be within
      // the memory budget), so a few bytes that inflate to gigabytes are never inflated past
      // the image's end. The raw reader then checks its sizes against what is there.
      std::vector<uint8_t> raw;
      ZDecompressBuffer(bytes.data(), int64_t(bytes.size()), raw, 0, TIEBitmap::RawHeaderMaxBytes);
      int32_t w = 0, h = 0;
      const int64_t length = TIEBitmap::RawStreamMaxLength(raw.data(), int64_t(raw.size()), w, h);
      if (length < 0) throw ELayersFile("layers block: unreadable layer image");
      Budget.Take(length);
      // Inflated into one block of the size the header gives (grown step by step, ten layers
      // of 8000 x 8000 took a minute of copying), but no larger than the deflated bytes can
      // give: deflate makes at most about 1032 bytes of each, and a few bytes may declare an
      // image of hundreds of megabytes that they do not hold.
      const int64_t canGive = int64_t(bytes.size()) * 1032 + 4096;
      if (length > int64_t(raw.size()))
        ZDecompressBuffer(bytes.data(), int64_t(bytes.size()), raw, std::min(length, canGive), length);
      bytes.swap(raw);
    } else {
      int32_t w = 0, h = 0;
      const int64_t length = TIEBitmap::RawStreamMaxLength(bytes.data(), int64_t(bytes.size()), w, h);
      if (length < 0) throw ELayersFile("layers block: unreadable layer image");
      Budget.Take(length);
    }
    platform::TPointerStream ms(bytes.data(), int64_t(bytes.size()));
    if (!image->LoadRawFromStream(nullptr, &ms)) throw ELayersFile("layers block: unreadable layer image");
    return image;
  }
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(image.get()));
  io->SetNativePixelFormat(IsMask);
  io->ReadsOwnData = Own;
  if (End >= 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(available));
    if (!bytes.empty()) S.ReadBuffer(bytes.data(), available);
    platform::TPointerStream ms(bytes.data(), available);
    io->LoadFromStreamFormat(ms, Format);
  } else {
    io->LoadFromStreamFormat(S, Format);
  }
  if (io->Aborting || image->Width() < 1 || image->Height() < 1)
    throw ELayersFile("layers block: unreadable layer image");
  Budget.TakeImage(*image);
  return image;
}

// Layer B written in a file format into a block of its own, then read back from it as the
// reader will (not held to the load budget: the image is this view's): False when the format's
// writer gives up or its reader does not give back an image of B's size. The image is what the
// reader took: the last image of a block ends where its reader stops, which is the block's end.
bool EncodeLayerImage(TIEBitmap* B, int32_t Format, bool IsMask, std::vector<uint8_t>& Bytes) {
  platform::TMemoryStream ms;
  {
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(B));
    TIOParamsVals& params = io->Params();
    const TIEPixelFormat pf = B->PixelFormat();
    params.BitsPerSample = pf == ie1g ? 1 : 8;
    params.SamplesPerPixel = pf == ie1g || pf == ie8g ? 1 : 3;
    params.JPEGColorSpace = pf == ie8g ? 1 : 2;
    io->SaveToStream(ms, Format);
    if (io->Aborting) return false;
  }
  // A writer may leave its stream anywhere, or cut it: the image is what the stream holds.
  Bytes.assign(ms.Memory(), ms.Memory() + ms.Size());
  if (Bytes.empty()) return false;
  try {
    TIELoadBudgetScope own(true);
    TLayersBudget budget(true);
    platform::TPointerStream back(Bytes.data(), int64_t(Bytes.size()));
    const std::unique_ptr<TIEBitmap> read = ReadLayerImage(back, -1, Format, IsMask, budget, true);
    const int64_t taken = back.Position();
    if (taken <= 0 || taken > int64_t(Bytes.size())) return false;
    Bytes.resize(size_t(taken));
    return read->Width() == B->Width() && read->Height() == B->Height();
  } catch (const std::exception&) {
    return false;
  }
}

// The bytes of a raw bitmap record, deflated when asked.
void WriteRawImage(platform::TStream& S, TIEBitmap* B, bool Compressed) {
  platform::TMemoryStream ms;
  int64_t estimate = int64_t(B->Height()) * B->RowLen() / 2;
  if (B->HasAlphaChannel()) {
    TIEBitmap* a = B->GetAlphaChannel();
    estimate += int64_t(a->Height()) * a->RowLen();
  }
  if (estimate < IEGetPhysicalMemory(false)) {
    try {
      ms.SetCapacity(estimate);
    } catch (...) {
      // Only a hint: the stream grows as it is written.
    }
  }
  if (Compressed) {
    TZCompressionStream z(ms, zcDefault);
    B->SaveRawToStream(nullptr, &z);
    z.Finish();
  } else {
    B->SaveRawToStream(nullptr, &ms);
  }
  platform::WriteLE32(S, uint32_t(ms.Size()));
  if (ms.Size() > 0) {
    ms.SetPosition(0);
    IECopyStream(S, ms, ms.Size());
  }
}

}  // namespace

bool TVoradIrView::SaveToStreamLYR(platform::TStream& Stream, int32_t ImageFormat) {
  // The writer goes back to fill in each image's place: a stream that cannot seek (a pipe) gets
  // the block whole, made in memory, its places counting from the block's start as the reader
  // from such a stream counts them.
  if (!IEStreamSeeks(Stream)) {
    platform::TMemoryStream block;
    if (!SaveToStreamLYR(block, ImageFormat)) return false;
    Stream.WriteBuffer(block.Memory(), block.Size());
    return true;
  }
  if (ImageFormat == ioTIFF) ImageFormat = ioPNG;
  if (!StorableFormat(ImageFormat)) return false;
  // A layer placed or sized where no reader takes it would make a block that cannot be read.
  for (const auto& l : FLayers)
    if (FarFromAnyImage(l->PosX) || FarFromAnyImage(l->PosY) || FarFromAnyImage(l->Width) ||
        FarFromAnyImage(l->Height))
      return false;
  WriteBackWorkingImage();
  const int32_t count = GetLayerCount();
  // Images in a file format are made (and read back) before anything is written: a format
  // that cannot give a layer back refuses the whole block, the stream as it was.
  std::vector<std::vector<uint8_t>> encoded;
  if (!RawFormat(ImageFormat)) {
    encoded.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k)
      if (!EncodeLayerImage(FLayers[size_t(k)]->Bitmap, ImageFormat, FLayers[size_t(k)]->IsMask,
                            encoded[size_t(k)]))
        return false;
  }
  Stream.WriteBuffer(IELayersSignature, 13);
  platform::WriteLE32(Stream, uint32_t(LayersVersion));
  platform::WriteLE32(Stream, uint32_t(ImageFormat));
  platform::WriteLE32(Stream, uint32_t(count));
  std::vector<int64_t> slots;
  for (const auto& l : FLayers) {
    WriteBool(Stream, l->Visible);
    WriteBool(Stream, l->ShowBox);
    platform::WriteLE32(Stream, uint32_t(l->Opacity));
    platform::WriteLE32(Stream, uint32_t(l->PosX));
    platform::WriteLE32(Stream, uint32_t(l->PosY));
    WriteBool(Stream, l->ClipToBackground);
    WriteBool(Stream, l->Locked);
    WriteBool(Stream, l->Magnifier.Enabled);
    platform::WriteLEDouble(Stream, l->Magnifier.Rate);
    platform::WriteByte(Stream, l->Magnifier.Shape);
    platform::WriteByte(Stream, l->Magnifier.Source);
    platform::WriteByte(Stream, l->BlendOperation);
    platform::WriteLE32(Stream, uint32_t(l->Width));
    platform::WriteLE32(Stream, uint32_t(l->Height));
    platform::WriteByte(Stream, l->ResampleFilter);
    WriteBool(Stream, l->UseResampleFilter);
    IEStreamWriteAnsiString(Stream, l->Name);
    const int32_t userSize = std::max(l->UserDataSize(), 0);
    platform::WriteLE32(Stream, uint32_t(userSize));
    if (userSize > 0) Stream.WriteBuffer(l->UserData(), userSize);
    WriteBool(Stream, l->IsMask);
    WriteBool(Stream, l->Selectable);
    WriteBool(Stream, l->ShadeOutside);
    slots.push_back(Stream.Position());
    platform::WriteLE64(Stream, 0);  // the image's position, filled in below
  }
  for (int32_t k = 0; k < count; ++k) {
    const int64_t p = Stream.Seek(0, platform::soEnd);
    Stream.SetPosition(slots[size_t(k)]);
    platform::WriteLE64(Stream, uint64_t(p));
    Stream.SetPosition(p);
    if (RawFormat(ImageFormat)) {
      WriteRawImage(Stream, FLayers[size_t(k)]->Bitmap, ImageFormat == FormatCompressedRaw);
    } else {
      const std::vector<uint8_t>& bytes = encoded[size_t(k)];
      Stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
      std::vector<uint8_t>().swap(encoded[size_t(k)]);
    }
    Stream.Seek(0, platform::soEnd);
  }
  return true;
}

class TVoradIrView::TLayersBlock {
public:
  std::vector<layersfile::TLayerRecord> Records;
};

void TVoradIrView::TLayersBlockFree::operator()(TLayersBlock* Block) const { delete Block; }

TVoradIrView::TLayersBlockPtr TVoradIrView::ReadLayersBlock(platform::TStream& Stream, int64_t End, bool Own) {
  // The view's own state is read in a lifted scope of the load budget; a load a handler begins
  // meanwhile is not (the block's reading runs no handler of the view's user, in any case).
  std::optional<TIELoadBudgetScope> lift;
  if (Own) lift.emplace(true);
  char magic[13];
  const int64_t start = Stream.Position();
  if (Stream.Read(magic, 13) != 13 || std::memcmp(magic, IELayersSignature, 13) != 0) {
    Stream.SetPosition(start);
    return nullptr;
  }
  TLayersBlockPtr block(new TLayersBlock);
  std::vector<TLayerRecord>& records = block->Records;
  try {
    const int32_t version = int32_t(platform::ReadLE32(Stream));
    const int32_t format = int32_t(platform::ReadLE32(Stream));
    const int32_t count = int32_t(platform::ReadLE32(Stream));
    if (version <= 0 || count < 1) throw ELayersFile("layers block: bad header");
    if (!StorableFormat(format)) throw ELayersFile("layers block: bad image format");
    // The smallest record (version 1 or 2) is 35 bytes and its slot 8.
    if (!Holds(Stream, int64_t(count) * 43)) throw ELayersFile("layers block: layer count beyond its data");
    for (int32_t k = 0; k < count; ++k) records.push_back(ReadRecord(Stream, version));
    // The writer puts each image after the records and after the image before it; offsets
    // that go back would let a small block decode one image many times over. Each image ends
    // where the next one starts, the last one by End or, without it, where its reader stops
    // (raw images tell their length; a file format's reader finds its file's end), which is
    // the block's end.
    const int64_t last = records.back().ImageOffset;
    if ((End >= 0 && last >= End) || !Holds(Stream, last - Stream.Position()))
      throw ELayersFile("layers block: image offset outside the stream");
    int64_t next = Stream.Position();
    TLayersBudget budget(Own);
    for (size_t k = 0; k < records.size(); ++k) {
      TLayerRecord& r = records[k];
      if (r.ImageOffset < next) throw ELayersFile("layers block: image offsets out of order");
      const int64_t end = k + 1 < records.size() ? records[k + 1].ImageOffset : End;
      if (end >= 0 && end <= r.ImageOffset) throw ELayersFile("layers block: image offsets out of order");
      Stream.SetPosition(r.ImageOffset);
      r.Image = ReadLayerImage(Stream, end, format, r.IsMask, budget, Own);
      // A codec may read ahead of its image's end: only raw images tell where theirs is.
      next = RawFormat(format) ? Stream.Position() : r.ImageOffset + 1;
    }
    // A view that fits its layers to the largest grows them all once they are its own: what
    // they then take is what the block makes.
    if (LayersFitToLargest) {
      std::vector<TIEBitmap*> images;
      for (const TLayerRecord& r : records) images.push_back(r.Image.get());
      budget.Hold(LayersGrownBytes(images));
    }
  } catch (const std::exception&) {
    Stream.SetPosition(start);
    return nullptr;
  }
  return block;
}

void TVoradIrView::ApplyLayersBlock(TLayersBlock& Block) {
  std::vector<TLayerRecord>& records = Block.Records;
  WriteBackWorkingImage();
  // Every layer is replaced, the first one's image too.
  LayersRemoved(0, GetLayerCount(), FLayersCurrent);
  FLayers.resize(1);
  FLayersCurrent = 0;
  TIELayer& first = *FLayers[0];
  // A first layer without pixels (a document without a background image) leaves none: Assign
  // keeps a GUI-library bitmap's picture when given an empty image, and so does a refused size
  // of the view's own wrapped one, which is emptied itself.
  if (records[0].Image->IsEmpty()) {
    if (first.Bitmap->Location() == ieTBitmap && first.Bitmap->GetTBitmap())
      first.Bitmap->GetTBitmap()->SetSize(0, 0);
    IEAllocateWorkImage(*first.Bitmap, 0, 0, first.Bitmap->PixelFormat());
  } else {
    IECopyWorkImage(*first.Bitmap, *records[0].Image);
  }
  ApplyRecord(records[0], first);
  for (size_t k = 1; k < records.size(); ++k) {
    auto l = std::make_unique<TIELayer>(this, records[k].Image.release(), true);
    ApplyRecord(records[k], *l);
    FLayers.push_back(std::move(l));
  }
  // The top layer is current as the last one read, selectable or not; the selection stays
  // as it was (it belonged to the layers just replaced).
  FLayersCurrent = GetLayerCount() - 1;
  FIEBitmap = FLayers.back()->Bitmap;
  if (FIO) {
    TIOParamsVals& params = FIO->Params();
    params.Width = params.OriginalWidth = FLayers[0]->Bitmap->Width();
    params.Height = params.OriginalHeight = FLayers[0]->Bitmap->Height();
  }
}

bool TVoradIrView::LoadFromStreamLYR(platform::TStream& Stream) {
  // A stream that cannot seek (a pipe) is read through a forward view, which takes from it only
  // what the reader reads, positions counting from where it stood: it is left at the block's end.
  std::unique_ptr<TIEForwardReadStream> forward;
  TLayersBlockPtr block = ReadLayersBlock(IESeekableView(Stream, forward), -1, IEIsOwnState(Stream));
  if (!block) return false;
  ApplyLayersBlock(*block);
  // The handlers hear of the layers once all of them are the view's.
  CallBitmapChangeEvents();
  Update();
  return true;
}

bool TVoradIrView::LoadFromFileLYR(const std::string& FileName) {
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  return LoadFromStreamLYR(fs);
}

}  // namespace imaging
