// The vector object record of TVoradIrVect and the small types it is made of. Objects are
// fixed-layout records in a growing array, named by handles (the record's index); the owned
// parts (texts, font, memo formats, vertices, shadow, user object) are value members, so a
// record copy is a deep copy and freeing a record frees them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/graphics/font_record.h"
#include "platform/graphics/gdi_types.h"
#include "platform/graphics/graphics_objects.h"

namespace imaging {

class TIEVUserObject;

enum TIEVObjKind : uint8_t {
  ievkNONE = 0,  // in IEV streams: a record carrying nested records
  ievkLINE = 1,
  ievkBOX = 2,
  ievkELLIPSE = 3,
  ievkARC = 4,
  ievkBITMAP = 5,
  ievkTEXT = 6,
  ievkRULER = 7,
  ievkPOLYLINE = 8,
  ievkANGLE = 9,
  ievkMEMO = 10,
  ievkLABELLEDLINE = 11,
  ievkUSER = 12,
};

// TIEVObjFlags bits.
enum : uint8_t { ievfSELECTABLE = 1 << 0, ievfMOVABLE = 1 << 1, ievfSIZABLE = 1 << 2, ievfVISIBLE = 1 << 3 };
constexpr uint8_t ievfALL = ievfSELECTABLE | ievfMOVABLE | ievfSIZABLE | ievfVISIBLE;

enum TIEUnits : uint8_t {
  ieuPIXELS, ieuINCHES, ieuKM, ieuMETERS, ieuCENTIMETERS, ieuMILLIMETERS, ieuMICRONS, ieuNANOMETERS, ieuFEET,
  ieuYARDS, ieuMILES
};

// Vector mouse modes: bit numbers of TVoradIrVect::VectorMouseModes.
enum TIEVMouseMode : uint8_t {
  ievmMEASUREAREA = 0, ievmMEASURELENGTH = 1, ievmLINE = 2, ievmBOX = 3, ievmELLIPSE = 4, ievmBITMAP = 5,
  ievmTEXT = 6, ievmSELECT = 7, ievmDRAGLEN = 8, ievmRULER = 9, ievmPOLYLINE = 10, ievmANGLE = 11, ievmMEMO = 12,
  ievmLABELLEDLINE = 13, ievmEDITPOINTS = 14, ievmNOCLICKCREATE = 15, ievmUSER = 16
};

// Object undo: the control's own list, or the processing component's undo list.
enum TIEVUndoMode : uint8_t { ieumSeparated, ieumShared };

// What a measurement value is.
enum TIEVValType : uint8_t { ievtAREA, ievtLENGTH };

// Handles with a meaning of their own.
constexpr int32_t IEV_TEMPLATE = -1;
constexpr int32_t IEV_LAST_OBJECT = -2;
constexpr int32_t IEV_ALL_OBJECTS = -3;  // also: no object
constexpr int32_t IEV_NONE = -4;
// A point not placed yet (angle points, the measurement hint's last place).
constexpr int32_t IEV_UNSET = -1000000;

struct TIEVSoftShadow {
  uint8_t Enabled = 0;
  double Radius = 3.0;
  int32_t ShadowOffsetX = 0;
  int32_t ShadowOffsetY = 0;
  int32_t Intensity = 100;  // 0..100
  TRGB ShadowColor{0, 0, 0};
};

// One memo character format, 280 bytes as memo files and the memo clipboard store it:
// use count (int32), face name (length byte then up to 255 bytes), height (int32), style
// bits, colours, background style and paragraph alignment.
struct TIEMemoCharFormat {
  static constexpr int32_t RecordSize = 280;
  uint8_t Bytes[RecordSize] = {};
};

struct TIEDoublePoint {
  double X = 0;
  double Y = 0;
};

// The fields of an object that copy as values; TIEVObjectRec adds the user block and the
// user object instance, whose copying has rules of its own.
struct TIEVObjectFields {
  int32_t X1 = 0, Y1 = 0, X2 = 63, Y2 = 63;
  TIEVObjKind Kind = ievkNONE;
  int32_t Transparency = 255;
  uint8_t KeepAspectRatio = 0;
  uint8_t Operation = 0;
  uint8_t BeginShape = 0, EndShape = 0;
  int32_t ShapeWidth = 10, ShapeHeight = 20;
  TColor LabelBrushColor = 0xFFFFFF;
  uint8_t LabelBrushStyle = 0, LabelPosition = 1, LabelShape = 1;
  platform::TRect LabelRect{0, 0, 0, 0};
  TColor PenColor = 0;
  platform::TPenStyle PenStyle = platform::TPenStyle::psSolid;
  int32_t PenWidth = 1;
  TColor BrushColor = 0xFFFFFF;
  platform::TBrushStyle BrushStyle = platform::TBrushStyle::bsClear;
  uint8_t Highlight = 0;
  double BeginAngle = 0, EndAngle = 6.283185307179586;
  int32_t BitmapIndex = -1;
  uint8_t BitmapBorder = 0;
  std::optional<std::string> Text;  // 8-bit text; empty optional: no text at all
  std::optional<platform::TLogFont> Font;
  uint8_t FontQuality = 0;
  uint8_t TextAlign = 0;
  uint8_t AutoSize = 0;
  uint8_t MemoFixed = 1;
  std::vector<TIEDoublePoint> CurvePoints;
  int32_t CharAngle = -10;  // -10: along the curve
  uint8_t Editable = 1;
  // One format index per memo character; empty optional: none stored.
  std::optional<std::vector<uint32_t>> MemoCharIndex;
  std::vector<TIEMemoCharFormat> MemoFormats;
  int32_t MemoLineSpacing = 0;
  TColor MemoBorderColor = 0xFFFFFF;
  uint8_t MemoBorderStyle = 0;
  int32_t MemoLineHeight = 0;
  uint8_t MemoHasBitmap = 0;
  double MemoMarginLeft = 0, MemoMarginTop = 0, MemoMarginRight = 0, MemoMarginBottom = 0;
  uint8_t MemoTextBackStyle = 0;
  std::optional<std::string> Name;
  int32_t Tag = 0;
  uint8_t Flags = ievfALL;
  TIEUnits RulerUnit = ieuPIXELS;
  uint8_t RulerType = 2;
  // Polyline vertices in base coordinates; the base box maps them onto the object's box.
  std::vector<platform::TPoint> PolyPoints;
  int32_t PolyBaseX1 = 0, PolyBaseY1 = 0, PolyBaseX2 = 0, PolyBaseY2 = 0;
  uint8_t PolyClosed = 0;
  std::vector<platform::TPoint> DrawPoints;  // client points as last drawn
  platform::TPoint AnglePoints[3] = {{0, 0}, {50, 0}, {50, 50}};
  int32_t StartX1 = 0, StartY1 = 0, StartX2 = 0, StartY2 = 0;
  platform::TRect DrawnRect{0, 0, 0, 0};
  int32_t DrawnMargin = 0;
  TIEVSoftShadow SoftShadow;
};

struct TIEVObjectRec : TIEVObjectFields {
  TIEVObjectRec();
  ~TIEVObjectRec();
  TIEVObjectRec(TIEVObjectRec&&) noexcept;
  TIEVObjectRec& operator=(TIEVObjectRec&&) noexcept;

  // The caller's data block; owned (freed with std::free, stored in files) only when
  // UserBlockSize > 0.
  void* UserBlock = nullptr;
  int32_t UserBlockSize = 0;
  std::unique_ptr<TIEVUserObject> UserObject;

  // Frees an owned user block and forgets the block either way.
  void ClearUserBlock();
};

}  // namespace imaging
