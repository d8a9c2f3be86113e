#include <gtest/gtest.h>

#include "imaging/codecs/gif/gif_lzw.h"
#include "imaging/codecs/tiff/tif_lzw.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "platform/graphics/bitmap.h"

using namespace imaging;

// The formats not built yet fail through the abort flag; none pretends to have worked.
TEST(NeighbourServices, UnbuiltCodecsSetTheAbortFlag) {
  platform::TStringStream s(std::string("II*\0\x08\0\0\0", 8));
  TIEBitmap b;
  // The parameter record is built elsewhere; the stubs never touch it.
  alignas(64) static unsigned char paramsStorage[256];
  TIOParamsVals* params = reinterpret_cast<TIOParamsVals*>(paramsStorage);
  std::atomic<bool> aborting{false};
  TIEProgressRec p;
  p.Aborting = &aborting;

  using Call = void (*)(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec&);
  const Call writers[] = {
      [](platform::TStream& st, TIEBitmap& bm, TIOParamsVals& pr, TIEProgressRec& pg) {
        WriteJPEG2000Stream(st, bm, pr, pg, 0);
      },
  };
  for (Call c : writers) {
    aborting = false;
    c(s, b, *params, p);
    EXPECT_TRUE(aborting);
  }

  s.SetPosition(3);
  for (auto probe : {IsTIFF, IsCameraRAWTIFF, IsHDPhoto, IsDICOM, IsJP2, IsJ2K, IsDCX, IsRAW, IsIEV, IsLYR, IsALL}) {
    EXPECT_FALSE(probe(s));
    EXPECT_EQ(s.Position(), 3);
  }
}

// The I/O start-up installs the LZW coders, and fresh parameters take them.
TEST(NeighbourServices, StartupInstallsTheLZWCoders) {
  EXPECT_EQ(DefTIFFLZWDecompress, &TIFFLZWDecompress);
  EXPECT_EQ(DefGIFLZWCompress, &GIFLZWCompress);
  TIOParamsVals p(nullptr);
  EXPECT_EQ(p.TIFFLZWCompress, &TIFFLZWCompress);
  EXPECT_EQ(p.GIFLZWDecompress, &GIFLZWDecompress);
}

TEST(NeighbourServices, CanvasDrawsThroughTheGUICanvas) {
  platform::TBitmap bmp;
  bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
  bmp.SetSize(8, 8);
  TIECanvas c(*bmp.Canvas(), false, false);
  c.Brush->SetColor(platform::RGB(255, 0, 0));
  c.FillRect(platform::TRect{0, 0, 4, 4});
  EXPECT_EQ(bmp.ScanLine(1)[3 * 1 + 2], 255);  // red byte of pixel (1, 1)
  EXPECT_EQ(bmp.ScanLine(1)[3 * 1 + 0], 0);
  c.Pen->SetColor(platform::RGB(0, 255, 0));
  c.MoveTo(0, 6);
  c.LineTo(8, 6);
  EXPECT_EQ(bmp.ScanLine(6)[3 * 3 + 1], 255);  // green byte on the line
  EXPECT_EQ(bmp.ScanLine(6)[3 * 3 + 2], 0);
}
