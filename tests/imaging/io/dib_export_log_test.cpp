// The DIB export's steps in the I/O debug log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/io/ie_io.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using namespace imaging_test;

TEST(DIBDrawing, ExportWritesItsStepsToTheDebugLog) {
  const std::string log =
      (std::filesystem::temp_directory_path() / ("ravelt-dib-" + std::to_string(::getpid()) + ".log")).string();
  std::filesystem::remove(log);
  // Logging is on only while this global names a file, so both exports run between setting and
  // clearing it.
  IEIODebugLogFile = log;
  auto b = NewImage(Storage::Memory, 10, 5, ie16g);
  // 16-bit grey is converted and exported by a nested call, so this one export logs "begin" twice.
  const auto dib = _CopyBitmaptoDIBEx(*b, 0, 0, 0, 0, 96, 96);
  auto g = NewImage(Storage::Memory, 3, 2, ie8g);
  _CopyBitmaptoDIBEx(*g, 0, 0, 0, 0, 96, 96);
  IEIODebugLogFile.clear();
  std::vector<std::string> lines;
  std::ifstream f(log);
  for (std::string line; std::getline(f, line);) {
    // Lines may end in CR LF, and getline removes only the LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The date and time before the first " : " change with each run, so only the message is kept.
    lines.push_back(line.substr(line.find(" : ") + 3));
  }
  std::filesystem::remove(log);
  EXPECT_EQ(dib.size(), size_t(40 + 32 * 5 + 4));
  // The 1076 bytes of the grey image are a 40-byte header, 256 palette entries of 4 bytes, two
  // rows of 3 pixels padded to 4, and 4 more bytes: 40 + 1024 + 8 + 4.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "_CopyBitmaptoDIBEx: begin",
                       "_CopyBitmaptoDIBEx: not supported pixel format, converting to 24bit and recurse",
                       "_CopyBitmaptoDIBEx: begin",
                       "_CopyBitmaptoDIBEx: allocate 204 bytes",
                       "_CopyBitmaptoDIBEx: ie24RGB",
                       "_CopyBitmaptoDIBEx: begin",
                       "_CopyBitmaptoDIBEx: allocate 1076 bytes",
                       "_CopyBitmaptoDIBEx: ie8g or ie8p",
                   }));
}
