#include "imaging/codecs/dicom/dicom_reader.h"
#include "imaging/core/streams/ie_streams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/dicom/dicom_dictionary.h"
#include "imaging/codecs/dicom/dicom_pixels.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "imaging/core/ie_routines.h"

namespace imaging {

namespace {

constexpr uint16_t kPixelGroup = 0x7FE0, kPixelElement = 0x0010;
const char* const kBigEndianSyntax = "1.2.840.10008.1.2.2";

uint16_t Swap16(uint16_t V) { return uint16_t((V >> 8) | (V << 8)); }
uint32_t Swap32(uint32_t V) {
  return (V >> 24) | ((V >> 8) & 0xFF00u) | ((V << 8) & 0xFF0000u) | (V << 24);
}

// Explicit VRs whose length is 32 bits after two reserved bytes. The later additions (UT
// and the other long forms) are read the same way: with a 16-bit length they would be
// misread and the walk would lose its place.
bool LongLengthVR(const char* VR) {
  static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char* v : kLong)
    if (VR[0] == v[0] && VR[1] == v[1]) return true;
  return false;
}

int32_t ElementSize(const char* VR) {
  auto is = [VR](const char* v) { return VR[0] == v[0] && VR[1] == v[1]; };
  if (is("SS") || is("US")) return 2;
  if (is("UL") || is("SL") || is("FL")) return 4;
  if (is("FD")) return 8;
  return 1;
}

// Text values are padded with blanks or zero bytes.
std::string TrimValue(const std::vector<uint8_t>& V) {
  size_t n = V.size();
  while (n > 0 && (V[n - 1] == 0 || V[n - 1] == ' ')) --n;
  size_t b = 0;
  while (b < n && V[b] == ' ') ++b;
  return std::string(V.begin() + int64_t(b), V.begin() + int64_t(n));
}

int32_t ParseInteger(const std::string& Text, int32_t Default) {
  if (Text.empty()) return Default;
  size_t i = 0;
  bool neg = false;
  if (Text[0] == '+' || Text[0] == '-') neg = Text[i++] == '-';
  if (i == Text.size()) return Default;
  int64_t v = 0;
  for (; i < Text.size(); ++i) {
    if (Text[i] < '0' || Text[i] > '9') return Default;
    v = std::min<int64_t>(v * 10 + (Text[i] - '0'), INT32_MAX);
  }
  return int32_t(neg ? -v : v);
}

// Entries of a palette lookup table: as many as the data holds, at most 2^BitsAllocated.
std::vector<uint16_t> ReadLUT(const std::vector<uint8_t>& V, int32_t BitsAllocated, bool LittleEndian) {
  const int64_t wanted = int64_t(1) << std::clamp(BitsAllocated, 0, 16);
  const int64_t n = std::min<int64_t>(wanted, int64_t(V.size()) / 2);
  std::vector<uint16_t> lut(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const uint16_t w = uint16_t(V[size_t(2 * i)] | (V[size_t(2 * i + 1)] << 8));
    lut[size_t(i)] = LittleEndian ? w : Swap16(w);
  }
  return lut;
}

void Interpret(TDICOMContext& C, uint16_t Group, uint16_t Element, const std::vector<uint8_t>& Value,
               bool HasNumber, uint32_t Number) {
  const int32_t n = HasNumber ? int32_t(std::min<uint32_t>(Number, INT32_MAX)) : 0;
  if (Group == 0x0002 && Element == 0x0010) {
    C.TransferSyntax = TrimValue(Value);
    if (C.TransferSyntax == kBigEndianSyntax) C.LittleEndian = false;
    return;
  }
  if (Group != 0x0028) return;
  switch (Element) {
    case 0x0002:
      if (HasNumber) C.SamplesPerPixel = n;
      break;
    case 0x0006:
      if (HasNumber) C.PlanarConfiguration = n;
      break;
    case 0x0010:
      if (HasNumber) C.Rows = n;
      break;
    case 0x0011:
      if (HasNumber) C.Columns = n;
      break;
    case 0x0103:
      if (HasNumber) C.PixelRepresentation = n;
      break;
    case 0x0004: C.Photometric = TrimValue(Value); break;
    case 0x0008:
      // A count below one cannot address a frame.
      C.Frames = std::max(ParseInteger(TrimValue(Value), 1), 1);
      break;
    case 0x0100:
    case 0x0101: {
      if (!HasNumber) break;
      int32_t& mine = Element == 0x0100 ? C.BitsAllocated : C.BitsStored;
      int32_t& other = Element == 0x0100 ? C.BitsStored : C.BitsAllocated;
      mine = n;
      C.BytesPerSample = std::max(C.BytesPerSample, int32_t((int64_t(n) + 7) / 8));
      if (other == 0) other = n;
      break;
    }
    case 0x1050:
      C.WindowCenter = DICOMParseDecimal(TrimValue(Value), -1);
      if (C.WindowCenter == 0) C.WindowCenter = -1;
      break;
    case 0x1051: C.WindowWidth = DICOMParseDecimal(TrimValue(Value), -1); break;
    case 0x1052: C.RescaleIntercept = DICOMParseDecimal(TrimValue(Value), -1); break;
    case 0x1053: C.RescaleSlope = DICOMParseDecimal(TrimValue(Value), -1); break;
    case 0x1201: C.RedLUT = ReadLUT(Value, C.BitsAllocated, C.LittleEndian); break;
    case 0x1202: C.GreenLUT = ReadLUT(Value, C.BitsAllocated, C.LittleEndian); break;
    case 0x1203: C.BlueLUT = ReadLUT(Value, C.BitsAllocated, C.LittleEndian); break;
    default: break;  // (0028,3006) lookup table data among them: not used
  }
}

bool StartsWithMarker(TDICOMContext& C) {
  uint8_t h[4] = {};
  const int64_t at = C.Stream->Position();
  const int64_t n = C.Stream->Read(h, 4);
  C.Stream->SetPosition(at);
  return n == 4 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF && h[3] == 0xE0;
}

// Sequences and items of undefined length nest no deeper than this.
constexpr int32_t kMaxNesting = 64;

struct TElementHeader {
  uint32_t Tag = 0;
  uint32_t Length = 0;
};

// The header of the element at the stream position, in the data set's byte order: items and
// delimiters (group 0xFFFE) carry a length and no VR, other elements an explicit VR where two
// capital letters follow the tag. False when the stream ends inside it.
bool ReadElementHeader(TDICOMContext& C, TElementHeader& H) {
  TIEBufferedReadStream& s = *C.Stream;
  uint8_t b[8];
  if (s.Read(b, 8) != 8) return false;
  const bool big = !C.LittleEndian;
  auto word = [big](const uint8_t* p) { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8); };
  auto dword = [big](const uint8_t* p) {
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  H.Tag = uint32_t(word(b)) << 16 | word(b + 2);
  if (H.Tag >> 16 == 0xFFFE || !DICOMIsUpperLetter(b[4]) || !DICOMIsUpperLetter(b[5])) {
    H.Length = dword(b + 4);
  } else if (LongLengthVR(reinterpret_cast<const char*>(b + 4))) {
    uint8_t l[4];
    if (s.Read(l, 4) != 4) return false;
    H.Length = dword(l);
  } else {
    H.Length = word(b + 6);
  }
  return true;
}

// From the stream position, after the header of an element of undefined length, past what it
// holds up to its delimiter: a sequence (or encapsulated pixel data) holds items up to the
// sequence delimiter, an item (Item) elements up to the item delimiter; those of undefined
// length in turn hold theirs. False when it does not end so inside the stream.
bool SkipUndefinedLength(TDICOMContext& C, bool Item, int32_t Depth) {
  TIEBufferedReadStream& s = *C.Stream;
  if (Depth > kMaxNesting) return false;
  for (;;) {
    TElementHeader h;
    if (!ReadElementHeader(C, h)) return false;
    if (h.Tag == 0xFFFEE00Du) return Item;
    if (h.Tag == 0xFFFEE0DDu) return !Item;
    if (!Item && h.Tag != 0xFFFEE000u) return false;  // a sequence holds items only
    if (h.Length == 0xFFFFFFFFu) {
      if (!SkipUndefinedLength(C, h.Tag == 0xFFFEE000u, Depth + 1)) return false;
      continue;
    }
    if (int64_t(h.Length) > IEStreamLeft(s, int64_t(h.Length))) return false;
    s.Seek(int64_t(h.Length), platform::soCurrent);
  }
}

// Where the items of an element of undefined length that starts at the stream position end,
// after their sequence delimiter; -1 when they do not end so inside the stream. The position
// is kept.
int64_t ItemsEnd(TDICOMContext& C) {
  TIEBufferedReadStream& s = *C.Stream;
  const int64_t at = s.Position();
  const int64_t end = SkipUndefinedLength(C, false, 0) ? s.Position() : -1;
  s.SetPosition(at);
  return end;
}

// From the stream position, past the elements of the data set that follow its pixel data
// (elements come in the order of their tags: one at or before the pixel data's, or one that
// does not fit in the stream, is not this data set's). The stream is left after the last.
void SkipTrailingElements(TDICOMContext& C) {
  TIEBufferedReadStream& s = *C.Stream;
  for (;;) {
    const int64_t at = s.Position();
    TElementHeader h;
    if (!ReadElementHeader(C, h)) return s.SetPosition(at);
    if (h.Tag <= (uint32_t(kPixelGroup) << 16 | kPixelElement) || h.Tag >> 16 == 0xFFFE) return s.SetPosition(at);
    if (h.Length == 0xFFFFFFFFu) {
      if (!SkipUndefinedLength(C, false, 0)) return s.SetPosition(at);
      continue;
    }
    if (int64_t(h.Length) > IEStreamLeft(s, int64_t(h.Length))) return s.SetPosition(at);
    s.Seek(int64_t(h.Length), platform::soCurrent);
  }
}

// Walks the elements; True when the pixel data was reached (and handed on).
bool WalkElements(TDICOMContext& C, int64_t& EmbeddedJPEG) {
  TIEBufferedReadStream& s = *C.Stream;
  // Without a transfer syntax (a data set without its meta group) the first element's bytes
  // tell explicit from implicit VR for the whole data set: element by element, an implicit
  // length that reads as two capital letters would pass for a VR and lose the walk's place.
  enum class TForm { Unknown, Explicit, Implicit } form = TForm::Unknown;
  // A file cut while it is read ends where the buffered stream found its end. A stream read
  // forward only (a pipe) has no end to give until the walk reaches it.
  auto end = [&] {
    if (IEStreamEndKnown(s)) C.StreamSize = std::min(C.StreamSize, s.Size());
    return C.StreamSize;
  };
  while (s.Position() < end()) {
    uint16_t group = DICOMReadWord(C, false);
    uint16_t element = DICOMReadWord(C, false);
    const bool swap = group != 2 && !C.LittleEndian;
    if (swap) {
      group = Swap16(group);
      element = Swap16(element);
    }
    const std::array<char, 2> dict = DICOMLookupVR(group, element);
    char vr[2] = {dict[0], dict[1]};
    uint8_t ev[2] = {};
    s.Read(ev, 2);
    bool explicitVR = group == 2 || (DICOMIsUpperLetter(ev[0]) && DICOMIsUpperLetter(ev[1]));
    if (group != 2 && C.TransferSyntax.empty()) {
      if (form == TForm::Unknown) form = explicitVR ? TForm::Explicit : TForm::Implicit;
      // Items and delimiters carry a length, not a VR, in either form.
      if (!(dict[0] == '!' && dict[1] == '!')) explicitVR = form == TForm::Explicit;
    }
    int32_t length;
    if (explicitVR) {
      if (vr[0] == 'x' && vr[1] == 's') vr[0] = char(ev[0]), vr[1] = char(ev[1]);
      if (dict[0] == '!' && dict[1] == '!') {
        s.Seek(-2, platform::soCurrent);
        length = int32_t(DICOMReadDWord(C, swap));
      } else if (LongLengthVR(reinterpret_cast<const char*>(ev))) {
        s.Seek(2, platform::soCurrent);
        length = int32_t(DICOMReadDWord(C, swap));
      } else {
        length = DICOMReadWord(C, swap);
      }
    } else {
      s.Seek(-2, platform::soCurrent);
      length = int32_t(DICOMReadDWord(C, swap));
    }
    const int32_t size = length < 0 ? 0 : ElementSize(vr);
    const int32_t count = size == 0 ? 0 : length / size;

    if (group == kPixelGroup && element == kPixelElement) {
      C.PixelDataEnd = length >= 0 ? s.Position() + length : ItemsEnd(C);
      if (!StartsWithMarker(C)) {
        DICOMApplyImageParams(C);
        return true;
      }
      EmbeddedJPEG = s.Position();
    }

    std::vector<uint8_t> value;
    bool hasNumber = false;
    uint32_t number = 0;
    // A stream read forward only (a pipe) is read as far as the value first, so that the bound
    // below is its size where the value runs past its end: a forged length allocates nothing.
    if (length > 0 && IEStreamLeft(s, length) < length) end();
    if (length > 0 && length < C.StreamSize) {
      if (count == 1 && (size == 1 || size == 2 || size == 4)) {
        const int64_t at = s.Position();
        number = size == 1 ? DICOMReadByte(C) : size == 2 ? DICOMReadWord(C, swap) : DICOMReadDWord(C, swap);
        hasNumber = true;
        s.SetPosition(at);
      }
      value.assign(size_t(length), 0);
      s.Read(value.data(), length);
    }
    C.Params->DICOMTags->AddTag(group, element, value.empty() ? -1 : length, value.data(),
                                std::string(vr, 2));
    Interpret(C, group, element, value, hasNumber, number);
  }
  return false;
}

}  // namespace

uint8_t DICOMReadByte(TDICOMContext& C) {
  uint8_t b = 0;
  C.Stream->Read(&b, 1);
  return b;
}

uint16_t DICOMReadWord(TDICOMContext& C, bool Swap) {
  uint8_t b[2] = {};
  C.Stream->Read(b, 2);
  const uint16_t v = uint16_t(b[0] | (b[1] << 8));
  return Swap ? Swap16(v) : v;
}

uint32_t DICOMReadDWord(TDICOMContext& C, bool Swap) {
  uint8_t b[4] = {};
  C.Stream->Read(b, 4);
  const uint32_t v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return Swap ? Swap32(v) : v;
}

bool DICOMIsUpperLetter(uint8_t C) { return C >= 'A' && C <= 'Z'; }

double DICOMParseDecimal(const std::string& Text, double Default) {
  const std::string first = Text.substr(0, Text.find('\\'));
  size_t b = 0, e = first.size();
  while (b < e && first[b] == ' ') ++b;
  while (e > b && first[e - 1] == ' ') --e;
  return double(IEAnsiStrToFloatDef(first.substr(b, e - b), Default));
}

void DICOMApplyImageParams(TDICOMContext& C) {
  TIOParamsVals& p = *C.Params;
  p.BitsPerSample = C.BitsStored;
  p.SamplesPerPixel = C.SamplesPerPixel;
  p.Width = p.OriginalWidth = C.Columns;
  p.Height = p.OriginalHeight = C.Rows;
  p.SetImageCount(C.Frames);
  if (!C.Preview) DICOMDecodePixels(C);
}

void ReadDICOMStream(platform::TStream& Source, TIOParamsVals& Params, TIEBitmap& Bitmap, bool Preview,
                     TIEProgressRec& Progress) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  TDICOMContext c;
  c.Params = &Params;
  c.Progress = Progress;
  c.Preview = Preview;
  // A bitmap kept as a GUI-library bitmap cannot take every format the decoder makes: it gets
  // the frame by assignment at the end, unless a progress handler changed it meanwhile (it
  // keeps what the handler made, and the read fails).
  std::unique_ptr<TIEBitmap> work;
  if (Bitmap.Location() == ieTBitmap) work = std::make_unique<TIEBitmap>();
  const TIEBitmapGuard untouched{&Bitmap};
  c.Bitmap = work ? work.get() : &Bitmap;
  c.Stream = std::make_unique<TIEBufferedReadStream>(Stream, false, 8192);
  // A stream read forward only (a pipe) has no size to give: its data tell where they end, and
  // it is read no further than the data set (the buffered stream leaves it where the reader
  // stopped).
  c.StreamSize = IEStreamEndKnown(Stream) ? Stream.Size() : INT64_MAX;

  const int64_t start = c.Stream->Position();
  c.Stream->Seek(128, platform::soCurrent);
  char marker[4] = {};
  if (c.Stream->Read(marker, 4) != 4 || std::memcmp(marker, "DICM", 4) != 0) {
    c.Stream->SetPosition(start);
    c.NoMarker = true;
  }
  int64_t embeddedJPEG = -1;
  if (!WalkElements(c, embeddedJPEG)) {
    if (embeddedJPEG >= 0) {
      c.Stream->SetPosition(embeddedJPEG);
      DICOMApplyImageParams(c);
    } else if (!Preview) {
      // No pixel data anywhere: there is no image to report as loaded.
      Progress.Abort();
    }
  }
  // The file ends with the last element of its data set, which may follow the pixel data.
  // Whether one does is known only by reading what follows: a stream read forward only whose
  // end is not known (a pipe) is left after the pixel data, what follows staying unread.
  const int64_t at = c.Stream->Position();
  if (c.PixelDataEnd >= 0 && !c.Preview && !(Progress.Aborting && *Progress.Aborting) &&
      (c.PixelDataEnd <= at || c.Stream->Left(c.PixelDataEnd - at) == c.PixelDataEnd - at)) {
    c.Stream->SetPosition(c.PixelDataEnd);
    if (IEStreamEndKnown(Stream)) SkipTrailingElements(c);
  }
  if (work && untouched.Changed()) {
    Progress.Abort();
  } else if (work && !work->IsEmpty()) {
    // A 24-bit form or a copy the budget or the memory refuses fails the load.
    if ((work->PixelFormat() != ie1g && !work->SetPixelFormat(ie24RGB)) || !Bitmap.Assign(work.get()))
      Progress.Abort();
  }
  Params.SetImageCount(c.Frames);
}

}  // namespace imaging
