// Layered image documents ("8BPS", version 1): the merged image, its resolution, ICC
// profile, IPTC records, XMP packet and JPEG thumbnail, and the layer section read into and
// written from TIELayer records (position, size, opacity, blend mode, visibility, name,
// transparency and user mask).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIELayer;

// The layers of a document, bottom first, without an owner view; a user mask is a layer of
// its own (IsMask, invisible) right after the layer it masks.
using TIEPSDLayers = std::vector<std::unique_ptr<TIELayer>>;

// Header problems, unsupported depths or colour modes and image data that cannot cover
// the picture set the abort flag. Rows cut short by the end of the file stay black.
void ReadPSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
// With Layers, the layer section is read into it when the file has at most one layer or
// LoadLayers is set; the merged image is then decoded only when no layer was kept.
// Layers whose data cannot cover them are left out, with their mask.
void ReadPSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress, TIEPSDLayers* Layers, bool LoadLayers);
// Writes the merged image PackBits-compressed. ieNull and ie32f set the abort flag and
// write nothing.
void WritePSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// The same with a layer section for Layers (mask layers go with the layer below them);
// each layer is written in the merged image's colour mode and depth at its shown size.
void WritePSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                    const std::vector<TIELayer*>& Layers);

// What decodes a document's JPEG thumbnail resource (ReadJPEGStream; a test counts the calls).
using TIEPSDThumbnailReader = void (*)(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                                       bool Preview, TIEProgressRec& Progress);
extern TIEPSDThumbnailReader IEPSDThumbnailReader;

// The PSD blend-mode key of a layer combine operation and back; "norm" and 0 for those
// without a counterpart.
const char* IEPSDBlendKey(uint8_t Operation);
uint8_t IEPSDBlendOperation(const char* Key);

// Decodes PackBits from In (InLen bytes) into Out (OutLen bytes); stops at whichever end
// comes first. Returns the bytes written to Out.
int32_t IEPackBitsDecode(const uint8_t* In, int32_t InLen, uint8_t* Out, int32_t OutLen);
// Appends the PackBits coding of one row.
void IEPackBitsEncode(const uint8_t* Row, int32_t Len, std::vector<uint8_t>& Out);

}  // namespace imaging
