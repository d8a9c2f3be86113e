#include "imaging/codecs/dicom/dicom_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "imaging/codecs/dicom/dicom_lossless_jpeg.h"
#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {

enum class TSyntax { Native, NativeUnknown, Baseline, JPEG2000, Lossless, RLE, Refused, NoDecoder };

TSyntax SyntaxOf(const std::string& UID) {
  if (UID == "1.2.840.10008.1.2" || UID == "1.2.840.10008.1.2.1" || UID == "1.2.840.10008.1.2.2")
    return TSyntax::Native;
  if (UID == "1.2.840.10008.1.2.4.50") return TSyntax::Baseline;
  if (UID == "1.2.840.10008.1.2.4.90" || UID == "1.2.840.10008.1.2.4.91") return TSyntax::JPEG2000;
  if (UID == "1.2.840.10008.1.2.4.70" || UID == "1.2.840.10008.1.2.4.57") return TSyntax::Lossless;
  if (UID == "1.2.840.10008.1.2.5") return TSyntax::RLE;
  if (UID == "1.2.840.10008.1.2.4.100") return TSyntax::Refused;
  // Other compressed syntaxes (extended JPEG, JPEG-LS, ...) have no decoder here.
  if (UID.rfind("1.2.840.10008.1.2.4.", 0) == 0) return TSyntax::NoDecoder;
  return TSyntax::NativeUnknown;
}

std::string Upper(std::string S) {
  size_t b = 0, e = S.size();
  while (b < e && (S[b] == ' ' || S[b] == 0)) ++b;
  while (e > b && (S[e - 1] == ' ' || S[e - 1] == 0)) --e;
  S = S.substr(b, e - b);
  for (char& ch : S) ch = char(std::toupper(uint8_t(ch)));
  return S;
}

uint16_t LUTAt(const std::vector<uint16_t>& L, uint32_t I) { return I < L.size() ? L[I] : 0; }

int64_t Remaining(TDICOMContext& C) { return C.StreamSize - C.Stream->Position(); }

// How many of the next Count bytes the data holds: a stream read forward only (a pipe) is
// read that far, not bounded by what it might hold, so that a forged length allocates nothing.
int64_t Within(TDICOMContext& C, int64_t Count) {
  return std::min(IEStreamLeft(*C.Stream, Count), std::max<int64_t>(Remaining(C), 0));
}

// Pixel memory for the frame, after checking that the data can cover it.
bool AllocateFor(TDICOMContext& C, TIEPixelFormat PF, int64_t DataBytes, int64_t PixelBytes) {
  if (!IEDataCanFill(DataBytes, PixelBytes) || !C.Bitmap->Allocate(C.Columns, C.Rows, PF)) {
    C.Abort();
    return false;
  }
  C.Sized = TIEBitmapGuard{C.Bitmap};
  return true;
}

bool IsItemTag(const uint8_t* B) { return B[0] == 0xFE && B[1] == 0xFF && B[2] == 0x00 && B[3] == 0xE0; }

// Positions the stream at the frame and gives its fragment length (0 for native data). A
// fragment longer than the rest of the stream (a file cut short) is cut to it: Truncated.
bool FindFrame(TDICOMContext& C, bool& Encapsulated, int64_t& FragmentLength, bool& Truncated) {
  TIEBufferedReadStream& s = *C.Stream;
  const int64_t index = C.Params->ImageIndex;
  const int64_t start = s.Position();
  uint8_t tag[4] = {};
  s.Read(tag, 4);
  Encapsulated = IsItemTag(tag);
  FragmentLength = 0;
  if (Encapsulated) {
    const int64_t tableLength = DICOMReadDWord(C, false);
    const int64_t tableStart = s.Position();
    if (tableLength > Within(C, tableLength)) return false;
    // Offsets count from the first byte after the whole table.
    const int64_t base = tableStart + tableLength;
    if (index < tableLength / 4 && index < C.Frames) {
      s.SetPosition(tableStart + index * 4);
      s.SetPosition(base + DICOMReadDWord(C, false));
    } else {
      // No table, or one that does not reach this frame: count the fragments.
      s.SetPosition(base);
      for (int64_t i = 0; i < index; ++i) {
        s.Read(tag, 4);
        if (!IsItemTag(tag)) return false;
        const int64_t len = DICOMReadDWord(C, false);
        if (len > Within(C, len)) return false;
        s.Seek(len, platform::soCurrent);
      }
    }
    uint8_t item[4] = {};
    s.Read(item, 4);
    if (!IsItemTag(item)) return false;
    FragmentLength = DICOMReadDWord(C, false);
  } else {
    // Frames follow each other whatever the transfer syntax says (none, or one not known):
    // without the skip every index would show frame 0.
    s.SetPosition(start);
    const int64_t frameBytes = int64_t(C.Columns) * C.Rows * C.SamplesPerPixel * C.BytesPerSample;
    if (index > 0) {
      // A frame past the end of the stream cannot be there (and its offset could overflow).
      if (index > C.StreamSize / frameBytes) return false;
      s.Seek(index * frameBytes, platform::soCurrent);
    }
  }
  const int64_t held = Within(C, FragmentLength);
  Truncated = FragmentLength > held;
  if (Truncated) FragmentLength = held;
  return s.Position() <= C.StreamSize;
}

// A nested reader (JPEG, JPEG 2000) decodes the fragment with parameters of its own.
template <class F>
void ReadNested(TDICOMContext& C, F Read) {
  TIOParamsVals temp(C.Params->Owner());
  temp.NativePixelFormat = true;
  try {
    Read(temp);
  } catch (const platform::Exception&) {
    C.Abort();
  }
  // A reader that kept part of a damaged frame leaves it, and its abort flag, as they are.
  if (C.Bitmap->IsEmpty()) return C.Abort();
  if (C.Aborted()) return;
  if (C.SamplesPerPixel == 1) {
    // Gray frames are rescaled over one sample per pixel.
    if (C.Bitmap->PixelFormat() != ie8g && !C.Bitmap->SetPixelFormat(ie8g)) return C.Abort();
    DICOMRescaleWindow8(C);
    DICOMInvertMonochrome8(C);
  }
}

// A gray JPEG 2000 frame as its samples, like native data: one or two bytes a sample as the
// attributes allocate them, signed when the pixel representation or the component says so,
// then the rescale, window and stretch of every gray frame.
void DecodeJPEG2000Gray(TDICOMContext& C) {
  TJ2KGraySamples j2k;
  bool decoded = false;
  try {
    decoded = ReadJPEG2000GraySamples(*C.Stream, j2k);
  } catch (const platform::Exception&) {
  }
  if (!decoded || j2k.Width != C.Columns || j2k.Height != C.Rows) return C.Abort();
  const bool wide = C.BytesPerSample > 1 || j2k.Precision > 8;
  if (!C.Bitmap->Allocate(C.Columns, C.Rows, wide ? ie16g : ie8g)) return C.Abort();
  if (j2k.Signed) C.PixelRepresentation = 1;
  for (int32_t y = 0; y < C.Rows; ++y) {
    const int32_t* in = j2k.Values.data() + int64_t(y) * C.Columns;
    void* out = C.Bitmap->ScanLine(y);
    for (int32_t x = 0; x < C.Columns; ++x) {
      if (wide)
        static_cast<uint16_t*>(out)[x] = uint16_t(in[x]);
      else
        static_cast<uint8_t*>(out)[x] = uint8_t(in[x]);
    }
  }
  if (wide) {
    DICOMRescaleWindow16(C);
    DICOMInvertMonochrome16(C);
  } else {
    DICOMRescaleWindow8(C);
    DICOMInvertMonochrome8(C);
  }
}

void DecodeLossless(TDICOMContext& C, int64_t FragmentLength) {
  // Without a length the data runs to the stream's end, which a stream read forward only gives
  // by its size alone.
  if (FragmentLength == 0) FragmentLength = C.Stream->Size() - C.Stream->Position();
  const bool gray = C.SamplesPerPixel == 1;
  if (!(gray && C.BitsStored <= 16) && !(C.SamplesPerPixel == 3 && C.BitsStored <= 8)) return C.Abort();
  TDICOMLosslessImage img;
  // The frame is decoded whole before the picture is sized: a picture a progress handler
  // changed or freed meanwhile is left as the handler made it.
  const TIEBitmapGuard found{C.Bitmap};
  auto report = [&C](int32_t Percent) {
    if (C.Progress.fOnProgress.Assigned()) C.Progress.fOnProgress(C.Progress.Sender, Percent);
  };
  if (DICOMLosslessJPEGDecode(*C.Stream, FragmentLength, C.Columns, C.Rows, img, report) !=
      TDICOMLosslessResult::Decoded)
    return C.Abort();
  if (found.Changed()) return C.Abort();
  const bool eight = img.Precision <= 8;
  if (img.Components != C.SamplesPerPixel || (!gray && !eight)) return C.Abort();
  const TIEPixelFormat pf = !gray ? ie24RGB : eight ? ie8g : ie16g;
  if (!C.Bitmap->Allocate(C.Columns, C.Rows, pf)) return C.Abort();
  const size_t rowSamples = size_t(C.Columns) * img.Components;
  for (int32_t y = 0; y < C.Rows; ++y) {
    const uint16_t* in = img.Samples.data() + y * rowSamples;
    void* out = C.Bitmap->ScanLine(y);
    if (pf == ie16g) {
      std::memcpy(out, in, rowSamples * 2);
    } else if (pf == ie8g) {
      auto* o = static_cast<uint8_t*>(out);
      for (size_t i = 0; i < rowSamples; ++i) o[i] = uint8_t(in[i]);
    } else {
      auto* o = static_cast<uint8_t*>(out);
      for (size_t i = 0; i < rowSamples; i += 3) o[i] = uint8_t(in[i + 2]), o[i + 1] = uint8_t(in[i + 1]), o[i + 2] = uint8_t(in[i]);
    }
  }
  if (pf == ie8g) {
    DICOMRescaleWindow8(C);
    DICOMInvertMonochrome8(C);
  } else if (pf == ie16g) {
    DICOMRescaleWindow16(C);
    DICOMInvertMonochrome16(C);
  }
}

void DecodeRLE(TDICOMContext& C, int64_t FragmentLength) {
  TIEBufferedReadStream& s = *C.Stream;
  // A segment whose data ends before its plane is full (the file cut inside it) leaves the
  // rest of the plane 0, and the load damaged.
  bool segmentShort = false;
  auto segment = [&](uint8_t* Plane, int64_t Count) {
    int64_t produced = 0;
    DICOMDecodeRLESegment(s, Plane, Count, &produced);
    if (produced < Count) segmentShort = true;
  };
  const int64_t fragStart = s.Position();
  const uint32_t segments = DICOMReadDWord(C, false);
  uint32_t offsets[16];
  for (uint32_t& o : offsets) o = DICOMReadDWord(C, false);
  FragmentLength -= 68;
  const int64_t fragEnd = fragStart + 68 + std::max<int64_t>(FragmentLength, 0);
  const int64_t pixels = int64_t(C.Columns) * C.Rows;
  int32_t last = -1;
  // Reaches segment I; its offset must lie inside the fragment, and its data must be able to
  // make a plane: PackBits turns two bytes into at most 128.
  auto seek = [&](uint32_t I) {
    if (I >= segments || I >= 15 || offsets[I] < 64 || fragStart + int64_t(offsets[I]) >= fragEnd) return false;
    if ((fragEnd - fragStart - int64_t(offsets[I])) * 64 < pixels) return false;
    s.SetPosition(fragStart + offsets[I]);
    return true;
  };
  const bool palette = Upper(C.Photometric) == "PALETTE COLOR";
  if (C.SamplesPerPixel == 1 && C.BytesPerSample == 1) {
    if (!seek(0) || !AllocateFor(C, palette ? ie24RGB : ie8g, fragEnd - s.Position(), pixels)) return C.Abort();
    std::vector<uint8_t> plane(size_t(pixels), 0);
    segment(plane.data(), pixels);
    for (int32_t y = 0; y < C.Rows; ++y) {
      const uint8_t* in = plane.data() + int64_t(y) * C.Columns;
      auto* out = static_cast<uint8_t*>(C.Bitmap->ScanLine(y));
      if (palette) {
        for (int32_t x = 0; x < C.Columns; ++x, out += 3) {
          out[2] = uint8_t(LUTAt(C.RedLUT, in[x]) / 257);
          out[1] = uint8_t(LUTAt(C.GreenLUT, in[x]) / 257);
          out[0] = uint8_t(LUTAt(C.BlueLUT, in[x]) / 257);
        }
      } else {
        std::memcpy(out, in, size_t(C.Columns));
      }
      if (!DICOMProgress(C, y + 1, C.Rows, last)) return;
    }
    if (!palette) {
      DICOMRescaleWindow8(C);
      DICOMInvertMonochrome8(C);
    }
  } else if (C.SamplesPerPixel == 1 && C.BytesPerSample == 2) {
    if (!seek(0) || !AllocateFor(C, ie16g, fragEnd - s.Position(), pixels * 2)) return C.Abort();
    std::vector<uint8_t> high(size_t(pixels), 0), low(size_t(pixels), 0);
    segment(high.data(), pixels);
    // A second segment the data does not reach leaves the low bytes 0 (and the load damaged).
    const bool haveLow = seek(1);
    if (haveLow) segment(low.data(), pixels);
    for (int32_t y = 0; y < C.Rows; ++y) {
      auto* out = static_cast<uint16_t*>(C.Bitmap->ScanLine(y));
      const int64_t at = int64_t(y) * C.Columns;
      for (int32_t x = 0; x < C.Columns; ++x) out[x] = uint16_t(high[size_t(at + x)] << 8 | low[size_t(at + x)]);
      if (!DICOMProgress(C, y + 1, C.Rows, last)) return;
    }
    DICOMRescaleWindow16(C);
    DICOMInvertMonochrome16(C);
    if (!haveLow) C.Abort();
  } else if (C.SamplesPerPixel == 3 && C.BytesPerSample == 1) {
    if (!seek(0) || !AllocateFor(C, ie24RGB, fragEnd - s.Position(), pixels * 3)) return C.Abort();
    for (uint32_t plane = 0; plane < 3; ++plane) {
      std::vector<uint8_t> p(size_t(pixels), 0);
      // A plane the data does not reach stays 0 (and the load damaged).
      if (seek(plane))
        segment(p.data(), pixels);
      else
        C.Abort();
      // Red, green, blue planes into blue, green, red pixels.
      const int32_t at = 2 - int32_t(plane);
      for (int32_t y = 0; y < C.Rows; ++y) {
        auto* out = static_cast<uint8_t*>(C.Bitmap->ScanLine(y));
        const uint8_t* in = p.data() + int64_t(y) * C.Columns;
        for (int32_t x = 0; x < C.Columns; ++x) out[x * 3 + at] = in[x];
        if (!DICOMProgress(C, int64_t(plane) * C.Rows + y + 1, int64_t(C.Rows) * 3, last)) return;
      }
    }
  } else {
    C.Abort();
  }
  if (segmentShort) C.Abort();
}

// Native frames cut short keep the rows the data holds, the rest black, when the data holds at
// least this share of the frame; with less there is no picture.
constexpr int64_t KCutFrameShare = 16;

// Bytes of native data, zeros past the end of the stream; false when the read came back short
// (the file ends there, whatever size it gave).
bool ReadSamples(TIEBufferedReadStream& S, uint8_t* Buffer, int64_t Count) {
  const int64_t got = std::max<int64_t>(S.Read(Buffer, Count), 0);
  if (got >= Count) return true;
  std::memset(Buffer + got, 0, size_t(Count - got));
  return false;
}

void DecodeNative(TDICOMContext& C, int64_t FragmentLength) {
  if (FragmentLength == 0) FragmentLength = Remaining(C);
  TIEBufferedReadStream& s = *C.Stream;
  const int64_t pixels = int64_t(C.Columns) * C.Rows;
  const int64_t frameBytes = pixels * C.SamplesPerPixel * C.BytesPerSample;
  const bool palette = Upper(C.Photometric) == "PALETTE COLOR";
  const int32_t shift = std::clamp(8 - C.BitsStored, 0, 7);
  int32_t last = -1;
  const int64_t held = Within(C, frameBytes);
  bool cut = held < frameBytes;
  if (cut && !IEDataCanFill(held, frameBytes, KCutFrameShare)) return C.Abort();
  if (C.SamplesPerPixel == 1 && C.BytesPerSample == 1) {
    if (!AllocateFor(C, palette ? ie24RGB : ie8g, frameBytes, frameBytes)) return C.Abort();
    std::vector<uint8_t> row(size_t(C.Columns));
    for (int32_t y = 0; y < C.Rows; ++y) {
      if (!ReadSamples(s, row.data(), C.Columns)) cut = true;
      auto* out = static_cast<uint8_t*>(C.Bitmap->ScanLine(y));
      for (int32_t x = 0; x < C.Columns; ++x) {
        const uint8_t v = uint8_t(row[size_t(x)] << shift);
        if (palette) {
          out[x * 3 + 2] = uint8_t(LUTAt(C.RedLUT, v) / 257);
          out[x * 3 + 1] = uint8_t(LUTAt(C.GreenLUT, v) / 257);
          out[x * 3] = uint8_t(LUTAt(C.BlueLUT, v) / 257);
        } else {
          out[x] = v;
        }
      }
      if (!DICOMProgress(C, y + 1, C.Rows, last)) return;
      if (C.Aborted()) return;
    }
    if (!palette) DICOMInvertMonochrome8(C);
  } else if (C.SamplesPerPixel == 1 && C.BytesPerSample == 2) {
    if (!AllocateFor(C, palette ? ieRGB48 : ie16g, frameBytes, frameBytes * (palette ? 3 : 1))) return C.Abort();
    std::vector<uint8_t> row(size_t(C.Columns) * 2);
    for (int32_t y = 0; y < C.Rows; ++y) {
      if (!ReadSamples(s, row.data(), int64_t(row.size()))) cut = true;
      void* out = C.Bitmap->ScanLine(y);
      for (int32_t x = 0; x < C.Columns; ++x) {
        const uint8_t a = row[size_t(2 * x)], b = row[size_t(2 * x + 1)];
        const uint16_t v = C.LittleEndian ? uint16_t(a | b << 8) : uint16_t(a << 8 | b);
        if (palette)
          static_cast<TRGB48*>(out)[x] = TRGB48{LUTAt(C.RedLUT, v), LUTAt(C.GreenLUT, v), LUTAt(C.BlueLUT, v)};
        else
          static_cast<uint16_t*>(out)[x] = v;
      }
      if (!DICOMProgress(C, y + 1, C.Rows, last)) return;
      if (C.Aborted()) return;
    }
    if (!palette) {
      DICOMRescaleWindow16(C);
      DICOMInvertMonochrome16(C);
    }
  } else if (C.SamplesPerPixel == 3 && C.BytesPerSample == 1) {
    if (!AllocateFor(C, ie24RGB, frameBytes, frameBytes)) return C.Abort();
    std::vector<uint8_t> row(size_t(C.Columns) * 3);
    if (C.PlanarConfiguration == 1) {
      const int64_t planeStart = s.Position();
      for (int32_t plane = 0; plane < 3; ++plane) {
        s.SetPosition(std::min(planeStart + plane * pixels, C.StreamSize));
        for (int32_t y = 0; y < C.Rows; ++y) {
          if (!ReadSamples(s, row.data(), C.Columns)) cut = true;
          auto* out = static_cast<uint8_t*>(C.Bitmap->ScanLine(y));
          for (int32_t x = 0; x < C.Columns; ++x) out[x * 3 + 2 - plane] = uint8_t(row[size_t(x)] << shift);
          if (!DICOMProgress(C, int64_t(plane) * C.Rows + y + 1, int64_t(C.Rows) * 3, last)) return;
        }
      }
    } else {
      for (int32_t y = 0; y < C.Rows; ++y) {
        if (!ReadSamples(s, row.data(), int64_t(row.size()))) cut = true;
        auto* out = static_cast<uint8_t*>(C.Bitmap->ScanLine(y));
        for (int32_t x = 0; x < C.Columns; ++x) {
          out[x * 3 + 2] = uint8_t(row[size_t(x * 3)] << shift);
          out[x * 3 + 1] = uint8_t(row[size_t(x * 3 + 1)] << shift);
          out[x * 3] = uint8_t(row[size_t(x * 3 + 2)] << shift);
        }
        if (!DICOMProgress(C, y + 1, C.Rows, last)) return;
        if (C.Aborted()) return;
      }
    }
  } else {
    // Sample layouts the decoder does not know must not pass for a loaded image.
    return C.Abort();
  }
  if (cut) C.Abort();
}

template <class T, int64_t Max>
void RescaleWindow(TDICOMContext& C) {
  TIEBitmap& b = *C.Bitmap;
  const int32_t perRow = b.Width() * (b.PixelFormat() == ie24RGB ? 3 : 1);
  const bool signedSamples = C.PixelRepresentation == 1;
  const double c = C.WindowCenter, w = C.WindowWidth;
  const bool window = c != -1 && w != -1;
  const double mid = c - 0.5, half = (w - 1) / 2;
  const double lo = std::trunc(mid - half), hi = std::trunc(mid + half);
  auto value = [&](T s) {
    const double raw = signedSamples ? double(std::make_signed_t<T>(s)) : double(s);
    double v = raw * C.RescaleSlope + C.RescaleIntercept;
    if (window) {
      if (v <= lo)
        v = 0;
      else if (v >= hi)
        v = double(Max);
      else
        v = ((v - mid) / (w - 1) + 0.5) * double(Max);
    }
    return std::isfinite(v) ? v : 0.0;
  };
  // First the range of the values: the offset that lifts negatives must be the same for
  // every sample, whatever the order they come in.
  double vmin = 0, vmax = 0;
  bool any = false;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const T* row = static_cast<const T*>(b.ScanLine(y));
    for (int32_t x = 0; x < perRow; ++x) {
      const double v = value(row[x]);
      vmin = any ? std::min(vmin, v) : v;
      vmax = any ? std::max(vmax, v) : v;
      any = true;
    }
  }
  if (!any) return;
  const double offset = vmin < 0 ? -vmin : 0;
  auto stored = [&](double v) { return std::clamp(std::trunc(v + offset), 0.0, double(Max)); };
  const double smin = stored(vmin), smax = stored(vmax);
  for (int32_t y = 0; y < b.Height(); ++y) {
    T* row = static_cast<T*>(b.ScanLine(y));
    for (int32_t x = 0; x < perRow; ++x) {
      const double s = stored(value(row[x]));
      // A flat image keeps its one value.
      row[x] = T(smax > smin ? std::trunc((s - smin) / (smax - smin) * double(Max)) : s);
    }
  }
}

template <class T>
void InvertMonochrome(TDICOMContext& C) {
  if (Upper(C.Photometric) != "MONOCHROME1") return;
  TIEBitmap& b = *C.Bitmap;
  const int32_t perRow = b.Width() * (b.PixelFormat() == ie24RGB ? 3 : 1);
  for (int32_t y = 0; y < b.Height(); ++y) {
    T* row = static_cast<T*>(b.ScanLine(y));
    for (int32_t x = 0; x < perRow; ++x) row[x] = T(~row[x]);
  }
}

}  // namespace

void DICOMRescaleWindow8(TDICOMContext& C) { RescaleWindow<uint8_t, 255>(C); }
void DICOMRescaleWindow16(TDICOMContext& C) { RescaleWindow<uint16_t, 65535>(C); }
void DICOMInvertMonochrome8(TDICOMContext& C) { InvertMonochrome<uint8_t>(C); }
void DICOMInvertMonochrome16(TDICOMContext& C) { InvertMonochrome<uint16_t>(C); }

bool DICOMProgress(TDICOMContext& C, int64_t Row, int64_t Total, int32_t& Last) {
  if (!C.Progress.fOnProgress.Assigned() || Total <= 0) return true;
  const int32_t pc = int32_t(std::trunc(double(Row) / double(Total) * 100));
  if (pc == Last) return true;
  Last = pc;
  return IEGuardedProgress(C.Sized, C.Progress, pc);
}

int64_t DICOMDecodeRLESegment(platform::TStream& Stream, uint8_t* Buffer, int64_t Count, int64_t* Produced) {
  int64_t produced = 0, consumed = 0;
  uint8_t n;
  while (produced < Count && Stream.Read(&n, 1) == 1) {
    ++consumed;
    const int8_t control = int8_t(n);
    if (control >= 0) {
      const int64_t want = std::min<int64_t>(control + 1, Count - produced);
      const int64_t got = Stream.Read(Buffer + produced, want);
      consumed += got;
      produced += got;
      if (got < want) break;
      // Literal bytes past the segment's count are still part of the run: passed over.
      const int64_t rest = control + 1 - want;
      if (rest > 0) {
        Stream.Seek(rest, platform::soCurrent);
        consumed += rest;
      }
    } else if (control != -128) {
      uint8_t v;
      if (Stream.Read(&v, 1) != 1) break;
      ++consumed;
      const int64_t run = std::min<int64_t>(1 - control, Count - produced);
      std::memset(Buffer + produced, v, size_t(run));
      produced += run;
    }
  }
  if (Produced) *Produced = produced;
  return consumed;
}

void DICOMDecodePixels(TDICOMContext& C) {
  TIOParamsVals& p = *C.Params;
  p.SetImageIndex(std::clamp(p.ImageIndex, 0, std::max(C.Frames - 1, 0)));
  const TSyntax syntax = SyntaxOf(C.TransferSyntax);
  if (syntax == TSyntax::Refused) return C.Abort();
  // Sizes a frame could never have are refused before any arithmetic on them.
  if (C.Columns <= 0 || C.Rows <= 0 || C.Columns > 65535 || C.Rows > 65535 ||
      (C.SamplesPerPixel != 1 && C.SamplesPerPixel != 3) || C.BytesPerSample < 1 || C.BytesPerSample > 2)
    return C.Abort();
  bool encapsulated = false, truncated = false;
  int64_t fragment = 0;
  if (!FindFrame(C, encapsulated, fragment, truncated)) return C.Abort();
  switch (syntax) {
    case TSyntax::Baseline:
      ReadNested(C, [&](TIOParamsVals& T) { ReadJPEGStreamEx(*C.Stream, *C.Bitmap, true, -1, false, false, C.Progress, T); });
      break;
    case TSyntax::JPEG2000:
      if (C.SamplesPerPixel == 1)
        DecodeJPEG2000Gray(C);
      else
        ReadNested(C, [&](TIOParamsVals& T) { ReadJPEG2000Stream(*C.Stream, *C.Bitmap, T, C.Progress, false); });
      break;
    case TSyntax::Lossless: DecodeLossless(C, fragment); break;
    case TSyntax::RLE: DecodeRLE(C, fragment); break;
    default:
      // Compressed data read as samples would be noise reported as an image.
      if (encapsulated) return C.Abort();
      DecodeNative(C, fragment);
      break;
  }
  // A fragment the file cut short: what was decoded stays, the load is damaged.
  if (truncated) C.Abort();
}

}  // namespace imaging
