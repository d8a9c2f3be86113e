// Small whole-file and numeric helpers, and the few platform calls the engine makes itself.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class TBitmap;
class TComponent;
}

namespace engine3d {

// Smallest power of two >= N; 1 for N <= 1.
int32_t NextPowerOfTwo(int32_t N);
// Through OpenDataStream; an empty string leaves an empty file.
void WriteBytesToFile(const std::string& FileName, const std::string& Bytes);
// Empty when the file does not exist.
std::string ReadBytesFromFile(const std::string& FileName);
// 0 when the file does not exist.
int64_t FileSizeOf(const std::string& FileName);
// 256 entries: trunc(sqrt(i / 255) * 255).
const uint8_t* SqrtByteTable();

// Raises platform::EOSError "OS Error : <text of errno>".
[[noreturn]] void RaiseLastSystemError();
// Address of a row of a GUI-library bitmap.
uint8_t* BitmapScanLine(platform::TBitmap& Bitmap, int32_t Row);
bool PerformanceCounter(int64_t& Value);
bool PerformanceFrequency(int64_t& Value);
// The component's style has the sub-component flag (false for null).
bool IsSubComponent(const platform::TComponent* Component);

}  // namespace engine3d
