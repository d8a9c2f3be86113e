// The per-format load and save operations of TVoradIrIO: each runs the shared frame around
// its format's codec with the differences of its format (where the file is opened, the
// pixel format written, the 12-byte stream header, post-processing).
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/ie_io_gif.h"

namespace imaging {

namespace {

// Built byte by byte, so it works at any alignment and on any host byte order. Each byte is
// widened to unsigned first, as shifting a byte of 128 or more by 24 would overflow a signed int.
// The bytes 88 13 00 00 (hex) give 0x1388, that is 5000.
uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Layout of the 12 bytes: the tag in 0 to 3, zeros in 4 to 7, the data length without the header
// in 8 to 11, low byte first, as ReadLE32 expects it. Tag must have at least four characters. A
// length of 5000 is written as 88 13 00 00 (hex).
void WriteStreamHeader(platform::TStream& S, const char* Tag, uint32_t Length) {
  uint8_t h[12] = {};
  std::memcpy(h, Tag, 4);
  for (int i = 0; i < 4; ++i) h[8 + i] = static_cast<uint8_t>(Length >> (8 * i));
  S.WriteBuffer(h, 12);
}

// The braces fill TRGB in the order of its members, starting with bits 16 to 23, where RGBToColor
// puts blue. The two functions undo each other as long as TRGB declares blue, green, red in that
// order.
TRGB ColorToRGB(TColor C) {
  return TRGB{static_cast<uint8_t>((C >> 16) & 0xFF), static_cast<uint8_t>((C >> 8) & 0xFF),
              static_cast<uint8_t>(C & 0xFF)};
}
// Red goes into the low byte: red 255, green 128, blue 0 give 0x0080FF.
TColor RGBToColor(TRGB C) { return static_cast<TColor>(C.r | (C.g << 8) | (C.b << 16)); }

}  // namespace

// Header write-back: placeholder, data, then the header over the placeholder.
void TVoradIrIO::WriteWithHeader(platform::TStream& Stream, const char* Tag, bool OnlyWhenOk,
                                 const TStreamCall& Write, TIEProgressRec& Progress) {
  // The length is known only after the data is written, so the stream must be able to seek back.
  // Write has to leave the position at the end of its data, as that position is taken as the end.
  // With start 100 and 5000 bytes of data, end is 5112 and the stored length 5112 - 100 - 12 =
  // 5000.
  int64_t start = Stream.Position();
  uint8_t zero[12] = {};
  Stream.WriteBuffer(zero, 12);
  Write(Stream, Progress);
  int64_t end = Stream.Position();
  // With OnlyWhenOk an aborted write keeps the twelve zeros, which no loader here takes for a tag.
  // Otherwise the header is filled in after an abort too, with the length written so far.
  if (OnlyWhenOk && Aborting) return;
  Stream.SetPosition(start);
  WriteStreamHeader(Stream, Tag, static_cast<uint32_t>(end - start - 12));
  // Back behind the data, so that the next image can be appended; without this it would overwrite
  // the one just written.
  Stream.SetPosition(end);
}

// --- read and write through the registry row's codec ----------------------------

void TVoradIrIO::LoadFromFileCodec(const std::string& FileName, TIEFileType FileType) {
  // The pattern of the operations here: HandOff comes first, before any state changes, and its
  // closure calls the same method again. The file forms copy FileName into the closure, as the
  // caller's string may be gone by then.
  if (HandOff([=, this] { LoadFromFileCodec(FileName, FileType); })) return;
  TIEReadFunction read = ReaderOf(FileType);
  // Checked before the frame runs, so a format without a reader fails without its file being
  // opened.
  if (!read) return Fail();
  LoadFileFrame(FileName, FileType, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    read(S, *FIEBitmap, *FParams, false, R);
  });
}

void TVoradIrIO::LoadFromStreamCodec(platform::TStream& Stream, TIEFileType FileType) {
  // The stream cannot be copied like a name: it is captured by reference, and the caller must keep
  // it until the load has ended.
  if (HandOff([=, this, &Stream] { LoadFromStreamCodec(Stream, FileType); })) return;
  TIEReadFunction read = ReaderOf(FileType);
  if (!read) return Fail();
  LoadStreamFrame(Stream, FileType, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    read(S, *FIEBitmap, *FParams, false, R);
  });
}

void TVoradIrIO::SaveToFileCodec(const std::string& FileName, TIEFileType FileType) {
  if (HandOff([=, this] { SaveToFileCodec(FileName, FileType); })) return;
  TIEWriteFunction write = WriterOf(FileType);
  if (!write) return Fail();
  // SaveBitmap() is evaluated when the frame calls the writer, not when the callback is made, so
  // it yields the picture current at that moment.
  SaveFileFrame(FileName, FileType, TIEPixelFormatSet(),
                [&](platform::TStream& S, TIEProgressRec& R) { write(S, SaveBitmap(), *FParams, R); });
}

void TVoradIrIO::SaveToStreamCodec(platform::TStream& Stream, TIEFileType FileType) {
  if (HandOff([=, this, &Stream] { SaveToStreamCodec(Stream, FileType); })) return;
  TIEWriteFunction write = WriterOf(FileType);
  if (!write) return Fail();
  SaveStreamFrame(Stream, TIEPixelFormatSet(),
                  [&](platform::TStream& S, TIEProgressRec& R) { write(S, SaveBitmap(), *FParams, R); });
}

// --- GIF -------------------------------------------------------------------------

// Composes the frames up to ImageIndex (ie_io_gif.cpp); the result is the frame count.
int32_t TVoradIrIO::LoadFromStreamGIF(platform::TStream& Stream) {
  // The count is not known when the load is handed off, so -1 stands for "not yet" and 0 for a
  // load that read no frame.
  if (HandOff([this, &Stream] { LoadFromStreamGIF(Stream); })) return -1;
  int32_t frames = 0;
  LoadStreamFrame(Stream, ioGIF, postResolution | postAdjust, [&](platform::TStream& S, TIEProgressRec& R) {
    frames = IEReadComposedGIF(S, *FIEBitmap, *FParams, R);
    // Decided after the read, since both colours come from the file's parameters: the transparent
    // colour, if there is one, becomes the background, otherwise the GIF's own background does.
    if (FParams->GIFTransparent)
      SetBackground(RGBToColor(FParams->GIFTranspColor));
    else
      SetBackground(RGBToColor(FParams->GIFBackground));
  });
  return frames;
}

int32_t TVoradIrIO::LoadFromFileGIF(const std::string& FileName) {
  // Has to come before the file is opened: fs is a local, and a load moved to a thread by the
  // nested stream call would read from a closed file.
  if (HandOff([=, this] { LoadFromFileGIF(FileName); })) return -1;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  int32_t n = LoadFromStreamGIF(fs);
  // The stream form knows no name, so it is added afterwards.
  FParams->FileName = FileName;
  return n;
}

void TVoradIrIO::SaveToFileGIF(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileGIF(FileName); })) return;
  SaveFileFrame(FileName, ioGIF, TIEPixelFormatSet(),
                [&](platform::TStream& S, TIEProgressRec& R) { WriteGIFStream(S, SaveBitmap(), *FParams, R); });
}

void TVoradIrIO::SaveToStreamGIF(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamGIF(Stream); })) return;
  SaveStreamFrame(Stream, TIEPixelFormatSet(),
                  [&](platform::TStream& S, TIEProgressRec& R) { WriteGIFStream(S, SaveBitmap(), *FParams, R); });
}

// --- DCX -------------------------------------------------------------------------

void TVoradIrIO::LoadFromStreamDCX(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamDCX(Stream); })) return;
  // The reader is called directly instead of through ReaderOf, so there is no missing codec to
  // check for.
  LoadStreamFrame(Stream, ioDCX, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    ReadDCXStream(S, *FIEBitmap, *FParams, false, R);
  });
}

void TVoradIrIO::LoadFromFileDCX(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileDCX(FileName); })) return;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  // The file is opened here and run through the stream frame, which gets the name as an extra
  // argument. A file that does not open thus throws before the frame has started.
  LoadStreamFrame(
      fs, ioDCX, postFull,
      [&](platform::TStream& S, TIEProgressRec& R) { ReadDCXStream(S, *FIEBitmap, *FParams, false, R); }, FileName);
}

// A new file replaces what lies from the stream's position on; what lies before stays (a
// layers file holds its images so).
void TVoradIrIO::SaveToStreamDCX(platform::TStream& Stream) {
  // Hand-off comes before the stream is cut, so cutting and writing happen in the same run.
  if (HandOff([this, &Stream] { SaveToStreamDCX(Stream); })) return;
  // A stream that cannot seek has nothing after its position to replace.
  if (IEStreamSeeks(Stream)) Stream.SetSize(Stream.Position());
  SaveStreamFrame(Stream, TIEPixelFormatSet(),
                  [&](platform::TStream& S, TIEProgressRec& R) { WriteDCXStream(S, SaveBitmap(), *FParams, R); });
}

void TVoradIrIO::SaveToFileDCX(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileDCX(FileName); })) return;
  // If the file cannot be created, the exception leaves the method with the flag set.
  Aborting = true;
  TIEWideFileStream fs(FileName, platform::fmCreate);
  SaveStreamFrame(fs, TIEPixelFormatSet(),
                  [&](platform::TStream& S, TIEProgressRec& R) { WriteDCXStream(S, SaveBitmap(), *FParams, R); });
  // The stream frame is given neither name nor type, so they are recorded here once it has
  // returned.
  FParams->FileName = FileName;
  FParams->FileType = ioDCX;
}

// --- PCX -------------------------------------------------------------------------

void TVoradIrIO::LoadFromStreamPCX(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamPCX(Stream); })) return;
  LoadStreamFrame(Stream, ioPCX, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    // Two kinds of header are understood: the tag PCX2 with a length in 12 bytes, and a plain PCX
    // tag of 4 bytes without one. From a start of 100, the image begins at 112 in the first case
    // and at 104 in the second.
    int64_t start = S.Position();
    int64_t length = INT64_MAX;  // to the image's end
    bool header2 = false;
    if (StreamHeaders) {
      uint8_t h[12] = {};
      S.Read(h, 12);
      // Three characters are compared, so both tags pass. A stream that ends before the tag leaves
      // zeros in h and is turned down here as well.
      if (std::memcmp(h, "PCX", 3) != 0) {
        Aborting = true;
        return;
      }
      if (std::memcmp(h, "PCX2", 4) == 0) {
        header2 = true;
        length = ReadLE32(h + 8);
      } else {
        // Twelve bytes were read to look at the tag, eight of them already image data, so the
        // position goes back to just behind the four-byte tag.
        S.SetPosition(start + 4);
      }
    }
    ReadPCXStream(S, *FIEBitmap, *FParams, false, R, length);
    // Puts the stream behind the data wherever the decoder stopped, so that a following image can
    // be read. With start 100 and length 5000 that is 5112. A plain tag gives no length, and the
    // position stays where the reader left it.
    if (header2) S.SetPosition(start + 12 + length);
  });
}

void TVoradIrIO::LoadFromFilePCX(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFilePCX(FileName); })) return;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  // The file form never has a stream header.
  LoadStreamFrame(
      fs, ioPCX, postFull,
      [&](platform::TStream& S, TIEProgressRec& R) { ReadPCXStream(S, *FIEBitmap, *FParams, false, R, INT64_MAX); },
      FileName);
}

void TVoradIrIO::SaveToFilePCX(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFilePCX(FileName); })) return;
  SaveFileFrame(FileName, ioPCX, Save24Formats(),
                [&](platform::TStream& S, TIEProgressRec& R) { WritePCXStream(S, SaveBitmap(), *FParams, R); });
}

void TVoradIrIO::SaveToStreamPCX(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamPCX(Stream); })) return;
  TStreamCall write = [&](platform::TStream& S, TIEProgressRec& R) {
    WritePCXStream(S, SaveBitmap(), *FParams, R);
  };
  // The same write callback serves both branches, so the PCX data is identical with and without a
  // header. The true keeps an aborted image from getting a valid header: its zeros fail the tag
  // test in LoadFromStreamPCX.
  SaveStreamFrame(Stream, Save24Formats(), [&](platform::TStream& S, TIEProgressRec& R) {
    if (StreamHeaders)
      WriteWithHeader(S, "PCX2", true, write, R);
    else
      write(S, R);
  });
}

// --- TIFF ------------------------------------------------------------------------

// The transparency mask of a page goes into the alpha channel of the picture it was read for,
// unless a handler gave the component another image meanwhile (the load stopped).
void TVoradIrIO::AdoptTIFFMask(TIEBitmap& Read, TIEMask*& Mask) {
  // The mask is owned here until it is passed on. When the image was replaced it is freed and the
  // caller's pointer cleared, and Read is not touched. Deleting a null mask, from a page without
  // transparency, does nothing.
  if (FImageReplaced) {
    delete Mask;
    Mask = nullptr;
    return;
  }
  IEAdoptTransparencyMask(Read, Mask);
}

int32_t TVoradIrIO::LoadFromStreamTIFF(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamTIFF(Stream); })) return -1;
  int32_t pages = 0;
  LoadStreamFrame(Stream, ioTIFF, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    int64_t start = S.Position();
    // -1 means that no header gave a length; the positioning after the read is chosen by it.
    int64_t length = -1;
    if (StreamHeaders) {
      uint8_t h[12] = {};
      S.Read(h, 12);
      if (std::memcmp(h, "TIFF", 4) != 0) {
        Aborting = true;
        return;
      }
      length = ReadLE32(h + 8);
    }
    {
      // The inner block ends the buffer's life before the position of S is set below, so the
      // buffer cannot move the stream afterwards.
      TIEBufferedReadStream buf(S, IEBufferedReadRelativePositions, 8192);
      TIEMask* mask = nullptr;
      // The pointer is kept in a local so that the mask goes to the image the page was read into,
      // even if FIEBitmap points to another one after the read.
      TIEBitmap* read = FIEBitmap;
      ReadTIFFStream(read, buf, pages, false, mask, R, *FParams, false, false, IEBufferedReadRelativePositions);
      AdoptTIFFMask(*read, mask);
    }
    if (length >= 0) {
      // The header's length decides where the image ends, whatever the reader consumed: start 100
      // and length 5000 lead to 5112.
      S.SetPosition(start + 12 + length);
    } else if (!Aborting) {
      // The file ends with the furthest byte its directories reach, where another may follow.
      S.SetPosition(start);
      // A TIFF may store its directories and pixel data in any order, so the place where the
      // reader stopped says nothing about the end of the file. An end that is not past start is
      // not used.
      const int64_t end = TIFFStructureEnd(S);
      if (end > start) S.SetPosition(end);
    }
  });
  return pages;
}

int32_t TVoradIrIO::LoadFromFileTIFF(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileTIFF(FileName); })) return -1;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  int32_t pages = 0;
  // No tag is looked for, whatever StreamHeaders says, and no end position is worked out, since
  // the file is closed after this one image.
  LoadStreamFrame(
      fs, ioTIFF, postFull,
      [&](platform::TStream& S, TIEProgressRec& R) {
        TIEBufferedReadStream buf(S, IEBufferedReadRelativePositions, 8192);
        TIEMask* mask = nullptr;
        TIEBitmap* read = FIEBitmap;
        ReadTIFFStream(read, buf, pages, false, mask, R, *FParams, false, false, IEBufferedReadRelativePositions);
        AdoptTIFFMask(*read, mask);
      },
      FileName);
  return pages;
}

void TVoradIrIO::SaveToFileTIFF(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileTIFF(FileName); })) return;
  SaveFileFrame(FileName, ioTIFF, TIEPixelFormatSet(), [&](platform::TStream& S, TIEProgressRec& R) {
    WriteTIFFStream(S, false, FIEBitmap, *FParams, R);
  });
}

void TVoradIrIO::SaveToStreamTIFF(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamTIFF(Stream); })) return;
  TStreamCall write = [&](platform::TStream& S, TIEProgressRec& R) {
    WriteTIFFStream(S, false, FIEBitmap, *FParams, R);
  };
  // The false has the header completed even after an abort, unlike for PCX. The tag matches the
  // one LoadFromStreamTIFF demands when StreamHeaders is set.
  SaveStreamFrame(Stream, TIEPixelFormatSet(), [&](platform::TStream& S, TIEProgressRec& R) {
    if (StreamHeaders)
      WriteWithHeader(S, "TIFF", false, write, R);
    else
      write(S, R);
  });
}

// --- JPEG ------------------------------------------------------------------------

void TVoradIrIO::LoadFromFileJPEG(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileJPEG(FileName); })) return;
  TIEReadFunction read = ReaderOf(ioJPEG);
  if (!read) return Fail();
  LoadFileFrame(FileName, ioJPEG, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    // Wraps the file in an 8192-byte buffer, as the JPEG reader would otherwise go to the file for
    // each of its small reads. The stream form passes the stream unbuffered.
    TIEBufferedReadStream buf(S, IEBufferedReadRelativePositions, 8192);
    read(buf, *FIEBitmap, *FParams, false, R);
  });
}

// A "JFIF" stream header is skipped whether StreamHeaders is set or not.
void TVoradIrIO::LoadFromStreamJPEG(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamJPEG(Stream); })) return;
  TIEReadFunction read = ReaderOf(ioJPEG);
  if (!read) return Fail();
  LoadStreamFrame(Stream, ioJPEG, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    int64_t start = S.Position();
    uint8_t h[12] = {};
    int64_t got = S.Read(h, 12);
    // All twelve bytes must be there, and the zero after the tag is one that WriteStreamHeader
    // puts into byte 4. A bare JPEG begins with the bytes FF D8, so it cannot be mistaken for a
    // header.
    bool header = got == 12 && std::memcmp(h, "JFIF", 4) == 0 && h[4] == 0;
    // Without a header the bytes just read belong to the image, so the reader must start over at
    // the first of them.
    if (!header) S.SetPosition(start);
    read(S, *FIEBitmap, *FParams, false, R);
    // With a header the next image starts right behind this one's data, even where the decoder
    // stopped early or read ahead.
    if (header) S.SetPosition(start + 12 + ReadLE32(h + 8));
  });
}

void TVoradIrIO::SaveToFileJPEG(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileJPEG(FileName); })) return;
  TIEWriteFunction write = WriterOf(ioJPEG);
  if (!write) return Fail();
  // Done after the hand-off and the writer check, so it runs once, in the call that really saves,
  // and before the frame starts to write.
  PrepareJPEGMetadata();
  SaveFileFrame(FileName, ioJPEG, Save24Formats(),
                [&](platform::TStream& S, TIEProgressRec& R) { write(S, SaveBitmap(), *FParams, R); });
}

void TVoradIrIO::SaveToStreamJPEG(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamJPEG(Stream); })) return;
  TIEWriteFunction writer = WriterOf(ioJPEG);
  if (!writer) return Fail();
  PrepareJPEGMetadata();
  // The name writer is for the codec and write for the callback that either goes straight to the
  // stream or is wrapped in a header.
  TStreamCall write = [&](platform::TStream& S, TIEProgressRec& R) { writer(S, SaveBitmap(), *FParams, R); };
  SaveStreamFrame(Stream, Save24Formats(), [&](platform::TStream& S, TIEProgressRec& R) {
    if (StreamHeaders)
      WriteWithHeader(S, "JFIF", false, write, R);
    else
      write(S, R);
  });
}

// --- TGA -------------------------------------------------------------------------

void TVoradIrIO::LoadFromFileTGA(const std::string& FileName) { LoadFromFileCodec(FileName, ioTGA); }

void TVoradIrIO::LoadFromStreamTGA(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamTGA(Stream); })) return;
  TIEReadFunction read = ReaderOf(ioTGA);
  if (!read) return Fail();
  // The post-processing is narrower than in the file form, which goes through LoadFromFileCodec
  // with postFull.
  LoadStreamFrame(Stream, ioTGA, postResolution | postAdjust, [&](platform::TStream& S, TIEProgressRec& R) {
    read(S, *FIEBitmap, *FParams, false, R);
  });
}

void TVoradIrIO::SaveToFileTGA(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileTGA(FileName); })) return;
  TIEWriteFunction write = WriterOf(ioTGA);
  if (!write) return Fail();
  SaveFileFrame(FileName, ioTGA, Save24Formats(),
                [&](platform::TStream& S, TIEProgressRec& R) { write(S, SaveBitmap(), *FParams, R); });
}

void TVoradIrIO::SaveToStreamTGA(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamTGA(Stream); })) return;
  TIEWriteFunction write = WriterOf(ioTGA);
  if (!write) return Fail();
  SaveStreamFrame(Stream, Save24Formats(),
                  [&](platform::TStream& S, TIEProgressRec& R) { write(S, SaveBitmap(), *FParams, R); });
}

// --- BMP -------------------------------------------------------------------------

void TVoradIrIO::LoadFromStreamBMP(platform::TStream& Stream) { LoadFromStreamCodec(Stream, ioBMP); }

void TVoradIrIO::LoadFromFileBMP(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileBMP(FileName); })) return;
  // Looked up before the file is opened, so a missing reader fails without touching the disk.
  TIEReadFunction read = ReaderOf(ioBMP);
  if (!read) return Fail();
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  LoadStreamFrame(
      fs, ioBMP, postFull,
      [&](platform::TStream& S, TIEProgressRec& R) { read(S, *FIEBitmap, *FParams, false, R); }, FileName);
}

void TVoradIrIO::SaveToStreamBMP(platform::TStream& Stream) { SaveToStreamCodec(Stream, ioBMP); }

void TVoradIrIO::SaveToFileBMP(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileBMP(FileName); })) return;
  TIEWriteFunction write = WriterOf(ioBMP);
  // This check must stay ahead of the creation below: fmCreate empties an existing file, which
  // would be lost if there were no writer for it.
  if (!write) return Fail();
  Aborting = true;
  TIEWideFileStream fs(FileName, platform::fmCreate);
  SaveStreamFrame(fs, TIEPixelFormatSet(),
                  [&](platform::TStream& S, TIEProgressRec& R) { write(S, SaveBitmap(), *FParams, R); });
  FParams->FileName = FileName;
  FParams->FileType = ioBMP;
}

// --- PNG -------------------------------------------------------------------------

void TVoradIrIO::LoadFromFilePNG(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFilePNG(FileName); })) return;
  TIEReadFunction read = ReaderOf(ioPNG);
  if (!read) return Fail();
  LoadFileFrame(FileName, ioPNG, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    // The reader gets the component's background as its starting colour. If it leaves the value
    // alone, the conversion back after the load gives the same colour again.
    FParams->PNGBackground = ColorToRGB(Background());
    read(S, *FIEBitmap, *FParams, false, R);
  });
  SetBackground(RGBToColor(FParams->PNGBackground));
}

void TVoradIrIO::LoadFromStreamPNG(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamPNG(Stream); })) return;
  TIEReadFunction read = ReaderOf(ioPNG);
  if (!read) return Fail();
  LoadStreamFrame(Stream, ioPNG, postFull, [&](platform::TStream& S, TIEProgressRec& R) {
    read(S, *FIEBitmap, *FParams, false, R);
  });
  // Taken over after the frame, when the reader has had its chance to set the colour. Unlike the
  // file form, this one does not put Background() into the parameters first.
  SetBackground(RGBToColor(FParams->PNGBackground));
}

void TVoradIrIO::SaveToFilePNG(const std::string& FileName) { SaveToFileCodec(FileName, ioPNG); }
void TVoradIrIO::SaveToStreamPNG(platform::TStream& Stream) { SaveToStreamCodec(Stream, ioPNG); }

// --- DICOM, icon, cursor ----------------------------------------------------------

void TVoradIrIO::LoadFromFileDICOM(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileDICOM(FileName); })) return;
  // The 0 asks for none of the post-processing flags that the other formats pass. The DICOM reader
  // also takes the parameters before the image, the reverse of the other readers.
  LoadFileFrame(FileName, ioDICOM, 0, [&](platform::TStream& S, TIEProgressRec& R) {
    ReadDICOMStream(S, *FParams, *FIEBitmap, false, R);
  });
}

void TVoradIrIO::LoadFromStreamDICOM(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamDICOM(Stream); })) return;
  LoadStreamFrame(Stream, ioDICOM, 0, [&](platform::TStream& S, TIEProgressRec& R) {
    ReadDICOMStream(S, *FParams, *FIEBitmap, false, R);
  });
}

void TVoradIrIO::LoadFromStreamICO(platform::TStream& Stream) { LoadFromStreamCodec(Stream, ioICO); }
void TVoradIrIO::LoadFromStreamCUR(platform::TStream& Stream) { LoadFromStreamCodec(Stream, ioCUR); }

void TVoradIrIO::LoadFromFileICO(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileICO(FileName); })) return;
  // Covers a file that does not open: the exception leaves with the flag set. The cursor loader
  // below does the same.
  Aborting = true;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  TIEReadFunction read = ReaderOf(ioICO);
  if (!read) return Fail();
  LoadStreamFrame(
      fs, ioICO, postFull,
      [&](platform::TStream& S, TIEProgressRec& R) { read(S, *FIEBitmap, *FParams, false, R); }, FileName);
}

void TVoradIrIO::LoadFromFileCUR(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileCUR(FileName); })) return;
  Aborting = true;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  TIEReadFunction read = ReaderOf(ioCUR);
  if (!read) return Fail();
  LoadStreamFrame(
      fs, ioCUR, postFull,
      [&](platform::TStream& S, TIEProgressRec& R) { read(S, *FIEBitmap, *FParams, false, R); }, FileName);
}

// --- display-control files (metafiles: ie_io_metafile.cpp) ---------------------------

// The layer and vector-object files are read by a display control: the attached one when it
// can hold what the file holds, otherwise a temporary vector control whose image, objects
// drawn and layers merged, becomes the working image.
namespace {
// Gives null for a null view and for a view that is no TIEViewHost, so callers have one test for
// both.
TIEViewHost* ViewHostOf(TIEView* View) { return dynamic_cast<TIEViewHost*>(View); }

// The result is the host's own success; an id that is none of the three display-control formats
// gives false and leaves the stream unread.
bool LoadIntoHost(TIEViewHost& Host, platform::TStream& Stream, TIEFileType FileType) {
  switch (FileType) {
    case ioLYR: return Host.LoadFromStreamLYR(Stream);
    case ioIEV: return Host.LoadFromStreamIEV(Stream);
    case ioALL: return Host.LoadFromStreamALL(Stream);
    default: return false;
  }
}

// Objects drawn on the transparent canvas of an objects file must show: the pixels that
// drawing over a key colour changes are the ones the objects cover, and they become opaque.
void DrawObjectsOverTransparency(TIEViewHost& Host) {
  // Expects layer 0 to be a 24-bit image with an alpha channel, which RenderIntoImage has checked:
  // the loop below steps three bytes per pixel, and alpha is used without a test.
  TIEBitmap* image = Host.LayerBitmap(0);
  constexpr TColor Key = 0x010203;  // red 3, green 2, blue 1
  image->Fill(double(Key));
  Host.DrawObjectsOnImage(true);
  const int32_t w = image->Width(), h = image->Height();
  std::vector<uint8_t> covered(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(image->ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      // Pixels lie as blue, green, red, three bytes each, so pixel 10 starts at byte 30. One that
      // still holds 1, 2, 3 was not drawn on and gets alpha 0; any other gets 255.
      const uint8_t* p = row + size_t(x) * 3;
      covered[size_t(y) * size_t(w) + size_t(x)] = p[0] == 1 && p[1] == 2 && p[2] == 3 ? 0 : 255;
    }
  }
  // The first drawing served only to find the coverage. The second one, on white, gives the final
  // pixels, so soft edges mix with white and not with the dark key colour.
  image->Fill(double(0xFFFFFF));
  Host.DrawObjectsOnImage(true);
  TIEBitmap* alpha = image->GetAlphaChannel();
  // Copied row by row because the bitmap's rows may be padded, while covered holds w bytes per row
  // without gaps.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(alpha->ScanLine(y), covered.data() + size_t(y) * size_t(w), size_t(w));
  alpha->SyncFull();
}

// Leaves Host's working image as the file shows it: objects drawn, layers merged.
bool RenderIntoImage(TIEViewHost& Host, TIEFileType FileType) {
  switch (FileType) {
    case ioIEV:
      // A temporary control left unfitted (no alpha channel) had no objects: no image.
      if (!Host.FitImageToObjects() || !Host.LayerBitmap(0)->HasAlphaChannel() ||
          Host.LayerBitmap(0)->PixelFormat() != ie24RGB)
        return false;
      DrawObjectsOverTransparency(Host);
      return true;
    case ioLYR: return Host.FlattenLayers();
    case ioALL:
      // Layers are merged first and objects drawn on the result, so that no layer can cover an
      // object. If merging fails, nothing is drawn.
      if (!Host.FlattenLayers()) return false;
      Host.DrawObjectsOnImage(true);
      return true;
    default: return false;
  }
}
}  // namespace

// Runs entirely in the calling thread, as it does not use HandOff. The display controls write
// FileType on their way or not, so it is set both before and after the attached one has read.
void TVoradIrIO::LoadFromFileViewFormat(const std::string& FileName, TIEFileType FileType) {
  FParams->FileType = FileType;
  TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  TIEViewHost* attached = ViewHostOf(FAttachedVoradIr);
  // A layers file goes to any attached control that is a view host. The other two formats need one
  // that has objects; without it, a temporary control renders them into the working image.
  if (attached && (FileType == ioLYR || attached->HasObjects())) {
    // Two things can go wrong: the budget refuses the read, or the control reports a failure.
    // Starting from false makes a read that never set loaded count as failed.
    bool loaded = false;
    // An objects file sizes the control's image to its objects, which stay objects.
    Aborting = !ReadUnderBudget([&] {
      loaded = FileType == ioIEV ? attached->LoadObjectsFile(fs) : LoadIntoHost(*attached, fs, FileType);
    }) || !loaded;
    FParams->FileType = FileType;
    DoFinishWork();
    return;
  }
  // The factory is a pointer that may be unset, in which case there is no control to read the file
  // with.
  if (!IECreateTemporaryView) return Fail();
  std::unique_ptr<TIEView> view(IECreateTemporaryView());
  TIEViewHost* host = ViewHostOf(view.get());
  bool loaded = false;
  // The tests run from left to right, so a temporary view that is no host is never dereferenced.
  // Rendering follows only after a successful load, inside the same budget.
  Aborting = !host || !ReadUnderBudget([&] {
    loaded = LoadIntoHost(*host, fs, FileType) && RenderIntoImage(*host, FileType);
  }) || !loaded;
  // A copy the budget or the memory refuses fails the load, the working image as it was.
  if (!Aborting) Aborting = !FIEBitmap->Assign(host->LayerBitmap(0));
  // The attached view is told only after the copy has succeeded; after a failure it goes on
  // showing the unchanged image.
  if (!Aborting) UpdateAttachedImage();
  DoFinishWork();
}

// The stream form has no temporary control to fall back on: without an attached view host it
// fails, and what it loads stays in that control as layers or objects instead of being merged into
// one picture.
void TVoradIrIO::LoadFromStreamViewFormat(platform::TStream& Stream, TIEFileType FileType) {
  FParams->FileType = FileType;
  TIEViewHost* host = ViewHostOf(FAttachedVoradIr);
  if (!host) return Fail();
  Aborting = !LoadIntoHost(*host, Stream, FileType);
  FParams->FileType = FileType;
  DoFinishWork();
}

}  // namespace imaging
