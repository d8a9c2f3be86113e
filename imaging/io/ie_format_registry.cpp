/*
 * Keeps the ordered list of image formats and answers lookups by type or by extension.
 * IEInitFileFormats fills it from a static table, and IEFileFormatAdd appends further rows behind
 * those. Lookups scan from the front, so the earliest matching row wins. The list owns its rows
 * and hands out plain pointers, which stay valid while the list grows but not after their row is
 * removed or the list is cleared or rebuilt.
 */
#include "imaging/io/ie_format_registry.h"

#include <algorithm>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_routines.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_io.h"

namespace imaging {

std::vector<std::unique_ptr<TIEFileFormatInfo>> IEFileFormats;

namespace {

std::string Lower(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return S;
}

// Takes the next ";"-separated item off List; the empty string at the end.
std::string NextExt(std::string& List) {
  // With "TIF;TIFF" the first call returns "TIF" and leaves "TIFF"; the second returns "TIFF" and
  // leaves List empty, which is what ends the callers' loops.
  size_t p = List.find(';');
  std::string item;
  if (p != std::string::npos) {
    item = List.substr(0, p);
    List.erase(0, p + 1);
  } else {
    item = List;
    List.clear();
  }
  return item;
}

struct TBuiltinRow {
  TIEFileType FileType;
  const char* FullName;
  const char* Extensions;
  uint16_t DialogPage;
  TIEReadFunction Read;
  TIEWriteFunction Write;
};

}  // namespace

bool IEFileFormatNoTry(platform::TStream&, TIEFileType) { return false; }

TIEFileFormatInfo* IEFileFormatGetInfo(TIEFileType FileType) {
  for (auto& row : IEFileFormats)
    if (row->FileType == FileType) return row.get();
  return nullptr;
}

std::string IEFileFormatGetExt(TIEFileType FileType, int32_t Index) {
  TIEFileFormatInfo* row = IEFileFormatGetInfo(FileType);
  if (!row || Index < 0) return {};
  std::string list = row->Extensions;
  std::string item;
  for (int32_t i = 0; i <= Index; ++i) {
    // The list runs out before Index is reached. For "JPG;JPEG;JPE;JIF", index 3 gives "JIF" and
    // index 4 ends here with an empty string.
    if (list.empty()) return {};
    item = NextExt(list);
  }
  return item;
}

int32_t IEFileFormatGetExtCount(TIEFileType FileType) {
  // Counts by asking for rising indexes until one comes back empty, so an unknown type or a row
  // without extensions gives 0. An empty item inside a list would end the count early.
  int32_t n = 0;
  while (!IEFileFormatGetExt(FileType, n).empty()) ++n;
  return n;
}

TIEFileFormatInfo* IEFileFormatGetFromExt(const std::string& AExt) {
  std::string ext = Lower(AExt);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (auto& row : IEFileFormats) {
    // Works on a copy, since NextExt consumes its argument and the row must keep its list. Both
    // sides are lowered, so ".Tiff" becomes "tiff" and matches "TIFF" in the TIFF row.
    std::string list = row->Extensions;
    while (!list.empty())
      if (Lower(NextExt(list)) == ext) return row.get();
  }
  return nullptr;
}

void IEFileFormatAdd(std::unique_ptr<TIEFileFormatInfo> Row) {
  // A null row is dropped, which lets the lookups dereference every row unchecked. Duplicates are
  // accepted, but a new row claiming "JPG" stays behind the built-in JPEG row when searching by
  // extension.
  if (Row) IEFileFormats.push_back(std::move(Row));
}

void IEFileFormatRemove(TIEFileType FileType) {
  auto it = std::find_if(IEFileFormats.begin(), IEFileFormats.end(),
                         [&](const auto& r) { return r->FileType == FileType; });
  // Only the first row of the type goes; a later one with the same type then becomes the one that
  // lookups find.
  if (it != IEFileFormats.end()) IEFileFormats.erase(it);
}

// Built-in rows carry their codec's entry points: a non-nil routine says that the format
// can be read or written, and the component calls it for the format.
void IEInitFileFormats() {
  { TVoradIrIO probe(nullptr); }
  // Starting from an empty list keeps a repeated call from doubling the built-in rows. It also
  // discards rows added earlier, so additions have to follow this call.
  IEFileFormats.clear();
  static const TBuiltinRow rows[] = {
      {ioTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", 8, IEReadTIFFEntry, IEWriteTIFFEntry},
      {ioGIF, "CompuServe Bitmap", "GIF", 16, IEReadGIFEntry, IEWriteGIFEntry},
      {ioJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", 4, ReadJPEGStream, WriteJPEGStream},
      {ioPCX, "PaintBrush", "PCX", 64, IEReadPCXEntry, IEWritePCXEntry},
      {ioBMP, "Windows Bitmap", "BMP;DIB;RLE", 32, ReadBMPStream, WriteBMPStream},
      {ioBMPRAW, "Raw Bitmap", "", 0, ReadBMPRAWStream, WriteBMPRAWStream},
      {ioICO, "Windows Icon", "ICO", 0, ReadICOStream, WriteICOStream},
      {ioCUR, "Windows Cursor", "CUR", 0, ReadCURStream, nullptr},
      {ioPNG, "Portable Network Graphics", "PNG", 128, ReadPNGStream, WritePNGStream},
      {ioDICOM, "DICOM Bitmap", "DCM;DIC;DICOM", 0, IEReadDICOMEntry, nullptr},
      {ioWMF, "Windows Metafile", "WMF", 0, IEReadMetafileEntry, nullptr},
      {ioEMF, "Enhanced Windows Metafile", "EMF", 0, IEReadMetafileEntry, nullptr},
      {ioTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", 256, ReadTGAStream, WriteTGAStream},
      {ioPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", 0, ReadPXMStream, WritePXMStream},
      {ioWBMP, "Wireless Bitmap", "WBMP", 0, ReadWBMPStream, WriteWBMPStream},
      {ioJP2, "JPEG2000", "JP2", 512, IEReadJ2000Entry, IEWriteJP2Entry},
      {ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", 512, IEReadJ2000Entry, IEWriteJ2KEntry},
      {ioPS, "PostScript Level 2", "PS;EPS", 0, nullptr, WritePSStream},
      {ioPDF, "Adobe PDF", "PDF", 0, nullptr, WritePDFStream},
      {ioDCX, "Multipage PCX", "DCX", 0, IEReadDCXEntry, IEWriteDCXEntry},
      {ioRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", 0, IEReadRAWEntry, nullptr},
      {ioPSD, "Photoshop PSD", "PSD", 0, ReadPSDStream, WritePSDStream},
      {ioIEV, "Vectorial objects", "IEV", 0, IEReadNotHereEntry, IEWriteNotHereEntry},
      {ioLYR, "Layers", "LYR", 0, IEReadNotHereEntry, IEWriteNotHereEntry},
      {ioALL, "Layers and objects", "ALL", 0, IEReadNotHereEntry, IEWriteNotHereEntry},
  };
  for (const TBuiltinRow& r : rows) {
    auto row = std::make_unique<TIEFileFormatInfo>();
    row->FileType = r.FileType;
    row->FullName = r.FullName;
    row->Extensions = r.Extensions;
    // FindFileFormat lets the extension override the detected content when this flag is false,
    // which is the default for rows added from elsewhere. Built-in rows set it so that content
    // keeps its say.
    row->InternalFormat = true;
    row->DialogPage = r.DialogPage;
    row->ReadFunction = r.Read;
    row->WriteFunction = r.Write;
    row->TryFunction = IEFileFormatNoTry;
    IEFileFormats.push_back(std::move(row));
  }
  // Without the component no ioHDP row exists, so IEFileFormatGetInfo returns null for that type
  // and the extensions WDP and HDP match no built-in row.
  if (IEWICAvailable()) {
    auto row = std::make_unique<TIEFileFormatInfo>();
    row->FileType = ioHDP;
    row->FullName = "Microsoft HD Photo";
    row->Extensions = "WDP;HDP";
    row->InternalFormat = true;
    row->ReadFunction = IEReadHDPEntry;
    row->WriteFunction = IEWriteHDPEntry;
    row->TryFunction = IEFileFormatNoTry;
    IEFileFormats.push_back(std::move(row));
  }
}

void IEFreeFileFormats() { IEFileFormats.clear(); }

}  // namespace imaging
