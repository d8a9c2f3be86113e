/*
 * Finds a tag's two-letter VR by binary search, so the dictionary must stay sorted by group, then
 * element.
 */
#include "imaging/codecs/dicom/dicom_dictionary.h"

#include <algorithm>

namespace imaging {

std::array<char, 2> DICOMLookupVR(uint16_t Group, uint16_t Element) {
  // Group 0x0028 with element 0x0010 gives 0x00280010.
  const uint32_t key = uint32_t(Group) << 16 | Element;
  const TDICOMDictionaryEntry* end = DICOMDictionary + DICOMDictionaryCount;
  const TDICOMDictionaryEntry* e = std::lower_bound(
      DICOMDictionary, end, key, [](const TDICOMDictionaryEntry& a, uint32_t k) {
        return (uint32_t(a.Group) << 16 | a.Element) < k;
      });
  // An absent tag leaves the search at the next larger one, or at the end.
  if (e != end && e->Group == Group && e->Element == Element) return {e->VR[0], e->VR[1]};
  return {'x', 's'};
}

}  // namespace imaging
