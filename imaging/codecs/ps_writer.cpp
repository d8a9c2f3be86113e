/*
 * Turns bitmaps into PostScript pages and multi-page documents, and supplies the ASCII85,
 * run-length, CCITT and JPEG coding steps the pages use. A document is created, given pages and
 * closed in that order, with a record carrying the offset of the page count line and the offset
 * where the next page goes; both are revisited, so the stream must be seekable. For each page the
 * image data is coded into memory first, then the page text is written with filters that mirror
 * that coding, then the data is copied in. The compression in the params steers both the data and
 * the text, so the two sides must change together.
 */
#include "imaging/codecs/ps_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/codecs/tiff/tif_ccitt.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/datetime.h"

namespace imaging {

namespace {

using platform::TMemoryStream;

std::string IntStr(int64_t v) { return std::to_string(v); }

// False (and the abort flag set) when the handler changed the picture whose rows the loop
// reads: it stops there.
bool ReportRow(const TIEBitmapGuard& Sized, TIEProgressRec& Progress, int32_t Row) {
  // Progress.per1 must be set before the loop. Rows count from zero, so an image of 4 rows (per1 =
  // 25) reports 0, 25, 50 and 75.
  return !Progress.fOnProgress.Assigned() ||
         IEGuardedProgress(Sized, Progress, static_cast<int32_t>(Row * Progress.per1));
}

// A record without a flag pointer counts as not aborted.
bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

// ASCII85 of a whole block appended to Target; returns the group characters.
int64_t WriteAscii85Block(platform::TStream& Target, const uint8_t* Data, int64_t Length) {
  // An empty block writes nothing at all, not even the end marker.
  if (Length <= 0) return 0;
  std::vector<char> text(static_cast<size_t>(IEAscii85MaxSize(Length)));
  const uint8_t* src = Data;
  char* dst = text.data();
  int64_t groups = 0;
  // The encoder moves both pointers forward, so it gets src and dst rather than Data and the start
  // of the buffer. Its return value counts every byte to write, while groups leaves out line
  // breaks and the end marker.
  const int64_t n = IEAscii85Encode(src, Length, dst, groups);
  Target.WriteBuffer(text.data(), n);
  return groups;
}

// RunLength, then ASCII85, of a block; returns the group characters.
int64_t WriteRunLengthAscii85(platform::TStream& Target, const uint8_t* Data, int64_t Length) {
  std::vector<uint8_t> packed(static_cast<size_t>(IERunLengthMaxSize(Length)));
  const int64_t n = IERunLengthEncode(Data, Length, packed.data());
  return WriteAscii85Block(Target, packed.data(), n);
}

bool EncodeCCITTRows(bool Group4, platform::TStream& Target, TIEBitmap& Bitmap, TIEProgressRec& Progress) {
  auto* encode = Group4 ? IECCITTG4EncodeRow : IECCITTG3EncodeRow;
  std::atomic<bool> localAbort{false};
  // The row coders take a flag pointer, so a local flag stands in when the caller has none.
  std::atomic<bool>* abort = Progress.Aborting ? Progress.Aborting : &localAbort;
  // One coder state across the rows; a nil row ends the image.
  uint8_t* ref = nullptr;
  // These carry the unfinished bits from one row to the next, so they must not be reset inside the
  // loop.
  int32_t bits = 0;
  uint8_t pending = 0;
  const int32_t w = Bitmap.Width();
  for (int32_t y = 0; y < Bitmap.Height() && !*abort; ++y)
    encode(static_cast<const uint8_t*>(Bitmap.ScanLine(y)), w, Target, 1, abort, ref, bits, pending);
  // This also runs when the loop stopped early on the flag, so the coder is closed on both paths.
  encode(nullptr, w, Target, 1, abort, ref, bits, pending);
  return !*abort;
}

}  // namespace

bool IEEncodeCCITTRows(bool Group4, platform::TStream& Target, TIEBitmap& Bitmap, TIEProgressRec& Progress) {
  // Stays false unless the frame runs the body and the rows finish without an abort.
  bool result{};
  IEWriteFrame(Target, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { result = EncodeCCITTRows(Group4, S, Bitmap, R); });
  return result;
}

// Must match what IEWriteJPEGPage encodes, since the number goes into the page text. Colour spaces
// 3 and 4 count as three components because they are swapped for 2 there.
int32_t IEJPEGPageComponents(const TIOParamsVals& Params) { return Params.JPEGColorSpace == 1 ? 1 : 3; }

void IEWriteJPEGPage(platform::TStream& Target, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  // The caller's colour space is changed only for the length of the call and is put back on both
  // the normal and the exception path.
  const uint8_t saved = Params.JPEGColorSpace;
  if (saved == 3 || saved == 4) Params.JPEGColorSpace = 2;
  try {
    WriteJPEGStream(Target, Bitmap, Params, Progress);
  } catch (...) {
    Params.JPEGColorSpace = saved;
    throw;
  }
  Params.JPEGColorSpace = saved;
}

// The row loops here read only ie1g and ie24RGB, so other formats go through a copy. The result
// points either at Bitmap or into Copy, so Copy must outlive its use; it is null when the copy
// could not be made.
TIEBitmap* IEPageBitmap(TIEBitmap& Bitmap, std::unique_ptr<TIEBitmap>& Copy, const TIEProgressRec& Progress) {
  const TIEPixelFormat pf = Bitmap.PixelFormat();
  if (pf == ie1g || pf == ie24RGB) return &Bitmap;
  Copy = IEWriterCopy(Bitmap, ie24RGB, Progress);
  return Copy.get();
}

// Pads on the right: 12 at width 6 gives "12" and four blanks. The fixed length lets the page
// count be overwritten in place. A longer number is returned uncut.
std::string IEIntToStrPadded(int32_t Value, int32_t Width) {
  std::string s = std::to_string(Value);
  if (static_cast<int32_t>(s.size()) < Width) s.append(Width - s.size(), ' ');
  return s;
}

// --- encoders ----------------------------------------------------------------------

int32_t IEAscii85EncodeGroup(const uint8_t*& Source, int32_t N, char*& Dest) {
  // N is 1 to 4; missing bytes count as zero low-order bytes. "Man " packs to 1298230816, whose
  // base-85 digits 24, 73, 80, 78, 61 plus 33 give "9jqo^".
  uint32_t v = 0;
  for (int32_t i = 0; i < 4; ++i) v = (v << 8) | (i < N ? Source[i] : 0u);
  Source += N;
  // The short form stands for four zero bytes, so a shorter zero group must be spelled out: one
  // zero byte becomes "!!".
  if (v == 0 && N == 4) {
    *Dest++ = 'z';
    return 1;
  }
  static const uint32_t kDivisors[5] = {52200625u, 614125u, 7225u, 85u, 1u};
  // N bytes need N + 1 digits, and that count tells the decoder how many bytes to restore. A lone
  // 0xFF gives "rr".
  for (int32_t i = 0; i <= N; ++i) *Dest++ = static_cast<char>((v / kDivisors[i]) % 85 + 33);
  return N + 1;
}

// Source and Dest end up past what was read and written. GroupChars is added to, not reset, so the
// caller sets its starting value.
int64_t IEAscii85Encode(const uint8_t*& Source, int64_t Length, char*& Dest, int64_t& GroupChars) {
  int64_t written = 0;
  int32_t line = 0;
  int64_t left = Length;
  while (left > 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, 4));
    const int32_t c = IEAscii85EncodeGroup(Source, n, Dest);
    left -= n;
    written += c;
    GroupChars += c;
    line += c;
    // Breaks fall only between groups, so a broken line holds 75 to 79 characters.
    if (line >= 75) {
      *Dest++ = '\r';
      *Dest++ = '\n';
      written += 2;
      line = 0;
    }
  }
  // The end marker and its line break are four bytes without a terminating zero; Dest is not a C
  // string.
  std::memcpy(Dest, "~>\r\n", 4);
  Dest += 4;
  return written + 4;
}

// Upper bound: five characters per started group of four, two per possible line break, four for
// the end. For 100 bytes it gives 125 + 4 + 4 = 133, against at most 131 written.
int64_t IEAscii85MaxSize(int64_t Length) {
  const int64_t groups = 5 * ((Length + 3) / 4);
  return groups + 2 * (groups / 75 + 1) + 4;
}

// Dest must hold IERunLengthMaxSize(Length) bytes. "AAAB" becomes 254 'A' 0 'B' 128.
int64_t IERunLengthEncode(const uint8_t* Source, int64_t Length, uint8_t* Dest) {
  int64_t i = 0;
  int64_t j = 0;
  while (j < Length) {
    int32_t run = 1;
    while (j + run < Length && run < 128 && Source[j + run] == Source[j]) ++run;
    if (run >= 2) {
      // Runs of 2 to 128 give 255 down to 129 and literal blocks give 0 to 127, so a length byte
      // cannot be mistaken for the end mark 128.
      Dest[i++] = static_cast<uint8_t>(257 - run);
      Dest[i++] = Source[j];
      j += run;
      continue;
    }
    // A literal block runs while each byte differs from the one before it, so it ends with
    // the first byte of a following pair.
    int64_t k = j + 1;
    while (k < Length && k - j < 128 && Source[k] != Source[k - 1]) ++k;
    // "ABBC" therefore comes out as two literal blocks, "AB" and "BC", while "ABBB" gives the
    // literal "AB" and a run of two.
    const int32_t n = static_cast<int32_t>(k - j);
    Dest[i++] = static_cast<uint8_t>(n - 1);
    std::memcpy(Dest + i, Source + j, n);
    i += n;
    j = k;
  }
  // The end mark is written for empty input too, so the result is at least 1.
  Dest[i++] = 128;
  return i;
}

// Literal blocks end with the first byte of a pair, so a pattern like "ABBCCD..." costs
// three bytes for every two: the bound is that of one-byte literal blocks.
int64_t IERunLengthMaxSize(int64_t Length) { return 2 * Length + 1; }

// --- pages -------------------------------------------------------------------------

namespace {

// Returns group characters, not bytes; the byte count has to come from the size of Target.
int64_t WritePSImageData(platform::TStream& Target, TIEBitmap& Bitmap, TIOParamsVals& Params,
                         TIEProgressRec& Progress) {
  const int32_t w = Bitmap.Width();
  const int32_t h = Bitmap.Height();
  // An image without rows would otherwise divide by zero.
  Progress.per1 = h > 0 ? 100.0 / h : 0;
  int64_t groups = 0;
  const TIEBitmapGuard sized{&Bitmap};
  if (Bitmap.PixelFormat() == ie1g) {
    if (Params.PSCompression == 1 || Params.PSCompression == 2) {
      // The coded image is held in memory so that an abort leaves Target untouched.
      TMemoryStream coded;
      IEEncodeCCITTRows(Params.PSCompression == 1, coded, Bitmap, Progress);
      if (Aborted(Progress)) return 0;
      return WriteAscii85Block(Target, coded.Memory(), coded.Size());
    }
    const int32_t rowBytes = (w + 7) / 8;
    // A 1-bit image is coded as one block with one end marker, because the page text opens a
    // single filter chain for it.
    std::vector<uint8_t> block(static_cast<size_t>(rowBytes) * h);
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(block.data() + static_cast<size_t>(rowBytes) * y, Bitmap.ScanLine(y), rowBytes);
      if (!ReportRow(sized, Progress, y)) return 0;
    }
    return WriteRunLengthAscii85(Target, block.data(), static_cast<int64_t>(block.size()));
  }
  if (Params.PSCompression == 3) {
    TMemoryStream jpeg;
    IEWriteJPEGPage(jpeg, Bitmap, Params, Progress);
    if (Aborted(Progress)) return 0;
    return WriteAscii85Block(Target, jpeg.Memory(), jpeg.Size());
  }
  // Each row becomes three separately ended streams. The page text has one procedure per channel,
  // and each call opens new filters and reads one string of w bytes, so joining rows or channels
  // would break the reading.
  std::vector<uint8_t> channel(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
    // Pixels are stored blue first, so offsets 2, 1, 0 yield the red, green, blue order that the
    // page's procedures expect.
    for (int32_t offset = 2; offset >= 0; --offset) {
      for (int32_t x = 0; x < w; ++x) channel[x] = row[3 * x + offset];
      groups += WriteRunLengthAscii85(Target, channel.data(), w);
    }
    // Rows already coded stay in Target here, unlike in the branches that build the data in
    // memory.
    if (!ReportRow(sized, Progress, y)) return groups;
  }
  return groups;
}

}  // namespace

int64_t IEPSWriteImageData(platform::TStream& Target, TIEBitmap& Bitmap, TIOParamsVals& Params,
                           TIEProgressRec& Progress) {
  int64_t result{};
  IEWriteFrame(Target, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { result = WritePSImageData(S, Bitmap, Params, R); });
  return result;
}

namespace {

// Nothing reaches Stream until the image data is complete, so a failed copy or an abort while
// coding returns false with the page text not begun.
bool WritePSPage(platform::TStream& Stream, TIEBitmap& Source, TIOParamsVals& Params, TIEProgressRec& Progress,
                 int32_t PageNumber, int32_t PaperWidth, int32_t PaperHeight) {
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* page = IEPageBitmap(Source, copy, Progress);
  if (!page) return false;
  TIEBitmap& Bitmap = *page;
  const int32_t w = Bitmap.Width();
  const int32_t h = Bitmap.Height();
  const bool oneBit = Bitmap.PixelFormat() == ie1g;
  int32_t fw = 0;
  int32_t fh = 0;
  IEFitSize(w, h, PaperWidth, PaperHeight, fw, fh);
  // These two stay changed in the caller's params after the page; only PSCompression is restored.
  Params.BitsPerSample = oneBit ? 1 : 8;
  Params.SamplesPerPixel = oneBit ? 1 : 3;
  // A 1-bit page has no JPEG form: it is written run-length coded instead of without data.
  const uint8_t compression = oneBit && Params.PSCompression == 3 ? 0 : Params.PSCompression;
  // IEPSWriteImageData takes the compression from the params, so the page's own choice is put
  // there for the call and removed again even on an exception.
  const uint8_t saved = Params.PSCompression;
  Params.PSCompression = compression;

  // The data comes first: its size precedes it in the page text.
  TMemoryStream data;
  data.SetCapacity(8388608);
  int32_t jpegComponents = 3;
  try {
    IEPSWriteImageData(data, Bitmap, Params, Progress);
    if (!oneBit && compression == 3) jpegComponents = IEJPEGPageComponents(Params);
  } catch (...) {
    Params.PSCompression = saved;
    throw;
  }
  Params.PSCompression = saved;
  if (Aborted(Progress)) return false;
  // Trims the 8 MiB reserve to the bytes in use.
  data.SetCapacity(data.Size());

  IEStreamWriteLine(Stream, "%%Page: " + IntStr(PageNumber) + " " + IntStr(PageNumber));
  // The origin moves to the top of the paper and the negative vertical scale draws downwards, so
  // the first row lands on top. With a paper height of 842 and fh of 400 the picture spans 842
  // down to 442.
  IEStreamWriteLine(Stream, "0 " + IntStr(PaperHeight) + " translate");
  IEStreamWriteLine(Stream, IntStr(fw) + " -" + IntStr(fh) + " scale");
  // From here the lines leave operands on the PostScript stack for the image operator: width,
  // height, bits, matrix, then the data source. Their order is fixed.
  IEStreamWriteLine(Stream, IntStr(w) + " " + IntStr(h) + " " + (oneBit ? "1" : "8"));
  IEStreamWriteLine(Stream, "[ " + IntStr(w) + " 0 0 " + IntStr(h) + " 0 0 ]");
  if (!oneBit && compression == 3) {
    IEStreamWriteLine(Stream, "currentfile /ASCII85Decode filter << >> /DCTDecode filter");
    // "false" announces one source that carries all components, unlike the "true 3" form with a
    // procedure per channel.
    IEStreamWriteLine(Stream, "false " + IntStr(jpegComponents));
  } else if (!oneBit) {
    // Each string holds exactly one row of one channel, which sets how much a procedure reads per
    // call.
    for (const char* c : {"r", "g", "b"}) IEStreamWriteLine(Stream, std::string("/") + c + "str " + IntStr(w) + " string def");
    for (const char* c : {"r", "g", "b"})
      IEStreamWriteLine(Stream, std::string("{currentfile /ASCII85Decode filter /RunLengthDecode filter ") + c +
                                    "str readstring pop}");
    IEStreamWriteLine(Stream, "true 3");
  } else if (compression == 0) {
    IEStreamWriteLine(Stream, "currentfile /ASCII85Decode filter /RunLengthDecode filter");
  } else {
    // /K must agree with the coder picked in WritePSImageData: -1 for Group 4 under compression 1,
    // and 1 for the Group 3 coder. With /EndOfBlock false the decoder stops after /Rows rows, so
    // the size must be exact.
    IEStreamWriteLine(Stream, std::string("currentfile /ASCII85Decode filter << /K ") +
                                  (compression == 1 ? "-1" : "1") + " /BlackIs1 true /Columns " + IntStr(w) +
                                  " /Rows " + IntStr(h) +
                                  " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> "
                                  "/CCITTFaxDecode filter");
  }
  // The count is the bytes that follow the operator line, line breaks and end markers
  // included, as readers that skip the data rely on.
  IEStreamWriteLine(Stream, "%%BeginData:      " + IntStr(data.Size()) + " ASCII Bytes");
  // The filters read the current file straight after this operator, so no other line may come
  // between it and the data.
  IEStreamWriteLine(Stream, oneBit ? "image" : "colorimage");
  IECopyStream(Stream, data, 0);
  IEStreamWriteLine(Stream, "%%EndData");
  IEStreamWriteLine(Stream, "showpage");
  return true;
}

}  // namespace

bool IEPSWritePage(platform::TStream& Stream, TIEBitmap& Source, TIOParamsVals& Params, TIEProgressRec& Progress,
                   int32_t PageNumber, int32_t PaperWidth, int32_t PaperHeight) {
  bool result{};
  IEWriteFrame(Stream, &Source, Progress, [&](platform::TStream& S, TIEProgressRec& R) {
    result = WritePSPage(S, Source, Params, R, PageNumber, PaperWidth, PaperHeight);
  });
  return result;
}

// --- documents ---------------------------------------------------------------------

std::unique_ptr<TIEPSDocumentRec> IEPSCreate(platform::TStream& Stream, TIOParamsVals& Params) {
  auto doc = std::make_unique<TIEPSDocumentRec>();
  IEStreamWriteLine(Stream, "%!PS-Adobe-3.0");
  IEStreamWriteLine(Stream, "%%Creator: VoradIr by ZaVeduduzizi");
  // A line break in the title would end the comment and let the rest run as program text.
  std::string title = Params.PSTitle;
  for (char& c : title)
    if (c == '\r' || c == '\n') c = ' ';
  IEStreamWriteLine(Stream, "%%Title: " + title);
  IEStreamWriteLine(Stream,
                    "%%CreationDate: " + platform::FormatDateTime("ddd mmm dd hh:nn:ss yyyy", platform::Now()));
  IEStreamWriteLine(Stream, "%%DocumentData: Clean7Bit");
  IEStreamWriteLine(Stream, "%%LanguageLevel: 2");
  // Marks the start of the count line, which IEPSAddPage later reads back and overwrites.
  doc->CountPosition = Stream.Position();
  IEStreamWriteLine(Stream, "%%Pages: " + IEIntToStrPadded(0, 6));
  // Widened to 64 bits before the subtraction so that it cannot overflow.
  IEStreamWriteLine(Stream,
                    "%%BoundingBox: 0 0 " + IntStr(int64_t(Params.PSWidth) - 1) + " " + IntStr(int64_t(Params.PSHeight) - 1));
  IEStreamWriteLine(Stream, "%%EndComments");
  // The first page starts here.
  doc->EndPosition = Stream.Position();
  return doc;
}

void IEPSAddPage(TIEPSDocumentRec& Doc, platform::TStream& Stream, TIEBitmap& Bitmap, TIEProgressRec& Progress,
                 TIOParamsVals& Params) {
  // The page count is rewritten where the header put it.
  if (IEWritePartRefused(Stream, Bitmap, Progress)) return;
  Stream.SetPosition(Doc.CountPosition);
  // "%%Pages: " takes nine characters, so the count begins at line + 9 and its padding is trimmed
  // before parsing. A new document reads 0 and its first page gets number 1.
  char line[15] = {};
  const int64_t got = Stream.Read(line, 15);
  int32_t n = 1;
  if (got == 15) {
    std::string field(line + 9, 5);
    const size_t a = field.find_first_not_of(' ');
    const size_t b = field.find_last_not_of(' ');
    field = a == std::string::npos ? std::string() : field.substr(a, b - a + 1);
    try {
      size_t used = 0;
      n = std::stoi(field, &used);
      // std::stoi accepts a number followed by other text, so a field not consumed whole is
      // rejected.
      if (used != field.size()) n = 1;
    } catch (...) {
      n = 1;
    }
  }
  Stream.SetPosition(Doc.EndPosition);
  if (!IEPSWritePage(Stream, Bitmap, Params, Progress, n + 1, Params.PSWidth, Params.PSHeight)) {
    // EndPosition and the count line are left as they were, so the next page or the trailer
    // overwrites whatever the failed page wrote.
    Stream.SetPosition(Doc.EndPosition);
    return;
  }
  const int64_t end = Stream.Position();
  Stream.SetPosition(Doc.CountPosition);
  // The count is raised only after the page is complete, and the padding keeps the line as long as
  // the one it replaces.
  IEStreamWriteLine(Stream, "%%Pages: " + IEIntToStrPadded(n + 1, 6));
  Doc.EndPosition = end;
  Stream.SetPosition(end);
}

// Does nothing for a null document, and resets the pointer, so a second call has no effect. The
// trailer goes after the last completed page.
void IEPSClose(std::unique_ptr<TIEPSDocumentRec>& Doc, platform::TStream& Stream) {
  if (!Doc) return;
  Stream.SetPosition(Doc->EndPosition);
  IEStreamWriteLine(Stream, "%%Trailer");
  IEStreamWriteLine(Stream, "%%EOF");
  Doc.reset();
}

namespace {

void WritePS(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  // The page's 24-bit copy is made before the document starts: one that cannot be made writes
  // nothing, with the abort flag.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* page = IEPageBitmap(Bitmap, copy, Progress);
  if (!page) return;
  std::unique_ptr<TIEPSDocumentRec> doc = IEPSCreate(Stream, Params);
  // The page is already in a format IEPageBitmap accepts, so no second copy is made further down.
  IEPSAddPage(*doc, Stream, *page, Progress, Params);
  // Also runs when the page failed, which leaves a header and trailer without pages.
  IEPSClose(doc, Stream);
}

}  // namespace

// The frame spans header, page and trailer; the page and its image data open their own frames
// inside it.
void WritePSStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WritePS(S, Bitmap, Params, R); });
}

}  // namespace imaging
