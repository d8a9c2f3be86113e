// SaveToText: the image file as source text (constant array, hexadecimal list, Base64) or
// as a character picture.
#include <algorithm>
#include <cstdio>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_routines.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_io.h"

namespace imaging {

namespace {

std::string Hex2(uint8_t B) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", B);
  return buf;
}

// Bytes as Prefix+hex each followed by ","; a line is written whenever the text grows past
// 70 characters; the last byte ends the final line with Last instead of the comma.
void WriteByteLines(platform::TStream& Out, const std::vector<uint8_t>& Data, const std::string& Indent,
                    const std::string& Prefix, const std::string& Last) {
  std::string text;
  for (size_t i = 0; i + 1 < Data.size(); ++i) {
    text += Prefix + Hex2(Data[i]) + ",";
    if (text.size() > 70) {
      IEStreamWriteLine(Out, Indent + text);
      text.clear();
    }
  }
  if (!Data.empty())
    IEStreamWriteLine(Out, Indent + text + Prefix + Hex2(Data.back()) + Last);
  else
    IEStreamWriteLine(Out, Indent + text + Last);
}

}  // namespace

void TVoradIrIO::SaveToText(const std::string& FileName, TIEFileType FileType, int32_t Form) {
  TIEWideFileStream out(FileName, platform::fmCreate);
  if (Form >= 0 && Form <= 2) {
    platform::TMemoryStream ms;
    {
      // The memory stream ends with this call: the save never moves to a thread.
      TIESynchronousScope sync;
      SaveToStream(ms, FileType);
    }
    ms.SetPosition(0);
    std::string ident = FileName;
    size_t dot = ident.find('.');
    if (dot != std::string::npos) ident[dot] = '_';
    const std::string sizeName = ident + "_Size";
    std::vector<uint8_t> data(static_cast<size_t>(ms.Size()));
    if (!data.empty()) ms.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
    if (Form == 0) {
      IEStreamWriteLine(out, "const");
      IEStreamWriteLine(out, "  " + sizeName + " = " + std::to_string(data.size()) + ";");
      IEStreamWriteLine(out, "  " + ident + " : array [0.." + sizeName + "-1] of byte = (");
      WriteByteLines(out, data, "    ", "$", ");");
    } else if (Form == 1) {
      IEStreamWriteLine(out, "\\\\ Size=" + std::to_string(data.size()));
      WriteByteLines(out, data, "", "0x", "");
    } else {
      ms.SetPosition(0);
      IEWriteBase64Text(ms, out, 76);
    }
  } else if (Form == 3 && MakeConsistentBitmap(TIEPixelFormatSet{ie24RGB})) {
    // An image given a size while it had no pixels has no rows to draw: the file stays empty,
    // with the abort flag, as every writer refuses it.
    if (FIEBitmap->IsEmpty()) {
      Aborting = true;
      FParams->FileName = FileName;
      return;
    }
    // Nine shades: the whitest index (9) shows as the space, like index 8.
    static const char kShades[] = "W@#*+:., ";
    const int32_t w = FIEBitmap->Width();
    for (int32_t y = 0; y < FIEBitmap->Height(); ++y) {
      const auto* px = static_cast<const uint8_t*>(FIEBitmap->ScanLine(y));
      std::string line(static_cast<size_t>(w), ' ');
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t b = px[3 * x], g = px[3 * x + 1], r = px[3 * x + 2];
        int32_t gray = (r * IEGrayWeightR + g * IEGrayWeightG + b * IEGrayWeightB) / 100;
        int32_t index = static_cast<int32_t>(gray / 255.0 * 9);
        line[static_cast<size_t>(x)] = kShades[std::clamp(index, 0, 8)];
      }
      IEStreamWriteLine(out, line);
    }
  }
  FParams->FileName = FileName;
}

}  // namespace imaging
