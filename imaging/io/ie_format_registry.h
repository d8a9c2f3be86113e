// The process-wide, ordered list of image file formats: id, display name, extensions,
// parameters-dialog page and the read, write and probe routines. Built by the I/O module's
// start-up, read by the I/O component, detection and the dialogs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

// The one codec entry shape: (stream, bitmap, parameters, preview-only flag, progress).
// Failure is reported through the progress record's abort flag.
using TIEReadFunction = void (*)(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                                 TIEProgressRec& Progress);
using TIEWriteFunction = void (*)(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                                  TIEProgressRec& Progress);
// True when the stream, from its current position, holds the format; the caller restores
// the position.
using TIETryFunction = bool (*)(platform::TStream& Stream, TIEFileType FileType);

class TIEFileFormatInfo {
public:
  TIEFileType FileType = 0;
  std::string FullName;
  std::string Extensions;  // upper case, ";"-separated, no dots
  bool InternalFormat = false;
  uint16_t DialogPage = 0;
  TIEReadFunction ReadFunction = nullptr;
  TIEWriteFunction WriteFunction = nullptr;
  TIETryFunction TryFunction = nullptr;
};

// Rows in registration order; empty before the I/O module's start-up.
extern std::vector<std::unique_ptr<TIEFileFormatInfo>> IEFileFormats;

TIEFileFormatInfo* IEFileFormatGetInfo(TIEFileType FileType);
int32_t IEFileFormatGetExtCount(TIEFileType FileType);
std::string IEFileFormatGetExt(TIEFileType FileType, int32_t Index);
// Ext may carry a leading "." and any case.
TIEFileFormatInfo* IEFileFormatGetFromExt(const std::string& Ext);
void IEFileFormatAdd(std::unique_ptr<TIEFileFormatInfo> Row);
void IEFileFormatRemove(TIEFileType FileType);

void IEInitFileFormats();
void IEFreeFileFormats();

// The probe of the built-in rows (their formats are tested earlier in the detection chain).
bool IEFileFormatNoTry(platform::TStream& Stream, TIEFileType FileType);

}  // namespace imaging
