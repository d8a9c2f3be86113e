// PDF 1.4 writer: one page per image, the image fitted to the paper through an image
// XObject. The document is built in memory as a tree of PDF objects and written in one pass
// when it is closed, so every cross-reference offset is the position its object was
// written at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/pdf/pdf_objects.h"
#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

struct TIEPDFDocumentRec {
  TIEPDFDocumentRec() = default;
  ~TIEPDFDocumentRec();
  TIEPDFDocumentRec(const TIEPDFDocumentRec&) = delete;
  TIEPDFDocumentRec& operator=(const TIEPDFDocumentRec&) = delete;

  // Every indirect object in number order (not owned).
  std::vector<TIEPDFObject*> Objects;
  // Owned.
  std::vector<TIEPDFDictionaryObject*> Pages;
  std::vector<TIEPDFStreamObject*> Images;
  std::vector<TIEPDFStreamObject*> Contents;
  TIEPDFDictionaryObject* Resources = nullptr;
  TIEPDFDictionaryObject* Catalog = nullptr;
};

// An empty document: catalog (object 1) and the shared resources (object 2).
std::unique_ptr<TIEPDFDocumentRec> IEPDFCreate();
// Image XObject, content stream and page dictionary of one page (ie1g or ie24RGB). When the
// encoder the setting asks for is missing the abort flag is set and no page is added.
void IEPDFAddPage(TIEPDFDocumentRec& Doc, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// Page tree, information dictionary and the whole file; then frees the document. Nil does
// nothing. The offsets are Stream's positions; on a stream that cannot seek (a pipe) they count
// from the file's header. False when an object lies past what the cross-reference table can
// hold (IEPDFMaxOffset): the file then has no table (and a stream that cannot seek gets nothing).
bool IEPDFClose(std::unique_ptr<TIEPDFDocumentRec>& Doc, platform::TStream& Stream, TIOParamsVals& Params);
void WritePDFStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);

// Appends Obj and gives it the new count as its number.
void IEPDFAddObject(std::vector<TIEPDFObject*>& Objects, TIEPDFObject* Obj);
void IEPDFWriteHeader(platform::TStream& Stream);
void IEPDFWriteObjects(platform::TStream& Stream, const std::vector<TIEPDFObject*>& Objects);
// The largest offset a cross-reference entry holds (ten digits).
constexpr int64_t IEPDFMaxOffset = 9999999999;
// The offsets and the table's own place are the stream's positions. False, writing nothing,
// when an object's offset is past IEPDFMaxOffset, or one of them was not told (-1: a stream that
// cannot seek; IEPDFClose writes to such a stream through memory).
bool IEPDFWriteXRefAndTrailer(platform::TStream& Stream, const std::vector<TIEPDFObject*>& Objects,
                              const TIEPDFDictionaryObject& Info);
// Prepends Ch until Text has at least Width characters.
std::string IEPadLeft(const std::string& Text, int32_t Width, char Ch);

}  // namespace imaging
