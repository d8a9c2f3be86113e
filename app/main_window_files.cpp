// The main window's file actions: models, textures and the source picture.
#include "app/main_window.h"
#include "app/view_model.h"
#include "platform/gui/application.h"

namespace app {

using namespace platform;

namespace {

// Labels and patterns alternate, separated by bars, and several patterns within one entry are
// separated by semicolons.
constexpr const char* ModelFilter =
    "All File|*.tga;*.bmp;*.jpg;*.png;*.obj;*.txt|BMP File|*.bmp|TGA File|*.tga|JPEG File|*.jpg|PNG File|*.png|OBJ "
    "File|*.obj|Template File|*.txt";
constexpr const char* PictureFilter =
    "All File|*.tga;*.bmp;*.jpg;*.png;*.psd|BMP File|*.bmp|TGA File|*.tga|JPEG File|*.jpg|PNG File|*.png|Photoshop "
    "PSD File|*.psd";
// PNG must stay the first entry, because SaveDialogName takes filter index 1 to mean PNG.
constexpr const char* SaveFilter = "PNG File|*.png|TGA File|*.tga";

// Accepts both slash styles. A name without a slash comes back whole, and one ending in a slash
// gives an empty string.
std::string FilePart(const std::string& Name) {
  const size_t Slash = Name.find_last_of("/\\");
  return Slash == std::string::npos ? Name : Name.substr(Slash + 1);
}

std::string SaveNameFor(const TSaveDialog& Dialog) { return SaveDialogName(Dialog.FileName, Dialog.FilterIndex); }

// Title and filter are set on every call because several actions share each dialog. A false result
// makes the callers return before they change anything.
bool Ask(TOpenDialog& Dialog, const char* Title, const char* Filter) {
  Dialog.Title = Title;
  Dialog.Filter = Filter;
  return Dialog.Execute();
}

}  // namespace

std::string SaveDialogName(const std::string& FileName, int32_t FilterIndex) {
  if (FilterIndex != 1) return FileName;
  const std::string Part = FilePart(FileName);
  // Searching only the last path part keeps a dot in a folder name from being taken for an
  // extension: "my.dir/skin" becomes "my.dir/skin.png".
  const size_t Dot = Part.rfind('.');
  // For "a.b/skin.tga" the sizes are 12 and 8 and the dot is at 4, so the first 12 - 8 + 4 = 8
  // characters remain: "a.b/skin".
  const std::string Stem =
      Dot == std::string::npos ? FileName : FileName.substr(0, FileName.size() - Part.size() + Dot);
  return Stem + ".png";
}

// A throw skips the rest of Work, so callers put the step that can fail first and update names and
// flags after it. The handler is called inside the catch block, while the exception is still
// current.
void TMainFrm::Guarded(const std::function<void()>& Work) {
  try {
    Work();
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
}

// The file actions must already exist, since their pointers are dereferenced here.
void TMainFrm::BuildFileActions() {
  OpenDialog1 = new TOpenDialog(this);
  SaveDialog1 = new TSaveDialog(this);
  ActFilespLoad->OnExecute = [this](TObject* S) { ActFilespLoadExecute(S); };
  ActTextureLoad->OnExecute = [this](TObject* S) { ActTextureLoadExecute(S); };
  ActTextureSave->OnExecute = [this](TObject* S) { ActTextureSaveExecute(S); };
  ActSrcInit->OnExecute = [this](TObject* S) { ActSrcInitExecute(S); };
  ActSrcLoad->OnExecute = [this](TObject* S) { ActSrcLoadExecute(S); };
  ActSrcSave->OnExecute = [this](TObject* S) { ActSrcSaveExecute(S); };
  for (TAction* A : {ActSrcFlip0, ActSrcFlip1, ActSrcFlip2})
    A->OnExecute = [this](TObject* S) { ActSrcFlipXExecute(S); };
}

void TMainFrm::ActFilespLoadExecute(TObject*) {
  if (!Ask(*OpenDialog1, "Load Sculped Prim / OBJ File", ModelFilter)) return;
  Guarded([this] {
    const std::string Name = FilePart(OpenDialog1->FileName);
    const TModelLoadReport Report = LoadModelFile(BaseModel, *GLFreeForm1, OpenDialog1->FileName, Pump);
    // The working model takes the new shape before the rotation from Settings is applied, so a
    // newly loaded model follows the angles already set.
    CopyModelShape(BaseModel, WorkModel);
    RotateModelCopy(BaseModel, WorkModel, Settings);
    // The status bar names what is shown: not a file the sphere stands in for.
    ModelFileName = Report.DefaultSphere() ? DefaultSphereName : Name;
    DrawPreview();
    UpdateStatusBar();
    // An empty message means there is nothing to report. The box comes last, so the preview and
    // status bar are already up to date when it opens.
    const std::string Message = ModelProblemMessage(Name, Report);
    if (!Message.empty()) Application->MessageBox(Message, Application->Title, MB_OK | MB_ICONWARNING);
  });
}

void TMainFrm::ActTextureLoadExecute(TObject*) {
  if (!Ask(*OpenDialog1, "Load Texture", PictureFilter)) return;
  Guarded([this] {
    LoadTexture(*BaseColor, *BaseAlpha, OpenDialog1->FileName, Settings.TextureSize);
    TextureFileName = FilePart(OpenDialog1->FileName);
    // Starts the result as a copy of the loaded texture, so saving straight after a load writes
    // that texture and not an earlier result.
    CopyTexturePair(*BaseColor, *BaseAlpha, *ResultColor, *ResultAlpha, Settings.TextureSize);
    TextureDirty = true;
    UpdateStatusBar();
  });
}

void TMainFrm::ActTextureSaveExecute(TObject*) {
  if (!Ask(*SaveDialog1, "Save Texture", SaveFilter)) return;
  Guarded([this] {
    const std::string Name = SaveNameFor(*SaveDialog1);
    SaveTexture(Name, *ResultColor, ResultAlpha.get());
    // Uses the name actually written, including a forced ".png", and is reached only if the save
    // did not throw.
    TextureFileName = FilePart(Name);
    UpdateStatusBar();
  });
}

void TMainFrm::ActSrcInitExecute(TObject*) {
  Source.ResetSource(*SourcePreview, *SourceImage);
  DrawPreview();
  SourceFileName.clear();
  UpdateStatusBar();
  TextureDirty = true;
}

void TMainFrm::ActSrcLoadExecute(TObject*) {
  if (!Ask(*OpenDialog1, "Load Src Texture", PictureFilter)) return;
  Guarded([this] {
    Source.LoadSource(OpenDialog1->FileName, *SourcePreview, *SourceImage);
    DrawPreview();
    TextureDirty = true;
    SourceFileName = FilePart(OpenDialog1->FileName);
    UpdateStatusBar();
  });
}

void TMainFrm::ActSrcSaveExecute(TObject*) {
  if (!Ask(*SaveDialog1, "Save Src TexTure", SaveFilter)) return;
  Guarded([this] {
    const std::string Name = SaveNameFor(*SaveDialog1);
    // Passes only a name: the picture written comes from what Source itself holds, not from the
    // form's two bitmaps.
    Source.SaveSource(Name);
    SourceFileName = FilePart(Name);
    UpdateStatusBar();
  });
}

void TMainFrm::ActSrcFlipXExecute(TObject* Sender) {
  // Capturing by reference is fine because Guarded runs the work before it returns, while Sender
  // is still in scope.
  Guarded([&] {
    Source.TransformSource(static_cast<int32_t>(static_cast<TComponent*>(Sender)->Tag()), *SourcePreview,
                           *SourceImage);
    DrawPreview();
    TextureDirty = true;
  });
}

}  // namespace app
