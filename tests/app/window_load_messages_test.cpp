// A model load from the main window tells the user what a file could not give: the
// message names the file and the reason, the status bar names what is shown, and a file
// that cannot be opened leaves the user's model, and its rotation, as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app_test_support.h"
#include "common/main_form_test.h"
#include "engine3d/mesh/base_mesh.h"
#include "platform/gui/application.h"

namespace {

// Adds a dialog script to the shared window fixture. The base is set up first and torn down last,
// so the script is detached while the base part still stands.
class LoadMessages : public testing_support::MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    platform::SetDialogScript(&Script);
  }
  void TearDown() override {
    platform::SetDialogScript(nullptr);
    MainFormTest::TearDown();
  }
  // Chooses "Load Sculpt/OBJ..." and picks the fixture; returns the message boxes shown.
  std::vector<std::string> Load(const std::string& Fixture) { return LoadPath(app_test::AppFixture(Fixture)); }
  // Queues an answer for the open dialog, runs the load action and collects the message boxes it
  // caused. The answer runs only when the dialog opens, so it keeps its own copy of the path;
  // returning 1 accepts the choice.
  std::vector<std::string> LoadPath(const std::string& Path) {
    Script.Answer([Path](platform::TDialogRequest& R) {
      static_cast<platform::TOpenDialog*>(R.Dialog)->FileName = Path;
      return 1;
    });
    // The script keeps requests from earlier loads as well, so only those after this mark belong
    // to the present one.
    const size_t Before = Script.Requests.size();
    Form->ActFilespLoad->Execute();
    std::vector<std::string> Shown;
    for (size_t i = Before; i < Script.Requests.size(); ++i)
      if (Script.Requests[i].Kind == "MessageBox") Shown.push_back(Script.Requests[i].Text);
    return Shown;
  }
  // Corners are not shared between faces, so a mesh has three vertices for each face: 2048 faces
  // give 6144.
  int32_t MeshVertices() const { return Form->GLFreeForm1->MeshObjects()->GetItem(0)->Vertices()->Count(); }

  platform::TDialogScript Script;
};

// The cases have three outcomes. A good file loads without a word, an unusable one is replaced by
// the default sphere, and an OBJ without texture coordinates or faces is shown under its own name
// but with a warning. The line numbers in the messages are part of the expected text.
TEST_F(LoadMessages, EveryFileThatIsNotTheModelItSeemsSaysWhy) {
  const std::string Sphere = " The default sphere is shown instead.";
  struct Case {
    const char* File;
    std::string Message;  // empty: nothing to say
    const char* Shown;    // what the status bar names
    int32_t Faces;
  } Cases[] = {
      {"sphere_64x64.png", "", "sphere_64x64.png", 2048},
      {"assimp_torus.obj", "", "assimp_torus.obj", 256},
      {"square_32x32.png", "\"square_32x32.png\" is 32 x 32 pixels, which is not a sculpt map size." + Sphere,
       "default sphere", 2048},
      {"truncated_64x64.png", "\"truncated_64x64.png\" is not an image RAVELT can read, or it is damaged." + Sphere,
       "default sphere", 2048},
      {"not_an_image.png", "\"not_an_image.png\" is not an image RAVELT can read, or it is damaged." + Sphere,
       "default sphere", 2048},
      {"sphere_64x64.points.txt",
       "\"sphere_64x64.points.txt\" is not an image RAVELT can read, or it is damaged." + Sphere, "default sphere",
       2048},
      {"no_such_file.png", "Cannot read \"no_such_file.png\": No such file or directory." + Sphere, "default sphere",
       2048},
      {"no_texture_field.obj",
       "\"no_texture_field.obj\" cannot be used as a model: line 4: a face corner has no texture coordinate (a face "
       "written as \"f v v v\")." +
           Sphere,
       "default sphere", 2048},
      {"short_vertex.obj",
       "\"short_vertex.obj\" cannot be used as a model: line 1: a \"v\" line has fewer than three numbers." + Sphere,
       "default sphere", 2048},
      {"index_out_of_range.obj",
       "\"index_out_of_range.obj\" cannot be used as a model: line 5: a face refers to a vertex or texture "
       "coordinate the file does not have." +
           Sphere,
       "default sphere", 2048},
      {"assimp_no_uv.obj",
       "\"assimp_no_uv.obj\" has no texture coordinates: every face takes the same texel, so a bake cannot paint it.",
       "assimp_no_uv.obj", 3},
      {"vnormals.obj",
       "\"vnormals.obj\" has no texture coordinates: every face takes the same texel, so a bake cannot paint it.",
       "vnormals.obj", 2},
      {"no_faces.obj", "\"no_faces.obj\" has no faces: there is nothing to show or bake.", "no_faces.obj", 0},
      {"empty.obj", "\"empty.obj\" has no faces: there is nothing to show or bake.", "empty.obj", 0},
  };
  // All cases run in the same window, one after the other, so each load also has to replace the
  // name, model and progress range left by the one before.
  for (const Case& C : Cases) {
    const std::vector<std::string> Shown = Load(C.File);
    if (C.Message.empty()) {
      EXPECT_TRUE(Shown.empty()) << C.File << ": " << (Shown.empty() ? "" : Shown[0]);
    } else {
      // Stops here on a mismatch, because the next line reads the first message.
      ASSERT_EQ(Shown.size(), 1u) << C.File;
      EXPECT_EQ(Shown[0], C.Message);
    }
    EXPECT_EQ(Form->StatusBar1->Panels(1).Text, std::string("Sculpt: ") + C.Shown) << C.File;
    EXPECT_EQ(Form->BaseModel.Count, C.Faces) << C.File;
    // This holds for 0 faces too: the mesh object must still exist, with no vertices in it.
    EXPECT_EQ(MeshVertices(), 3 * C.Faces) << C.File;
    // The bar is idle again, also after a model without faces (a 0..0 range).
    EXPECT_EQ(Form->ProgressBar1->Position(), 0) << C.File;
    // The range keeps the face count of the last model, while the position goes back to 0.
    EXPECT_EQ(Form->ProgressBar1->Max(), C.Faces) << C.File;
    EXPECT_FALSE(Form->Pump.Busy());
  }
}

TEST_F(LoadMessages, AFileThatCannotBeOpenedKeepsTheModelAndItsRotation) {
  ASSERT_TRUE(Load("assimp_torus.obj").empty());
  // A copy, so it still holds the old corner after the second load. Face 5, corner 1 is just a
  // sample point.
  const app::TDbl3D Corner = Form->BaseModel.Faces[5].V[1];
  const std::vector<std::string> Shown = Load("no_such_file.obj");
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("no_such_file.obj"), std::string::npos) << Shown[0];
  EXPECT_NE(Shown[0].find("No such file or directory"), std::string::npos) << Shown[0];
  EXPECT_EQ(Form->StatusBar1->Panels(1).Text, "Sculpt: assimp_torus.obj");
  ASSERT_EQ(Form->BaseModel.Count, 256);
  EXPECT_EQ(Form->BaseModel.Faces[5].V[1].x, Corner.x);
  // The rotated copy has to survive along with the base model, and the mesh with it: 256 * 3 = 768
  // vertices.
  EXPECT_EQ(Form->WorkModel.Count, 256);
  EXPECT_EQ(MeshVertices(), 768);
  EXPECT_EQ(Form->ProgressBar1->Position(), 0);

  // Turning the model works on the model the user had.
  Form->TrackBar5->SetPosition(90);
  // The count is checked before face 5 is read, so a lost model fails here instead of reading past
  // its faces.
  ASSERT_EQ(Form->WorkModel.Count, 256);
  ASSERT_EQ(MeshVertices(), 768);
  const app::TDbl3D Turned = Form->WorkModel.Faces[5].V[1];
  // The turn changes x and y of the working copy. Had the failed load emptied or replaced the base
  // model, there would be no such corner to compare.
  EXPECT_NE(Turned.x, Corner.x);
  EXPECT_NE(Turned.y, Corner.y);
}

TEST_F(LoadMessages, TheReadmeSamplesLoadAsTheyAre) {
  // Face counts are in triangles. Both pictures hold 4096 pixels, 64 * 64 and 128 * 32, and both
  // give 2048 faces.
  struct Case {
    const char* File;
    int32_t Faces;
  } Cases[] = {{"vase_64x64.png", 2048}, {"ring_128x32.png", 2048}, {"box.obj", 12}, {"pyramid.obj", 6}};
  for (const Case& C : Cases) {
    // The samples are read from the source tree, not from the test fixtures, so the files a user
    // gets are the ones tested.
    const std::vector<std::string> Shown = LoadPath(std::string(RAVELT_SOURCE_DIR) + "/samples/" + C.File);
    EXPECT_TRUE(Shown.empty()) << C.File << ": " << (Shown.empty() ? "" : Shown[0]);
    EXPECT_EQ(Form->BaseModel.Count, C.Faces) << C.File;
    EXPECT_EQ(Form->StatusBar1->Panels(1).Text, std::string("Sculpt: ") + C.File);
  }
}

}  // namespace
