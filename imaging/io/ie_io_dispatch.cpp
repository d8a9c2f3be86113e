// The general entry points of TVoradIrIO: they choose the format of a file, stream or
// memory block (by extension, by content or by id) and hand the work to the per-format
// operations, or call a row added from outside through its routines.
#include <map>

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_routines.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_format_detect.h"
#include "imaging/io/ie_io.h"

namespace imaging {

namespace {
bool IsCodecFormat(TIEFileType Id) {
  return Id == ioPXM || Id == ioJP2 || Id == ioJ2K || Id == ioRAW || Id == ioPSD || Id == ioHDP;
}
}  // namespace

// The result tells whether Id has an operation here, not whether the load went well: true comes
// back once the operation returns, even if it failed or was handed off. On false nothing has been
// touched, so the caller can still choose another way. FromFormat says that the caller named the
// format itself instead of having it derived from the extension.
bool TVoradIrIO::LoadFileById(const std::string& Name, TIEFileType Id, bool FromFormat) {
  switch (Id) {
    case ioTIFF: LoadFromFileTIFF(Name); return true;
    case ioGIF: LoadFromFileGIF(Name); return true;
    case ioJPEG: LoadFromFileJPEG(Name); return true;
    case ioPCX: LoadFromFilePCX(Name); return true;
    case ioBMP: LoadFromFileBMP(Name); return true;
    case ioICO: LoadFromFileICO(Name); return true;
    case ioCUR: LoadFromFileCUR(Name); return true;
    case ioPNG: LoadFromFilePNG(Name); return true;
    case ioWMF:
    case ioEMF: ImportMetafileFile(Name, -1, -1, true); return true;
    case ioTGA: LoadFromFileTGA(Name); return true;
    case ioDCX: LoadFromFileDCX(Name); return true;
    case ioIEV:
    case ioLYR:
    case ioALL: LoadFromFileViewFormat(Name, Id); return true;
    case ioDICOM: LoadFromFileDICOM(Name); return true;
    case ioWBMP: LoadFromFileWBMP(Name); return true;
    case ioBMPRAW:
      // Accepted when the format was asked for by id. Reached through an extension, the false
      // sends LoadFromFile on to LoadFileGeneric with the row's own reader.
      if (!FromFormat) return false;
      LoadFromFileBMPRAW(Name);
      return true;
    case ioPXM: LoadFromFilePXM(Name); return true;
    case ioJP2: LoadFromFileJP2(Name); return true;
    case ioJ2K: LoadFromFileJ2K(Name); return true;
    case ioRAW: LoadFromFileRAW(Name); return true;
    case ioPSD: LoadFromFilePSD(Name); return true;
    case ioHDP: LoadFromFileHDP(Name); return true;
    default:
      if (!IsCodecFormat(Id)) return false;
      LoadFromFileCodec(Name, Id);
      return true;
  }
}

// The stream twin of LoadFileById, with the same meaning of the result. Here FromFormat false
// means that the id came from looking at the content. Both callers turn a false into Fail(), as a
// stream has no extension to fall back on.
bool TVoradIrIO::LoadStreamById(platform::TStream& S, TIEFileType Id, bool FromFormat) {
  switch (Id) {
    case ioTIFF: LoadFromStreamTIFF(S); return true;
    case ioGIF: LoadFromStreamGIF(S); return true;
    case ioJPEG: LoadFromStreamJPEG(S); return true;
    case ioPCX: LoadFromStreamPCX(S); return true;
    case ioBMP: LoadFromStreamBMP(S); return true;
    case ioICO: LoadFromStreamICO(S); return true;
    case ioCUR: LoadFromStreamCUR(S); return true;
    case ioPNG: LoadFromStreamPNG(S); return true;
    case ioWMF:
    case ioEMF: ImportMetafileStream(S, -1, -1, true); return true;
    case ioTGA: LoadFromStreamTGA(S); return true;
    case ioDCX: LoadFromStreamDCX(S); return true;
    case ioIEV:
    case ioLYR:
    case ioALL: LoadFromStreamViewFormat(S, Id); return true;
    case ioDICOM: LoadFromStreamDICOM(S); return true;
    case ioWBMP:
      // A WBMP stream is read when the caller names the format; an id that came from detection is
      // turned down, unlike in the file form, which takes WBMP either way.
      if (!FromFormat) return false;
      LoadFromStreamWBMP(S);
      return true;
    case ioBMPRAW:
      if (!FromFormat) return false;
      LoadFromStreamBMPRAW(S);
      return true;
    case ioPXM: LoadFromStreamPXM(S); return true;
    case ioJP2: LoadFromStreamJP2(S); return true;
    case ioJ2K: LoadFromStreamJ2K(S); return true;
    case ioRAW: LoadFromStreamRAW(S); return true;
    case ioPSD: LoadFromStreamPSD(S); return true;
    case ioHDP: LoadFromStreamHDP(S); return true;
    default:
      if (!IsCodecFormat(Id)) return false;
      LoadFromStreamCodec(S, Id);
      return true;
  }
}

// Rows added from outside (and built-in ids without an operation here).
void TVoradIrIO::LoadFileGeneric(const std::string& Name, TIEFileFormatInfo& Row, bool CatchReader) {
  // The old name, type and info go before the reader is looked up, so a row without a reader fails
  // with no data of the previous image left in these fields.
  FParams->FileName.clear();
  FParams->FileType = 0;
  FParams->ResetInfo();
  if (!Row.ReadFunction) return Fail();
  // Reader and id are taken out of the row first: the closure below copies id, Name and
  // CatchReader, and so keeps no reference to Row or to the caller's string.
  TIEReadFunction read = Row.ReadFunction;
  TIEFileType id = Row.FileType;
  // When the work is handed off, the closure enters again through the public method that leads
  // back here with the same CatchReader: LoadFromFile passes true, LoadFromFileFormat passes
  // false. Swapping the two would change whether a reader's exception reaches the caller.
  if (HandOff([=, this] {
        if (CatchReader)
          LoadFromFile(Name);
        else
          LoadFromFileFormat(Name, id);
      }))
    return;
  // The lease is declared before everything that follows, so it is still held while DoFinishWork
  // runs and ends when the method is left, by return or by exception.
  const TIEBitmapLease lease = BeginOperation();
  // The flag starts as set and is cleared once the file is open. An image that cannot be made
  // consistent, or a file that does not open, thus counts as aborted with no further code.
  Aborting = true;
  auto body = [&] {
    if (!MakeConsistentBitmap(TIEPixelFormatSet())) return;
    TIEWideFileStream fs(Name, platform::fmOpenRead | platform::fmShareDenyWrite);
    Aborting = false;
    TIEProgressRec rec = MakeProgress();
    FParams->FileName = Name;
    FParams->FileType = id;
    if (CatchReader) {
      // In this mode a reader's exception ends here and becomes the abort flag. The other branch
      // finishes the work and passes the exception on to the caller.
      try {
        ReadUnderBudget([&] { read(fs, *FIEBitmap, *FParams, false, rec); });
      } catch (...) {
        Aborting = true;
      }
      if (!Aborting) {
        // AdjustDPI works on the component's current image. If another image was put in its place
        // during the load, stretching that one by the resolution just read would distort it.
        if (AutoAdjustDPI && !FImageReplaced) AdjustDPI();
        ApplyDPIToView();
      }
    } else {
      try {
        ReadUnderBudget([&] { read(fs, *FIEBitmap, *FParams, false, rec); });
      } catch (...) {
        DoFinishWork();
        throw;
      }
      if (AutoAdjustDPI && !FImageReplaced) AdjustDPI();
      ApplyDPIToView();
    }
    // Reached after a swallowed reader exception too, so the attached view is refreshed even when
    // the reader stopped halfway.
    UpdateAttachedImage();
  };
  if (CatchReader) {
    // The reader's own exceptions are caught inside body; what arrives here comes from opening the
    // file or from the steps after the read.
    try {
      body();
    } catch (...) {
      DoFinishWork();
      throw;
    }
  } else {
    body();
  }
  DoFinishWork();
}

// Does not try HandOff itself: both callers have done so before they come here. An exception is
// passed on after DoFinishWork, with no mode that swallows it.
void TVoradIrIO::LoadStreamGeneric(platform::TStream& Stream, TIEFileFormatInfo& Row) {
  FParams->ResetInfo();
  FParams->FileName.clear();
  FParams->FileType = 0;
  if (!Row.ReadFunction) return Fail();
  const TIEBitmapLease lease = BeginOperation();
  // The stream is open already, so the flag starts cleared, where LoadFileGeneric has to wait for
  // its file.
  Aborting = false;
  try {
    if (MakeConsistentBitmap(TIEPixelFormatSet())) {
      TIEProgressRec rec = MakeProgress();
      FParams->FileType = Row.FileType;
      ReadUnderBudget([&] { Row.ReadFunction(Stream, *FIEBitmap, *FParams, false, rec); });
      if (AutoAdjustDPI && !FImageReplaced) AdjustDPI();
      ApplyDPIToView();
      UpdateAttachedImage();
    }
  } catch (...) {
    DoFinishWork();
    throw;
  }
  DoFinishWork();
}

void TVoradIrIO::LoadFromFile(const std::string& FileName) {
  if (!FIEBitmap) return;
  if (FileName.empty()) return Fail();
  std::string ext = IEExtractFileExtLower(FileName, true);
  // Tested before the extension is used, so a URL that ends in .avi goes to LoadFromURL and not to
  // the AVI loader.
  if (IEURLKind(FileName) != 0) return LoadFromURL(FileName);
  if (ext == ".avi") return LoadFromFileAVI(FileName);
  TIEFileFormatInfo* row = IEFileFormatGetFromExt(ext);
  if (!row) return Fail();
  // A built-in row whose id LoadFileById turns down is not a failure yet: it goes on to
  // LoadFileGeneric, which fails if the row has no reader.
  if (row->InternalFormat && LoadFileById(FileName, row->FileType, false)) return;
  LoadFileGeneric(FileName, *row, true);
}

void TVoradIrIO::LoadFromFileAuto(const std::string& FileName) {
  // Content decides first, so a PNG named photo.jpg loads as PNG. The extension counts when the
  // content is not recognised.
  TIEFileType id = FindFileFormat(FileName, false);
  if (id != ioUnknown)
    LoadFromFileFormat(FileName, id);
  else
    LoadFromFile(FileName);
}

// An id that no row has is reported as a failure, as LoadFromFile reports an unknown
// extension.
void TVoradIrIO::LoadFromFileFormat(const std::string& FileName, TIEFileType FileType) {
  TIEFileFormatInfo* row = IEFileFormatGetInfo(FileType);
  if (!row) return Fail();
  if (row->InternalFormat) {
    // A built-in id without a file operation falls back to the choice by extension, where the name
    // and not FileType picks the loader.
    if (!LoadFileById(FileName, FileType, true)) LoadFromFile(FileName);
    return;
  }
  LoadFileGeneric(FileName, *row, false);
}

// Unknown content and formats without a stream loader are reported as failures.
// A stream that cannot seek (a pipe) is read through a forward view on this thread, its bytes
// loading as they do from memory (TIEForwardReadStream).
void TVoradIrIO::LoadFromStream(platform::TStream& Stream) {
  std::unique_ptr<TIEForwardReadStream> whole;
  IESeekableView(Stream, whole);
  if (whole) {
    // The forward view is a local of this call. Without the scope the nested load could be handed
    // to a thread and go on reading a view already destroyed.
    TIESynchronousScope sync;
    return LoadFromStream(*whole);
  }
  // Detection reads from the stream, so the position is kept and set back before loading;
  // otherwise the loader could start behind the signature it expects.
  int64_t pos = Stream.Position();
  TIEFileType id = FindStreamFormat(Stream);
  TIEFileFormatInfo* row = IEFileFormatGetInfo(id);
  if (!row) return Fail();
  Stream.SetPosition(pos);
  if (row->InternalFormat) {
    if (!LoadStreamById(Stream, id, false)) Fail();
    return;
  }
  // The closure holds the stream by reference, so the caller must keep it alive until the load has
  // ended. Its position was set back above, so the second run detects the format from the same
  // byte. Built-in formats do not come this far; their own operations call HandOff.
  if (HandOff([this, &Stream] { LoadFromStream(Stream); })) return;
  LoadStreamGeneric(Stream, *row);
}

void TVoradIrIO::LoadFromStreamFormat(platform::TStream& Stream, TIEFileType FileType) {
  // No format named means detection, as in LoadFromStream. With a named format no detection runs,
  // and WBMP and BMPRAW, which detection may not choose, become loadable through the true passed
  // below.
  if (FileType == ioUnknown) return LoadFromStream(Stream);
  std::unique_ptr<TIEForwardReadStream> whole;
  IESeekableView(Stream, whole);
  if (whole) {
    // Needed for the same reason as in LoadFromStream: the view ends with this call.
    TIESynchronousScope sync;
    return LoadFromStreamFormat(*whole, FileType);
  }
  TIEFileFormatInfo* row = IEFileFormatGetInfo(FileType);
  if (!row) return Fail();
  if (row->InternalFormat) {
    if (!LoadStreamById(Stream, FileType, true)) Fail();
    return;
  }
  if (HandOff([this, &Stream, FileType] { LoadFromStreamFormat(Stream, FileType); })) return;
  LoadStreamGeneric(Stream, *row);
}

// The memory stream lives only during this call, so the load never moves to a thread.
void TVoradIrIO::LoadFromBuffer(const void* Buffer, int64_t Size, TIEFileType FileType) {
  // A null or empty buffer sets the abort flag and leaves image and parameters alone.
  if (!Buffer || Size <= 0) {
    Aborting = true;
    return;
  }
  TIESynchronousScope sync;
  TIEMemStream ms(Buffer, Size);
  if (FileType != ioUnknown)
    LoadFromStreamFormat(ms, FileType);
  else
    LoadFromStream(ms);
}

void TVoradIrIO::ParamsFromBuffer(const void* Buffer, int64_t Size, TIEFileType FileType) {
  if (!Buffer || Size <= 0) {
    Aborting = true;
    return;
  }
  // No synchronous scope is needed here: the parameter routines below do not call HandOff, so the
  // memory stream outlives its use.
  TIEMemStream ms(Buffer, Size);
  if (FileType != ioUnknown)
    ParamsFromStreamFormat(ms, FileType);
  else
    ParamsFromStream(ms);
}

// False means that the id has no saver and that no file was created or changed. The set differs
// from that of the loaders: PS and PDF can be saved but not loaded, while CUR, DICOM and RAW,
// among others, are loaded but not saved.
bool TVoradIrIO::SaveFileById(const std::string& Name, TIEFileType Id) {
  switch (Id) {
    case ioJPEG: SaveToFileJPEG(Name); return true;
    case ioPCX: SaveToFilePCX(Name); return true;
    case ioDCX: SaveToFileDCX(Name); return true;
    case ioGIF: SaveToFileGIF(Name); return true;
    case ioTIFF: SaveToFileTIFF(Name); return true;
    case ioPNG: SaveToFilePNG(Name); return true;
    case ioBMP: SaveToFileBMP(Name); return true;
    case ioTGA: SaveToFileTGA(Name); return true;
    case ioJP2: SaveToFileJP2(Name); return true;
    case ioJ2K: SaveToFileJ2K(Name); return true;
    case ioPXM: SaveToFilePXM(Name); return true;
    case ioICO: SaveToFileICO(Name); return true;
    case ioWBMP: SaveToFileWBMP(Name); return true;
    case ioPS: SaveToFilePS(Name); return true;
    case ioPDF: SaveToFilePDF(Name); return true;
    case ioPSD: SaveToFilePSD(Name); return true;
    case ioHDP: SaveToFileHDP(Name); return true;
    default: return false;
  }
}

void TVoradIrIO::SaveToFile(const std::string& FileName) {
  if (FileName.empty()) return Fail();
  // Looked up before the registered rows, so for these extensions the built-in saver wins over a
  // row added from outside. The keys are lower case with the dot: scan.JPE is looked up as ".jpe"
  // and saved as JPEG.
  static const std::map<std::string, TIEFileType> table = {
      {".jpg", ioJPEG},  {".jpeg", ioJPEG}, {".jpe", ioJPEG},  {".jif", ioJPEG},  {".jp2", ioJP2},  {".j2k", ioJ2K},
      {".jpc", ioJ2K},   {".j2c", ioJ2K},   {".pcx", ioPCX},   {".dcx", ioDCX},   {".gif", ioGIF},  {".tif", ioTIFF},
      {".tiff", ioTIFF}, {".fax", ioTIFF},  {".g3f", ioTIFF},  {".g3n", ioTIFF},  {".png", ioPNG},  {".bmp", ioBMP},
      {".dib", ioBMP},   {".rle", ioBMP},   {".tga", ioTGA},   {".targa", ioTGA}, {".vda", ioTGA},  {".icb", ioTGA},
      {".vst", ioTGA},   {".win", ioTGA},   {".pxm", ioPXM},   {".pbm", ioPXM},   {".pgm", ioPXM},  {".ppm", ioPXM},
      {".ico", ioICO},   {".wbmp", ioWBMP}, {".ps", ioPS},     {".eps", ioPS},    {".pdf", ioPDF},  {".psd", ioPSD},
      {".hdp", ioHDP},   {".wdp", ioHDP},
  };
  std::string ext = IEExtractFileExtLower(FileName, true);
  auto it = table.find(ext);
  if (it != table.end()) {
    // The result can be ignored because each id in the table has a case in SaveFileById.
    SaveFileById(FileName, it->second);
    return;
  }
  TIEFileFormatInfo* row = IEFileFormatGetFromExt(ext);
  // An unknown extension and a row that can only read end alike: abort flag set, no file created.
  if (!row || !row->WriteFunction) {
    Aborting = true;
    return;
  }
  if (row->InternalFormat) {
    // A built-in format reached by one of its other extensions uses its own saver; one
    // that this component cannot write fails before any file is created.
    if (!SaveFileById(FileName, row->FileType)) Fail();
    return;
  }
  // Taken from the row before the work starts, so the rest of the save does not need the row any
  // more.
  TIEWriteFunction write = row->WriteFunction;
  TIEFileType id = row->FileType;
  if (HandOff([=, this] { SaveToFile(FileName); })) return;
  const TIEBitmapLease lease = BeginOperation();
  // Stays set until the file has been created, so a picture that cannot be prepared or a file that
  // cannot be created is reported as aborted.
  Aborting = true;
  try {
    // Written from a 24-bit copy where the picture is in another format; one that cannot be
    // made creates no file.
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* picture = MakeConsistentBitmap(TIEPixelFormatSet()) ? SavePicture(Save24Formats(), copy) : nullptr;
    if (picture) {
      {
        // The inner block closes the file before DoFinishWork runs, so whatever that sets off
        // finds a complete, unlocked file.
        TIEWideFileStream fs(FileName, platform::fmCreate);
        Aborting = false;
        TIEProgressRec rec = MakeProgress();
        FParams->FileName = FileName;
        FParams->FileType = id;
        IEWriteFrame(fs, picture, rec,
                     [&](platform::TStream& S, TIEProgressRec& R) { write(S, *picture, *FParams, R); });
      }
      // Set before the write so that the writer finds them, and again here so that they hold
      // whatever the writer left in the parameters.
      FParams->FileName = FileName;
      FParams->FileType = id;
    }
  } catch (...) {
    DoFinishWork();
    throw;
  }
  DoFinishWork();
}

void TVoradIrIO::SaveToStream(platform::TStream& Stream, TIEFileType FileType) {
  switch (FileType) {
    case ioTIFF: return SaveToStreamTIFF(Stream);
    case ioGIF: return SaveToStreamGIF(Stream);
    case ioJPEG: return SaveToStreamJPEG(Stream);
    case ioPCX: return SaveToStreamPCX(Stream);
    case ioBMP: return SaveToStreamBMP(Stream);
    case ioPNG: return SaveToStreamPNG(Stream);
    case ioTGA: return SaveToStreamTGA(Stream);
    case ioDCX: return SaveToStreamDCX(Stream);
    case ioICO: return SaveToStreamICO(Stream);
    case ioPXM: return SaveToStreamPXM(Stream);
    case ioJP2: return SaveToStreamJP2(Stream);
    case ioJ2K: return SaveToStreamJ2K(Stream);
    case ioWBMP: return SaveToStreamWBMP(Stream);
    case ioPS: return SaveToStreamPS(Stream);
    case ioPDF: return SaveToStreamPDF(Stream);
    case ioPSD: return SaveToStreamPSD(Stream);
    case ioHDP: return SaveToStreamHDP(Stream);
    default: break;
  }
  // Asked before the row is looked up, so the second run does the lookup and an id without a
  // writer is reported there. Stream is held by reference and must outlive the save.
  if (HandOff([this, &Stream, FileType] { SaveToStream(Stream, FileType); })) return;
  TIEFileFormatInfo* row = IEFileFormatGetInfo(FileType);
  if (!row || !row->WriteFunction) {
    Aborting = true;
    return;
  }
  const TIEBitmapLease lease = BeginOperation();
  Aborting = false;
  try {
    if (MakeConsistentBitmap(TIEPixelFormatSet())) {
      // Written from a 24-bit copy where the picture is in another format (the caller's picture
      // stays as it is, whatever the writer does); one that cannot be made writes nothing.
      std::unique_ptr<TIEBitmap> copy;
      if (TIEBitmap* picture = SavePicture(Save24Formats(), copy)) {
        TIEProgressRec rec = MakeProgress();
        FParams->FileType = FileType;
        const TIEWriteFunction write = row->WriteFunction;
        IEWriteFrame(Stream, picture, rec,
                     [&](platform::TStream& S, TIEProgressRec& R) { write(S, *picture, *FParams, R); });
      } else {
        // The flag was cleared at the start, as no file has to be created first, so a refused copy
        // must set it here.
        Aborting = true;
      }
    }
  } catch (...) {
    DoFinishWork();
    throw;
  }
  DoFinishWork();
}

// --- parameters only -------------------------------------------------------------

// Metafiles give their size; the other formats are read by their row's codec in its
// parameters-only mode, into a scratch image.
void TVoradIrIO::ParamsFromStreamId(platform::TStream& Stream, TIEFileType FileType) {
  TIEProgressRec rec;
  // The record carries the abort flag and nothing else, so a codec that gives up is noticed by the
  // callers, which then clear FileType.
  rec.Aborting = &Aborting;
  if (FileType == ioWMF || FileType == ioEMF) {
    MetafileParams(Stream);
    return;
  }
  TIEReadFunction read = ReaderOf(FileType);
  if (!read) {
    Aborting = true;
    return;
  }
  // The codec needs an image to work with; giving it this one keeps the component's picture
  // untouched while the parameters go to FParams.
  TIEBitmap scratch;
  read(Stream, scratch, *FParams, true, rec);
}

void TVoradIrIO::ParamsFromFile(const std::string& FileName) {
  try {
    // ParamsFromFileFormat handles its own read errors; this catch is mainly for an exception from
    // the detection. A FileType of 0 is how the parameter methods report failure.
    ParamsFromFileFormat(FileName, FindFileFormat(FileName, true));
  } catch (...) {
    FParams->FileType = 0;
  }
}

void TVoradIrIO::ParamsFromFileFormat(const std::string& FileName, TIEFileType FileType) {
  FParams->FileType = FileType;
  try {
    FParams->ResetInfo();
    // Set until the file is open. The catch below swallows the exception of a failed open, and the
    // flag remains as its trace.
    Aborting = true;
    TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    TIEBufferedReadStream buf(fs, IEBufferedReadRelativePositions, 8192);
    Aborting = false;
    ParamsFromStreamId(buf, FileType);
  } catch (...) {
    FParams->FileType = 0;
  }
  // A codec can also stop by the flag without an exception, so both ways have to end in FileType
  // 0. FileName is set either way.
  if (Aborting) FParams->FileType = 0;
  FParams->FileName = FileName;
  DoFinishWork();
}

void TVoradIrIO::ParamsFromStream(platform::TStream& Stream) {
  std::unique_ptr<TIEForwardReadStream> whole;
  IESeekableView(Stream, whole);
  // The nested call finishes before the view is destroyed, so no synchronous scope is needed as it
  // is for loads.
  if (whole) return ParamsFromStream(*whole);
  try {
    ParamsFromStreamFormat(Stream, FindStreamFormat(Stream));
  } catch (...) {
    FParams->FileType = 0;
  }
}

void TVoradIrIO::ParamsFromStreamFormat(platform::TStream& Stream, TIEFileType FileType) {
  std::unique_ptr<TIEForwardReadStream> whole;
  IESeekableView(Stream, whole);
  if (whole) return ParamsFromStreamFormat(*whole, FileType);
  Aborting = false;
  FParams->FileType = FileType;
  try {
    FParams->ResetInfo();
    TIEBufferedReadStream buf(Stream, IEBufferedReadRelativePositions, 8192);
    ParamsFromStreamId(buf, FileType);
  } catch (...) {
    FParams->FileType = 0;
  }
  if (Aborting) FParams->FileType = 0;
  DoFinishWork();
}

}  // namespace imaging
