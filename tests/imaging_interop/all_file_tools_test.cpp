// Our combined layers-and-objects file read by a short independent Python reader (struct).
#include <gtest/gtest.h>

#include <string>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::ToolInstalled;

namespace {

class AllFileInterop : public viewtest::ViewTest {};

}  // namespace

// The offset field names the vector block, which runs to the end of the file as its own length
// says; the layers header follows the offset.
TEST_F(AllFileInterop, OffsetNamesTheVectorBlock) {
  if (!ToolInstalled("python3")) GTEST_SKIP() << "python3 missing";
  Form = new platform::TForm(nullptr);
  auto* v = new TVoradIrVect(Form);
  LoadPattern(v, 7, 5);
  EXPECT_EQ(v->AddLayer(), 1);
  TIEVObjectRec box;
  box.Kind = ievkBOX;
  v->AppendObject(box);
  TempDir dir;
  const std::string path = dir.File("two.all");
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveToStreamALL(s, -1));
  s.SaveToFile(path);
  const std::string out =
      RunCommand("python3 " + std::string(RAVELT_SOURCE_DIR) + "/tests/imaging_interop/scripts/all_dump.py " + path);
  const int64_t size = s.Size();
  platform::TMemoryStream lyr;
  ASSERT_TRUE(v->SaveToStreamLYR(lyr, -1));
  const int64_t at = 4 + lyr.Size();
  EXPECT_EQ(out, "offset " + std::to_string(at) + " layers 6 -1 2 vector IEVR " + std::to_string(size - at) + " " +
                     std::to_string(size) + "\n");
}
