// Text form of a registry key's data, as the file store keeps it:
//
//   ; RAVELT settings 1
//   [Setup]
//   View Level=int:1
//   Zoom=real:1.5
//   MeshTexure=bool:true
//   Title=str:text
//   Blob=bin:00ff10
//   ; end
//
// Section names, value names and string values escape '\' as "\\" and every byte below
// 0x20, 0x7F, '=', '[', ']' and ';' as "\xHH", so any bytes round-trip and a line never
// looks like anything but what it is. Reals are the shortest text that reads back to the
// same double, with "." whatever the locale. The closing "; end" line tells a whole file
// from one cut short.
#pragma once

#include <string>

#include "platform/system/registry_store.h"

namespace platform {

std::string EncodeRegistryText(const TRegKeyData& Data);
// False when the text is not entirely well formed; Data is then left empty.
bool DecodeRegistryText(const std::string& Text, TRegKeyData& Data);

}  // namespace platform
