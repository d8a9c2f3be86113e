// Value types shared by the whole imaging library: pixel formats, storage locations,
// file-type ids, resample filters, dialog languages, colour records and the progress record.
// Enumeration values are stored in files and streams, so they never change.
#pragma once

#include "platform/rtl/classes.h"

#include <atomic>
#include <cstdint>

#include "platform/graphics/colors.h"
#include "platform/rtl/events.h"

namespace platform {
class TObject;
}

namespace imaging {

// Pixel layouts: see the table in ie_pixel_helpers.h.
enum TIEPixelFormat : uint8_t {
  ieNull = 0,
  ie1g = 1,
  ie8p = 2,
  ie8g = 3,
  ie16g = 4,
  ie24RGB = 5,
  ie32f = 6,
  ieCMYK = 7,
  ieRGB48 = 8,
  ieCIELab = 9,
  ie32RGB = 10,
};
constexpr int32_t IEPixelFormatCount = 11;

// Where the pixels of a TIEBitmap live. Memory and file are preferences revised by size.
enum TIELocation : uint8_t { ieMemory = 0, ieFile = 1, ieTBitmap = 2 };

// Image file format ids (the registry's FileType).
using TIEFileType = int32_t;
constexpr TIEFileType ioUnknown = 0;
constexpr TIEFileType ioTIFF = 1;
constexpr TIEFileType ioGIF = 2;
constexpr TIEFileType ioJPEG = 3;
constexpr TIEFileType ioPCX = 4;
constexpr TIEFileType ioBMP = 5;
constexpr TIEFileType ioICO = 6;
constexpr TIEFileType ioCUR = 7;
constexpr TIEFileType ioPNG = 8;
constexpr TIEFileType ioWMF = 9;
constexpr TIEFileType ioEMF = 10;
constexpr TIEFileType ioTGA = 11;
constexpr TIEFileType ioPXM = 12;
constexpr TIEFileType ioJP2 = 13;
constexpr TIEFileType ioJ2K = 14;
constexpr TIEFileType ioAVI = 15;
constexpr TIEFileType ioWBMP = 16;
constexpr TIEFileType ioPS = 17;
constexpr TIEFileType ioPDF = 18;
constexpr TIEFileType ioDCX = 19;
constexpr TIEFileType ioRAW = 20;
constexpr TIEFileType ioBMPRAW = 21;
constexpr TIEFileType ioIEV = 25;
constexpr TIEFileType ioPSD = 24;
constexpr TIEFileType ioLYR = 26;
constexpr TIEFileType ioALL = 27;
constexpr TIEFileType ioDICOM = 28;
constexpr TIEFileType ioHDP = 29;

enum TResampleFilter : uint8_t {
  rfNone = 0,
  rfTriangle = 1,
  rfHermite = 2,
  rfBell = 3,
  rfBSpline = 4,
  rfLanczos3 = 5,
  rfMitchell = 6,
  rfNearest = 7,
  rfLinear = 8,
  rfFastLinear = 9,
  rfBilinear = 10,
  rfBicubic = 11,
  rfProjectBW = 12,
  rfProjectWB = 13,
};

// Languages of the dialog vocabulary; also the row numbers of the word table.
enum TMsgLanguage : uint8_t {
  msSystem = 0,
  msEnglish,
  msItalian,
  msGerman,
  msSpanish,
  msFrench,
  msPortuguese,
  msGreek,
  msRussian,
  msDutch,
  msSwedish,
  msPolish,
  msJapanese,
  msCzech,
  msFinnish,
  msFarsi,
  msChinese,
  msChineseTraditional,
  msDanish,
  msTurkish,
  msKorean,
  msHungarian,
  msUser,
};
constexpr int32_t IEMsgLanguageCount = 23;

// The GUI library's packed colour $00BBGGRR; values with the high bit set name system colours.
using TColor = platform::TColor;

// Three bytes blue, green, red: the order of ie24RGB pixels and of palette entries.
#pragma pack(push, 1)
struct TRGB {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  bool operator==(const TRGB&) const = default;
};
// ie32RGB pixels and IETColorToRGBA: blue, green, red, alpha.
struct TRGBA {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t a = 0;
  bool operator==(const TRGBA&) const = default;
};
// CMYK record as built by IECreateCMYK (ieCMYK pixels store each byte inverted).
struct TCMYK {
  uint8_t c = 0;
  uint8_t m = 0;
  uint8_t y = 0;
  uint8_t k = 0;
  bool operator==(const TCMYK&) const = default;
};
// ieRGB48 pixel: red, green, blue words in host order.
struct TRGB48 {
  uint16_t r = 0;
  uint16_t g = 0;
  uint16_t b = 0;
  bool operator==(const TRGB48&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGBA) == 4 && sizeof(TCMYK) == 4 && sizeof(TRGB48) == 6);

// OnProgress(Sender, percent).
using TIEProgressEvent = platform::TEvent<void(platform::TObject*, int32_t)>;

// What every codec receives from the I/O frame: the progress handler, its Sender, the
// per-row factor left to the codec, and the abort flag of the calling component.
struct TIEProgressRec {
  TIEProgressEvent fOnProgress;
  platform::TObject* Sender = nullptr;
  double per1 = 0;
  std::atomic<bool>* Aborting = nullptr;
  // Sets the abort flag, when the record has one.
  void Abort() const {
    if (Aborting) *Aborting = true;
  }
};

// A set of pixel formats; the empty set means every format.
using TIEPixelFormatSet = platform::TSet<TIEPixelFormat>;

}  // namespace imaging
