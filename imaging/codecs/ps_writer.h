// PostScript Level 2 writer: one page per image, the image fitted to the paper and drawn
// by `image` (1-bit) or `colorimage` (24-bit) from inline ASCII85 data. Pages can be
// appended to an open document, which rewrites the page count in place. Also the two text
// encoders shared with the PDF writer (ASCII85, RunLength).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

// Where an open document keeps its page count and where its next page goes.
struct TIEPSDocumentRec {
  int64_t CountPosition = 0;
  int64_t EndPosition = 0;
};

// Writes the document header at the stream position. Pages rewrite the count line, so the
// stream must allow seeking and reading back: on a stream that cannot seek (a pipe) every page
// is refused and the document stays one of no pages (WritePSStream writes one page anywhere).
std::unique_ptr<TIEPSDocumentRec> IEPSCreate(platform::TStream& Stream, TIOParamsVals& Params);
// Appends one page (ie1g or ie24RGB bitmap). When the encoder it needs is missing, or the
// stream cannot seek, the abort flag is set and the document is left as it was.
void IEPSAddPage(TIEPSDocumentRec& Doc, platform::TStream& Stream, TIEBitmap& Bitmap, TIEProgressRec& Progress,
                 TIOParamsVals& Params);
// Writes the trailer at the end position and frees the record; nil does nothing.
void IEPSClose(std::unique_ptr<TIEPSDocumentRec>& Doc, platform::TStream& Stream);
// A whole one-page document.
void WritePSStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);

// The text of page PageNumber; false (nothing written) when the data could not be encoded.
bool IEPSWritePage(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                   int32_t PageNumber, int32_t PaperWidth, int32_t PaperHeight);
// The encoded data of a page; returns the count of ASCII85 group characters.
int64_t IEPSWriteImageData(platform::TStream& Target, TIEBitmap& Bitmap, TIOParamsVals& Params,
                           TIEProgressRec& Progress);

// ASCII85 of Length (>= 1) bytes, with CR LF after every 75 or more group characters and
// "~>" CR LF at the end. Source and Dest move on; GroupChars grows by the group characters.
// Returns every character written. Dest must hold IEAscii85MaxSize(Length) characters. Counts
// are 64-bit: a page's data may pass 2 GiB.
int64_t IEAscii85Encode(const uint8_t*& Source, int64_t Length, char*& Dest, int64_t& GroupChars);
// One group of N (1 to 4) bytes; returns its characters.
int32_t IEAscii85EncodeGroup(const uint8_t*& Source, int32_t N, char*& Dest);
int64_t IEAscii85MaxSize(int64_t Length);
// RunLength (PackBits-style) code of Length bytes, ended by 128. Dest must hold
// IERunLengthMaxSize(Length) bytes. Returns the bytes written.
int64_t IERunLengthEncode(const uint8_t* Source, int64_t Length, uint8_t* Dest);
int64_t IERunLengthMaxSize(int64_t Length);
// Decimal text padded on the right with spaces to at least Width characters.
std::string IEIntToStrPadded(int32_t Value, int32_t Width);

// JPEG data of a PostScript or PDF page. Pages declare grey or colour only, so the CMYK
// settings are written as YCbCr (a page would otherwise print with inverted inks).
void IEWriteJPEGPage(platform::TStream& Target, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// The colour components of that data: 1 for grey, else 3.
int32_t IEJPEGPageComponents(const TIOParamsVals& Params);

// The 1-bit rows of Bitmap through the CCITT Group 4 (Group4) or Group 3 row coder; false
// when the coder aborted.
bool IEEncodeCCITTRows(bool Group4, platform::TStream& Target, TIEBitmap& Bitmap, TIEProgressRec& Progress);

// The bitmap a page shows: Bitmap itself when ie1g or ie24RGB, else an ie24RGB copy made in
// Copy (the writers read rows of those two layouts only). Nil, with the abort flag of Progress
// set, when the copy cannot be made: the page is then not written.
[[nodiscard]] TIEBitmap* IEPageBitmap(TIEBitmap& Bitmap, std::unique_ptr<TIEBitmap>& Copy,
                                      const TIEProgressRec& Progress);


}  // namespace imaging
