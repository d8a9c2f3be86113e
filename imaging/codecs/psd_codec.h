// Layered image documents ("8BPS", version 1): the merged image, its resolution, ICC
// profile, IPTC records, XMP packet and JPEG thumbnail. Layer records are passed over on
// reading and not written; they belong to the display layers.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Header problems, unsupported depths or colour modes and image data that cannot cover
// the picture set the abort flag. Rows cut short by the end of the file stay black.
void ReadPSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
// Writes the merged image PackBits-compressed. ieNull and ie32f set the abort flag and
// write nothing.
void WritePSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);

// Decodes PackBits from In (InLen bytes) into Out (OutLen bytes); stops at whichever end
// comes first. Returns the bytes written to Out.
int32_t IEPackBitsDecode(const uint8_t* In, int32_t InLen, uint8_t* Out, int32_t OutLen);
// Appends the PackBits coding of one row.
void IEPackBitsEncode(const uint8_t* Row, int32_t Len, std::vector<uint8_t>& Out);

}  // namespace imaging
