/*
 * Builds a PDF document in memory, one picture to a page, and then writes it out front to back.
 * IEPDFCreate makes the catalog and the common resources, IEPDFAddPage encodes a bitmap and adds
 * its image, content and page objects, and IEPDFClose adds the page tree and document information
 * before writing header, objects, cross-reference table and trailer. Objects are numbered by their
 * place in the document's list, so an object has to be added before a reference to it is made.
 * WritePDFStream runs these steps for a single bitmap.
 */
#include "imaging/codecs/pdf/pdf_writer.h"

#include <atomic>
#include <cstring>
#include <functional>

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/codecs/ps_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/datetime.h"

namespace imaging {

namespace {

using platform::TMemoryStream;

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

TIEPDFNameObject* Name(const std::string& s) { return new TIEPDFNameObject(s); }
TIEPDFNumericObject* Num(double v) { return new TIEPDFNumericObject(v); }
// Copies the number o has now, so o must have gone through IEPDFAddObject; before that its Number
// is 0.
TIEPDFRefObject* Ref(const TIEPDFObject* o) { return new TIEPDFRefObject(o->Number, 0); }

TIEPDFArrayObject* NameArray(std::initializer_list<const char*> Names) {
  auto* a = new TIEPDFArrayObject();
  for (const char* n : Names) a->Add(Name(n));
  return a;
}

// Rows through the LZW encoder hook with one shared state, then its end call.
bool EncodeLZW(TIOParamsVals& Params, TIEProgressRec& Progress, TMemoryStream& Target, int32_t Height,
               const std::function<const uint8_t*(int32_t)>& RowOf, int32_t RowBytes) {
  if (!Params.TIFFLZWCompress) {
    Progress.Abort();
    return false;
  }
  void* state = nullptr;
  for (int32_t y = 0; y < Height; ++y) Params.TIFFLZWCompress(RowOf(y), RowBytes, Target, state);
  Params.TIFFLZWCompress(nullptr, 0, Target, state);
  return !Aborted(Progress);
}

// The image XObject of a page, or nil when its encoder is missing or failed.
std::unique_ptr<TIEPDFStreamObject> MakeImage(TIEBitmap& Source, TIOParamsVals& Params, TIEProgressRec& Progress) {
  // An empty image has no page form (a zero Width is not allowed).
  if (Source.Width() <= 0 || Source.Height() <= 0) {
    Progress.Abort();
    return nullptr;
  }
  std::unique_ptr<TIEBitmap> copy;
  // copy may own the bitmap that page points at, so it has to outlive the use of Bitmap below.
  TIEBitmap* page = IEPageBitmap(Source, copy, Progress);
  if (!page) return nullptr;
  TIEBitmap& Bitmap = *page;
  const int32_t w = Bitmap.Width();
  const int32_t h = Bitmap.Height();
  auto image = std::make_unique<TIEPDFStreamObject>();
  TIEPDFDictionaryObject& d = *image->Dictionary;
  if (Bitmap.PixelFormat() == ie1g) {
    Params.BitsPerSample = 1;
    Params.SamplesPerPixel = 1;
    // Value 4 is JPEG in the colour branch and has no 1-bit form here, so it becomes 3, a CCITT
    // coding. The change stays in Params.
    if (Params.PDFCompression == 4) Params.PDFCompression = 3;
    const int32_t rowBytes = (w + 7) / 8;
    auto rowOf = [&](int32_t y) { return static_cast<const uint8_t*>(Bitmap.ScanLine(y)); };
    switch (Params.PDFCompression) {
      case 1: {
        std::vector<uint8_t> block(static_cast<size_t>(rowBytes) * h);
        for (int32_t y = 0; y < h; ++y) std::memcpy(block.data() + static_cast<size_t>(rowBytes) * y, rowOf(y), rowBytes);
        // Data is first sized for the worst case; the inner call then encodes into it and returns
        // the real length, to which the outer resize cuts it.
        image->Data.resize(static_cast<size_t>(IERunLengthMaxSize(static_cast<int64_t>(block.size()))));
        image->Data.resize(
            static_cast<size_t>(IERunLengthEncode(block.data(), static_cast<int64_t>(block.size()), image->Data.data())));
        d.Add("Filter", NameArray({"RunLengthDecode"}));
        break;
      }
      case 2:
      case 3: {
        TMemoryStream coded;
        if (!IEEncodeCCITTRows(Params.PDFCompression == 2, coded, Bitmap, Progress)) return nullptr;
        image->Data.assign(coded.Memory(), coded.Memory() + coded.Size());
        d.Add("Filter", Name("CCITTFaxDecode"));
        auto* parms = new TIEPDFDictionaryObject();
        // These entries must match what IEEncodeCCITTRows wrote. K is -1 for purely
        // two-dimensional coding and 1 for mixed rows; with EndOfBlock false the decoder goes by
        // Rows to find the end.
        parms->Add("K", Num(Params.PDFCompression == 2 ? -1 : 1));
        parms->Add("BlackIs1", new TIEPDFBooleanObject(true));
        parms->Add("Columns", Num(w));
        parms->Add("Rows", Num(h));
        parms->Add("EndOfLine", new TIEPDFBooleanObject(false));
        parms->Add("Uncompressed", new TIEPDFBooleanObject(true));
        parms->Add("EncodedByteAlign", new TIEPDFBooleanObject(false));
        parms->Add("EndOfBlock", new TIEPDFBooleanObject(false));
        d.Add("DecodeParms", parms);
        break;
      }
      case 5: {
        TMemoryStream coded;
        if (!EncodeLZW(Params, Progress, coded, h, rowOf, rowBytes)) return nullptr;
        image->Data.assign(coded.Memory(), coded.Memory() + coded.Size());
        d.Add("Filter", Name("LZWDecode"));
        break;
      }
      default:
        image->Data.resize(static_cast<size_t>(rowBytes) * h);
        for (int32_t y = 0; y < h; ++y)
          std::memcpy(image->Data.data() + static_cast<size_t>(rowBytes) * y, rowOf(y), rowBytes);
        break;
    }
    d.Add("ColorSpace", Name("DeviceGray"));
    d.Add("BitsPerComponent", Num(1));
  } else {
    Params.BitsPerSample = 8;
    Params.SamplesPerPixel = 3;
    // One row buffer serves the whole page: an rgbRow call overwrites the row before, so its
    // result must be used up before the next call. Pixels are turned from blue first to the
    // red-first order of DeviceRGB.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * 3);
    auto rgbRow = [&](int32_t y) {
      const auto* src = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
      for (int32_t x = 0; x < w; ++x) {
        rgb[3 * x] = src[3 * x + 2];
        rgb[3 * x + 1] = src[3 * x + 1];
        rgb[3 * x + 2] = src[3 * x];
      }
      return static_cast<const uint8_t*>(rgb.data());
    };
    if (Params.PDFCompression == 5) {
      TMemoryStream coded;
      if (!EncodeLZW(Params, Progress, coded, h, rgbRow, 3 * w)) return nullptr;
      image->Data.assign(coded.Memory(), coded.Memory() + coded.Size());
      d.Add("Filter", Name("LZWDecode"));
      d.Add("ColorSpace", Name("DeviceRGB"));
    } else if (Params.PDFCompression == 4) {
      TMemoryStream jpeg;
      IEWriteJPEGPage(jpeg, Bitmap, Params, Progress);
      if (Aborted(Progress)) return nullptr;
      image->Data.assign(jpeg.Memory(), jpeg.Memory() + jpeg.Size());
      d.Add("Filter", Name("DCTDecode"));
      // The colour space has to agree with the JPEG data: one component gives DeviceGray, another
      // count DeviceRGB.
      d.Add("ColorSpace", Name(IEJPEGPageComponents(Params) == 1 ? "DeviceGray" : "DeviceRGB"));
    } else {
      // Values other than 4 and 5 end here, 1 to 3 included, and get no Filter entry. The size is
      // computed in size_t: 30000 x 30000 pixels need 2,700,000,000 bytes, more than an int32_t
      // holds.
      image->Data.resize(static_cast<size_t>(w) * 3 * h);
      for (int32_t y = 0; y < h; ++y) std::memcpy(image->Data.data() + static_cast<size_t>(w) * 3 * y, rgbRow(y), 3 * size_t(w));
      d.Add("ColorSpace", Name("DeviceRGB"));
    }
    d.Add("BitsPerComponent", Num(8));
  }
  d.Insert(0, "Type", Name("XObject"));
  d.Insert(1, "Subtype", Name("Image"));
  d.Add("Width", Num(w));
  d.Add("Height", Num(h));
  return image;
}

}  // namespace

std::string IEPadLeft(const std::string& Text, int32_t Width, char Ch) {
  // Text that already fills Width is returned uncut, which also keeps the unsigned subtraction
  // below from wrapping. "1234" padded to 10 with '0' gives "0000001234".
  if (static_cast<int32_t>(Text.size()) >= Width) return Text;
  return std::string(Width - Text.size(), Ch) + Text;
}

void IEPDFAddObject(std::vector<TIEPDFObject*>& Objects, TIEPDFObject* Obj) {
  Objects.push_back(Obj);
  // The size after the push is the 1-based place, so the first object gets 1.
  Obj->Number = static_cast<int32_t>(Objects.size());
}

// Objects is not walked here: it lists the same pointers again and, after IEPDFClose, two that
// belong to that function. Pages point to their image resources and contents by Ref elements, so
// deleting a page leaves those alone.
TIEPDFDocumentRec::~TIEPDFDocumentRec() {
  for (auto* p : Pages) delete p;
  delete Resources;
  for (auto* c : Contents) delete c;
  for (auto* i : Images) delete i;
  delete Catalog;
}

std::unique_ptr<TIEPDFDocumentRec> IEPDFCreate() {
  auto doc = std::make_unique<TIEPDFDocumentRec>();
  doc->Catalog = new TIEPDFDictionaryObject();
  doc->Catalog->Add("Type", Name("Catalog"));
  // The catalog must be added first: the trailer names object 1 as the root.
  IEPDFAddObject(doc->Objects, doc->Catalog);
  doc->Resources = new TIEPDFDictionaryObject();
  doc->Resources->Shared = true;
  doc->Resources->Add("ProcSet", NameArray({"PDF", "ImageB"}));
  doc->Resources->Add("XObject", new TIEPDFDictionaryObject());
  IEPDFAddObject(doc->Objects, doc->Resources);
  return doc;
}

void IEPDFAddPage(TIEPDFDocumentRec& Doc, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  if (IEWriteRefused(Bitmap, Progress)) return;
  std::unique_ptr<TIEPDFStreamObject> image = MakeImage(Bitmap, Params, Progress);
  // Doc has not been touched up to here, so a page that fails leaves it as it was.
  if (!image) return;
  const int32_t pw = Params.PDFWidth;
  const int32_t ph = Params.PDFHeight;
  TIEPDFStreamObject* img = image.release();
  IEPDFAddObject(Doc.Objects, img);
  Doc.Images.push_back(img);
  const int32_t n = static_cast<int32_t>(Doc.Images.size());

  int32_t fw = 0;
  int32_t fh = 0;
  IEFitSize(Bitmap.Width(), Bitmap.Height(), pw, ph, fw, fh);
  // The matrix scales the image's unit square to fw x fh and, as PDF counts y from the bottom,
  // lifts it by ph - fh to the top edge. An image fitted to 600 x 400 on a 600 x 800 page gives
  // "600 0 0 400 0 400 cm". The name after it must equal the key added to xobjects below, lm1 for
  // the first image.
  const std::string text = "q\n" + std::to_string(fw) + " 0 0 " + std::to_string(fh) + " 0 " +
                           std::to_string(int64_t(ph) - fh) + " cm\n/lm" + std::to_string(n) + " Do\nQ";
  auto* content = new TIEPDFStreamObject(text.data(), static_cast<int64_t>(text.size()));
  IEPDFAddObject(Doc.Objects, content);
  Doc.Contents.push_back(content);

  auto* xobjects = static_cast<TIEPDFDictionaryObject*>(Doc.Resources->Get("XObject"));
  xobjects->Add("lm" + std::to_string(n), Ref(img));

  auto* page = new TIEPDFDictionaryObject();
  page->Add("Type", Name("Page"));
  page->Add("Resources", Ref(Doc.Resources));
  auto* box = new TIEPDFArrayObject();
  for (int32_t v : {0, 0, pw, ph}) box->Add(Num(v));
  page->Add("MediaBox", box);
  page->Add("Contents", Ref(content));
  IEPDFAddObject(Doc.Objects, page);
  Doc.Pages.push_back(page);
}

void IEPDFWriteHeader(platform::TStream& Stream) {
  IEStreamWriteLineLF(Stream, "%PDF-1.4");
  // A comment of bytes above 127 tells transfer programs that the file is binary.
  IEStreamWriteLineLF(Stream, "%\xC8\xD2\xF0\xFE");
}

void IEPDFWriteObjects(platform::TStream& Stream, const std::vector<TIEPDFObject*>& Objects) {
  for (TIEPDFObject* o : Objects) {
    const int64_t p = Stream.Position();
    IEStreamWriteLineLF(Stream, std::to_string(o->Number) + " 0 obj");
    o->Write(Stream);
    IEStreamWriteLineLF(Stream, "");
    IEStreamWriteLineLF(Stream, "endobj");
    // Write has set Offset to the object's body, behind the "obj" line. The cross-reference table
    // needs the start of that line, so p is stored last.
    o->Offset = p;
  }
}

bool IEPDFWriteXRefAndTrailer(platform::TStream& Stream, const std::vector<TIEPDFObject*>& Objects,
                              const TIEPDFDictionaryObject& Info) {
  // Each entry holds its offset in ten digits; a position the stream could not tell (-1) is none.
  for (const TIEPDFObject* o : Objects)
    if (o->Offset < 0 || o->Offset > IEPDFMaxOffset) return false;
  const int64_t x = Stream.Position();
  if (x < 0) return false;
  // One more than the number of objects, to count the free entry 0.
  const std::string size = std::to_string(Objects.size() + 1);
  IEStreamWriteLineLF(Stream, "xref");
  IEStreamWriteLineLF(Stream, "0 " + size);
  IEStreamWriteLineLF(Stream, "0000000000 65535 f ");
  // An entry must take exactly 20 bytes, which is why a space stands before the line feed. Offset
  // 1234 becomes "0000001234 00000 n ", 19 characters and the line feed. The entries follow the
  // list order, which is also the order of the object numbers.
  for (TIEPDFObject* o : Objects) IEStreamWriteLineLF(Stream, IEPadLeft(std::to_string(o->Offset), 10, '0') + " 00000 n ");
  IEStreamWriteLineLF(Stream, "trailer");
  IEStreamWriteLineLF(Stream, "<< /Size " + size);
  IEStreamWriteLineLF(Stream, "/Root 1 0 R");
  IEStreamWriteLineLF(Stream, "/Info " + std::to_string(Info.Number) + " 0 R");
  IEStreamWriteLineLF(Stream, ">>");
  IEStreamWriteLineLF(Stream, "startxref");
  IEStreamWriteLineLF(Stream, std::to_string(x));
  IEStreamWriteLineLF(Stream, "%%EOF");
  return true;
}

bool IEPDFClose(std::unique_ptr<TIEPDFDocumentRec>& Doc, platform::TStream& Stream, TIOParamsVals& Params) {
  if (!Doc) return true;
  // Taking the document over leaves the caller's pointer null whatever the result, so a second
  // call finds nothing to close.
  std::unique_ptr<TIEPDFDocumentRec> doc = std::move(Doc);
  auto tree = std::make_unique<TIEPDFDictionaryObject>();
  // The tree gets its number before anything refers to it. It is freed by this function, since the
  // document's destructor does not know it.
  IEPDFAddObject(doc->Objects, tree.get());
  tree->Add("Type", Name("Pages"));
  auto* kids = new TIEPDFArrayObject();
  for (TIEPDFDictionaryObject* p : doc->Pages) kids->Add(Ref(p));
  tree->Add("Kids", kids);
  tree->Add("Count", Num(static_cast<double>(doc->Pages.size())));
  // Pages get their Parent only now, because the tree is numbered after the last page.
  for (TIEPDFDictionaryObject* p : doc->Pages) p->Add("Parent", Ref(tree.get()));
  doc->Catalog->Add("Pages", Ref(tree.get()));

  auto info = std::make_unique<TIEPDFDictionaryObject>();
  const std::pair<const char*, const std::string*> texts[] = {
      {"Title", &Params.PDFTitle},       {"Author", &Params.PDFAuthor},   {"Subject", &Params.PDFSubject},
      {"Keywords", &Params.PDFKeywords}, {"Creator", &Params.PDFCreator}, {"Producer", &Params.PDFProducer}};
  for (const auto& t : texts)
    if (!t.second->empty()) info->Add(t.first, new TIEPDFStringObject(*t.second));
  info->Add("CreationDate",
            new TIEPDFStringObject("D:" + platform::FormatDateTime("yyyymmddhhnnss", platform::Now())));
  IEPDFAddObject(doc->Objects, info.get());

  // The offsets are the stream's positions; one that cannot tell them (a pipe) is written
  // through memory, where they count from the header.
  std::atomic<bool> failed{false};
  // This function is given no progress record, so a local flag lets the lambda report a failed
  // cross-reference table.
  TIEProgressRec rec;
  rec.Aborting = &failed;
  return IEWriteFrame(Stream, nullptr, rec, [&](platform::TStream& S, TIEProgressRec& R) {
    IEPDFWriteHeader(S);
    IEPDFWriteObjects(S, doc->Objects);
    if (!IEPDFWriteXRefAndTrailer(S, doc->Objects, *info)) R.Abort();
  });
}

void WritePDFStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress, [&](platform::TStream& S, TIEProgressRec& R) {
    std::unique_ptr<TIEPDFDocumentRec> doc = IEPDFCreate();
    // IEPDFAddPage returns nothing, so both the flag and the page list are checked afterwards:
    // Aborted is false when no flag is attached.
    IEPDFAddPage(*doc, Bitmap, Params, R);
    // A page that could not be made (its 24-bit copy refused, say) writes no document.
    if (Aborted(R) || doc->Pages.empty()) return R.Abort();
    if (!IEPDFClose(doc, S, Params)) R.Abort();
  });
}

}  // namespace imaging
