// EXIF blocks: the APP1 "Exif" payload of a JPEG file is a TIFF structure whose first
// directory and EXIF and GPS sub-directories carry the camera's tags, and whose second
// directory holds a JPEG thumbnail. This module moves such a block between memory or a
// stream and the EXIF group of a TIOParamsVals, through the TIFF directory reader and entry
// list (tiff_ifd, tiff_entries) that the TIFF codec uses too.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/rtl/stream.h"

namespace imaging {

class TIFFEntryList;
class TIOParamsVals;

// True when the buffer holds at least the six header bytes "Exif",0,0.
bool IEIsEXIFBlock(const void* Buffer, int64_t Length);
// Reads an APP1 "Exif" payload into Params; False (Params untouched) when the header is
// not "Exif",0,0 or no TIFF header follows it.
bool IELoadEXIFFromBuffer(const void* Buffer, int64_t Length, TIOParamsVals& Params);
// A little-endian TIFF structure without image carrying the EXIF group (only the
// description and resolution when Params hold no EXIF data), the thumbnail as a second
// directory when there is one; with the header "Exif",0,0 in front. The group carries the
// tags every EXIF block must hold, with the usual values where Params have none; the size of
// the image the block travels with, when given, is its EXIF image width and height.
std::vector<uint8_t> IESaveEXIFToBuffer(const TIOParamsVals& Params, bool WithHeader, int32_t ImageWidth = 0,
                                        int32_t ImageHeight = 0);
// The tags of a page as the TIFF writer writes them: with EXIF data in Params, the block
// IESaveEXIFToBuffer makes without header; else a little-endian TIFF structure without image
// whose one directory holds what a page without EXIF data carries of its parameters:
// description, the camera's texts (make, model, software, date, artist, copyright, the
// Windows texts), orientation and resolution.
std::vector<uint8_t> IESavePageTagsToBuffer(const TIOParamsVals& Params);
// Adds the EXIF group's main tags (resolution included) to List, the directory being written
// on Stream, after writing the EXIF (with its interoperability directory) and GPS
// directories there.
void TIFFWriteEXIFTags(TIFFEntryList& List, platform::TStream& Stream, std::atomic<bool>& Aborting,
                       const TIOParamsVals& Params, int32_t ImageWidth, int32_t ImageHeight);
// Adds the camera's texts of the main directory to List when they are not empty: make,
// model, software, date, artist, copyright and the Windows texts (pages without EXIF data
// keep them too).
void TIFFWriteCameraTags(TIFFEntryList& List, const TIOParamsVals& Params);
// Copies the EXIF group, except the thumbnail and HasEXIFData, through the setters.
void IECopyEXIF(const TIOParamsVals& Source, TIOParamsVals& Dest);
// Position of the first TIFF header within 128 KiB of the stream position, or -1; the
// position is restored.
int64_t IEFindTIFFHeader(platform::TStream& Stream);
// Read the TIFF structure at the stream position (offsets relative to it) into Params;
// the position is restored. Always True.
bool IEReadTIFFEXIF(platform::TStream& Stream, TIOParamsVals& Params);
// The same, and the thumbnail: pages 0 and 1 of the structure as the TIFF reader gives them
// in thumbnail mode (at most 400 pixels a side), the narrower one that is not all black.
bool IEReadTIFFEXIFAndThumbnail(platform::TStream& Stream, TIOParamsVals& Params);
// The EXIF group of one page of a TIFF structure (Structure's position 0 is its header): the
// main tags of the page's directory at IFDOffset and the EXIF and GPS directories it points
// to. HasEXIFData tells whether it has either of those.
void IEReadTIFFPageEXIF(platform::TStream& Structure, bool LittleEndian, uint32_t IFDOffset, TIOParamsVals& Params);

}  // namespace imaging
